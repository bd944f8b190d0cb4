/*
 * Collects paths in two lists and hands each job to a ZipWorker of its own, whose reports it
 * passes on as its own signals. createWorker wires a worker up before the job methods start it,
 * and the worker leaves m_threads once it has finished. unPackageNow stays outside all this and
 * does its work on the caller's thread. The shared instance is made on first use and replaced
 * after destroy.
 */
#include "zipmanager/zipmanager.h"

#include "zipmanager/zipworker.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

ZipManager *ZipManager::s_instance = nullptr;

ZipManager::ZipManager(QObject *parent) : QObject(parent) {}

ZipManager::~ZipManager()
{
    // A job still running is waited for by the worker's destructor.
    for (const QPointer<ZipWorker> &worker : std::as_const(m_threads))
        delete worker.data();
    // After destroy, instance may already have made a new object by the time this one is deleted.
    // The comparison keeps the old one from clearing the pointer to its successor.
    if (s_instance == this)
        s_instance = nullptr;
}

ZipManager *ZipManager::instance()
{
    if (!s_instance)
        s_instance = new ZipManager;
    return s_instance;
}

// Deletion waits for the event loop, but the pointer is cleared at once, so the next instance call
// creates a new object instead of returning the one about to go.
void ZipManager::destroy()
{
    if (s_instance)
        s_instance->deleteLater();
    s_instance = nullptr;
}

void ZipManager::addDir(const QString &path)
{
    m_dirs.append(path);
}

void ZipManager::addFile(const QString &path)
{
    m_files.append(path);
}

void ZipManager::addFolderContents(const QString &folder)
{
    // A folder that is missing or cannot be read gives an empty list, so nothing is added and
    // nothing is reported.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir())
            addDir(entry.absoluteFilePath());
        else
            addFile(entry.absoluteFilePath());
    }
}

void ZipManager::clear()
{
    m_files.clear();
    m_dirs.clear();
}

// Only a packing worker gets the collected paths. The caller must start the job after this
// returns, so that no report is sent before the connections exist.
ZipWorker *ZipManager::createWorker(bool forPacking)
{
    auto *worker = forPacking ? new ZipWorker(m_files, m_dirs) : new ZipWorker;
    if (forPacking) {
        connect(worker, &ZipWorker::packageProgress, this, &ZipManager::slotsPackageProgress);
        connect(worker, &ZipWorker::packageFailed, this, &ZipManager::slotsPackageFailed);
    } else {
        connect(worker, &ZipWorker::unPackageProgress, this, &ZipManager::slotsUnPackageProgress);
        connect(worker, &ZipWorker::unPackageFinish, this, &ZipManager::slotsUnPackageFinish);
        connect(worker, &ZipWorker::unPackageFailed, this, &ZipManager::slotsUnPackageFailed);
    }
    // A finished worker is released once its last queued report has been
    // delivered (its finished signal is queued behind them), so a facade that
    // serves many jobs does not keep every thread object.
    connect(worker, &QThread::finished, this, [this, worker] {
        m_threads.removeAll(worker);
        worker->deleteLater();
    });
    m_threads.append(worker);
    return worker;
}

void ZipManager::package(const QString &zipPath, const QString &password, int level)
{
    // The lists stay filled afterwards; without a call to clear, the next package would pack the
    // same paths again.
    createWorker(true)->package(zipPath, password, level);
}

void ZipManager::unPackage(const QString &zipPath, const QString &destination,
                           const QString &password, bool deleteZip)
{
    createWorker(false)->unPackage(zipPath, destination, password, deleteZip);
}

void ZipManager::unPackFileFromPackge(const QString &zipPath, const QString &destination,
                                      const QString &entryName, const QString &password,
                                      bool deleteZip)
{
    createWorker(false)->unPackFileFromPackge(zipPath, destination, entryName, password, deleteZip);
}

bool ZipManager::unPackageNow(const QString &zipPath, const QString &destination, bool deleteZip,
                              QString *reason)
{
    ZipWorker worker; // never started: the job runs here
    QString why;
    const bool ok = worker.unPackageHere(zipPath, destination, deleteZip, why);
    if (!ok)
        qWarning().noquote() << why;
    // Written on success too, where it replaces the caller's old text with an empty one.
    if (reason)
        *reason = why;
    return ok;
}

void ZipManager::slotsPackageProgress(const QString &filePath, const QString &progress)
{
    emit packageProgress(filePath, progress);
}

void ZipManager::slotsUnPackageProgress(const QString &filePath, const QString &progress)
{
    emit unPackageProgress(filePath, progress);
}

void ZipManager::slotsUnPackageFinish(const QString &filePath, const QString &fileName)
{
    emit unPackageFinish(filePath, fileName);
}

void ZipManager::slotsProgressInfo(const QString &info)
{
    emit progressInfo(info);
}

void ZipManager::slotsPackageFailed(const QString &filePath, const QString &info)
{
    emit packageFailed(filePath, info);
}

void ZipManager::slotsUnPackageFailed(const QString &filePath, const QString &info)
{
    emit unPackageFailed(filePath, info);
}
