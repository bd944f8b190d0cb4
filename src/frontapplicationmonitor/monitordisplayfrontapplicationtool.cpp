/*
 * Watches which program is in front and signals when the profile bound to it, or the default
 * scene, should be shown. A timer in the thread that owns the object only wakes the worker thread;
 * run() then does the check, so a slow query does not block the owner. The watch list is guarded
 * by listMutex, while the stop and wake flags that run() sleeps on are changed under waitMutex.
 * Visibility gates it all: while the application's window shows, the timer is off and checks end
 * early.
 */
#include "monitordisplayfrontapplicationtool.h"

#include "monitordisplayfrontapplicationtool_p.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "utilitiesmac/utilitiesmac.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMetaType>
#include <QMutexLocker>
#include <QMetaObject>
#include <QTimerEvent>

#include <algorithm>
#include <tuple>

MonitorDisplayFrontApplicationTool *MonitorDisplayFrontApplicationTool::instancePointer = nullptr;

namespace {

// Paths are compared with native separators, so on Windows a path with slashes equals the same
// path with backslashes.
bool namesSameProfile(const ProfileInformation &a, const ProfileInformation &b)
{
    return a.FolderName == b.FolderName &&
           QDir::toNativeSeparators(a.FolderPath) == QDir::toNativeSeparators(b.FolderPath);
}

// Whether the record is a profile of the current device the monitor may keep.
bool isWatchableRecord(const ProfileInformation &profile)
{
    return !profile.FolderName.isEmpty() && !profile.FolderPath.isEmpty() &&
           profile.DeviceModel == Utilities::getCurrentDevice();
}

bool namesProgram(const QString &appIdentifier)
{
    return !appIdentifier.isEmpty() && appIdentifier != QLatin1String("*");
}

} // namespace

MonitorDisplayFrontApplicationTool *MonitorDisplayFrontApplicationTool::instance(QObject *parent)
{
    if (!instancePointer)
        instancePointer = new MonitorDisplayFrontApplicationTool(parent);
    return instancePointer;
}

// The pointer is cleared first, so instance() no longer hands out the object that is being shut
// down. The thread must have ended before the delete, since destroying a running QThread is fatal.
void MonitorDisplayFrontApplicationTool::release()
{
    if (!instancePointer)
        return;
    MonitorDisplayFrontApplicationTool *monitor = instancePointer;
    instancePointer = nullptr;
    monitor->quitThread();
    monitor->wait();
    delete monitor;
}

MonitorDisplayFrontApplicationTool::MonitorDisplayFrontApplicationTool(QObject *parent)
    : QThread(parent), d(std::make_unique<MonitorDisplayFrontApplicationToolPrivate>())
{
    // The signals are emitted in the worker thread; a queued connection can carry the profile to
    // another thread only if its type is registered.
    qRegisterMetaType<ProfileInformation>("ProfileInformation");
}

MonitorDisplayFrontApplicationTool::~MonitorDisplayFrontApplicationTool()
{
    // Also when deleted through its parent rather than release().
    quitThread();
    wait();
    if (instancePointer == this)
        instancePointer = nullptr;
}

// Has to be called in the thread that owns the object, because it starts a timer. If the thread
// already runs and was not asked to stop, only the polling is renewed.
void MonitorDisplayFrontApplicationTool::startThread()
{
    if (isRunning() && d->stop)
        wait(); // a thread asked to stop ends before a new one starts
    {
        QMutexLocker lock(&d->waitMutex);
        d->stop = false;
    }
    d->polling = true;
    updatePollTimer();
    if (!isRunning())
        start(QThread::InheritPriority);
}

void MonitorDisplayFrontApplicationTool::updatePollTimer()
{
    // While the window shows every check is skipped: no timer wakes the
    // application for one. A hidden window needs the checks even with no
    // profile bound to a program: a change of the program in front then
    // brings back the default scene.
    const bool run = d->polling && !d->appVisible;
    // A timerId below 0 means that no timer runs, so repeated calls neither start a second timer
    // nor kill one twice.
    if (run && d->timerId < 0) {
        d->timerId = startTimer(Timings::ms(Timings::FrontApplicationPoll), Qt::PreciseTimer);
    } else if (!run && d->timerId >= 0) {
        killTimer(d->timerId);
        d->timerId = -1;
    }
}

void MonitorDisplayFrontApplicationTool::quitThread()
{
    // Cleared first, so an updatePollTimer call still in the queue does not start the timer again.
    d->polling = false;
    if (d->timerId >= 0) {
        killTimer(d->timerId);
        d->timerId = -1;
    }
    // Setting stop under the mutex keeps run() from missing it between its test of the flag and
    // its wait.
    QMutexLocker lock(&d->waitMutex);
    d->stop = true;
    d->waitCondition.wakeAll();
}

// The flag remembers a wake that arrives while a check is running. Several such wakes merge: three
// during one check lead to one further check.
void MonitorDisplayFrontApplicationTool::wake()
{
    QMutexLocker lock(&d->waitMutex);
    d->wakePending = true;
    d->waitCondition.wakeAll();
}

void MonitorDisplayFrontApplicationTool::onWakeupThread()
{
    wake();
}

