#pragma once

#include "platform.h"

#include <QJsonArray>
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
//   "processorCount": n                  processors to average over
//   "processorTicks": [sample, ...]      answered in turn, the last one
//                                        repeated; a sample is a list of
//                                        [user, system, idle, nice] per
//                                        processor, null for a failed read.
//                                        A changed list starts from its first.
//   "memory": {"used": n, "total": n}    bytes; null for a failed read
// The system figures are read-only questions asked once a second by the
// sampler: they are answered without being recorded.
class LinuxPlatform : public Platform
{
public:
    struct Call
    {
        QString name;
        QJsonObject args;
    };

    bool openUrl(const QUrl &url) override;
    int processorCount() override;
    bool processorTicks(QList<SystemFigures::ProcessorTicks> *ticks) override;
    bool memoryUse(SystemFigures::MemoryUse *use) override;

    QList<Call> calls() const;
    void clearCalls();

private:
    void record(const QString &name, const QJsonObject &args);

    mutable QMutex m_mutex;
    QList<Call> m_calls;
    QJsonArray m_tickSamples; // the fixture's last "processorTicks" list
    qsizetype m_nextTickSample = 0;
};
