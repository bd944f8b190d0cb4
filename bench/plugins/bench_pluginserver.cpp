// Plugin server figures, against the real server on loopback:
//
// - setTitle messages over 15 keys sent by the plugin test client (a separate
//   process), paced at about 1,000 a second and as fast as the client can:
//   messages handled per second, and how late a 1 ms timer of the server's
//   event loop fired meanwhile (the event-loop lag);
// - one broadcast to 50 registered plugins: the time the writer takes.

#include "platform/platform.h"
#include "platform/recordingplatform.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "zrpluginmanager/plugincode.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrwebsocketserver/zrwebsocketserver.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// Used for the keys announced in runSetTitle; it has to stay the action that the
// "com.bench.plugin" manifest declares.
const QString BenchAction = QStringLiteral("com.bench.plugin.action");
// Laid out as five columns and three rows: key 7 goes to column 2, row 1.
constexpr int KeyCount = 15;

QString clientProgram()
{
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/../bin/corvalinth-plugintestclient");
}

// Returns true as soon as done() holds, even before a first turn of the loop, and false once
// timeoutMs has passed. Sockets, timers and signals of this thread make progress during the turns.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Five milliseconds limit how long one turn goes on taking events; a single handler can
        // still run longer, which is the delay LagProbe shows.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A catalogued user plugin declaring the bench action, with a running record.
struct BenchPlugin
{
    // The absolute folder path. Both fields are empty when the manifest could not be opened.
    QString path;
    // Names the running record, not the action: the client or socket has to register with this
    // value.
    QString uuid;
};

BenchPlugin makePlugin(const QString &id)
{
    const QString folder =
        Utilities::getCorvalinthPluginsPath() + QLatin1Char('/') + id + QStringLiteral(".sdPlugin");
    QDir().mkpath(folder);
    QFile manifest(folder + QStringLiteral("/manifest.json"));
    if (!manifest.open(QIODevice::WriteOnly))
        return {};
    // The action UUID is the id plus ".action": "com.bench.audience7" declares
    // "com.bench.audience7.action", and for "com.bench.plugin" the result equals BenchAction.
    const QJsonObject object{
        {QStringLiteral("Name"), id},
        {QStringLiteral("CodePath"), QStringLiteral("plugin")},
        {QStringLiteral("Actions"),
         QJsonArray{QJsonObject{{QStringLiteral("UUID"), id == QLatin1String("com.bench.plugin")
                                                             ? BenchAction
                                                             : id + QStringLiteral(".action")},
                                {QStringLiteral("Name"), id}}}}};
    manifest.write(QJsonDocument(object).toJson());
    manifest.close();
    // The plugin is catalogued first, then given a record under a new uuid. No process starts
    // here: the record is set by hand, and the connection that registers with the uuid comes
    // later, from the test client or from a socket of this process.
    ZRPluginManager *manager = ZRPluginManager::instance();
    std::ignore = manager->addThirdPartyPlugin(folder);
    PluginCode code;
    code.uuid = manager->getPluginUUID();
    code.name = id + QStringLiteral(".sdPlugin");
    code.path = QDir(folder).absolutePath();
    code.codePath = QDir::toNativeSeparators(code.path + QStringLiteral("/plugin"));
    std::ignore = manager->setPluginCode(code.uuid, code);
    return {code.path, code.uuid};
}

QString contextOf(int key)
{
    // Padded to 32 hexadecimal digits: key 10 becomes 31 zeros and an "a". Distinct keys give
    // distinct contexts.
    return QStringLiteral("%1").arg(key, 32, 16, QLatin1Char('0'));
}

