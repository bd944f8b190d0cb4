#include "storecachefile.h"

#include "utilities/utilities.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>

QString StoreCacheFile::path()
{
    return QDir::toNativeSeparators(Utilities::getCorvalinthStoreCachePath() +
                                    QStringLiteral("/StoreCache.json"));
}

StoreCacheFile::Status StoreCacheFile::read(QJsonObject &root, const QString &file)
{
    root = QJsonObject();
    const QFileInfo info(file);
    if (!info.dir().exists())
        return Status::Unreadable;
    if (!info.exists())
        return Status::Missing;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Cannot read" << file << ':' << in.errorString();
        return Status::Unreadable;
    }
    return parse(in.readAll(), file, root);
}

StoreCacheFile::Status StoreCacheFile::parse(const QByteArray &bytes, const QString &file,
                                             QJsonObject &root)
{
    root = QJsonObject();
    if (bytes.trimmed().isEmpty())
        return Status::Missing;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning().noquote() << "Damaged store cache" << file << ':'
                             << (error.error != QJsonParseError::NoError
                                     ? error.errorString()
                                     : QStringLiteral("root is not an object"));
        return Status::Damaged;
    }
    root = document.object();
    return Status::Ok;
}

bool StoreCacheFile::readForUpdate(QJsonObject &root)
{
    const QString file = path();
    switch (read(root, file)) {
    case Status::Ok:
    case Status::Missing:
        return true;
    case Status::Unreadable:
        return false;
    case Status::Damaged:
        break;
    }
    const QString aside =
        file + QStringLiteral(".damaged-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    if (!QFile::rename(file, aside)) {
        qWarning().noquote() << "Cannot set the damaged store cache aside; it is left unchanged:"
                             << file;
        return false;
    }
    qWarning().noquote() << "The damaged store cache was kept as" << aside << "and is started anew";
    return true;
}

namespace {

// Serialises the rewrites of this process, so the clean-up below never meets
// the temporary file of a rewrite in progress.
QMutex s_writeMutex;

// Removes the temporary files ("<name>.XXXXXX") that rewrites of file left
// behind when they were killed before they could rename them into place.
void removeLeftoverTemporaries(const QString &file)
{
    const QFileInfo info(file);
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(info.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QFileInfoList candidates = info.dir().entryInfoList(
        {info.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &candidate : candidates) {
        if (candidate.isSymLink() || !leftover.match(candidate.fileName()).hasMatch())
            continue;
        if (QFile::remove(candidate.filePath()))
            qInfo().noquote() << "Removed an unfinished rewrite:" << candidate.filePath();
        else
            qWarning().noquote() << "Cannot remove an unfinished rewrite:" << candidate.filePath();
    }
}

} // namespace

bool StoreCacheFile::writeBytes(const QString &file, const QByteArray &bytes)
{
    QMutexLocker locker(&s_writeMutex);
    removeLeftoverTemporaries(file);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        qWarning().noquote() << "Cannot write" << file << ':' << out.errorString();
        return false;
    }
    return true;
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
