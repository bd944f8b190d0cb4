/*
 * Holds one list of main profiles per device model and answers lookups by folder, path and display
 * name. Changes go through find, which looks in the lists of all devices, so an entry is reached
 * even when the caller's device model differs from the one it is listed under. Display order is
 * worked out on request by merging the stored table with the list, and the table is written back
 * when the merge changed it. The static functions give the start-up order from the folders on
 * disk.
 */
#include "zrprofilelist.h"

#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "zrprofilenames.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

QList<ProfileInformation> ZRProfileList::ofDevice(const QString &deviceModel) const
{
    return m_lists.value(deviceModel);
}

bool ZRProfileList::insert(const ProfileInformation &info)
{
    // The index operator creates an empty list for a device seen for the first time. Only this
    // device's list is checked for a duplicate.
    QList<ProfileInformation> &list = m_lists[info.DeviceModel];
    for (const ProfileInformation &entry : std::as_const(list)) {
        if (entry.sameProfile(info)) {
            qCritical().noquote() << "insertManifestProfileName"
                                  << QStringLiteral("已存在相同配置文件") << info.FolderPath;
            return false;
        }
    }
    list.append(info);
    return true;
}

// The device model of the key only decides where the search starts. out must point to an object,
// and it is left alone when nothing matches.
bool ZRProfileList::find(const ProfileInformation &key, ProfileInformation *out) const
{
    // The key's own device first, then every other device.
    const auto own = m_lists.constFind(key.DeviceModel);
    if (own != m_lists.constEnd()) {
        for (const ProfileInformation &entry : *own) {
            if (entry.sameProfile(key)) {
                *out = entry;
                return true;
            }
        }
    }
    for (auto it = m_lists.constBegin(); it != m_lists.constEnd(); ++it) {
        for (const ProfileInformation &entry : *it) {
            if (entry.sameProfile(key)) {
                *out = entry;
                return true;
            }
        }
    }
    return false;
}

// The entry keeps its position, and so its place in the list order.
bool ZRProfileList::replace(const ProfileInformation &info)
{
    ProfileInformation found;
    if (!find(info, &found))
        return false;
    QList<ProfileInformation> &list = m_lists[found.DeviceModel];
    for (ProfileInformation &entry : list) {
        if (entry.sameProfile(info)) {
            entry = info;
            // The device under which the entry is listed wins over the one in info; otherwise the
            // entry would name one device and sit in the list of another.
            entry.DeviceModel = found.DeviceModel;
            return true;
        }
    }
    return false;
}

// As in replace, the list is chosen by the device of the entry found, not by info. An emptied list
// stays under its device, and ofDevice then gives an empty list just as for an unknown device.
bool ZRProfileList::remove(const ProfileInformation &info)
{
    ProfileInformation found;
    if (!find(info, &found))
        return false;
    QList<ProfileInformation> &list = m_lists[found.DeviceModel];
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).sameProfile(info)) {
            list.removeAt(i);
            return true;
        }
    }
    return false;
}

bool ZRProfileList::isMainProfilePath(const QString &folderPath) const
{
    if (folderPath.isEmpty())
        return false;
    // Both sides are cleaned and given native separators before comparing, so a trailing or
    // doubled separator makes no difference. Letter case still counts.
    const QString wanted = QDir::toNativeSeparators(QDir::cleanPath(folderPath));
    for (auto it = m_lists.constBegin(); it != m_lists.constEnd(); ++it) {
        for (const ProfileInformation &entry : *it) {
            if (QDir::toNativeSeparators(QDir::cleanPath(entry.FolderPath)) == wanted)
                return true;
        }
    }
    return false;
}

bool ZRProfileList::containsName(const QString &deviceModel, const QString &name) const
{
    const auto list = m_lists.constFind(deviceModel);
    // Looked up with constFind, so asking about an unknown device adds no empty list for it.
    if (list == m_lists.constEnd())
        return false;
    return std::any_of(list->cbegin(), list->cend(),
                       [&name](const ProfileInformation &entry) { return entry.Name == name; });
}

