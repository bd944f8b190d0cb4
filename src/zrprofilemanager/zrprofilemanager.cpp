/*
 * Creates, loads, saves and switches profiles, joining the folders on disk with the cache of full
 * records and the list of main profiles. loadAllProfiles fills both at the start; after that
 * loadCurrentProfileData or switchProfile picks the profile to show and makes a new one where none
 * fits. Edits go through commitProfile, which writes the manifest first and updates the cache only
 * when that worked, so memory does not run ahead of the disk. Names from outside become paths
 * through the resolve functions, which give an empty path for a name they turn down.
 */
#include "zrprofilemanager.h"

#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrmanifestfile.h"
#include "zrprofilenames.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <tuple>

namespace {

// Written under the key "DeviceModel" of every manifest made here, whatever the device. The
// identifier that tells devices apart goes under "DeviceUUID".
const char kDeviceModel[] = "20GBA9901";
const char kVersion[] = "1.0";

QString manifestPathOf(const QString &folderPath)
{
    return ZRProfileNames::joinPath(folderPath, ZRProfileNames::manifestFileName());
}

bool makeFolder(const QString &path)
{
    // Creates one level only, so the parent must exist. A folder already there counts as success.
    if (QFileInfo(path).isDir() || QDir().mkdir(path))
        return true;
    qCritical().noquote() << QStringLiteral("无法创建文件夹：") << path;
    return false;
}

// Copies the manifest's main keys into the fields of the record. A missing key or one of another
// type gives an empty string, and angle 0, so fields from an earlier manifest do not survive. The
// fields are not kept in step afterwards: whoever changes the manifest sets them too.
void fillFromManifest(ProfileData &profile)
{
    const QJsonObject object = profile.Manifest.object();
    profile.DeviceModel = object.value(QLatin1String("DeviceModel")).toString();
    profile.DeviceUUID = object.value(QLatin1String("DeviceUUID")).toString();
    profile.Name = object.value(QLatin1String("Name")).toString();
    profile.Version = object.value(QLatin1String("Version")).toString();
    profile.ThemeBackground = object.value(QLatin1String("ThemeBackground")).toString();
    profile.ThemeBackgroundCover = object.value(QLatin1String("ThemeBackgroundCover")).toString();
    profile.ThemeBackgroundRotateAngle =
        object.value(QLatin1String("ThemeBackgroundRotateAngle")).toInt(0);
}

} // namespace

ZRProfileManager *ZRProfileManager::instancePointer = nullptr;

ZRProfileManager::ZRProfileManager(QObject *parent) : QObject(parent)
{
    // Registered by name so that queued signals can carry these types between threads.
    qRegisterMetaType<ProfileInformation>("ProfileInformation");
    qRegisterMetaType<ActionData>("ActionData");
}

ZRProfileManager::~ZRProfileManager()
{
    // Imports must have ended before the cache and the list they may work with are destroyed.
    waitForImports();
}

ZRProfileManager *ZRProfileManager::instance()
{
    if (!instancePointer)
        instancePointer = new ZRProfileManager();
    return instancePointer;
}

void ZRProfileManager::release()
{
    delete instancePointer;
    // Reset so that the next call of instance creates a new manager instead of returning the
    // deleted one.
    instancePointer = nullptr;
}

void ZRProfileManager::assertGuiThread(const char *where)
{
#ifndef QT_NO_DEBUG
    // Checked in debug builds only. Without an application object there is no GUI thread to
    // compare with, and the check passes.
    const QCoreApplication *app = QCoreApplication::instance();
    Q_ASSERT_X(!app || QThread::currentThread() == app->thread(), where,
               "manifests are written on the GUI thread");
#else
    Q_UNUSED(where)
#endif
}

// ---- Paths of outside names ----

QString ZRProfileManager::subProfilesPath(const QString &mainFolderPath)
{
    return ZRProfileNames::joinPath(mainFolderPath, ZRProfileNames::subProfilesFolder());
}

// Accepts a single folder name with the profile suffix. Ruling out both kinds of slash keeps the
// result directly under the profiles root on every platform, and ruling out a leading dot keeps
// hidden folders from being addressed as profiles. The folder need not exist.
QString ZRProfileManager::resolveMainProfileFolder(const QString &mainFolderName)
{
    if (!mainFolderName.endsWith(ZRProfileNames::profileSuffix()) ||
        mainFolderName.contains(QLatin1Char('/')) || mainFolderName.contains(QLatin1Char('\\')) ||
        mainFolderName.startsWith(QLatin1Char('.'))) {
        qCritical().noquote() << "Not a main profile folder name:" << mainFolderName;
        return QString();
    }
    return ZRProfileNames::joinPath(Utilities::getCorvalinthProfilePath(), mainFolderName);
}

