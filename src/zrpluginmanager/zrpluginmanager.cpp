/*
 * Holds the catalogue half of the plugin manager, together with its creation and teardown. Two
 * scans read manifest.json files into the built-in map and the ordered user list, and the user
 * scan also starts what it finds. Each change to either container marks the action index stale,
 * and the next lookup by action UUID rebuilds it, so index and catalogue agree without extra
 * calls. Lookups do not scan: they answer from what has been loaded so far. The two checks on who
 * owns an action, and the check for removed plugins, build on the same index.
 */
#include "zrpluginmanager.h"

#include "monitorapplicationstool.h"
#include "monitorpluginprogresstool.h"
#include "zrpluginmanager_p.h"

#include "shareddata/shareddata.h"
#include "utilities/resourcesfolder.h"
#include "utilities/pluginimportstaging.h"
#include "utilities/utilities.h"
#include "webengineview/zrwebview.h"
#include "zrstorecachehandler/zrstorecachehandler.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <tuple>

namespace {

ZRPluginManager *g_pluginManager = nullptr;
QString g_privateRootForTesting;

// The built-in plugin folders the catalogue takes from the built-in root. A
// folder is taken when its name contains one of these.
const char *const kBuiltInPluginFolders[] = {
    "com.vostrel.corvalinth.profile.backtoparent.sdPlugin",
    "com.vostrel.corvalinth.profile.openchild.sdPlugin",
    "com.vostrel.corvalinth.profile.rotate.sdPlugin",
    "com.vostrel.corvalinth.page.sdPlugin",
    "com.vostrel.corvalinth.device.brightness.sdPlugin",
    "com.vostrel.corvalinth.quickcontrol.sdPlugin",
    "com.vostrel.corvalinth.quicktool.sdPlugin",
    "com.vostrel.corvalinth.browser.sdPlugin",
    "com.vostrel.corvalinth.soundboard.sdPlugin",
    "com.vostrel.corvalinth.system.hotkey.sdPlugin",
    "com.vostrel.corvalinth.system.multimedia.sdPlugin",
    "com.vostrel.corvalinth.system.open.sdPlugin",
    "com.vostrel.corvalinth.system.password.sdPlugin",
    "com.vostrel.corvalinth.system.text.sdPlugin",
    "com.vostrel.corvalinth.system.website.sdPlugin",
    "com.vostrel.corvalinth.mouse.event.sdPlugin",
    "com.vostrel.corvalinth.multiactions.sdPlugin",
    "com.vostrel.corvalinth.touchbar.sdPlugin",
    "com.vostrel.corvalinth.obsstudio.sdPlugin",
    "com.vostrel.corvalinth.vmix.sdPlugin",
    "com.vostrel.corvalinth.youtube.sdPlugin",
    "com.vostrel.corvalinth.network.sdPlugin",
    "com.vostrel.corvalinth.plain.text.sdPlugin",
};

bool isBuiltInPluginFolderName(const QString &folderName)
{
    // Both tests are needed because the table is matched by containment:
    // "com.vostrel.corvalinth.page.sdPlugin.bak" contains an entry but fails here, while
    // "old-com.vostrel.corvalinth.page.sdPlugin" passes both and is taken.
    if (!folderName.endsWith(QLatin1String(".sdPlugin"), Qt::CaseSensitive))
        return false;
    for (const char *name : kBuiltInPluginFolders) {
        if (folderName.contains(QLatin1String(name), Qt::CaseSensitive))
            return true;
    }
    return false;
}

// The sub-folders of a root in name order ignoring case.
QFileInfoList pluginSubFolders(const QString &root)
{
    return QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot,
                                    QDir::Name | QDir::IgnoreCase);
}

// When a folder was made; its last change where the file system keeps no birth time.
qint64 folderCreationTime(const QFileInfo &info)
{
    const QDateTime birth = info.birthTime();
    return (birth.isValid() ? birth : info.lastModified()).toMSecsSinceEpoch();
}

// Brings two spellings of a folder to one text so they can be compared: "/a/b/../c/" becomes
// "/a/c". The work is done on the text, so symbolic links are not resolved, and a relative path is
// taken from the current directory.
QString cleanAbsolutePath(const QString &path)
{
    return QDir::cleanPath(QDir(QDir::fromNativeSeparators(path)).absolutePath());
}

} // namespace

