#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

#include "shareddata/shareddata.h"

// The loaded profiles and sub-profiles, one record each, keyed by folder name
// and folder path (native separators, case-sensitive). A record may be put
// unread: only its paths are known, and its manifest is read the first time
// the record is asked for (found, copied out, walked for a parent or for the
// identifiers), so that every reader sees it read; a manifest that cannot be
// read then is logged and gives an empty document, its file left as it is.
// One non-recursive lock guards it; every member takes it for its whole run and calls no other
// member while holding it. Beside the records it keeps the set of action
// identifiers in use, so that drawing a new one does not walk every action;
// the set is built when first asked for (not while the start loads every
// profile) and kept up to date from then on. Safe to call from any thread.
class ZRProfileCache
{
public:
    ZRProfileCache() = default;
    ZRProfileCache(const ZRProfileCache &) = delete;
    ZRProfileCache &operator=(const ZRProfileCache &) = delete;

    // A copy of the record with that folder name and path; false (out left
    // alone) when none is cached.
    [[nodiscard]] bool find(const QString &name, const QString &path, ProfileData *out) const;
    // Replaces the record with the same folder name and path, or appends it.
    void put(const ProfileData &profile);
    // The same for a record whose manifest (at its ManifestPath) is read when
    // the record is first asked for; its document is ignored.
    void putUnread(const ProfileData &profile);
    // Removes the record; false when none matched.
    bool remove(const QString &name, const QString &path);
    void clear();
    qsizetype size() const;
    // Copies of all records in cache order.
    QList<ProfileData> snapshot() const;

    // A new action identifier that no cached action or multi-action item
    // carries, nor any text of alsoTaken.
    QString uniqueActionID(const QSet<QString> &alsoTaken = {}) const;
    // Whether a cached action or multi-action item carries the identifier.
    bool isActionIDInUse(const QString &actionID) const;

    // The record (a main profile or one of its sub-profiles at mainFolderPath)
    // whose "Actions" hold an action with the setting "ProfileUUID" equal to
    // folderName: the parent of that folder. False when there is none.
    [[nodiscard]] bool findParent(const QString &folderName, const QString &mainFolderPath,
                                  ProfileData *out) const;

    static QString keyOf(const QString &name, const QString &path);
    // The action identifiers a manifest holds (actions and multi-action items).
    static QStringList actionIDsOf(const QJsonDocument &manifest);

private:
    struct Entry
    {
        ProfileData profile;
        bool unread = false;
        // Of an unread entry: the identifiers counted from its text, while
        // the identifier set is built.
        QStringList countedIDs;
    };

    // Reads the entry's manifest when it is still unread.
    void readEntry(Entry &entry) const;
    // Counts the identifiers of an unread entry into the built set.
    void countUnread(Entry &entry) const;
    // Replaces or appends the entry; with count, its identifiers are counted.
    void putEntry(Entry entry, bool count);
    // Counts the identifiers of the entry (its text's while unread) into
    // the set when it is built.
    void countEntry(const Entry &entry, int delta) const;
    void countActionIDs(const QStringList &ids, int delta) const;
    // Builds the identifier set from every record when it is not built yet.
    void readyActionIDs() const;
    void rebuildIndex();

    mutable QMutex m_mutex;
    // Reading an entry changes no record as its readers see it.
    mutable QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
    // identifier -> number of actions carrying it; valid once built (every
    // entry is read from then on)
    mutable QHash<QString, int> m_actionIDs;
    mutable bool m_actionIDsBuilt = false;
};
