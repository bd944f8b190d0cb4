// Secondary-screen pages, the screensaver and animated-display sub-profiles,
// and the theme keys of a manifest.

#include "zrprofilemanager.h"

#include "utilities/utilities.h"
#include "zrmanifestfile.h"
#include "zrprofilenames.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <tuple>

namespace {} // namespace

// The folder name follows from the page number, so page 3 is "SecondaryScreenPage3.sdProfile" on
// each call. A second call for the same number therefore returns the existing page instead of
// making another, unlike createPageProfile, which adds a new folder each time.
ProfileData ZRProfileManager::createSecondaryScreenPageProfile(const QString &deviceModelId,
                                                               const QString &mainFolderName,
                                                               quint32 pageNumber)
{
    assertGuiThread("createSecondaryScreenPageProfile");
    if (!Utilities::isSoftwareSupportDevice(deviceModelId)) {
        qCritical().noquote() << QStringLiteral("不支持此设备：") << deviceModelId;
        return ProfileData();
    }
    if (mainFolderName.isEmpty() || !mainFolderName.endsWith(ZRProfileNames::profileSuffix())) {
        qCritical().noquote() << QStringLiteral("主配置文件夹为空的！") << mainFolderName;
        return ProfileData();
    }
    const QString profiles = readySubProfilesFolder(mainFolderName);
    if (profiles.isEmpty())
        return ProfileData();
    const QString folderName = ZRProfileNames::secondaryScreenPageFolderName(pageNumber);
    const QString folderPath = ZRProfileNames::joinPath(profiles, folderName);

    // A page that exists keeps its keys.
    if (QFileInfo::exists(
            ZRProfileNames::joinPath(folderPath, ZRProfileNames::manifestFileName()))) {
        // The cache is asked first and the disk second. A manifest that exists but cannot be read
        // ends in an empty result, because writing a fresh one over it would lose the keys it
        // holds.
        ProfileData existing;
        if (m_cache.find(folderName, folderPath, &existing) && !existing.Manifest.isEmpty())
            return existing;
        existing = loadFolderActionProfile(mainFolderName, folderName);
        if (!existing.Manifest.isEmpty())
            return existing;
        qCritical().noquote() << "Secondary-screen page exists but cannot be read:" << folderPath;
        return ProfileData();
    }

    // Remembers whether this call makes the folder. A folder that is there without a manifest is
    // reused and given one. mkdir makes only the last level, so readySubProfilesFolder has to come
    // first.
    const bool made = !QFileInfo(folderPath).isDir();
    if (made && !QDir().mkdir(folderPath)) {
        qCritical().noquote() << QStringLiteral("无法创建文件夹：") << folderPath;
        return ProfileData();
    }
    const ProfileData page =
        writeSubProfile(folderName, folderPath, subProfileManifest(deviceModelId));
    // Only a folder made by this call is removed after a failed write; one that was there before
    // may hold other files.
    if (page.FolderName.isEmpty() && made)
        std::ignore = Utilities::deleteFileOrFolder(folderPath);
    return page;
}

// The path depends on the profile currently shown, so it changes with m_currentPath.
// saveSpecialEntry checks that m_currentPath is set before it writes to such a path.
QString ZRProfileManager::getScreensaverProfilePath() const
{
    return m_currentPath + QLatin1Char('/') + ZRProfileNames::subProfilesFolder() +
           QLatin1Char('/') + ZRProfileNames::screensaverFolderName();
}

QString ZRProfileManager::getGifDisplayProfilePath() const
{
    return m_currentPath + QLatin1Char('/') + ZRProfileNames::subProfilesFolder() +
           QLatin1Char('/') + ZRProfileNames::gifDisplayFolderName();
}