QString ZRProfileManager::readySubProfilesFolder(const QString &mainFolderName)
{
    const QString mainPath = resolveMainProfileFolder(mainFolderName);
    if (mainPath.isEmpty())
        return QString();
    const QString profiles = subProfilesPath(mainPath);
    // Only the last level is created, so a main profile that does not exist gives a failure here
    // and not a new, empty main folder.
    if (!QFileInfo(profiles).isDir() && !QDir().mkdir(profiles)) {
        qCritical().noquote() << QStringLiteral("无法创建文件夹：") << profiles;
        return QString();
    }
    return profiles;
}

QString ZRProfileManager::resolveSubProfileFolder(const QString &mainFolderPath,
                                                  const QString &name)
{
    if (mainFolderPath.isEmpty() || !ZRProfileNames::isSubProfileFolderName(name)) {
        qCritical().noquote() << "Not a sub-profile folder name:" << name;
        return QString();
    }
    const QString parent = subProfilesPath(mainFolderPath);
    const QString path = ZRProfileNames::joinPath(parent, name);
    // A folder that exists must really lie there, not behind a link elsewhere.
    const QFileInfo info(path);
    if (info.exists()) {
        const QString canonicalParent = QFileInfo(parent).canonicalFilePath();
        // Both paths are resolved before comparing, so a link higher up affects both alike. If the
        // folder itself leads to another place, its resolved path differs from the resolved parent
        // plus name and it is turned down. A folder that does not exist yet passes with its plain
        // path.
        const QString canonical = info.canonicalFilePath();
        if (info.isSymLink() || canonicalParent.isEmpty() ||
            canonical != QDir(canonicalParent).filePath(name)) {
            qCritical().noquote() << "Sub-profile folder outside its main profile:" << path;
            return QString();
        }
    }
    return path;
}

// ---- Folders and manifests ----

QString ZRProfileManager::getNewZRProfileName(const QString &mainFolderName)
{
    const QString root = Utilities::getCorvalinthProfilePath();
    QString parent = root;
    // Only the root is created on demand. For a sub-profile the parent folder must already be
    // there, as readySubProfilesFolder leaves it; otherwise the first attempt fails.
    if (mainFolderName.isEmpty() && !QFileInfo(root).isDir() && !QDir().mkpath(root)) {
        qCritical().noquote() << QStringLiteral("无法创建文件夹：") << root;
        return QString();
    }
    if (!mainFolderName.isEmpty()) {
        const QString main = resolveMainProfileFolder(mainFolderName);
        if (main.isEmpty())
            return QString();
        parent = subProfilesPath(main);
    }
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QString name = ZRProfileNames::drawFolderIdentifier();
        const QString candidate = ZRProfileNames::joinPath(parent, name);
        // The root is checked for sub-profiles too, so a new sub-profile does not get the name of
        // an existing main folder.
        if (QFileInfo::exists(ZRProfileNames::joinPath(root, name)) || QFileInfo::exists(candidate))
            continue;
        if (QDir().mkdir(candidate))
            return name;
        // When the folder exists although creating it failed, someone else made it since the test
        // above, and another name is drawn. When it does not exist, the cause is the disk or the
        // rights, and further names would fail as well.
        if (!QFileInfo::exists(candidate)) {
            qCritical().noquote() << QStringLiteral("无法创建配置文件夹：") << candidate;
            return QString();
        }
    }
    qCritical().noquote() << QStringLiteral("无法创建配置文件夹：") << parent;
    return QString();
}

QString ZRProfileManager::getCustomImagesName(const QString &suffix)
{
    // The name is checked against the images of the profile shown, so setCurrentProfile must have
    // run. Nothing is created: the name is free only until a file of that name is written.
    const QString images = ZRProfileNames::joinPath(m_currentPath, ZRProfileNames::imagesFolder());
    QString name;
    do {
        name = ZRProfileNames::drawImageName(suffix);
    } while (QFileInfo::exists(ZRProfileNames::joinPath(images, name)));
    return name;
}