ZRPluginManager *ZRPluginManager::instance()
{
    if (!g_pluginManager)
        g_pluginManager = new ZRPluginManager();
    return g_pluginManager;
}

ZRPluginManager *ZRPluginManager::existingInstance()
{
    return g_pluginManager;
}

void ZRPluginManager::release()
{
    if (!g_pluginManager)
        return;
    ZRPluginManager *manager = g_pluginManager;
    // Cleared before the teardown, so code that runs while plugins are stopping gets null from
    // existingInstance() instead of a manager that is going away.
    g_pluginManager = nullptr;
    // The supervision reads the table; it ends before the table goes.
    if (manager->d->supervisionArmed)
        MonitorPluginProgressTool::release();
    // Plugins end now, not when the deferred deletion runs: after the event
    // loop has ended it never would, and the processes would outlive us.
    manager->d->destroying = true;
    // With the destroying flag set, onPluginProcessError returns at once, so programs ended here
    // are not recorded or logged as crashed.
    manager->stopAllPlugins();
    manager->deleteLater();
}

void ZRPluginManager::setPrivatePluginsRootForTesting(const QString &root)
{
    g_privateRootForTesting = root;
}

ZRPluginManager::ZRPluginManager() : d(std::make_unique<ZRPluginManagerPrivate>())
{
    // Lets a queued connection carry the socket pointer that sigPluginSocketReleased passes.
    qRegisterMetaType<QWebSocket *>();
    const QString privateRoot = g_privateRootForTesting.isEmpty()
                                    ? ResourcesFolder::filePath(QStringLiteral("plugins"))
                                    : QDir(g_privateRootForTesting).absolutePath();
    // The trailing separator is relied on: locateAction forms a plugin folder by appending the
    // bare folder name to the root.
    d->privateRoot = QDir::toNativeSeparators(privateRoot + QLatin1Char('/'));
    d->thirdPartyRoot =
        QDir::toNativeSeparators(Utilities::getCorvalinthPluginsPath() + QLatin1Char('/'));
}

ZRPluginManager::~ZRPluginManager()
{
    // After release() the global is null or already names a newer manager, which this deferred
    // destructor must not clear.
    if (g_pluginManager == this)
        g_pluginManager = nullptr;
    if (d->supervisionArmed && MonitorPluginProgressTool::existingInstance())
        MonitorPluginProgressTool::release();
    d->destroying = true;
    // After release() this finds the table empty, since stopAllPlugins swaps the records out,
    // unless a plugin was started in between.
    stopAllPlugins();
    // The views are gone: their web profiles may go now.
    qDeleteAll(d->webProfiles);
    d->webProfiles.clear();
}

QString ZRPluginManager::privatePluginsRoot() const
{
    return d->privateRoot;
}

QString ZRPluginManager::thirdPartyPluginsRoot() const
{
    return d->thirdPartyRoot;
}

QMap<QString, QJsonObject> ZRPluginManager::getPrivatePluginsData()
{
    loadPrivatePlugins();
    // Returned by value: changes a caller makes to the map do not reach the catalogue.
    return d->privatePlugins;
}

QList<QPair<QString, QJsonObject>> ZRPluginManager::getThirdPartyPluginsData()
{
    loadThirdPartyPlugins();
    return d->thirdPartyPlugins;
}

void ZRPluginManager::loadPrivatePlugins()
{
    if (d->privateLoaded)
        return;
    // Set before the root is checked, so a missing root counts as scanned too; a folder created
    // later is not picked up by this manager.
    d->privateLoaded = true;
    if (!QFileInfo::exists(d->privateRoot))
        return;
    for (const QFileInfo &folder : pluginSubFolders(d->privateRoot)) {
        const QString folderName = folder.fileName();
        if (!isBuiltInPluginFolderName(folderName))
            continue;
        QJsonObject manifest;
        // A folder whose manifest cannot be read or parsed is left out, and the scan goes on with
        // the next one.
        if (ZRPluginManagerPrivate::readManifest(folder.absoluteFilePath(), &manifest)) {
            d->privatePlugins.insert(folderName, manifest);
            d->actionIndexStale = true;
        }
    }
}

