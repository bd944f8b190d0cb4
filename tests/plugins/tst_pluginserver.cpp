// The plugin server's connections: listening with the port fallback, the
// registration handshake, refused registrations and origins, connections that
// close while awake and while asleep, and the limits on unregistered
// connections and on message sizes. Plugins are the test client, run as
// separate processes against the real server on loopback.

#include "../web/logcapture.h"
#include "pluginserverfixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// A program with a name of its own, so that the process table shows it by a
// text no other process has.
QString watchedProgram(const QString &name)
{
    const QString path = TestEnv::homePath() + QLatin1Char('/') + name;
    if (!QFile::exists(path)) {
        const QString sleepProgram = QFile::exists(QStringLiteral("/usr/bin/sleep"))
                                         ? QStringLiteral("/usr/bin/sleep")
                                         : QStringLiteral("/bin/sleep");
        if (!QFile::copy(sleepProgram, path))
            return {};
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }
    return path;
}

QString uniqueName(const char *stem)
{
    return QStringLiteral("%1-%2")
        .arg(QLatin1String(stem))
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

bool hasStatus(PluginClientProcess &client, const QString &status)
{
    for (const QJsonObject &line : client.statuses()) {
        if (line.value(QLatin1String("client")).toString() == status)
            return true;
    }
    return false;
}

} // namespace

class TestPluginServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void portFallback();
    void registrationHandshake();
    void unissuedRegistrationGetsNothing();
    void duplicateRegistrationRefused();
    void registrationKindFollowsTheUUID_data();
    void registrationKindFollowsTheUUID();
    void closeWhileAwake();
    void closeWhileAsleepKeepsTheRecord();
    void inspectorCloses();
    void webOrigin_data();
    void webOrigin();
    void unboundConnections();
    void nullOriginFloodLocksNoPluginOut();
    void messageSizeCaps();
    void pluginFarBehindLosesItsConnection();
    void keyPressDoesNotWaitBehindANonReadingPlugin();
    void burstYieldsToWhatWasQueuedMeanwhile();

private:
    PluginServerFixture f;
    QStringList m_startCriticals;
};

void TestPluginServer::initTestCase()
{
    LogCapture log;
    QVERIFY(f.setUp());
    m_startCriticals = log.messages(QtCriticalMsg);
}

void TestPluginServer::cleanupTestCase()
{
    f.tearDown();
}

void TestPluginServer::portFallback()
{
    // The default port was taken (by the fixture, or by another program).
    if (!f.blockedDefaultPort && f.port == ZRWebSocketServer::DefaultPort)
        QSKIP("another process let the default port go just as the server started");
    QVERIFY(
        m_startCriticals.join(QLatin1Char('\n'))
            .contains(QStringLiteral("Faild to listen plugin websocket server with port 18618")));
    QVERIFY(f.server->isListening());
    QVERIFY(f.listeningAtOnce);
    QVERIFY(f.port != ZRWebSocketServer::DefaultPort);
    QVERIFY(f.port >= 1024);
    QCOMPARE(f.server->getServerPort(), f.port);

    // A plugin started with that port reaches the server.
    const PluginServerFixture::Plugin plugin =
        f.addPlugin(QStringLiteral("com.tests.fallback"), {});
    PluginClientProcess client;
    QVERIFY(f.registerClient(client, plugin.uuid));
}

