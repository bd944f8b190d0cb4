#pragma once

#include "platform/systemsessionobserver.h"

#include <functional>

// A session observer driven by a test: it tells lock, unlock, sleep, wake and
// shut-down when asked and counts the times the application allowed a sleep.
class FakeSessionObserver : public SystemSessionObserver
{
    Q_OBJECT

public:
    explicit FakeSessionObserver(QObject *parent = nullptr) : SystemSessionObserver(parent) {}

    bool start() override
    {
        started = true;
        return true;
    }
    void allowSleep() override
    {
        ++sleepsAllowed;
        if (whenSleepAllowed)
            whenSleepAllowed();
    }

    void lock() { emit sigScreenLocked(); }
    void unlock() { emit sigScreenUnlocked(); }
    void sleep() { emit sigSystemWillSleep(); }
    void wake() { emit sigSystemDidWake(); }
    void shutDown() { emit sigSystemWillShutDown(); }

    std::function<void()> whenSleepAllowed;
    bool started = false;
    int sleepsAllowed = 0;
};
