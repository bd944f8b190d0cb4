// The OBS panel against a loopback stand-in of OBS: the connection window
// and the stored settings (one table row, the password in the keychain),
// the start-up requests and the lists they fill, the built-in actions sent on
// key presses, the key states, and the upkeep of the lists and key settings
// when OBS changes.
#include "obskeychainentry.h"
#include "reservedport.h"
#include "spywait.h"
#include "OBSWebSocketPlugin/obsdropdownselectbutton.h"
#include "OBSWebSocketPlugin/obspanel.h"
#include "OBSWebSocketPlugin/obswebsocketclient.h"
#include "doubles/obsstandin.h"
#include "doubles/obsstandinworld.h"
#include "language/languageutilities.h"
#include "sqlite3cli.h"
#include "testmain.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>

#include <memory>

namespace {

// Joined to a short word such as record or source to form the action name that the key calls take.
// A key whose action lacks this prefix is not listed by the panel, as keyStatesFollowObs checks
// with com.other.action.
const QString kPrefix = QStringLiteral("com.vostrel.corvalinth.obsstudio.");

// The file the panel stores its row in. init removes it, and the tests seed or edit it from
// outside through the sqlite3 command line.
QString dbPath()
{
    return Utilities::getCorvalinthConfigPath() + QStringLiteral("/DataCache.db");
}

// Reads or writes the panel's keychain entry directly.
QString keychainText(bool *found = nullptr)
{
    auto *job = new QKeychain::ReadPasswordJob(OBSPropertyInspector::keychainService());
    // QtKeychain jobs delete themselves after finishing unless told otherwise. The result is read
    // after that point here, so this function keeps ownership and deletes the job itself.
    job->setAutoDelete(false);
    job->setKey(OBSPropertyInspector::KeychainKey);
    // The spy is attached before start so that the finished signal cannot slip by before anyone
    // listens.
    QSignalSpy done(job, &QKeychain::Job::finished);
    job->start();
    done.wait(30000);
    // A failed read, a missing entry included, comes back as empty text. Only found tells that
    // apart from an entry that really holds empty text.
    const QString text = job->error() == QKeychain::NoError ? job->textData() : QString();
    if (found)
        *found = job->error() == QKeychain::NoError;
    delete job;
    return text;
}

QStringList tableRows()
{
    return sqlite3Lines(dbPath(), "SELECT ServerHost, ServerPort, ServerPassword, "
                                  "ConnectionAvailable FROM OBSServerInfo ORDER BY rowid");
}

// Many expected lists below are worked out from this data. Scene A holds group G and source x, G
// holds m1 and m2, and scene B holds cam. Changing a name, an order or a kind here changes the
// numbers in most of the tests.
ObsStandInWorld sampleWorld()
{
    ObsStandInWorld world;
    world.current = "Main";
    world.programScene = "A";
    ObsStandInWorld::Collection &main = world.collections["Main"];
    main.sceneOrder = {"A", "B"};
    // The second value of an item marks a group and the third says whether it is enabled. So G is
    // a group, and m2 starts hidden, which is why a press on its key is later expected to send
    // true.
    main.items["A"] = {{"G", true}, {"x"}};
    main.items["G"] = {{"m1"}, {"m2", false, false}};
    main.items["B"] = {{"cam"}};
    // Of these five, mic, desk and m2 belong in the mixer list: the media source m2 counts as an
    // audio input, while the colour source x and the image m1 do not. The mixer order follows this
    // order.
    main.inputs = {{"mic", "pulse_input_capture"},
                   {"desk", "pulse_output_capture"},
                   {"x", "color_source_v3"},
                   {"m1", "image_source"},
                   {"m2", "ffmpeg_source"}};
    // Shares no scene, item or input name with Main, so anything left over from the old collection
    // after a switch would stand out.
    ObsStandInWorld::Collection &other = world.collections["Other"];
    other.sceneOrder = {"Intro"};
    other.items["Intro"] = {{"logo"}};
    other.inputs = {{"aux", "alsa_input_capture"}};
    return world;
}

// A stand-in OBS, a panel connected to it through the connection window.
struct PanelLink
{
    ObsStandIn standIn;
    ObsStandInWorld world = sampleWorld();
    std::unique_ptr<OBSPropertyInspector> panel;

    PanelLink()
    {
        standIn.password = "secret";
        // The world is read at the time of each request, so a test may edit it after connecting
        // and the next answer follows the edit. The lambda holds this, so a PanelLink must stay
        // where it was built.
        standIn.responder = [this](const QJsonObject &request) { return world.answer(request); };
    }

    // The panel loads its stored settings after construction, not within it. Whatever a test wants
    // found in the table or the keychain must be there before this call, and the window's fields
    // can be relied on only after it returns true.
    bool startPanel()
    {
        panel = std::make_unique<OBSPropertyInspector>();
        return QTest::qWaitFor([this] { return panel->isGlobalSettingsLoaded(); }, 30000);
    }

    // Fills the window and presses Connect; true once the start-up replies are in.
    bool connectThroughWindow(const QString &password = "secret")
    {
        if (standIn.port() == 0 && standIn.start() == 0)
            return false;
        QTest::keyClicks(panel->hostField(), "");
        panel->hostField()->setText("127.0.0.1");
        panel->portField()->setText(QString::number(standIn.port()));
        panel->passwordField()->setText(password);
        // The same button disconnects while a link is up, so this helper is for a panel whose link
        // is down.
        panel->connectField()->click();
        return waitForStartUp();
    }

    bool waitForStartUp()
    {
        // An identified client alone is not enough, as the lists may still be empty, and a pending
        // count of 0 can also hold before the requests go out. All four conditions together mean
        // the replies were received and put to use. A test whose requests stay unanswered cannot
        // use this wait.
        return QTest::qWaitFor(
            [this] {
                return panel->isConnectedToOBS() &&
                       panel->sceneSelector()->operations().size() ==
                           world.now().sceneOrder.size() &&
                       panel->pendingRequestCount() == 0 && !panel->cachedInputs().isEmpty();
            },
            30000);
    }

    // The requests the stand-in received after mark, as (type, data).
    QList<QJsonObject> requestsSince(int mark) const
    {
        // mark is an earlier value of received.size(), and 0 means from the beginning. Op 6 is a
        // request in the obs-websocket protocol, so the client's Identify message is skipped. The
        // op sits beside the request's own fields, so callers read requestType straight from each
        // object.
        QList<QJsonObject> list;
        for (int i = mark; i < standIn.received.size(); ++i) {
            if (standIn.received.at(i).value("op").toInt() == 6)
                list.append(standIn.received.at(i));
        }
        return list;
    }

