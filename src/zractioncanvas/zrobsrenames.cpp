/*
 * Replaces an old name by a new one in the key settings stored in profile manifests, and finds out
 * whether such manifests hold OBS actions at all. mainFoldersOfDevice gathers a device's main
 * folders, manifestsOf expands them to manifest paths, and hasObsKeys and rewriteProfiles walk
 * those paths. Actions can contain further actions as steps, so both the search and the rewriting
 * recurse. JSON values are copies here, so each level puts its changed child back into its parent
 * before the manifest is saved.
 */
#include "zrobsrenames.h"

#include "shareddata/shareddata.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrprofilemanager/zrprofilenames.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>

// Returns true when the action or a step at any depth was changed; the caller must then store
// action back where it came from.
bool ZRObsRenames::rewriteAction(QJsonObject &action, const QJsonArray &rules,
                                 const QString &oldName, const QString &newName)
{
    bool changed = false;
    const QString uuid = action.value(QLatin1String("UUID")).toString();
    QJsonObject settings = action.value(QLatin1String("Settings")).toObject();
    // A rule names an action UUID and a settings key. With the rule "scene" for this UUID, old
    // name "Intro" and new name "Start", a "scene" setting of "Intro" becomes "Start", while
    // "Intro 2" stays, as the whole text must match. The first rule that fits ends the search, so
    // one call changes at most one setting of the action itself.
    for (const QJsonValue &value : rules) {
        const QJsonObject rule = value.toObject();
        const QString key = rule.value(QLatin1String("key")).toString();
        if (uuid.isEmpty() || rule.value(QLatin1String("action")).toString() != uuid ||
            key.isEmpty() || settings.value(key).toString() != oldName)
            continue;
        settings.insert(key, newName);
        action.insert(QStringLiteral("Settings"), settings);
        changed = true;
        break;
    }
    const QJsonValue steps = action.value(QLatin1String("Actions"));
    if (!steps.isArray())
        return changed;
    QJsonArray items = steps.toArray();
    bool stepsChanged = false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        QJsonObject item = items.at(i).toObject();
        if (rewriteAction(item, rules, oldName, newName)) {
            // item is a copy, so without this the change made in the recursion would be lost.
            items.replace(i, item);
            stepsChanged = true;
        }
    }
    if (stepsChanged)
        action.insert(QStringLiteral("Actions"), items);
    return changed || stepsChanged;
}

QStringList ZRObsRenames::manifestsOf(const QStringList &mainFolderPaths)
{
    // Lists the manifest of each main folder and one for each direct subfolder of its sub-profiles
    // folder. Whether the files exist is not checked here; the callers skip missing ones.
    QStringList manifests;
    for (const QString &mainFolderPath : mainFolderPaths) {
        if (mainFolderPath.isEmpty())
            continue;
        manifests.append(
            ZRProfileNames::joinPath(mainFolderPath, ZRProfileNames::manifestFileName()));
        const QDir subProfiles(
            ZRProfileNames::joinPath(mainFolderPath, ZRProfileNames::subProfilesFolder()));
        for (const QString &folder : subProfiles.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            manifests.append(ZRProfileNames::joinPath(subProfiles.filePath(folder),
                                                      ZRProfileNames::manifestFileName()));
    }
    return manifests;
}

namespace {

bool runsObsAction(const QJsonObject &action)
{
    if (action.value(QLatin1String("UUID"))
            .toString()
            .startsWith(QLatin1String("com.vostrel.corvalinth.obsstudio.")))
        return true;
    // A multi-action counts as soon as one of its steps does, however deeply nested.
    const QJsonArray steps = action.value(QLatin1String("Actions")).toArray();
    for (const QJsonValue &step : steps) {
        if (runsObsAction(step.toObject()))
            return true;
    }
    return false;
}

} // namespace

bool ZRObsRenames::hasObsKeys(const QStringList &mainFolderPaths)
{
    for (const QString &path : manifestsOf(mainFolderPaths)) {
        if (!QFileInfo::exists(path))
            continue;
        const QJsonObject actions =
            ZRProfileManager::readProfile(path).object().value(QLatin1String("Actions")).toObject();
        for (auto it = actions.constBegin(); it != actions.constEnd(); ++it) {
            if (runsObsAction(it.value().toObject()))
                return true;
        }
    }
    return false;
}

QStringList ZRObsRenames::mainFoldersOfDevice(const QString &deviceModel)
{
    QStringList folders;
    const auto add = [&folders](const QString &path) {
        // Cleaned paths are compared, so "/p/a/" and "/p//a" are one folder and its manifests are
        // not handled twice.
        const QString clean = QDir::cleanPath(path);
        if (!path.isEmpty() && !folders.contains(clean))
            folders.append(clean);
    };
    const QList<ProfileInformation> listed =
        ZRProfileManager::instance()->getManifestProfileNameList().value(deviceModel);
    for (const ProfileInformation &entry : listed)
        add(entry.FolderPath);
    // Added last, so it only makes a difference when the device's list does not hold it already.
    add(ZRProfileManager::getCurrentMainZRProfilePath());
    return folders;
}

int ZRObsRenames::rewriteProfiles(const QStringList &mainFolderPaths, const QJsonArray &rules,
                                  const QString &oldName, const QString &newName)
{
    // An empty old name must not get through: a setting that is absent reads as empty text and
    // would match it, giving actions a key they never had.
    if (mainFolderPaths.isEmpty() || oldName.isEmpty() || oldName == newName)
        return 0;
    const QStringList manifests = manifestsOf(mainFolderPaths);

    ZRProfileManager *profiles = ZRProfileManager::instance();
    const QList<ProfileData> cached = profiles->cachedProfiles();
    int rewritten = 0;
    for (const QString &path : std::as_const(manifests)) {
        if (!QFileInfo::exists(path))
            continue;
        // Points into cached, which stays unchanged for the whole loop. A manifest found there is
        // edited from its cached content and saved through saveProfileData; others are read and
        // written by path.
        const ProfileData *record = nullptr;
        for (const ProfileData &profile : cached) {
            if (QDir::cleanPath(profile.ManifestPath) == QDir::cleanPath(path)) {
                record = &profile;
                break;
            }
        }
        QJsonObject manifest =
            record ? record->Manifest.object() : ZRProfileManager::readProfile(path).object();
        QJsonObject actions = manifest.value(QLatin1String("Actions")).toObject();
        // Counts the entries of Actions that changed, not the names replaced: a multi-action with
        // three renamed steps adds one. At zero the manifest is not written.
        int keys = 0;
        for (auto it = actions.begin(); it != actions.end(); ++it) {
            QJsonObject action = it.value().toObject();
            if (!rewriteAction(action, rules, oldName, newName))
                continue;
            it.value() = action;
            ++keys;
        }
        if (keys == 0)
            continue;
        manifest.insert(QStringLiteral("Actions"), actions);
        bool written = false;
        if (record) {
            ProfileData updated = *record;
            updated.Manifest = QJsonDocument(manifest);
            written = profiles->saveProfileData(updated);
        } else {
            written = ZRProfileManager::saveProfile(path, manifest);
        }
        // A failed write leaves the other manifests unaffected and its keys uncounted: with 3 keys
        // saved in one manifest and 2 failed in another, the result is 3.
        if (!written) {
            qWarning().noquote() << QStringLiteral("OBS rename: the keys of %1 could not be "
                                                   "rewritten")
                                        .arg(QDir::toNativeSeparators(path));
            continue;
        }
        rewritten += keys;
    }
    return rewritten;
}