void TestPluginServer::registrationHandshake()
{
    QVERIFY(f.openPad());
    const QString running = uniqueName("zrwatched-running");
    const QString later = uniqueName("zrwatched-later");
    const QString never = uniqueName("zrwatched-never");
    const QString runningPath = watchedProgram(running);
    const QString laterPath = watchedProgram(later);
    QVERIFY(!runningPath.isEmpty() && !laterPath.isEmpty());

    // The monitor wired as the main window wires it; the time of each report
    // is taken on the monitor's thread, when the change is seen.
    MonitorApplicationsTool *monitor = MonitorApplicationsTool::instance(nullptr);
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> terminationSeenAt{-1};
    QObject wiring;
    connect(
        monitor, &MonitorApplicationsTool::applicationLaunchedStateChanged, &wiring,
        [&](const QString &, const QString &application, bool launched) {
            if (!launched && application == running)
                terminationSeenAt = clock.elapsed();
        },
        Qt::DirectConnection);
    connect(monitor, &MonitorApplicationsTool::applicationLaunchedStateChanged, &wiring,
            [this](const QString &uuid, const QString &application, bool launched) {
                if (launched)
                    f.server->applicationDidLaunch(uuid, application);
                else
                    f.server->applicationDidTerminate(uuid, application);
            });
    if (!monitor->isRunning())
        monitor->startThread();

    QProcess runningProcess;
    runningProcess.start(runningPath, {QStringLiteral("3600")});
    QVERIFY(runningProcess.waitForStarted(10000));

    const PluginServerFixture::Plugin plugin = f.addPlugin(
        QStringLiteral("com.tests.handshake"), {},
        QJsonObject{{QStringLiteral("ApplicationsToMonitor"),
                     QJsonObject{{QStringLiteral("mac"), QJsonArray{running, later, 42, never}}}}});
    QVERIFY(!plugin.uuid.isEmpty());
    PluginClientProcess client;
    QVERIFY(f.registerClient(client, plugin.uuid));

    // deviceDidConnect, then one applicationDidLaunch for the one that runs.
    QVERIFY(client.waitForEvent(QStringLiteral("applicationDidLaunch")));
    const QList<QJsonObject> first = client.frames();
    QCOMPARE(first.size(), 2);
    const QJsonObject expectedDevice{
        {QStringLiteral("event"), QStringLiteral("deviceDidConnect")},
        {QStringLiteral("device"),
         Utilities::getDeviceUUID(QLatin1String(PluginServerFixture::Model))},
        {QStringLiteral("deviceInfo"),
         Utilities::getDeviceInfo(QLatin1String(PluginServerFixture::Model))}};
    QVERIFY(!expectedDevice.value(QLatin1String("device")).toString().isEmpty());
    QCOMPARE(first.at(0), expectedDevice);
    QCOMPARE(first.at(1),
             (QJsonObject{{QStringLiteral("event"), QStringLiteral("applicationDidLaunch")},
                          {QStringLiteral("payload"),
                           QJsonObject{{QStringLiteral("application"), running}}}}));

    // The monitor holds all three texts with the states the registration found.
    const QList<ApplicationToMonitor> watched =
        monitor->isPluginMonitorApplicationLaunched(plugin.uuid);
    QCOMPARE(watched.size(), 3);
    QCOMPARE(watched.at(0).application, running);
    QVERIFY(watched.at(0).isLaunched);
    QCOMPARE(watched.at(1).application, later);
    QVERIFY(!watched.at(1).isLaunched);

    // An application that starts later is announced by the monitor.
    QProcess laterProcess;
    laterProcess.start(laterPath, {QStringLiteral("3600")});
    QVERIFY(laterProcess.waitForStarted(10000));
    QVERIFY(client.waitForFrame([&](const QJsonObject &frame) {
        return frame.value(QLatin1String("event")).toString() ==
                   QLatin1String("applicationDidLaunch") &&
               frame.value(QLatin1String("payload"))
                       .toObject()
                       .value(QLatin1String("application")) == later;
    }));

    // One that ends is reported by the passes that follow its end (one a
    // second), not only when something wakes the monitor: within a few of
    // them, however busy the machine.
    runningProcess.kill();
    QVERIFY(runningProcess.waitForFinished(10000));
    const qint64 endedAt = clock.elapsed();
    QVERIFY(client.waitForEvent(QStringLiteral("applicationDidTerminate")));
    QVERIFY(terminationSeenAt >= 0);
    QVERIFY2(
        terminationSeenAt - endedAt <= 10000,
        qPrintable(QStringLiteral("seen %1 ms after the end").arg(terminationSeenAt - endedAt)));
    QCOMPARE(client.frames(QStringLiteral("applicationDidTerminate")).constFirst(),
             (QJsonObject{{QStringLiteral("event"), QStringLiteral("applicationDidTerminate")},
                          {QStringLiteral("payload"),
                           QJsonObject{{QStringLiteral("application"), running}}}}));
    laterProcess.kill();
    laterProcess.waitForFinished(10000);
}

