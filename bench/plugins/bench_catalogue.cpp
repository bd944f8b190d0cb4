// Cost of the plugin manager's hot paths: finding the plugin and the manifest
// entry of an action in a catalogue of 100 plugins with 20 actions each (run
// per key event and per key image), and one pass of the application monitor
// with 20 watched applications over a table of 500 processes.

#include "platform/platform.h"
#include "utilities/utilities.h"
#include "zrpluginmanager/monitorapplicationstool.h"
#include "zrpluginmanager/zrpluginmanager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kPlugins = 100;
constexpr int kActionsPerPlugin = 20;

QString actionUUID(int plugin, int action)
{
    return QStringLiteral("com.maker%1.plugin.action%2").arg(plugin).arg(action);
}

// 100 user plugins of 20 actions, each action with a state and settings as
// real manifests carry them; the catalogue is read once.
ZRPluginManager *catalogue()
{
    static ZRPluginManager *manager = nullptr;
    if (manager)
        return manager;
    static QTemporaryDir builtIn;
    ZRPluginManager::setPrivatePluginsRootForTesting(builtIn.path());
    const QString root = Utilities::getCorvalinthPluginsPath();
    for (int p = 0; p < kPlugins; ++p) {
        QJsonArray actions;
        for (int a = 0; a < kActionsPerPlugin; ++a)
            actions.append(QJsonObject{
                {"UUID", actionUUID(p, a)},
                {"Name", QStringLiteral("Action %1").arg(a)},
                {"Icon", "images/action"},
                {"PropertyInspectorPath", "inspector/index.html"},
                {"States", QJsonArray{QJsonObject{{"Image", "images/state"}, {"TitleAlignment", "bottom"}}}},
                {"Tooltip", "Does one thing"}});
        const QJsonObject manifest{{"Actions", actions},
                                   {"Name", QStringLiteral("Plugin %1").arg(p)},
                                   {"CodePath", "bin/plugin"},
                                   {"Version", "1.0.0"}};
        const QString folder = root + QStringLiteral("/com.maker%1.plugin.sdPlugin").arg(p);
        QDir().mkpath(folder);
        QFile file(folder + "/manifest.json");
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        file.write(QJsonDocument(manifest).toJson());
    }
    manager = ZRPluginManager::instance();
    std::ignore = manager->getPrivatePluginsData();
    if (manager->getThirdPartyPluginsData().size() != kPlugins)
        return nullptr;
    return manager;
}

// The plugin folder of an action of the last plugin read (the longest way
// through the catalogue in list order), of a middle one, and of an action
// that no plugin declares.
void BM_FindPluginPath(benchmark::State &state)
{
    ZRPluginManager *manager = catalogue();
    if (!manager) {
        state.SkipWithError("catalogue not made");
        return;
    }
    const QString last = actionUUID(kPlugins - 1, kActionsPerPlugin - 1);
    const QString middle = actionUUID(kPlugins / 2, kActionsPerPlugin / 2);
    const QString missing = QStringLiteral("com.nobody.action");
    if (manager->findPluginPathByUUID(last).isEmpty()) {
        state.SkipWithError("lookup failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager->findPluginPathByUUID(last));
        benchmark::DoNotOptimize(manager->findPluginPathByUUID(middle));
        benchmark::DoNotOptimize(manager->findPluginPathByUUID(missing));
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_FindPluginPath);

// The manifest entry of an action.
void BM_FindActionData(benchmark::State &state)
{
    ZRPluginManager *manager = catalogue();
    if (!manager) {
        state.SkipWithError("catalogue not made");
        return;
    }
    const QString last = actionUUID(kPlugins - 1, kActionsPerPlugin - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(manager->findActionDataFromPluginByUUID(last));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindActionData);

// A process table of 500 realistic command lines, handed out as one read.
class FiveHundredProcesses : public Platform
{
public:
    FiveHundredProcesses()
    {
        for (int i = 0; i < 500; ++i)
            m_lines.append(QStringLiteral("/usr/lib/some-vendor/service%1/bin/service%1 "
                                          "--type=worker --instance=%1 --log-level=info")
                               .arg(i));
    }
    bool openUrl(const QUrl &) override { return false; }
    bool processCommandLines(QStringList &commandLines) override
    {
        commandLines = m_lines;
        return true;
    }

private:
    QStringList m_lines;
};

// 20 watched applications over two plugins: 5 of them run (found part way
// through the table), 15 do not (every line is searched).
void watchTwentyApplications(MonitorApplicationsTool *monitor)
{
    QList<ApplicationToMonitor> first;
    QList<ApplicationToMonitor> second;
    for (int i = 0; i < 20; ++i) {
        const QString application =
            i < 5 ? QStringLiteral("/usr/lib/some-vendor/service%1/bin").arg(100 * i + 50)
                  : QStringLiteral("/Applications/Watched %1.app/Contents/MacOS/Watched").arg(i);
        (i % 2 ? first : second).append(ApplicationToMonitor{application, false});
    }
    monitor->addMonitorApplication(QStringLiteral("FIRSTPLUGIN"), first);
    monitor->addMonitorApplication(QStringLiteral("SECONDPLUGIN"), second);
}

void BM_ApplicationMonitorPass(benchmark::State &state)
{
    FiveHundredProcesses table;
    Platform::setInstance(&table);
    MonitorApplicationsTool *monitor = MonitorApplicationsTool::instance(nullptr);
    watchTwentyApplications(monitor);
    for (auto _ : state)
        monitor->monitorPass();
    MonitorApplicationsTool::release();
    Platform::setInstance(nullptr);
}
BENCHMARK(BM_ApplicationMonitorPass)->Unit(benchmark::kMillisecond);

// The same pass over this machine's live process table (read from /proc),
// topped up with idle child processes to 500 processes.
void BM_ApplicationMonitorPassLiveTable(benchmark::State &state)
{
    Platform::setInstance(nullptr);
    QStringList lines;
    if (!Platform::instance()->processCommandLines(lines)) {
        state.SkipWithError("process table not readable");
        return;
    }
    std::vector<std::unique_ptr<QProcess>> idle;
    for (qsizetype i = lines.size(); i < 500; ++i) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral("sleep"), {QStringLiteral("600")});
        idle.push_back(std::move(process));
    }
    for (const auto &process : idle)
        std::ignore = process->waitForStarted(20000);
    std::ignore = Platform::instance()->processCommandLines(lines);

    MonitorApplicationsTool *monitor = MonitorApplicationsTool::instance(nullptr);
    watchTwentyApplications(monitor);
    for (auto _ : state)
        monitor->monitorPass();
    state.counters["processes"] = double(lines.size());
    MonitorApplicationsTool::release();
    for (const auto &process : idle) {
        process->kill();
        std::ignore = process->waitForFinished(20000);
    }
}
BENCHMARK(BM_ApplicationMonitorPassLiveTable)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
