/*
 * Samples on a worker thread that sleeps on a wait condition between timer ticks. The timer fires
 * in the creating thread and onWakeupThread passes the tick on through a flag; quitThread uses a
 * second flag to end the loop.
 */
#include "systemperformance.h"

#include "qtcpuusagehelper.h"
#include "qtmemoryusagehelper.h"
#include "utilities/timings.h"

#include <QMutexLocker>
#include <QTimer>

SystemPerformance::SystemPerformance(QObject *parent)
    : QThread(parent), m_interval(Timings::ms(Timings::SamplerInterval)), m_timer(new QTimer(this)),
      m_cpu(std::make_unique<QtCpuUsageHelper>()), m_memory(std::make_unique<QtMemoryUsageHelper>())
{
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(m_interval);
    connect(m_timer, &QTimer::timeout, this, &SystemPerformance::onWakeupThread);
}

SystemPerformance::~SystemPerformance()
{
    quitThread();
}

void SystemPerformance::setTimeInterval(int ms)
{
    m_interval = ms;
    m_timer->setInterval(qMax(0, ms));
}

void SystemPerformance::startThread()
{
    if (isRunning())
        return;
    {
        QMutexLocker locker(&m_mutex);
        m_stop = false;
        m_wakePending = false;
    }
    if (m_interval < 0)
        m_interval = 0;
    m_timer->setInterval(m_interval);
    m_timer->start();
    start(QThread::InheritPriority);
}

void SystemPerformance::quitThread()
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_stop || !isRunning())
            return;
        // The flag is set under the mutex, so the worker cannot miss the wake-up between its test
        // and its wait. It is what ends run, which has no event loop for quit to stop.
        m_stop = true;
        m_wake.wakeAll();
    }
    m_timer->stop();
    quit();
    wait();
}

void SystemPerformance::onWakeupThread()
{
    QMutexLocker locker(&m_mutex);
    m_wakePending = true;
    m_wake.wakeAll();
}

void SystemPerformance::run()
{
    for (;;) {
        const QString cpu = QStringLiteral("%1%").arg(m_cpu->GetSystemCurrentCPUUsage());
        const QString memory = QStringLiteral("%1%").arg(m_memory->GetSystemCurrentMemoryUsage());
        emit sigUpdateCpuMemoryUsage(cpu, memory);

        QMutexLocker locker(&m_mutex);
        // The loop guards against spurious wake-ups. Ticks that arrive during a sample merge into
        // one further sample.
        while (!m_stop && !m_wakePending)
            m_wake.wait(&m_mutex);
        if (m_stop)
            return;
        m_wakePending = false;
    }
}