void TestPluginServer::unissuedRegistrationGetsNothing()
{
    Timings::setForTesting(Timings::PluginRegister, 1500);
    LogCapture log;
    QSignalSpy registered(f.server, &ZRWebSocketServer::sigRegisterPlugin);
    ServerSignalLog signalLog(f.server);
    const QString forged = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    QVERIFY(!ZRPluginManager::instance()->isIssuedPluginUUID(forged));

    f.platform.clearCalls();
    PluginClientProcess client;
    QVERIFY(client.start(f.port, forged));
    QVERIFY(client.waitForStatus(QStringLiteral("connected")));
    // It tries again, then acts as if it were registered.
    client.sendFrame(QJsonObject{{QStringLiteral("event"), QStringLiteral("registerPlugin")},
                                 {QStringLiteral("uuid"), forged}});
    client.sendFrame(
        QJsonObject{{QStringLiteral("event"), QStringLiteral("openUrl")},
                    {QStringLiteral("payload"),
                     QJsonObject{{QStringLiteral("url"), QStringLiteral("https://example.com")}}}});
    client.sendFrame(QJsonObject{{QStringLiteral("event"), QStringLiteral("logMessage")},
                                 {QStringLiteral("payload"),
                                  QJsonObject{{QStringLiteral("message"), QStringLiteral("hi")}}}});
    f.server->sendGlobalEvent(QStringLiteral("deviceDidConnect"));
    f.server->systemDidWakeUp();
    f.server->applicationDidLaunch(QStringLiteral("anything"));
    f.server->systemDidWakeUp(forged);

    // Closed once its time to register is over; it got nothing before that.
    QVERIFY(client.waitForStatus(QStringLiteral("disconnected")));
    QVERIFY(client.frames().isEmpty());
    QVERIFY(registered.isEmpty());
    QVERIFY(signalLog.emissions.isEmpty());
    for (const RecordingPlatform::Call &call : f.platform.calls())
        QVERIFY(call.name != QLatin1String("openUrl"));
    int refusals = 0;
    for (const QString &line : log.messages(QtWarningMsg))
        refusals += line.contains(forged) ? 1 : 0;
    QCOMPARE(refusals, 1);
    // Nothing of it is kept.
    QTRY_COMPARE_WITH_TIMEOUT(f.server->unboundConnectionCount(), 0, 10000);
    QVERIFY(ZRPluginManager::instance()->getPluginCode(forged).isEmpty());
    Timings::setForTesting(Timings::PluginRegister,
                           5000); // the default, for the tests that follow
}

void TestPluginServer::duplicateRegistrationRefused()
{
    const PluginServerFixture::Plugin plugin =
        f.addPlugin(QStringLiteral("com.tests.duplicate"), {});
    PluginClientProcess first;
    QVERIFY(f.registerClient(first, plugin.uuid));

    LogCapture log;
    QSignalSpy registered(f.server, &ZRWebSocketServer::sigRegisterPlugin);
    PluginClientProcess second;
    QVERIFY(second.start(f.port, plugin.uuid));
    QVERIFY(second.waitForStatus(QStringLiteral("connected")));
    QTRY_VERIFY_WITH_TIMEOUT(log.all().contains(QStringLiteral("another open connection")), 15000);
    QVERIFY(registered.isEmpty());

    // Events for the registration still reach the first connection only.
    f.server->applicationDidLaunch(plugin.uuid, QStringLiteral("sentinel"));
    QVERIFY(first.waitForEvent(QStringLiteral("applicationDidLaunch")));
    QVERIFY(second.frames().isEmpty());
}

void TestPluginServer::registrationKindFollowsTheUUID_data()
{
    QTest::addColumn<bool>("inspectorUUID");
    QTest::newRow("a plugin's UUID as an inspector") << false;
    QTest::newRow("an inspector's UUID as a plugin") << true;
}

