// Plugins and icon packs that arrive and leave through the store, the
// palette and the icon library, with the store cache kept in step.

#include "corvalinth.h"

#include "utilities/utilities.h"
#include "zractiontree/zractiontreewidget.h"
#include "zriconlibrary/zriconlibrary.h"
#include "zrstorecachehandler/zrstorecachehandler.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// The first entry whose "fileName" is exactly `name`; empty when none.
QJsonObject storeEntryByFileName(const QJsonArray &entries, const QString &name)
{
    for (const QJsonValue &entry : entries) {
        const QJsonObject object = entry.toObject();
        if (object.value(QLatin1String("fileName")).toString() == name)
            return object;
    }
    return QJsonObject();
}

} // namespace

void Corvalinth::loadPlugin(const QString &pluginName, const QString &pluginPath)
{
    if (actionTreeWidget)
        actionTreeWidget->requestShowPlugin(pluginName, pluginPath);
}

void Corvalinth::uninstallPlugin(const QString &pluginName, const QString &pluginPath)
{
    if (!actionTreeWidget)
        return;
    const QString title = storeEntryByFileName(ZRStoreCacheHandler::getDownloadedPluginsData(
                                                   Utilities::getCurrentDevice()),
                                               pluginName)
                              .value(QLatin1String("title"))
                              .toString();
    onUninstallUpdateCorvalinthStoreDownloadedData(QStringLiteral("plugins"), pluginName);
    // The folder goes only when no device uses the plugin any more.
    if (ZRStoreCacheHandler::isDeletePluginDir(title, pluginName))
        actionTreeWidget->requestUninstallPlugin(pluginName, pluginPath);
    else
        actionTreeWidget->requestHidePlugin(pluginName, pluginPath);
}

void Corvalinth::onUninstallUpdateCorvalinthStoreDownloadedData(const QString &module,
                                                                const QString &name)
{
    // The cache follows the removal even while the store window does not
    // exist, so that a removed plugin is not offered for the device again.
    QJsonArray entries;
    if (module == QLatin1String("plugins"))
        entries = ZRStoreCacheHandler::getDownloadedPluginsData(Utilities::getCurrentDevice());
    else if (module == QLatin1String("icons"))
        entries = ZRStoreCacheHandler::getDownloadedIconsData(QString());
    else if (module == QLatin1String("music"))
        entries = ZRStoreCacheHandler::getDownloadedMusicData(QString());
    else if (module == QLatin1String("sounds"))
        entries = ZRStoreCacheHandler::getDownloadedSoundsData(QString());
    const QJsonObject entry = storeEntryByFileName(entries, name);
    const QString title = entry.value(QLatin1String("title")).toString();
    ZRStoreCacheHandler::updateStoreCacheData(
        module, title, name, entry.value(QLatin1String("localFile")).toString(),
        entry.value(QLatin1String("serverFile")).toString(), QStringLiteral("uninstall"));
    if (!store || !store->isVisible() || title.isEmpty())
        return;
    const QJsonObject notice{
        {QStringLiteral("corvalinthStoreModule"), module},
        {QStringLiteral("corvalinthStoreEvent"), QStringLiteral("uninstall")},
        {QStringLiteral("payload"), QJsonObject{{QStringLiteral("title"), title}}}};
    QMetaObject::invokeMethod(store, "sendMessage", Q_ARG(QJsonObject, notice));
}

void Corvalinth::loadIconPack(const QString &iconPackName, const QString &iconPackPath)
{
    // A library not made yet reads the pack when it is made.
    if (ZRIconLibrary *library = iconLibrary)
        library->loadIconPack(iconPackName, iconPackPath, false);
}

void Corvalinth::uninstallIconPack(const QString &iconPackName, const QString &iconPackPath)
{
    ZRIconLibrary *library = iconLibraryWindow();
    if (library && !library->requestUninstallIconPack(iconPackName, iconPackPath))
        qWarning().noquote()
            << QStringLiteral("The icon pack %1 was not uninstalled").arg(iconPackName);
}
