#include "zrslotpluginlink.h"

// Until the plugin host is linked in, no action belongs to a plugin: nothing
// counts as removed, nothing is found and every event is dropped.

bool ZRSlotPluginLink::isPluginRemoved(const QString &)
{
    return false;
}

QString ZRSlotPluginLink::findPluginPath(const QString &)
{
    return {};
}

QJsonObject ZRSlotPluginLink::manifestEntry(const QString &)
{
    return {};
}

void ZRSlotPluginLink::keyDown(const QString &, const QString &, const QString &,
                               const QJsonObject &, int, int, int, bool)
{}

void ZRSlotPluginLink::keyUp(const QString &, const QString &, const QString &,
                             const QJsonObject &, int, int, int, bool)
{}

void ZRSlotPluginLink::willAppear(const QString &, const QString &, const QJsonObject &, int, int,
                                  int, bool)
{}

void ZRSlotPluginLink::willDisappear(const QString &, const QString &, const QJsonObject &, int,
                                     int, int, bool)
{}

void ZRSlotPluginLink::titleParametersDidChange(const QString &, const QString &,
                                                const QJsonObject &, int, int, int,
                                                const QString &, const QString &, int, bool, bool,
                                                bool, bool, const QString &, const QString &)
{}

void ZRSlotPluginLink::dialDown(const QString &, const QString &, const QString &,
                                const QJsonObject &, int, int)
{}

void ZRSlotPluginLink::dialUp(const QString &, const QString &, const QString &,
                              const QJsonObject &, int, int)
{}

void ZRSlotPluginLink::dialRotate(const QString &, const QString &, const QJsonObject &, int, int,
                                  int, bool)
{}

void ZRSlotPluginLink::propertyInspectorDidAppear(const QString &, const QString &) {}

void ZRSlotPluginLink::propertyInspectorDidDisappear(const QString &, const QString &) {}

void ZRSlotPluginLink::sendToPlugin(const QString &, const QString &, const QString &) {}

void ZRSlotPluginLink::sendToPropertyInspector(const QString &, const QString &, const QString &)
{}

void ZRSlotPluginLink::sendToPluginFolder(const QString &, const QJsonObject &) {}

bool ZRSlotPluginLink::isPluginConnected(const QString &)
{
    return false;
}
