// Data folders and file operations.

#include "utilities.h"

#include "watchedfileidentity.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <tuple>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// The writable application data folder, as QStandardPaths gives it, kept
// (per thread) with everything its answer depends on: the data and home
// folders of the environment, the organisation and application names and the
// test mode. The settings file's path is asked for at every key image, and
// comparing these costs a fifth of building the answer again.
QString appDataLocation()
{
    struct Kept
    {
        bool made = false;
        QByteArray dataHome;
        QByteArray home;
        QString organization;
        QString application;
        bool testMode = false;
        QString location;
    };
    thread_local Kept kept;
    QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    QByteArray home = qgetenv("HOME");
    QString organization = QCoreApplication::organizationName();
    QString application = QCoreApplication::applicationName();
    const bool testMode = QStandardPaths::isTestModeEnabled();
    if (!kept.made || kept.dataHome != dataHome || kept.home != home ||
        kept.organization != organization || kept.application != application ||
        kept.testMode != testMode) {
        kept.made = true;
        kept.dataHome = std::move(dataHome);
        kept.home = std::move(home);
        kept.organization = std::move(organization);
        kept.application = std::move(application);
        kept.testMode = testMode;
        kept.location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    return kept.location;
}

QString dataFolder(const char *name)
{
    return QDir::toNativeSeparators(appDataLocation() + QLatin1Char('/') + QLatin1String(name));
}

// Writes a copy of source over target through a temporary file in the target's
// folder; the old target stays in place until the copy is complete. The
// finished copy is renamed over the target's own directory entry, so a link
// at the target is replaced, never written through.
bool replaceWithCopy(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Cannot read" << source << ':' << in.errorString();
        return false;
    }
    QTemporaryFile out(target + QStringLiteral(".XXXXXX"));
    if (!out.open()) {
        qWarning().noquote() << "Cannot write beside" << target << ':' << out.errorString();
        return false;
    }
    constexpr qint64 chunkSize = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray buffer = in.read(chunkSize);
        if (buffer.isEmpty() && in.error() != QFileDevice::NoError) {
            qWarning().noquote() << "Cannot read" << source << ':' << in.errorString();
            return false;
        }
        if (out.write(buffer) != buffer.size()) {
            qWarning().noquote() << "Cannot write" << target << ':' << out.errorString();
            return false;
        }
    }
    if (!out.setPermissions(QFile::permissions(source)) || !out.flush() ||
        ::fsync(out.handle()) != 0) {
        qWarning().noquote() << "Cannot write" << target << ':' << out.errorString();
        return false;
    }
    if (::rename(QFile::encodeName(out.fileName()).constData(),
                 QFile::encodeName(target).constData()) != 0) {
        qWarning().noquote() << "Cannot replace" << target << ':' << qt_error_string(errno);
        return false;
    }
    out.setAutoRemove(false);
    return true;
}

