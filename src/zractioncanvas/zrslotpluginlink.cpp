/*
 * Connects the slots to the plugin side by forwarding calls to two singletons: questions about a
 * plugin or its actions go to ZRPluginManager, events and messages to ZRWebSocketServer. These
 * methods keep no state of their own, and most pass their arguments on unchanged. The exceptions
 * are the two methods that address a plugin by its folder: they first look up its connection and
 * check that it is open.
 */
#include "zrslotpluginlink.h"

#include "zrpluginmanager/zrpluginmanager.h"
#include "zrwebsocketserver/zrwebsocketserver.h"

#include <QWebSocket>

// Asked by action UUID, not by plugin folder; the answer is whatever the plugin manager holds at
// the time of the call, as nothing is cached here.
bool ZRSlotPluginLink::isPluginRemoved(const QString &actionUUID)
{
    return ZRPluginManager::instance()->isPluginRemoved(actionUUID);
}

QString ZRSlotPluginLink::findPluginPath(const QString &actionUUID)
{
    return ZRPluginManager::instance()->findPluginPathByUUID(actionUUID);
}

// Returns the manager's result as it is, so a caller has to handle whatever object comes back for
// a UUID that is not found.
QJsonObject ZRSlotPluginLink::manifestEntry(const QString &actionUUID)
{
    return ZRPluginManager::instance()->findActionDataFromPluginByUUID(actionUUID);
}

bool ZRSlotPluginLink::isBuiltInAction(const QString &actionUUID)
{
    return ZRPluginManager::instance()->isBuiltInAction(actionUUID);
}

// The column comes before the row, here and in the other events with a position. Both are plain
// ints, so swapped arguments would compile without a warning.
void ZRSlotPluginLink::keyDown(const QString &action, const QString &context,
                               const QString &controller, const QJsonObject &settings, int column,
                               int row, int state, bool isInMultiAction)
{
    ZRWebSocketServer::instance()->keyDown(action, context, controller, settings, column, row,
                                           state, isInMultiAction);
}

// Takes the same arguments as keyDown(). Nothing here pairs the two, so the caller has to send the
// release that belongs to a press.
void ZRSlotPluginLink::keyUp(const QString &action, const QString &context,
                             const QString &controller, const QJsonObject &settings, int column,
                             int row, int state, bool isInMultiAction)
{
    ZRWebSocketServer::instance()->keyUp(action, context, controller, settings, column, row, state,
                                         isInMultiAction);
}

// Unlike the key events, this one and willDisappear() take no controller.
void ZRSlotPluginLink::willAppear(const QString &action, const QString &context,
                                  const QJsonObject &settings, int column, int row, int state,
                                  bool isInMultiAction)
{
    ZRWebSocketServer::instance()->willAppear(action, context, settings, column, row, state,
                                              isInMultiAction);
}

void ZRSlotPluginLink::willDisappear(const QString &action, const QString &context,
                                     const QJsonObject &settings, int column, int row, int state,
                                     bool isInMultiAction)
{
    ZRWebSocketServer::instance()->willDisappear(action, context, settings, column, row, state,
                                                 isInMultiAction);
}

// Four bools follow one another here: italic, bold, underline, then showTitle. The order must
// match the server's method, since the compiler cannot notice a swap.
void ZRSlotPluginLink::titleParametersDidChange(const QString &action, const QString &context,
                                                const QJsonObject &settings, int column, int row,
                                                int state, const QString &title,
                                                const QString &fontFamily, int fontSize,
                                                bool italic, bool bold, bool underline,
                                                bool showTitle, const QString &titleAlignment,
                                                const QString &titleColor)
{
    ZRWebSocketServer::instance()->titleParametersDidChange(
        action, context, settings, column, row, state, title, fontFamily, fontSize, italic, bold,
        underline, showTitle, titleAlignment, titleColor);
}

// The dial press and release carry a controller but, unlike the key events, neither a state nor a
// multi-action flag.
void ZRSlotPluginLink::dialDown(const QString &action, const QString &context,
                                const QString &controller, const QJsonObject &settings, int column,
                                int row)
{
    ZRWebSocketServer::instance()->dialDown(action, context, controller, settings, column, row);
}

void ZRSlotPluginLink::dialUp(const QString &action, const QString &context,
                              const QString &controller, const QJsonObject &settings, int column,
                              int row)
{
    ZRWebSocketServer::instance()->dialUp(action, context, controller, settings, column, row);
}

// Takes no controller, unlike dialDown() and dialUp(); the pressed flag travels with the rotation,
// so the caller has to know whether the dial is held down.
void ZRSlotPluginLink::dialRotate(const QString &action, const QString &context,
                                  const QJsonObject &settings, int column, int row, int ticks,
                                  bool pressed)
{
    ZRWebSocketServer::instance()->dialRotate(action, context, settings, column, row, ticks,
                                              pressed);
}

void ZRSlotPluginLink::propertyInspectorDidAppear(const QString &action, const QString &context)
{
    ZRWebSocketServer::instance()->propertyInspectorDidAppear(action, context);
}

void ZRSlotPluginLink::propertyInspectorDidDisappear(const QString &action, const QString &context)
{
    ZRWebSocketServer::instance()->propertyInspectorDidDisappear(action, context);
}

// The message is text here, while sendToPluginFolder() takes a JSON object. No connection is
// checked before the call.
void ZRSlotPluginLink::sendToPlugin(const QString &action, const QString &context,
                                    const QString &message)
{
    ZRWebSocketServer::instance()->sendToPlugin(action, context, message);
}

void ZRSlotPluginLink::sendToPropertyInspector(const QString &uuid, const QString &context,
                                               const QString &message)
{
    ZRWebSocketServer::instance()->sendToPropertyInspector(uuid, context, message);
}

namespace {

// The open connection of the plugin running from the folder; null for none.
QWebSocket *pluginFolderSocket(const QString &pluginPath)
{
    // Without a folder there is nothing to look up, so the manager is not asked.
    if (pluginPath.isEmpty())
        return nullptr;
    const PluginCode code = ZRPluginManager::instance()->getPluginCode(QString(), pluginPath);
    // The null test comes first, so the server is asked only about a socket that exists. A socket
    // still recorded for the plugin but already closed counts as no connection.
    if (!code.socket || ZRWebSocketServer::instance()->isClosedSocket(code.socket))
        return nullptr;
    return code.socket;
}

} // namespace

// Tells the state at the moment of the call; the connection can close right after, which is why
// sendToPluginFolder() tests again for itself.
bool ZRSlotPluginLink::isPluginConnected(const QString &pluginPath)
{
    return pluginFolderSocket(pluginPath) != nullptr;
}

// Without an open connection the message is dropped, neither queued nor reported. A caller that
// needs to know can ask isPluginConnected() first, which uses the same test.
void ZRSlotPluginLink::sendToPluginFolder(const QString &pluginPath, const QJsonObject &message)
{
    if (!pluginFolderSocket(pluginPath))
        return;
    ZRWebSocketServer::instance()->sendToPluginFolder(pluginPath, message);
}
