/*
 * Answers queries about store items by loading the JSON cache through StoreCacheFile and searching
 * one module's array. Changes load the whole root object, edit one array, put it back under its
 * key and write the root, so the other modules' arrays are carried along. A query can write too:
 * isPluginInstall drops entries whose folder is gone. The built-in OBS Studio part combines the
 * cache with a list of switched-off models in the settings file. An uninstall must be recorded
 * before isDeletePluginDir is asked, because that answer comes from the models still listed.
 */
#include "zrstorecachehandler.h"

#include "storecachefile.h"
#include "utilities/utilities.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSettings>

#include <tuple>

namespace {

const QString kPlugins = QStringLiteral("plugins");

// Gate for updateStoreCacheData: without it an unknown or differently cased module name would
// become a new top-level key in the cache file.
bool isModule(const QString &module)
{
    return module == QLatin1String("plugins") || module == QLatin1String("icons") ||
           module == QLatin1String("music") || module == QLatin1String("sounds");
}

// Does not check fileName itself; both callers pass it through isSafeFileName first, and a new
// caller has to do the same.
QString pluginFolderPath(const QString &fileName)
{
    return QDir::toNativeSeparators(Utilities::getCorvalinthPluginsPath() + QLatin1Char('/') +
                                    fileName);
}

// Drops the read status, so a caller cannot tell a failed read from a module without entries.
// Methods whose answer depends on that difference call StoreCacheFile::read themselves.
QJsonArray readModule(const QString &module)
{
    QJsonObject root;
    StoreCacheFile::read(root);
    return root.value(module).toArray();
}

} // namespace

QJsonArray ZRStoreCacheHandler::getDownloadedStoreCacheData(const QString &module,
                                                            const QString &device)
{
    // The module name is not checked here: a key that the root lacks gives an empty array.
    const QJsonArray entries = readModule(module);
    if (device.isEmpty())
        return entries;
    QJsonArray result;
    for (const QJsonValue &entry : entries) {
        if (StoreCacheFile::devices(entry.toObject()).contains(device))
            result.append(entry);
    }
    return result;
}

QJsonArray ZRStoreCacheHandler::getDownloadedPluginsData(const QString &device)
{
    return getDownloadedStoreCacheData(kPlugins, device);
}

QJsonArray ZRStoreCacheHandler::getDownloadedIconsData(const QString &device)
{
    return getDownloadedStoreCacheData(QStringLiteral("icons"), device);
}

QJsonArray ZRStoreCacheHandler::getDownloadedMusicData(const QString &device)
{
    return getDownloadedStoreCacheData(QStringLiteral("music"), device);
}

QJsonArray ZRStoreCacheHandler::getDownloadedSoundsData(const QString &device)
{
    return getDownloadedStoreCacheData(QStringLiteral("sounds"), device);
}

void ZRStoreCacheHandler::updateStoreCacheData(const QString &module, const QString &title,
                                               const QString &fileName, const QString &localFile,
                                               const QString &serverFile, const QString &operation)
{
    if (!isModule(module))
        return;
    // The whole root is kept, not just the module's array, because the write at the end replaces
    // the file's content with it.
    QJsonObject root;
    // If the existing content cannot be taken over, nothing is written, so a failed read does not
    // end in a cache holding this one item only.
    if (!StoreCacheFile::readForUpdate(root))
        return;
    QJsonArray entries = root.value(module).toArray();
    const QString model = Utilities::getCurrentDevice();
    // The index is taken before any change and is negative when nothing matches; the branches
    // below rely on it still pointing at the same entry.
    const int index = StoreCacheFile::findEntry(entries, title, fileName);

    if (operation == QLatin1String("install")) {
        StoreCacheFile::enableForModel(
            entries, index, StoreCacheFile::newEntry(title, fileName, localFile, serverFile, model),
            model);
        // Fills in a title that an already recorded entry lacks; a title that is present is kept.
        // An entry with title "" and file name "x", installed again as "Clock", gets the title
        // "Clock". The array hands out a copy, hence the replace.
        if (index >= 0 && !title.isEmpty()) {
            QJsonObject entry = entries.at(index).toObject();
            if (entry.value(QLatin1String("title")).toString().isEmpty()) {
                entry.insert(QStringLiteral("title"), title);
                entries.replace(index, entry);
            }
        }
    } else if (operation == QLatin1String("uninstall") && index >= 0) {
        // A plugin stays while another model uses it; the other items go whole.
        if (module == kPlugins)
            StoreCacheFile::disableForModel(entries, index, model);
        else
            entries.removeAt(index);
    }

    // Also reached when the operation is neither of the two or an uninstall found no entry; the
    // array then goes back as it was read.
    root.insert(module, entries);
    // A failed write is logged by the writer; the store page has no answer to wait for.
    std::ignore = StoreCacheFile::write(root);
}

