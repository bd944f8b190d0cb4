#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <mutex>

// Elapsed-time counter: a millisecond count that grows by the interval once
// per interval while the counter runs. Owners compare the count with an "at
// least" threshold and set it back to 0 when they act. The count is read from
// a monotonic clock when asked for, in whole intervals, so a running counter
// costs nothing while nobody looks: it never wakes a thread to tick. It may be
// read and set from any thread.
class TimerTool : public QObject
{
    Q_OBJECT
public:
    explicit TimerTool(QObject *parent = nullptr);

    void setTimerInterval(unsigned int milliseconds);
    unsigned int timerInterval() const;
    // Restarts from 0 with the given interval, or the current one when 0.
    void startTimerTool(unsigned int milliseconds);
    void stopTimerTool();
    bool isRunning() const;

    void setCurrentTime(unsigned long long milliseconds);
    unsigned long long getCurrentTime() const;

public slots:
    // One tick: adds the interval to the count.
    void onTimeOut();

private:
    // Folds the whole intervals elapsed since the origin into the base count
    // and moves the origin on by them. Lock held.
    void foldElapsed();
    unsigned long long ticksSinceOrigin() const; // lock held

    mutable std::mutex m_lock;
    QElapsedTimer m_clock; // monotonic, started at construction
    qint64 m_origin = 0;   // clock time the count last started from
    unsigned int m_interval = 0;
    unsigned long long m_base = 0;
    bool m_running = false;
};
