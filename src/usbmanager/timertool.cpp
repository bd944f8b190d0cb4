/*
 * Derives the count on demand as a base plus the whole intervals since an origin on a monotonic
 * clock. Starting or setting the count moves base and origin together under one mutex, which the
 * getters also take. While stopped, only the base counts.
 */
#include "timertool.h"

TimerTool::TimerTool(QObject *parent) : QObject(parent)
{
    m_clock.start();
}

// Takes no lock itself: the callers hold m_lock, which is not recursive, so locking again would
// deadlock.
unsigned long long TimerTool::ticksSinceOrigin() const
{
    if (!m_running || m_interval == 0)
        return 0;
    return (unsigned long long)(m_clock.elapsed() - m_origin) / m_interval;
}

void TimerTool::foldElapsed()
{
    const unsigned long long ticks = ticksSinceOrigin();
    // With interval 100 and 250 ms elapsed, base and origin both move on by 200 and 50 ms remain.
    m_base += ticks * m_interval;
    // The part of the running interval is kept, so no time is lost.
    m_origin += qint64(ticks * m_interval);
}

void TimerTool::setTimerInterval(unsigned int milliseconds)
{
    std::lock_guard<std::mutex> locker(m_lock);
    // The ticks so far must be folded at the old interval, or they would be recounted at the new
    // one.
    foldElapsed();
    m_interval = milliseconds;
}

unsigned int TimerTool::timerInterval() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_interval;
}

void TimerTool::startTimerTool(unsigned int milliseconds)
{
    std::lock_guard<std::mutex> locker(m_lock);
    if (milliseconds != 0)
        m_interval = milliseconds;
    m_base = 0;
    m_running = true;
    m_origin = m_clock.elapsed();
}

void TimerTool::stopTimerTool()
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_running = false;
    m_base = 0;
}

bool TimerTool::isRunning() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_running;
}

void TimerTool::setCurrentTime(unsigned long long milliseconds)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_base = milliseconds;
    m_origin = m_clock.elapsed();
}

unsigned long long TimerTool::getCurrentTime() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_base + ticksSinceOrigin() * m_interval;
}

void TimerTool::onTimeOut()
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_base += m_interval;
}
