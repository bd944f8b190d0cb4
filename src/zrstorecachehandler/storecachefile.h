#pragma once

#include "utilities/jsonobjectfile.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Reading and writing "StoreCache.json" and the entry form shared by its
// editors (the store cache handler and the settings dialog's OBS Studio
// switch). The root is an object with the arrays "plugins", "icons", "music"
// and "sounds" of entries {"title", "fileName", "localFile", "serverFile",
// "device"}.
class StoreCacheFile
{
public:
    // Ok, Missing (no file or an empty one), Damaged (not a JSON object),
    // Unreadable (the folder is missing or the file cannot be opened).
    using Status = JsonObjectFile::Status;

    StoreCacheFile() = delete;

    // "<store cache folder>/StoreCache.json", native separators.
    static QString path();

    // Reads a cache file (the store cache by default); root is empty unless Ok.
    // The store cache is parsed again only when the file changed (its
    // FileIdentity), so frequent readers cost one stat.
    static Status read(QJsonObject &root, const QString &file = path());
    // Parses bytes read from file (named in the log); never Unreadable.
    static Status parse(const QByteArray &bytes, const QString &file, QJsonObject &root);
    // Reads the store cache before changing it. A damaged file is renamed
    // aside (and logged) so that the rewrite cannot destroy it, and the change
    // starts from an empty root. False when the cache cannot be read or set
    // aside; nothing may be written then.
    [[nodiscard]] static bool readForUpdate(QJsonObject &root);
    // Writes root (indented) atomically over the store cache; a failure is
    // logged and leaves the old file.
    [[nodiscard]] static bool write(const QJsonObject &root);
    // Writes bytes as they are, atomically, to file. Temporary files that an
    // earlier rewrite of file left when it was killed are removed first.
    [[nodiscard]] static bool writeBytes(const QString &file, const QByteArray &bytes);

    // The first entry whose "title" equals title (when title is not empty) or
    // whose "fileName" equals fileName (when fileName is not empty); -1 when
    // none does or both are empty.
    static int findEntry(const QJsonArray &entries, const QString &title, const QString &fileName);
    static bool entryMatches(const QJsonObject &entry, const QString &title,
                             const QString &fileName);
    // The entry's "device" list as texts (an element that is no text gives "").
    static QStringList devices(const QJsonObject &entry);
    // Appends model to the entry's "device" list unless it is there.
    static void addDevice(QJsonObject &entry, const QString &model);
    static QJsonObject newEntry(const QString &title, const QString &fileName,
                                const QString &localFile, const QString &serverFile,
                                const QString &model);
    // Enables an item for model: the entry at index gets the model, or (index
    // -1) newItem is put in front of the array.
    static void enableForModel(QJsonArray &entries, int index, const QJsonObject &newItem,
                               const QString &model);
    // Removes the first occurrence of model from the entry at index, and the
    // entry itself when no model is left. Index -1 changes nothing.
    static void disableForModel(QJsonArray &entries, int index, const QString &model);

    // Whether an entry's "fileName" may be joined to a data folder: one path
    // component, not empty, not "." or "..".
    static bool isSafeFileName(const QString &fileName);
};
