// The OBS panel as a user meets it, against a stand-in OBS on its own thread
// over loopback:
// - BM_StartUpRepliesHundredScenes: from OBS's identification to every
//   start-up reply handled (versions, states, the scene list, the item lists
//   of 100 scenes with their groups' members, the inputs and their mute
//   states), the selectors filled. Figure: wall time; target 1 s.
// - BM_InputListReplyOneMiB: a GetInputList reply of 1 MiB (5,000 media
//   sources), from its first byte read on the GUI thread to the end of the
//   panel's handling (inputs filed by name, the mixer selector filled, the
//   mute state of every mixer input asked). Figure: wall time; counters:
//   the GUI thread's CPU time over the same span, the longest single event
//   (until the mute replies are in). Targets: 30 ms, no event over 50 ms.
// - BM_KeychainReadAtStart: constructing the panel until its stored settings
//   are read (keychain answered, or its bounded wait over). Target 100 ms.
// - BM_KeychainReadNoAnswer: the same with a Secret Service that takes the
//   calls and never answers (a service of this process on a thread that does
//   not run); the panel must still be ready after Timings::KeychainWait.
//   Runs only where no Secret Service owns the name (dbus-run-session without
//   the keyring): dbus-run-session -- build/bench/bench_obspanel
//   --benchmark_filter=NoAnswer
// - BM_HundredFailedReconnects: 100 reconnect attempts to a closed port;
//   counters: timers, sockets, open descriptors and resident memory after the
//   attempts minus before (all should stay at 0 growth).
// Runs in a throw-away HOME. Run inside dbus-run-session with an unlocked
// gnome-keyring for the keychain figure (scripts/test-session.sh does that):
//   xvfb-run -a dbus-run-session -- bash -c 'eval "$(printf x |
//     gnome-keyring-daemon --unlock --components=secrets)"; build/bench/bench_obspanel'
// (QT_QPA_PLATFORM is offscreen unless set.)
#include "OBSWebSocketPlugin/obsdropdownselectbutton.h"
#include "OBSWebSocketPlugin/obspanel.h"
#include "OBSWebSocketPlugin/obswebsocketclient.h"
#include "doubles/obsstandin.h"
#include "doubles/obsstandinworld.h"
#include "obsbenchdata.h"
#include "utilities/timings.h"

#include <QAbstractSocket>
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

ObsStandInWorld hundredScenes()
{
    ObsStandInWorld world;
    world.current = "Main";
    world.programScene = "Scene 0";
    ObsStandInWorld::Collection &c = world.collections["Main"];
    for (int s = 0; s < 100; ++s) {
        const QString scene = QStringLiteral("Scene %1").arg(s);
        c.sceneOrder.append(scene);
        QList<ObsStandInWorld::Item> items;
        for (int i = 0; i < 10; ++i)
            items.append(ObsStandInWorld::Item(QStringLiteral("Source %1-%2").arg(s).arg(i)));
        if (s % 10 == 0) {
            const QString group = QStringLiteral("Group %1").arg(s);
            items.append(ObsStandInWorld::Item(group, true));
            c.items[group] = {ObsStandInWorld::Item(group + " a"),
                              ObsStandInWorld::Item(group + " b")};
        }
        c.items[scene] = items;
    }
    for (int i = 0; i < 40; ++i)
        c.inputs.append(
            {QStringLiteral("Input %1").arg(i),
             i % 2 ? QStringLiteral("pulse_input_capture") : QStringLiteral("color_source_v3")});
    return world;
}

using TimedApplication = ObsBench::TimedApplication<QApplication>;

TimedApplication *timedApp()
{
    return static_cast<TimedApplication *>(QCoreApplication::instance());
}

