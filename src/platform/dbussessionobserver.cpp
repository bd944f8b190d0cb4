/*
 * Turns D-Bus signals about sleep, shut-down and screen lock into the Qt signals of the session
 * observer. The start method subscribes on the system and session buses, and from then on the bus
 * drives the private slots. Sleep runs as a cycle: a delay lock is held in advance, the coming
 * sleep is announced, allowSleep gives the lock back, and waking takes a new one. Lock reports
 * from logind and from the screen savers meet in setLocked, which passes on changes of state and
 * drops repeats. A missing bus or service costs the notices that come from it, while the others
 * still work.
 */
#include "dbussessionobserver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDebug>

#include <tuple>

#include <unistd.h>

namespace {
const char *const kObserverLogin1 = "org.freedesktop.login1";
const char *const kObserverManagerPath = "/org/freedesktop/login1";
const char *const kObserverManager = "org.freedesktop.login1.Manager";
const char *const kObserverSession = "org.freedesktop.login1.Session";
// A bus service that does not answer within this long is taken as absent.
constexpr int kObserverCallTimeoutMs = 2000;

// Asks logind for the session of this process first and falls back to the id in the environment.
// An empty string means that neither way gave a session. Both calls block, so with the 2000 ms
// limit the worst case is about 4 seconds.
QString loginSessionPath(QDBusConnection &bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kObserverLogin1), QLatin1String(kObserverManagerPath),
        QLatin1String(kObserverManager), QStringLiteral("GetSessionByPID"));
    // The method takes an unsigned 32-bit number, and D-Bus matches argument types exactly, so the
    // signed pid has to be converted.
    call.setArguments({quint32(::getpid())});
    QDBusMessage reply = bus.call(call, QDBus::Block, kObserverCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // A program started outside the session's process tree (a terminal
        // of another session, a service) still belongs to the session named
        // by XDG_SESSION_ID.
        const QString id = qEnvironmentVariable("XDG_SESSION_ID");
        if (id.isEmpty())
            return QString();
        call = QDBusMessage::createMethodCall(
            QLatin1String(kObserverLogin1), QLatin1String(kObserverManagerPath),
            QLatin1String(kObserverManager), QStringLiteral("GetSession"));
        call.setArguments({id});
        reply = bus.call(call, QDBus::Block, kObserverCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QString();
    }
    return reply.arguments().constFirst().value<QDBusObjectPath>().path();
}

} // namespace

DBusSessionObserver::DBusSessionObserver(QObject *parent) : SystemSessionObserver(parent) {}

DBusSessionObserver::~DBusSessionObserver() = default;

// Returns true as soon as one subscription succeeds, so true does not mean that sleep and lock are
// both followed. The calls to logind block the calling thread: one for the delay lock and up to
// two for the session path, about 6 seconds at the limit.
bool DBusSessionObserver::start()
{
    bool listening = false;
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        const bool sleep =
            system.connect(QLatin1String(kObserverLogin1), QLatin1String(kObserverManagerPath),
                           QLatin1String(kObserverManager), QStringLiteral("PrepareForSleep"), this,
                           SLOT(onPrepareForSleep(bool)));
        const bool shutdown =
            system.connect(QLatin1String(kObserverLogin1), QLatin1String(kObserverManagerPath),
                           QLatin1String(kObserverManager), QStringLiteral("PrepareForShutdown"),
                           this, SLOT(onPrepareForShutdown(bool)));
        listening = sleep || shutdown;
        // The delay lock is taken only once the sleep signal is connected. Without that signal
        // nothing would announce a sleep, so nobody would know when to give the lock back, and it
        // would hold up each sleep until logind's own limit ran out.
        if (sleep && !takeSleepInhibitor())
            qInfo() << "logind gives no sleep delay: the pad may miss its disconnect before a "
                       "sleep";
        const QString session = loginSessionPath(system);
        if (session.isEmpty()) {
            qInfo() << "no login session known to logind: its lock and unlock are not followed";
        } else {
            // The operator |= does not short-circuit, so the connection is made even when
            // listening is already true. Writing this as listening || connect(...) would skip it.
            listening |= system.connect(QLatin1String(kObserverLogin1), session,
                                        QLatin1String(kObserverSession), QStringLiteral("Lock"),
                                        this, SLOT(onSessionLock()));
            listening |= system.connect(QLatin1String(kObserverLogin1), session,
                                        QLatin1String(kObserverSession), QStringLiteral("Unlock"),
                                        this, SLOT(onSessionUnlock()));
        }
    } else {
        qInfo() << "no system bus: sleep, wake and shut-down are not followed";
    }

    QDBusConnection sessionBus = QDBusConnection::sessionBus();
    if (sessionBus.isConnected()) {
        // Any sender: the desktop's screen saver may own the name or not.
        listening |= sessionBus.connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                        QStringLiteral("org.freedesktop.ScreenSaver"),
                                        QStringLiteral("ActiveChanged"), this,
                                        SLOT(onScreenSaverActiveChanged(bool)));
        listening |= sessionBus.connect(QString(), QStringLiteral("/org/gnome/ScreenSaver"),
                                        QStringLiteral("org.gnome.ScreenSaver"),
                                        QStringLiteral("ActiveChanged"), this,
                                        SLOT(onScreenSaverActiveChanged(bool)));
    }
    if (!listening)
        qWarning() << "Neither screen lock nor sleep can be followed on this desktop";
    return listening;
}

