// Plugin launch figures, against the real plugin server on loopback:
//
// - ten native plugins (the plugin test client behind a small script in each
//   plugin folder) started with loadPlugin: the time from the first start to
//   the last registration;
// - one HTML plugin (a page in a hidden web view of its own): the time from
//   loadPlugin to its registration, with the web engine already running;
// - the memory an HTML plugin costs: the proportional set size (PSS) of this
//   process and all its descendants (the web engine's processes), before and
//   after five HTML plugins registered, per plugin.
//
// Run under a display (xvfb-run) with QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox
// --disable-gpu" when running as root.

#include "platform/platform.h"
#include "platform/recordingplatform.h"
#include "utilities/utilities.h"
#include "webengineview/webenginestart.h"
#include "webengineview/zrwebview.h"
#include "zrpluginmanager/plugincode.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrwebsocketserver/zrwebsocketserver.h"

#include <benchmark/benchmark.h>

#include <memory>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

namespace {

// Built from the executable's own directory, so the working directory does not matter; a
// QCoreApplication has to exist before the call.
QString clientProgram()
{
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/../bin/corvalinth-plugintestclient");
}

// Turns the event loop of the calling thread until done() holds. The condition is tested before
// the clock, so one that already holds returns true without handling an event. The clock is read
// between turns, so a long handler can overrun timeoutMs.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // The loop has to turn here: socket traffic, process starts and page loads reach this
        // thread as events. Without WaitForMoreEvents the call returns once nothing is pending, so
        // done() is polled closely and adds little to the measured time.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    // QFile does not create folders, so the parents come first. A short write counts as a failure,
    // like a file that cannot be opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    // Closing flushes QFile's buffer, so the content is on disk before a process reads or runs the
    // file.
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return true;
}

// A user plugin folder; its path.
QString makePlugin(const QString &name, bool html)
{
    const QString folder = Utilities::getCorvalinthPluginsPath() + QLatin1Char('/') + name;
    // CodePath decides the kind of plugin: a page or an executable script. The action UUID comes
    // from the folder name, so "com.bench.native3.sdPlugin" declares
    // "com.bench.native3.sdPlugin.action" and no two bench plugins share one.
    const QJsonObject manifest{
        {QStringLiteral("Actions"),
         QJsonArray{QJsonObject{{QStringLiteral("UUID"), name + QStringLiteral(".action")}}}},
        {QStringLiteral("CodePath"), html ? QStringLiteral("index.html") : QStringLiteral("run")},
        {QStringLiteral("Name"), name}};
    if (!writeFile(folder + QStringLiteral("/manifest.json"), QJsonDocument(manifest).toJson()))
        return {};
    // The page registers from onopen because a WebSocket throws when it is asked to send while
    // still connecting. In the script, exec replaces the shell with the client, so the started
    // process id becomes the client's, and "$@" hands the launch arguments on with their quoting
    // intact.
    if (html) {
        if (!writeFile(
                folder + QStringLiteral("/index.html"),
                "<!DOCTYPE html><html><head><script>"
                "function connectCorvalinthSocket(port, uuid, ev, info) {"
                " var s = new WebSocket('ws://127.0.0.1:' + port);"
                " s.onopen = function () { s.send(JSON.stringify({event: ev, uuid: uuid})); };"
                "}</script></head><body></body></html>"))
            return {};
    } else if (!writeFile(folder + QStringLiteral("/run"),
                          "#!/bin/sh\nexec '" + clientProgram().toUtf8() + "' \"$@\"\n", true)) {
        return {};
    }
    return QDir(folder).absolutePath();
}

// The lookup goes by folder, with the uuid left empty, so the paths must be those given to
// loadPlugin. An empty list counts as connected.
bool allConnected(const QStringList &folders)
{
    for (const QString &folder : folders) {
        if (!ZRPluginManager::instance()->getPluginCode(QString(), folder).isConnected)
            return false;
    }
    return true;
}

// The PSS of this process and every descendant, in kB (from smaps_rollup).
qint64 treePssKb()
{
    // PSS splits a shared page among the processes that map it, so adding up the tree does not
    // count shared libraries several times, as resident sizes would. The parents are collected
    // first; the second pass then climbs from each process towards this one.
    QHash<qint64, qint64> parentOf;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : pids) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        // /proc also holds entries that are not processes, such as "sys".
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
        // A process can end between the listing and this open; it is then left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The name in parentheses may itself hold spaces or parentheses, so the split starts after
        // the last ')'. "42 (Web Content) S 7 ..." leaves "S", "7", ..., and field 1 is the
        // parent, 7.
        const int close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            parentOf.insert(id, fields.at(1).toLongLong());
    }
    const qint64 self = QCoreApplication::applicationPid();
    qint64 total = 0;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        // With this process as 100, its child 120 and grandchild 130, the walk goes 130, 120, 100
        // and counts. A process outside the tree ends at 1 or 0, and so does one whose parent is
        // not in the map. This process matches at once and is counted too.
        qint64 walk = it.key();
        while (walk > 1 && walk != self)
            walk = parentOf.value(walk, 0);
        if (walk != self)
            continue;
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(it.key()));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            // The colon keeps out lines such as "Pss_Anon:". "Pss:   1234 kB" is cut to "1234 kB",
            // of which the first word is added.
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return total;
}

