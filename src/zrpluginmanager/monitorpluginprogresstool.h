#pragma once

#include <QString>
#include "periodicpassthread.h"

#include <memory>

class MonitorPluginProgressToolPrivate;

// The plugin supervision: once per Timings::PluginSupervisionPass it takes a
// copy of the plugin manager's running-plugin table and asks for a restart of
// every supervised plugin (isLoaded) that has not registered (isConnected
// false). The restart itself runs on the GUI thread (ZRPluginManager::
// restartPlugin), reached through sigPluginProgressNeedToRestart.
//
// The object lives on the GUI thread (its timer fires there and only wakes
// the worker); the passes run on its own thread and touch the plugin manager
// only through getAllPluginCode().
class MonitorPluginProgressTool : public PeriodicPassThread
{
    Q_OBJECT

public:
    // The single supervision, created with parent on the first call.
    static MonitorPluginProgressTool *instance(QObject *parent = nullptr);
    // The supervision when one exists, else null (does not create one).
    static MonitorPluginProgressTool *existingInstance();
    // Ends the thread (waiting for it), deletes the object and forgets it.
    static void release();

    // Starts the repeating timer and the thread; the first pass runs at once.
    void startThread();

signals:
    // The plugin under this registration UUID must be restarted. Emitted on
    // the supervision thread.
    void sigPluginProgressNeedToRestart(const QString &pluginUUID);

protected:
    void runPass() override;

private:
    explicit MonitorPluginProgressTool(QObject *parent);
    ~MonitorPluginProgressTool() override;
    Q_DISABLE_COPY_MOVE(MonitorPluginProgressTool)

    // One pass on the calling thread.
    void supervisionPass();

    std::unique_ptr<MonitorPluginProgressToolPrivate> d;
};