void MonitorDisplayFrontApplicationTool::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == d->timerId) {
        // A timer event may already be under way when the window appears, hence the second look at
        // the flag.
        if (!d->appVisible)
            wake();
    } else
        QThread::timerEvent(event);
}

void MonitorDisplayFrontApplicationTool::updateAppVisibleState(bool visible)
{
    // exchange returns the old value, so repeating the current state does nothing.
    if (d->appVisible.exchange(visible) == visible)
        return;
    // After a change of visibility the program in front counts as new, even if it is the one
    // reported last.
    d->forgetLastFront = true;
    if (!visible)
        wake();
    updatePollTimerFromAnyThread();
}

// Timers can be started and killed only in the thread the object lives in, which is not the one
// that executes run(). From elsewhere the call is queued there, and it is dropped if the object is
// destroyed first.
void MonitorDisplayFrontApplicationTool::updatePollTimerFromAnyThread()
{
    if (QThread::currentThread() == thread())
        updatePollTimer();
    else
        QMetaObject::invokeMethod(
            this, [this] { updatePollTimer(); }, Qt::QueuedConnection);
}

bool MonitorDisplayFrontApplicationTool::isAppVisible() const
{
    return d->appVisible;
}

// Takes the list as it is, without the filter that addMonitorApplication applies, and does not
// wake the thread.
void MonitorDisplayFrontApplicationTool::setMonitorApplication(
    const QList<ProfileInformation> &list)
{
    QMutexLocker lock(&d->listMutex);
    d->watched = list;
}

void MonitorDisplayFrontApplicationTool::addMonitorApplication(const ProfileInformation &profile)
{
    if (!isWatchableRecord(profile))
        return;
    bool changed = false;
    {
        QMutexLocker lock(&d->listMutex);
        const auto found = std::find_if(d->watched.begin(), d->watched.end(),
                                        [&profile](const ProfileInformation &entry) {
                                            return namesSameProfile(entry, profile);
                                        });
        // A known profile is replaced, or taken off the list if it no longer names a program; an
        // unknown one is added only if it names one.
        if (found != d->watched.end()) {
            if (namesProgram(profile.AppIdentifier))
                *found = profile;
            else
                d->watched.erase(found);
            changed = true;
        } else if (namesProgram(profile.AppIdentifier)) {
            d->watched.append(profile);
        }
    }
    if (changed)
        wake();
}

void MonitorDisplayFrontApplicationTool::removeMonitorApplication(const ProfileInformation &profile)
{
    if (!isWatchableRecord(profile))
        return;
    bool removed = false;
    {
        QMutexLocker lock(&d->listMutex);
        const auto found = std::find_if(d->watched.cbegin(), d->watched.cend(),
                                        [&profile](const ProfileInformation &entry) {
                                            return namesSameProfile(entry, profile);
                                        });
        if (found != d->watched.cend()) {
            d->watched.erase(found);
            removed = true;
        }
    }
    if (removed)
        wake();
}

QList<ProfileInformation> MonitorDisplayFrontApplicationTool::monitorApplications() const
{
    QMutexLocker lock(&d->listMutex);
    return d->watched;
}

// Returns true if a signal was sent. With A bound to a profile and B not, the sequence A, A, B
// sends the profile of A, then nothing, then the default scene.
bool MonitorDisplayFrontApplicationTool::checkFrontApplication(QString &lastFront)
{
    if (d->forgetLastFront.exchange(false))
        lastFront.clear();
    if (d->appVisible)
        return false;
    // The query may take a while; the watch list stays free meanwhile.
    const QString front = QDir::toNativeSeparators(UtilitiesMac::getTheForegroundWindow());
    // The window may have appeared during the query, so visibility is tested again. An empty
    // answer leaves lastFront alone, so the same program coming back after it is not reported
    // twice.
    if (front.isEmpty() || d->appVisible || front == lastFront)
        return false;
    lastFront = front;

    ProfileInformation target;
    bool matched = false;
    {
        QMutexLocker lock(&d->listMutex);
        for (const ProfileInformation &entry : std::as_const(d->watched)) {
            if (QDir::toNativeSeparators(entry.AppIdentifier) == front) {
                // The first matching entry wins. It is copied so that the signal can go out after
                // the lock is released; a directly connected slot may then change the watch list
                // without a deadlock.
                target = entry;
                matched = true;
                break;
            }
        }
    }
    if (matched)
        emit sigTargetApplicationDisplayFront(target);
    else
        emit sigSwitchToDefaultScene();
    return true;
}

// Checks once right after the start and then once for each wake that is taken up. The mutex is not
// held during a check, so wake() and quitThread() need not wait for it to finish.
void MonitorDisplayFrontApplicationTool::run()
{
    QString lastFront; // this thread's own
    for (;;) {
        std::ignore = checkFrontApplication(lastFront);
        QMutexLocker lock(&d->waitMutex);
        // The loop is needed because a wait can also end without a wake; stop takes precedence
        // over a pending wake.
        while (!d->stop && !d->wakePending)
            d->waitCondition.wait(&d->waitMutex);
        if (d->stop)
            return;
        d->wakePending = false;
    }
}
