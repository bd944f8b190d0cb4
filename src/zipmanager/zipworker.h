#pragma once

#include <QFile>
#include <QStringList>
#include <QThread>

#include <minizip/unzip.h>
#include <minizip/zip.h>

class ZipUnpackSource;

// One packing or unpacking job on a thread of its own. The job's values are
// set before the thread starts and only read by the job afterwards; progress
// is reported as whole percentages in decimal text (1 to 99 when the value
// changes, then "100"). A job that cannot complete ends with a failure signal
// instead of "100" and the finish signal, so no caller waits for ever.
//
// Packing lists every folder before the archive is opened: a link to a folder
// or a folder that cannot be listed fails the job (nothing may be left out
// unseen), and the archive being written is never one of its own entries.
// Entries that are, or whose position may be, 4 GiB or more are written in
// zip64 form; all others without zip64 records.
//
// Zip entries are outside input: before anything is written, every entry of an
// archive is checked (no absolute, "..", backslash, drive or NUL names, no
// symbolic links, no encrypted entries, entry count, total size and compression
// ratio capped, room left on the file system, no two entries sharing data, the
// central directory holding exactly the entries its end record counts) and an
// archive failing any check is refused as a whole. Each file is written
// atomically, so a failed entry never leaves a half-written file behind.
class ZipWorker : public QThread
{
    Q_OBJECT

public:
    enum JobKind { NoJob = 0, PackJob = 1, UnpackAllJob = 2, UnpackOneJob = 3 };

    // Caps on what an archive may unpack to, checked before anything is written.
    static constexpr qint64 DefaultMaxEntries = 65536;
    // Profile packages and plugin archives unpack to far less than this.
    static constexpr qint64 DefaultMaxTotalSize = qint64(1024) * 1024 * 1024;
    // An entry of CompressionRatioFloor bytes or more whose data is
    // MaxCompressionRatio times smaller is refused, and so is an archive whose
    // entries together are.
    static constexpr qint64 CompressionRatioFloor = qint64(1024) * 1024;
    static constexpr qint64 MaxCompressionRatio = 200;
    // The total must also fit in the free space where the archive is
    // unpacked with this much left over.
    static constexpr qint64 DefaultFreeSpaceMargin = qint64(256) * 1024 * 1024;
    // For tests only: lower caps, so that small archives can exceed them.
    static void setExtractionLimitsForTesting(qint64 maxEntries, qint64 maxTotalSize);
    static void setFreeSpaceMarginForTesting(qint64 margin);
    // Archives up to this size are read into memory in one go to be unpacked;
    // larger ones are read from the file.
    static constexpr qint64 DefaultInMemoryArchiveLimit = qint64(64) * 1024 * 1024;
    // For tests only: another limit, so that small archives are read from the file.
    static void setInMemoryArchiveLimitForTesting(qint64 limit);
    // Sizes and offsets from this value on need the zip64 form.
    static constexpr qint64 DefaultZip64Limit = 0xffffffffLL;
    // For tests only: a lower limit, so that small entries are written in zip64 form.
    static void setZip64LimitForTesting(qint64 limit);

    explicit ZipWorker(QObject *parent = nullptr);
    ZipWorker(const QStringList &files, const QStringList &dirs, QObject *parent = nullptr);
    ~ZipWorker() override;

