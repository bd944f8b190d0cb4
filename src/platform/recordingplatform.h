#pragma once

#include "platform.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>

// The platform layer for tests and for CORVALINTH_PLATFORM=record: performs
// nothing on the desktop, keeps every call (calls()) and writes it to the
// platform journal. Answers come from the platform fixture (the keys of
// LinuxPlatform); an address the fixture does not script counts as opened.
class RecordingPlatform : public Platform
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