struct Server
{
    // inputList, when given, is the response data of every GetInputList.
    explicit Server(const QJsonObject &inputList = QJsonObject())
    {
        thread.start();
        standIn = new ObsStandIn;
        standIn->password = "bench";
        standIn->responder = [this, inputList](const QJsonObject &request) {
            if (!inputList.isEmpty() && request.value("requestType").toString() == "GetInputList")
                return inputList;
            return world.answer(request);
        };
        standIn->moveToThread(&thread);
        QMetaObject::invokeMethod(standIn, &ObsStandIn::start, Qt::BlockingQueuedConnection, &port);
    }
    ~Server()
    {
        QMetaObject::invokeMethod(
            standIn, [this] { delete standIn; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    ObsStandInWorld world = hundredScenes();
    QThread thread;
    ObsStandIn *standIn = nullptr;
    quint16 port = 0;
};

void BM_StartUpRepliesHundredScenes(benchmark::State &state)
{
    Server server;
    OBSPropertyInspector panel;
    if (!waitUntil([&] { return panel.isGlobalSettingsLoaded(); }, 10000)) {
        state.SkipWithError("settings not loaded");
        return;
    }
    panel.updatePropertyInspectorDisplay("com.vostrel.corvalinth.obsstudio.source", "ctx",
                                         {{"scene", "Scene 0"}});
    qint64 identifiedAt = 0;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(panel.client(), &OBSWebSocketClient::sigHelloFinished,
                     [&] { identifiedAt = clock.nsecsElapsed(); });
    int transitions = 0;
    QObject::connect(panel.client(), &OBSWebSocketClient::sigGetCurrentSceneTransition,
                     [&] { ++transitions; });
    int items = 0;
    for (auto _ : state) {
        identifiedAt = 0;
        const int before = transitions;
        panel.client()->setWebSocketServerHost("127.0.0.1");
        panel.client()->setWebSocketServerPort(server.port);
        panel.client()->setWebSocketServerPassword("bench");
        panel.client()->connectToOBSStudioWebSocketServer();
        const bool done = waitUntil(
            [&] {
                return identifiedAt != 0 && transitions > before &&
                       panel.pendingRequestCount() == 0 &&
                       panel.sceneSelector()->operations().size() == 100 &&
                       panel.cachedScenes().sceneItemCount() >= 100 * 10 + 10 * 3 &&
                       panel.sourceSelector()->operations().size() == 13;
            },
            30000);
        const qint64 end = clock.nsecsElapsed();
        if (!done) {
            state.SkipWithError("start-up replies not all handled");
            return;
        }
        state.SetIterationTime((end - identifiedAt) / 1e9);
        items = panel.cachedScenes().sceneItemCount();
        panel.client()->disconnectFromOBSStudioWebSocketServer();
        waitUntil([&] { return !panel.isConnectedToOBS(); }, 10000);
    }
    state.counters["items_cached"] = items;
}

void BM_InputListReplyOneMiB(benchmark::State &state)
{
    const QJsonObject inputList = ObsBench::inputListOfAboutOneMiB();
    const qsizetype count = inputList.value("inputs").toArray().size();
    Server server(inputList);
    OBSPropertyInspector panel;
    if (!waitUntil([&] { return panel.isGlobalSettingsLoaded(); }, 10000)) {
        state.SkipWithError("settings not loaded");
        return;
    }
    panel.client()->setWebSocketServerHost("127.0.0.1");
    panel.client()->setWebSocketServerPort(server.port);
    panel.client()->setWebSocketServerPassword("bench");
    panel.client()->connectToOBSStudioWebSocketServer();
    const auto settled = [&] {
        return panel.cachedInputCount() == count && panel.pendingRequestCount() == 0 &&
               panel.mixerSourceSelector()->operations().size() == count;
    };
    if (!waitUntil(settled, 60000)) {
        state.SkipWithError("start-up replies not all handled");
        return;
    }
    // Connected after the panel's own slot, so it runs when the panel is done.
    qint64 handledNs = 0;
    qint64 handledCpuNs = 0;
    QObject::connect(panel.client(), &OBSWebSocketClient::sigGetInputList, [&] {
        handledNs = timedApp()->clock.nsecsElapsed();
        handledCpuNs = TimedApplication::threadCpuNs();
    });
    timedApp()->clock.start();
    double cpuMsSum = 0;
    qint64 maxCpuNs = 0;
    qint64 maxNs = 0;
    for (auto _ : state) {
        handledNs = 0;
        timedApp()->awaitArrival();
        std::ignore = panel.client()->getInputList(QString());
        if (!waitUntil([&] { return handledNs != 0; }, 60000)) {
            state.SkipWithError("no reply");
            return;
        }
        state.SetIterationTime((handledNs - timedApp()->arrivalNs) / 1e9);
        cpuMsSum += (handledCpuNs - timedApp()->arrivalCpuNs) / 1e6;
        // The mute replies that the panel asked for are part of its work.
        if (!waitUntil(settled, 60000)) {
            state.SkipWithError("mute replies missing");
            return;
        }
        maxCpuNs = std::max(maxCpuNs, timedApp()->maxCpuNs);
        maxNs = std::max(maxNs, timedApp()->maxNs);
    }
    state.counters["inputs"] = double(count);
    state.counters["gui_cpu_ms"] = cpuMsSum / state.iterations();
    state.counters["max_handler_cpu_ms"] = maxCpuNs / 1e6;
    state.counters["max_handler_ms"] = maxNs / 1e6;
}

void BM_KeychainReadAtStart(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        OBSPropertyInspector panel;
        if (!waitUntil([&] { return panel.isGlobalSettingsLoaded(); }, 30000)) {
            state.SkipWithError("settings not loaded");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

// Owns the Secret Service's bus name and lets every call wait: its objects
// live on a thread that is held until the end.
class SilentSecretService
{
public:
    // false when the name is taken (a real Secret Service runs).
    bool start()
    {
        bool owned = false;
        m_thread.start();
        m_object = new QObject;
        m_object->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_object,
            [this, &owned] {
                QDBusConnection bus =
                    QDBusConnection::connectToBus(QDBusConnection::SessionBus, "silent-secrets");
                owned = bus.registerService("org.freedesktop.secrets") &&
                        bus.registerObject("/org/freedesktop/secrets", m_object,
                                           QDBusConnection::ExportAllContents |
                                               QDBusConnection::ExportChildObjects);
            },
            Qt::BlockingQueuedConnection);
        if (owned)
            QMetaObject::invokeMethod(m_object, [this] { m_release.acquire(); });
        return owned;
    }
    ~SilentSecretService()
    {
        m_release.release();
        QMetaObject::invokeMethod(
            m_object,
            [this] {
                QDBusConnection::disconnectFromBus("silent-secrets");
                delete m_object;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
    QObject *m_object = nullptr;
    QSemaphore m_release;
};

void BM_KeychainReadNoAnswer(benchmark::State &state)
{
    SilentSecretService silent;
    if (!silent.start()) {
        state.SkipWithError("a Secret Service runs: run without the keyring");
        return;
    }
    qint64 longestEventNs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        OBSPropertyInspector panel;
        timedApp()->resetTimes();
        if (!waitUntil([&] { return panel.isGlobalSettingsLoaded(); }, 60000)) {
            state.SkipWithError("settings not loaded");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        longestEventNs = std::max(longestEventNs, timedApp()->maxNs);
    }
    state.counters["bound_ms"] = Timings::ms(Timings::KeychainWait);
    state.counters["max_event_ms"] = longestEventNs / 1e6;
}

long openDescriptors()
{
    return long(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

long residentKiB()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * 4 : 0;
}

void BM_HundredFailedReconnects(benchmark::State &state)
{
    Timings::setForTesting(Timings::ObsReconnect, 1);
    Timings::setForTesting(Timings::ObsReconnectLimit, 1);
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    OBSPropertyInspector panel;
    waitUntil([&] { return panel.isGlobalSettingsLoaded(); }, 10000);
    OBSWebSocketClient *client = panel.client();
    client->setWebSocketServerHost("127.0.0.1");
    client->setWebSocketServerPort(closedPort);
    client->enableReconnect(true);
    int failures = 0;
    QObject::connect(client, &OBSWebSocketClient::sigConnectStateChanged, [&](bool connected) {
        if (!connected)
            ++failures;
    });
    QObject::connect(client, &OBSWebSocketClient::sigError, [&] { ++failures; });
    const auto timers = [&] {
        return panel.findChildren<QTimer *>().size() + client->findChildren<QTimer *>().size();
    };
    const auto sockets = [&] { return client->findChildren<QAbstractSocket *>().size(); };
    // A first round warms the allocator and the socket engine.
    client->connectToOBSStudioWebSocketServer();
    waitUntil([&] { return failures >= 20; }, 60000);
    const long timersBefore = timers(), socketsBefore = sockets();
    const long fdsBefore = openDescriptors(), rssBefore = residentKiB();
    for (auto _ : state) {
        const int start = failures;
        QElapsedTimer timer;
        timer.start();
        if (!waitUntil([&] { return failures - start >= 100; }, 120000)) {
            state.SkipWithError("reconnects stopped");
            break;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    client->enableReconnect(false);
    state.counters["timers_growth"] = double(timers() - timersBefore);
    state.counters["sockets_growth"] = double(sockets() - socketsBefore);
    state.counters["fds_growth"] = double(openDescriptors() - fdsBefore);
    state.counters["rss_growth_kib"] = double(residentKiB() - rssBefore);
    Timings::resetForTesting();
}

} // namespace

BENCHMARK(BM_StartUpRepliesHundredScenes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_InputListReplyOneMiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_KeychainReadAtStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KeychainReadNoAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_HundredFailedReconnects)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    // A throw-away home: the panel writes its cache database there.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    OBSPropertyInspector::setKeychainServiceForTesting(QStringLiteral("corvalinth-bench-obspanel"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