bool DBusSessionObserver::takeSleepInhibitor()
{
    // A lock that is still held is kept. This makes the call repeatable, for example on a wake-up
    // after a sleep for which allowSleep was not called.
    if (m_sleepInhibitor.isValid())
        return true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kObserverLogin1), QLatin1String(kObserverManagerPath),
        QLatin1String(kObserverManager), QStringLiteral("Inhibit"));
    call.setArguments({QStringLiteral("sleep"), QStringLiteral("Corvalinth"),
                       QStringLiteral("Disconnects the control pad before the computer sleeps"),
                       QStringLiteral("delay")});
    const QDBusMessage reply =
        QDBusConnection::systemBus().call(call, QDBus::Block, kObserverCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // The lock lasts as long as a descriptor for it stays open, so the member has to keep it. The
    // reply's own copy goes away at the end of this method.
    m_sleepInhibitor = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    return m_sleepInhibitor.isValid();
}

void DBusSessionObserver::allowSleep()
{
    // Closing our copy of the lock's descriptor lets logind go on.
    m_sleepInhibitor = QDBusUnixFileDescriptor();
}

void DBusSessionObserver::onPrepareForSleep(bool start)
{
    if (start) {
        // A repeated announcement is dropped, so sigSystemWillSleep is emitted once for each
        // sleep.
        if (m_sleeping)
            return;
        m_sleeping = true;
        qInfo() << "The computer is going to sleep";
        // The delay lock is still held here. Whoever handles the signal calls allowSleep when its
        // work is done; until then logind waits, up to its own limit.
        emit sigSystemWillSleep();
        return;
    }
    // A wake-up without a sleep announced before it is ignored, which keeps the two signals in
    // pairs.
    if (!m_sleeping)
        return;
    m_sleeping = false;
    qInfo() << "The computer woke up";
    // The next sleep waits for the pad again.
    std::ignore = takeSleepInhibitor();
    emit sigSystemDidWake();
}

void DBusSessionObserver::onPrepareForShutdown(bool start)
{
    // Shut-down has no state and no delay lock here: true is passed on each time it arrives, and
    // false emits nothing.
    if (start)
        emit sigSystemWillShutDown();
}

void DBusSessionObserver::onSessionLock()
{
    setLocked(true);
}

void DBusSessionObserver::onSessionUnlock()
{
    setLocked(false);
}

void DBusSessionObserver::onScreenSaverActiveChanged(bool active)
{
    setLocked(active);
}

// The latest report wins, whatever its source. If Lock is followed by ActiveChanged(true), the
// second call finds m_locked already true and emits nothing; one ActiveChanged(false) is then
// enough to report the unlock.
void DBusSessionObserver::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    // The state is stored before the signal goes out, so a directly connected slot that leads back
    // here is compared with the new value.
    m_locked = locked;
    if (locked)
        emit sigScreenLocked();
    else
        emit sigScreenUnlocked();
}
