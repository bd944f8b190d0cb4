/*
 * Reads and writes a file holding one JSON object so that damaged content is kept. read() sorts
 * out missing and unreadable files and leaves the bytes to parse(); readForUpdate() builds on
 * read() and must return true before the changed object goes to writeBytes(). Writes go through a
 * temporary file, and one mutex lets a single write run at a time in this process.
 */
#include "jsonobjectfile.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>

JsonObjectFile::Status JsonObjectFile::read(const QString &file, const QString &what,
                                            QJsonObject &root)
{
    root = QJsonObject();
    const QFileInfo info(file);
    // A missing folder is Unreadable, so readForUpdate() refuses it; a file absent from an
    // existing folder is Missing and counts as a fresh start.
    if (!info.dir().exists())
        return Status::Unreadable;
    if (!info.exists())
        return Status::Missing;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Cannot read" << file << ':' << in.errorString();
        return Status::Unreadable;
    }
    return parse(in.readAll(), file, what, root);
}

JsonObjectFile::Status JsonObjectFile::parse(const QByteArray &bytes, const QString &file,
                                             const QString &what, QJsonObject &root)
{
    root = QJsonObject();
    // Zero bytes or just white space count as Missing, so readForUpdate() lets such a file be
    // overwritten without setting it aside.
    if (bytes.trimmed().isEmpty())
        return Status::Missing;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning().noquote() << "Damaged" << what << file << ':'
                             << (error.error != QJsonParseError::NoError
                                     ? error.errorString()
                                     : QStringLiteral("root is not an object"));
        return Status::Damaged;
    }
    root = document.object();
    return Status::Ok;
}

bool JsonObjectFile::readForUpdate(const QString &file, const QString &what, QJsonObject &root)
{
    switch (read(file, what, root)) {
    case Status::Ok:
    case Status::Missing:
        return true;
    case Status::Unreadable:
        return false;
    case Status::Damaged:
        break;
    }
    // Milliseconds in the name keep copies apart, and QFile::rename() refuses to replace an
    // existing file, so an earlier copy is not lost.
    const QString aside =
        file + QStringLiteral(".damaged-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    if (!QFile::rename(file, aside)) {
        qWarning().noquote() << "Cannot set the damaged" << what
                             << "aside; it is left unchanged:" << file;
        return false;
    }
    qWarning().noquote() << "The damaged" << what << "was kept as" << aside
                         << "and is started anew";
    // parse() has already emptied root for a damaged file.
    return true;
}

namespace {

// Serialises the rewrites of this process, so the clean-up below never meets
// the temporary file of a rewrite in progress.
QMutex s_jsonWriteMutex;

// Removes the temporary files ("<name>.XXXXXX") that rewrites of file left
// behind when they were killed before they could rename them into place.
void removeLeftoverTemporaries(const QString &file)
{
    const QFileInfo info(file);
    // The name filter below takes any six characters; this pattern narrows them to letters and
    // digits. For settings.json, settings.json.Ab12Cd matches both, while settings.json.old-v1
    // passes just the filter and is kept. Escaping makes the dot in the file's own name literal.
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

bool JsonObjectFile::writeBytes(const QString &file, const QByteArray &bytes)
{
    QMutexLocker locker(&s_jsonWriteMutex);
    removeLeftoverTemporaries(file);
    QSaveFile out(file);
    // commit() runs only after a full write. On a short write or an error the QSaveFile is
    // destroyed uncommitted, which discards its temporary file and leaves the old file in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        qWarning().noquote() << "Cannot write" << file << ':' << out.errorString();
        return false;
    }
    return true;
}
