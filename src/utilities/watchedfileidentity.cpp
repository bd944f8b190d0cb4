#include "watchedfileidentity.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QSocketNotifier>
#include <QThread>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Everything that can change what a name in the folder stands for.
constexpr uint32_t kFolderEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR;

// Guards the instance pointer and all of its state: forget() comes from every thread.
QMutex &stateLock()
{
    static QMutex lock;
    return lock;
}

WatchedFileIdentity *s_instance = nullptr;

// The folder and the last part of an absolute path; false for other texts.
bool splitPath(const QString &path, QString &folder, QString &name)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || !path.startsWith(QLatin1Char('/')) || slash == path.size() - 1)
        return false;
    folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    name = path.mid(slash + 1);
    return name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

struct WatchedFileIdentity::Private
{
    struct Entry
    {
        QString path;
        FileIdentity identity;
        quint64 version = 0;
    };
    struct Folder
    {
        QStringList texts; // the folder texts that reached this watch
        QHash<QString, Entry> names;
    };

    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    QHash<int, Folder> folders; // by watch descriptor
    QHash<QString, int> watchOf;
    QList<int> order;             // watch descriptors, oldest first
    QSet<QString> refusedFolders; // logged once each
    quint64 lastVersion = 0;
    quint64 forgets = 0; // forget() calls so far, on any thread

    // Forgets a watched folder; its remembered paths are appended to dropped.
    void dropFolder(int wd, QStringList *dropped)
    {
        const auto found = folders.constFind(wd);
        if (found == folders.constEnd())
            return;
        for (const Entry &entry : found->names) {
            if (dropped)
                dropped->append(entry.path);
        }
        for (const QString &text : found->texts)
            watchOf.remove(text);
        order.removeAll(wd);
        folders.erase(found);
    }
};

WatchedFileIdentity::WatchedFileIdentity(QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->fd < 0) {
        qWarning().noquote() << QStringLiteral("No file change notices (inotify: %1): often read "
                                               "files are looked at on every use")
                                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    d->notifier = new QSocketNotifier(qintptr(d->fd), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &WatchedFileIdentity::onNotices);
}

WatchedFileIdentity::~WatchedFileIdentity()
{
    QMutexLocker locker(&stateLock());
    if (s_instance == this)
        s_instance = nullptr;
    if (d->notifier) {
        d->notifier->setEnabled(false);
        delete d->notifier;
        d->notifier = nullptr;
    }
    if (d->fd >= 0)
        ::close(d->fd);
    d->fd = -1;
}

WatchedFileIdentity *WatchedFileIdentity::instance()
{
    {
        QMutexLocker locker(&stateLock());
        if (s_instance)
            return s_instance;
    }
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return nullptr;
    // Made on the main thread only, so never twice; a child of the
    // application: gone with it, before its event loop is.
    auto *made = new WatchedFileIdentity(application);
    QMutexLocker locker(&stateLock());
    s_instance = made;
    return made;
}

WatchedFileIdentity::Look WatchedFileIdentity::of(const QString &path)
{
    Look look;
    QString folder;
    QString name;
    WatchedFileIdentity *self = instance();
    if (!self || QThread::currentThread() != self->thread() || !splitPath(path, folder, name)) {
        look.identity = FileIdentity::of(path);
        return look;
    }
    quint64 forgetsBefore = 0;
    {
        QMutexLocker locker(&stateLock());
        forgetsBefore = self->d->forgets;
        const auto watch = self->d->watchOf.constFind(folder);
        const auto watched = watch == self->d->watchOf.constEnd()
                                 ? self->d->folders.constEnd()
                                 : self->d->folders.constFind(*watch);
        if (watched != self->d->folders.constEnd()) {
            const auto entry = watched->names.constFind(name);
            if (entry != watched->names.constEnd()) {
                look.identity = entry->identity;
                look.version = entry->version;
                return look;
            }
        }
    }
    // The watch first, then the look: a change after the look is noticed.
    const int wd = self->watchFolder(folder);
    bool link = false;
    look.identity = FileIdentity::ofEntry(path, &link);
    if (link) {
        look.identity = FileIdentity::of(path);
        return look;
    }
    if (wd < 0 || !look.identity.regularFile)
        return look;
    QMutexLocker locker(&stateLock());
    // Events are taken on this thread only: the watch is still the one set up.
    // A write told meanwhile by another thread may have come after the look.
    const auto watched = self->d->folders.find(wd);
    if (watched == self->d->folders.end() || watched->names.size() >= MaxNamesPerFolder ||
        self->d->forgets != forgetsBefore)
        return look;
    look.version = ++self->d->lastVersion;
    watched->names.insert(name, {path, look.identity, look.version});
    return look;
}

