// Timing of a key slot's plugin events as a plugin receives them: from the
// slot's key event to the keyDown frame, the keyUp 50 ms after a press, a
// multi-action of 20 plugin items with their default delays (1 ms hold,
// 100 ms gap), and from a multi-action stop to the current item's keyUp.
//
// The plugin is a WebSocket client on a thread of its own that registers with
// the real plugin server on loopback and stamps every frame on arrival. The
// data location is a temporary folder; input goes to the recording platform.
//
//   bench_keyslot [presses]      (default 1000)

#include "platform/recordingplatform.h"
#include "utilities/utilities.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrwebsocketserver/zrwebsocketserver.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// The double-based duration keeps fractions of a millisecond that an integer cast would cut off:
// 1,250,000 ns comes back as 1.25. The result is negative if the two points are swapped.
double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The plugin: connects, registers, stamps every frame it receives.
class StampingPlugin : public QObject
{
public:
    // One received message reduced to what the figures need. The time belongs to the arrival in
    // the plugin's thread, not to the moment the GUI thread notices the frame.
    struct Frame
    {
        QString event;
        QString context;
        Clock::time_point at;
    };

    // Has to run in the thread this object lives in, because the socket is created here as its
    // child and Qt wants parent and child in one thread. main therefore queues the call instead of
    // making it directly. Both handlers are connected before the socket opens, so neither the
    // connection nor an early frame is missed.
    void open(quint16 port, const QString &uuid)
    {
        m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        connect(m_socket, &QWebSocket::connected, this, [this, uuid] {
            m_socket->sendTextMessage(QString::fromUtf8(
                QJsonDocument(QJsonObject{{"event", "registerPlugin"}, {"uuid", uuid}})
                    .toJson(QJsonDocument::Compact)));
        });
        connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            // The stamp comes before the parsing and before the lock, so neither the JSON work nor
            // a wait for the polling GUI thread is added to the measured time.
            const Clock::time_point now = Clock::now();
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            QMutexLocker locker(&m_lock);
            m_frames.append(
                {frame.value("event").toString(), frame.value("context").toString(), now});
        });
        m_socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    }

    QList<Frame> frames()
    {
        QMutexLocker locker(&m_lock);
        return m_frames;
    }
    // Polled by the GUI thread while the plugin's thread appends, hence the lock around the whole
    // scan. The rounds below wait for an exact count, which works because each one empties the
    // list first.
    int count(const QString &event)
    {
        QMutexLocker locker(&m_lock);
        return int(std::count_if(m_frames.cbegin(), m_frames.cend(),
                                 [&](const Frame &f) { return f.event == event; }));
    }
    // Searches from the newest frame backwards. With no matching frame it returns a default time
    // point, which would make a meaningless duration, so callers first wait until count() reports
    // the event.
    Clock::time_point last(const QString &event)
    {
        QMutexLocker locker(&m_lock);
        for (auto it = m_frames.crbegin(); it != m_frames.crend(); ++it) {
            if (it->event == event)
                return it->at;
        }
        return {};
    }
    // Called before a press, so that frames of the previous round or of the set-up don't count
    // towards the next one.
    void clear()
    {
        QMutexLocker locker(&m_lock);
        m_frames.clear();
    }

private:
    QWebSocket *m_socket = nullptr;
    QMutex m_lock;
    QList<Frame> m_frames;
};

// Runs the GUI thread's events until the condition holds; false after the limit.
template<typename Condition>
bool spinUntil(Condition condition, int limitMs = 20000)
{
    // The condition is tested before the limit, so one that already holds returns true without
    // handling an event, and a result that arrives during the last pass still counts. Polling
    // doesn't blur the figures: their end points are stamps from the plugin's thread.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Pauses without sleeping: the slot's timers and queued events go on running in the GUI thread
// meanwhile. The limit lies a second beyond the pause, so normally the condition ends the loop.
void spinFor(int ms)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    spinUntil([&] { return Clock::now() >= end; }, ms + 1000);
}

struct Figures
{
    double min = 0, median = 0, p99 = 0, max = 0, mean = 0;
};

// Takes the list by value because sorting reorders it, while the caller's list stays in the order
// of the rounds. An empty list gives zeros instead of reaching first() and last().
Figures figuresOf(QList<double> values)
{
    Figures f;
    if (values.isEmpty())
        return f;
    std::sort(values.begin(), values.end());
    f.min = values.first();
    f.max = values.last();
    // With an even number of values this is the upper of the two middle ones, not their average:
    // 1000 values give index 500.
    f.median = values.at(values.size() / 2);
    // The index is cut down to a whole number: 1000 values give 990 and 200 give 198, the second
    // largest. Up to 100 values it lands on the last index, so p99 equals max for the multi-action
    // runs and the stops.
    f.p99 = values.at(std::min<qsizetype>(values.size() - 1, qsizetype(values.size() * 0.99)));
    double sum = 0;
    for (double v : values)
        sum += v;
    f.mean = sum / double(values.size());
    return f;
}

