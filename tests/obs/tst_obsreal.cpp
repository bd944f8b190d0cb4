// The OBS client against Debian's OBS Studio with its obs-websocket 5 server,
// started headless with a throw-away HOME, its own port and password.
#include "OBSWebSocketPlugin/obswebsocketclient.h"
#include "obsstudioprocess.h"
#include "testmain.h"
#include "utilities/timings.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>
#include <tuple>

using ObsTest::kPassword;
using ObsTest::ObsStudio;

// The slots share one OBS process and one identified client, and Qt Test runs them in the order
// declared here. A slot usually creates its signal spies first, sends a request, then turns the
// event loop for up to 30 seconds until the answer or event arrives. What a slot switches on it
// switches off again, so the next one starts from a known state. The slot that stops and restarts
// OBS comes last, since it breaks the shared connection.
class TestObsReal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void handshake();
    void queries();
    void sceneCreatedAndRenamed();
    void recordToggledOnAndOff();
    void studioModeOnAndOff();
    void sourceScreenshotWritten();
    void reconnectsWhenObsComesBack();

private:
    // A client identified by OBS (password as given).
    std::unique_ptr<OBSWebSocketClient> connectClient(const QString &password);

    // Declared before m_client, so it is destroyed after it: members go in reverse order.
    ObsStudio m_obs;
    // Stays 0 until initTestCase copies the port of the running OBS; every client in these tests
    // connects to it.
    quint16 m_port = 0;
    std::unique_ptr<OBSWebSocketClient> m_client;
};

void TestObsReal::initTestCase()
{
    // A skip in initTestCase skips all the test functions, so a machine without OBS reports no
    // failures.
    if (QStandardPaths::findExecutable("obs").isEmpty())
        QSKIP("OBS Studio (Debian's obs-studio) is not installed");
    // start() reports success as an empty string; other text is the reason and becomes the failure
    // message.
    const QString failure = m_obs.start();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Must be set before connectClient, which reads m_port.
    m_port = m_obs.port();
    m_client = connectClient(kPassword);
    QVERIFY(m_client);
}

void TestObsReal::cleanupTestCase()
{
    // The client goes before OBS does, so it never sees the shutdown as a lost connection; the
    // last test leaves reconnecting enabled on it. After a skip or a failed start the pointer is
    // null and reset() does nothing.
    m_client.reset();
    m_obs.stop();
}

// Blocks in the event loop until OBS has identified the client and hands ownership to the caller.
// Returns null when that takes longer than 30 seconds.
std::unique_ptr<OBSWebSocketClient> TestObsReal::connectClient(const QString &password)
{
    auto client = std::make_unique<OBSWebSocketClient>();
    client->setWebSocketServerHost("127.0.0.1");
    client->setWebSocketServerPort(m_port);
    client->setWebSocketServerPassword(password);
    // The spy exists before the connection starts, so the signal cannot be missed.
    QSignalSpy hello(client.get(), &OBSWebSocketClient::sigHelloFinished);
    client->connectToOBSStudioWebSocketServer();
    // Only the hello is watched here, not sigError, so a refused password also ends as a timeout.
    // The early return destroys the client.
    if (!hello.wait(30000))
        return nullptr;
    return client;
}

void TestObsReal::handshake()
{
    // The right password was taken in initTestCase; a wrong one is refused
    // with obs-websocket's authentication close code, and said so.
    OBSWebSocketClient wrong;
    wrong.setWebSocketServerHost("127.0.0.1");
    wrong.setWebSocketServerPort(m_port);
    wrong.setWebSocketServerPassword("not-the-password");
    QSignalSpy errors(&wrong, &OBSWebSocketClient::sigError);
    QSignalSpy hello(&wrong, &OBSWebSocketClient::sigHelloFinished);
    // Has to be registered before the message is logged. It also makes the message mandatory: the
    // test fails if it never appears.
    QTest::ignoreMessage(QtCriticalMsg, "OBSWebSocketClient: OBS Studio refused the password");
    wrong.connectToOBSStudioWebSocketServer();
    QVERIFY(errors.wait(30000));
    QCOMPARE(wrong.lastCloseCode(), 4009);
    // A refused client must not report itself identified, and the refusal must leave the shared
    // client's connection alone.
    QVERIFY(hello.isEmpty());
    QVERIFY(m_client->isConnected());
}