void ZRPluginManager::loadThirdPartyPlugins()
{
    if (d->thirdPartyLoaded)
        return;
    // Set before any plugin starts: a slot of sigPluginStarted that asks for the user plugins gets
    // the list as filled so far and does not begin a second scan.
    d->thirdPartyLoaded = true;
    if (!QFileInfo::exists(d->thirdPartyRoot))
        return;
    // Imports interrupted by a kill left their staging folders behind.
    PluginImportStaging::removeLeftovers(d->thirdPartyRoot);
    // The order has a lasting effect: loadPlugin appends in this order and locateAction keeps the
    // first declaration, so of two user plugins scanned here that declare the same UUID, the older
    // folder owns it.
    QFileInfoList folders = pluginSubFolders(d->thirdPartyRoot);
    // Oldest first; folders made at the same time keep their name order.
    std::stable_sort(folders.begin(), folders.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return folderCreationTime(a) < folderCreationTime(b);
    });
    for (const QFileInfo &folder : std::as_const(folders)) {
        const QString path = folder.absoluteFilePath();
        // The match is case-sensitive, so a folder ending in ".sdplugin" is neither listed nor
        // started.
        if (path.endsWith(QLatin1String(".sdPlugin"), Qt::CaseSensitive))
            std::ignore = loadPlugin(path);
    }
}

QPair<QString, QJsonObject> ZRPluginManager::addThirdPartyPlugin(const QString &path)
{
    QJsonObject manifest;
    if (!ZRPluginManagerPrivate::readManifest(path, &manifest))
        return {};
    const QPair<QString, QJsonObject> entry(QFileInfo(path).fileName(), manifest);
    // Appends without searching for the name, whereas loadPlugin replaces a known entry. Lookup by
    // folder name returns the earlier of two equal names.
    d->thirdPartyPlugins.append(entry);
    d->actionIndexStale = true;
    return entry;
}

QJsonObject ZRPluginManager::getPrivatePluginData(const QString &folderName) const
{
    return d->privatePlugins.value(folderName);
}

QJsonObject ZRPluginManager::getThirdPartyPluginData(const QString &folderName) const
{
    for (const auto &entry : std::as_const(d->thirdPartyPlugins)) {
        if (entry.first == folderName)
            return entry.second;
    }
    return {};
}

// Returns a pointer into the index itself. It stays usable until the next rebuild clears the
// index, so callers copy what they need at once and do not keep it.
const ZRPluginManagerPrivate::ActionLocation *ZRPluginManagerPrivate::locateAction(
    const QString &actionUUID) const
{
    if (actionIndexStale) {
        actionIndex.clear();
        const auto index = [this](const QString &folder, const QJsonObject &manifest,
                                  bool builtIn) {
            const QJsonArray actions = manifest.value(QLatin1String("Actions")).toArray();
            for (const QJsonValue &action : actions) {
                const QJsonObject entry = action.toObject();
                const QJsonValue uuid = entry.value(QLatin1String("UUID"));
                // The first declaration wins. If a built-in and a user plugin both declare "x.y",
                // the built-in entry is already present when the user manifest is indexed, and the
                // later one is skipped. Entries without a text UUID are skipped as well.
                if (!uuid.isString() || actionIndex.contains(uuid.toString()))
                    continue;
                actionIndex.insert(uuid.toString(), ActionLocation{folder, entry, builtIn});
            }
        };
        // Built-in plugins must be indexed before user plugins: isBuiltInAction relies on a user
        // manifest being unable to take over a built-in action.
        for (auto it = privatePlugins.cbegin(); it != privatePlugins.cend(); ++it)
            index(QDir::toNativeSeparators(QDir(privateRoot + it.key()).absolutePath()), it.value(),
                  true);
        for (const auto &plugin : std::as_const(thirdPartyPlugins))
            index(QDir::toNativeSeparators(QDir(thirdPartyRoot + plugin.first).absolutePath()),
                  plugin.second, false);
        actionIndexStale = false;
    }
    // A manifest may declare an empty UUID, which the indexing does not filter out, so the empty
    // key is refused here.
    if (actionUUID.isEmpty())
        return nullptr;
    const auto found = actionIndex.constFind(actionUUID);
    return found == actionIndex.cend() ? nullptr : &found.value();
}

