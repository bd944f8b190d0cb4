#pragma once

#include <QJsonObject>
#include <QString>

class QUrl;

// The pieces of a plugin's property-inspector page that need no view: where
// the page file is, which addresses belong to it, and the entry call made once
// the page has loaded.
namespace ZRInspectorPage {

// The page file of an action: the "PropertyInspectorPath" of the action's
// manifest entry, else the manifest's top-level one, resolved (links
// included) inside the plugin folder. Empty, with the reason in *reason, when
// there is no page, it is not an ".html" file, it does not exist, or it lies
// outside the folder.
QString pagePath(const QString &pluginFolder, const QJsonObject &manifest,
                 const QString &actionUUID, QString *reason);

// Whether a local path lies inside the folder once links are resolved (the
// folder itself does not count). Both must exist.
bool isInsideFolder(const QString &folder, const QString &localPath);

// Whether an address is a local file inside the folder.
bool urlIsInsideFolder(const QString &folder, const QUrl &url);

// The action information handed to the page: "action", "context", "device"
// and "payload" {"controller", "coordinates" {"column", "row"},
// "isInMultiAction", "settings", "state"}.
QJsonObject actionInformation(const QString &action, const QString &context, const QString &device,
                              const QString &controller, int column, int row, bool isInMultiAction,
                              const QJsonObject &settings, int state);

// The entry call: connectCorvalinthSocket (connectSocket for the vMix
// shortcut action) with port, registration UUID, "registerPropertyInspector",
// registration information and action information. The last two are compact
// JSON; an apostrophe in the action information is written as the JSON escape
// \u0027. Every argument is a JavaScript string literal, so whatever a value
// holds, the page receives the JSON texts exactly.
QString entryCall(const QString &actionUUID, quint16 port, const QString &registrationUUID,
                  const QJsonObject &registrationInformation, const QJsonObject &actionInformation);

} // namespace ZRInspectorPage
