/*
 * Finds a plugin's inspector page on disk, tests whether paths and addresses belong to the
 * plugin's folder, and builds the JSON and the script call that start the page. pagePath relies on
 * isInsideFolder, and so does urlIsInsideFolder, so both apply the same rule. The object made by
 * actionInformation has the form entryCall takes as its last argument. Nothing is kept between
 * calls.
 */
#include "zrpanelpage.h"

#include "webengineview/webscripts.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace ZRInspectorPage {

QString pagePath(const QString &pluginFolder, const QJsonObject &manifest,
                 const QString &actionUUID, QString *reason)
{
    // Sets the reason, if the caller wants one, and yields the empty path that stands for a
    // refusal.
    const auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return QString();
    };
    QString relative;
    const QJsonArray actions = manifest.value(QLatin1String("Actions")).toArray();
    for (const QJsonValue &entry : actions) {
        const QJsonObject action = entry.toObject();
        // The first entry with this UUID decides; if it names no page, the search stops and the
        // top-level path is used.
        if (action.value(QLatin1String("UUID")).toString() == actionUUID) {
            relative = action.value(QLatin1String("PropertyInspectorPath")).toString();
            break;
        }
    }
    if (relative.isEmpty())
        relative = manifest.value(QLatin1String("PropertyInspectorPath")).toString();
    if (relative.isEmpty())
        return refuse(QStringLiteral("no PropertyInspectorPath"));
    const QString joined = QDir::toNativeSeparators(pluginFolder + QLatin1Char('/') + relative);
    // The case must match too: "index.HTML" is refused.
    if (!joined.endsWith(QLatin1String(".html"), Qt::CaseSensitive))
        return refuse(QStringLiteral("not an .html page: ") + relative);
    const QFileInfo page(joined);
    if (!page.isFile())
        return refuse(QStringLiteral("no such page: ") + relative);
    // Catches a path such as "../other/index.html", which exists but leaves the folder. It comes
    // after the file check because a missing file has no canonical path and would be reported as
    // lying outside.
    if (!isInsideFolder(pluginFolder, joined))
        return refuse(QStringLiteral("the page lies outside the plugin folder: ") + relative);
    return page.canonicalFilePath();
}

bool isInsideFolder(const QString &folder, const QString &localPath)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString path = QFileInfo(localPath).canonicalFilePath();
    if (root.isEmpty() || path.isEmpty())
        return false;
    // The added slash keeps a sibling out: with the root "/plugins/a", "/plugins/ab/x.html" would
    // otherwise pass as inside.
    return path.startsWith(root + QLatin1Char('/'));
}

bool urlIsInsideFolder(const QString &folder, const QUrl &url)
{
    // An address that is not a local file is turned down before any path is taken from it.
    return url.isLocalFile() && isInsideFolder(folder, url.toLocalFile());
}

QJsonObject actionInformation(const QString &action, const QString &context, const QString &device,
                              const QString &controller, int column, int row, bool isInMultiAction,
                              const QJsonObject &settings, int state)
{
    const QJsonObject payload{
        {QStringLiteral("controller"), controller},
        {QStringLiteral("coordinates"),
         QJsonObject{{QStringLiteral("column"), column}, {QStringLiteral("row"), row}}},
        {QStringLiteral("isInMultiAction"), isInMultiAction},
        {QStringLiteral("settings"), settings},
        {QStringLiteral("state"), state}};
    return QJsonObject{{QStringLiteral("action"), action},
                       {QStringLiteral("context"), context},
                       {QStringLiteral("device"), device},
                       {QStringLiteral("payload"), payload}};
}

QString entryCall(const QString &actionUUID, quint16 port, const QString &registrationUUID,
                  const QJsonObject &registrationInformation, const QJsonObject &actionInformation)
{
    const QString info =
        QString::fromUtf8(QJsonDocument(registrationInformation).toJson(QJsonDocument::Compact));
    QString action =
        QString::fromUtf8(QJsonDocument(actionInformation).toJson(QJsonDocument::Compact));
    action.replace(QLatin1Char('\''), QLatin1String("\\u0027"));
    const QString function = actionUUID == QLatin1String("com.vmix.shortcuts.shortcut")
                                 ? QStringLiteral("connectSocket")
                                 : QStringLiteral("connectCorvalinthSocket");
    // The order of the arguments is what the page's function receives, and the port goes as text
    // like the others.
    return javaScriptCall(function, {QString::number(port), registrationUUID,
                                     QStringLiteral("registerPropertyInspector"), info, action});
}

} // namespace ZRInspectorPage
