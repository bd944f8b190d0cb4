#pragma once

#include "fileidentity.h"

#include <QObject>
#include <QString>

#include <memory>

// The FileIdentity of a file read very often (the settings file, the custom
// pictures of the keys, at every key image), answered from memory for as long
// as the kernel has reported nothing about the file's name in its folder
// (an inotify watch on the folder: writes in place, attribute changes,
// creation, removal and renames into or out of it, the folder itself removed
// or moved); otherwise one look at the file, with the folder's watch set up
// before that look so that no change after it goes unseen.
//
// Remembered are only existing regular files named without a symbolic link
// as the last part, looked at on the application's main thread. Everything
// else is one stat() on every call, as FileIdentity::of: other threads, no
// application object, missing files, links, a folder that cannot be watched.
// At most MaxFolders folders are watched (the oldest watch goes first) and
// MaxNamesPerFolder names remembered in each.
//
// A change made by another program is seen once the main thread's event loop
// has taken the kernel's notice (sigChanged). A change the application makes
// itself is told with forget() by the helper that makes it, so that a read in
// the same turn of the event loop sees it.
class WatchedFileIdentity : public QObject
{
    Q_OBJECT
public:
    struct Look
    {
        FileIdentity identity;
        // The same number for as long as the file is remembered; a new one
        // after every notice or forget(), also when a rewrite in place kept
        // the file's size and time. 0 when the file is not remembered.
        quint64 version = 0;
    };

    static constexpr int MaxFolders = 16;
    static constexpr int MaxNamesPerFolder = 4096;

    // The file's identity and version; links followed, as FileIdentity::of.
    static Look of(const QString &path);
    // The application changed or removed the file, or removed or replaced
    // the folder: the next of() looks at the file, or at every file in and
    // below the folder. Safe on every thread.
    static void forget(const QString &path);

    // The instance of the main thread, made on the first call there; null on
    // other threads before that and without an application object.
    static WatchedFileIdentity *instance();

    ~WatchedFileIdentity() override;
    Q_DISABLE_COPY_MOVE(WatchedFileIdentity)

signals:
    // A notice about a remembered file reached the main thread; the next of()
    // looks at it again.
    void sigChanged(const QString &path);

private:
    explicit WatchedFileIdentity(QObject *parent);
    // The folder's watch descriptor, the watch set up when there is none;
    // -1 when the folder cannot be watched.
    int watchFolder(const QString &folder);
    int addWatch(const QString &folder, QString &refusal);
    void onNotices();

    struct Private;
    std::unique_ptr<Private> d;
};