// Gives an empty record on failure, so callers test FolderName. Until finishBuilding has succeeded
// neither the list nor the cache knows the profile, and each failure after the first folder is
// made deletes the unfinished folder.
ProfileData ZRProfileManager::createProfile(const QString &deviceModelId)
{
    assertGuiThread("createProfile");
    if (!Utilities::isSoftwareSupportDevice(deviceModelId))
        return ProfileData();
    const QString root = Utilities::getCorvalinthProfilePath();
    if (!QFileInfo(root).isDir() && !QDir().mkpath(root)) {
        qCritical().noquote() << QStringLiteral("无法创建文件夹：") << root;
        return ProfileData();
    }
    // Built under a hidden name: a folder of the root is always complete.
    const QString folderName = drawFreeFolderName(QString());
    if (folderName.isEmpty())
        return ProfileData();
    const QString folderPath = ZRProfileNames::joinPath(root, folderName);
    const QString building = buildingPath(root, folderName);
    // The outer folder comes first, as the other two are created inside it and makeFolder creates
    // no parents.
    if (!makeFolder(building) || !makeFolder(subProfilesPath(building)) ||
        !makeFolder(ZRProfileNames::joinPath(building, ZRProfileNames::imagesFolder()))) {
        std::ignore = Utilities::deleteFileOrFolder(building);
        return ProfileData();
    }

    ProfileData profile;
    profile.FolderName = folderName;
    profile.FolderPath = folderPath;
    // The record carries the final paths from the start, while the manifest below is written into
    // the folder under construction.
    profile.ManifestPath = manifestPathOf(folderPath);
    profile.DeviceModel = QLatin1String(kDeviceModel);
    profile.DeviceUUID = deviceModelId;
    // The name is chosen before the profile is listed; afterwards its own entry would make the
    // name count as taken.
    profile.Name = m_list.newName(deviceModelId);
    profile.Version = QLatin1String(kVersion);

    QJsonObject manifest;
    manifest.insert(QStringLiteral("Actions"), QJsonObject());
    manifest.insert(QStringLiteral("DeviceModel"), profile.DeviceModel);
    manifest.insert(QStringLiteral("DeviceUUID"), profile.DeviceUUID);
    manifest.insert(QStringLiteral("Name"), profile.Name);
    manifest.insert(QStringLiteral("Version"), profile.Version);
    // The theme keys are written for this device only. fillFromManifest reads their absence as
    // empty strings and angle 0.
    if (deviceModelId == QLatin1String("Corvalinth[K18]")) {
        manifest.insert(QStringLiteral("ThemeBackground"), QString());
        manifest.insert(QStringLiteral("ThemeBackgroundCover"), QString());
        manifest.insert(QStringLiteral("ThemeBackgroundRotateAngle"), 0);
    }
    if (!ZRManifestFile::write(manifestPathOf(building), manifest) ||
        !finishBuilding(building, folderPath)) {
        std::ignore = Utilities::deleteFileOrFolder(building);
        return ProfileData();
    }
    profile.Manifest = QJsonDocument(manifest);
    // Listed under deviceModelId, the value the manifest holds as "DeviceUUID", not under the
    // fixed "DeviceModel". loadAllProfiles does the same, so a profile stays in the same list
    // after a restart.
    m_list.insert(
        ProfileInformation(folderName, folderPath, deviceModelId, profile.Name, QString()));
    m_cache.put(profile);
    return profile;
}

QJsonDocument ZRProfileManager::readProfile(const QString &manifestPath)
{
    return ZRManifestFile::read(manifestPath);
}

// Writes the file only. A cached record keeps its old manifest; commitProfile does both.
bool ZRProfileManager::saveProfile(const QString &manifestPath, const QJsonObject &manifest)
{
    assertGuiThread("saveProfile");
    return ZRManifestFile::write(manifestPath, manifest);
}

bool ZRProfileManager::saveProfile(const QString &manifestPath, const QJsonDocument &manifest)
{
    return saveProfile(manifestPath, manifest.object());
}

void ZRProfileManager::debugProfileData(const ProfileData &profile)
{
    const QList<ActionData> actions = profile.getActionDataList();
    Q_UNUSED(actions)
}

// ---- Cache ----

ProfileData ZRProfileManager::getProfileData(const QString &name, const QString &path) const
{
    ProfileData profile;
    if (!m_cache.find(name, path, &profile)) {
        qCritical().noquote() << "Can not find profile" << name << path;
        return ProfileData();
    }
    return profile;
}

void ZRProfileManager::addTemporaryProfileData(const ProfileData &profile)
{
    m_cache.put(profile);
}

