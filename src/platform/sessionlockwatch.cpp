/*
 * Asks logind over the system bus for the session of this process, then passes its LockedHint to
 * the report function. start() finds the session path, subscribes to property changes and reads
 * the first state, in that order; afterwards onPropertiesChanged reports from the signal or has
 * readLocked ask again. Whatever cannot be read is reported as unlocked.
 */
#include "sessionlockwatch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDebug>

#include <unistd.h>

namespace {
const char *const kLogin1 = "org.freedesktop.login1";
const char *const kSessionInterface = "org.freedesktop.login1.Session";
const char *const kProperties = "org.freedesktop.DBus.Properties";
// A session manager that does not answer within this long is taken as absent.
constexpr int kCallTimeoutMs = 2000;
} // namespace

// The function is called without a check, so it must not be empty.
SessionLockWatch::SessionLockWatch(std::function<void(bool)> report, QObject *parent)
    : QObject(parent), m_report(std::move(report))
{}

bool SessionLockWatch::start()
{
    // Change signals are delivered through the event loop of the thread the watch lives in, hence
    // the move to the application's. Qt refuses to move an object that has a parent. The rest of
    // start() still runs on the caller's thread, the first report included.
    if (QCoreApplication *app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        m_report(false);
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kLogin1), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSessionByPID"));
    call.setArguments({quint32(::getpid())});
    // Blocks the caller for up to kCallTimeoutMs.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qInfo() << "no login session known to logind: a locked screen cannot be noticed";
        m_report(false);
        return false;
    }
    m_sessionPath = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    // Subscribed before the first read, so that a lock happening between the two is not missed.
    bus.connect(QLatin1String(kLogin1), m_sessionPath, QLatin1String(kProperties),
                QStringLiteral("PropertiesChanged"), this,
                SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    readLocked();
    return true;
}

void SessionLockWatch::readLocked()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kLogin1), m_sessionPath, QLatin1String(kProperties), QStringLiteral("Get"));
    call.setArguments({QLatin1String(kSessionInterface), QStringLiteral("LockedHint")});
    const QDBusMessage reply =
        QDBusConnection::systemBus().call(call, QDBus::Block, kCallTimeoutMs);
    bool locked = false;
    // Get returns the value wrapped in a D-Bus variant, which has to be unpacked before toBool.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        locked = reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
    m_report(locked);
}

void SessionLockWatch::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                           const QStringList &invalidated)
{
    // The signal covers every interface of the session object, so those of others are dropped.
    if (interface != QLatin1String(kSessionInterface))
        return;
    const QString key = QStringLiteral("LockedHint");
    // A changed property comes with its new value, an invalidated one only by name, so the latter
    // has to be read with another blocking call.
    if (changed.contains(key))
        m_report(changed.value(key).toBool());
    else if (invalidated.contains(key))
        readLocked();
}
