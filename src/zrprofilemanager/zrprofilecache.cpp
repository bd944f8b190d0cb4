/*
 * Keeps the records in a list, finds them through a hash from key to list position, and counts the
 * action identifiers they carry. Records enter through putEntry and leave through remove or clear,
 * which keep the index and, once it is built, the identifier count in step with the list. Requests
 * that hand out a record pass through readEntry, which parses a manifest on first use. The private
 * helpers take no lock: the public method that calls them holds the mutex, so a helper must not
 * call a method that locks it again.
 */
#include "zrprofilecache.h"

#include "zrmanifestfile.h"
#include "zrprofilenames.h"

#include <QDir>
#include <QJsonArray>
#include <QMutexLocker>

// The newline keeps name and path apart: without it "a" with "b/c" and "ab" with "/c" would both
// give "ab/c". The path is not cleaned, so the same folder with and without a trailing separator
// gives two keys.
QString ZRProfileCache::keyOf(const QString &name, const QString &path)
{
    return name + QLatin1Char('\n') + QDir::toNativeSeparators(path);
}

// Duplicates stay in the list, so that an identifier carried twice is counted twice and can be
// taken back once per carrier. A multi-action with the identifier z and the items x and y gives x,
// y, z. Missing keys and values of another type read as empty and add nothing.
QStringList ZRProfileCache::actionIDsOf(const QJsonDocument &manifest)
{
    QStringList ids;
    const QJsonObject actions = manifest.object().value(QLatin1String("Actions")).toObject();
    for (auto it = actions.constBegin(); it != actions.constEnd(); ++it) {
        const QJsonObject action = it->toObject();
        if (ActionData::isMultiActionUUID(action.value(QLatin1String("UUID")).toString())) {
            const QJsonArray items = action.value(QLatin1String("Actions")).toArray();
            for (const QJsonValue &item : items) {
                const QString id = item.toObject().value(QLatin1String("ActionID")).toString();
                if (!id.isEmpty())
                    ids.append(id);
            }
        }
        const QString id = action.value(QLatin1String("ActionID")).toString();
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

void ZRProfileCache::countActionIDs(const QStringList &ids, int delta) const
{
    if (!m_actionIDsBuilt)
        return;
    for (const QString &id : ids) {
        auto it = m_actionIDs.find(id);
        if (it == m_actionIDs.end()) {
            if (delta > 0)
                m_actionIDs.insert(id, delta);
            continue;
        }
        *it += delta;
        // Being in use is tested by the presence of the key, so a count of zero must not stay.
        // With two carriers, taking one away leaves 1 and the identifier in use; taking the second
        // away drops it.
        if (*it <= 0)
            m_actionIDs.erase(it);
    }
}

// An entry must be taken back by the same list it was added with. The unread flag selects that
// list, so it may change only between a matching pair of calls.
void ZRProfileCache::countEntry(const Entry &entry, int delta) const
{
    if (m_actionIDsBuilt)
        countActionIDs(entry.unread ? entry.countedIDs : actionIDsOf(entry.profile.Manifest),
                       delta);
}

void ZRProfileCache::countUnread(Entry &entry) const
{
    // The identifiers of a plain manifest are gathered from its text; the
    // entry stays unread and keeps them, to take them back when it is read,
    // replaced or removed. Any other manifest is read now.
    QByteArray text;
    const bool opened = ZRManifestFile::readText(entry.profile.ManifestPath, &text);
    if (opened && ZRManifestFile::actionIDsOfText(text, &entry.countedIDs)) {
        countActionIDs(entry.countedIDs, +1);
        return;
    }
    // The flag must drop before countEntry runs, which would otherwise count countedIDs instead of
    // the document's identifiers. The bytes already read are parsed, so the file is not opened
    // twice.
    entry.unread = false;
    entry.profile.Manifest =
        opened ? ZRManifestFile::fromText(entry.profile.ManifestPath, text) : QJsonDocument();
    countEntry(entry, +1);
}

void ZRProfileCache::readyActionIDs() const
{
    if (m_actionIDsBuilt)
        return;
    // Set before the loop, because countActionIDs ignores calls while the set is not built.
    m_actionIDsBuilt = true;
    m_actionIDs.clear();
    for (Entry &entry : m_entries) {
        if (entry.unread)
            countUnread(entry);
        else
            countEntry(entry, +1);
    }
}

void ZRProfileCache::readEntry(Entry &entry) const
{
    if (!entry.unread)
        return;
    // Taken back while the entry is still marked unread, thus by the identifiers gathered from its
    // text. The file may have changed since then; the recount below follows the document now read.
    countEntry(entry, -1);
    entry.unread = false;
    entry.countedIDs.clear();
    // Logged by the reader when missing or no JSON object; the file stays.
    entry.profile.Manifest = ZRManifestFile::read(entry.profile.ManifestPath);
    countEntry(entry, +1);
}

void ZRProfileCache::rebuildIndex()
{
    m_index.clear();
    m_index.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const ProfileData &profile = m_entries.at(i).profile;
        const QString key = keyOf(profile.FolderName, profile.FolderPath);
        // For equal keys the first record in list order is the one found.
        if (!m_index.contains(key))
            m_index.insert(key, i);
    }
}

bool ZRProfileCache::find(const QString &name, const QString &path, ProfileData *out) const
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_index.constFind(keyOf(name, path));
    if (it == m_index.constEnd())
        return false;
    // Without out this only tests for presence, and an unread manifest stays unread.
    if (out) {
        Entry &entry = m_entries[*it];
        readEntry(entry);
        *out = entry.profile;
    }
    return true;
}

