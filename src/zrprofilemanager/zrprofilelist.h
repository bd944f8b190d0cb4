#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "shareddata/shareddata.h"

// The main profiles of every device model, in list order (start-up scan order,
// then insertion order), with the rule that names a new profile and the
// display order kept in the cache database. Entries are the same profile when
// their folder names and folder paths are equal (case-sensitive). Used on the
// GUI thread only; not locked.
class ZRProfileList
{
public:
    ZRProfileList() = default;

    QHash<QString, QList<ProfileInformation>> all() const { return m_lists; }
    QList<ProfileInformation> ofDevice(const QString &deviceModel) const;
    void clear() { m_lists.clear(); }

    // Appends info to its device's list; false (logged) when the profile is
    // listed already.
    bool insert(const ProfileInformation &info);
    // The listed entry of that folder name and path, whatever its device.
    [[nodiscard]] bool find(const ProfileInformation &key, ProfileInformation *out) const;
    // Replaces the listed entry of the same profile in its own device's list.
    bool replace(const ProfileInformation &info);
    // Removes the entry of the same profile from its device's list.
    bool remove(const ProfileInformation &info);
    // Whether a listed main profile has this folder path (native separators).
    bool isMainProfilePath(const QString &folderPath) const;
    // Whether the device's list holds a profile with exactly this display name.
    bool containsName(const QString &deviceModel, const QString &name) const;

    // A display name no profile of the device carries: the default name while
    // it is free, else the numbered word with the lowest free number.
    QString newName(const QString &deviceModel) const;
    // The device's profiles in display order. The order stored in the cache
    // database is followed; listed profiles missing from it come last, and the
    // stored order is rewritten without the names of profiles that are gone.
    QList<ProfileInformation> displayOrder(const QString &deviceModel) const;

    // The main profile folders under root, oldest first.
    static QStringList scanMainFolders(const QString &root);

    struct FolderEntry
    {
        QString name;
        QDateTime born; // invalid where the file system keeps no birth time
    };
    // Orders entries given in name order (ignoring case) by birth time, oldest
    // first, keeping name order among equal times. Where a birth time is
    // missing the name order stands for all of them.
    static QStringList orderByBirth(const QList<FolderEntry> &entries);

private:
    QHash<QString, QList<ProfileInformation>> m_lists;
};
