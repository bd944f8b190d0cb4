#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Processor and memory figures of the running system, read from Linux's /proc.
// The parsers take the file's text so that fixtures can feed them.
namespace SystemFigures {

// Tick counters of one processor since start-up, in the sampler's order.
struct ProcessorTicks
{
    quint64 user = 0;
    quint64 system = 0; // kernel, interrupts and time stolen by a hypervisor
    quint64 idle = 0;   // idle and waiting for input or output
    quint64 nice = 0;
};

struct MemoryUse
{
    quint64 usedBytes = 0;
    quint64 totalBytes = 0;
};

// The "cpuN" lines of /proc/stat, by processor number; false when none is there.
[[nodiscard]] bool parseProcessorTicks(const QByteArray &procStat, QList<ProcessorTicks> *ticks);
// MemTotal less MemAvailable from /proc/meminfo (MemFree, Buffers and Cached
// where the kernel gives no MemAvailable); false without MemTotal.
[[nodiscard]] bool parseMemoryUse(const QByteArray &procMeminfo, MemoryUse *use);

// The same from the live files.
[[nodiscard]] bool readProcessorTicks(QList<ProcessorTicks> *ticks);
[[nodiscard]] bool readMemoryUse(MemoryUse *use);
// Processors online; 0 when the system does not say.
int onlineProcessors();

} // namespace SystemFigures
