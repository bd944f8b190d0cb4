// The list of main profiles per device model and their display order.

#include "zrprofilemanager.h"

#include "utilities/utilities.h"

#include <QDebug>

// Answers queries on main profiles from m_list and passes changes on to it. A new Name or
// AppIdentifier goes through changeListEntry, which writes the manifest first and updates the list
// only after that write succeeded. Only getAllMainZRProfileNames goes past the list and scans the
// profile folder itself.
QHash<QString, QList<ProfileInformation>> ZRProfileManager::getManifestProfileNameList() const
{
    return m_list.all();
}

QStringList ZRProfileManager::getAllMainZRProfileNames() const
{
    return ZRProfileList::scanMainFolders(Utilities::getCorvalinthProfilePath());
}

QString ZRProfileManager::getNewManifestProfileName(const QString &device) const
{
    return m_list.newName(device);
}

bool ZRProfileManager::insertManifestProfileName(const ProfileInformation &info)
{
    return m_list.insert(info);
}

bool ZRProfileManager::changeListEntry(const ProfileInformation &info, const QString &key,
                                       const QJsonValue &value, bool rename)
{
    // The stored entry, not info, supplies the folder name and path for the manifest write, and a
    // single field is copied over from info. Outdated values in the caller's other fields
    // therefore do not reach the list.
    ProfileInformation entry;
    if (!m_list.find(info, &entry))
        return false;
    if (!changeManifestKey(entry.FolderName, entry.FolderPath, key, value))
        return false; // the list keeps the entry as the manifest has it
    if (rename)
        entry.Name = info.Name;
    else
        entry.AppIdentifier = info.AppIdentifier;
    return m_list.replace(entry);
}

bool ZRProfileManager::renameManifestProfileName(const ProfileInformation &info)
{
    return changeListEntry(info, QStringLiteral("Name"), info.Name, true);
}

bool ZRProfileManager::saveProfileAppIdentifier(const ProfileInformation &info)
{
    return changeListEntry(info, QStringLiteral("AppIdentifier"), info.AppIdentifier, false);
}

bool ZRProfileManager::removeManifestProfileName(const ProfileInformation &info)
{
    return m_list.remove(info);
}

bool ZRProfileManager::existedProfileName(const ProfileInformation &info) const
{
    // An empty name counts as not existing, whatever the list holds.
    return !info.Name.isEmpty() && m_list.containsName(info.DeviceModel, info.Name);
}

QList<ProfileInformation> ZRProfileManager::getDisplayProfileInformationList(
    const QString &device) const
{
    return m_list.displayOrder(device);
}