void ZRProfileCache::put(const ProfileData &profile)
{
    QMutexLocker locker(&m_mutex);
    putEntry(Entry{profile, false, {}}, true);
}

void ZRProfileCache::putUnread(const ProfileData &profile)
{
    Entry entry{profile, true, {}};
    entry.profile.Manifest = QJsonDocument();
    QMutexLocker locker(&m_mutex);
    // Once the identifier set is built it counts every entry.
    if (m_actionIDsBuilt)
        countUnread(entry);
    // Not counted again: countUnread has done it if the set is built, and otherwise readyActionIDs
    // will count the entry later.
    putEntry(std::move(entry), false);
}

void ZRProfileCache::putEntry(Entry entry, bool count)
{
    const QString key = keyOf(entry.profile.FolderName, entry.profile.FolderPath);
    // The new entry is counted before the old one is taken back, so identifiers both carry never
    // drop to zero in between.
    if (count)
        countEntry(entry, +1);
    const auto it = m_index.constFind(key);
    if (it != m_index.constEnd()) {
        countEntry(m_entries.at(*it), -1);
        m_entries[*it] = std::move(entry);
    } else {
        m_index.insert(key, m_entries.size());
        m_entries.append(std::move(entry));
    }
}

bool ZRProfileCache::remove(const QString &name, const QString &path)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_index.constFind(keyOf(name, path));
    if (it == m_index.constEnd())
        return false;
    const qsizetype position = *it;
    countEntry(m_entries.at(position), -1);
    m_entries.removeAt(position);
    // Removing from the list moves every later record down by one, so the stored positions no
    // longer fit.
    rebuildIndex();
    return true;
}

void ZRProfileCache::clear()
{
    QMutexLocker locker(&m_mutex);
    m_entries.clear();
    m_index.clear();
    m_actionIDs.clear();
    // The next question about an identifier builds the set afresh from the records cached by then.
    m_actionIDsBuilt = false;
}

qsizetype ZRProfileCache::size() const
{
    QMutexLocker locker(&m_mutex);
    return m_entries.size();
}

QList<ProfileData> ZRProfileCache::snapshot() const
{
    QMutexLocker locker(&m_mutex);
    QList<ProfileData> profiles;
    profiles.reserve(m_entries.size());
    for (Entry &entry : m_entries) {
        // The first snapshot parses every manifest still unread, all under the lock.
        readEntry(entry);
        profiles.append(entry.profile);
    }
    return profiles;
}

QString ZRProfileCache::uniqueActionID(const QSet<QString> &alsoTaken) const
{
    QMutexLocker locker(&m_mutex);
    readyActionIDs();
    QString id;
    // The drawn identifier is not entered in the set; it counts once a record carrying it is put.
    // A caller drawing several before that passes the earlier ones in alsoTaken.
    do {
        id = ZRProfileNames::drawActionID();
    } while (m_actionIDs.contains(id) || alsoTaken.contains(id));
    return id;
}

bool ZRProfileCache::isActionIDInUse(const QString &actionID) const
{
    QMutexLocker locker(&m_mutex);
    readyActionIDs();
    return m_actionIDs.contains(actionID);
}

bool ZRProfileCache::findParent(const QString &folderName, const QString &mainFolderPath,
                                ProfileData *out) const
{
    if (folderName.isEmpty() || mainFolderPath.isEmpty())
        return false;
    const QString main = QDir::toNativeSeparators(QDir::cleanPath(mainFolderPath));
    // The closing separator limits the match to folders below the sub-profiles folder, not to a
    // sibling whose name merely starts the same.
    const QString subPrefix =
        main + QDir::separator() + ZRProfileNames::subProfilesFolder() + QDir::separator();
    QMutexLocker locker(&m_mutex);
    for (Entry &entry : m_entries) {
        const ProfileData &profile = entry.profile;
        const QString path = QDir::toNativeSeparators(profile.FolderPath);
        if (path != main && !path.startsWith(subPrefix))
            continue;
        // Read only after the path test, so profiles of other main folders stay unread. The
        // reference profile sees the manifest this loads.
        readEntry(entry);
        const QJsonObject actions =
            profile.Manifest.object().value(QLatin1String("Actions")).toObject();
        for (auto it = actions.constBegin(); it != actions.constEnd(); ++it) {
            const QJsonObject settings = it->toObject().value(QLatin1String("Settings")).toObject();
            if (settings.value(QLatin1String("ProfileUUID")).toString() == folderName) {
                if (out)
                    *out = profile;
                return true;
            }
        }
    }
    return false;
}
