#pragma once

#include <QObject>

#include <functional>

// Tells what happens to the user's session around the application: the screen
// is locked or unlocked, the computer goes to sleep or wakes, or it shuts
// down. The main window disconnects the pad before a sleep and connects it
// again after the wake. On Linux the one implementation listens on D-Bus; a
// test installs its own with setFactoryForTesting.
class SystemSessionObserver : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemSessionObserver)

public:
    using Factory = std::function<SystemSessionObserver *(QObject *parent)>;

    // The observer of this desktop (or the one a test installed), not started.
    static SystemSessionObserver *create(QObject *parent);
    // Installs the maker of later observers; an empty function restores the
    // desktop's own.
    static void setFactoryForTesting(Factory factory);

    // Starts listening; false when none of the notices can be followed (the
    // application then runs without lock, sleep and wake handling).
    virtual bool start() = 0;
    // After sigSystemWillSleep: the application is ready, the sleep may go
    // on. Until then the sleep waits (at most as long as the system allows).
    virtual void allowSleep() = 0;

signals:
    void sigScreenLocked();
    void sigScreenUnlocked();
    void sigSystemWillSleep();
    void sigSystemDidWake();
    void sigSystemWillShutDown();

protected:
    explicit SystemSessionObserver(QObject *parent = nullptr) : QObject(parent) {}
};