// How late a 1 ms timer fires while the server works.
class LagProbe
{
public:
    LagProbe()
    {
        // A precise timer, so that the figures show the delay of the loop and not the tolerance of
        // a coarse timer.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        // The timer can fire only when the loop turns, so a busy handler widens the gap between
        // two ticks. A gap of 4.2 ms is stored as a lag of 3.2 ms; a tick that comes early gives a
        // slightly negative one. The timer is a member, so the connection ends with the object
        // that the lambda points to.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            // The first tick after start() has no predecessor and only sets m_last.
            if (m_last >= 0)
                m_lags.push_back(double(now - m_last) / 1e6 - 1.0);
            m_last = now;
        });
    }
    void start()
    {
        // Drops the samples of the run before, so each start() begins a set of its own.
        m_lags.clear();
        m_last = -1;
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double maximum() const
    {
        return m_lags.empty() ? 0.0 : *std::max_element(m_lags.begin(), m_lags.end());
    }
    // p runs from 0 to 1. The index is cut down to a whole number: 100 samples at 0.99 give 98.01,
    // so entry 98, the second largest. No samples give 0.
    double percentile(double p) const
    {
        if (m_lags.empty())
            return 0.0;
        // Sorted in a copy, so m_lags keeps the order of the ticks.
        std::vector<double> sorted = m_lags;
        std::sort(sorted.begin(), sorted.end());
        return sorted[size_t(p * double(sorted.size() - 1))];
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    std::vector<double> m_lags;
};

// pauseMs: the client pauses this long after every 15 messages (0: none).
void runSetTitle(benchmark::State &state, int pauseMs)
{
    ZRWebSocketServer *server = ZRWebSocketServer::instance();
    // The first benchmark argument is the number of messages; a pause, where there is one, arrives
    // as pauseMs.
    const int frames = int(state.range(0));
    const BenchPlugin plugin = makePlugin(QStringLiteral("com.bench.plugin"));
    // The contexts are announced to the server before a message names one of them.
    for (int key = 0; key < KeyCount; ++key)
        server->willAppear(BenchAction, contextOf(key), {}, key % 5, key / 5, 0, false);

    QTemporaryDir scriptDir;
    const QString scriptPath = scriptDir.filePath(QStringLiteral("script.jsonl"));
    QFile script(scriptPath);
    if (!script.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the script");
        return;
    }
    // One JSON object a line. The contexts go round the 15 keys and the title is the message
    // number: message 17 goes to key 2 with the title "17".
    for (int i = 0; i < frames; ++i) {
        const QJsonObject frame{
            {QStringLiteral("event"), QStringLiteral("setTitle")},
            {QStringLiteral("context"), contextOf(i % KeyCount)},
            {QStringLiteral("payload"),
             QJsonObject{{QStringLiteral("title"), QStringLiteral("%1").arg(i)}}}};
        script.write(QJsonDocument(QJsonObject{{QStringLiteral("send"), frame}})
                         .toJson(QJsonDocument::Compact) +
                     '\n');
        // A sleep line follows messages 14, 29, 44 and so on. 5,000 messages get 333 of them,
        // which at 10 ms is at least 3.3 seconds of pauses.
        if (pauseMs > 0 && i % KeyCount == KeyCount - 1)
            script.write(QStringLiteral(R"({"sleep":%1})").arg(pauseMs).toUtf8() + '\n');
    }
    // Flushes the script before the client reads it. scriptDir deletes it at the end of the
    // function, so it has to outlive the client.
    script.close();

    int handled = 0;
    LagProbe lag;
    QElapsedTimer span;
    qint64 firstNs = -1;
    qint64 lastNs = 0;
    // The context object of the connection below. It is declared after the variables the lambda
    // refers to and so destroyed before them, which ends the connection while they still exist.
    QObject receiver;
    QObject::connect(server, &ZRWebSocketServer::sigSetTitle, &receiver,
                     [&](const QString &context, const QString &title, int, int) {
                         // What the key canvas starts with: find the key by its context.
                         benchmark::DoNotOptimize(context.size() + title.size());
                         // The lag is measured from the first message on (not
                         // while the client process starts).
                         if (firstNs < 0) {
                             firstNs = span.nsecsElapsed();
                             lag.start();
                         }
                         // Overwritten by each message, so at the end it holds the arrival of the
                         // last one.
                         lastNs = span.nsecsElapsed();
                         ++handled;
                     });
    for (auto _ : state) {
        handled = 0;
        // A negative value means no message yet; the next one then sets the start of the span and
        // starts the lag probe.
        firstNs = -1;
        QProcess client;
        // The client's errors show in the terminal, while its normal output is dropped and cannot
        // mix with the report.
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.setStandardOutputFile(QProcess::nullDevice());
        span.start();
        // The uuid is that of the record made above, and the port is asked of the running server.
        client.start(clientProgram(),
                     {QStringLiteral("-port"), QString::number(server->getServerPort()),
                      QStringLiteral("-pluginUUID"), plugin.uuid, QStringLiteral("-registerEvent"),
                      QStringLiteral("registerPlugin"), QStringLiteral("-info"),
                      QStringLiteral("{}"), QStringLiteral("-script"), scriptPath});
        // This wait also turns the loop in which the messages are counted and the probe ticks.
        if (!waitFor([&] { return handled >= frames; }, 120000)) {
            state.SkipWithError("not every message arrived");
            break;
        }
        lag.stop();
        // From the first message to the last, so the start of the client process is not in the
        // figure.
        const double seconds = double(lastNs - firstNs) / 1e9;
        state.SetIterationTime(seconds);
        // A single message would give a span of zero, hence the test before the division.
        state.counters["handled_per_s"] = seconds > 0 ? double(handled) / seconds : 0.0;
        state.counters["lag_max_ms"] = lag.maximum();
        state.counters["lag_p99_ms"] = lag.percentile(0.99);
        // The figures are taken by now. Waiting for the end keeps the QProcess from being
        // destroyed while its process runs.
        client.kill();
        client.waitForFinished(10000);
        // The record goes with the connection; a new one for the next run.
        waitFor([&] { return ZRPluginManager::instance()->getPluginCode(plugin.uuid).isEmpty(); },
                10000);
    }
}

// 15 messages every 10 ms (at most 1,500 a second), and every 5 ms (at most 3,000).
void BM_SetTitlePaced(benchmark::State &state)
{
    runSetTitle(state, int(state.range(1)));
}
// The arguments are the message count and the pause. Both pairs spend about 3.3 seconds in pauses:
// 333 of 10 ms and 666 of 5 ms. runSetTitle makes one record per call and waits for it to go after
// a run, which goes with the single iteration.
BENCHMARK(BM_SetTitlePaced)
    ->Args({5000, 10})
    ->Args({10000, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// As fast as the client sends.
void BM_SetTitleFlood(benchmark::State &state)
{
    runSetTitle(state, 0);
}
BENCHMARK(BM_SetTitleFlood)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// Fifty registered plugins, each on a connection of this process.
struct Audience
{
    // Held by pointer, so the addresses used in the handlers stay valid while the vector grows.
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    // One count over the fifty sockets; runBroadcast sets it to zero before each broadcast.
    int received = 0;
};

// Built on the first call and shared by both broadcast benchmarks. The static outlives main, so
// main clears the sockets itself while the application and the server still exist.
Audience &audience()
{
    static Audience a;
    if (!a.sockets.empty())
        return a;
    ZRWebSocketServer *server = ZRWebSocketServer::instance();
    int bound = 0;
    // Ends the counting connection when this function returns, since the lambda refers to the
    // local bound.
    QObject counter;
    QObject::connect(server, &ZRWebSocketServer::sigRegisterPlugin, &counter,
                     [&bound](const QString &) { ++bound; });
    for (int i = 0; i < 50; ++i) {
        const BenchPlugin plugin = makePlugin(QStringLiteral("com.bench.audience%1").arg(i));
        auto socket = std::make_unique<QWebSocket>();
        QWebSocket *raw = socket.get();
        const QString uuid = plugin.uuid;
        // open() returns before the handshake is done, so the registration is sent from connected.
        // The uuid is copied because the handler runs after this pass of the loop has ended.
        QObject::connect(raw, &QWebSocket::connected, raw, [raw, uuid] {
            raw->sendTextMessage(
                QStringLiteral(R"({"event":"registerPlugin","uuid":"%1"})").arg(uuid));
        });
        QObject::connect(raw, &QWebSocket::textMessageReceived, raw,
                         [listeners = &a](const QString &) { ++listeners->received; });
        raw->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server->getServerPort())));
        a.sockets.push_back(std::move(socket));
    }
    // The fifty connections were only begun above; handshakes and registrations go on while this
    // wait turns the loop.
    waitFor([&bound] { return bound >= 50; }, 60000);
    return a;
}