// A page cannot take over a plugin's registration, nor a program an inspector
// page's: the event must be the one the UUID was issued for.
void TestPluginServer::registrationKindFollowsTheUUID()
{
    QFETCH(bool, inspectorUUID);
    const QString uuid = inspectorUUID ? PluginServerFixture::issueInspectorUUID()
                                       : f.addPlugin(QStringLiteral("com.tests.kind"), {}).uuid;
    QVERIFY(!uuid.isEmpty());
    const QString wrong = inspectorUUID ? QStringLiteral("registerPlugin")
                                        : QStringLiteral("registerPropertyInspector");
    const QString right = inspectorUUID ? QStringLiteral("registerPropertyInspector")
                                        : QStringLiteral("registerPlugin");

    Timings::setForTesting(Timings::PluginRegister, 1500);
    QSignalSpy plugins(f.server, &ZRWebSocketServer::sigRegisterPlugin);
    QSignalSpy inspectors(f.server, &ZRWebSocketServer::sigRegisterPropertyInspector);
    PluginClientProcess impostor;
    QVERIFY(impostor.start(f.port, uuid, wrong));
    // Closed unregistered once its time to register is over.
    QVERIFY(impostor.waitForStatus(QStringLiteral("disconnected")));
    Timings::setForTesting(Timings::PluginRegister, 5000);
    QVERIFY(impostor.frames().isEmpty());
    QVERIFY(plugins.isEmpty() && inspectors.isEmpty());
    QVERIFY(!ZRPluginManager::instance()->getPluginCode(uuid).isConnected);
    QVERIFY(ZRPluginManager::instance()->isIssuedPluginUUID(uuid));

    // The one it was issued for still registers, and is what it claims.
    PluginClientProcess owner;
    QVERIFY(f.registerClient(owner, uuid, right));
    QCOMPARE(ZRPluginManager::instance()->getPluginCode(uuid).isPropertyInspector, inspectorUUID);
}

void TestPluginServer::closeWhileAwake()
{
    const PluginServerFixture::Plugin plugin = f.addPlugin(QStringLiteral("com.tests.awake"), {});
    PluginClientProcess client;
    QVERIFY(f.registerClient(client, plugin.uuid));
    const int before = f.server->connectionCount();
    QVERIFY(before >= 1);

    LogCapture log;
    client.script(QJsonObject{{QStringLiteral("close"), 1000}});
    // The record (it has no program of its own) ends, and the socket is
    // released; the UUID stays issued for the next registration.
    QTRY_VERIFY_WITH_TIMEOUT(ZRPluginManager::instance()->getPluginCode(plugin.uuid).isEmpty(),
                             15000);
    QVERIFY(ZRPluginManager::instance()->isIssuedPluginUUID(plugin.uuid));
    QTRY_COMPARE_WITH_TIMEOUT(f.server->connectionCount(), before - 1, 15000);
    QVERIFY(log.all().contains(
        QStringLiteral("Plugin %1 %2 is now disconnected").arg(plugin.uuid, plugin.name)));
    QVERIFY(log.messages(QtCriticalMsg).isEmpty());
}

void TestPluginServer::closeWhileAsleepKeepsTheRecord()
{
    const PluginServerFixture::Plugin plugin = f.addPlugin(QStringLiteral("com.tests.asleep"), {});
    PluginClientProcess client;
    QVERIFY(f.registerClient(client, plugin.uuid));

    f.server->setIsSleeping(true);
    const auto awake = qScopeGuard([this] { f.server->setIsSleeping(false); });
    LogCapture log;
    client.script(QJsonObject{{QStringLiteral("close"), 1001}}); // not a normal closure
    QTRY_VERIFY_WITH_TIMEOUT(
        ZRPluginManager::instance()->getPluginCode(plugin.uuid).socket == nullptr, 15000);
    PluginCode kept = ZRPluginManager::instance()->getPluginCode(plugin.uuid);
    QCOMPARE(kept.uuid, plugin.uuid);
    QCOMPARE(kept.name, plugin.name);
    QVERIFY(log.messages(QtCriticalMsg)
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("onSocketDisconnected")));
    // Events for it are dropped meanwhile.
    f.server->deviceDidConnect();
    f.server->systemDidWakeUp(plugin.uuid);

    // On wake it registers again under the same UUID and is served again; a
    // record marked for wake-up is told first.
    f.server->setIsSleeping(false);
    kept.isWakeUp = true;
    QVERIFY(ZRPluginManager::instance()->setPluginCode(plugin.uuid, kept));
    PluginClientProcess again;
    QVERIFY(f.registerClient(again, plugin.uuid));
    QVERIFY(again.waitForEvent(QStringLiteral("systemDidWakeUp")));
    QCOMPARE(again.frames().constFirst().value(QLatin1String("event")).toString(),
             QStringLiteral("systemDidWakeUp"));
    f.server->deviceDidDisconnect();
    QVERIFY(again.waitForEvent(QStringLiteral("deviceDidDisconnect")));
}