// Whether anything, a dangling link included, is at path.
bool occupied(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Copies one file; with overwrite an existing file or link at target is replaced.
bool copyOneFile(const QString &source, const QString &target, bool overwrite)
{
    const QFileInfo existing(target);
    if (overwrite && occupied(target)) {
        if (existing.isDir() && !existing.isSymLink()) {
            qWarning().noquote() << "Cannot replace the folder" << target << "with a file";
            return false;
        }
        return replaceWithCopy(source, target);
    }
    if (occupied(target))
        return false;
    return QFile::copy(source, target);
}

// Copies the entries of a folder into target; see copyDirectoryFiles.
bool copyFolder(const QString &source, const QString &target, bool overwrite)
{
    if (!QFileInfo(target).isDir() && !QDir().mkpath(target)) {
        qWarning().noquote() << "Cannot create the folder" << target;
        return false;
    }

    bool complete = true;
    const QDir targetDir(target);
    // System entries are listed for the dangling links among them; pipes,
    // sockets and devices are no content and are passed over.
    const QFileInfoList entries = QDir(source).entryInfoList(
        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString to = targetDir.filePath(entry.fileName());
        if (entry.isSymLink()) {
            qWarning().noquote() << "Not copying the link" << entry.filePath();
            complete = false;
            continue;
        }
        if (!entry.isDir() && !entry.isFile())
            continue;
        if (entry.isDir()) {
            // A link in the target is never followed out of it.
            if (QFileInfo(to).isSymLink()) {
                qWarning().noquote() << "Not copying into" << to << ": it is a link";
                complete = false;
                continue;
            }
            if (!copyFolder(entry.filePath(), to, overwrite))
                complete = false;
            continue;
        }
        // Without overwrite an existing target file is kept as it is.
        if (!overwrite && occupied(to))
            continue;
        if (!copyOneFile(entry.filePath(), to, overwrite)) {
            qWarning().noquote() << "Cannot copy" << entry.filePath() << "to" << to;
            complete = false;
        }
    }
    return complete;
}

// Removes path with everything below it. A link is removed as a link and never
// followed; nothing is made writable first, so nothing outside path changes.
// Carries on after a failure and reports it at the end.
bool removeTree(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir()) {
        QFile file(path);
        if (!file.remove()) {
            qWarning().noquote() << "Cannot remove" << path << ':' << file.errorString();
            return false;
        }
        return true;
    }
    bool removed = true;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        if (!removeTree(it.next()))
            removed = false;
    }
    if (!removed)
        return false;
    if (!QDir().rmdir(path)) {
        qWarning().noquote() << "Cannot remove the folder" << path;
        return false;
    }
    return true;
}

} // namespace

QString Utilities::getCorvalinthConfigPath()
{
    return dataFolder("config");
}
QString Utilities::getCorvalinthPluginsPath()
{
    return dataFolder("plugins");
}
QString Utilities::getCorvalinthIconsPath()
{
    return dataFolder("icons");
}
QString Utilities::getCorvalinthProfilePath()
{
    return dataFolder("profiles");
}
QString Utilities::getCorvalinthAudioPath()
{
    return dataFolder("audio");
}
QString Utilities::getCorvalinthImagesPath()
{
    return dataFolder("images");
}
QString Utilities::getCorvalinthStoreCachePath()
{
    return dataFolder("storecache");
}
QString Utilities::getCorvalinthUpdatePath()
{
    return dataFolder("update");
}

bool Utilities::copyFileToPath(QString source, QString target, bool overwrite)
{
    source = QDir::toNativeSeparators(source);
    target = QDir::toNativeSeparators(target);
    if (source == target)
        return true;
    if (!QFile::exists(source))
        return false;
    return copyOneFile(source, target, overwrite);
}

bool Utilities::copyDirectoryFiles(const QString &source, const QString &target, bool overwrite)
{
    if (!QFileInfo(source).isDir()) {
        qWarning().noquote() << "Cannot copy" << source << ": it is no folder";
        return false;
    }
    return copyFolder(source, target, overwrite);
}

void Utilities::deleteDir(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink())
        return;
    std::ignore = removeTree(folder);
    WatchedFileIdentity::forget(folder);
}

bool Utilities::deleteFileOrFolder(const QString &path)
{
    if (path.isEmpty() || !occupied(path))
        return false;
    const bool removed = removeTree(path);
    WatchedFileIdentity::forget(path);
    return removed;
}

bool Utilities::deleteFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (!QFileInfo(path).isFile())
        return false;
    const bool removed = QFile::remove(path);
    WatchedFileIdentity::forget(path);
    return removed;
}

bool Utilities::deleteFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isDir())
        return false;
    const bool removed = info.isSymLink() ? QFile::remove(path) : removeTree(path);
    WatchedFileIdentity::forget(path);
    return removed;
}

bool Utilities::judgeDir(QDir folder)
{
    folder.setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QFileInfoList entries = folder.entryInfoList();
    if (entries.isEmpty())
        return false;
    return entries.first().isDir() || entries.first().isFile();
}
