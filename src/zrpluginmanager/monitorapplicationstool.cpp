/*
 * Keeps a table of watched applications per UUID and compares it with the running processes on a
 * worker thread. Adding or removing a list changes the table under passMutex, then turns the
 * repeating passes on or off and wakes the worker. Each pass stores the new state in the table's
 * records and emits a signal for the records that changed. startThread() has to be called before
 * passes run on the worker.
 */
#include "monitorapplicationstool.h"

#include "platform/platform.h"
#include "utilities/timings.h"

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace {
MonitorApplicationsTool *g_applicationMonitor = nullptr;
} // namespace

class MonitorApplicationsToolPrivate
{
public:
    // Held during a pass; guards table.
    QMutex passMutex;
    QHash<QString, QList<ApplicationToMonitor>> table;
    // The last read of the process table failed (logged once until one succeeds).
    bool readFailed = false;
};

MonitorApplicationsTool *MonitorApplicationsTool::instance(QObject *parent)
{
    // The parent counts only in the call that creates the monitor.
    if (!g_applicationMonitor)
        g_applicationMonitor = new MonitorApplicationsTool(parent);
    return g_applicationMonitor;
}

MonitorApplicationsTool *MonitorApplicationsTool::existingInstance()
{
    return g_applicationMonitor;
}

void MonitorApplicationsTool::release()
{
    if (!g_applicationMonitor)
        return;
    MonitorApplicationsTool *monitor = g_applicationMonitor;
    // Cleared first, so existingInstance() gives null while the thread is still finishing its
    // pass.
    g_applicationMonitor = nullptr;
    monitor->quitThread();
    monitor->wait();
    delete monitor;
}

MonitorApplicationsTool::MonitorApplicationsTool(QObject *parent)
    : PeriodicPassThread(parent), d(std::make_unique<MonitorApplicationsToolPrivate>())
{
    // With no application to watch, nothing wakes the thread.
    setPassesWanted(false);
}

MonitorApplicationsTool::~MonitorApplicationsTool()
{
    if (g_applicationMonitor == this)
        g_applicationMonitor = nullptr;
    // The thread must end here and not in the base destructor: a running pass still uses d and
    // this class's runPass(). After release() both calls find it already ended.
    quitThread();
    wait();
}

void MonitorApplicationsTool::startThread()
{
    startPasses(Timings::ms(Timings::AppMonitorPass));
}

void MonitorApplicationsTool::runPass()
{
    monitorPass();
}

void MonitorApplicationsTool::addMonitorApplication(const QString &uuid,
                                                    const QList<ApplicationToMonitor> &applications)
{
    if (uuid.isEmpty() || applications.isEmpty())
        return;
    {
        QMutexLocker locker(&d->passMutex);
        if (d->table.contains(uuid))
            return;
        d->table.insert(uuid, applications);
    }
    setPassesWanted(true);
    // Wakes a waiting worker, so the new list is tested without waiting for the next tick.
    onWakeupThread();
}

void MonitorApplicationsTool::removeMonitorApplication(const QString &uuid)
{
    if (uuid.isEmpty())
        return;
    bool watching = false;
    {
        QMutexLocker locker(&d->passMutex);
        // Nothing was kept under the UUID, so the passes need no change.
        if (d->table.remove(uuid) == 0)
            return;
        watching = !d->table.isEmpty();
    }
    setPassesWanted(watching);
    onWakeupThread();
}

QList<ApplicationToMonitor> MonitorApplicationsTool::isPluginMonitorApplicationLaunched(
    const QString &uuid)
{
    QMutexLocker locker(&d->passMutex);
    return d->table.value(uuid);
}

void MonitorApplicationsTool::monitorPass()
{
    // Held for the whole pass, the emits included. The mutex is not recursive, so a directly
    // connected slot must not call the methods that lock the table.
    QMutexLocker locker(&d->passMutex);
    if (d->table.isEmpty())
        return;
    QStringList commandLines;
    if (!Platform::instance()->processCommandLines(commandLines)) {
        // Reporting every application as quit would be wrong: keep the states.
        if (!d->readFailed)
            qWarning() << "watched applications not tested: the process table cannot be read";
        d->readFailed = true;
        return;
    }
    d->readFailed = false;
    for (auto it = d->table.begin(); it != d->table.end(); ++it) {
        // Taken by reference, so the new state stays in the table for the next pass.
        for (ApplicationToMonitor &record : it.value()) {
            bool launched = false;
            // Every command line contains an empty text, so such a record counts as not running.
            if (!record.application.isEmpty()) {
                for (const QString &line : std::as_const(commandLines)) {
                    if (line.contains(record.application, Qt::CaseSensitive)) {
                        launched = true;
                        break;
                    }
                }
            }
            // Only changes are reported: an application that keeps running gives one signal with
            // true, then none until it is gone.
            if (launched != record.isLaunched) {
                record.isLaunched = launched;
                emit applicationLaunchedStateChanged(it.key(), record.application, launched);
            }
        }
    }
}
