// Folder sub-profiles: making one with its back key, finding a folder's
// parent, deleting and copying folder trees, and removing a main profile.

#include "zrprofilemanager.h"

#include "utilities/resourcesfolder.h"
#include "utilities/utilities.h"
#include "zrprofilenames.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <tuple>

namespace {

// Creates, finds, copies and deletes the folders that open-folder actions lead to, and removes
// whole main profiles. A folder is tied to its parent only by its name in the settings of an
// action, so copying and deleting read each manifest and recurse into the folders it names. Both
// recursions carry a set of visited folders, which ends them when folders name each other in a
// ring. The entry points check their arguments and prepare the shared sets; the recursive methods
// then change the disk and m_cache together.
const char kBackToParentUUID[] = "com.vostrel.corvalinth.profile.backtoparent";

QString backImagePath()
{
    return ResourcesFolder::filePath(QStringLiteral(
        "plugins/com.vostrel.corvalinth.profile.backtoparent.sdPlugin/Images/btn_back@2x.png"));
}

// The folder names the open-folder actions of a manifest name, in key order.
QStringList openedFolders(const QJsonDocument &manifest)
{
    QStringList names;
    const QJsonObject actions = manifest.object().value(QLatin1String("Actions")).toObject();
    // Looks at the direct entries of "Actions" only, not at items inside a multi-action. A null
    // document or a missing "Actions" gives an empty list. A name used by two keys appears twice,
    // so callers must cope with repeats.
    for (auto it = actions.constBegin(); it != actions.constEnd(); ++it) {
        const QString name = ZRProfileNames::folderOpenedBy(it->toObject());
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

// Empties a folder, keeping the folder itself.
void emptyFolder(const QString &path)
{
    const QDir dir(path);
    // Hidden and System are needed to catch dot files and broken links, which entryList leaves out
    // by default and which would then stay behind in the folder.
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        std::ignore = Utilities::deleteFileOrFolder(dir.filePath(entry));
}

} // namespace

// The result is used as a key of "Actions". The identifier must match exactly, including case:
// "VXK620" gives "2,4", while a model not in the table gives "0,0".
QString ZRProfileManager::backKeyPosition(const QString &deviceModelId)
{
    static const QHash<QString, QString> positions = {
        {QStringLiteral("Corvalinth[K15V2]"), QStringLiteral("0,2")},
        {QStringLiteral("QuillRevaOne"), QStringLiteral("0,2")},
        {QStringLiteral("Q3"), QStringLiteral("0,2")},
        {QStringLiteral("ZM42"), QStringLiteral("0,2")},
        {QStringLiteral("Corvalinth[K15S]"), QStringLiteral("2,2")},
        {QStringLiteral("DV-B7703A"), QStringLiteral("2,2")},
        {QStringLiteral("VXK310"), QStringLiteral("2,2")},
        {QStringLiteral("VXK310E"), QStringLiteral("2,2")},
        {QStringLiteral("VXK310R"), QStringLiteral("2,2")},
        {QStringLiteral("TR270"), QStringLiteral("2,2")},
        {QStringLiteral("Corvalinth[K15M]"), QStringLiteral("4,1")},
        {QStringLiteral("VXK620"), QStringLiteral("2,4")},
    };
    return positions.value(deviceModelId, QStringLiteral("0,0"));
}

// Returns a record with an empty FolderName on failure. The caller still has to store an action
// that names the new folder: until one does, sweepUnreachedFolders counts it as unreached and may
// delete it.
ProfileData ZRProfileManager::createFolderActionProfile(const QString &deviceModelId,
                                                        const QString &mainFolderName)
{
    assertGuiThread("createFolderActionProfile");
    if (mainFolderName.isEmpty() || !mainFolderName.endsWith(ZRProfileNames::profileSuffix())) {
        qCritical().noquote() << QStringLiteral("配置文件夹路径为空的！") << mainFolderName;
        return ProfileData();
    }
    const QString profiles = readySubProfilesFolder(mainFolderName);
    if (profiles.isEmpty())
        return ProfileData();
    // The new folder's "Images" is empty, so any drawn name is free there.
    const QString imageName = ZRProfileNames::drawImageName(QStringLiteral("png"));
    // The state refers to the picture by the same name that buildSubProfile gives the copied file
    // below; the two must stay equal or the back key loses its picture.
    const StatesData state(imageName, QString(), QString(), QString(), true, QString(), QString(),
                           QString(), QString(), 8, false);
    // The back action names no folder. Its parent is therefore not recorded in the new manifest
    // and has to be searched for, as getFolderProfileData does.
    const QJsonObject back = prepareActionJsonObject(
        QStringLiteral("Open Folder"), {SettingsData(QStringLiteral("ProfileUUID"), QString())}, 0,
        state, QLatin1String(kBackToParentUUID));
    QJsonObject manifest = subProfileManifest(deviceModelId);
    manifest.insert(QStringLiteral("Actions"), QJsonObject{{backKeyPosition(deviceModelId), back}});

    // buildSubProfile fills the folder under a hidden name and renames it last, so only a complete
    // folder gets into the cache. A picture that cannot be copied is merely logged there and does
    // not stop the creation.
    const ProfileData folder = buildSubProfile(profiles, manifest, backImagePath(), imageName);
    if (!folder.FolderName.isEmpty())
        m_cache.put(folder);
    return folder;
}

// The record returned is that of the parent, not of folderName itself. When the cache finds no
// parent, the result is an empty record, so callers should test a field such as FolderName.
ProfileData ZRProfileManager::getFolderProfileData(const QString &folderName,
                                                   const QString &mainFolderPath) const
{
    ProfileData parent;
    if (!m_cache.findParent(folderName, mainFolderPath, &parent)) {
        qCritical().noquote() << "Can not find profile" << folderName << mainFolderPath;
        return ProfileData();
    }
    return parent;
}

bool ZRProfileManager::deleteFolderActionProfile(const QString &folderName)
{
    assertGuiThread("deleteFolderActionProfile");
    const QString mainPath = getCurrentMainZRProfilePath();
    if (folderName.isEmpty() || mainPath.isEmpty())
        return false;
    // A folder key never names a page: a page's folder is not deleted, as
    // the folder itself or as one nested in it.
    const QJsonObject pages = getProfilePages(getCurrentMainZRProfileName(), mainPath);
    // pageNamesOf expects a whole main manifest, hence the wrapping under "Pages". Its names then
    // count as already visited, which makes deleteFolderTree stop at each of them. It reads the
    // list from index 1, so the first entry is not among them.
    QSet<QString> visited = pageNamesOf(QJsonObject{{QStringLiteral("Pages"), pages}});
    if (visited.contains(folderName)) {
        qCritical().noquote() << "A folder key names a page; the page is kept:" << folderName;
        return false;
    }
    return deleteFolderTree(mainPath, folderName, visited);
}

// Returns false when the folder cannot be resolved, is no directory or was visited before. Once
// past these checks it returns true, even if files were left behind, which is only logged. The
// results for nested folders are ignored.
bool ZRProfileManager::deleteFolderTree(const QString &mainFolderPath, const QString &folderName,
                                        QSet<QString> &visited)
{
    const QString folderPath = resolveSubProfileFolder(mainFolderPath, folderName);
    if (folderPath.isEmpty() || !QFileInfo(folderPath).isDir() || visited.contains(folderName))
        return false;
    // Marked before the recursion: if A opens B and B opens A, then A goes, B goes, and the second
    // visit to A returns at once.
    visited.insert(folderName);

    // Nested folders are found in the cache, or on disk when not cached.
    ProfileData profile;
    QJsonDocument manifest;
    if (m_cache.find(folderName, folderPath, &profile))
        manifest = profile.Manifest;
    else if (QFileInfo::exists(
                 ZRProfileNames::joinPath(folderPath, ZRProfileNames::manifestFileName())))
        manifest =
            readProfile(ZRProfileNames::joinPath(folderPath, ZRProfileNames::manifestFileName()));
    // Must be collected before the folder is removed, as the manifest that names the nested
    // folders goes with it.
    const QStringList nested = openedFolders(manifest);

    // The folder leaves its name in one step, for a name the next start
    // sweeps, and is removed under that name: a program ended in the middle
    // leaves no half-removed folder under the name a key gives.
    const QString going = buildingPath(QFileInfo(folderPath).path(), folderName);
    // A leftover from an earlier removal would make the rename fail, since a directory cannot be
    // renamed onto one that has content.
    if (QFileInfo::exists(going))
        std::ignore = Utilities::deleteFileOrFolder(going);
    // If the rename fails, the folder is deleted under its own name instead.
    const QString removed = QDir().rename(folderPath, going) ? going : folderPath;
    if (!Utilities::deleteFileOrFolder(removed))
        qCritical().noquote() << "Folder could not be removed completely:" << removed;
    m_cache.remove(folderName, folderPath);
    // Nested folders are resolved against the main profile, not inside the folder just removed, so
    // each needs its own deletion.
    for (const QString &name : nested)
        deleteFolderTree(mainFolderPath, name, visited);
    return true;
}

// The target folder must already exist. After a failure in the copying it is emptied completely,
// including anything it held before the call, so it should be a freshly made folder.
bool ZRProfileManager::pasteFolderActionZRProfile(const QString &sourceMainPath,
                                                  const QString &sourceFolderName,
                                                  const QString &targetMainPath,
                                                  const QString &targetFolderName)
{
    assertGuiThread("pasteFolderActionZRProfile");
    if (sourceMainPath.isEmpty() || sourceFolderName.isEmpty() || targetMainPath.isEmpty() ||
        targetFolderName.isEmpty())
        return false;
    if (!m_list.isMainProfilePath(sourceMainPath) || !m_list.isMainProfilePath(targetMainPath)) {
        qCritical().noquote() << "Paste refused, not a main profile folder:" << sourceMainPath
                              << targetMainPath;
        return false;
    }
    const QString target = resolveSubProfileFolder(targetMainPath, targetFolderName);
    if (target.isEmpty() || !QFileInfo(target).isDir())
        return false;

    // These four are shared by the whole recursion: the sources being copied at the moment, the
    // identifiers handed out so far, and the folders and cache records made, which the undo below
    // needs.
    QSet<QString> visitedSources;
    QSet<QString> newIDs;
    QStringList madeFolders;
    QList<ProfileData> madeRecords;
    if (pasteFolderTree(sourceMainPath, sourceFolderName, targetMainPath, targetFolderName,
                        visitedSources, newIDs, madeFolders, madeRecords))
        return true;

    // Undo what this paste made; the target folder itself belongs to the caller.
    for (const ProfileData &record : std::as_const(madeRecords))
        m_cache.remove(record.FolderName, record.FolderPath);
    for (const QString &folder : std::as_const(madeFolders))
        std::ignore = Utilities::deleteFileOrFolder(folder);
    emptyFolder(target);
    qCritical().noquote() << "Folder paste failed, nothing of it was kept:" << target;
    return false;
}

// Copies within the current main profile, which serves as both source and target.
bool ZRProfileManager::pasteFolderActionZRProfile(const QString &sourceFolderName,
                                                  const QString &targetFolderName)
{
    const QString mainPath = getCurrentMainZRProfilePath();
    if (sourceFolderName.isEmpty() || targetFolderName.isEmpty() || mainPath.isEmpty())
        return false;
    return pasteFolderActionZRProfile(mainPath, sourceFolderName, mainPath, targetFolderName);
}

// Copies depth first: nested folders are finished before this folder's own files and manifest are
// written, so a stored manifest names only folders that were copied. On false, partial results
// stay in place and the caller must undo them through madeFolders and madeRecords.
bool ZRProfileManager::pasteFolderTree(const QString &sourceMainPath,
                                       const QString &sourceFolderName,
                                       const QString &targetMainPath,
                                       const QString &targetFolderName,
                                       QSet<QString> &visitedSources, QSet<QString> &newIDs,
                                       QStringList &madeFolders, QList<ProfileData> &madeRecords)
{
    const QString source = resolveSubProfileFolder(sourceMainPath, sourceFolderName);
    const QString target = resolveSubProfileFolder(targetMainPath, targetFolderName);
    if (source.isEmpty() || target.isEmpty() || visitedSources.contains(source))
        return false;
    visitedSources.insert(source);
    const QString sourceManifest =
        ZRProfileNames::joinPath(source, ZRProfileNames::manifestFileName());
    if (!QFileInfo(source).isDir() || !QFileInfo::exists(sourceManifest) ||
        !QFileInfo(target).isDir())
        return false;

    ProfileData record;
    // The manifest to rewrite comes from the cache, although the file must exist too; a folder the
    // cache cannot supply is not copied.
    if (!m_cache.find(sourceFolderName, source, &record) || record.Manifest.isEmpty()) {
        qCritical().noquote() << "Can not find profile" << source;
        return false;
    }
    QJsonObject manifest = record.Manifest.object();
    QJsonObject actions = manifest.value(QLatin1String("Actions")).toObject();
    // cleanPath drops a trailing slash; without it, fileName() of a path such as "/a/b/" would be
    // empty instead of "b".
    const QString targetMainName = QFileInfo(QDir::cleanPath(targetMainPath)).fileName();
    const QStringList keys = actions.keys();
    for (const QString &key : keys) {
        QJsonObject action = actions.value(key).toObject();
        // Identifiers given out during this paste are not in the cache until their manifest is
        // committed, so they are passed along to keep the new ones distinct.
        QString id = m_cache.uniqueActionID(newIDs);
        newIDs.insert(id);
        action.insert(QStringLiteral("ActionID"), id);

        const QString uuid = action.value(QLatin1String("UUID")).toString();
        if (uuid == QLatin1String(ZRProfileNames::kOpenFolderActionUUID)) {
            QJsonObject settings = action.value(QLatin1String("Settings")).toObject();
            const QString nested = settings.value(QLatin1String("ProfileUUID")).toString();
            if (!nested.isEmpty()) {
                const QString newName = getNewZRProfileName(targetMainName);
                if (newName.isEmpty())
                    return false;
                // Noted before the recursion, so that the folder is also removed when the copy
                // fails halfway inside it.
                madeFolders.append(
                    ZRProfileNames::joinPath(subProfilesPath(targetMainPath), newName));
                if (!pasteFolderTree(sourceMainPath, nested, targetMainPath, newName,
                                     visitedSources, newIDs, madeFolders, madeRecords))
                    return false;
                // The copied key must open the copied folder. Settings, action and actions are all
                // copies, so each has to be put back into its holder for the new name to reach the
                // manifest.
                settings.insert(QStringLiteral("ProfileUUID"), newName);
                action.insert(QStringLiteral("Settings"), settings);
            }
        } else if (ActionData::isMultiActionUUID(uuid)) {
            // The items of a multi-action have identifiers of their own, which are renewed just
            // like that of the action around them.
            QJsonArray items = action.value(QLatin1String("Actions")).toArray();
            for (qsizetype i = 0; i < items.size(); ++i) {
                QJsonObject item = items.at(i).toObject();
                id = m_cache.uniqueActionID(newIDs);
                newIDs.insert(id);
                item.insert(QStringLiteral("ActionID"), id);
                items.replace(i, item);
            }
            action.insert(QStringLiteral("Actions"), items);
        }
        actions.insert(key, action);
    }
    manifest.insert(QStringLiteral("Actions"), actions);

    // The files go before the manifest, so the rewritten manifest is written last and the source's
    // version cannot replace it.
    if (!Utilities::copyDirectoryFiles(source, target, false)) {
        qCritical().noquote() << "Files of the folder could not be copied:" << source << target;
        return false;
    }
    // Only the name and the two paths differ from the source's record; the other fields carry
    // over.
    ProfileData copy = record;
    copy.FolderName = targetFolderName;
    copy.FolderPath = target;
    copy.ManifestPath = ZRProfileNames::joinPath(target, ZRProfileNames::manifestFileName());
    if (!commitProfile(copy, manifest))
        return false;
    madeRecords.append(copy);
    // Two keys that open the same folder B therefore give two separate copies of B, whereas A
    // opening B opening A fails the whole paste.
    visitedSources.remove(source); // only a folder inside itself is refused
    return true;
}

bool ZRProfileManager::deleteProfile(const QString &mainFolderName)
{
    assertGuiThread("deleteProfile");
    if (mainFolderName.isEmpty())
        return false;
    const QString mainPath = resolveMainProfileFolder(mainFolderName);
    if (mainPath.isEmpty() || !QFileInfo(mainPath).isDir())
        return false;
    const QString profiles = subProfilesPath(mainPath);
    // Listed before anything is deleted, because the folder names on disk tell which sub-profile
    // records to drop from the cache.
    const QStringList subFolders = QDir(profiles).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &sub : subFolders)
        m_cache.remove(sub, ZRProfileNames::joinPath(profiles, sub));
    // A profile missing from the cache is logged but still deleted from disk.
    if (!m_cache.remove(mainFolderName, mainPath))
        qCritical().noquote() << "Can not find profile" << mainPath;
    // The cache records are already gone at this point, so false here means that files may remain
    // while the cache no longer knows the profile.
    if (!Utilities::deleteFileOrFolder(mainPath)) {
        qCritical().noquote() << "Profile folder could not be removed completely:" << mainPath;
        return false;
    }
    return true;
}