// Times the call of send alone. The listening sockets live on this thread and receive only when
// the loop turns, so their work is left out of the figure.
void runBroadcast(benchmark::State &state, const std::function<void(ZRWebSocketServer *)> &send)
{
    ZRWebSocketServer *server = ZRWebSocketServer::instance();
    Audience &listeners = audience();
    if (listeners.sockets.size() != 50) {
        state.SkipWithError("the plugins did not register");
        return;
    }
    double worst = 0.0;
    for (auto _ : state) {
        listeners.received = 0;
        QElapsedTimer timer;
        timer.start();
        send(server);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        // In milliseconds, while the library takes seconds: 0.0004 s is stored as 0.4 and reported
        // as 400 microseconds.
        worst = std::max(worst, seconds * 1e3);
        // Every plugin has its frame before the next broadcast (not timed).
        if (!waitFor([&] { return listeners.received >= 50; }, 10000)) {
            state.SkipWithError("a plugin missed the broadcast");
            break;
        }
    }
    state.counters["worst_ms"] = worst;
}

void BM_BroadcastDeviceDidConnect(benchmark::State &state)
{
    runBroadcast(state, [](ZRWebSocketServer *s) {
        s->sendGlobalEvent(QStringLiteral("deviceDidConnect"));
    });
}
BENCHMARK(BM_BroadcastDeviceDidConnect)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(200);

void BM_BroadcastApplicationDidLaunch(benchmark::State &state)
{
    runBroadcast(state, [](ZRWebSocketServer *s) {
        // The manifests from makePlugin name no application to watch, yet the wait in runBroadcast
        // needs fifty messages here too.
        s->applicationDidLaunch(QStringLiteral("com.example.watched"));
    });
}
BENCHMARK(BM_BroadcastApplicationDidLaunch)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    // Deleted with its plugins and settings when main returns. The variables are set before the
    // application object and the first path lookup, and the test client inherits them.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("QT_LOGGING_RULES", "default.info=false;default.warning=false");
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    RecordingPlatform platform;
    Platform::setInstance(&platform);
    Utilities::saveCurrentDevice(QStringLiteral("Corvalinth[K15V2]"));
    Utilities::initDeviceUUID();
    ZRPluginManager::setPrivatePluginsRootForTesting(home.path() + QStringLiteral("/builtin"));
    // The port handed to the client and the sockets is that of a listening server, so this comes
    // before the benchmarks.
    if (!waitFor([] { return ZRWebSocketServer::instance()->isListening(); }, 30000))
        return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Sockets first, then server and manager, and last the platform pointer, whose object is a
    // local of main.
    audience().sockets.clear();
    ZRWebSocketServer::release();
    ZRPluginManager::release();
    Platform::setInstance(nullptr);
    return 0;
}
