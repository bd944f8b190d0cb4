#pragma once

#include "platform.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>

// The platform layer on Linux. Every call is recorded (calls()) and written to
// the platform journal. Answers come from the platform fixture where it holds
// one; otherwise opening an address is left to Qt's desktop services.
//
// Fixture keys:
//   "openUrl": true | false              the answer for every address, or
//   "openUrl": {"<address>": bool, ...}  per address; others answer false.
class LinuxPlatform : public Platform
{
public:
    struct Call
    {
        QString name;
        QJsonObject args;
    };

    bool openUrl(const QUrl &url) override;

    QList<Call> calls() const;
    void clearCalls();

private:
    void record(const QString &name, const QJsonObject &args);

    mutable QMutex m_mutex;
    QList<Call> m_calls;
};
