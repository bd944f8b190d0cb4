/*
 * Computes the used share of memory from one platform reading, keeping no state between calls.
 */
#include "qtmemoryusagehelper.h"

#include "platform/platform.h"

#include <cmath>

QtMemoryUsageHelper::QtMemoryUsageHelper(QObject *parent) : QObject(parent) {}

int QtMemoryUsageHelper::GetSystemCurrentMemoryUsage()
{
    SystemFigures::MemoryUse use;
    if (!Platform::instance()->memoryUse(&use) || use.totalBytes == 0)
        return 0;
    const double percent = double(use.usedBytes) / double(use.totalBytes) * 100.0;
    // 7.9 of 16 units is 49.375 percent and returns 49.
    return int(std::trunc(qBound(0.0, percent, 100.0)));
}
