/*
 * Looks regularly for plugins that are loaded but not connected and asks for their restart by
 * signal. The worker thread runs the passes through runPass(), each on a fresh copy of the plugin
 * manager's table, and nothing is remembered between them. A plugin is therefore reported again in
 * each pass that still finds it in that state.
 */
#include "monitorpluginprogresstool.h"

#include "plugincode.h"
#include "utilities/timings.h"
#include "zrpluginmanager.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {
MonitorPluginProgressTool *g_pluginSupervision = nullptr;
} // namespace

class MonitorPluginProgressToolPrivate
{
public:
    // Held during a pass.
    QMutex passMutex;
};

MonitorPluginProgressTool *MonitorPluginProgressTool::instance(QObject *parent)
{
    if (!g_pluginSupervision)
        g_pluginSupervision = new MonitorPluginProgressTool(parent);
    return g_pluginSupervision;
}

MonitorPluginProgressTool *MonitorPluginProgressTool::existingInstance()
{
    return g_pluginSupervision;
}

void MonitorPluginProgressTool::release()
{
    if (!g_pluginSupervision)
        return;
    MonitorPluginProgressTool *supervision = g_pluginSupervision;
    // Cleared before the wait, so existingInstance() no longer hands out an object about to be
    // deleted.
    g_pluginSupervision = nullptr;
    supervision->quitThread();
    supervision->wait();
    delete supervision;
}

MonitorPluginProgressTool::MonitorPluginProgressTool(QObject *parent)
    : PeriodicPassThread(parent), d(std::make_unique<MonitorPluginProgressToolPrivate>())
{}

MonitorPluginProgressTool::~MonitorPluginProgressTool()
{
    if (g_pluginSupervision == this)
        g_pluginSupervision = nullptr;
    // Ended here because a pass still running needs d and this class's runPass().
    quitThread();
    wait();
}

void MonitorPluginProgressTool::startThread()
{
    startPasses(Timings::ms(Timings::PluginSupervisionPass));
}

void MonitorPluginProgressTool::runPass()
{
    supervisionPass();
}

void MonitorPluginProgressTool::supervisionPass()
{
    QMutexLocker locker(&d->passMutex);
    // The copy is taken under the manager's mutex; the walk needs no lock.
    // The manager is released only after the supervision (never made here).
    ZRPluginManager *manager = ZRPluginManager::existingInstance();
    if (!manager)
        return;
    const QHash<QString, PluginCode> table = manager->getAllPluginCode();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // An entry without a uuid of its own is reported under its table key.
        if (it->isLoaded && !it->isConnected)
            emit sigPluginProgressNeedToRestart(it->uuid.isEmpty() ? it.key() : it->uuid);
    }
}
