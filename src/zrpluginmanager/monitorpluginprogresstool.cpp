#include "monitorpluginprogresstool.h"

#include "plugincode.h"
#include "utilities/timings.h"
#include "zrpluginmanager.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTimerEvent>
#include <QWaitCondition>

namespace {
MonitorPluginProgressTool *g_pluginSupervision = nullptr;
} // namespace

class MonitorPluginProgressToolPrivate
{
public:
    // Guarded by waitMutex, so that a quit is never lost between the test and the wait.
    bool quit = false;
    int timerId = -1;
    // Held during a pass.
    QMutex passMutex;
    QMutex waitMutex;
    QWaitCondition wakeUp;

    void wake()
    {
        QMutexLocker locker(&waitMutex);
        wakeUp.wakeAll();
    }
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
    g_pluginSupervision = nullptr;
    supervision->quitThread();
    supervision->wait();
    delete supervision;
}

MonitorPluginProgressTool::MonitorPluginProgressTool(QObject *parent)
    : QThread(parent), d(std::make_unique<MonitorPluginProgressToolPrivate>())
{}

MonitorPluginProgressTool::~MonitorPluginProgressTool()
{
    if (g_pluginSupervision == this)
        g_pluginSupervision = nullptr;
    quitThread();
    wait();
}

void MonitorPluginProgressTool::startThread()
{
    {
        QMutexLocker locker(&d->waitMutex);
        d->quit = false;
    }
    if (d->timerId == -1)
        d->timerId = startTimer(Timings::ms(Timings::PluginSupervisionPass), Qt::PreciseTimer);
    start(QThread::InheritPriority);
}

void MonitorPluginProgressTool::quitThread()
{
    if (d->timerId != -1) {
        killTimer(d->timerId);
        d->timerId = -1;
    }
    QMutexLocker locker(&d->waitMutex);
    d->quit = true;
    d->wakeUp.wakeAll();
}

void MonitorPluginProgressTool::onWakeupThread()
{
    d->wake();
}

void MonitorPluginProgressTool::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == d->timerId)
        d->wake();
}

void MonitorPluginProgressTool::run()
{
    for (;;) {
        supervisionPass();
        QMutexLocker locker(&d->waitMutex);
        if (d->quit)
            return;
        d->wakeUp.wait(&d->waitMutex);
        if (d->quit)
            return;
    }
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
        if (it->isLoaded && !it->isConnected)
            emit sigPluginProgressNeedToRestart(it->uuid.isEmpty() ? it.key() : it->uuid);
    }
}