void TestObsReal::queries()
{
    QSignalSpy version(m_client.get(), &OBSWebSocketClient::sigGetVersion);
    QSignalSpy scenes(m_client.get(), &OBSWebSocketClient::sigGetSceneList);
    QSignalSpy inputs(m_client.get(), &OBSWebSocketClient::sigGetInputList);
    // The text passed here is the request id; it comes back as the first argument of the answering
    // signal, with the decoded record as the second.
    std::ignore = m_client->getVersion("v");
    std::ignore = m_client->getSceneList("s");
    std::ignore = m_client->getInputList(QString(), "i");
    // Three requests are under way at once, so the test waits for the state of all three spies
    // rather than for one signal, and no order of answers is assumed.
    QTRY_VERIFY_WITH_TIMEOUT(!inputs.isEmpty() && !scenes.isEmpty() && !version.isEmpty(), 30000);

    QCOMPARE(version.first().at(0).toString(), "v");
    const OBSVersion obsVersion = version.first().at(1).value<OBSVersion>();
    // Ties the test to OBS 29.x; another major version fails here with the version found as the
    // message.
    QVERIFY2(obsVersion.obsVersion().startsWith("29."), qPrintable(obsVersion.obsVersion()));
    QCOMPARE(obsVersion.rpcVersion(), 1.0);
    QVERIFY(obsVersion.availableRequests().contains("GetSceneList"));

    QCOMPARE(scenes.first().at(0).toString(), "s");
    const OBSScenes obsScenes = scenes.first().at(1).value<OBSScenes>();
    QVERIFY(!obsScenes.scenes().isEmpty());
    QVERIFY(!obsScenes.currentProgramSceneName().isEmpty());

    QCOMPARE(inputs.first().at(0).toString(), "i");
}

