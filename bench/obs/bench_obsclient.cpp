// The OBS client as the panel meets it, against a stand-in server on its own
// thread over loopback: a 1 MiB GetInputList reply decoded and dispatched;
// 10,000 small events; identification followed by the scene list and the
// items of 200 scenes of 50 items each, kept in OBSScenes. "gui_busy" is the
// time the GUI thread spent handling events (socket reads, decoding, the
// handlers), summed; "max_handler" the longest single event.
//
// BM_InputListReplyOneMiB's time is the whole work as the panel meets it:
// from the moment the first byte of the reply is read on the GUI thread (the
// connection's read notifier fires) to the end of the receiver of
// sigGetInputList (which keeps the inputs and looks each one up by name);
// every read, unmasking, UTF-8 and JSON decoding, record building and the
// dispatch in between are inside it, and so are the waits of the GUI thread
// for the rest of the bytes. Targets: 30 ms in all, no single event over 50 ms.
//
// Run: build/bench/obs/bench_obsclient (wall times; on a loaded machine
// compare the *_cpu_ms counters, the GUI thread's own CPU time).
#include "OBSWebSocketPlugin/obswebsocketclient.h"
#include "doubles/obsstandin.h"
#include "obsbenchdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <tuple>

namespace {

using TimedApplication = ObsBench::TimedApplication<QCoreApplication>;

// The cast is unchecked and relies on main having created the application as a TimedApplication
// before a benchmark runs.
TimedApplication *timedApp()
{
    return static_cast<TimedApplication *>(QCoreApplication::instance());
}

// Runs the event loop until done() or a generous time-out; false on time-out.
template<typename Done>
bool spinUntil(Done done, int timeoutMs = 60000)
{
    // done() is tested ahead of the time-out, so a reply handled in the last pass still counts as
    // success. The limit is looked at between passes and doesn't interrupt a handler that is
    // running.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The names run from "Scene 0" upwards and must match the keys under which the identification
// benchmark files its items; a name without a match would be answered with an empty object.
QJsonObject sceneList(int scenes)
{
    QJsonArray list;
    for (int i = 0; i < scenes; ++i)
        list.append(
            QJsonObject{{"sceneName", QStringLiteral("Scene %1").arg(i)}, {"sceneIndex", i}});
    return QJsonObject{{"currentProgramSceneName", "Scene 0"},
                       {"currentPreviewSceneName", "Scene 1"},
                       {"scenes", list}};
}

// Ids start at 1 and indexes at 0, so the two can't be mistaken for each other. The scene's name
// is part of the source name, as in "Scene 3 source 7", which keeps sources distinct across
// scenes.
QJsonObject sceneItems(const QString &sceneName, int items)
{
    QJsonArray list;
    for (int i = 0; i < items; ++i)
        list.append(
            QJsonObject{{"sceneItemId", i + 1},
                        {"sceneItemIndex", i},
                        {"sourceName", QStringLiteral("%1 source %2").arg(sceneName).arg(i)},
                        {"sourceType", "OBS_SOURCE_TYPE_INPUT"},
                        {"inputKind", "ffmpeg_source"},
                        {"isGroup", false},
                        {"sceneItemEnabled", true},
                        {"sceneItemLocked", false},
                        {"sceneItemBlendMode", "OBS_BLEND_NORMAL"},
                        {"sceneItemTransform", QJsonObject{{"positionX", 0.0},
                                                           {"positionY", 0.0},
                                                           {"scaleX", 1.0},
                                                           {"scaleY", 1.0},
                                                           {"width", 1920.0},
                                                           {"height", 1080.0},
                                                           {"rotation", 0.0}}}});
    return QJsonObject{{"sceneItems", list}};
}

// The stand-in on a thread of its own, so its work is not the GUI thread's.
struct Server
{
    // The thread starts first because the blocking call needs its event loop to run start(). Once
    // the constructor returns, the port holds start()'s result and a client can connect. The
    // object must be created outside its own thread, or the blocking call would wait for itself.
    Server()
    {
        thread.start();
        standIn = new ObsStandIn;
        standIn->password = "bench";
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
    QThread thread;
    // Owned by this struct, though used from its thread: after construction the benchmarks set its
    // responder before connecting, or queue work to it.
    ObsStandIn *standIn = nullptr;
    quint16 port = 0;
};

// Returns true once the client reports the end of the hello exchange, false if that doesn't happen
// within the limit. The password has to equal the one the Server constructor sets.
bool connectClient(OBSWebSocketClient &client, quint16 port)
{
    bool identified = false;
    const auto connection = QObject::connect(&client, &OBSWebSocketClient::sigHelloFinished,
                                             [&] { identified = true; });
    client.setWebSocketServerHost("127.0.0.1");
    client.setWebSocketServerPort(port);
    client.setWebSocketServerPassword("bench");
    client.connectToOBSStudioWebSocketServer();
    const bool ok = spinUntil([&] { return identified; });
    // The handler refers to a local flag of this function. Left connected, a later hello of the
    // same client would write to a variable that no longer exists.
    QObject::disconnect(connection);
    return ok;
}

void BM_InputListReplyOneMiB(benchmark::State &state)
{
    Server server;
    const QJsonObject inputList = ObsBench::inputListOfAboutOneMiB();
    // Set before the client connects, so no request can meet the old responder. It runs for
    // requests on the server's side and holds its own copy of the reply, built before the timing
    // starts.
    server.standIn->responder = [inputList](const QJsonObject &request) {
        return request.value("requestType").toString() == "GetInputList" ? inputList
                                                                         : QJsonObject();
    };
    OBSWebSocketClient client;
    if (!connectClient(client, server.port)) {
        state.SkipWithError("no connection");
        return;
    }
    // The receiver does what a panel does with the reply: keeps the inputs
    // and files each one by name.
    QList<OBSInput> kept;
    QHash<QString, qsizetype> byName;
    // Serves twice: as the end time of the round and, while it is 0, as the sign that the reply
    // hasn't been handled yet.
    qint64 handledNs = 0;
    qint64 handledCpuNs = 0;
    QObject::connect(&client, &OBSWebSocketClient::sigGetInputList,
                     [&](const QString &, const QList<OBSInput> &inputs) {
                         kept = inputs;
                         byName.clear();
                         byName.reserve(kept.size());
                         for (qsizetype i = 0; i < kept.size(); ++i)
                             byName.insert(kept.at(i).inputName(), i);
                         // Read after the last insert, so keeping and filing the inputs falls
                         // inside the measured span. Wall time and CPU time are taken side by side
                         // to describe the same end point.
                         handledNs = timedApp()->clock.nsecsElapsed();
                         handledCpuNs = TimedApplication::threadCpuNs();
                     });
    // Started once for all rounds. The end time and the arrival time are subtracted from each
    // other below, so both must be readings of the same clock, without a restart in between.
    timedApp()->clock.start();
    qint64 maxNs = 0;
    qint64 maxCpuNs = 0;
    double cpuMsSum = 0;
    double wallMsMax = 0;
    for (auto _ : state) {
        // Drops the previous round's inputs before the request goes out, which keeps that clean-up
        // out of the timed span. The name table is emptied in the receiver and does count.
        kept.clear();
        handledNs = 0;
        // Armed before the request is sent, so that the arrival it marks belongs to this round's
        // reply.
        timedApp()->awaitArrival();
        std::ignore = client.getInputList(QString(), "bench");
        if (!spinUntil([&] { return handledNs != 0; })) {
            state.SkipWithError("no reply");
            return;
        }
        // The benchmark library expects seconds: 30,000,000 ns becomes 0.03 here, and the next use
        // turns it back into 30 ms for the slowest round.
        const double wall = (handledNs - timedApp()->arrivalNs) / 1e9;
        state.SetIterationTime(wall);
        wallMsMax = std::max(wallMsMax, wall * 1e3);
        maxNs = std::max(maxNs, timedApp()->maxNs);
        maxCpuNs = std::max(maxCpuNs, timedApp()->maxCpuNs);
        cpuMsSum += (handledCpuNs - timedApp()->arrivalCpuNs) / 1e6;
    }
    // An average over the rounds, whereas the handler times and the slowest round are maxima, and
    // the number of inputs is that of the last round.
    state.counters["gui_cpu_ms"] = cpuMsSum / state.iterations();
    state.counters["max_handler_cpu_ms"] = maxCpuNs / 1e6;
    state.counters["inputs"] = kept.size();
    // The size of the reply's data alone in compact form, without the message around it.
    state.counters["reply_bytes"] = QJsonDocument(inputList).toJson(QJsonDocument::Compact).size();
    state.counters["max_handler_ms"] = maxNs / 1e6;
    state.counters["slowest_ms"] = wallMsMax;
}

void BM_TenThousandSmallEvents(benchmark::State &state)
{
    Server server;
    OBSWebSocketClient client;
    if (!connectClient(client, server.port)) {
        state.SkipWithError("no connection");
        return;
    }
    // The frames are built and serialised once, outside the timed loop, so this work isn't charged
    // to the client.
    QStringList frames;
    for (int i = 0; i < 10000; ++i) {
        QJsonObject d;
        // The four kinds take turns, 2500 of each in 10,000 frames, so successive events go to
        // different handlers.
        switch (i % 4) {
        case 0:
            // This case sees multiples of 4, so testing for multiples of 8 alternates the state:
            // on for 0, off for 4, on for 8.
            d = {{"eventType", "SceneItemEnableStateChanged"},
                 {"eventData", QJsonObject{{"sceneItemEnabled", i % 8 == 0},
                                           {"sceneItemId", i},
                                           {"sceneName", "Scene 1"}}}};
            break;
        case 1:
            d = {{"eventType", "InputMuteStateChanged"},
                 {"eventData", QJsonObject{{"inputMuted", true}, {"inputName", "Mic"}}}};
            break;
        case 2:
            d = {{"eventType", "CurrentProgramSceneChanged"},
                 {"eventData", QJsonObject{{"sceneName", QStringLiteral("Scene %1").arg(i)}}}};
            break;
        default:
            d = {{"eventType", "InputVolumeChanged"},
                 {"eventData", QJsonObject{{"inputName", "Mic"},
                                           {"inputVolumeDb", -6.0},
                                           {"inputVolumeMul", 0.5}}}};
            break;
        }
        d.insert("eventIntent", 1);
        frames.append(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"op", 5}, {"d", d}}).toJson(QJsonDocument::Compact)));
    }
    int received = 0;
    // One counter serves four signals, whose arguments it ignores. All four must be connected,
    // because the loop below ends at the full total; with one left out, 2500 events would be
    // missing and the wait would time out.
    const auto count = [&] { ++received; };
    QObject::connect(&client, &OBSWebSocketClient::sigSceneItemEnableStateChanged, count);
    QObject::connect(&client, &OBSWebSocketClient::sigInputMuteStateChanged, count);
    QObject::connect(&client, &OBSWebSocketClient::sigCurrentProgramSceneChanged, count);
    QObject::connect(&client, &OBSWebSocketClient::sigInputVolumeChanged, count);
    // Overwritten in each round, so the two busy counters describe the last round and are not
    // averages.
    qint64 busyNs = 0;
    qint64 busyCpuNs = 0;
    for (auto _ : state) {
        received = 0;
        timedApp()->resetTimes();
        QElapsedTimer wall;
        wall.start();
        ObsStandIn *standIn = server.standIn;
        QMetaObject::invokeMethod(standIn, [standIn, frames] {
            for (const QString &frame : frames)
                standIn->sendText(frame);
        });
        if (!spinUntil([&] { return received == frames.size(); })) {
            state.SkipWithError("events missing");
            return;
        }
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        busyNs = timedApp()->busyNs;
        busyCpuNs = timedApp()->busyCpuNs;
    }
    state.counters["gui_cpu_ms"] = busyCpuNs / 1e6;
    state.counters["events"] = received;
    state.counters["gui_busy_ms"] = busyNs / 1e6;
}