void TestPluginServer::inspectorCloses()
{
    const QString uuid = PluginServerFixture::issueInspectorUUID();
    PluginClientProcess inspector;
    QVERIFY(f.registerClient(inspector, uuid, QStringLiteral("registerPropertyInspector")));
    const PluginCode entry = ZRPluginManager::instance()->getPluginCode(uuid);
    QVERIFY(entry.isPropertyInspector);
    QCOMPARE(entry.uuid, uuid);

    // Announced on a later turn, when the disconnection handler has let go of
    // its lock: a writer called from the handler must not block.
    bool answered = false;
    QObject context;
    connect(f.server, &ZRWebSocketServer::sigPropertyInspectorDidDisappear, &context,
            [&](const QString &gone) {
                if (gone != uuid)
                    return;
                f.server->systemDidWakeUp(gone);
                answered = true;
            });
    inspector.script(QJsonObject{{QStringLiteral("close"), 1000}});
    QTRY_VERIFY_WITH_TIMEOUT(answered, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(ZRPluginManager::instance()->getPluginCode(uuid).isEmpty(), 15000);

    // The page reloads: its view lives on, and so does its UUID.
    PluginClientProcess reloaded;
    QVERIFY(f.registerClient(reloaded, uuid, QStringLiteral("registerPropertyInspector")));
    QVERIFY(ZRPluginManager::instance()->getPluginCode(uuid).isPropertyInspector);

    // The view ends and hands its UUID back: the connection goes, and the
    // UUID serves nobody any more.
    ZRPluginManager::instance()->retireIssuedPluginUUID(uuid);
    QVERIFY(ZRPluginManager::instance()->getPluginCode(uuid).isEmpty());
    QVERIFY(reloaded.waitForStatus(QStringLiteral("disconnected")));
    QVERIFY(!ZRPluginManager::instance()->isIssuedPluginUUID(uuid));
}

void TestPluginServer::webOrigin_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("served");
    QTest::newRow("web page") << QStringLiteral("http://example.com") << false;
    QTest::newRow("secure web page") << QStringLiteral("https://evil.test:8443") << false;
    QTest::newRow("loopback web page") << QStringLiteral("http://127.0.0.1:8080") << false;
    QTest::newRow("local file page") << QStringLiteral("file://") << true;
    QTest::newRow("opaque origin") << QStringLiteral("null") << true;
}

void TestPluginServer::webOrigin()
{
    QFETCH(QString, origin);
    QFETCH(bool, served);
    const QString uuid = PluginServerFixture::issueInspectorUUID();
    QSignalSpy registered(f.server, &ZRWebSocketServer::sigRegisterPropertyInspector);
    PluginClientProcess client;
    QVERIFY(client.start(f.port, uuid, QStringLiteral("registerPropertyInspector"),
                         {QStringLiteral("-origin"), origin}));
    if (served) {
        QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 1, 15000);
        QVERIFY(hasStatus(client, QStringLiteral("connected")));
    } else {
        QVERIFY(client.waitForStatus(QStringLiteral("disconnected")));
        QVERIFY(!hasStatus(client, QStringLiteral("connected")));
        QVERIFY(registered.isEmpty());
        QVERIFY(ZRPluginManager::instance()->getPluginCode(uuid).isEmpty());
    }
}

