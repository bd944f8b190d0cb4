// Costs of the two small persistent stores: rewriting a profile order in the
// cache database (100 to 40,000 names), and one operation on a store cache of 200 entries.
#include "corvalinth/corvalinth.h"
#include "utilities/utilities.h"
#include "zrstorecachehandler/zrstorecachehandler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

QList<QString> profileNames(int count, int round)
{
    QList<QString> names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("%1%2.sdProfile")
                     .arg(QString::number((i * 7919 + round) % 100000), 32, QLatin1Char('A'));
    return names;
}

// Rewrites a profile order of state.range(0) names, two different orders in
// turn. The time per name must stay flat from 100 to 40,000 names.
void BM_UpdateDisplayProfileList(benchmark::State &state)
{
    const int count = int(state.range(0));
    int round = 0;
    const QList<QList<QString>> orders{profileNames(count, 1), profileNames(count, 2)};
    for (auto _ : state) {
        const bool ok =
            Utilities::updateDisplayProfileList(QStringLiteral("Q3"), orders[round++ % 2]);
        if (!ok)
            state.SkipWithError("update failed");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_UpdateDisplayProfileList)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);

void writeStoreCache(int entries)
{
    QJsonArray plugins;
    for (int i = 0; i < entries; ++i) {
        plugins.append(QJsonObject{
            {"title", QStringLiteral("Plugin %1").arg(i)},
            {"fileName", QStringLiteral("com.example.plugin%1.sdPlugin").arg(i)},
            {"localFile", QStringLiteral("/downloads/plugin%1.zip").arg(i)},
            {"serverFile", QStringLiteral("https://store.example/plugins/%1.zip").arg(i)},
            {"device", QJsonArray{"Q3", "TR270"}},
        });
    }
    QFile file(Utilities::getCorvalinthStoreCachePath() + QStringLiteral("/StoreCache.json"));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QJsonDocument(QJsonObject{{"plugins", plugins}}).toJson());
}

// Install and uninstall on the last entry in turn: every call reads, changes
// and atomically rewrites the whole 200-entry file.
void BM_StoreCacheUpdate200(benchmark::State &state)
{
    writeStoreCache(200);
    bool install = true;
    for (auto _ : state) {
        ZRStoreCacheHandler::updateStoreCacheData(
            QStringLiteral("plugins"), QStringLiteral("Plugin 199"), QString(), QString(),
            QString(), install ? QStringLiteral("install") : QStringLiteral("uninstall"));
        install = !install;
    }
}
BENCHMARK(BM_StoreCacheUpdate200)->Unit(benchmark::kMicrosecond);

// A read-only question on the same file.
void BM_StoreCacheIsPluginEnabled200(benchmark::State &state)
{
    writeStoreCache(200);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ZRStoreCacheHandler::isPluginEnabled(QStringLiteral("Plugin 199"), QString()));
}
BENCHMARK(BM_StoreCacheIsPluginEnabled200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Never touch the real user's data.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    Utilities::saveCurrentDevice(QStringLiteral("Q3"));
    Corvalinth::checkRuntimeEnvironment();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
