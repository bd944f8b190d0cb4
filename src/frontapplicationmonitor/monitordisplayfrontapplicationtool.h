#pragma once

#include "shareddata/shareddata.h"

#include <QList>
#include <QThread>

#include <memory>

class MonitorDisplayFrontApplicationToolPrivate;

// Watches the program in front while the main window is hidden and asks for
// the profile bound to it: sigTargetApplicationDisplayFront for a watched
// profile whose bound application is in front, sigSwitchToDefaultScene when
// the program in front has none. A signal goes out only when the program in
// front changed since the last check that was not skipped, or since the
// window's visibility changed; checks are skipped while the main window is
// visible and when nothing is in front.
//
// One process-wide object living on the GUI thread; the checks run on its own
// thread, woken by a timer every Timings::FrontApplicationPoll milliseconds
// (only while the window is hidden), by onWakeupThread() and by a change of a
// watched profile's binding. The
// signals are emitted on the monitor's thread: receivers on the GUI thread
// get them queued ("ProfileInformation" is a registered meta-type).
//
// Locks: the watch list lock and the wait lock are never held together. The
// query of the program in front runs without either.
class MonitorDisplayFrontApplicationTool : public QThread
{
    Q_OBJECT

public:
    // The monitor, made with the parent on the first call.
    static MonitorDisplayFrontApplicationTool *instance(QObject *parent = nullptr);
    // Stops the thread, waits for it and deletes the monitor (GUI thread).
    static void release();

    // Starts the thread, and the timer while the window is hidden; the first
    // check runs at once. GUI thread.
    void startThread();
    // Stops the timer and asks the thread to end (it ends after the check it
    // may be running). GUI thread.
    void quitThread();

    // While the main window is visible the checks are skipped. A change of
    // visibility makes the thread forget the last program it saw in front
    // (hiding the window shows the default scene on the pad), and hiding it
    // checks at once: the program in front then gets its scene again.
    void updateAppVisibleState(bool visible);
    bool isAppVisible() const;

    // Replaces the watched profiles.
    void setMonitorApplication(const QList<ProfileInformation> &list);
    // Watches a profile of the current device bound to a program: a watched
    // profile takes the new binding, and is no longer watched when the record
    // names no program (empty or the default profile's "*"). Records of
    // another device, or without folder name or path, are ignored.
    void addMonitorApplication(const ProfileInformation &profile);
    void removeMonitorApplication(const ProfileInformation &profile);
    // A copy of the watched profiles, in the order they were added.
    QList<ProfileInformation> monitorApplications() const;

    // The check the thread runs: asks for the program in front and emits a
    // signal when it differs from lastFront, which then names it (lastFront
    // is emptied first when the window's visibility changed). False when
    // the check was skipped or nothing changed. Runs on the calling thread;
    // call it only while the thread is not running (measurements).
    bool checkFrontApplication(QString &lastFront);

public slots:
    // An immediate check.
    void onWakeupThread();

signals:
    void sigTargetApplicationDisplayFront(const ProfileInformation &profileInformation);
    void sigSwitchToDefaultScene();

protected:
    void run() override;
    void timerEvent(QTimerEvent *event) override;

private:
    explicit MonitorDisplayFrontApplicationTool(QObject *parent);
    ~MonitorDisplayFrontApplicationTool() override;

    void wake();
    // Runs the poll timer only while the thread runs and the window is
    // hidden. GUI thread.
    void updatePollTimer();
    // The same from any thread (queued to the GUI thread from another).
    void updatePollTimerFromAnyThread();

    static MonitorDisplayFrontApplicationTool *instancePointer;
    std::unique_ptr<MonitorDisplayFrontApplicationToolPrivate> d;
};
