/*
 * Loads, edits and saves the store cache, a JSON file whose entries each list the device models
 * they are enabled for. Plain reads go through a mutex-protected copy that is reused while the
 * file's identity stays the same, whereas updates read the file itself. An editor calls
 * readForUpdate(), changes the arrays with the entry helpers and then calls write(). The helpers
 * work on copies of JSON values, so each change is put back into its array, and the caller puts
 * the array back into the root.
 */
#include "storecachefile.h"

#include "utilities/fileidentity.h"
#include "utilities/jsonobjectfile.h"
#include "utilities/utilities.h"

#include <QDebug>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QMutex>

// read() compares this text exactly to decide whether its memo applies, so the same file spelled
// with other separators is simply read without the memo.
QString StoreCacheFile::path()
{
    return QDir::toNativeSeparators(Utilities::getCorvalinthStoreCachePath() +
                                    QStringLiteral("/StoreCache.json"));
}

namespace {

const QString StoreCacheWhat = QStringLiteral("store cache");

// The store cache as last read, with the FileIdentity it was read at (when
// the file had settled): it is asked on every pad key (whether the key's
// plugin is offered for the model) and changes only when rewritten.
struct StoreCacheMemo
{
    // Guards all the fields below. It is held only while they are compared or copied, not while
    // the file is read.
    QMutex mutex;
    bool valid = false;
    QString path;
    FileIdentity identity;
    StoreCacheFile::Status status = StoreCacheFile::Status::Missing;
    QJsonObject root;
};

// The static inside the function is built at the first call, which C++ makes thread-safe, so it
// does not depend on the order in which other globals are initialised.
StoreCacheMemo &storeCacheMemo()
{
    static StoreCacheMemo memo;
    return memo;
}

} // namespace

StoreCacheFile::Status StoreCacheFile::read(QJsonObject &root, const QString &file)
{
    if (file != path())
        return JsonObjectFile::read(file, StoreCacheWhat, root);
    // The clock and the identity are taken before the content. If the file is replaced in between,
    // the memo holds the older identity, which no longer matches at the next call.
    const qint64 readAt = QDateTime::currentMSecsSinceEpoch();
    const FileIdentity now = FileIdentity::of(file);
    StoreCacheMemo &memo = storeCacheMemo();
    if (now.exists) {
        QMutexLocker locker(&memo.mutex);
        if (memo.valid && memo.path == file && memo.identity == now) {
            root = memo.root;
            return memo.status;
        }
    }
    // Runs without the lock, so two threads may parse the same file at once; each gets its own
    // result and the later one stays in the memo.
    const Status status = JsonObjectFile::read(file, StoreCacheWhat, root);
    // A damaged file is read (and reported) on every call.
    if (now.isSettledAt(readAt) && (status == Status::Ok || status == Status::Missing)) {
        // A file replaced since the stat is read again next time.
        QMutexLocker locker(&memo.mutex);
        memo.valid = true;
        memo.path = file;
        memo.identity = now;
        memo.status = status;
        memo.root = root;
    }
    return status;
}

StoreCacheFile::Status StoreCacheFile::parse(const QByteArray &bytes, const QString &file,
                                             QJsonObject &root)
{
    return JsonObjectFile::parse(bytes, file, StoreCacheWhat, root);
}

bool StoreCacheFile::readForUpdate(QJsonObject &root)
{
    return JsonObjectFile::readForUpdate(path(), StoreCacheWhat, root);
}

bool StoreCacheFile::writeBytes(const QString &file, const QByteArray &bytes)
{
    return JsonObjectFile::writeBytes(file, bytes);
}

// The memo is not touched here. The rewritten file has a new identity, and that makes the next
// read() parse it again.
bool StoreCacheFile::write(const QJsonObject &root)
{
    return writeBytes(path(), QJsonDocument(root).toJson(QJsonDocument::Indented));
}

// An empty criterion is skipped rather than compared, because an entry without that key yields ""
// and would otherwise match it.
bool StoreCacheFile::entryMatches(const QJsonObject &entry, const QString &title,
                                  const QString &fileName)
{
    return (!title.isEmpty() && entry.value(QLatin1String("title")).toString() == title) ||
           (!fileName.isEmpty() && entry.value(QLatin1String("fileName")).toString() == fileName);
}

// The first match wins, even if a later entry matches on both title and file name. An element that
// is not an object becomes an empty one and matches nothing.
int StoreCacheFile::findEntry(const QJsonArray &entries, const QString &title,
                              const QString &fileName)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entryMatches(entries.at(i).toObject(), title, fileName))
            return int(i);
    }
    return -1;
}

QStringList StoreCacheFile::devices(const QJsonObject &entry)
{
    QStringList list;
    const QJsonArray array = entry.value(QLatin1String("device")).toArray();
    list.reserve(array.size());
    for (const QJsonValue &value : array)
        list.append(value.toString());
    return list;
}

void StoreCacheFile::addDevice(QJsonObject &entry, const QString &model)
{
    QJsonArray array = entry.value(QLatin1String("device")).toArray();
    for (const QJsonValue &value : std::as_const(array)) {
        if (value.toString() == model)
            return;
    }
    array.append(model);
    entry.insert(QStringLiteral("device"), array);
}

// With index -1, newItem goes in as it is and model is not added to it, so it must already list
// the model, as an entry from newEntry() does.
void StoreCacheFile::enableForModel(QJsonArray &entries, int index, const QJsonObject &newItem,
                                    const QString &model)
{
    if (index < 0) {
        entries.insert(0, newItem);
        return;
    }
    QJsonObject entry = entries.at(index).toObject();
    addDevice(entry, model);
    entries.replace(index, entry);
}

void StoreCacheFile::disableForModel(QJsonArray &entries, int index, const QString &model)
{
    if (index < 0)
        return;
    QJsonObject entry = entries.at(index).toObject();
    QJsonArray array = entry.value(QLatin1String("device")).toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Stops after one removal, since removeAt() shifts the remaining elements. From A, B the
        // model A leaves B; from A alone it leaves an empty list, and the whole entry goes.
        if (array.at(i).toString() == model) {
            array.removeAt(i);
            break;
        }
    }
    if (array.isEmpty()) {
        entries.removeAt(index);
        return;
    }
    entry.insert(QStringLiteral("device"), array);
    entries.replace(index, entry);
}

QJsonObject StoreCacheFile::newEntry(const QString &title, const QString &fileName,
                                     const QString &localFile, const QString &serverFile,
                                     const QString &model)
{
    return QJsonObject{
        {QStringLiteral("title"), title},
        {QStringLiteral("fileName"), fileName},
        {QStringLiteral("localFile"), localFile},
        {QStringLiteral("serverFile"), serverFile},
        {QStringLiteral("device"), QJsonArray{model}},
    };
}

// Refuses both kinds of slash on every platform and the null character, which would end the path
// early in C functions. Dots inside a name are fine: "a..b" passes, ".." does not.
bool StoreCacheFile::isSafeFileName(const QString &fileName)
{
    return !fileName.isEmpty() && fileName != QLatin1String(".") &&
           fileName != QLatin1String("..") && !fileName.contains(QLatin1Char('/')) &&
           !fileName.contains(QLatin1Char('\\')) && !fileName.contains(QChar(0));
}
