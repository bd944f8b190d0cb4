#pragma once

#include "platform/systemfigures.h"

#include <QList>
#include <QObject>

// The processors' load between two calls, from their tick counters (through
// the platform layer). Not thread-safe: one thread asks.
class QtCpuUsageHelper : public QObject
{
    Q_OBJECT

public:
    explicit QtCpuUsageHelper(QObject *parent = nullptr);

    // Average busy share of the processors since the previous successful
    // call (since start-up on the first), as a whole percentage 0..100.
    // 0 when the counters cannot be read; the previous sample then stays.
    int GetSystemCurrentCPUUsage();

private:
    QList<SystemFigures::ProcessorTicks> m_previous;
    quint32 m_cpuCount = 1;
};