bool ZRProfileManager::removeTemporaryProfileData(const ProfileData &profile)
{
    return m_cache.remove(profile.FolderName, profile.FolderPath);
}

bool ZRProfileManager::removeTemporaryProfileData(const QString &name, const QString &path)
{
    return m_cache.remove(name, path);
}

// The document inside the record is what gets written. Changed fields such as Name reach the file
// only if the caller has put them into that document.
bool ZRProfileManager::saveProfileData(const ProfileData &profile)
{
    return commitProfile(profile, profile.Manifest.object());
}

QList<ProfileData> ZRProfileManager::cachedProfiles() const
{
    return m_cache.snapshot();
}

bool ZRProfileManager::commitProfile(ProfileData profile, const QJsonObject &manifest)
{
    assertGuiThread("commitProfile");
    // The write comes before the cache, so after a failure the cache still holds what the file
    // holds. Only the document is replaced; the other fields are cached as the caller passed them.
    if (profile.ManifestPath.isEmpty() || !ZRManifestFile::write(profile.ManifestPath, manifest))
        return false;
    profile.Manifest = QJsonDocument(manifest);
    m_cache.put(profile);
    return true;
}

// Works for a new sub-profile and for an existing one, whose record is replaced. Only the folder
// name, the paths and the document are set; name and device stay in the manifest. An empty record
// tells of a failed write.
ProfileData ZRProfileManager::writeSubProfile(const QString &folderName, const QString &folderPath,
                                              const QJsonObject &manifest)
{
    ProfileData profile;
    profile.FolderName = folderName;
    profile.FolderPath = folderPath;
    profile.ManifestPath = manifestPathOf(folderPath);
    if (!commitProfile(profile, manifest))
        return ProfileData();
    // commitProfile received a copy, so the local record needs its document set as well before it
    // is returned.
    profile.Manifest = QJsonDocument(manifest);
    return profile;
}

QJsonObject ZRProfileManager::subProfileManifest(const QString &deviceModelId)
{
    // The "Name" of a sub-profile starts empty, and the theme keys are left out.
    QJsonObject manifest;
    manifest.insert(QStringLiteral("Actions"), QJsonObject());
    manifest.insert(QStringLiteral("DeviceModel"), QLatin1String(kDeviceModel));
    manifest.insert(QStringLiteral("DeviceUUID"), deviceModelId);
    manifest.insert(QStringLiteral("Name"), QString());
    manifest.insert(QStringLiteral("Version"), QLatin1String(kVersion));
    return manifest;
}

// ---- The profile shown ----

void ZRProfileManager::setCurrentProfile(const QString &name, const QString &path)
{
    m_currentName = name;
    m_currentPath = path;
    m_currentManifestPath = path + QLatin1Char('/') + ZRProfileNames::manifestFileName();
}

// Asks the stored configuration of the current device, not m_currentName. The call fills name and
// path together, so the path is fetched and dropped.
QString ZRProfileManager::getCurrentMainZRProfileName()
{
    QString name;
    QString path;
    std::ignore = Utilities::getDeviceConfig(Utilities::getCurrentDevice(), name, path);
    return name;
}

QString ZRProfileManager::getCurrentMainZRProfilePath()
{
    QString name;
    QString path;
    std::ignore = Utilities::getDeviceConfig(Utilities::getCurrentDevice(), name, path);
    return path;
}

// Settles on a device, then on a profile for it: the stored one if its folder exists, else the
// first listed, else a new one. The result is an empty document when there is no device, no
// profile could be made or the manifest could not be read.
QJsonDocument ZRProfileManager::loadCurrentProfileData()
{
    QString device = Utilities::getCurrentDevice();
    QString name;
    QString path;
    if (Utilities::isSoftwareSupportDevice(device)) {
        std::ignore = Utilities::getDeviceConfig(device, name, path);
    } else {
        // name and path stay empty on this branch, so the default device goes on to the first
        // listed profile or a new one.
        device =
            Utilities::getDeviceByDeviceInfoName(ZRCoreConfiguration::getSupportedDefaultDevice());
        Utilities::saveCurrentDevice(device);
    }
    if (device.isEmpty())
        return QJsonDocument();

    if (!name.isEmpty() && !path.isEmpty() && QFileInfo::exists(path)) {
        setCurrentProfile(name, path);
    } else {
        // The stale entry is cleared first, so if no profile can be made the configuration does
        // not keep pointing to a missing folder.
        Utilities::saveDeviceConfig(device, QString(), QString());
        const QList<ProfileInformation> list = m_list.ofDevice(device);
        if (list.isEmpty()) {
            const ProfileData made = createProfile(device);
            if (made.FolderName.isEmpty()) {
                qCritical().noquote() << "No profile could be made for" << device;
                setCurrentProfile(QString(), QString());
                return QJsonDocument();
            }
            name = made.FolderName;
            path = made.FolderPath;
        } else {
            // After the start the list follows the scan order, so where birth times are known the
            // first entry is the device's oldest profile.
            name = list.first().FolderName;
            path = list.first().FolderPath;
        }
        Utilities::saveDeviceConfig(device, name, path);
        setCurrentProfile(name, path);
    }
    return readProfile(m_currentManifestPath);
}

