#include "storecachefile.h"

#include "utilities/jsonobjectfile.h"
#include "utilities/utilities.h"

#include <QDebug>
#include <QDir>
#include <QJsonDocument>

QString StoreCacheFile::path()
{
    return QDir::toNativeSeparators(Utilities::getCorvalinthStoreCachePath() +
                                    QStringLiteral("/StoreCache.json"));
}

namespace {
const QString StoreCacheWhat = QStringLiteral("store cache");
}

StoreCacheFile::Status StoreCacheFile::read(QJsonObject &root, const QString &file)
{
    return JsonObjectFile::read(file, StoreCacheWhat, root);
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

bool StoreCacheFile::write(const QJsonObject &root)
{
    return writeBytes(path(), QJsonDocument(root).toJson(QJsonDocument::Indented));
}

bool StoreCacheFile::entryMatches(const QJsonObject &entry, const QString &title,
                                  const QString &fileName)
{
    return (!title.isEmpty() && entry.value(QLatin1String("title")).toString() == title) ||
           (!fileName.isEmpty() && entry.value(QLatin1String("fileName")).toString() == fileName);
}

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

bool StoreCacheFile::isSafeFileName(const QString &fileName)
{
    return !fileName.isEmpty() && fileName != QLatin1String(".") &&
           fileName != QLatin1String("..") && !fileName.contains(QLatin1Char('/')) &&
           !fileName.contains(QLatin1Char('\\')) && !fileName.contains(QChar(0));
}
