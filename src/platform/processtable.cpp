/*
 * Reads process details straight from /proc, where processes may vanish between two steps; such
 * entries are skipped or give an empty result.
 */
#include "processtable.h"

#include <QDebug>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

bool ProcessTable::commandLines(QStringList &lines)
{
    lines.clear();
    DIR *proc = opendir("/proc");
    if (!proc) {
        qWarning() << "the process table cannot be read: /proc cannot be opened";
        return false;
    }
    char path[300]; // a name of up to 255 bytes and "/cmdline"
    char buffer[8192];
    while (dirent *entry = readdir(proc)) {
        const char *name = entry->d_name;
        if (*name < '0' || *name > '9')
            continue;
        snprintf(path, sizeof path, "%s/cmdline", name);
        // Opened relative to the directory already held, so path needs no "/proc/" prefix.
        const int fd = openat(dirfd(proc), path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue; // the process ended meanwhile
        QByteArray line;
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0)
            line.append(buffer, got);
        close(fd);
        // Arguments end in NUL: "sh\0-c\0ls\0" loses its last NUL here and becomes "sh -c ls"
        // below. Empty trailing arguments go too.
        while (line.endsWith('\0'))
            line.chop(1);
        // Kernel threads and zombies have no command line.
        if (line.isEmpty())
            continue;
        line.replace('\0', ' ');
        lines.append(QString::fromLocal8Bit(line));
    }
    closedir(proc);
    return true;
}

QString ProcessTable::executablePath(qint64 pid)
{
    if (pid <= 0)
        return {};
    // Resolves the exe link; empty when the process is gone or the link cannot be read.
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
}