// name and path go in as the wanted profile and are changed only when a new one is made in its
// place. On failure the caller gets the record of the profile already shown, and neither the
// current profile nor the stored configuration changes.
ProfileData ZRProfileManager::switchProfile(const QString &deviceModelId, QString &name,
                                            QString &path)
{
    ProfileData shown; // stays empty when the profile shown is not cached
    (void)m_cache.find(m_currentName, m_currentPath, &shown);

    if (!name.isEmpty() && !path.isEmpty() && QFileInfo::exists(path)) {
        ProfileData profile;
        // A folder that exists but has no usable manifest ends the switch here. Going on would
        // create a new profile and store it in place of one whose folder is still on disk.
        if (!m_cache.find(name, path, &profile) || profile.Manifest.isEmpty()) {
            qCritical().noquote() << "Profile exists but could not be read, it stays as it is:"
                                  << path;
            return shown;
        }
        // A profile of another device is not shown. The code falls through and makes a new one for
        // deviceModelId, as it does for an empty name or a missing folder.
        if (profile.Manifest.object().value(QLatin1String("DeviceUUID")).toString() ==
            deviceModelId) {
            Utilities::saveDeviceConfig(deviceModelId, profile.FolderName, profile.FolderPath);
            setCurrentProfile(profile.FolderName, profile.FolderPath);
            return profile;
        }
    }

    const ProfileData made = createProfile(deviceModelId);
    if (made.FolderName.isEmpty()) {
        qCritical().noquote() << "No profile could be made for" << deviceModelId;
        return shown;
    }
    name = made.FolderName;
    path = made.FolderPath;
    Utilities::saveDeviceConfig(deviceModelId, name, path);
    setCurrentProfile(made.FolderName, made.FolderPath);
    return made;
}

// ---- Loading ----

void ZRProfileManager::translateDefaultName(ProfileData &profile)
{
    if (!Utilities::isDefaultSceneName(profile.Name))
        return;
    const QString current = Utilities::getCurrentLanguageDefaultSceneName();
    if (profile.Name == current)
        return;
    QJsonObject manifest = profile.Manifest.object();
    manifest.insert(QStringLiteral("Name"), current);
    if (!ZRManifestFile::write(profile.ManifestPath, manifest))
        return; // the old name stays, in the file and here
    // Field and document change only after the write, so the cached record agrees with the file
    // either way.
    profile.Name = current;
    profile.Manifest = QJsonDocument(manifest);
}

// Brings one main profile and its sub-profiles into the cache; the list of main profiles is left
// to the caller. A name turned down gives an empty record, while a missing manifest gives one with
// its paths set and an empty document.
ProfileData ZRProfileManager::loadProfile(const QString &folderName)
{
    if (folderName.isEmpty() || !folderName.endsWith(ZRProfileNames::profileSuffix())) {
        qCritical().noquote() << QStringLiteral("无法识别当前配置文件") << folderName;
        return ProfileData();
    }
    const QString folderPath = resolveMainProfileFolder(folderName);
    if (folderPath.isEmpty())
        return ProfileData();
    ProfileData profile;
    profile.FolderName = folderName;
    profile.FolderPath = folderPath;
    profile.ManifestPath = manifestPathOf(folderPath);
    if (QFileInfo::exists(profile.ManifestPath)) {
        profile.Manifest = readProfile(profile.ManifestPath);
        if (!profile.Manifest.isEmpty()) {
            fillFromManifest(profile);
            translateDefaultName(profile);
        }
        // Cached even when the manifest could not be parsed, with an empty document. switchProfile
        // recognises such a profile by that and leaves its folder alone.
        m_cache.put(profile);
    }
    const QDir profiles(subProfilesPath(folderPath));
    if (profiles.exists()) {
        const QStringList subFolders =
            profiles.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QString &sub : subFolders) {
            // Each sub-profile is cached by the call itself, so its result is not needed. This
            // happens even if the main manifest is missing.
            if (sub.endsWith(ZRProfileNames::profileSuffix()))
                loadFolderActionProfile(folderName, sub);
        }
    }
    return profile;
}

