#pragma once

#include "systemsessionobserver.h"

#include <QDBusUnixFileDescriptor>

// The session notices on D-Bus: logind's PrepareForSleep (held back by a
// delay inhibitor until allowSleep) and PrepareForShutdown on the system bus,
// the login session's Lock and Unlock, and the screen saver's ActiveChanged
// on the session bus. A lock reported by more than one of them is told once.
class DBusSessionObserver : public SystemSessionObserver
{
    Q_OBJECT

public:
    explicit DBusSessionObserver(QObject *parent = nullptr);
    ~DBusSessionObserver() override;

    bool start() override;
    void allowSleep() override;

private slots:
    void onPrepareForSleep(bool start);
    void onPrepareForShutdown(bool start);
    void onSessionLock();
    void onSessionUnlock();
    void onScreenSaverActiveChanged(bool active);

private:
    // Takes logind's sleep delay lock; false when logind refuses or is absent.
    bool takeSleepInhibitor();
    void setLocked(bool locked);

    QDBusUnixFileDescriptor m_sleepInhibitor;
    bool m_locked = false;
    bool m_sleeping = false;
};