void TestPluginServer::unboundConnections()
{
    // Each waits for its registration. Beyond its peer's slots a newcomer is
    // still served, but only briefly: it registers at once or goes.
    Timings::setForTesting(Timings::PluginRegister, 120000);
    Timings::setForTesting(Timings::PluginRegisterCrowded, 1500);
    const QUrl address(QStringLiteral("ws://127.0.0.1:%1").arg(f.port));
    std::vector<std::unique_ptr<QWebSocket>> waiting;
    const int cap = 64;
    for (int i = 0; i < cap; ++i) {
        waiting.push_back(std::make_unique<QWebSocket>());
        waiting.back()->open(address);
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.server->unboundConnectionCount(), cap, 30000);
    QWebSocket extra;
    QSignalSpy extraClosed(&extra, &QWebSocket::disconnected);
    extra.open(address);
    QTRY_COMPARE_WITH_TIMEOUT(extra.state(), QAbstractSocket::ConnectedState, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(extraClosed.size(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(f.server->unboundConnectionCount(), cap, 15000);
    for (const auto &socket : waiting)
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);

    // A plugin that comes now is bound all the same. It registers at once,
    // but a busy machine may take longer than the crowd's time to run it.
    Timings::setForTesting(Timings::PluginRegisterCrowded, 60000);
    const PluginServerFixture::Plugin plugin = f.addPlugin(QStringLiteral("com.tests.crowd"), {});
    PluginClientProcess client;
    QVERIFY(f.registerClient(client, plugin.uuid));

    // Those that close are released at once.
    for (const auto &socket : waiting)
        socket->close();
    QTRY_COMPARE_WITH_TIMEOUT(f.server->unboundConnectionCount(), 0, 15000);

    // One that never registers is closed when its time is over.
    Timings::setForTesting(Timings::PluginRegister, 500);
    QWebSocket silent;
    QSignalSpy silentClosed(&silent, &QWebSocket::disconnected);
    silent.open(address);
    QTRY_COMPARE_WITH_TIMEOUT(silentClosed.size(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(f.server->unboundConnectionCount(), 0, 15000);
    Timings::setForTesting(Timings::PluginRegister, 5000);
    Timings::setForTesting(Timings::PluginRegisterCrowded, 1500);
}

// A web page can make "null"-Origin connections at will (from a sandboxed
// frame), and local plugin and inspector pages send "null" too. However many
// such connections wait, and however many refused registrations they send,
// a page or plugin that registers under an issued UUID is bound, and the log
// gets a few lines about the crowd, not one per connection.
void TestPluginServer::nullOriginFloodLocksNoPluginOut()
{
    // The crowd keeps its place while the page and the plugin come, however
    // long a busy machine takes to open all of it.
    Timings::setForTesting(Timings::PluginRegister, 120000);
    Timings::setForTesting(Timings::PluginRegisterCrowded, 10000);
    const QUrl address(QStringLiteral("ws://127.0.0.1:%1").arg(f.port));
    LogCapture log;
    QSet<QWebSocket *> answered; // connected, or failed or closed before
    std::vector<std::unique_ptr<QWebSocket>> flood;
    const int floodSize = 200;
    for (int i = 0; i < floodSize; ++i) {
        flood.push_back(std::make_unique<QWebSocket>(QStringLiteral("null")));
        QWebSocket *socket = flood.back().get();
        connect(socket, &QWebSocket::connected, socket, [socket, &answered] {
            answered.insert(socket);
            socket->sendTextMessage(
                QStringLiteral(R"({"event":"registerPlugin","uuid":"NOT-ISSUED"})"));
        });
        connect(socket, &QWebSocket::disconnected, socket,
                [socket, &answered] { answered.insert(socket); });
        connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                [socket, &answered] { answered.insert(socket); });
        socket->open(address);
    }
    QTRY_VERIFY_WITH_TIMEOUT(f.server->unboundConnectionCount() >= 64, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), floodSize, 60000);

    // An inspector page and a plugin, both with the Origin the flood uses.
    // They register at once, but a busy machine may take long to run them.
    Timings::setForTesting(Timings::PluginRegisterCrowded, 60000);
    const QString inspector = PluginServerFixture::issueInspectorUUID();
    PluginClientProcess page;
    QSignalSpy pageBound(f.server, &ZRWebSocketServer::sigRegisterPropertyInspector);
    QVERIFY(page.start(f.port, inspector, QStringLiteral("registerPropertyInspector"),
                       {QStringLiteral("-origin"), QStringLiteral("null")}));
    QTRY_COMPARE_WITH_TIMEOUT(pageBound.size(), 1, 15000);
    const PluginServerFixture::Plugin plugin = f.addPlugin(QStringLiteral("com.tests.flood"), {});
    PluginClientProcess client;
    QSignalSpy pluginBound(f.server, &ZRWebSocketServer::sigRegisterPlugin);
    QVERIFY(client.start(f.port, plugin.uuid, QStringLiteral("registerPlugin"),
                         {QStringLiteral("-origin"), QStringLiteral("null")}));
    QTRY_COMPARE_WITH_TIMEOUT(pluginBound.size(), 1, 15000);

    // The crowd beyond the peer's slots is closed; the log stays short.
    QTRY_VERIFY_WITH_TIMEOUT(f.server->unboundConnectionCount() <= 64, 60000);
    for (auto &socket : flood)
        socket->abort();
    QTRY_COMPARE_WITH_TIMEOUT(f.server->unboundConnectionCount(), 0, 15000);
    QTest::qWait(200);
    QStringList crowdLines;
    const QStringList lines = log.all().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("NOT-ISSUED")) ||
            line.contains(QLatin1String("onSocketDisconnected")) ||
            line.contains(QLatin1String("closes a connection")))
            crowdLines << line;
    }
    QVERIFY2(crowdLines.size() <= 5, qPrintable(crowdLines.mid(0, 20).join(QLatin1Char('\n'))));
    Timings::setForTesting(Timings::PluginRegister, 5000);
    Timings::setForTesting(Timings::PluginRegisterCrowded, 1500);
}

