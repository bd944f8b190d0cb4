#pragma once

#include <QObject>

#include <atomic>

class QTimer;

// Elapsed-time counter: a precise repeating timer adds its interval to a
// millisecond count on every time-out. Owners compare the count with an
// "at least" threshold and set it back to 0 when they act. The count may be
// read and set from any thread; the timer itself lives on the object's thread.
class TimerTool : public QObject
{
    Q_OBJECT
public:
    explicit TimerTool(QObject *parent = nullptr);

    void setTimerInterval(unsigned int milliseconds);
    // Restarts from 0 with the given interval, or the current one when 0.
    void startTimerTool(unsigned int milliseconds);
    void stopTimerTool();

    void setCurrentTime(unsigned long long milliseconds);
    unsigned long long getCurrentTime() const;

public slots:
    void onTimeOut();

private:
    QTimer *m_timer = nullptr;
    std::atomic<unsigned long long> m_count{0};
};