void print(const char *name, const QList<double> &values)
{
    const Figures f = figuresOf(values);
    std::printf("%-34s n=%-5lld min %8.3f  median %8.3f  mean %8.3f  p99 %8.3f  max %8.3f ms\n",
                name, static_cast<long long>(values.size()), f.min, f.median, f.mean, f.p99, f.max);
}

// Empty delays leave the key out altogether instead of storing an empty object, which is how the
// items of the third measurement get their default delays.
QJsonObject pluginItem(const QString &uuid, const QString &actionID, const QJsonObject &delays)
{
    QJsonObject item{{"UUID", uuid}, {"ActionID", actionID}, {"Settings", QJsonObject{}}};
    if (!delays.isEmpty())
        item.insert("MultiActionDelays", delays);
    return item;
}

// Creates the missing folders first, since opening a file for writing doesn't. The file closes as
// the function returns, so the plugin manager can read the manifest straight afterwards.
bool writeJson(const QString &path, const QJsonObject &object)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    // The locations and the display platform must be in the environment before QApplication is
    // built and before a path is looked up. Otherwise the run could touch the user's own profile
    // data or need a display.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/.local/share"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Vostrel");
    QCoreApplication::setApplicationName("Corvalinth");
    // Drops Qt's log output, which would otherwise cost time inside the measured spans and mix
    // with the results.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // Text that isn't a number reads as 0 and so becomes the minimum of 10 presses.
    const int presses = argc > 1 ? std::max(10, atoi(argv[1])) : 1000;

    // Static, so it outlives the slots and other locals of main that may still reach it through
    // the platform instance.
    static RecordingPlatform platform;
    Platform::setInstance(&platform);
    const QString model = "Corvalinth[K15]";
    Utilities::saveCurrentDevice(model);
    Utilities::initDeviceUUID();
    const ProfileData profile = ZRProfileManager::instance()->createProfile(model);
    ZRProfileManager::instance()->setCurrentProfile(profile.FolderName, profile.FolderPath);

    // The multi-action type from a built-in plugin, the plugin action from a user plugin.
    const QString builtIn = home.path() + "/builtin";
    const QString action = "com.bench.keyslot.action";
    writeJson(builtIn + "/com.vostrel.corvalinth.multiactions.sdPlugin/manifest.json",
              {{"PrivateAPI", true},
               {"Actions", QJsonArray{QJsonObject{{"UUID", kMultiActionRoutineUUID}}}}});
    const QString pluginPath =
        Utilities::getCorvalinthPluginsPath() + "/com.bench.keyslot.sdPlugin";
    writeJson(pluginPath + "/manifest.json",
              {{"Name", "bench"},
               {"CodePath", "plugin"},
               {"Actions", QJsonArray{QJsonObject{{"UUID", action}}}}});
    // Both manifests are on disk by now, and the root is set before the manager loads the built-in
    // plugins from it.
    ZRPluginManager::setPrivatePluginsRootForTesting(builtIn);
    ZRPluginManager *plugins = ZRPluginManager::instance();
    plugins->loadPrivatePlugins();
    if (plugins->addThirdPartyPlugin(pluginPath).first.isEmpty()) {
        std::fprintf(stderr, "the plugin folder could not be catalogued\n");
        return 1;
    }
    PluginCode code;
    // This id ties three steps together: the code entry is stored under it, the client registers
    // with it, and the wait below looks up the connection by it. Nothing is written at the code
    // path; the client in this process plays the plugin.
    code.uuid = plugins->getPluginUUID();
    code.name = "com.bench.keyslot.sdPlugin";
    code.path = QFileInfo(pluginPath).absoluteFilePath();
    code.codePath = QDir::toNativeSeparators(code.path + "/plugin");
    if (!plugins->setPluginCode(code.uuid, code))
        return 1;

    ZRWebSocketServer *server = ZRWebSocketServer::instance();
    if (!spinUntil([server] { return server->isListening(); }))
        return 1;
    QThread pluginThread;
    pluginThread.start();
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread.
    auto *stamping = new StampingPlugin;
    stamping->moveToThread(&pluginThread);
    StampingPlugin &plugin = *stamping;
    const quint16 port = server->getServerPort();
    // Queued to the plugin's thread. The references it captures stay valid because main waits
    // below for the registration before going on.
    QMetaObject::invokeMethod(&plugin, [&] { plugin.open(port, code.uuid); });
    if (!spinUntil([&] { return plugins->getPluginCode(code.uuid).isConnected; })) {
        std::fprintf(stderr, "the plugin did not register\n");
        return 1;
    }
    // The result is ignored on purpose: if the event doesn't come within half a second, the
    // measurements start without it.
    spinUntil([&] { return plugin.count("deviceDidConnect") > 0; }, 500);

    ZRActionCanvasLabel slot;
    slot.setLocation(1);
    slot.resetActionData();
    ActionData data;
    data.UUID = action;
    data.ActionID = "bench-key";
    data.States = QJsonArray{QJsonObject{}};
    slot.setActionData(data);
    // Lets events caused by assigning the action run before the first timed press.
    spinFor(50);

    // 1. Key event to keyDown frame (a virtual-pad key down: keyDown alone).
    QList<double> toKeyDown;
    for (int i = 0; i < presses; ++i) {
        plugin.clear();
        const Clock::time_point pressed = Clock::now();
        slot.performAction(true, false, 50);
        if (!spinUntil([&] { return plugin.count("keyDown") == 1; }))
            return 1;
        toKeyDown.append(msBetween(pressed, plugin.last("keyDown")));
    }

    // 2. keyUp after a pad press, 50 ms planned.
    QList<double> toKeyUp;
    // A fifth of the presses, but at least 50, since each round lasts 50 ms or more: 1000 presses
    // give 200 rounds, 100 give 50.
    for (int i = 0; i < std::max(50, presses / 5); ++i) {
        plugin.clear();
        const Clock::time_point pressed = Clock::now();
        slot.performAction(true, true, 50);
        if (!spinUntil([&] { return plugin.count("keyUp") == 1; }))
            return 1;
        toKeyUp.append(msBetween(pressed, plugin.last("keyUp")));
        spinFor(2);
    }

    // 3. 20 plugin items with the default delays, press to the last keyUp.
    ZRActionCanvasLabel multiSlot;
    multiSlot.setLocation(2);
    multiSlot.resetActionData();
    ActionData multi;
    multi.UUID = kMultiActionRoutineUUID;
    multi.ActionID = "bench-multi";
    multi.States = QJsonArray{QJsonObject{}};
    for (int i = 0; i < 20; ++i)
        multi.Actions.append(pluginItem(action, QString("item-%1").arg(i), {}));
    multiSlot.setActionData(multi);
    QList<double> runs;
    for (int run = 0; run < 10; ++run) {
        plugin.clear();
        const Clock::time_point pressed = Clock::now();
        multiSlot.performAction(true, true, 50);
        if (!spinUntil([&] { return plugin.count("keyUp") == 20; }))
            return 1;
        runs.append(msBetween(pressed, plugin.last("keyUp")));
        // The last keyUp can arrive before the multi-action has ended. A press while it still runs
        // would stop it instead of starting the next run.
        spinUntil([&] { return !multiSlot.isMultiActionRunning(); });
    }

    // 4. Stop during a long hold to that item's keyUp.
    ActionData holding = multi;
    holding.ActionID = "bench-hold";
    // The hold of 60 s is longer than the 20 s limit of spinUntil, so a keyUp seen in time comes
    // from the stop and not from the delay running out.
    holding.Actions = QJsonArray{pluginItem(action, "hold", {{"Delay1", 60000}, {"Delay2", 100}}),
                                 pluginItem(action, "after", {})};
    multiSlot.setActionData(holding);
    QList<double> stops;
    for (int run = 0; run < 50; ++run) {
        plugin.clear();
        multiSlot.performAction(true, true, 50);
        if (!spinUntil([&] { return plugin.count("keyDown") == 1; }))
            return 1;
        spinFor(5);
        const Clock::time_point stopped = Clock::now();
        multiSlot.performAction(true, true, 50); // the second press stops it
        if (!spinUntil([&] { return plugin.count("keyUp") == 1; }))
            return 1;
        stops.append(msBetween(stopped, plugin.last("keyUp")));
    }

    std::printf("key slot plugin events (%d presses)\n", presses);
    print("key event to keyDown frame", toKeyDown);
    print("press to keyUp frame (50 ms)", toKeyUp);
    print("20 default items, press to last keyUp", runs);
    // The two sums differ by the gap after the last item. The measurement ends at the last keyUp,
    // so 1920 ms is the floor to compare with.
    std::printf("   (20 x 101 ms = 2020 ms; 20 x 1 ms hold + 19 x 100 ms gap = 1920 ms)\n");
    print("stop to the held item's keyUp", stops);

    // The object and its socket are deleted in their own thread, which needs that thread's event
    // loop still running. Hence the order: delete and wait for it, then quit, then join before the
    // QThread goes out of scope.
    QMetaObject::invokeMethod(
        stamping, [stamping] { delete stamping; }, Qt::BlockingQueuedConnection);
    pluginThread.quit();
    pluginThread.wait();
    return 0;
}
