// The five page sub-profiles of a main profile and its "Pages" object.

#include "zrprofilemanager.h"

#include "utilities/crashpoint.h"
#include "utilities/utilities.h"
#include "zrprofilenames.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <tuple>

namespace {

// This counts the pages beside page 1. Page 1 is the main profile's own folder at index 0, so a
// full list holds 5 + 1 = 6 names, and a loop that runs while the size is at most 5 stops at
// exactly six.
const int kPageSubProfiles = 5;

} // namespace

// Makes one page folder below the main profile and caches its record. It does not touch the
// "Pages" object; createProfilePages lists the new folder and stores the list. Each failure gives
// an empty ProfileData, so callers test FolderName.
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
    const ProfileData page = buildSubProfile(profiles, subProfileManifest(deviceModelId));
    if (!page.FolderName.isEmpty())
        m_cache.put(page);
    return page;
}

// Brings the stored page list in line with the folders on disk: pages still there are kept in
// order, new ones fill up to six, and the result is stored. If that fails, the folders made by
// this call are removed again.
QJsonObject ZRProfileManager::createProfilePages(const QString &deviceModelId,
                                                 const QString &mainFolderName,
                                                 const QString &mainFolderPath)
{
    const QJsonObject existing = getProfilePages(mainFolderName, mainFolderPath);
    // The pages kept: page 1, then those named whose folder is there.
    QJsonArray pages{mainFolderName};
    const QJsonArray named = existing.value(QLatin1String("Pages")).toArray();
    const QString profiles = subProfilesPath(mainFolderPath);
    // Index 0 is skipped because page 1 is already in the list. If M, A, B is stored for main
    // folder M and B's folder is gone, pages becomes M, A and four pages are made later. A
    // repeated name is dropped as well.
    for (qsizetype i = 1; i < named.size() && pages.size() <= kPageSubProfiles; ++i) {
        const QString name = named.at(i).toString();
        if (ZRProfileNames::isSubProfileFolderName(name) && !pages.contains(name) &&
            QFileInfo(ZRProfileNames::joinPath(profiles, name)).isDir())
            pages.append(name);
        else
            qWarning().noquote() << "A page of the profile is missing and made again:" << name;
    }
    // Comparing by position also catches a wrong first entry or a gap. Seven valid names count as
    // complete, since the first six match, and the stored object is returned without a write.
    bool complete = !existing.isEmpty() && pages.size() == kPageSubProfiles + 1;
    for (qsizetype i = 0; complete && i < pages.size(); ++i)
        complete = i < named.size() && named.at(i) == pages.at(i);
    if (complete)
        return existing;

    // Copied before new pages are added, because the failure path may only show folders that
    // outlive the clean-up.
    const QJsonArray kept = pages;
    QList<ProfileData> made;
    while (pages.size() <= kPageSubProfiles) {
        const ProfileData page = createPageProfile(deviceModelId, mainFolderName);
        if (page.FolderName.isEmpty())
            break;
        made.append(page);
        pages.append(page.FolderName);
    }
    // Further pages named beyond the six stay named, as they were.
    QJsonArray stored = pages;
    for (qsizetype i = 1; i < named.size(); ++i) {
        const QString name = named.at(i).toString();
        if (!stored.contains(name) && ZRProfileNames::isSubProfileFolderName(name) &&
            QFileInfo(ZRProfileNames::joinPath(profiles, name)).isDir())
            stored.append(name);
    }
    QJsonObject object = existing;
    const QString current = existing.value(QLatin1String("Current")).toString();
    // The current page must be in the list, or saveProfilePages refuses the object; page 1 takes
    // over when the old one is gone.
    object.insert(QStringLiteral("Current"), stored.contains(current) ? current : mainFolderName);
    object.insert(QStringLiteral("Pages"), stored);
    CrashPoint::reach("pages-built");
    // A list cut short by a failed page never reaches the save.
    if (pages.size() == kPageSubProfiles + 1 &&
        saveProfilePages(object, mainFolderName, mainFolderPath))
        return object;

    qCritical().noquote() << "The pages of the profile could not be made:" << mainFolderPath;
    for (const ProfileData &page : std::as_const(made)) {
        std::ignore = Utilities::deleteFileOrFolder(page.FolderPath);
        m_cache.remove(page.FolderName, page.FolderPath);
    }
    if (existing.isEmpty())
        return QJsonObject();
    // What is there is shown, as it is stored.
    QJsonObject shown = existing;
    shown.insert(QStringLiteral("Pages"), kept);
    if (!kept.contains(existing.value(QLatin1String("Current"))))
        shown.insert(QStringLiteral("Current"), mainFolderName);
    return shown;
}

// The manifest's "Pages" value is itself an object, with the name array under an inner "Pages" and
// the open page under "Current". A missing manifest or key gives an empty object.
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
    // Without this check the write would replace the manifest with one holding nothing but
    // "Pages".
    if (profile.Manifest.isEmpty())
        return false;
    QJsonObject manifest = profile.Manifest.object();
    manifest.insert(QStringLiteral("Pages"), pages);
    return commitProfile(profile, manifest);
}