// Reads straight from disk and does not ask the cache. A missing file, a file that cannot be
// opened and malformed JSON all give the same empty object, so callers cannot tell them apart.
QJsonObject ZRProfileManager::readSpecialManifest(const QString &folderPath)
{
    QFile file(folderPath + QLatin1Char('/') + ZRProfileNames::manifestFileName());
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

QJsonObject ZRProfileManager::getScreensaverProfileData() const
{
    return readSpecialManifest(getScreensaverProfilePath());
}

QJsonObject ZRProfileManager::getGifDisplayProfileData() const
{
    return readSpecialManifest(getGifDisplayProfilePath());
}

// Shared by the screensaver and animated-display savers, which differ only in the folder they
// pass. It loads or starts the manifest, sets the picture of one slot under "Actions" and stores
// the whole manifest.
bool ZRProfileManager::saveSpecialEntry(const QString &folderPath, const QString &slotKey,
                                        const QString &imagePath)
{
    assertGuiThread("saveSpecialEntry");
    if (m_currentPath.isEmpty() || slotKey.isEmpty()) {
        qCritical().noquote() << "No profile shown, picture entry not stored:" << slotKey;
        return false;
    }
    // The two path getters join with "/", while joinPath gives native separators. Converting here
    // gives the cache lookup, the folder creation and the manifest path one spelling.
    const QString nativeFolder = QDir::toNativeSeparators(folderPath);
    const QString manifestPath =
        ZRProfileNames::joinPath(nativeFolder, ZRProfileNames::manifestFileName());
    QJsonObject manifest;
    if (QFileInfo::exists(manifestPath)) {
        manifest = readProfile(manifestPath).object();
        // An existing manifest that reads as empty is refused, since going on would replace its
        // other slots with this single entry.
        if (manifest.isEmpty()) {
            qCritical().noquote() << "Picture entry not stored, the manifest cannot be read:"
                                  << manifestPath;
            return false;
        }
    } else {
        // The sub-profile is made on its first picture, so the picture is recorded.
        if (!QDir().mkpath(nativeFolder)) {
            qCritical().noquote() << QStringLiteral("无法创建文件夹：") << nativeFolder;
            return false;
        }
        manifest = subProfileManifest(Utilities::getCurrentDevice());
    }
    QJsonObject actions = manifest.value(QLatin1String("Actions")).toObject();
    // The slot's whole entry is replaced, not merged: storing b.png where a.png was leaves just
    // {"Image": "b.png"}. Other slots keep their entries.
    actions.insert(slotKey, QJsonObject{{QStringLiteral("Image"), imagePath}});
    manifest.insert(QStringLiteral("Actions"), actions);

    const QString folderName = QFileInfo(nativeFolder).fileName();
    ProfileData cached;
    // A cached sub-profile is stored through commitProfile together with its record. Without a
    // record there is nothing to commit, so the manifest file is written directly.
    if (m_cache.find(folderName, nativeFolder, &cached))
        return commitProfile(cached, manifest);
    return ZRManifestFile::write(manifestPath, manifest);
}

bool ZRProfileManager::saveScreensaverProfileData(const QString &slotKey, const QString &imagePath)
{
    return saveSpecialEntry(getScreensaverProfilePath(), slotKey, imagePath);
}

bool ZRProfileManager::saveGifDisplayProfileData(const QString &slotKey, const QString &imagePath)
{
    return saveSpecialEntry(getGifDisplayProfilePath(), slotKey, imagePath);
}

// Sets one top-level manifest key and leaves the others as they are. The manifest is read from
// disk rather than taken from the cache, and an empty one stops the change, so a failed read
// cannot wipe the file.
bool ZRProfileManager::changeManifestKey(const QString &folderName, const QString &folderPath,
                                         const QString &key, const QJsonValue &value)
{
    assertGuiThread("changeManifestKey");
    const QString manifestPath =
        ZRProfileNames::joinPath(folderPath, ZRProfileNames::manifestFileName());
    QJsonObject manifest = readProfile(manifestPath).object();
    if (manifest.isEmpty()) {
        qCritical().noquote() << "Manifest not changed, it cannot be read:" << manifestPath;
        return false;
    }
    manifest.insert(key, value);

    ProfileData cached;
    // A profile that is not cached is still changed on disk; the message is only a notice, and the
    // result is that of the write.
    if (!m_cache.find(folderName, folderPath, &cached)) {
        qCritical().noquote() << "Can not find profile" << folderName << folderPath;
        return ZRManifestFile::write(manifestPath, manifest);
    }
    // These keys also have a field in the cached record, which must be set before commitProfile
    // receives it. Any other key changes the manifest alone.
    if (key == QLatin1String("Name"))
        cached.Name = value.toString();
    else if (key == QLatin1String("ThemeBackground"))
        cached.ThemeBackground = value.toString();
    else if (key == QLatin1String("ThemeBackgroundCover"))
        cached.ThemeBackgroundCover = value.toString();
    else if (key == QLatin1String("ThemeBackgroundRotateAngle"))
        cached.ThemeBackgroundRotateAngle = value.toInt();
    // Points the record at the manifest that was just read, so the record and the manifest passed
    // to commitProfile belong to the same file.
    cached.ManifestPath = manifestPath;
    return commitProfile(cached, manifest);
}

bool ZRProfileManager::saveThemeBackground(const QString &value, const QString &folderName,
                                           const QString &folderPath)
{
    return changeManifestKey(folderName, folderPath, QStringLiteral("ThemeBackground"), value);
}

bool ZRProfileManager::saveThemeBackgroundCover(const QString &value, const QString &folderName,
                                                const QString &folderPath)
{
    return changeManifestKey(folderName, folderPath, QStringLiteral("ThemeBackgroundCover"), value);
}

// The angle goes in as a JSON number, which changeManifestKey reads back with toInt: 90 stays 90,
// whereas the text "90" would give 0.
bool ZRProfileManager::saveThemeRotateAngle(int value, const QString &folderName,
                                            const QString &folderPath)
{
    return changeManifestKey(folderName, folderPath, QStringLiteral("ThemeBackgroundRotateAngle"),
                             value);
}
