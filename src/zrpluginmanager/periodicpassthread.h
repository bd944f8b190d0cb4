#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

// A worker thread that runs one pass at once and then one per interval, or
// sooner when woken. The object lives on the GUI thread: its timer fires there
// and only wakes the worker, so a slow pass never delays the GUI.
class PeriodicPassThread : public QThread
{
    Q_OBJECT

public:
    ~PeriodicPassThread() override;

    // Ends the loop after the pass that runs now; does not wait.
    void quitThread();

public slots:
    // A pass at once (unless one is running).
    void onWakeupThread();

protected:
    explicit PeriodicPassThread(QObject *parent);

    // Starts the repeating timer and the thread; the first pass runs at once.
    void startPasses(int intervalMs);
    // Whether timed passes are wanted (they are until told otherwise): while
    // not, the timer stops and the thread sleeps until woken. Any thread.
    void setPassesWanted(bool wanted);
    // One pass, on the worker thread.
    virtual void runPass() = 0;

    void timerEvent(QTimerEvent *event) override;
    void run() override;

private:
    Q_DISABLE_COPY_MOVE(PeriodicPassThread)

    // Starts or stops the timer as the passes are wanted; the object's thread.
    void updateTimer();

    // Guarded by m_waitMutex, so that a quit is never lost between the test and the wait.
    bool m_quit = false;
    bool m_wanted = true;
    int m_intervalMs = 0;
    int m_timerId = -1;
    QMutex m_waitMutex;
    QWaitCondition m_wakeUp;
};