QString ZRPluginManager::findPluginPathByUUID(const QString &actionUUID) const
{
    const ZRPluginManagerPrivate::ActionLocation *location = d->locateAction(actionUUID);
    return location ? location->pluginPath : QString();
}

QJsonObject ZRPluginManager::findActionDataFromPluginByUUID(const QString &actionUUID) const
{
    const ZRPluginManagerPrivate::ActionLocation *location = d->locateAction(actionUUID);
    return location ? location->entry : QJsonObject();
}

bool ZRPluginManager::isPluginRemoved(const QString &actionUUID) const
{
    const QString path = findPluginPathByUUID(actionUUID);
    // A UUID that no loaded manifest declares counts as removed; an empty UUID names no action and
    // does not.
    if (path.isEmpty())
        return !actionUUID.isEmpty();
    const QString folderName = QFileInfo(path).fileName();
    // The folder name is looked up among the user plugins first, the reverse of the index order,
    // so a user folder named like a built-in one supplies the manifest here.
    QJsonObject manifest = getThirdPartyPluginData(folderName);
    if (manifest.isEmpty())
        manifest = getPrivatePluginData(folderName);
    // Asked on every key press: only the two members needed are read, not the
    // whole manifest.
    if (manifest.value(QLatin1String("Actions")).toArray().isEmpty())
        return false;

    const QString model = Utilities::getCurrentDevice();
    // Plugins with this flag are reported as removed in one case: the model is "Corvalinth[J05]",
    // the folder is the obsstudio one and its device list lacks that model. On another model the
    // answer is false before the device list is read.
    if (manifest.value(QLatin1String("PrivateAPI")).toBool()) {
        return model == QLatin1String("Corvalinth[J05]") &&
               folderName == QLatin1String("com.vostrel.corvalinth.obsstudio.sdPlugin") &&
               !ZRStoreCacheHandler::getDeviceArrayByPluginName(folderName).contains(model);
    }
    const QList<QString> devices = ZRStoreCacheHandler::getDeviceArrayByPluginName(folderName);
    // Without a device list, the folder on disk decides. This is how an uninstall shows, because
    // onUninstallPlugin stops the program but leaves the manifest in the user list.
    if (devices.isEmpty()) {
        const QString installed = QDir::toNativeSeparators(Utilities::getCorvalinthPluginsPath() +
                                                           QLatin1Char('/') + folderName);
        return !QFileInfo(installed).isDir();
    }
    return !devices.contains(model);
}

// Writes to the manifest only on success. Valid JSON whose top level is not an object, such as an
// array, still returns true and gives an empty object.
bool ZRPluginManagerPrivate::readManifest(const QString &folder, QJsonObject *manifest)
{
    QFile file(QDir::toNativeSeparators(folder + QStringLiteral("/manifest.json")));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    *manifest = document.object();
    return true;
}

bool ZRPluginManager::isBuiltInAction(const QString &actionUUID) const
{
    const ZRPluginManagerPrivate::ActionLocation *location = d->locateAction(actionUUID);
    return location && location->builtIn;
}

bool ZRPluginManager::isActionOfRegisteredPlugin(const QString &registrationUUID,
                                                 const QString &actionUUID) const
{
    if (registrationUUID.isEmpty() || actionUUID.isEmpty())
        return false;
    // Works on a copy taken under the table's mutex, so the record cannot change between the
    // checks below.
    const PluginCode record = getPluginCode(registrationUUID);
    if (record.isPropertyInspector || record.path.isEmpty())
        return false;
    // Yields the first declarer only. If plugins A and B both declare the action and A is listed
    // first, the path is A's and the comparison fails for B.
    const QString declaring = findPluginPathByUUID(actionUUID);
    if (declaring.isEmpty())
        return false;
    // The index holds a path built from the root and folder name, the record the path its plugin
    // was started with; both are normalised so that spelling alone cannot make them differ.
    return cleanAbsolutePath(declaring) == cleanAbsolutePath(record.path);
}