bool ZRStoreCacheHandler::isPluginInstall(const QString &title, const QString &fileName)
{
    QJsonObject root;
    if (StoreCacheFile::read(root) != StoreCacheFile::Status::Ok)
        return false;
    // Not const, since stale entries may be removed from it further down.
    QJsonArray entries = root.value(kPlugins).toArray();
    const int index = StoreCacheFile::findEntry(entries, title, fileName);
    if (index < 0)
        return false;

    // The folder looked for is the one named in the stored entry, not the argument, so the check
    // below applies to text that came from the file.
    const QString folder = entries.at(index).toObject().value(QLatin1String("fileName")).toString();
    if (!StoreCacheFile::isSafeFileName(folder)) {
        qWarning().noquote() << "Store cache entry with an unusable file name:" << folder;
        return false;
    }
    if (QFileInfo::exists(pluginFolderPath(folder)))
        return true;

    // The folder is gone: the entries of this plugin are stale.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        // Walking from the end keeps the indexes still to be visited valid after a removal. With
        // matches at 1 and 2 of three entries, 2 goes first, then 1, and entry 0 is still checked.
        if (StoreCacheFile::entryMatches(entries.at(i).toObject(), title, fileName))
            entries.removeAt(i);
    }
    root.insert(kPlugins, entries);
    // Dropping stale entries is tidying only: a failed write (logged) changes no answer.
    std::ignore = StoreCacheFile::write(root);
    return false;
}

bool ZRStoreCacheHandler::isPluginExist(const QString &fileName)
{
    if (!StoreCacheFile::isSafeFileName(fileName)) {
        qWarning().noquote() << "Not a plugin folder name:" << fileName;
        return false;
    }
    return QFileInfo::exists(pluginFolderPath(fileName));
}

bool ZRStoreCacheHandler::isDeletePluginDir(const QString &title, const QString &fileName)
{
    QJsonObject root;
    // Without a readable cache nobody can tell whether another model still
    // uses the plugin: keep its folder.
    if (StoreCacheFile::read(root) != StoreCacheFile::Status::Ok)
        return false;
    const QJsonArray entries = root.value(kPlugins).toArray();
    const int index = StoreCacheFile::findEntry(entries, title, fileName);
    // No entry means no model is recorded as using the plugin, which counts the same as an entry
    // with an empty model list. If models A and B are listed and A is uninstalled, B remains and
    // the answer is false.
    if (index < 0)
        return true;
    return entries.at(index).toObject().value(QLatin1String("device")).toArray().isEmpty();
}

QList<QString> ZRStoreCacheHandler::getDeviceArrayByPluginName(const QString &pluginName)
{
    // The search ends at the first match, even if a later entry has the same file name. An unknown
    // plugin and one without models both give an empty list.
    for (const QJsonValue &value : readModule(kPlugins)) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QLatin1String("fileName")).toString() == pluginName)
            return StoreCacheFile::devices(entry);
    }
    return {};
}

bool ZRStoreCacheHandler::isPluginEnabled(const QString &title, const QString &fileName)
{
    const QString model = Utilities::getCurrentDevice();
    // Goes on past a matching entry that does not list the current model, so with several matches
    // one that lists it is enough.
    for (const QJsonValue &value : readModule(kPlugins)) {
        const QJsonObject entry = value.toObject();
        if (StoreCacheFile::entryMatches(entry, title, fileName) &&
            StoreCacheFile::devices(entry).contains(model))
            return true;
    }
    return false;
}

