/*
 * Fills a FileIdentity from one stat() or lstat() call; when the call fails, the result is the
 * default one, with exists false.
 */
#include "fileidentity.h"

#include <QFile>

#include <sys/stat.h>

namespace {

FileIdentity identityOf(const struct stat &info)
{
    FileIdentity identity;
    identity.exists = true;
    identity.regularFile = S_ISREG(info.st_mode);
    identity.device = quint64(info.st_dev);
    identity.inode = quint64(info.st_ino);
    identity.size = qint64(info.st_size);
    identity.seconds = qint64(info.st_mtim.tv_sec);
    identity.nanoseconds = qint64(info.st_mtim.tv_nsec);
    return identity;
}

} // namespace

FileIdentity FileIdentity::of(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return identityOf(info);
}

// For a symbolic link, the size and time are the link's own.
FileIdentity FileIdentity::ofEntry(const QString &path, bool *link)
{
    struct stat info;
    *link = false;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    *link = S_ISLNK(info.st_mode);
    return identityOf(info);
}

bool FileIdentity::isSettledAt(qint64 msecsSinceEpoch) const
{
    // Nanoseconds are cut to whole milliseconds: 10 s and 500900000 ns give 10500, so the file
    // counts as settled from 11500 on.
    const qint64 modified = seconds * 1000 + nanoseconds / 1000000;
    return exists && modified <= msecsSinceEpoch - 1000;
}
