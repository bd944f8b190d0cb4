#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class ZipWorker;

// Packs files and folders into zip archives and unpacks archives into folders,
// one worker thread per job. The workers' signals arrive on the thread this
// object lives on and are re-emitted there. Destroying the facade waits for
// its running jobs.
class ZipManager : public QObject
{
    Q_OBJECT

public:
    explicit ZipManager(QObject *parent = nullptr);
    ~ZipManager() override;

    static ZipManager *instance();
    static void destroy();

    void addDir(const QString &path);
    void addFile(const QString &path);
    // Adds the visible entries of a folder, in name order ignoring case:
    // each sub-folder with addDir, each file with addFile. Packed, the
    // archive holds the folder's content without the folder itself.
    void addFolderContents(const QString &folder);
    void clear();

    // Packs the added folders (their contents under each folder's own name)
    // and then the added files (at the archive's root).
    void package(const QString &zipPath, const QString &password, int level);
    void unPackage(const QString &zipPath, const QString &destination, const QString &password,
                   bool deleteZip);
    // Unpacks one entry, or every entry below a folder entry (name ending in "/").
    void unPackFileFromPackge(const QString &zipPath, const QString &destination,
                              const QString &entryName, const QString &password, bool deleteZip);

    // Unpacks every entry on the calling thread, with the same checks as an
    // unpacking job (entry names, links, count and size caps, targets inside
    // the destination). False with the reason (logged) when the archive was
    // refused or an entry failed; the archive is then kept.
    [[nodiscard]] static bool unPackageNow(const QString &zipPath, const QString &destination,
                                           bool deleteZip, QString *reason = nullptr);

signals:
    void packageProgress(const QString &filePath, const QString &progress);
    void unPackageProgress(const QString &filePath, const QString &progress);
    void unPackageFinish(const QString &filePath, const QString &fileName);
    void progressInfo(const QString &info);
    // A job ended without its result (see ZipWorker); filePath is the archive.
    void packageFailed(const QString &filePath, const QString &info);
    void unPackageFailed(const QString &filePath, const QString &info);

private slots:
    void slotsPackageProgress(const QString &filePath, const QString &progress);
    void slotsUnPackageProgress(const QString &filePath, const QString &progress);
    void slotsUnPackageFinish(const QString &filePath, const QString &fileName);
    void slotsProgressInfo(const QString &info);
    void slotsPackageFailed(const QString &filePath, const QString &info);
    void slotsUnPackageFailed(const QString &filePath, const QString &info);

private:
    ZipWorker *createWorker(bool forPacking);

    QList<QPointer<ZipWorker>> m_threads;
    QStringList m_files;
    QStringList m_dirs;

    static ZipManager *s_instance;
};
