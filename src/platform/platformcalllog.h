#pragma once

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>

// The calls a platform implementation was asked to make, in order, each with
// the time it was made; every call also goes to the platform journal.
// Safe to use from any thread.
class PlatformCallLog
{
public:
    struct Call
    {
        QString name;
        QJsonObject args;
        qint64 ns = 0; // monotonic clock, nanoseconds
    };

    void record(const QString &name, const QJsonObject &args);
    QList<Call> calls() const;
    void clear();

private:
    mutable QMutex m_mutex;
    QList<Call> m_calls;
};
