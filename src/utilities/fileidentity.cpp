#include "fileidentity.h"

#include <QFile>

#include <sys/stat.h>

FileIdentity FileIdentity::of(const QString &path)
{
    FileIdentity identity;
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return identity;
    identity.exists = true;
    identity.regularFile = S_ISREG(info.st_mode);
    identity.device = quint64(info.st_dev);
    identity.inode = quint64(info.st_ino);
    identity.size = qint64(info.st_size);
    identity.seconds = qint64(info.st_mtim.tv_sec);
    identity.nanoseconds = qint64(info.st_mtim.tv_nsec);
    return identity;
}

bool FileIdentity::isSettledAt(qint64 msecsSinceEpoch) const
{
    const qint64 modified = seconds * 1000 + nanoseconds / 1000000;
    return exists && modified <= msecsSinceEpoch - 1000;
}
