/*
 * Turns a call into a line of JSON and appends it to the journal, reopening the file each time.
 */
#include "platformjournal.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>

bool PlatformJournal::append(const QString &call, const QJsonObject &args)
{
    const QString path = qEnvironmentVariable(EnvironmentVariable);
    if (path.isEmpty())
        return true;

    QJsonObject line;
    line.insert(QStringLiteral("call"), call);
    line.insert(QStringLiteral("args"), args);
    line.insert(QStringLiteral("ms"), QDateTime::currentMSecsSinceEpoch());
    // Compact output escapes line breaks inside strings, so the added one is the record's only
    // newline.
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';

    static QMutex mutex;
    // Declared before file, so file is flushed and closed before the mutex is released and threads
    // cannot mix their lines.
    QMutexLocker locker(&mutex);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qWarning() << "platform journal cannot be opened:" << path << file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        qWarning() << "platform journal cannot be written:" << path << file.errorString();
        return false;
    }
    return true;
}