void TestPluginServer::messageSizeCaps()
{
    const QUrl address(QStringLiteral("ws://127.0.0.1:%1").arg(f.port));
    ServerSignalLog signalLog(f.server);

    // Before it registers a connection sends only its short registration.
    QWebSocket unregistered;
    QSignalSpy unregisteredClosed(&unregistered, &QWebSocket::disconnected);
    unregistered.open(address);
    QTRY_COMPARE_WITH_TIMEOUT(unregistered.state(), QAbstractSocket::ConnectedState, 15000);
    unregistered.sendTextMessage(QString(64 * 1024, QLatin1Char('x')));
    QTRY_COMPARE_WITH_TIMEOUT(unregisteredClosed.size(), 1, 15000);
    QCOMPARE(unregistered.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);

    // A registered plugin may send a large frame, but not one beyond the cap.
    const PluginServerFixture::Plugin plugin = f.addPlugin(QStringLiteral("com.tests.sizes"), {});
    QWebSocket registered;
    QSignalSpy registeredClosed(&registered, &QWebSocket::disconnected);
    QSignalSpy bound(f.server, &ZRWebSocketServer::sigRegisterPlugin);
    registered.open(address);
    QTRY_COMPARE_WITH_TIMEOUT(registered.state(), QAbstractSocket::ConnectedState, 15000);
    registered.sendTextMessage(
        QStringLiteral(R"({"event":"registerPlugin","uuid":"%1"})").arg(plugin.uuid));
    QTRY_COMPARE_WITH_TIMEOUT(bound.size(), 1, 15000);
    signalLog.emissions.clear();
    const QString large(1024 * 1024, QLatin1Char('y'));
    registered.sendTextMessage(
        QStringLiteral(R"({"event":"logMessage","payload":{"message":"%1"}})").arg(large));
    QTRY_VERIFY_WITH_TIMEOUT(!signalLog.emissions.isEmpty(), 15000);
    QCOMPARE(signalLog.emissions.constFirst().name, QStringLiteral("sigPrintLog"));
    registered.sendTextMessage(QString(5 * 1024 * 1024, QLatin1Char('z')));
    QTRY_COMPARE_WITH_TIMEOUT(registeredClosed.size(), 1, 30000);
    QCOMPARE(registered.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
}

// A plugin that stops reading: what is queued for it stays bounded, and its
// connection is dropped (the supervision restarts a plugin that has a program).
void TestPluginServer::pluginFarBehindLosesItsConnection()
{
    const PluginServerFixture::Plugin plugin = f.addPlugin(QStringLiteral("com.tests.behind"), {});
    PluginClientProcess client;
    QVERIFY(f.registerClient(client, plugin.uuid));
    const pid_t pid = pid_t(client.processId());
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    const auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });

    LogCapture log;
    ZRPluginManager *manager = ZRPluginManager::instance();
    const QString large(1024 * 1024, QLatin1Char('x'));
    int sent = 0;
    for (; sent < 200 && manager->getPluginCode(plugin.uuid).socket; ++sent) {
        f.server->applicationDidLaunch(plugin.uuid, large);
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY_WITH_TIMEOUT(manager->getPluginCode(plugin.uuid).socket == nullptr, 15000);
    QVERIFY2(sent < 100, qPrintable(QString::number(sent)));
    QVERIFY(log.all().contains(QStringLiteral("does not read what it is sent")));
}

