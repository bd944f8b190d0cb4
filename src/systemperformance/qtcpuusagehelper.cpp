/*
 * Turns the growing tick counters of the processors into one load figure by comparing each sample
 * with the one kept from the last successful call.
 */
#include "qtcpuusagehelper.h"

#include "platform/platform.h"

#include <cmath>

QtCpuUsageHelper::QtCpuUsageHelper(QObject *parent) : QObject(parent)
{
    // An unknown count becomes 1, so the average never divides by zero.
    const int count = Platform::instance()->processorCount();
    m_cpuCount = count > 0 ? quint32(count) : 1;
}

int QtCpuUsageHelper::GetSystemCurrentCPUUsage()
{
    if (m_cpuCount == 0)
        return 0;
    QList<SystemFigures::ProcessorTicks> current;
    if (!Platform::instance()->processorTicks(&current))
        return 0;

    double sum = 0.0;
    const qsizetype processors = qMin<qsizetype>(m_cpuCount, current.size());
    for (qsizetype i = 0; i < processors; ++i) {
        const SystemFigures::ProcessorTicks now = current[i];
        // A processor without an earlier sample is compared with zero, which gives its share since
        // start-up.
        const SystemFigures::ProcessorTicks before =
            i < m_previous.size() ? m_previous[i] : SystemFigures::ProcessorTicks{};
        // Counters only grow; a processor whose counters went back (taken
        // off-line and back) counts as idle for this sample.
        if (now.user < before.user || now.system < before.system || now.nice < before.nice ||
            now.idle < before.idle)
            continue;
        const quint64 busy =
            (now.user - before.user) + (now.system - before.system) + (now.nice - before.nice);
        const quint64 total = busy + (now.idle - before.idle);
        if (total > 0)
            sum += double(busy) / double(total);
    }
    m_previous = current;
    // Shares of 0.5, 1.0, 0.0 and 0.5 on four processors add up to 2.0 and give 50.
    return int(std::lround(sum * 100.0 / m_cpuCount));
}
