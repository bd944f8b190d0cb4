#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <memory>

class QTimer;
class QtCpuUsageHelper;
class QtMemoryUsageHelper;

// A worker thread that samples the processor and memory use: once when it
// starts, then at every tick of its timer (Timings::SamplerInterval by
// default), and reports both as "NN%" texts. The timer and the control calls
// belong to the creating thread; the signal comes from the worker thread.
class SystemPerformance : public QThread
{
    Q_OBJECT

public:
    explicit SystemPerformance(QObject *parent = nullptr);
    ~SystemPerformance() override;

    // Milliseconds between samples; takes effect at once, also while running.
    void setTimeInterval(int ms);
    // Starts sampling (nothing when already running); a negative interval
    // becomes 0, sampling as fast as the timer fires.
    void startThread();
    // Ends sampling and waits for the worker (one sample at most); nothing
    // when it does not run.
    void quitThread();

signals:
    void sigUpdateCpuUsage(const QString &cpuUsage);
    void sigUpdateMemoryUsage(const QString &memoryUsage);
    void sigUpdateCpuMemoryUsage(const QString &cpuUsage, const QString &memoryUsage);

public slots:
    void onWakeupThread();

protected:
    void run() override;

private:
    int m_interval;
    bool m_stop = false;        // guarded by m_mutex
    bool m_wakePending = false; // guarded by m_mutex: a tick came while sampling
    QMutex m_mutex;
    QWaitCondition m_wake;
    QTimer *m_timer;
    std::unique_ptr<QtCpuUsageHelper> m_cpu;
    std::unique_ptr<QtMemoryUsageHelper> m_memory;
};