    // Sends an event and waits until the panel has handled it (a sentinel
    // reply after it comes back).
    void event(const QString &type, const QJsonObject &data)
    {
        // Messages on one connection arrive in order, so once the sentinel's reply is out the
        // event before it was handled. That covers the direct effect of the event only: requests
        // the panel sends because of it may still be open, and tests wait for those separately. A
        // failed check here ends this helper, not the calling test.
        standIn.sendEvent(type, data);
        QSignalSpy mute(panel->client(), &OBSWebSocketClient::sigGetInputMute);
        standIn.sendSentinel(false);
        // The event may bring a GetInputMute answer of its own: wait for the sentinel's.
        QVERIFY(waitForEmission(mute, 0, QString::fromLatin1(ObsStandIn::SentinelId)));
    }
};

// The signals recorded so far, taken out of the spy.
QList<QVariantList> takeAll(QSignalSpy &spy)
{
    // Copied before the spy is cleared, so the next comparison sees only the signals that came
    // after this one.
    QList<QVariantList> all(spy.begin(), spy.end());
    spy.clear();
    return all;
}

} // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after each test and each
// data row, so no test may count on what an earlier one stored. A slot whose name ends in _data
// only supplies rows for the test it is named after.
class TestObsPanel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Timings::resetForTesting();
        OBSPropertyInspector::setKeychainUnwritableForTesting(false);
        // The process id in the service name keeps test programs that run at the same time apart,
        // and keeps the entry of a normally used panel out of reach.
        OBSPropertyInspector::setKeychainServiceForTesting(
            QStringLiteral("corvalinth-test-obspanel-%1").arg(QCoreApplication::applicationPid()));
        ObsTest::dropKeychainEntry();
        QFile::remove(dbPath());
    }
    void cleanup()
    {
        // Qt Test calls cleanup after a failed test as well, so an early return does not leave an
        // entry behind. The entry was stored under the test's own service name, so it is dropped
        // before that name is given up.
        ObsTest::dropKeychainEntry();
        OBSPropertyInspector::setKeychainServiceForTesting(QString());
    }

    // Nothing stored: defaults in the window, no connection at start.
    void freshStartConnectsNowhere()
    {
        // init has removed the table and the keychain entry, so the values seen here are the
        // panel's own defaults.
        PanelLink link;
        QVERIFY(link.startPanel());
        QCOMPARE(link.panel->hostField()->text(), "127.0.0.1");
        QCOMPARE(link.panel->portField()->text(), "4455");
        QCOMPARE(link.panel->passwordField()->text(), "");
        QVERIFY(!link.panel->alreadySetServerInfo());
        QTest::qWait(200);
        QCOMPARE(link.standIn.connectionCount(), 0);
    }

    // Connecting through the window keeps one row without the password and
    // the keychain entry with it; a reconnect rewrites the same row; the next
    // start connects by itself with the keychain's password.
    void connectionIsStoredAndReused()
    {
        quint16 port = 0;
        {
            PanelLink link;
            QVERIFY(link.startPanel());
            // Attached before connecting, because the settings may be stored while
            // connectThroughWindow is still waiting for the start-up replies.
            QSignalSpy stored(link.panel.get(), &OBSPropertyInspector::sigGlobalSettingsStored);
            QVERIFY(link.connectThroughWindow());
            port = link.standIn.port();
            // wait reports only a signal that comes during the wait. The size check accepts one
            // that had already been recorded.
            QVERIFY(stored.wait(30000) || stored.size() > 0);
            // True means the password reached the keychain.
            // unwritableKeychainAsksInsteadOfConnecting gets false from the same signal.
            QCOMPARE(stored.first().first().toBool(), true);
            QCOMPARE(tableRows(), QStringList({QStringLiteral("127.0.0.1|%1||1").arg(port)}));
            // The keychain holds a JSON object, not the bare password, and it carries the port and
            // the availability as well.
            const QJsonObject entry = QJsonDocument::fromJson(keychainText().toUtf8()).object();
            QCOMPARE(entry.value("ServerPassword").toString(), "secret");
            QCOMPARE(entry.value("ServerPort").toInt(), int(port));
            QCOMPARE(entry.value("ConnectionAvailable").toInt(), 1);

            // The 15 start-up requests, in order.
            QStringList types;
            for (const QJsonObject &request : link.requestsSince(0))
                types << request.value("requestType").toString();
            QCOMPARE(types.mid(0, 15),
                     QStringList({"GetVersion", "GetRecordDirectory", "GetStreamStatus",
                                  "GetRecordStatus", "GetReplayBufferStatus", "GetVirtualCamStatus",
                                  "GetStudioModeEnabled", "GetSceneCollectionList", "GetSceneList",
                                  "GetInputList", "GetGroupList", "GetInputKindList",
                                  "GetTransitionKindList", "GetSceneTransitionList",
                                  "GetCurrentSceneTransition"}));

            // A second identification (OBS restarted) keeps one row.
            link.standIn.closeClients(1001);
            // The drop must be seen first. Without it, waitForStartUp could pass at once on the
            // state of the old connection.
            QTRY_VERIFY_WITH_TIMEOUT(!link.panel->isConnectedToOBS(), 30000);
            Timings::setForTesting(Timings::ObsReconnect, 50);
            link.panel->client()->connectToOBSStudioWebSocketServer();
            QVERIFY(link.waitForStartUp());
            Timings::resetForTesting();
            QTRY_COMPARE_WITH_TIMEOUT(tableRows().size(), 1, 30000);
            // The standIn goes away with link; keep its port busy no longer.
            link.panel.reset();
        }
        PanelLink again;
        again.standIn.password = "secret";
        QVERIFY(again.standIn.start() != 0);
        // The stored port is the old stand-in's: point the row at the new one.
        QVERIFY(sqlite3Lines(dbPath(), QStringLiteral("UPDATE OBSServerInfo SET ServerPort=%1")
                                           .arg(again.standIn.port()))
                    .isEmpty());
        QVERIFY(again.startPanel());
        QCOMPARE(again.panel->passwordField()->text(), "secret");
        QVERIFY(again.panel->alreadySetServerInfo());
        QVERIFY(again.waitForStartUp());
    }

    // An older version's table: many rows, a clear-text password. The rows
    // are read in order; the password moves into the keychain and leaves the row.
    void oldRowsAndClearPasswordAreMigrated()
    {
        // sqlite3 creates the database file but not its folder, and no panel has run yet in this
        // test to make it.
        QVERIFY(QDir().mkpath(Utilities::getCorvalinthConfigPath()));
        QVERIFY(sqlite3Lines(dbPath(),
                             "CREATE TABLE OBSServerInfo(ServerHost TEXT, ServerPort INTEGER, "
                             "ServerPassword TEXT, ConnectionAvailable INTEGER);"
                             "INSERT INTO OBSServerInfo VALUES('10.0.0.1', 4455, 'old', 1);"
                             "INSERT INTO OBSServerInfo VALUES(NULL, 4460, 'plain', 0);")
                    .isEmpty());
        PanelLink link;
        QVERIFY(link.startPanel());
        QCOMPARE(link.panel->hostField()->text(), "10.0.0.1");
        QCOMPARE(link.panel->portField()->text(), "4460");
        QCOMPARE(link.panel->passwordField()->text(), "plain");
        QVERIFY(!link.panel->alreadySetServerInfo());
        // Two rows have become one, with the password column empty. The rewrite may end after the
        // fields are filled, so it is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(tableRows(), QStringList({"10.0.0.1|4460||0"}), 30000);
        const QJsonObject entry = QJsonDocument::fromJson(keychainText().toUtf8()).object();
        QCOMPARE(entry.value("ServerPassword").toString(), "plain");
    }

    // Reset: disconnected, defaults, a not-available row, no reconnect.
    void resetForgetsTheConnection()
    {
        PanelLink link;
        QVERIFY(link.startPanel());
        QVERIFY(link.connectThroughWindow());
        link.panel->resetField()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!link.panel->isConnectedToOBS(), 30000);
        QCOMPARE(link.panel->portField()->text(), "4455");
        QCOMPARE(link.panel->passwordField()->text(), "");
        QTRY_COMPARE_WITH_TIMEOUT(tableRows(), QStringList({"127.0.0.1|4455||0"}), 30000);
        QVERIFY(!link.panel->alreadySetServerInfo());
        // The entry is rewritten with an empty password, not deleted: a deleted entry would give
        // an undefined value, which does not equal an empty JSON string.
        QTRY_COMPARE_WITH_TIMEOUT(
            QJsonDocument::fromJson(keychainText().toUtf8()).object().value("ServerPassword"),
            QJsonValue(""), 10000);
    }

    // Disconnect in the window: the link stays down (no reconnect) until the
    // user connects again.
    void disconnectStaysDown()
    {
        // With a retry wait of 50 ms, the 400 ms pause below leaves room for several attempts, so
        // a retry that was still running would show.
        Timings::setForTesting(Timings::ObsReconnect, 50);
        PanelLink link;
        QVERIFY(link.startPanel());
        QVERIFY(link.connectThroughWindow());
        link.panel->connectField()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!link.panel->isConnectedToOBS(), 30000);
        QTest::qWait(400); // several retry waits
        // The count covers all connections accepted so far, not the open ones. It stays 1 after
        // the link drops and becomes 2 with the connection the user asks for.
        QCOMPARE(link.standIn.connectionCount(), 1);
        QVERIFY(!link.panel->isConnectedToOBS());
        link.panel->connectField()->click();
        QVERIFY(link.waitForStartUp());
        QCOMPARE(link.standIn.connectionCount(), 2);
    }

    // The hint line says why the link is down (nothing listening, a refused
    // password) and changes with the link: a refusal does not stick.
    void hintTellsWhyTheLinkIsDown()
    {
        using F = OBSWebSocketClient::Failure;
        PanelLink link;
        QVERIFY(link.startPanel());
        // Lives until the end of the test, because the same closed port is tried once before and
        // once after the refused password.
        const ReservedPort refusing(ReservedPort::Refusing);
        const quint16 closed = refusing.port();
        QVERIFY(closed != 0);
        // The expected text is built by the client's own function from the same host and port, so
        // the check holds whatever the wording or the language.
        const QString nothing =
            OBSWebSocketClient::failureText(F::NothingListening, "127.0.0.1", closed);
        link.panel->portField()->setText(QString::number(closed));
        link.panel->connectField()->click();
        QTRY_COMPARE_WITH_TIMEOUT(link.panel->hintField()->text(), nothing, 30000);
        QVERIFY(!link.panel->hintField()->isHidden());

        // Started by hand because connectThroughWindow waits for a successful start-up, which a
        // wrong password does not bring.
        QVERIFY(link.standIn.start() != 0);
        link.panel->portField()->setText(QString::number(link.standIn.port()));
        link.panel->passwordField()->setText("wrong");
        link.panel->connectField()->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            link.panel->hintField()->text(),
            OBSWebSocketClient::failureText(F::PasswordRefused, "127.0.0.1", link.standIn.port()),
            30000);
        // The reset hides the refusal's hint. The closed port tried next must then bring back the
        // first text, which shows that the earlier refusal is not remembered as the reason.
        link.panel->resetField()->click();
        QVERIFY(link.panel->hintField()->isHidden());

        link.panel->portField()->setText(QString::number(closed));
        link.panel->connectField()->click();
        QTRY_COMPARE_WITH_TIMEOUT(link.panel->hintField()->text(), nothing, 30000);
        QVERIFY(link.connectThroughWindow());
        QVERIFY(link.panel->hintField()->isHidden());
    }

    // The window opens by itself once per outage: an OBS key selected again
    // and again, or a password refused at every automatic retry, opens it once.
    void windowOpensByItselfOncePerOutage()
    {
        // Both reconnect timings are 50 ms so that the automatic retries counted at the end of
        // this test follow each other quickly.
        Timings::setForTesting(Timings::ObsReconnect, 50);
        Timings::setForTesting(Timings::ObsReconnectLimit, 50);
        PanelLink link;
        QVERIFY(link.startPanel());
        QWidget *window = link.panel->connectionWindowWidget();
        link.panel->offerConnectInformation();
        QVERIFY(window->isVisible());
        window->close();
        // The first offer opened the window and it was closed. A second offer in the same outage
        // must leave it closed, or selecting key after key would keep bringing it back.
        link.panel->offerConnectInformation();
        QVERIFY(!window->isVisible());

        // A successful connection ends the outage. From here on a new loss of the link may open
        // the window once more.
        QVERIFY(link.connectThroughWindow());
        window->close();
        link.panel->offerConnectInformation(); // connected: nothing to ask
        QVERIFY(!window->isVisible());
        // The password changed in OBS: the automatic reconnect is refused.
        link.standIn.password = "changed";
        // The password was changed before the link is cut, so the first automatic retry already
        // meets the new one and is refused.
        link.standIn.closeClients(1001);
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 30000);
        QCOMPARE(link.panel->hintField()->text(),
                 OBSWebSocketClient::failureText(OBSWebSocketClient::Failure::PasswordRefused,
                                                 "127.0.0.1", link.standIn.port()));
        window->close();
        // Two connections more than now means the retries went on after the window was closed, so
        // refusals came in while it had to stay closed.
        const int attempts = link.standIn.connectionCount();
        QTRY_VERIFY_WITH_TIMEOUT(link.standIn.connectionCount() >= attempts + 2, 30000);
        link.panel->offerConnectInformation();
        QVERIFY(!window->isVisible());
    }

    // A keychain that cannot be written: the user is told once per run, the
    // row never says the connection is available; a start that finds the
    // connection available but no password asks instead of connecting.
    void unwritableKeychainAsksInsteadOfConnecting()
    {
        Timings::setForTesting(Timings::ObsReconnect, 50);
        OBSPropertyInspector::setKeychainUnwritableForTesting(true);
        {
            PanelLink link;
            QVERIFY(link.startPanel());
            QSignalSpy stored(link.panel.get(), &OBSPropertyInspector::sigGlobalSettingsStored);
            // The link itself works, as the password comes from the window's field. Only storing
            // it fails.
            QVERIFY(link.connectThroughWindow());
            QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 1, 30000);
            QCOMPARE(stored.first().first().toBool(), false);
            QWidget *window = link.panel->connectionWindowWidget();
            QVERIFY(window->isVisible());
            window->close();
            // The row says not available although the link is up. Otherwise the next start would
            // take the connection as ready to use and have no password for it.
            QCOMPARE(tableRows(),
                     QStringList({QStringLiteral("127.0.0.1|%1||0").arg(link.standIn.port())}));
            // Identified again (OBS restarted): not told again.
            link.standIn.closeClients(1001);
            // The automatic reconnect identifies again and stores again, giving the second signal.
            // The short wait after it gives a repeated notice time to appear before its absence is
            // checked.
            QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 2, 30000);
            QTest::qWait(200);
            QVERIFY(!window->isVisible());
            QCOMPARE(tableRows(),
                     QStringList({QStringLiteral("127.0.0.1|%1||0").arg(link.standIn.port())}));
        }
        OBSPropertyInspector::setKeychainUnwritableForTesting(false);

        // A row of an earlier run that says available; no keychain entry.
        PanelLink again;
        QVERIFY(again.standIn.start() != 0);
        // Sets up a disagreement: the row says the connection is available, but the first run
        // could not write a keychain entry, so there is no password to go with it.
        QVERIFY(sqlite3Lines(dbPath(), QStringLiteral("UPDATE OBSServerInfo SET ServerPort=%1, "
                                                      "ConnectionAvailable=1")
                                           .arg(again.standIn.port()))
                    .isEmpty());
        QVERIFY(again.startPanel());
        QTRY_VERIFY_WITH_TIMEOUT(again.panel->connectionWindowWidget()->isVisible(), 30000);
        QVERIFY(!again.panel->hintField()->isHidden());
        QTest::qWait(300);
        QCOMPARE(again.standIn.connectionCount(), 0);
        // The user types the password and connects.
        again.panel->passwordField()->setText("secret");
        again.panel->connectField()->click();
        QVERIFY(again.waitForStartUp());
    }

    void windowChecksItsFields_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("hostMissing");
        QTest::newRow("no port") << "127.0.0.1"
                                 << "" << false;
        // With both fields empty the hint is the one about the host, so the host is checked before
        // the port.
        QTest::newRow("neither") << ""
                                 << "" << true;
    }
    void windowChecksItsFields()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(bool, hostMissing);
        // The expected hint is looked up through the translation call with the key for the empty
        // field, so the test does not depend on the language in use.
        const QString hint =
            hostMissing ? LanguageUtilities::getTranslation("ServerIPToolTips",
                                                            "WebSocket服务器地址不能为空！")
                        : LanguageUtilities::getTranslation("ServerPortToolTips",
                                                            "WebSocket服务器端口不能为空！");
        PanelLink link;
        QVERIFY(link.startPanel());
        link.panel->hostField()->setText(host);
        link.panel->portField()->setText(port);
        link.panel->connectField()->click();
        QCOMPARE(link.panel->hintField()->text(), hint);
        QVERIFY(!link.panel->hintField()->isHidden());
        QTest::qWait(100);
        QCOMPARE(link.standIn.connectionCount(), 0);
    }

    void validatorsRefuseBadInput_data()
    {
        QTest::addColumn<int>("field"); // 0 host, 1 port, 2 password
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        // The three validator states are held as int because the test column is an int. A line
        // edit rejects a keystroke that leads to Invalid, while Intermediate lets the user go on
        // typing.
        const int bad = QValidator::Invalid;
        const int typing = QValidator::Intermediate;
        const int good = QValidator::Acceptable;
        QTest::newRow("port leading zero") << 1 << "0445" << bad;
        QTest::newRow("port sixth digit") << 1 << "445566" << bad;
        // One above 65535, the highest port number. It has five digits, so the limit on length
        // alone would let it through.
        QTest::newRow("port above range") << 1 << "65536" << bad;
        QTest::newRow("port one digit") << 1 << "7" << typing;
        QTest::newRow("port") << 1 << "4455" << good;
        QTest::newRow("host name") << 0 << "obs" << bad;
        QTest::newRow("host") << 0 << "192.168.1.20" << good;
        // This row and the next set the limit between them: 32 characters pass and 33 do not.
        QTest::newRow("password 33") << 2 << QString(33, 'p') << bad;
        QTest::newRow("password 32") << 2 << QString(32, 'p') << good;
        QTest::newRow("password han") << 2 << QString::fromUtf8("a\u4e2db") << bad;
    }
    void validatorsRefuseBadInput()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(int, state);
        PanelLink link;
        QVERIFY(link.startPanel());
        QLineEdit *edit = field == 0   ? link.panel->hostField()
                          : field == 1 ? link.panel->portField()
                                       : link.panel->passwordField();
        // validate takes both arguments by reference and may change them, so it gets a copy of the
        // text and a position of its own.
        int position = 0;
        QString input = text;
        // The validator is called directly because its three-way answer is what is compared.
        // Typing into the field would show only whether the text was taken.
        const int got = edit->validator()->validate(input, position);
        QCOMPARE(got, state);
    }

    // The selectors list OBS's scenes, a group's members right after the
    // group, and the audio inputs of every platform's kinds (Linux's among them).
    void listsFromTheStartUpReplies()
    {
        PanelLink link;
        QVERIFY(link.startPanel());
        QVERIFY(link.connectThroughWindow());
        QCOMPARE(link.panel->sceneSelector()->operations(), QStringList({"A", "B"}));
        // The source selector depends on the scene in the settings of the key being shown, so it
        // is filled by showing a source key that names scene A.
        link.panel->updatePropertyInspectorDisplay(kPrefix + "source", "ctx",
                                                   {{"scene", "A"}, {"sourceId", "x"}});
        QTRY_COMPARE_WITH_TIMEOUT(link.panel->sourceSelector()->operations(),
                                  QStringList({"G", "m1", "m2", "x"}), 10000);
        // The five inputs are filtered by kind and keep OBS's order: x and m1 drop out between
        // desk and m2.
        QCOMPARE(link.panel->mixerSourceSelector()->operations(),
                 QStringList({"mic", "desk", "m2"}));
        QCOMPARE(link.panel->cachedGroups(), QStringList({"G"}));
        QCOMPARE(link.panel->cachedSceneCollection(), "Main");
        // Members are filed under the scene holding the group.
        const OBSSceneItem m2 = link.panel->cachedScenes().sceneItem("A", "m2");
        QCOMPARE(m2.groupName(), "G");
        QVERIFY(!m2.sceneItemEnabled());
    }

    // Inputs created, removed, renamed and muted in OBS: the mixer selector
    // keeps the mixer inputs in list order, and a name held twice acts on
    // the first input of that name only.
    void inputEventsKeepTheMixerList()
    {
        PanelLink link;
        QVERIFY(link.startPanel());
        QVERIFY(link.connectThroughWindow());
        // Each call returns after the panel has handled the event, so the lists can be compared
        // without further waiting.
        const auto created = [&](const QString &name, const QString &kind) {
            link.event("InputCreated", {{"inputName", name},
                                        {"inputKind", kind},
                                        {"unversionedInputKind", kind},
                                        {"inputSettings", QJsonObject{}},
                                        {"defaultInputSettings", QJsonObject{}}});
        };
        // A second input named mic, of a different kind, so that the checks below can tell from
        // the kind which of the two was found.
        created("mic", "jack_input_client");
        created("logo", "image_source");
        created("line", "alsa_input_capture");
        QCOMPARE(link.panel->mixerSourceSelector()->operations(),
                 QStringList({"mic", "desk", "m2", "mic", "line"}));

        // Two inputs are called mic now. The event must mark the one from the start-up list, and
        // the later one must stay unmuted, which shows once the first is removed.
        link.event("InputMuteStateChanged", {{"inputName", "mic"}, {"inputMuted", true}});
        QVERIFY(link.panel->cachedInput("mic")->inputMuted());

        // The first "mic" goes; the one created later is found from now on.
        link.event("InputRemoved", {{"inputName", "mic"}});
        QCOMPARE(link.panel->mixerSourceSelector()->operations(),
                 QStringList({"desk", "m2", "mic", "line"}));
        QCOMPARE(link.panel->cachedInput("mic")->inputKind(), "jack_input_client");
        QVERIFY(!link.panel->cachedInput("mic")->inputMuted());

        // A rename keeps the place in the list: desk was first, and speakers is first afterwards.
        // The second rename concerns an image source, so the mixer list does not change with it.
        link.event("InputNameChanged", {{"oldInputName", "desk"}, {"inputName", "speakers"}});
        link.event("InputNameChanged", {{"oldInputName", "logo"}, {"inputName", "badge"}});
        QCOMPARE(link.panel->mixerSourceSelector()->operations(),
                 QStringList({"speakers", "m2", "mic", "line"}));
        QVERIFY(!link.panel->cachedInput("desk"));
        QCOMPARE(link.panel->cachedInput("badge")->inputKind(), "image_source");
        QStringList names;
        for (const OBSInput &input : link.panel->cachedInputs())
            names.append(input.inputName());
        // Traced from the start: mic, desk, x, m1, m2, then mic, logo and line are added. Removing
        // the first mic leaves desk in front, and the two renames turn desk into speakers and logo
        // into badge.
        QCOMPARE(names, QStringList({"speakers", "x", "m1", "m2", "mic", "badge", "line"}));
    }

    // A long input list: the mute state of every mixer input is asked once,
    // over several turns of the event loop, and lands on that input.
    void longInputListAsksEachMuteOnce()
    {
        PanelLink link;
        QStringList mixerInputs{"mic", "desk", "m2"};
        for (int i = 0; i < 3000; ++i) {
            const QString name = QStringLiteral("in %1").arg(i);
            // Every third input is an image, so 2000 of the 3000 belong in the mixer, and with
            // mic, desk and m2 that makes 2003 mute requests. Odd numbers are muted, which gives a
            // mix of both states: in 1 is muted and in 2 is not.
            const bool mixer = i % 3 != 0;
            link.world.collections["Main"].inputs.append(
                {name, mixer ? "pulse_input_capture" : "image_source"});
            if (mixer)
                mixerInputs.append(name);
            if (i % 2)
                link.world.mutedInputs.insert(name);
        }
        QVERIFY(link.startPanel());
        QVERIFY(link.connectThroughWindow());
        // Collected anew at each call, because the wait below polls it while requests are still
        // arriving.
        const auto muteRequests = [&] {
            QStringList names;
            for (const QJsonObject &request : link.requestsSince(0)) {
                if (request.value("requestType") == "GetInputMute")
                    names.append(
                        request.value("requestData").toObject().value("inputName").toString());
            }
            return names;
        };
        // connectThroughWindow may return between two batches, when nothing happens to be pending,
        // so the full number is awaited here. The comparison that follows then checks that the
        // names are the right ones and in list order.
        QTRY_COMPARE_WITH_TIMEOUT(muteRequests().size(), mixerInputs.size(), 30000);
        QCOMPARE(muteRequests(), mixerInputs);
        QTRY_COMPARE_WITH_TIMEOUT(link.panel->pendingRequestCount(), 0, 30000);
        for (const QString &name : std::as_const(mixerInputs))
            QCOMPARE(link.panel->cachedInput(name)->inputMuted(),
                     link.world.mutedInputs.contains(name));
    }

    // What a key press sends.
    void keyPressSendsItsRequest_data()
    {
        // An empty type means that the press must send nothing at all.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("data");
        QTest::newRow("record") << "record" << QJsonObject{} << "ToggleRecord" << QJsonObject{};
        QTest::newRow("stream") << "stream" << QJsonObject{} << "ToggleStream" << QJsonObject{};
        QTest::newRow("virtual camera")
            << "virtualcamera" << QJsonObject{} << "ToggleVirtualCam" << QJsonObject{};
        // The press sends a target state, not a toggle. The state held is off, so the request asks
        // for true.
        QTest::newRow("studio mode before OBS said")
            << "studiomode" << QJsonObject{} << "SetStudioModeEnabled"
            << QJsonObject{{"studioModeEnabled", true}};
        QTest::newRow("transition")
            << "transition" << QJsonObject{} << "TriggerStudioModeTransition" << QJsonObject{};
        QTest::newRow("scene") << "scene" << QJsonObject{{"scene", "B"}} << "SetCurrentProgramScene"
                               << QJsonObject{{"sceneName", "B"}};
        // The item is addressed by its number, which comes from the same function the world
        // answers with. x is shown, so the press asks for false.
        QTest::newRow("source in the scene")
            << "source" << QJsonObject{{"scene", "A"}, {"sourceId", "x"}} << "SetSceneItemEnabled"
            << QJsonObject{{"sceneName", "A"},
                           {"sceneItemId", ObsStandInWorld::itemId("x")},
                           {"sceneItemEnabled", false}};
        // The key names scene A, but OBS knows the member under its group, so sceneName must be G.
        // m2 starts hidden, which makes the requested state true.
        QTest::newRow("source in a group names the group")
            << "source" << QJsonObject{{"scene", "A"}, {"sourceId", "m2"}} << "SetSceneItemEnabled"
            << QJsonObject{{"sceneName", "G"},
                           {"sceneItemId", ObsStandInWorld::itemId("m2")},
                           {"sceneItemEnabled", true}};
        // A name that is not in the cached scene has no item number to send.
        QTest::newRow("unknown source sends nothing")
            << "source" << QJsonObject{{"scene", "A"}, {"sourceId", "nothere"}} << ""
            << QJsonObject{};
        QTest::newRow("mixer") << "mixeraudio" << QJsonObject{{"mixerSourceId", "mic"}}
                               << "ToggleInputMute" << QJsonObject{{"inputName", "mic"}};
        QTest::newRow("shortcut sends nothing")
            << "shortcutup" << QJsonObject{} << "" << QJsonObject{};
    }
    void keyPressSendsItsRequest()
    {
        QFETCH(QString, action);
        QFETCH(QJsonObject, settings);
        QFETCH(QString, type);
        QFETCH(QJsonObject, data);
        PanelLink link;
        QVERIFY(link.startPanel());
        QVERIFY(link.connectThroughWindow());
        // Taken after the start-up, so the requests counted below come from the press alone.
        const int mark = int(link.standIn.received.size());
        // A full press is played, down and up. Exactly one request in all is expected, so the
        // release must not repeat the action.
        link.panel->keyDown(kPrefix + action, settings, false);
        link.panel->keyUp(kPrefix + action, settings, false);
        // A marker request after it: everything before it has arrived.
        std::ignore = link.panel->client()->getVersion("marker");
        QTRY_VERIFY_WITH_TIMEOUT(!link.requestsSince(mark).isEmpty() &&
                                     link.requestsSince(mark).last().value("requestId") == "marker",
                                 30000);
        // The marker is last in the list and was sent by the test, so it is removed before the
        // rest is compared.
        QList<QJsonObject> sent = link.requestsSince(mark);
        sent.removeLast();
        if (type.isEmpty()) {
            // value(0) gives an empty object for an empty list, so building the failure text does
            // not read past the end.
            QVERIFY2(sent.isEmpty(), qPrintable(QJsonDocument(sent.value(0)).toJson()));
            return;
        }
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value("requestType").toString(), type);
        QCOMPARE(sent.first().value("requestData").toObject(), data);
    }

    // OBS away: a press starts an attempt at once instead of waiting for the
    // next retry, and acts once OBS has identified the client.
    void pressWhileAwayConnectsAndActs()
    {
        // The retry wait of 60 s is longer than the 30 s the checks allow, so a reconnect within
        // the test can only have been started by the press.
        Timings::setForTesting(Timings::ObsReconnect, 60000);
        PanelLink link;
        QVERIFY(link.startPanel());
        QVERIFY(link.connectThroughWindow());
        link.standIn.closeClients(1001);
        QTRY_VERIFY_WITH_TIMEOUT(!link.panel->isConnectedToOBS(), 30000);
        QSignalSpy alerts(link.panel.get(), &OBSPropertyInspector::sigShowAlert);
        const int mark = int(link.standIn.received.size());
        // The last argument names the key, and alerts carry it back, as failedPressesShowTheAlert
        // checks.
        link.panel->keyDown(kPrefix + "scene", {{"scene", "B"}}, false, "k1");
        // The whole list is searched because the new connection sends its start-up requests too,
        // so the scene change need not be first.
        const auto switched = [&] {
            for (const QJsonObject &request : link.requestsSince(mark)) {
                if (request.value("requestType") == "SetCurrentProgramScene" &&
                    request.value("requestData").toObject().value("sceneName") == "B")
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(switched(), 30000);
        // One connection at the start and exactly one more for the press.
        QCOMPARE(link.standIn.connectionCount(), 2);
        // A press that waits for the link has not failed, so the key must not show an alert in the
        // meantime.
        QVERIFY(alerts.isEmpty());
    }

    // Presses that cannot act show the key's alert and log why: no
    // connection set up, a request OBS refuses, after the user's Disconnect.
    void failedPressesShowTheAlert()
    {
        PanelLink link;
        QVERIFY(link.startPanel());
        QSignalSpy alerts(link.panel.get(), &OBSPropertyInspector::sigShowAlert);
        // The expected message must be registered before the call that logs it. Qt Test also fails
        // the test if the message does not come, so this checks the log text as well.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("the record key did nothing: no connection to "
                                                "OBS Studio is set up"));
        link.panel->keyDown(kPrefix + "record", {}, false, "k1");
        // With no connection set up there is nothing to wait for, and the alert is out before
        // keyDown returns.
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first().first().toString(), "k1");

        QVERIFY(link.connectThroughWindow());
        const int mark = int(link.standIn.received.size());
        link.panel->keyDown(kPrefix + "record", {}, false, "k2");
        QTRY_VERIFY_WITH_TIMEOUT(!link.requestsSince(mark).isEmpty(), 30000);
        // The refusal sent below must carry this request's own id, since that is how the reply is
        // matched to the press.
        const QJsonObject request = link.requestsSince(mark).first();
        QCOMPARE(request.value("requestType").toString(), "ToggleRecord");
        // A refusal is logged twice, once for the request and once for the key that caused it, so
        // both messages are registered.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("OBS Studio refused ToggleRecord \\(code 501\\): "
                                                "Output busy"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("the record key did nothing: OBS Studio refused "
                                                "ToggleRecord \\(code 501\\): Output busy"));
        // Op 7 is a request response in the obs-websocket protocol. A result of false with code
        // 501 and a comment makes it a refusal, and the code and the comment appear in both log
        // lines.
        link.standIn.sendText(QString::fromUtf8(
            QJsonDocument(
                QJsonObject{
                    {"op", 7},
                    {"d", QJsonObject{{"requestType", "ToggleRecord"},
                                      {"requestId", request.value("requestId")},
                                      {"requestStatus", QJsonObject{{"result", false},
                                                                    {"code", 501},
                                                                    {"comment", "Output busy"}}}}}})
                .toJson(QJsonDocument::Compact)));
        QTRY_COMPARE_WITH_TIMEOUT(alerts.size(), 2, 30000);
        QCOMPARE(alerts.last().first().toString(), "k2");

        // The link is up, so this click disconnects. Unlike in pressWhileAwayConnectsAndActs, a
        // press after it must fail at once and not start an attempt, so the connection count stays
        // 1.
        link.panel->connectField()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!link.panel->isConnectedToOBS(), 30000);
        link.panel->keyDown(kPrefix + "stream", {}, false, "k3");
        QCOMPARE(alerts.size(), 3);
        QCOMPARE(alerts.last().first().toString(), "k3");
        QTest::qWait(200);
        QCOMPARE(link.standIn.connectionCount(), 1);
    }

    // The screenshot's file: the Pictures folder only for an OBS on this
    // machine, OBS's own record folder otherwise, or none.
    void screenshotPathFollowsWhereObsRuns()
    {
        PanelLink link;
        QVERIFY(link.startPanel());
        QVERIFY(link.connectThroughWindow());
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QVERIFY(link.panel->screenshotFilePath().startsWith(pictures + "/Screenshot "));
        QVERIFY(link.panel->screenshotFilePath().endsWith(".png"));
        const int mark = int(link.standIn.received.size());
        link.panel->keyDown(kPrefix + "screenshot", {}, false);
        QTRY_VERIFY_WITH_TIMEOUT(!link.requestsSince(mark).isEmpty(), 30000);
        const QJsonObject data = link.requestsSince(mark).first().value("requestData").toObject();
        // The key has no settings, so the picture is taken of the current program scene, A in the
        // sample world.
        QCOMPARE(data.value("sourceName").toString(), "A");
        QCOMPARE(data.value("imageFormat").toString(), "png");
        QVERIFY(data.value("imageFilePath").toString().startsWith(pictures));
        QVERIFY(!data.contains("imageWidth"));

        link.panel->client()->setWebSocketServerHost("192.0.2.7");
        // OBS counts as being on another machine now and no record folder is known yet, so there
        // is no path to offer.
        QCOMPARE(link.panel->screenshotFilePath(), QString());
        // The folder is reported by OBS and belongs to its machine, so it is used as it is, even
        // where this system has no such drive.
        link.world.recordDirectory = "D:/Videos";
        std::ignore = link.panel->client()->getRecordDirectory();
        QTRY_VERIFY_WITH_TIMEOUT(
            link.panel->screenshotFilePath().startsWith("D:/Videos/Screenshot "), 10000);
    }

    // Toggle keys follow OBS, and all look inactive once the link closes; a
    // key that left the pad hears nothing.
    void keyStatesFollowObs()
    {
        PanelLink link;
        link.world.recording = true;
        QVERIFY(link.startPanel());
        QSignalSpy states(link.panel.get(), &OBSPropertyInspector::sigSetState);
        link.panel->willAppear(kPrefix + "record", "r1", {});
        // In the state signals 0 stands for active and 1 for inactive. Both keys get 1 here
        // although the world is already recording, because no link exists yet.
        link.panel->willAppear(kPrefix + "stream", "s1", {});
        // Before OBS: inactive, whatever is cached.
        QCOMPARE(takeAll(states), QList<QVariantList>({{"r1", 1}, {"s1", 1}}));
        QVERIFY(link.connectThroughWindow());
        // The state arrives with the start-up replies. Only its presence is checked, because a key
        // may be told its state more than once while the lists fill.
        QTRY_VERIFY_WITH_TIMEOUT(states.contains(QVariantList({"r1", 0})), 30000);
        QVERIFY(states.contains(QVariantList({"s1", 1})));
        states.clear();

        link.panel->willAppear(kPrefix + "record", "r2", {});
        link.panel->willAppear(kPrefix + "record", "r2", {{"again", true}});
        // r2 appeared twice but is listed once, beside r1 and s1. Its state still goes out for
        // each appearance.
        QCOMPARE(link.panel->shownKeyList().size(), 3);
        QCOMPARE(takeAll(states), QList<QVariantList>({{"r2", 0}, {"r2", 0}}));
        link.panel->willAppear(kPrefix + "screenshot", "p1", {});
        link.panel->willAppear("com.other.action", "o1", {});
        // The screenshot key is listed but has no state to send. The foreign action is not listed,
        // so the count rises by one and no signal follows.
        QCOMPARE(link.panel->shownKeyList().size(), 4);
        QVERIFY(states.isEmpty());

        link.event("RecordStateChanged",
                   {{"outputActive", false}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STOPPED"}});
        QCOMPARE(takeAll(states), QList<QVariantList>({{"r1", 1}, {"r2", 1}}));
        link.panel->willDisappear(kPrefix + "record", "r1");
        link.event("RecordStateChanged",
                   {{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STARTED"}});
        QCOMPARE(takeAll(states), QList<QVariantList>({{"r2", 0}}));
        // The event comes before the key exists, so the key's first state shows that the panel
        // remembers what OBS said.
        link.event("StudioModeStateChanged", {{"studioModeEnabled", true}});
        link.panel->willAppear(kPrefix + "studiomode", "m1", {});
        QCOMPARE(takeAll(states), QList<QVariantList>({{"m1", 0}}));

        link.standIn.closeClients(1001);
        QTRY_VERIFY_WITH_TIMEOUT(!link.panel->isConnectedToOBS(), 30000);
        // s1 was inactive already and is told again, while the screenshot key gets nothing. r1
        // left the pad earlier and is absent. The order is that in which the keys appeared.
        QCOMPARE(takeAll(states), QList<QVariantList>({{"r2", 1}, {"s1", 1}, {"m1", 1}}));
    }

    // A receiver of a state may end the panel: the rest is not touched.
    void stateReceiverMayEndThePanel()
    {
        PanelLink link;
        QVERIFY(link.startPanel());
        QVERIFY(link.connectThroughWindow());
        link.panel->willAppear(kPrefix + "record", "r1", {});
        link.panel->willAppear(kPrefix + "record", "r2", {});
        int heard = 0;
        // Connecting needs a plain pointer that does not depend on the unique_ptr, which the
        // receiver empties.
        OBSPropertyInspector *raw = link.panel.get();
        connect(raw, &OBSPropertyInspector::sigSetState, raw, [&link, &heard] {
            ++heard;
            // Also takes the key list: no lock is held while a state goes out.
            std::ignore = link.panel->shownKeyList();
            // Takes the second key away and then destroys the panel while the panel is still going
            // through its keys. Code after the signal must therefore not touch the panel or its
            // key list again.
            link.panel->willDisappear(kPrefix + "record", "r2");
            link.panel.reset();
        });
        // Sent directly instead of through event(), which goes on using the panel after the event
        // and would find it gone.
        link.standIn.sendEvent(
            "RecordStateChanged",
            {{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STARTED"}});
        QTRY_VERIFY_WITH_TIMEOUT(!link.panel, 30000);
        // A state still on its way to r2 would arrive in this time and raise the count to 2.
        QTest::qWait(50);
        QCOMPARE(heard, 1);
    }

    // Changes in OBS keep the lists and the keys' settings right.
    void renamesRewriteKeySettings()
    {
        PanelLink link;
        QVERIFY(link.startPanel());
        QVERIFY(link.connectThroughWindow());
        link.panel->willAppear(kPrefix + "source", "src", {{"scene", "A"}, {"sourceId", "m1"}});
        link.panel->willAppear(kPrefix + "scene", "scn", {{"scene", "A"}});
        link.panel->willAppear(kPrefix + "mixeraudio", "mix", {{"mixerSourceId", "m1"}});
        // Makes scn the shown key, so the text of the scene selector can be checked along with the
        // stored settings.
        link.panel->updatePropertyInspectorDisplay(kPrefix + "scene", "scn", {{"scene", "A"}});
        QSignalSpy settings(link.panel.get(), &OBSPropertyInspector::sigSetSettings);

        link.event("SceneNameChanged", {{"oldSceneName", "A"}, {"sceneName", "C"}});
        // The source key and the scene key name scene A. The mixer key has no scene, so it is left
        // alone.
        QCOMPARE(settings.size(), 2);
        QCOMPARE(settings.at(0).at(0).toString(), "src");
        QCOMPARE(settings.at(0).at(1).toJsonObject().value("scene").toString(), "C");
        QCOMPARE(settings.at(1).at(0).toString(), "scn");
        QCOMPARE(link.panel->sceneSelector()->text(), "C");
        // C takes the place of A, so a rename does not move a scene to the end of the list.
        QCOMPARE(link.panel->sceneSelector()->operations(), QStringList({"C", "B"}));
        settings.clear();

        link.event("SceneNameChanged", {{"oldSceneName", "G"}, {"sceneName", "H"}});
        // G is a group that no key names as its scene, so nothing is rewritten. Its members still
        // have to carry the new group name, and they are found under C since the first rename.
        QCOMPARE(settings.size(), 0);
        QCOMPARE(link.panel->cachedScenes().sceneItem("C", "m1").groupName(), "H");

        link.event("InputNameChanged", {{"oldInputName", "m1"}, {"inputName", "m9"}});
        // m1 is held under two different settings, sourceId in the source key and mixerSourceId in
        // the mixer key. Both must follow.
        QCOMPARE(settings.size(), 2);
        QCOMPARE(settings.at(0).at(0).toString(), "src");
        QCOMPARE(settings.at(0).at(1).toJsonObject().value("sourceId").toString(), "m9");
        QCOMPARE(settings.at(1).at(0).toString(), "mix");
        QCOMPARE(settings.at(1).at(1).toJsonObject().value("mixerSourceId").toString(), "m9");
    }

    // A new scene collection brings its own scenes, items and inputs.
    void sceneCollectionChangeAsksAgain()
    {
        PanelLink link;
        QVERIFY(link.startPanel());
        QVERIFY(link.connectThroughWindow());
        // The world switches before the event goes out, because the panel asks for the new lists
        // on hearing it and must be answered from the new collection.
        link.world.current = "Other";
        link.world.programScene = "Intro";
        link.event("CurrentSceneCollectionChanged", {{"sceneCollectionName", "Other"}});
        // The name is in the event itself and is there at once. The lists need fresh answers, so
        // they are waited for.
        QCOMPARE(link.panel->cachedSceneCollection(), "Other");
        QTRY_COMPARE_WITH_TIMEOUT(link.panel->sceneSelector()->operations(), QStringList({"Intro"}),
                                  30000);
        QTRY_COMPARE_WITH_TIMEOUT(link.panel->mixerSourceSelector()->operations(),
                                  QStringList({"aux"}), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(link.panel->cachedScenes().sceneItemList("Intro").size(), 1,
                                  30000);
        QCOMPARE(link.panel->cachedScenes().sceneItemList("A").size(), 0);
    }

    // Groups and their members come and go with their holding scene.
    void groupMembersLeaveTheCache()
    {
        PanelLink link;
        QVERIFY(link.startPanel());
        QVERIFY(link.connectThroughWindow());
        link.panel->updatePropertyInspectorDisplay(kPrefix + "source", "ctx", {{"scene", "A"}});
        QTRY_COMPARE_WITH_TIMEOUT(link.panel->sourceSelector()->operations(),
                                  QStringList({"G", "m1", "m2", "x"}), 10000);
        // A member removed inside the group.
        link.world.now().items["G"].removeFirst();
        link.event("SceneItemRemoved",
                   {{"sceneName", "G"}, {"sourceName", "m1"}, {"sceneItemId", 1}});
        // The event names G as the scene, yet the member must leave the list of A, where it was
        // filed. G itself and x stay.
        QCOMPARE(link.panel->sourceSelector()->operations(), QStringList({"G", "m2", "x"}));
        // A group created in OBS is filed under the scene that holds it.
        link.world.now().items["B"].append({"G2", true});
        link.world.now().items["G2"] = {{"n1"}};
        link.event("SceneCreated", {{"sceneName", "G2"}, {"isGroup", true}});
        // No scene is known to hold G2 yet, so the three entries of A, which are G, m2 and x, must
        // not grow.
        QCOMPARE(link.panel->cachedScenes().sceneItemList("A").size(), 3);
        link.event("SceneItemCreated",
                   {{"sceneName", "B"}, {"sourceName", "G2"}, {"sceneItemId", 9}});
        // The event tells only that G2 is now in B. Its member n1 has to be asked for, so the
        // result is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(link.panel->cachedScenes().sceneItem("B", "n1").groupName(), "G2",
                                  30000);
        // A removed group goes with its members from every scene.
        link.event("SceneRemoved", {{"sceneName", "G2"}, {"isGroup", true}});
        // B held cam, G2 and n1. With the group and its member gone, cam is left.
        QCOMPARE(link.panel->cachedScenes().sceneItemList("B").size(), 1);
    }

    // Requests of a closed connection leave nothing behind.
    void pendingRequestsDoNotPileUp()
    {
        PanelLink link;
        link.standIn.responder = [&link](const QJsonObject &request) {
            // Item lists are never answered.
            const QString type = request.value("requestType").toString();
            // The ending matches the item list requests of scenes and of groups alike.
            return type.endsWith("SceneItemList") || type == "GetInputMute"
                       ? QJsonObject()
                       : link.world.answer(request);
        };
        QVERIFY(link.startPanel());
        QVERIFY(link.standIn.start() != 0);
        link.panel->portField()->setText(QString::number(link.standIn.port()));
        link.panel->passwordField()->setText("secret");
        link.panel->connectField()->click();
        // Two item lists, for A and B, and three mute states, for mic, desk and m2, stay open. G's
        // members are not asked for, since the answer that would show the group in A does not
        // come. connectThroughWindow is not used because it waits for 0.
        QTRY_COMPARE_WITH_TIMEOUT(link.panel->pendingRequestCount(), 2 + 3, 30000);
        link.event("CurrentSceneCollectionChanged", {{"sceneCollectionName", "Main"}});
        // The same five requests go out again for the new collection. The five old ones must be
        // dropped, or the count would settle at 10.
        QTRY_COMPARE_WITH_TIMEOUT(link.panel->pendingRequestCount(), 2 + 3, 30000);
        link.standIn.closeClients(1001);
        QTRY_VERIFY_WITH_TIMEOUT(!link.panel->isConnectedToOBS(), 30000);
        QCOMPARE(link.panel->pendingRequestCount(), 0);
    }

    // Choices in the selectors go into the shown key's settings.
    void choicesWriteKeySettings()
    {
        PanelLink link;
        QVERIFY(link.startPanel());
        QVERIFY(link.connectThroughWindow());
        link.panel->willAppear(kPrefix + "source", "ctx", {{"sourceId", "old"}});
        link.panel->updatePropertyInspectorDisplay(kPrefix + "source", "ctx",
                                                   {{"sourceId", "old"}});
        QSignalSpy settings(link.panel.get(), &OBSPropertyInspector::sigSetSettings);
        // The slot is called directly, as a pick in the selector would call it, so no menu has to
        // be opened.
        link.panel->onSelectOBSScene("B");
        QCOMPARE(settings.size(), 1);
        // The choice adds the scene and the current collection and keeps the other settings. The
        // old sourceId stays stored although the selector shows no source, until the user picks
        // one.
        QCOMPARE(settings.at(0).at(1).toJsonObject(),
                 QJsonObject({{"sceneCollection", "Main"}, {"scene", "B"}, {"sourceId", "old"}}));
        QCOMPARE(link.panel->sourceSelector()->text(), "");
        QCOMPARE(link.panel->sourceSelector()->operations(), QStringList({"cam"}));
        // The direct call above did not pass through the button, so its text is set by hand to
        // match the chosen scene before an item of it is picked.
        link.panel->sceneSelector()->setText("B");
        link.panel->onSelectOBSSceneItem("cam");
        QCOMPARE(settings.at(1).at(1).toJsonObject().value("sourceId").toString(), "cam");
        // The panel's own record of the key must change along with the signal, or a later rename
        // would work from outdated settings.
        QCOMPARE(link.panel->shownKeyList().first().settings.value("sourceId").toString(), "cam");
        link.panel->onSelectOBSSceneCollection("whatever");
        // The argument is not used: what is stored is the collection the panel holds, Main.
        QCOMPARE(settings.at(2).at(1).toJsonObject().value("sceneCollection").toString(), "Main");
        // Hidden and shown again: nothing is shown any more.
        link.panel->show();
        link.panel->hide();
        // The signal still goes out, but with an empty key name, so the choice no longer lands on
        // the key that was shown before.
        link.panel->onSelectOBSMixerSource("mic");
        QCOMPARE(settings.last().at(0).toString(), "");
    }

    // The drop-down button: picks, marks and its menu.
    void dropDownButtonPicks()
    {
        OBSDropDownSelectButton button;
        button.resize(120, 24);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy picked(&button, &OBSDropDownSelectButton::selectChange);
        // Nothing to pick: no menu.
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(!button.menu()->isVisible());

        // The repeated Alpha is kept as an entry of its own, which is why the menu is expected to
        // have three.
        button.insertOBSOperation(QStringList({"Alpha", "Beta", "Alpha"}));
        button.setText("Alpha");
        QTest::mouseClick(&button, Qt::RightButton);
        QVERIFY(!button.menu()->isVisible());

        const auto pick = [&button](int index) {
            // The click does not return while the menu is open, so the steps that work the menu
            // are queued first and run from the menu's own event loop.
            QTimer::singleShot(0, &button, [&button, index] {
                QTRY_VERIFY(button.menu()->isVisible());
                QMenu *menu = button.menu();
                QCOMPARE(menu->actions().size(), 3);
                // The icon marks the entry that is shown now. Only the first Alpha has it, not the
                // second one with the same text. This holds at all three picks, because the text
                // is still Alpha whenever the menu opens.
                QVERIFY(!menu->actions().at(0)->icon().isNull());
                QVERIFY(menu->actions().at(2)->icon().isNull());
                if (index < 0) {
                    menu->close();
                    return;
                }
                menu->setActiveAction(menu->actions().at(index));
                QTest::keyClick(menu, Qt::Key_Return);
            });
            QTest::mouseClick(&button, Qt::LeftButton);
        };
        // Picking the entry already shown closes the menu without a signal, so the settings are
        // not written again for nothing.
        pick(0); // the shown one: nothing
        QCOMPARE(picked.size(), 0);
        pick(-1); // closed without a pick
        QCOMPARE(picked.size(), 0);
        QCOMPARE(button.text(), "Alpha");
        pick(1);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().first().toString(), "Beta");
        QCOMPARE(button.text(), "Beta");

        // Beta was shown, and with it gone the button falls back to the first entry left.
        button.removeOBSOperation("Beta");
        QCOMPARE(button.text(), "Alpha");
        // Clearing empties the choices but leaves the text, so a stored choice stays readable
        // while the lists are being filled again.
        button.clearOBSOperation();
        QCOMPARE(button.text(), "Alpha");
    }
};

// Supplies the main function that runs the class. The moc include after it is needed because a
// Q_OBJECT class is declared in a source file and not in a header.
CORVALINTH_TEST_MAIN(TestObsPanel)
#include "tst_obspanel.moc"
