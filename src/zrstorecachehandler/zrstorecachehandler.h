#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

// Records which store items (plugins, icon packs, music, sounds) are present
// and on which pad models each is enabled, in "StoreCache.json". Every
// operation reads the file anew; nothing stays in memory between calls. All
// callers run on the GUI thread and calls must not overlap.
class ZRStoreCacheHandler
{
public:
    ZRStoreCacheHandler() = default;

    // The module's entries that list device; all of them for an empty device.
    static QJsonArray getDownloadedStoreCacheData(const QString &module, const QString &device);
    static QJsonArray getDownloadedPluginsData(const QString &device);
    static QJsonArray getDownloadedIconsData(const QString &device);
    static QJsonArray getDownloadedMusicData(const QString &device);
    static QJsonArray getDownloadedSoundsData(const QString &device);

    // Records operation "install" or "uninstall" of an item for the current model.
    static void updateStoreCacheData(const QString &module, const QString &title,
                                     const QString &fileName, const QString &localFile,
                                     const QString &serverFile, const QString &operation);
    // Whether the plugin has an entry and its folder exists; entries whose
    // folder is gone are dropped.
    static bool isPluginInstall(const QString &title, const QString &fileName);
    // Whether the plugins folder holds an entry called fileName.
    static bool isPluginExist(const QString &fileName);
    // Whether no model uses the plugin any more, so its folder may go. False
    // (keep the folder) when the cache is missing, damaged or unreadable.
    static bool isDeletePluginDir(const QString &title, const QString &fileName);
    // The models of the first "plugins" entry whose "fileName" equals pluginName.
    static QList<QString> getDeviceArrayByPluginName(const QString &pluginName);
    // Whether a matching "plugins" entry lists the current model.
    static bool isPluginEnabled(const QString &title, const QString &fileName);
    // Merges the "plugins" entries of a default cache file into the store cache.
    [[nodiscard]] static bool mergeStoreCacheData(const QString &defaultFilePath);
    // Whether "./defaultData/defaultPluginsCache.json" enables the plugin on device.
    static bool isDefaultPlugin(const QString &device, const QString &fileName);

    // The built-in OBS Studio plugin is offered on every model but
    // "Corvalinth[K19A]", except where the settings window's switch turned
    // it off; on "Corvalinth[J05]" only where its store-cache entry lists
    // that model.
    static const QString BuiltInObsStudioFolder;
    static bool isBuiltInObsStudioOffered(const QString &model);
    // Those of models on which it is offered.
    static QStringList builtInObsStudioDevices(const QStringList &models);
    // Records the switch for one model (in the settings file).
    static void setBuiltInObsStudioTurnedOff(const QString &model, bool off);
};
