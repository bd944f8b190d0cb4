#pragma once

#include <QString>
#include <QtGlobal>

// What tells one state of a file from another without reading it: whether it
// exists, its device and inode, size and modification time. Every atomic rewrite gives a
// file a new inode; a rewrite in place changes the modification time, but
// only to the file system's clock tick, so two writes close together may leave
// the same time. A value read from a file may therefore be kept for as long
// as the identity stays the same only when the file had been left alone for a
// while before it was read (isSettledAt).
struct FileIdentity
{
    bool exists = false;
    bool regularFile = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;

    // One stat of the path (links followed); a file that cannot be looked at
    // counts as missing.
    static FileIdentity of(const QString &path);
    // One lstat of the path: the entry itself, a symbolic link not followed
    // (link tells whether it is one).
    static FileIdentity ofEntry(const QString &path, bool *link);

    // Whether the file existed and was last modified at least a second
    // before msecsSinceEpoch (when it was read): any later write then shows
    // as another modification time.
    bool isSettledAt(qint64 msecsSinceEpoch) const;

    bool operator==(const FileIdentity &other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode &&
               size == other.size && seconds == other.seconds && nanoseconds == other.nanoseconds;
    }
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};
