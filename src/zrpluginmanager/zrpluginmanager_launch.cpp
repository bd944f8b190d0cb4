#include "zrpluginmanager.h"

#include "zrpluginmanager_p.h"

QPair<QString, QJsonObject> ZRPluginManager::loadPlugin(const QString &path)
{
    return addThirdPartyPlugin(path);
}

void ZRPluginManager::startThirdPartyPlugins()
{
    loadThirdPartyPlugins();
}

void ZRPluginManager::restartPlugin(const QString &) {}

void ZRPluginManager::reloadJSPlugins(bool) {}

void ZRPluginManager::onUninstallPlugin(const QString &, const QString &) {}

void ZRPluginManager::stopAllPlugins() {}

bool ZRPluginManager::releasePluginConnection(QWebSocket *socket)
{
    return removePluginCode(socket);
}

bool ZRPluginManager::clearPluginConnection(QWebSocket *socket)
{
    return updatePluginCodeSocket(socket, nullptr);
}

void ZRPluginManager::startSupervision() {}

bool ZRPluginManager::isSoftwareVersionMeetRequirements(const QString &)
{
    return true;
}

bool ZRPluginManager::isSystemVersionMeetRequirements(const QString &)
{
    return true;
}

bool ZRPluginManager::isVersionMeetRequirements(const QString &, const QString &)
{
    return true;
}

void ZRPluginManager::setServerPortProvider(std::function<quint16()>) {}
