#include "timertool.h"

#include <QTimer>

TimerTool::TimerTool(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &TimerTool::onTimeOut);
}

void TimerTool::setTimerInterval(unsigned int milliseconds)
{
    m_timer->setInterval(int(milliseconds));
}

void TimerTool::startTimerTool(unsigned int milliseconds)
{
    m_timer->stop();
    m_count.store(0);
    if (milliseconds != 0)
        m_timer->setInterval(int(milliseconds));
    m_timer->start();
}

void TimerTool::stopTimerTool()
{
    m_timer->stop();
    m_count.store(0);
}

void TimerTool::setCurrentTime(unsigned long long milliseconds)
{
    m_count.store(milliseconds);
}

unsigned long long TimerTool::getCurrentTime() const
{
    return m_count.load();
}

void TimerTool::onTimeOut()
{
    m_count.fetch_add((unsigned long long)m_timer->interval());
}