    // Set the job's values and start the thread.
    void package(const QString &zipPath, const QString &password, int level);
    void unPackage(const QString &zipPath, const QString &destination, const QString &password,
                   bool deleteZip);
    void unPackFileFromPackge(const QString &zipPath, const QString &destination,
                              const QString &entryName, const QString &password, bool deleteZip);
    // Unpacks every entry on the calling thread, with the checks of an
    // unpacking job, and emits nothing. False with the reason when the
    // archive was refused or an entry failed (the archive is then kept).
    [[nodiscard]] bool unPackageHere(const QString &zipPath, const QString &destination,
                                     bool deleteZip, QString &reason);

signals:
    void packageProgress(const QString &filePath, const QString &progress);
    void unPackageProgress(const QString &filePath, const QString &progress);
    void unPackageFinish(const QString &filePath, const QString &fileName);
    void progressInfo(const QString &info);
    // The job ended without its result: filePath is the archive, info the reason.
    // A failed packing job leaves no archive (an earlier one stays as it was); a
    // failed unpacking job keeps the archive, whatever the delete flag says.
    void packageFailed(const QString &filePath, const QString &info);
    void unPackageFailed(const QString &filePath, const QString &info);

protected:
    void run() override;

private:
    // One entry to pack: a file, or a folder entry (no file path, name ending in "/").
    struct PackItem
    {
        QString name;
        QString filePath;
    };

    struct Entry
    {
        QString name;       // as stored, decoded from UTF-8
        QString targetPath; // absolute path inside the destination
        bool isDir = false;
        quint64 size = 0; // declared uncompressed size
        // Entries with zip64 fields are read here, not by the library (see
        // readZip64Record in the source).
        bool zip64 = false;
        quint64 compressedSize = 0;
        quint64 localHeader = 0; // offset of the entry's local header
        quint32 crc = 0;
        int method = 0;
    };

    void startPackage();
    void startUnPackage();
    void startUnPackageOne();

    // Lists the folder's entries depth first under prefix, leaving out the file
    // at skipPath; false with the reason for a link to a folder or a folder that
    // cannot be listed.
    [[nodiscard]] static bool packageByDir(const QString &dirPath, const QString &prefix,
                                           const QString &skipPath, QVector<PackItem> &items,
                                           QString &reason);
    [[nodiscard]] bool packageByFile(zipFile zf, const PackItem &item, const QString &password,
                                     int level);
    [[nodiscard]] bool writeEntry(zipFile zf, const QByteArray &name, QFile *source, int level);
    [[nodiscard]] bool writeEncryptedEntry(zipFile zf, const QByteArray &name, QFile *source,
                                           const QByteArray &password, int level);
    // Whether an entry of this size, written next, needs the zip64 form; counts
    // it into the bound of the archive's size.
    [[nodiscard]] bool needsZip64(const QByteArray &name, qint64 size);
    static void mymkdir(const QString &path);

    // Reads and checks every entry of the open archive; false with the reason
    // when the archive must not be unpacked.
    [[nodiscard]] bool scanArchive(unzFile uf, ZipUnpackSource &source, QVector<Entry> &entries,
                                   QString &reason) const;
    // Writes the selected entries in archive order; false with the reason at the
    // first one that fails.
    [[nodiscard]] bool extractEntries(unzFile uf, const QVector<Entry> &entries,
                                      const QVector<bool> &selected, bool reportProgress,
                                      QString &reason);
    [[nodiscard]] bool extractCurrentFile(unzFile uf, const Entry &entry, QByteArray &block,
                                          QString &reason);

    void startUnpackJob(int kind, const QString &zipPath, const QString &destination,
                        const QString &entryName, const QString &password, bool deleteZip);
    // Removes the archive when asked and reports the unpacking job's end.
    void finishUnPackage();
    void emitPercentage(int percentage, bool unpacking);
    void failPackage(const QString &info);
    void failUnPackage(const QString &info);

    QStringList m_files;
    QStringList m_dirs;
    bool m_deleteZip = false;
    QString m_zipPath;
    int m_level = -1;
    QString m_destination;
    QString m_password;
    QString m_entryName;
    QString m_lastProgress;
    int m_total = 0;
    int m_done = 0;
    quint64 m_archiveBound = 0; // at least the size of the archive written so far
    // The temporary file of the archive being written; removed before a
    // failure is reported, so a listener never sees it.
    QFile *m_partialArchive = nullptr;
    int m_kind = NoJob;
};