void BM_IdentificationTwoHundredScenes(benchmark::State &state)
{
    constexpr int kScenes = 200;
    constexpr int kItems = 50;
    Server server;
    const QJsonObject scenes = sceneList(kScenes);
    QHash<QString, QJsonObject> itemsByScene;
    for (int i = 0; i < kScenes; ++i) {
        const QString name = QStringLiteral("Scene %1").arg(i);
        itemsByScene.insert(name, sceneItems(name, kItems));
    }
    server.standIn->responder = [scenes, itemsByScene](const QJsonObject &request) {
        const QString type = request.value("requestType").toString();
        if (type == "GetSceneList")
            return scenes;
        if (type == "GetSceneItemList")
            return itemsByScene.value(
                request.value("requestData").toObject().value("sceneName").toString());
        // Other requests, and scenes that aren't in the table, get an empty object.
        return QJsonObject();
    };
    qint64 maxNs = 0;
    qint64 maxCpuNs = 0;
    double cpuMsSum = 0;
    double wallMs = 0;
    int kept = 0;
    for (auto _ : state) {
        // A fresh client for each round, since identification happens once per connection. Its
        // handlers are connected before it connects, so the first signal can't slip by.
        OBSWebSocketClient client;
        // What the panel does: on identification ask for the scene list, then
        // for the items of each scene under a fresh id, and keep them.
        OBSScenes model;
        // Maps a request id to its scene. The item reply's signal carries the id but not the scene
        // name, so this is the way back to the scene the items belong to.
        QHash<QString, QString> pending;
        int replies = 0;
        QObject::connect(&client, &OBSWebSocketClient::sigHelloFinished,
                         [&] { std::ignore = client.getSceneList(); });
        QObject::connect(&client, &OBSWebSocketClient::sigGetSceneList,
                         [&](const QString &, const OBSScenes &list) {
                             model = list;
                             for (const QJsonValue &scene : list.scenes()) {
                                 const QString name =
                                     scene.toObject().value("sceneName").toString();
                                 QString id = OBSWebSocketClient::createMessageUUID();
                                 // Guards against an id that is still in use: inserting it again
                                 // would overwrite the other scene's entry, one reply would be
                                 // dropped, and the count would stop short of 200.
                                 while (pending.contains(id))
                                     id = OBSWebSocketClient::createMessageUUID();
                                 pending.insert(id, name);
                                 std::ignore = client.getSceneItemList(name, id);
                             }
                         });
        QObject::connect(&client, &OBSWebSocketClient::sigGetSceneItemList,
                         [&](const QString &id, const QList<OBSSceneItem> &items) {
                             // Taking the entry out makes each id count once. An unknown or
                             // repeated id yields an empty name and is ignored.
                             const QString scene = pending.take(id);
                             if (scene.isEmpty())
                                 return;
                             for (const OBSSceneItem &item : items)
                                 model.insertSceneItem(scene, item);
                             // Counts replies, not items: the round ends at 200, by which time 200
                             // x 50 = 10,000 items have been passed to the model.
                             ++replies;
                         });
        timedApp()->resetTimes();
        QElapsedTimer wall;
        wall.start();
        client.setWebSocketServerHost("127.0.0.1");
        client.setWebSocketServerPort(server.port);
        client.setWebSocketServerPassword("bench");
        client.connectToOBSStudioWebSocketServer();
        if (!spinUntil([&] { return replies == kScenes; })) {
            state.SkipWithError("replies missing");
            return;
        }
        // Unlike the other two benchmarks, this one reports the GUI thread's busy time as its
        // result, leaving out the waits for the server. The elapsed time is shown separately as
        // wall_ms, taken from the last round.
        state.SetIterationTime(timedApp()->busyNs / 1e9);
        maxNs = std::max(maxNs, timedApp()->maxNs);
        maxCpuNs = std::max(maxCpuNs, timedApp()->maxCpuNs);
        cpuMsSum += timedApp()->busyCpuNs / 1e6;
        wallMs = wall.nsecsElapsed() / 1e6;
        kept = model.sceneItemCount();
    }
    state.counters["items_kept"] = kept;
    state.counters["gui_cpu_ms"] = cpuMsSum / state.iterations();
    state.counters["max_handler_cpu_ms"] = maxCpuNs / 1e6;
    state.counters["max_handler_ms"] = maxNs / 1e6;
    state.counters["wall_ms"] = wallMs;
}

} // namespace

// Manual time makes the library use the values given to SetIterationTime instead of timing the
// loop itself. The fixed number of iterations keeps it from choosing its own.
BENCHMARK(BM_InputListReplyOneMiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TenThousandSmallEvents)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IdentificationTwoHundredScenes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

int main(int argc, char **argv)
{
    // Must exist before the benchmarks run, as timedApp() casts the application instance and the
    // sockets depend on its event handling.
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