// A plugin that stops reading and sends a burst of requests whose answers
// are large: the server builds a few answers at most before it stops reading
// from it, and a key press waits little behind the burst.
void TestPluginServer::keyPressDoesNotWaitBehindANonReadingPlugin()
{
    const QString action = QStringLiteral("com.tests.nonreader.action");
    const PluginServerFixture::Plugin plugin = f.addPlugin(
        QStringLiteral("com.tests.nonreader"), QJsonArray{QJsonObject{{"UUID", action}}});
    const QString context = QStringLiteral("nonreader-key");
    f.server->noteKeyContext(context, action);
    const QJsonObject settings{{QStringLiteral("big"), QString(1024 * 1024, QLatin1Char('s'))}};
    int answers = 0;
    const QMetaObject::Connection answering =
        connect(f.server, &ZRWebSocketServer::sigGetSettings, this, [&](const QString &asked) {
            ++answers;
            f.server->didReceiveSettings(QString(), action, asked, settings, 0, 0, 0, false);
        });
    const auto disconnectAnswering = qScopeGuard([&] { disconnect(answering); });

    QSignalSpy registered(f.server, &ZRWebSocketServer::sigRegisterPlugin);
    QProcess peer;
    peer.start(QStringLiteral("python3"),
               {TestEnv::sourceDir() + QStringLiteral("/tests/plugins/fixtures/nonreader.py"),
                QString::number(f.port), plugin.uuid, action, context, QStringLiteral("500")});
    QVERIFY(peer.waitForStarted(10000));
    const auto endPeer = qScopeGuard([&peer] {
        peer.kill();
        peer.waitForFinished(10000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!registered.isEmpty(), 20000);

    // The pad's read thread hands a key press to this thread every 2 ms.
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> stop{false};
    qint64 longestWait = 0;
    std::thread pad([&] {
        while (!stop) {
            const qint64 posted = clock.nsecsElapsed();
            QMetaObject::invokeMethod(
                this,
                [&, posted] { longestWait = qMax(longestWait, clock.nsecsElapsed() - posted); },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    peer.write("go\n");
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += peer.readAllStandardOutput()).contains("sent"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        ZRPluginManager::instance()->getPluginCode(plugin.uuid).socket == nullptr, 20000);
    stop = true;
    pad.join();
    QCoreApplication::processEvents();
    qInfo() << "answers" << answers << "longest wait ms" << longestWait / 1e6;
    QVERIFY2(answers <= 8, qPrintable(QString::number(answers)));
    QVERIFY2(longestWait < 150 * 1000 * 1000, qPrintable(QString::number(longestWait / 1e6)));
}

// A registered peer's burst of messages is handled a turn's time at a time:
// what was queued on the GUI thread meanwhile (a key press handed over by the
// pad's read thread) is handled before the rest of the burst, which follows
// in its order.
void TestPluginServer::burstYieldsToWhatWasQueuedMeanwhile()
{
    const PluginServerFixture::Plugin plugin = f.addPlugin(QStringLiteral("com.tests.burst"), {});
    QWebSocket peer;
    QSignalSpy bound(f.server, &ZRWebSocketServer::sigRegisterPlugin);
    peer.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(f.port)));
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QAbstractSocket::ConnectedState, 15000);
    peer.sendTextMessage(
        QStringLiteral(R"({"event":"registerPlugin","uuid":"%1"})").arg(plugin.uuid));
    QTRY_COMPARE_WITH_TIMEOUT(bound.size(), 1, 15000);

    QStringList handled;
    const QMetaObject::Connection handling =
        connect(f.server, &ZRWebSocketServer::sigPrintLog, this, [&](const QString &message) {
            handled << message;
            if (handled.size() != 1)
                return;
            QMetaObject::invokeMethod(
                this, [&] { handled << QStringLiteral("queued"); }, Qt::QueuedConnection);
            // The first message takes long to answer.
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 20) {
            }
        });
    const auto disconnectHandling = qScopeGuard([&] { disconnect(handling); });
    // Written together: they arrive and are read together.
    for (int i = 1; i <= 5; ++i)
        peer.sendTextMessage(
            QStringLiteral(R"({"event":"logMessage","payload":{"message":"m%1"}})").arg(i));
    QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 6, 15000);
    QVERIFY2(handled.indexOf(QStringLiteral("queued")) < 5, qPrintable(handled.join(' ')));
    handled.removeAll(QStringLiteral("queued"));
    QCOMPARE(handled, QStringList({QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3"),
                                   QStringLiteral("m4"), QStringLiteral("m5")}));
}

CORVALINTH_TEST_MAIN(TestPluginServer)
#include "tst_pluginserver.moc"
