/*
 * Runs a subclass's runPass() on its own thread, once at the start and again after each wake. The
 * wakes come from a timer in the object's thread or from onWakeupThread(). m_waitMutex guards the
 * quit flag, the wanted flag and the interval. quitThread() only asks for the end, so wait() must
 * follow it.
 */
#include "periodicpassthread.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QTimerEvent>

PeriodicPassThread::PeriodicPassThread(QObject *parent) : QThread(parent) {}

PeriodicPassThread::~PeriodicPassThread()
{
    // A subclass must have ended the thread in its own destructor, while its
    // pass could still run; this only stops the timer.
    quitThread();
    wait();
}

void PeriodicPassThread::startPasses(int intervalMs)
{
    {
        QMutexLocker locker(&m_waitMutex);
        m_quit = false;
        m_intervalMs = intervalMs;
    }
    updateTimer();
    start(QThread::InheritPriority);
}

void PeriodicPassThread::setPassesWanted(bool wanted)
{
    {
        QMutexLocker locker(&m_waitMutex);
        if (m_wanted == wanted)
            return;
        m_wanted = wanted;
    }
    // A timer can be started and stopped only in its object's thread, so other threads queue the
    // update there.
    if (QThread::currentThread() == thread())
        updateTimer();
    else
        QMetaObject::invokeMethod(
            this, [this] { updateTimer(); }, Qt::QueuedConnection);
}

void PeriodicPassThread::updateTimer()
{
    bool run = false;
    int intervalMs = 0;
    {
        QMutexLocker locker(&m_waitMutex);
        run = !m_quit && m_wanted && m_intervalMs > 0;
        intervalMs = m_intervalMs;
    }
    if (run && m_timerId == -1) {
        m_timerId = startTimer(intervalMs, Qt::PreciseTimer);
    } else if (!run && m_timerId != -1) {
        killTimer(m_timerId);
        m_timerId = -1;
    }
}

void PeriodicPassThread::quitThread()
{
    if (m_timerId != -1) {
        killTimer(m_timerId);
        m_timerId = -1;
    }
    QMutexLocker locker(&m_waitMutex);
    // Set under the mutex, so the worker cannot miss it between its test and its wait.
    m_quit = true;
    m_wakeUp.wakeAll();
}

void PeriodicPassThread::onWakeupThread()
{
    QMutexLocker locker(&m_waitMutex);
    m_wakeUp.wakeAll();
}

void PeriodicPassThread::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timerId)
        onWakeupThread();
}

void PeriodicPassThread::run()
{
    for (;;) {
        // Runs without the wait mutex, so wake and quit calls do not block during a long pass.
        runPass();
        QMutexLocker locker(&m_waitMutex);
        if (m_quit)
            return;
        m_wakeUp.wait(&m_waitMutex);
        if (m_quit)
            return;
    }
}