void BM_TenNativePluginsToRegistration(benchmark::State &state)
{
    // The folders are written once, ahead of the loop, so the file work stays out of the figure.
    QStringList folders;
    for (int i = 0; i < 10; ++i)
        folders << makePlugin(QStringLiteral("com.bench.native%1.sdPlugin").arg(i), false);
    ZRPluginManager *manager = ZRPluginManager::instance();
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // No registration is awaited between two starts, so the launches may overlap and the
        // figure is for the whole batch, not a sum of single starts.
        for (const QString &folder : std::as_const(folders))
            std::ignore = manager->loadPlugin(folder);
        if (!waitFor([&folders] { return allConnected(folders); }, 30000)) {
            // The library wants the loop left after SkipWithError, hence the break.
            state.SkipWithError("the plugins did not register");
            break;
        }
        // SetIterationTime takes seconds. The stop below comes after the reading, so it is not
        // measured, and it lets the next iteration start from stopped plugins.
        const double seconds = timer.nsecsElapsed() / 1e9;
        worst = qMax(worst, seconds);
        state.SetIterationTime(seconds);
        manager->stopAllPlugins();
    }
    // The report gives the mean of the iterations; this counter keeps the slowest one visible.
    state.counters["worst_s"] = worst;
}
BENCHMARK(BM_TenNativePluginsToRegistration)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

void BM_HtmlPluginToRegistration(benchmark::State &state)
{
    const QString folder = makePlugin(QStringLiteral("com.bench.html.sdPlugin"), true);
    ZRPluginManager *manager = ZRPluginManager::instance();
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::ignore = manager->loadPlugin(folder);
        // The same steps as for the native plugins, with one folder; main has already started the
        // web engine, so its first start is not in here.
        if (!waitFor([&folder] { return allConnected({folder}); }, 30000)) {
            state.SkipWithError("the page did not register");
            break;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        worst = qMax(worst, seconds);
        state.SetIterationTime(seconds);
        manager->stopAllPlugins();
    }
    state.counters["worst_s"] = worst;
}
BENCHMARK(BM_HtmlPluginToRegistration)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

void BM_HtmlPluginMemory(benchmark::State &state)
{
    constexpr int Count = 5;
    QStringList folders;
    for (int i = 0; i < Count; ++i)
        folders << makePlugin(QStringLiteral("com.bench.memory%1.sdPlugin").arg(i), true);
    ZRPluginManager *manager = ZRPluginManager::instance();
    for (auto _ : state) {
        // The condition never holds, so this is a pause of one second that keeps handling events.
        // A plain sleep would hold up the engine's messages to this process.
        waitFor([] { return false; }, 1000); // let the engine settle
        const qint64 before = treePssKb();
        for (const QString &folder : std::as_const(folders))
            std::ignore = manager->loadPlugin(folder);
        if (!waitFor([&folders] { return allConnected(folders); }, 60000)) {
            state.SkipWithError("the pages did not register");
            break;
        }
        waitFor([] { return false; }, 1000);
        const qint64 after = treePssKb();
        state.counters["pss_before_MB"] = before / 1024.0;
        state.counters["pss_after_MB"] = after / 1024.0;
        // With 307200 kB before and 563200 kB after, 256000 kB are 250 MB, or 50 MB for each of
        // the five plugins.
        state.counters["pss_per_plugin_MB"] = (after - before) / 1024.0 / Count;
        // Manual timing needs a value for the iteration. This one is a constant, so only the
        // counters carry a result.
        state.SetIterationTime(1);
        manager->stopAllPlugins();
    }
}
BENCHMARK(BM_HtmlPluginMemory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Holds the plugins and settings of the run and is deleted when main returns. The variables
    // below are set before the application object exists and before a path is asked for; started
    // plugins inherit them.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("QT_LOGGING_RULES", "default.info=false;default.warning=false;js.warning=false");
    // As the application does: the web engine loads with the first view.
    WebEngineStart::deferGraphics();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    // A local object that Platform only points to, so the pointer is cleared at the end, before
    // the object goes.
    RecordingPlatform platform;
    Platform::setInstance(&platform);
    Utilities::saveCurrentDevice(QStringLiteral("Corvalinth[K15V2]"));
    Utilities::initDeviceUUID();
    ZRPluginManager::setPrivatePluginsRootForTesting(home.path() + QStringLiteral("/builtin"));
    // Plugins register over this server, so nothing is measured until it listens.
    if (!waitFor([] { return ZRWebSocketServer::instance()->isListening(); }, 30000))
        return 1;
    {
        // The web engine's first start is not part of a plugin's start.
        ZRWebEngine *engine = ZRWebEngine::instance();
        if (!engine)
            return 1;
        // The view has no parent, so the unique_ptr owns it, and it is gone before the first
        // benchmark runs.
        std::unique_ptr<ZRWebView> view(engine->createView(nullptr));
        bool loaded = false;
        // Connected before setHtml, so the end of the load cannot be missed.
        QObject::connect(view.get(), &ZRWebView::sigLoadFinished, [&loaded] { loaded = true; });
        view->setHtml(QStringLiteral("<html><body>warm</body></html>"));
        waitFor([&loaded] { return loaded; }, 60000);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ZRPluginManager::release();
    ZRWebSocketServer::release();
    Platform::setInstance(nullptr);
    return 0;
}