ProfileData ZRProfileManager::loadFolderActionProfile(const QString &mainFolderName,
                                                      const QString &subFolderName)
{
    if (mainFolderName.isEmpty() || subFolderName.isEmpty() ||
        !mainFolderName.endsWith(ZRProfileNames::profileSuffix()) ||
        !subFolderName.endsWith(ZRProfileNames::profileSuffix())) {
        qCritical().noquote() << QStringLiteral("无法识别当前配置文件") << mainFolderName
                              << subFolderName;
        return ProfileData();
    }
    const QString mainPath = resolveMainProfileFolder(mainFolderName);
    if (mainPath.isEmpty())
        return ProfileData();
    // Name and device fields stay empty, as in writeSubProfile; for a sub-profile they are read
    // from its document.
    ProfileData profile;
    profile.FolderName = subFolderName;
    profile.FolderPath = ZRProfileNames::joinPath(subProfilesPath(mainPath), subFolderName);
    profile.ManifestPath = manifestPathOf(profile.FolderPath);
    if (QFileInfo::exists(profile.ManifestPath)) {
        profile.Manifest = readProfile(profile.ManifestPath);
        m_cache.put(profile);
    }
    return profile;
}

// Returns the number of main profiles with a usable manifest. Each main record is cached directly
// before its sub-profiles, and main profiles are listed in the order of the scan.
int ZRProfileManager::loadAllProfiles()
{
    // Loading can write too: translateDefaultName rewrites a manifest whose default name is in
    // another language.
    assertGuiThread("loadAllProfiles");
    // Every folder is listed once and every manifest read once: the same
    // reading serves the sweep of what interrupted work left and the cache.
    sweepProfilesRoot();
    const QString root = Utilities::getCorvalinthProfilePath();
    const QString &suffix = ZRProfileNames::profileSuffix();
    int loaded = 0;
    const QStringList names = ZRProfileList::scanMainFolders(root);
    for (const QString &name : names) {
        MainFolderContents contents = readMainFolder(ZRProfileNames::joinPath(root, name));
        // Runs before the records are made, so that the loop over the sub-folders below works on
        // the contents as the sweep leaves them.
        sweepUnreachedFolders(contents);

        ProfileData profile;
        profile.FolderName = name;
        profile.FolderPath = contents.path;
        profile.ManifestPath = manifestPathOf(contents.path);
        if (contents.hasManifest) {
            profile.Manifest = contents.manifest;
            // Field values and the translated name need a parsed manifest. An unreadable one is
            // still cached, but only with its paths.
            if (!profile.Manifest.isEmpty()) {
                fillFromManifest(profile);
                translateDefaultName(profile);
            }
            m_cache.put(profile);
        }
        const QString profiles = subProfilesPath(contents.path);
        for (const QString &sub : std::as_const(contents.subFolders)) {
            const auto manifest = contents.subManifests.constFind(sub);
            // Hidden folders, folders without the profile suffix and folders with no entry among
            // the manifests gathered are passed over and do not reach the cache.
            if (sub.startsWith(QLatin1Char('.')) || !sub.endsWith(suffix) ||
                manifest == contents.subManifests.constEnd())
                continue;
            ProfileData page;
            page.FolderName = sub;
            page.FolderPath = ZRProfileNames::joinPath(profiles, sub);
            page.ManifestPath = manifestPathOf(page.FolderPath);
            // A page or folder the start only checked (or could not read)
            // is parsed where it is first used; one it parsed is kept.
            if (manifest->isObject()) {
                page.Manifest = *manifest;
                m_cache.put(page);
            } else {
                m_cache.putUnread(page);
            }
        }

        // A main profile without a readable manifest has no device to be listed under. It is
        // neither listed nor counted, though its sub-profiles are cached by now.
        if (profile.Manifest.isEmpty())
            continue;
        // The third value is the device the list files the profile under; it comes from
        // "DeviceUUID". Name is taken from the record and so is already translated.
        const ProfileInformation info(
            profile.FolderName, profile.FolderPath, profile.DeviceUUID, profile.Name,
            profile.Manifest.object().value(QLatin1String("AppIdentifier")).toString());
        m_list.insert(info);
        ++loaded;
    }
    return loaded;
}
