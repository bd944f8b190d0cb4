#pragma once

#include <QJsonObject>
#include <QString>

// The key slots' one road to the plugin host: the catalogue's answers about
// the plugin that declares an action, and the events sent to plugins and
// property-inspector pages through the plugin server. GUI thread only: the
// multi-action worker posts its sends to the GUI thread, where they are
// looked up afresh.
class ZRSlotPluginLink
{
public:
    ZRSlotPluginLink() = delete;

    // ---- Catalogue ----
    static bool isPluginRemoved(const QString &actionUUID);
    static QString findPluginPath(const QString &actionUUID);
    static QJsonObject manifestEntry(const QString &actionUUID);
    // Whether a built-in plugin declares the action.
    static bool isBuiltInAction(const QString &actionUUID);

    // ---- Events ----
    static void keyDown(const QString &action, const QString &context, const QString &controller,
                        const QJsonObject &settings, int column, int row, int state,
                        bool isInMultiAction);
    static void keyUp(const QString &action, const QString &context, const QString &controller,
                      const QJsonObject &settings, int column, int row, int state,
                      bool isInMultiAction);
    static void willAppear(const QString &action, const QString &context,
                           const QJsonObject &settings, int column, int row, int state,
                           bool isInMultiAction);
    static void willDisappear(const QString &action, const QString &context,
                              const QJsonObject &settings, int column, int row, int state,
                              bool isInMultiAction);
    static void titleParametersDidChange(const QString &action, const QString &context,
                                         const QJsonObject &settings, int column, int row,
                                         int state, const QString &title, const QString &fontFamily,
                                         int fontSize, bool italic, bool bold, bool underline,
                                         bool showTitle, const QString &titleAlignment,
                                         const QString &titleColor);
    static void dialDown(const QString &action, const QString &context, const QString &controller,
                         const QJsonObject &settings, int column, int row);
    static void dialUp(const QString &action, const QString &context, const QString &controller,
                       const QJsonObject &settings, int column, int row);
    static void dialRotate(const QString &action, const QString &context,
                           const QJsonObject &settings, int column, int row, int ticks,
                           bool pressed);
    static void propertyInspectorDidAppear(const QString &action, const QString &context);
    static void propertyInspectorDidDisappear(const QString &action, const QString &context);
    static void sendToPlugin(const QString &action, const QString &context, const QString &message);
    static void sendToPropertyInspector(const QString &uuid, const QString &context,
                                        const QString &message);

    // Whether the plugin of the folder is connected now.
    static bool isPluginConnected(const QString &pluginPath);
    // A ready message of a multi-action item to the plugin whose folder is
    // pluginPath, when that plugin is connected now; otherwise dropped.
    static void sendToPluginFolder(const QString &pluginPath, const QJsonObject &message);
};
