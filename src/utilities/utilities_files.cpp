// Data folders and file operations.

#include "utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString dataFolder(const char *name)
{
    return QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') +
        QLatin1String(name));
}

// Writes a copy of source over target through a temporary file in the target's
// folder; the old target stays in place until the copy is complete.
bool replaceWithCopy(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    constexpr qint64 chunkSize = 1 << 20;
    QByteArray buffer;
    while (!in.atEnd()) {
        buffer = in.read(chunkSize);
        if (buffer.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            break;
        }
        if (out.write(buffer) != buffer.size()) {
            out.cancelWriting();
            break;
        }
    }
    if (!out.commit())
        return false;
    QFile::setPermissions(target, QFile::permissions(source));
    return true;
}

// Copies one file; with overwrite an existing file at target is replaced.
bool copyOneFile(const QString &source, const QString &target, bool overwrite)
{
    const QFileInfo existing(target);
    if (overwrite && (existing.exists() || existing.isSymLink())) {
        if (existing.isDir() && !existing.isSymLink())
            return false;
        return replaceWithCopy(source, target);
    }
    return QFile::copy(source, target);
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
    const QDir sourceDir(source);
    if (!QFileInfo(source).isDir())
        return false;
    const QDir targetDir(target);
    if (!targetDir.exists() && !QDir().mkpath(targetDir.absolutePath()))
        return false;

    const QFileInfoList entries = sourceDir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString to = targetDir.filePath(entry.fileName());
        if (entry.isDir()) {
            if (!copyDirectoryFiles(entry.filePath(), to, overwrite))
                return false;
            continue;
        }
        // Without overwrite an existing target file is kept as it is.
        if (!overwrite && QFileInfo::exists(to))
            continue;
        if (!copyOneFile(entry.filePath(), to, overwrite))
            return false;
    }
    return true;
}

void Utilities::deleteDir(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink())
        return;
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        // A link is removed as a link, never followed into its target.
        if (entry.isDir() && !entry.isSymLink()) {
            deleteDir(entry.absoluteFilePath());
            continue;
        }
        if (!entry.isSymLink() && !entry.isWritable())
            QFile::setPermissions(entry.absoluteFilePath(), QFileDevice::WriteOwner);
        dir.remove(entry.fileName());
    }
    QDir().rmdir(info.absoluteFilePath());
}

bool Utilities::deleteFileOrFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // A link is removed itself; its target is left alone.
    if (info.isFile() || info.isSymLink())
        return QFile::remove(path);
    if (info.isDir())
        return QDir(path).removeRecursively();
    return false;
}

bool Utilities::deleteFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).isFile())
        return QFile::remove(path);
    return false;
}

bool Utilities::deleteFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isSymLink())
        return info.isDir() && QFile::remove(path);
    if (info.isDir())
        return QDir(path).removeRecursively();
    return false;
}

bool Utilities::judgeDir(QDir folder)
{
    folder.setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QFileInfoList entries = folder.entryInfoList();
    if (entries.isEmpty())
        return false;
    return entries.first().isDir() || entries.first().isFile();
}
