#pragma once

#include "platform.h"

#include <QJsonArray>
#include <QMutex>

// The desktop platform layer on Linux. Every call is written to the platform
// journal (when one is asked for); nothing is kept in memory. Answers come
// from the platform fixture where it holds one; otherwise opening an address
// is left to Qt's desktop services.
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
    bool openUrl(const QUrl &url) override;
    int processorCount() override;
    bool processorTicks(QList<SystemFigures::ProcessorTicks> *ticks) override;
    bool memoryUse(SystemFigures::MemoryUse *use) override;

private:
    QMutex m_mutex;           // guards the scripted tick samples
    QJsonArray m_tickSamples; // the fixture's last "processorTicks" list
    qsizetype m_nextTickSample = 0;
};
