#pragma once

#include "plugincode.h"

#include <QList>
#include <QString>
#include "periodicpassthread.h"

#include <memory>

class MonitorApplicationsToolPrivate;

// Tells plugins when the applications they watch start or quit. Per
// registration UUID it keeps the applications a plugin's manifest lists
// ("ApplicationsToMonitor"."mac") with whether each ran when last tested, and
// once per Timings::AppMonitorPass it reads the process table once
// (through the platform layer) and reports every change with
// applicationLaunchedStateChanged. An application counts as running while some
// process's command line contains its text (case-sensitive).
//
// The object lives on the GUI thread (its timer fires there and only wakes
// the worker); the passes run on its own thread. The table is guarded by the
// pass mutex, which may be taken while the plugin manager's mutex is held;
// the monitor never takes the plugin manager's mutex.
class MonitorApplicationsTool : public PeriodicPassThread
{
    Q_OBJECT

public:
    // The single monitor, created with parent on the first call.
    static MonitorApplicationsTool *instance(QObject *parent = nullptr);
    // The monitor when one exists, else null (does not create one).
    static MonitorApplicationsTool *existingInstance();
    // Ends the thread (waiting for it), deletes the monitor and forgets it.
    static void release();

    // Starts the repeating timer and the thread; the first pass runs at once.
    void startThread();

    // Keeps the list under the UUID, unless one is kept there already (the
    // old list and its states stay). Nothing for an empty UUID or list.
    void addMonitorApplication(const QString &uuid,
                               const QList<ApplicationToMonitor> &applications);
    // Drops the list of the UUID.
    void removeMonitorApplication(const QString &uuid);
    // A copy of the list of the UUID; empty when none is kept.
    QList<ApplicationToMonitor> isPluginMonitorApplicationLaunched(const QString &uuid);

    // One pass on the calling thread: one read of the process table, then
    // every watched application is tested against it. When the table cannot
    // be read the states stay as they are and nothing is reported.
    void monitorPass();

signals:
    // A watched application of one registration started (true) or quit (false).
    // Emitted on the monitor's thread.
    void applicationLaunchedStateChanged(const QString &pluginCodeUUID, const QString &applcation,
                                         bool launchedState);

protected:
    void runPass() override;

private:
    explicit MonitorApplicationsTool(QObject *parent);
    ~MonitorApplicationsTool() override;
    Q_DISABLE_COPY_MOVE(MonitorApplicationsTool)

    std::unique_ptr<MonitorApplicationsToolPrivate> d;
};