void WatchedFileIdentity::forget(const QString &path)
{
    QString base = path;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString folder;
    QString name;
    const bool named = splitPath(base, folder, name);
    QMutexLocker locker(&stateLock());
    if (!s_instance)
        return;
    Private &state = *s_instance->d;
    ++state.forgets;
    const auto watch = named ? state.watchOf.constFind(folder) : state.watchOf.constEnd();
    if (watch != state.watchOf.constEnd()) {
        const auto watched = state.folders.find(*watch);
        if (watched != state.folders.end())
            watched->names.remove(name);
    }
    // A folder: everything remembered in it and below it.
    const QString below = base + QLatin1Char('/');
    for (Private::Folder &watched : state.folders) {
        for (const QString &text : std::as_const(watched.texts)) {
            if (text == base || text.startsWith(below)) {
                watched.names.clear();
                break;
            }
        }
    }
}

int WatchedFileIdentity::watchFolder(const QString &folder)
{
    QString refusal;
    const int wd = addWatch(folder, refusal);
    if (!refusal.isEmpty())
        qWarning().noquote() << refusal;
    return wd;
}

int WatchedFileIdentity::addWatch(const QString &folder, QString &refusal)
{
    QMutexLocker locker(&stateLock());
    const auto known = d->watchOf.constFind(folder);
    if (known != d->watchOf.constEnd())
        return *known;
    if (d->fd < 0)
        return -1;
    if (d->folders.size() >= MaxFolders) {
        const int oldest = d->order.constFirst();
        ::inotify_rm_watch(d->fd, oldest);
        d->dropFolder(oldest, nullptr);
    }
    const int wd = ::inotify_add_watch(d->fd, QFile::encodeName(folder).constData(), kFolderEvents);
    if (wd < 0) {
        // A missing folder holds no file to remember; other failures (the
        // system's watch limit) are worth a line, once per folder.
        if (errno != ENOENT && errno != ENOTDIR && !d->refusedFolders.contains(folder)) {
            d->refusedFolders.insert(folder);
            refusal = QStringLiteral("The folder %1 cannot be watched (%2): its files are "
                                     "looked at on every use")
                          .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        }
        return -1;
    }
    // Another text for a folder already watched (a link, a doubled "/")
    // gets the same descriptor.
    auto watched = d->folders.find(wd);
    if (watched == d->folders.end()) {
        watched = d->folders.insert(wd, {});
        d->order.append(wd);
    }
    watched->texts.append(folder);
    d->watchOf.insert(folder, wd);
    return wd;
}

void WatchedFileIdentity::onNotices()
{
    QStringList dropped;
    {
        QMutexLocker locker(&stateLock());
        // Room for at least one event with the longest name.
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t length = ::read(d->fd, buffer, sizeof buffer);
            if (length <= 0) {
                if (length < 0 && errno == EINTR)
                    continue;
                break; // EAGAIN: all taken
            }
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    // Notices were lost: nothing remembered can be trusted.
                    for (Private::Folder &folder : d->folders) {
                        for (const Private::Entry &entry : std::as_const(folder.names))
                            dropped.append(entry.path);
                        folder.names.clear();
                    }
                    continue;
                }
                const auto watched = d->folders.find(event->wd);
                if (watched == d->folders.end())
                    continue;
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
                    // The folder is gone from where it was: so is the watch.
                    if (!(event->mask & IN_IGNORED))
                        ::inotify_rm_watch(d->fd, event->wd);
                    d->dropFolder(event->wd, &dropped);
                    continue;
                }
                if (event->len == 0)
                    continue;
                const auto entry = watched->names.constFind(QFile::decodeName(event->name));
                if (entry == watched->names.constEnd())
                    continue;
                dropped.append(entry->path);
                watched->names.erase(entry);
            }
        }
    }
    for (const QString &path : std::as_const(dropped))
        emit sigChanged(path);
}
