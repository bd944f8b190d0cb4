// The five page sub-profiles of a main profile and its "Pages" object.

#include "zrprofilemanager.h"

#include "utilities/utilities.h"
#include "zrprofilenames.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <tuple>

namespace {

const int kPageSubProfiles = 5;

} // namespace

ProfileData ZRProfileManager::createPageProfile(const QString &deviceModelId,
                                                const QString &mainFolderName)
{
    assertGuiThread("createPageProfile");
    if (mainFolderName.isEmpty() || !Utilities::isSoftwareSupportDevice(deviceModelId))
        return ProfileData();
    if (!mainFolderName.endsWith(ZRProfileNames::profileSuffix())) {
        qCritical().noquote() << QStringLiteral("主配置文件夹为空的！") << mainFolderName;
        return ProfileData();
    }
    const QString profiles = readySubProfilesFolder(mainFolderName);
    if (profiles.isEmpty())
        return ProfileData();
    const QString folderName = getNewZRProfileName(mainFolderName);
    if (folderName.isEmpty())
        return ProfileData();
    const QString folderPath = ZRProfileNames::joinPath(profiles, folderName);
    const ProfileData page =
        writeSubProfile(folderName, folderPath, subProfileManifest(deviceModelId));
    if (page.FolderName.isEmpty()) {
        // No half-made page stays behind to be named in "Pages".
        std::ignore = Utilities::deleteFileOrFolder(folderPath);
        return ProfileData();
    }
    return page;
}

QJsonObject ZRProfileManager::createProfilePages(const QString &deviceModelId,
                                                 const QString &mainFolderName,
                                                 const QString &mainFolderPath)
{
    const QJsonObject existing = getProfilePages(mainFolderName, mainFolderPath);
    if (!existing.isEmpty())
        return existing;

    QList<ProfileData> made;
    QJsonArray pages{mainFolderName};
    for (int i = 0; i < kPageSubProfiles; ++i) {
        const ProfileData page = createPageProfile(deviceModelId, mainFolderName);
        if (page.FolderName.isEmpty())
            break;
        made.append(page);
        pages.append(page.FolderName);
    }
    QJsonObject object;
    object.insert(QStringLiteral("Current"), mainFolderName);
    object.insert(QStringLiteral("Pages"), pages);
    if (made.size() == kPageSubProfiles && saveProfilePages(object, mainFolderName, mainFolderPath))
        return object;

    qCritical().noquote() << "The pages of the profile could not be made:" << mainFolderPath;
    for (const ProfileData &page : std::as_const(made)) {
        std::ignore = Utilities::deleteFileOrFolder(page.FolderPath);
        m_cache.remove(page.FolderName, page.FolderPath);
    }
    return QJsonObject();
}

QJsonObject ZRProfileManager::getProfilePages(const QString &folderName,
                                              const QString &folderPath) const
{
    const ProfileData profile = getProfileData(folderName, folderPath);
    return profile.Manifest.object().value(QLatin1String("Pages")).toObject();
}

bool ZRProfileManager::saveProfilePages(const QJsonObject &pages, const QString &folderName,
                                        const QString &folderPath)
{
    const QJsonArray list = pages.value(QLatin1String("Pages")).toArray();
    const QString current = pages.value(QLatin1String("Current")).toString();
    bool valid = !list.isEmpty() && !current.isEmpty();
    for (const QJsonValue &page : list) {
        const QString name = page.toString();
        if (name.isEmpty() || !name.endsWith(ZRProfileNames::profileSuffix()))
            valid = false;
    }
    if (!valid || !list.contains(current)) {
        qCritical().noquote() << "Pages not stored, they name an empty or unknown page:"
                              << folderPath;
        return false;
    }
    const ProfileData profile = getProfileData(folderName, folderPath);
    if (profile.Manifest.isEmpty())
        return false;
    QJsonObject manifest = profile.Manifest.object();
    manifest.insert(QStringLiteral("Pages"), pages);
    return commitProfile(profile, manifest);
}