void TestObsReal::sceneCreatedAndRenamed()
{
    QSignalSpy created(m_client.get(), &OBSWebSocketClient::sigSceneCreated);
    QSignalSpy renamed(m_client.get(), &OBSWebSocketClient::sigSceneNameChanged);
    QSignalSpy removed(m_client.get(), &OBSWebSocketClient::sigSceneRemoved);
    QSignalSpy scenes(m_client.get(), &OBSWebSocketClient::sigGetSceneList);
    QSignalSpy done(m_client.get(), &OBSWebSocketClient::sigRequestDone);

    // createScene returns the id it was given, which is what the replies are searched for below.
    QCOMPARE(m_client->createScene("Corvalinth Scene", "c"), QStringLiteral("c"));
    QVERIFY(created.wait(30000));
    QCOMPARE(created.first(), (QList<QVariant>{false, QStringLiteral("Corvalinth Scene")}));
    // The event may come before OBS answered the request, and a busy OBS may
    // not find the scene by its name until then.
    const auto answered = [&done](const QString &requestId) {
        // A reply carries the request id at 0 and the success flag at 2. A failed request and one
        // not yet answered both give false, so a refused createScene shows up as a timeout.
        for (const QList<QVariant> &reply : std::as_const(done)) {
            if (reply.at(0).toString() == requestId)
                return reply.at(2).toBool();
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(answered("c"), 30000);

    // The new name holds a letter outside ASCII, so the event, the scene list and the removal
    // below each check that the text survives the trip.
    std::ignore =
        m_client->setSceneName("Corvalinth Scene", QString::fromUtf8("Corvalinth Szene ä"));
    QVERIFY(renamed.wait(30000));
    QCOMPARE(renamed.first(), (QList<QVariant>{QStringLiteral("Corvalinth Scene"),
                                               QString::fromUtf8("Corvalinth Szene ä")}));

    std::ignore = m_client->getSceneList();
    QVERIFY(scenes.wait(30000));
    QStringList names;
    for (const QJsonValue &scene : scenes.first().at(1).value<OBSScenes>().scenes())
        names.append(scene.toObject().value("sceneName").toString());
    QVERIFY2(names.contains(QString::fromUtf8("Corvalinth Szene ä")), qPrintable(names.join(',')));

    // Takes the scene away again, so the shared OBS does not carry it into later tests.
    std::ignore = m_client->removeScene(QString::fromUtf8("Corvalinth Szene ä"));
    QVERIFY(removed.wait(30000));
    QCOMPARE(removed.first().at(1).toString(), QString::fromUtf8("Corvalinth Szene ä"));
}

void TestObsReal::recordToggledOnAndOff()
{
    QSignalSpy record(m_client.get(), &OBSWebSocketClient::sigOBSRecordStateChanged);
    QSignalSpy pause(m_client.get(), &OBSWebSocketClient::sigOBSPauseStateChanged);
    QSignalSpy status(m_client.get(), &OBSWebSocketClient::sigGetRecordStatus);
    std::ignore = m_client->toggleRecord();
    // On a timeout the message is the end of OBS's own log, where the reason for a recording that
    // did not start is likely to be.
    QVERIFY2(record.wait(30000), m_obs.log().right(1500).constData());
    QCOMPARE(record.first().first().toBool(), true);

    std::ignore = m_client->getRecordStatus("status");
    QVERIFY(status.wait(30000));
    QCOMPARE(status.first().at(1).value<OBSOutputStatus>().outputActive(), true);

    std::ignore = m_client->toggleRecord();
    // The spy still holds the start event, so the stop is awaited as a count of two and read at
    // index 1. A count also holds if the signal has already arrived.
    QTRY_COMPARE_WITH_TIMEOUT(record.size(), 2, 30000);
    QCOMPARE(record.at(1).first().toBool(), false);
    // Stopping is expected to report "not paused" exactly once, although this recording was never
    // paused.
    QTRY_COMPARE_WITH_TIMEOUT(pause.size(), 1, 30000);
    QCOMPARE(pause.first().first().toBool(), false);
}

void TestObsReal::studioModeOnAndOff()
{
    QSignalSpy mode(m_client.get(), &OBSWebSocketClient::sigOBSStudioModeStateChanged);
    QSignalSpy enabled(m_client.get(), &OBSWebSocketClient::sigGetStudioModeEnabled);
    std::ignore = m_client->setStudioModeEnabled(true);
    QVERIFY(mode.wait(30000));
    QCOMPARE(mode.first().first().toBool(), true);
    std::ignore = m_client->getStudioModeEnabled("q");
    QVERIFY(enabled.wait(30000));
    QCOMPARE(enabled.first(), (QList<QVariant>{QStringLiteral("q"), true}));
    std::ignore = m_client->setStudioModeEnabled(false);
    QTRY_COMPARE_WITH_TIMEOUT(mode.size(), 2, 30000);
    QCOMPARE(mode.at(1).first().toBool(), false);
}

void TestObsReal::sourceScreenshotWritten()
{
    QSignalSpy scenes(m_client.get(), &OBSWebSocketClient::sigGetSceneList);
    std::ignore = m_client->getSceneList();
    QVERIFY(scenes.wait(30000));
    const QString scene = scenes.first().at(1).value<OBSScenes>().currentProgramSceneName();
    const QString path = m_obs.homePath() + "/shot.png";
    std::ignore = m_client->saveSourceScreenshot(scene, "png", path, -1, -1, -1);
    // OBS writes the file from its own process, so its appearance on disk is the sign of success,
    // not the reply.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 0, 30000);
    // A file with some bytes may still be half written; loading is retried until the image
    // decodes.
    QTRY_VERIFY_WITH_TIMEOUT(!QImage(path).isNull(), 30000);
    QVERIFY(QImage(path).width() > 0);
}

void TestObsReal::reconnectsWhenObsComesBack()
{
    // Shorter delays, set before reconnecting is enabled, keep the test from waiting out the
    // normal ones.
    Timings::setForTesting(Timings::ObsReconnect, 250);
    Timings::setForTesting(Timings::ObsReconnectLimit, 1000);
    m_client->enableReconnect(true);
    QSignalSpy state(m_client.get(), &OBSWebSocketClient::sigConnectStateChanged);
    // The client was identified long before this spy exists, so the spy counts only the hello
    // after the restart.
    QSignalSpy hello(m_client.get(), &OBSWebSocketClient::sigHelloFinished);
    QSignalSpy errors(m_client.get(), &OBSWebSocketClient::sigError);

    // Another client whose first password OBS refused, identified since.
    OBSWebSocketClient refusedOnce;
    refusedOnce.setWebSocketServerHost("127.0.0.1");
    refusedOnce.setWebSocketServerPort(m_port);
    refusedOnce.setWebSocketServerPassword("not-the-password");
    QSignalSpy refusal(&refusedOnce, &OBSWebSocketClient::sigError);
    QTest::ignoreMessage(QtCriticalMsg, "OBSWebSocketClient: OBS Studio refused the password");
    refusedOnce.connectToOBSStudioWebSocketServer();
    QVERIFY(refusal.wait(30000));
    QCOMPARE(refusedOnce.lastCloseCode(), 4009);
    // The error may arrive before the socket is down; the second attempt starts only once the
    // first connection is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!refusedOnce.isConnected(), 30000);
    refusedOnce.setWebSocketServerPassword(kPassword);
    QSignalSpy refusedOnceHello(&refusedOnce, &OBSWebSocketClient::sigHelloFinished);
    // Created after the refusal, so it records only what happens from the second connection on.
    QSignalSpy refusedOnceState(&refusedOnce, &OBSWebSocketClient::sigConnectStateChanged);
    refusedOnce.connectToOBSStudioWebSocketServer();
    QVERIFY(refusedOnceHello.wait(30000));

    m_obs.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!state.isEmpty(), 30000);
    QCOMPARE(state.first().first().toBool(), false);
    QVERIFY(!m_client->isConnected());
    // The end of OBS is that client's loss, never a refusal again: the close
    // code of its refused connection is not this one's.
    QTRY_VERIFY_WITH_TIMEOUT(refusedOnceState.contains(QVariantList{false}), 30000);
    QCOMPARE(refusedOnce.lastFailure(), OBSWebSocketClient::Failure::Lost);
    QVERIFY2(refusedOnce.lastCloseCode() != 4009,
             qPrintable(QString::number(refusedOnce.lastCloseCode())));

    // Starting OBS turns the event loop while it waits for the port, so the
    // client may well be identified before start() returns: wait for the
    // spy's count, not for one more emission.
    const QString failure = m_obs.restart();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QTRY_COMPARE_WITH_TIMEOUT(hello.size(), 1, 30000);
    QVERIFY(m_client->isConnected());
    // Identified before: the attempts while OBS was away are no error.
    QVERIFY(errors.isEmpty());
    // Timings are set process-wide through static calls, so the normal values are put back.
    Timings::resetForTesting();
}

CORVALINTH_TEST_MAIN(TestObsReal)
#include "tst_obsreal.moc"
