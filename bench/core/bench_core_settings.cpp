// Cost of the preferences and edition lookups that run on every key press and
// every device check: settings getters (file opened on each call) and the
// edition configuration (parsed once, then answered from memory).

#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

static void BM_GetCurrentDevice(benchmark::State &state)
{
    Utilities::saveCurrentDevice(QStringLiteral("Q3"));
    for (auto _ : state)
        benchmark::DoNotOptimize(Utilities::getCurrentDevice());
}
BENCHMARK(BM_GetCurrentDevice);

static void BM_GetScreenOffTime(benchmark::State &state)
{
    Utilities::saveScreenOffTime(300000);
    for (auto _ : state)
        benchmark::DoNotOptimize(Utilities::getScreenOffTime());
}
BENCHMARK(BM_GetScreenOffTime);

static void BM_GetDeviceBrightness(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Utilities::getDeviceBrightness(QStringLiteral("Q3")));
}
BENCHMARK(BM_GetDeviceBrightness);

static void BM_SaveScreenOffTime(benchmark::State &state)
{
    qint64 value = 60000;
    for (auto _ : state)
        Utilities::saveScreenOffTime(value++);
}
BENCHMARK(BM_SaveScreenOffTime);

static void BM_GetSoftwareUUID(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ZRCoreConfiguration::getSoftwareUUID());
}
BENCHMARK(BM_GetSoftwareUUID);

static void BM_GetSupportDevice(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ZRCoreConfiguration::getSupportDevice());
}
BENCHMARK(BM_GetSupportDevice);

static void BM_IsSupportThisDeviceHidden(benchmark::State &state)
{
    // The slow path: not listed, so the hidden list is consulted too.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ZRCoreConfiguration::isSupportThisDevice(QStringLiteral("Corvalinth K15")));
}
BENCHMARK(BM_IsSupportThisDeviceHidden);

static void BM_GetDeviceByVidPid(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Utilities::getDeviceByVidPid(0x0483, 0x5750, QString()));
}
BENCHMARK(BM_GetDeviceByVidPid);

int main(int argc, char **argv)
{
    // Never touch the real user's settings.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