bool ZRStoreCacheHandler::mergeStoreCacheData(const QString &defaultFilePath)
{
    QFile defaultFile(defaultFilePath);
    if (!defaultFile.open(QIODevice::ReadOnly))
        return false;
    const QByteArray defaultBytes = defaultFile.readAll();
    QJsonObject defaults;
    // Parsed before the cache is looked at, so that a default file that does not parse is neither
    // copied nor merged.
    if (StoreCacheFile::parse(defaultBytes, defaultFilePath, defaults) !=
        StoreCacheFile::Status::Ok)
        return false;

    const QString cachePath = StoreCacheFile::path();
    // Without a cache the default file is copied byte for byte, including any modules besides
    // "plugins"; the merge below touches "plugins" alone.
    if (!QFileInfo::exists(cachePath))
        return StoreCacheFile::writeBytes(cachePath, defaultBytes);

    QJsonObject root;
    if (!StoreCacheFile::readForUpdate(root))
        return false;
    QJsonArray entries = root.value(kPlugins).toArray();
    const QJsonArray defaultEntries = defaults.value(kPlugins).toArray();
    for (const QJsonValue &value : defaultEntries) {
        const QJsonObject defaultEntry = value.toObject();
        const QString title = defaultEntry.value(QLatin1String("title")).toString();
        const QString fileName = defaultEntry.value(QLatin1String("fileName")).toString();
        // Here the texts are compared as they are: two empty texts are equal.
        qsizetype index = -1;
        // The first entry that shares either the title or the file name is taken. Entries appended
        // earlier in this merge are searched too, so two default entries with the same file name
        // end up as one.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QJsonObject entry = entries.at(i).toObject();
            if (entry.value(QLatin1String("title")).toString() == title ||
                entry.value(QLatin1String("fileName")).toString() == fileName) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            entries.append(defaultEntry);
            continue;
        }
        QJsonObject entry = entries.at(index).toObject();
        // Only models are added to the existing entry; its other members are not taken from the
        // default. An entry for A merged with a default for A and B is to cover both.
        for (const QString &model : StoreCacheFile::devices(defaultEntry))
            StoreCacheFile::addDevice(entry, model);
        entries.replace(index, entry);
    }
    root.insert(kPlugins, entries);
    return StoreCacheFile::write(root);
}

bool ZRStoreCacheHandler::isDefaultPlugin(const QString &device, const QString &fileName)
{
    // An entry without a "fileName" reads as an empty text, which an empty argument would
    // otherwise match.
    if (fileName.isEmpty())
        return false;
    QJsonObject defaults;
    // The path is relative, so the result depends on the process's working directory.
    if (StoreCacheFile::read(defaults, QStringLiteral("./defaultData/defaultPluginsCache.json")) !=
        StoreCacheFile::Status::Ok)
        return false;
    for (const QJsonValue &value : defaults.value(kPlugins).toArray()) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QLatin1String("fileName")).toString() == fileName)
            return StoreCacheFile::devices(entry).contains(device);
    }
    return false;
}

// ---- The built-in OBS Studio plugin ----

const QString ZRStoreCacheHandler::BuiltInObsStudioFolder =
    QStringLiteral("com.vostrel.corvalinth.obsstudio.sdPlugin");

namespace {

const QString kObsTurnedOffKey = QStringLiteral("OBSStudioTurnedOffDevices");

// A missing key gives an empty list, meaning that no model is switched off.
QStringList obsStudioTurnedOff()
{
    const QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
    return settings.value(kObsTurnedOffKey).toStringList();
}

} // namespace

// Reads the settings and the cache on every call; to ask about several models, pass them to
// builtInObsStudioDevices together.
bool ZRStoreCacheHandler::isBuiltInObsStudioOffered(const QString &model)
{
    return builtInObsStudioDevices({model}).contains(model);
}

QStringList ZRStoreCacheHandler::builtInObsStudioDevices(const QStringList &models)
{
    // Both sources are read once, before the loop, so all models are judged against the same
    // state. The result keeps the order of the models passed in.
    const QStringList turnedOff = obsStudioTurnedOff();
    const QList<QString> listed = getDeviceArrayByPluginName(BuiltInObsStudioFolder);
    QStringList offered;
    for (const QString &model : models) {
        if (model == QLatin1String("Corvalinth[K19A]") || turnedOff.contains(model))
            continue;
        if (model == QLatin1String("Corvalinth[J05]") && !listed.contains(model))
            continue;
        offered.append(model);
    }
    return offered;
}

void ZRStoreCacheHandler::setBuiltInObsStudioTurnedOff(const QString &model, bool off)
{
    QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
    QStringList turnedOff = settings.value(kObsTurnedOffKey).toStringList();
    // Removing first keeps a model in the list at most once, however often it is switched off, and
    // is all that switching on needs.
    turnedOff.removeAll(model);
    if (off)
        turnedOff.append(model);
    settings.setValue(kObsTurnedOffKey, turnedOff);
    // QSettings would otherwise write at some later time; syncing now lets the status below tell
    // whether this write worked.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning() << "Could not write the settings file" << settings.fileName() << "status"
                   << settings.status();
}
