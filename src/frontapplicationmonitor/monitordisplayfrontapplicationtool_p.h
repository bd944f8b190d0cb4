#pragma once

#include "shareddata/shareddata.h"

#include <QList>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>

// The monitor's locks, flags and watch list.
class MonitorDisplayFrontApplicationToolPrivate
{
public:
    // Guards the watch list.
    mutable QMutex listMutex;
    QList<ProfileInformation> watched;

    // The thread sleeps on the condition with the wait lock; the stop and the
    // pending wake are set under the same lock, so neither can be missed.
    QMutex waitMutex;
    QWaitCondition waitCondition;
    bool wakePending = false; // guarded by waitMutex
    std::atomic<bool> stop{false};

    std::atomic<bool> appVisible{true};
    // Set when the window's visibility changed: the thread forgets the last
    // program it saw in front, so that the program in front then gets its
    // scene again (the window's hiding showed another one).
    std::atomic<bool> forgetLastFront{false};
    int timerId = -1;     // GUI thread only
    bool polling = false; // GUI thread only: between startThread() and quitThread()
};