QString ZRProfileList::newName(const QString &deviceModel) const
{
    const bool theme = deviceModel == QLatin1String("Corvalinth[K18]");
    const QString base = theme ? LanguageUtilities::getTranslation(QStringLiteral("DefaultTheme"),
                                                                   QStringLiteral("默认主题"))
                               : LanguageUtilities::getTranslation(QStringLiteral("DefaultScene"),
                                                                   QStringLiteral("默认场景"));
    const QString word =
        theme ? LanguageUtilities::getTranslation(QStringLiteral("Theme"), QStringLiteral("主题"))
              : LanguageUtilities::getTranslation(QStringLiteral("Scene"), QStringLiteral("场景"));
    // An empty translation is passed over, since it would give a profile without a visible name.
    if (!base.isEmpty() && !containsName(deviceModel, base))
        return base;
    // Counting starts at 1 and fills gaps: with the default name, "Scene 1" and "Scene 3" taken,
    // the result is "Scene 2". The loop ends because the device's list is finite.
    for (qint64 n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(word).arg(n);
        if (!containsName(deviceModel, candidate))
            return candidate;
    }
}

QList<ProfileInformation> ZRProfileList::displayOrder(const QString &deviceModel) const
{
    const QList<ProfileInformation> list = ofDevice(deviceModel);
    QList<QString> names;
    names.reserve(list.size());
    for (const ProfileInformation &entry : list)
        names.append(entry.FolderName);

    // Without a table to read or write, the list order serves as display order.
    if (!Utilities::ensureDisplayProfileTable(deviceModel))
        return list;
    const QList<QString> table = Utilities::getDisplayProfileList(deviceModel, names);
    // Profiles the table lacks (imported, made outside the panel, of a model
    // plugged for the first time) are shown last and written to it.
    QList<QString> stored = table;
    for (const QString &name : std::as_const(names)) {
        if (!stored.contains(name))
            stored.append(name);
    }

    QList<ProfileInformation> shown;
    QList<QString> shownNames;
    // This pass drops repeated names and names no longer listed. With the table B, X, B and the
    // listed folders A and B, stored is B, X, B, A and the result is B, A; it differs from the
    // table and is written back.
    for (const QString &name : std::as_const(stored)) {
        if (shownNames.contains(name))
            continue;
        const auto it =
            std::find_if(list.cbegin(), list.cend(), [&name](const ProfileInformation &entry) {
                return entry.FolderName == name;
            });
        if (it == list.cend())
            continue;
        shown.append(*it);
        shownNames.append(name);
    }
    // Rewritten only when it changed: every panel rebuild reads the order.
    if (shownNames != table && !Utilities::updateDisplayProfileList(deviceModel, shownNames))
        qWarning().noquote() << "The display order of" << deviceModel << "was not stored";
    return shown;
}

QStringList ZRProfileList::scanMainFolders(const QString &root)
{
    const QDir dir(root);
    if (!dir.exists())
        return {};
    // Name order ignoring case is what orderByBirth expects from its input; it falls back on that
    // order and keeps it among equal birth times.
    const QFileInfoList infos =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    QList<FolderEntry> entries;
    entries.reserve(infos.size());
    for (const QFileInfo &info : infos) {
        if (!info.absoluteFilePath().endsWith(ZRProfileNames::profileSuffix()))
            continue;
        // A fresh look: the listing's own file data may lack the birth time.
        entries.append({info.fileName(), QFileInfo(info.absoluteFilePath()).birthTime()});
    }
    return orderByBirth(entries);
}

QStringList ZRProfileList::orderByBirth(const QList<FolderEntry> &entries)
{
    QList<FolderEntry> sorted = entries;
    // One missing birth time turns the sorting off for all entries, because a folder without a
    // time has no place among dated ones. With a born at 10:00, B at 9:00 and c at 10:00 the order
    // is B, a, c; if B had no birth time it would stay a, B, c.
    const bool allBorn = std::all_of(sorted.cbegin(), sorted.cend(),
                                     [](const FolderEntry &entry) { return entry.born.isValid(); });
    if (allBorn) {
        // The sort must be stable, or folders with equal birth times could change places from one
        // start to the next.
        std::stable_sort(
            sorted.begin(), sorted.end(),
            [](const FolderEntry &a, const FolderEntry &b) { return a.born < b.born; });
    }
    QStringList names;
    names.reserve(sorted.size());
    for (const FolderEntry &entry : std::as_const(sorted))
        names.append(entry.name);
    return names;
}
