// The OBS client against a loopback stand-in: authentication strings,
// identification, connection rules, reconnecting, every request builder's
// message, and the reply and event corpora, malformed frames included.
#include "OBSWebSocketPlugin/obswebsocketclient.h"
#include "doubles/obsstandin.h"
#include "obssignaltrace.h"
#include "reservedport.h"
#include "spywait.h"
#include "testmain.h"
#include "utilities/timings.h"

#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <tuple>

using Builder = std::function<QString(OBSWebSocketClient &, const QString &)>;
// Makes the function type known to Qt's meta-type system, through which QTest::addColumn and
// QFETCH store and check a cell by its type. The macro has to stand at global scope, so it cannot
// move into the anonymous namespace below.
Q_DECLARE_METATYPE(Builder)

namespace {

// Malformed text gives a null document, and object() of a null or array document is an empty
// object. A typo in a row's JSON therefore turns up as {} in a comparison, not as a parse error.
QJsonObject parseObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Wraps d in the envelope of the protocol: frame(5, x) gives {"d":x,"op":5}. The keys come out in
// alphabetical order because QJsonObject keeps them sorted, so the order in the initializer does
// not matter.
QString frame(int op, const QJsonObject &d)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"op", op}, {"d", d}}).toJson(QJsonDocument::Compact));
}

// A client identified by a fresh stand-in.
struct Link
{
    // Declared before the client, so it is destroyed after it: when a Link goes, the client ends
    // while its server still exists.
    std::unique_ptr<ObsStandIn> standIn = std::make_unique<ObsStandIn>();
    std::unique_ptr<OBSWebSocketClient> client = std::make_unique<OBSWebSocketClient>();

    // Starts the server, points the client at it and waits until OBS has identified the client.
    // With identify false it returns at the first change of the connection state. False means that
    // the server did not start or that the signal did not come in time.
    bool open(const QString &password = QStringLiteral("pw"), bool identify = true)
    {
        // The server side is fixed to "pw" whatever the argument says, so another argument makes
        // the server refuse the client. A test that needs a server password of its own has to set
        // up the two sides itself, as passwordNeverLeavesTheClient does.
        standIn->password = QStringLiteral("pw");
        if (standIn->start() == 0)
            return false;
        client->setWebSocketServerHost(QStringLiteral("127.0.0.1"));
        client->setWebSocketServerPort(standIn->port());
        client->setWebSocketServerPassword(password);
        // Both spies exist before the connect call, so a signal sent during that call is counted
        // too.
        QSignalSpy hello(client.get(), &OBSWebSocketClient::sigHelloFinished);
        QSignalSpy connected(client.get(), &OBSWebSocketClient::sigConnectStateChanged);
        client->connectToOBSStudioWebSocketServer();
        if (!identify)
            return connected.wait(30000);
        // The 30 seconds are a ceiling for a loaded machine; wait() returns as soon as the signal
        // arrives.
        return hello.wait(30000);
    }

    // Sends frames and then a sentinel reply; returns when the sentinel was
    // handled, so everything sent before it has been handled too.
    bool deliver(const QStringList &frames)
    {
        // Made before the first frame goes out, so that an emission cannot slip by between sending
        // and waiting.
        QSignalSpy sentinel(client.get(), &OBSWebSocketClient::sigGetInputMute);
        for (const QString &text : frames)
            standIn->sendText(text);
        // Frames of one connection arrive in the order they were sent. The sentinel's signal
        // therefore proves that the earlier frames are done even if they emitted nothing, which is
        // how rows expecting no signal are checked without a timed wait.
        standIn->sendSentinel(true);
        // A frame before it may answer GetInputMute too: wait for the sentinel's own.
        return waitForEmission(sentinel, 0, QString::fromLatin1(ObsStandIn::SentinelId));
    }
};

// The sentinel's reply as ObsSignalTrace writes it. Tests that use deliver() find this line last
// in the trace and take it off or compare it, so it has to match the id and the value that
// deliver() sends.
const QString kSentinelLine = QStringLiteral("sigGetInputMute(sentinel,true)");

// Log lines of this process picked by a test's collector.
QStringList g_collectedLogs;
// The handler that was active before a collector was installed. The collectors call it without a
// null check, so a test has to store the result of qInstallMessageHandler here as it installs one
// of them.
QtMessageHandler g_previousHandler = nullptr;
// Keeps matching lines out of the normal output: a line is either collected or passed on. The
// other collectors in this file pass on what they collect as well.
void collectGivenUpLogs(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains("gave up a connection attempt"))
        g_collectedLogs.append(text);
    else
        g_previousHandler(type, context, text);
}
// Collects the lines that tell how a connection ended and still passes each message on, so the
// normal test output stays complete.
void collectEndLogs(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The opening bracket belongs to the pattern: "dropped (no close frame)" and "dropped (close
    // code 1001)" match, while a line such as "dropped a message" does not.
    if (text.contains("refused the password") || text.contains("dropped ("))
        g_collectedLogs.append(text);
    g_previousHandler(type, context, text);
}

// How a server that is starting or stuck can hold a connection attempt.
enum class Stall {
    None,
    Silent,       // accepts the connection, never answers the upgrade
    CloseAtOnce,  // closes as soon as the upgrade request arrives
    NotUpgrading, // answers the upgrade with a plain HTTP reply and stays open
    NoHello,      // upgrades, never greets
    NoIdentified, // greets, never answers Identify
};

// How a connection to OBS ends after an earlier one was refused.
enum class Ending {
    UserDisconnects,    // the user's Disconnect
    ServerKilled,       // OBS killed: the connection drops without a close frame
    ServerCloses,       // OBS closes with 1001 (going away)
    DroppedBeforeHello, // upgraded, then dropped without a frame before Hello
};

// A TCP front of a stand-in: holds each new connection as `stall` says, or
// hands it over to the stand-in. Counts the connections it accepted.
struct StallingFront
{
    ObsStandIn standIn;
    QTcpServer server;
    // Read when a connection is accepted. A change applies to the connections that follow, which
    // lets a test switch the behaviour between two attempts of the client.
    Stall stall = Stall::None;
    // Goes up by one per accepted connection, stalled ones included, so tests can compare it with
    // the number of attempts they expect.
    int connections = 0;
    std::function<void()> onConnection; // after each connection was taken

    bool start()
    {
        standIn.password = QStringLiteral("pw");
        // Port 0 asks the system for a port of its own choice, so tests running side by side do
        // not compete for a fixed number.
        if (standIn.start() == 0 || !server.listen(QHostAddress::LocalHost, 0))
            return false;
        // The server is also the context object of the connection, so the lambda is not called
        // after the server is gone.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // Drains the queue until nextPendingConnection() gives null, so a socket that queued
            // up while another was being taken is not left waiting for the next signal.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                // take() comes before the callback, so onConnection already sees the new value of
                // connections. stalledAttemptsEndWithTheRetries counts on that to pick out the
                // third attempt.
                take(socket);
                if (onConnection)
                    onConnection();
            }
        });
        return true;
    }
    void behave()
    {
        stall = Stall::None;
        standIn.greet = true;
        standIn.answerIdentify = true;
    }
    void take(QTcpSocket *socket)
    {
        ++connections;
        standIn.greet = stall != Stall::NoHello;
        standIn.answerIdentify = stall != Stall::NoIdentified;
        switch (stall) {
        case Stall::None:
        case Stall::NoHello:
        case Stall::NoIdentified:
            standIn.handleConnection(socket);
            return;
        case Stall::Silent:
            return; // kept, unread, by the server until the test ends
        // These two react to the upgrade request, which has not arrived yet at this point; the
        // code after the switch waits for it.
        case Stall::CloseAtOnce:
        case Stall::NotUpgrading:
            break;
        }
        // The lambda runs later, when a test may have set stall to something else. The copy keeps
        // the behaviour that applied when the connection was accepted.
        const Stall how = stall;
        // With the socket as context object, the connection ends with the socket that the lambda
        // holds as a plain pointer.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, how] {
            // An empty line ends the head of an HTTP request. Acting on it means that the client
            // has sent its upgrade request and is waiting for the answer when the front closes or
            // replies.
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            // A WebSocket upgrade is accepted with status 101, so a 200 is a valid HTTP reply that
            // upgrades nothing. Content-Length: 0 makes the reply complete, and the socket is left
            // open so that it is up to the client to end the attempt.
            if (how == Stall::CloseAtOnce)
                socket->close();
            else
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        });
    }
};

} // namespace

// Needed for the Stall and Ending columns of the data tables. The enums live in the anonymous
// namespace, the macros have to stand outside it.
Q_DECLARE_METATYPE(Stall)
Q_DECLARE_METATYPE(Ending)

class TestObsClient : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init() before each test function and, for a test with data, before each row. The
    // tests shorten waits through process-wide Timings; the reset keeps one row's values from
    // reaching the next.
    void init() { Timings::resetForTesting(); }

    // QTest calls a slot named like a test with _data at its end to fill the table, then runs the
    // test once per row. The pair is matched by name, so both have to be renamed together.
    void authenticationString_data();
    void authenticationString();
    void identifyCarriesVersionAndAuthentication_data();
    void identifyCarriesVersionAndAuthentication();
    void connectGuards_data();
    void connectGuards();
    void refusedPasswordReportedEveryTimeWithBackoff();
    void firstFailureReportsAndRetriesOnlyWhenAllowed();
    void failuresToldApartAfterARefusal_data();
    void failuresToldApartAfterARefusal();
    void closeCodeIsThisConnectionsOwn_data();
    void closeCodeIsThisConnectionsOwn();
    void reconnectsAfterLoss();
    void linkChangesAreLogged();
    void destructionStopsEverything();
    void clientDeletedFromItsDisconnectionSignal();
    void stalledAttemptIsGivenUpAndRetried_data();
    void stalledAttemptIsGivenUpAndRetried();
    void stalledAttemptsEndWithTheRetries_data();
    void stalledAttemptsEndWithTheRetries();
    void messageIds();
    void builders_data();
    void builders();
    void tBarPositionOutOfRangeSendsNothing();
    void replies_data();
    void replies();
    void events_data();
    void events();
    void burstHandledInOrderBeforeTheLoss();
    void faultyFramesLoggedOnce();
    void oversizedMessageIsBounded();
    void largeMessagesAmongSmallOnesArriveWhole();
    void passwordNeverLeavesTheClient();
};

// The expected values are fixed texts, so the client's hashing is not checked against itself. A
// SHA-256 digest has 32 bytes, which is 44 characters in base64 with one "=" at the end; the three
// expected values have that form.
void TestObsClient::authenticationString_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("salt");
    QTest::addColumn<QString>("challenge");
    QTest::addColumn<QString>("expected");
    // Computed independently with Python's hashlib and base64.
    QTest::addRow("protocol example") << "supersecretpassword"
                                      << "lM1GncleQOaCu9lT1yeUZhFYnqhsLLP1G5lAGo3ixaI="
                                      << "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY="
                                      << "1Ct943GAT+6YQUUX47Ia/ncufilbe6+oD6lY+5kaCu4=";
    // Empty salt and challenge do occur: when Hello has no authentication object, the client
    // hashes its password with both empty, as identifyCarriesVersionAndAuthentication expects.
    QTest::addRow("all empty") << ""
                               << ""
                               << ""
                               << "XEB0z23rR/W2r5xf4+C70OQrlZb+iKxU1ca275h+DyA=";
    // Tells UTF-8 from other encodings: "ä" is two bytes in UTF-8 and one in Latin-1, and "€" does
    // not exist in Latin-1 at all. Another encoding would change the hashed bytes and so the
    // result.
    QTest::addRow("non-ASCII as UTF-8")
        << QString::fromUtf8("pässwörd") << QString::fromUtf8("salt€") << QString::fromUtf8("chäl")
        << "5pmTNmsLtygxFOTnyiaWsBgRR6aEmaGFXJxPMoekKCQ=";
}

// Calls the static function without a connection, so a failure here points to the hashing and not
// to the handshake around it.
void TestObsClient::authenticationString()
{
    QFETCH(QString, password);
    QFETCH(QString, salt);
    QFETCH(QString, challenge);
    QFETCH(QString, expected);
    QCOMPARE(OBSWebSocketClient::authenticationString(password, salt, challenge), expected);
}

void TestObsClient::identifyCarriesVersionAndAuthentication_data()
{
    QTest::addColumn<bool>("helloHasAuthentication");
    QTest::addRow("with salt and challenge") << true;
    QTest::addRow("without authentication object") << false;
}

// Looks at the first message the client sends after Hello. Both rows have to end identified, also
// the one whose Hello asks for no authentication.
void TestObsClient::identifyCarriesVersionAndAuthentication()
{
    QFETCH(bool, helloHasAuthentication);
    Link link;
    // Has to be set before open(), because the Hello it shapes goes out during the handshake
    // there.
    link.standIn->sendAuthentication = helloHasAuthentication;
    QVERIFY(link.open());
    // Identify is the single message up to here: the client sends no request of its own accord by
    // the time it reports the handshake as finished.
    QCOMPARE(link.standIn->received.size(), 1);
    const QJsonObject identify = link.standIn->received.first();
    QCOMPARE(identify.value("op").toInt(), 1);
    // keys() is sorted, hence the alphabetical list. Comparing the whole list also catches a key
    // that was added to Identify, not just a missing one.
    QCOMPARE(identify.keys(), (QStringList{"authentication", "op", "rpcVersion"}));
    QCOMPARE(identify.value("rpcVersion").toInt(), 1);
    // The client sends an authentication text even when none was asked for: the hash of "pw" with
    // an empty salt and an empty challenge. The key is present in both rows.
    const QString expected = helloHasAuthentication
                                 ? link.standIn->expectedAuthentication()
                                 : OBSWebSocketClient::authenticationString("pw", "", "");
    QCOMPARE(identify.value("authentication").toString(), expected);
    QVERIFY(link.client->isConnected());
}

// The log column also picks the way of matching: a filled cell is compared literally, an empty one
// stands for the message about a host that is not a name or address.
void TestObsClient::connectGuards_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("log");
    // The two Chinese texts say that the server address must not be empty and that the port must
    // not be below zero. They are compared word for word, so a change of wording in the client has
    // to be made here too.
    QTest::addRow("empty host") << "" << 4455
                                << QString::fromUtf8("OBS Studio WebSocket 服务器地址不能为空！");
    QTest::addRow("port 0") << "127.0.0.1" << 0
                            << QString::fromUtf8("OBS Studio WebSocket 服务器端口不能小于零！");
    // Hosts that are not empty but carry parts of a URL beyond the host: a path with a query here,
    // a user name in the next row. The port is a usable one, so the host alone causes the refusal.
    QTest::addRow("host with a path") << "127.0.0.1/x?y" << 4455 << "";
    QTest::addRow("host with user info") << "me@127.0.0.1" << 4455 << "";
}

// Settings the client turns down have to be logged and must lead neither to a connection nor to a
// signal, so a panel listening to the client is not told of a loss that did not happen.
void TestObsClient::connectGuards()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, log);
    OBSWebSocketClient client;
    QSignalSpy state(&client, &OBSWebSocketClient::sigConnectStateChanged);
    client.setWebSocketServerHost(host);
    client.setWebSocketServerPort(static_cast<unsigned short>(port));
    // An expected message has to be announced before the call that logs it. QTest fails the test
    // if it does not appear, so this checks the log line as well as keeping it out of the output.
    if (log.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("not a host name or address"));
    else
        QTest::ignoreMessage(QtCriticalMsg, log.toUtf8().constData());
    client.connectToOBSStudioWebSocketServer();
    QVERIFY(!client.isConnected());
    // Refused settings are not a failed attempt: a failed attempt would emit
    // sigConnectStateChanged(false), as firstFailureReportsAndRetriesOnlyWhenAllowed shows.
    QVERIFY(state.isEmpty());
    // Nothing was opened: the abort reports no disconnection either.
    client.disconnectFromOBSStudioWebSocketServer();
    QVERIFY(state.isEmpty());
}

// Takes an identified client through a changed password and back. A refusal has to be reported
// each time with the same text, the wait between attempts has to grow up to its limit, and one
// success has to bring it back to the start.
void TestObsClient::refusedPasswordReportedEveryTimeWithBackoff()
{
    // The numbers make the growth easy to follow: from 40 ms two doublings, 80 and 160, reach the
    // limit of 160. Four refusals are therefore more than enough for the wait to stand at the
    // limit.
    Timings::setForTesting(Timings::ObsReconnect, 40);
    Timings::setForTesting(Timings::ObsReconnectLimit, 160);
    Link link;
    QVERIFY(link.open());
    // Switched on after the first session was identified, so the retries below start from its
    // loss.
    link.client->enableReconnect(true);
    QSignalSpy errors(link.client.get(), &OBSWebSocketClient::sigError);
    QSignalSpy hello(link.client.get(), &OBSWebSocketClient::sigHelloFinished);

    // The password is changed in OBS after a successful session.
    link.standIn->password = QStringLiteral("changed");
    // The open session is not affected by the new password; closing it makes the client come back
    // and meet the refusal.
    link.standIn->closeClients(1001);
    QTRY_VERIFY_WITH_TIMEOUT(errors.size() >= 4, 30000);
    // 4009 is the code with which OBS closes a connection whose authentication failed.
    QCOMPARE(link.client->lastCloseCode(), 4009);
    const QString refused = errors.first().first().toString();
    // An empty text would satisfy the comparison in the loop below as long as it was empty each
    // time, so it is ruled out first.
    QVERIFY(!refused.isEmpty());
    for (const QList<QVariant> &error : std::as_const(errors))
        QCOMPARE(error.first().toString(), refused);
    // Shows that the client was not taken as identified in between, which also means that the wait
    // was not reset during the refusals.
    QVERIFY(hello.isEmpty());
    // Each refused attempt doubles the wait, up to the limit.
    QCOMPARE(link.client->nextReconnectDelay(), 160);

    // The right password again: the next attempt identifies and the wait
    // falls back to the first one.
    link.standIn->password = QStringLiteral("pw");
    // The next attempt can be up to 160 ms away; the new password is in place before the event
    // loop runs again, so that attempt is checked against it.
    QVERIFY(hello.wait(30000));
    QCOMPARE(link.client->nextReconnectDelay(), 40);
}

// A client that was never identified reports its first failure as an error and as a false state.
// Whether it tries again depends on enableReconnect() alone.
void TestObsClient::firstFailureReportsAndRetriesOnlyWhenAllowed()
{
    Timings::setForTesting(Timings::ObsReconnect, 50);
    // The port is held by the test for its whole duration and refuses connections, so no server of
    // another process can turn up on it and accept the client.
    const ReservedPort refusing(ReservedPort::Refusing);
    const quint16 closedPort = refusing.port();
    QVERIFY(closedPort != 0);
    // A new client is made for each pass, so the second one also starts without an earlier failure
    // or session.
    for (const bool allowed : {false, true}) {
        OBSWebSocketClient client;
        client.setWebSocketServerHost("127.0.0.1");
        client.setWebSocketServerPort(closedPort);
        // Set before connecting, because the decision whether to try again falls when the first
        // attempt fails.
        client.enableReconnect(allowed);
        QSignalSpy state(&client, &OBSWebSocketClient::sigConnectStateChanged);
        QSignalSpy errors(&client, &OBSWebSocketClient::sigError);
        client.connectToOBSStudioWebSocketServer();
        QVERIFY(state.wait(30000));
        // The false comes although the connection was never open: listeners learn of a failed
        // attempt in the same way as of a loss.
        QCOMPARE(state.first().first().toBool(), false);
        QCOMPARE(errors.size(), 1);
        if (allowed) {
            // The second state change is the end of a second attempt that nobody but the client
            // started.
            QTRY_VERIFY_WITH_TIMEOUT(state.size() >= 2, 30000);
        } else {
            // Several reconnect intervals pass without a second attempt.
            QTest::qWait(300);
            // 300 ms is six times the 50 ms set above, so a retry started in spite of the setting
            // would have shown itself as a second state change.
            QCOMPARE(state.size(), 1);
        }
    }
}

// Describes what the client meets after its first refusal. With listening false the client is sent
// to a refusing port and stall has no part in it. Failure travels as int because the enum is not
// declared as a meta type in this file.
void TestObsClient::failuresToldApartAfterARefusal_data()
{
    using F = OBSWebSocketClient::Failure;
    QTest::addColumn<Stall>("stall");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("failure");
    QTest::addRow("nothing listening") << Stall::None << false << int(F::NothingListening);
    QTest::addRow("no answer") << Stall::Silent << true << int(F::NoAnswer);
    // The front closes the socket by itself here. That is neither a missing answer nor a closed
    // port, so it falls under the general cause.
    QTest::addRow("closed during the upgrade") << Stall::CloseAtOnce << true << int(F::Other);
    // Nothing changes after the first refusal in this row: the front passes connections on and the
    // password is still wrong. It is the one row in which the wait has to keep growing.
    QTest::addRow("password refused again") << Stall::None << true << int(F::PasswordRefused);
}

void TestObsClient::failuresToldApartAfterARefusal()
{
    // OBS refuses the password once; then OBS goes away in one of several
    // ways. Each failed attempt is told with its own cause, and only the
    // refusals make the client wait longer and longer.
    using F = OBSWebSocketClient::Failure;
    QFETCH(Stall, stall);
    QFETCH(bool, listening);
    QFETCH(int, failure);
    Timings::setForTesting(Timings::ObsReconnect, 40);
    // The limit is far above the first wait of 40 ms, so growth after a few refusals stays visible
    // and is not cut off.
    Timings::setForTesting(Timings::ObsReconnectLimit, 5000);
    // Long enough for a good attempt on a loaded machine.
    Timings::setForTesting(Timings::ObsAttempt, 2000);
    StallingFront front;
    QVERIFY(front.start());
    const quint16 port = front.server.serverPort();
    OBSWebSocketClient client;
    client.setWebSocketServerHost("127.0.0.1");
    client.setWebSocketServerPort(port);
    client.setWebSocketServerPassword("wrong");
    client.enableReconnect(true);
    QSignalSpy errors(&client, &OBSWebSocketClient::sigError);
    client.connectToOBSStudioWebSocketServer();
    QVERIFY(errors.wait(30000));
    // Confirms the starting point. Without a refusal first, the later checks could not show that
    // its cause and its longer wait are left behind.
    QCOMPARE(client.lastFailure(), F::PasswordRefused);
    // The text is built by the client's own static function from cause, host and port, so the test
    // checks which text is reported without repeating the wording.
    QCOMPARE(errors.first().first().toString(),
             OBSWebSocketClient::failureText(F::PasswordRefused, "127.0.0.1", port));

    // The event loop does not run between the refusal seen above and the end of this setup. The
    // retry that is already due therefore meets the new behaviour and, where it applies, the new
    // port.
    front.stall = stall;
    // OBS gone: its port refuses (held by the test, so no other server
    // takes it meanwhile).
    const ReservedPort refusing(ReservedPort::Refusing);
    quint16 target = port;
    if (!listening) {
        target = refusing.port();
        QVERIFY(target != 0);
        // The host and password stay as they are; the next attempt takes the new port, which the
        // error texts below have to name.
        client.setWebSocketServerPort(target);
    }
    // Drops the first refusal, so what is counted and compared from here on comes from the later
    // attempts.
    errors.clear();
    // In the row without an answer three attempts take 2000 ms each before they are given up, so
    // at least 6 seconds pass. That is why the ceiling is higher here than in the other waits.
    QTRY_VERIFY_WITH_TIMEOUT(errors.size() >= 3, 60000);
    QCOMPARE(int(client.lastFailure()), failure);
    // Built with target, not port: for the row with nothing listening the text has to name the
    // port the client was sent to last.
    const QString text = OBSWebSocketClient::failureText(F(failure), "127.0.0.1", target);
    for (const QList<QVariant> &error : std::as_const(errors))
        QCOMPARE(error.first().toString(), text);
    // The first refusal had already lengthened the wait. Being back at 40 shows that another kind
    // of failure resets it, and a value above 40 that repeated refusals do not.
    if (F(failure) == F::PasswordRefused)
        QVERIFY(client.nextReconnectDelay() > 40);
    else
        QCOMPARE(client.nextReconnectDelay(), 40);
    // Stops the retries, so that no further attempt starts while the objects of the test are taken
    // down.
    client.enableReconnect(false);
}

// A closeCode of 0 stands for a connection that ended without a code of its own. An empty logged
// text means that the row makes no demand on the log line, apart from the ban on refusal lines.
void TestObsClient::closeCodeIsThisConnectionsOwn_data()
{
    using F = OBSWebSocketClient::Failure;
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("closeCode");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("logged");
    // Closing from the client's side counts as a loss without a close frame, the same result as
    // for a killed OBS in the next row.
    QTest::addRow("the user disconnects")
        << Ending::UserDisconnects << 0 << int(F::Lost) << "dropped (no close frame)";
    QTest::addRow("OBS killed") << Ending::ServerKilled << 0 << int(F::Lost)
                                << "dropped (no close frame)";
    // The one row with a code of its own: it shows that the code is taken from the new connection
    // and not simply cleared.
    QTest::addRow("OBS closes") << Ending::ServerCloses << 1001 << int(F::Lost)
                                << "dropped (close code 1001)";
    // This connection was upgraded but not identified, so its end counts as a failed attempt
    // (Other) and not as the loss of a session (Lost).
    QTest::addRow("dropped before Hello")
        << Ending::DroppedBeforeHello << 0 << int(F::Other) << QString();
}

void TestObsClient::closeCodeIsThisConnectionsOwn()
{
    // OBS refused the password once (close code 4009). A later connection
    // ending without a close frame has no close code of its own: it is
    // neither logged nor taken as another refusal.
    using F = OBSWebSocketClient::Failure;
    QFETCH(Ending, ending);
    QFETCH(int, closeCode);
    QFETCH(int, failure);
    QFETCH(QString, logged);
    Timings::setForTesting(Timings::ObsReconnect, 40);
    Timings::setForTesting(Timings::ObsReconnectLimit, 5000);
    StallingFront front;
    QVERIFY(front.start());
    OBSWebSocketClient client;
    client.setWebSocketServerHost("127.0.0.1");
    client.setWebSocketServerPort(front.server.serverPort());
    // Wrong on purpose: the refusal leaves 4009 behind as the last close code, which the second
    // connection must not inherit.
    client.setWebSocketServerPassword("wrong");
    QSignalSpy errors(&client, &OBSWebSocketClient::sigError);
    QSignalSpy state(&client, &OBSWebSocketClient::sigConnectStateChanged);
    QSignalSpy hello(&client, &OBSWebSocketClient::sigHelloFinished);
    client.connectToOBSStudioWebSocketServer();
    QVERIFY(errors.wait(30000));
    QCOMPARE(client.lastFailure(), F::PasswordRefused);
    QCOMPARE(client.lastCloseCode(), 4009);
    // The error can be reported before the connection is fully closed. Waiting for the end keeps
    // the state change of the first connection out of the second part.
    QTRY_VERIFY_WITH_TIMEOUT(!client.isConnected(), 30000);

    // The list is shared by the whole process and may still hold lines of an earlier row.
    g_collectedLogs.clear();
    // Installed after the refusal was dealt with, so the line about that expected refusal is not
    // collected and cannot be mistaken for a second one.
    g_previousHandler = qInstallMessageHandler(collectEndLogs);
    // QVERIFY and QCOMPARE leave the function when they fail. The guard puts the handler back on
    // that path too, so the collector does not stay active in later tests.
    const auto restoreLog = qScopeGuard([] { qInstallMessageHandler(g_previousHandler); });
    errors.clear();
    state.clear();
    if (ending == Ending::DroppedBeforeHello) {
        // The next attempt is upgraded and dropped before OBS greets.
        front.stall = Stall::NoHello;
        // Queued, so the connection is cut from the event loop after the client has finished
        // handling the upgrade, not from inside its own signal. greet is false for this
        // connection, so no Hello comes first.
        QObject::connect(
            &client, &OBSWebSocketClient::sigConnectStateChanged, &front.standIn,
            [&front](bool open) {
                if (open)
                    front.standIn.abortClients();
            },
            Qt::QueuedConnection);
        // This branch makes no connect call: it counts on switching the retries on after the
        // failed first attempt to start the next one.
        client.enableReconnect(true);
        // Two changes belong to one such attempt: true for the upgrade, false for the drop.
        QTRY_VERIFY_WITH_TIMEOUT(state.size() >= 2, 30000);
        // Switched off at once, so that further attempts do not overwrite the close code and the
        // failure that are checked below.
        client.enableReconnect(false);
        QCOMPARE(state.first().first().toBool(), true);
        QCOMPARE(state.at(1).first().toBool(), false);
    } else {
        // The same client gets the right password, so that the second connection is a full session
        // before it ends.
        client.setWebSocketServerPassword("pw");
        client.connectToOBSStudioWebSocketServer();
        // A refused client is not identified, so hello was still empty and the count of 1 means
        // this session.
        QTRY_COMPARE_WITH_TIMEOUT(hello.size(), 1, 30000);
        // Removes the true of the opening. A false found afterwards belongs to the end brought
        // about below.
        state.clear();
        if (ending == Ending::UserDisconnects)
            client.disconnectFromOBSStudioWebSocketServer();
        else if (ending == Ending::ServerKilled)
            front.standIn.abortClients();
        else
            front.standIn.closeClients(1001);
        // A spy is a list of argument lists, so this asks whether the signal was emitted with the
        // single argument false, at whatever position.
        QTRY_VERIFY_WITH_TIMEOUT(state.contains(QVariantList{false}), 30000);
    }
    QCOMPARE(client.lastCloseCode(), closeCode);
    QCOMPARE(int(client.lastFailure()), failure);
    // No refusal: no refusal text, no longer wait.
    QCOMPARE(client.nextReconnectDelay(), 40);
    // In the rows with a session there may be no error at all, and the loop then passes. What
    // counts is that no error blames the password again.
    for (const QList<QVariant> &error : std::as_const(errors))
        QVERIFY(error.first().toString() !=
                OBSWebSocketClient::failureText(F::PasswordRefused, "127.0.0.1",
                                                front.server.serverPort()));
    // The port is in every line, and a port may well hold the digits 4009.
    for (const QString &line : std::as_const(g_collectedLogs))
        QVERIFY2(!line.contains("refused") && !line.contains("close code 4009"), qPrintable(line));
    // One line and no more: the end of a connection has to be logged a single time, with the code
    // or the lack of one in brackets.
    if (!logged.isEmpty())
        QVERIFY2(g_collectedLogs.size() == 1 && g_collectedLogs.first().contains(logged),
                 qPrintable(g_collectedLogs.join('|')));
}

// An identified client loses its server for a moment and returns without help. Listeners see the
// loss and the return as state changes, and no error is raised in between.
void TestObsClient::reconnectsAfterLoss()
{
    Timings::setForTesting(Timings::ObsReconnect, 50);
    Link link;
    QVERIFY(link.open());
    // Switched on before the loss; the spies are made after open(), so they do not contain the
    // first connection.
    link.client->enableReconnect(true);
    QSignalSpy hello(link.client.get(), &OBSWebSocketClient::sigHelloFinished);
    QSignalSpy errors(link.client.get(), &OBSWebSocketClient::sigError);
    QSignalSpy state(link.client.get(), &OBSWebSocketClient::sigConnectStateChanged);
    link.standIn->closeClients(1001);
    QVERIFY(hello.wait(30000));
    // One connection from open() and one from the retry: the first retry succeeded.
    QCOMPARE(link.standIn->connectionCount(), 2);
    // Identified once before: a loss is no error.
    QVERIFY(errors.isEmpty());
    // The loss and the new connection. The true comes before sigHelloFinished, so both changes are
    // present once hello.wait() has returned.
    QCOMPARE(state.size(), 2);
    QCOMPARE(state.at(0).first().toBool(), false);
    QCOMPARE(state.at(1).first().toBool(), true);
}

void TestObsClient::linkChangesAreLogged()
{
    // One line each: the connection opens, OBS identifies the client, the
    // connection drops; the failed retries of the outage only once.
    Timings::setForTesting(Timings::ObsReconnect, 200);
    // Held by pointer so that the server can be destroyed in the middle of the test, while the
    // client goes on.
    auto standIn = std::make_unique<ObsStandIn>();
    standIn->password = QStringLiteral("pw");
    QVERIFY(standIn->start() != 0);
    const QString where = QStringLiteral("127.0.0.1:%1").arg(standIn->port());
    OBSWebSocketClient client;
    client.setWebSocketServerHost("127.0.0.1");
    client.setWebSocketServerPort(standIn->port());
    client.setWebSocketServerPassword("pw");
    client.enableReconnect(true);
    QSignalSpy hello(&client, &OBSWebSocketClient::sigHelloFinished);
    QSignalSpy state(&client, &OBSWebSocketClient::sigConnectStateChanged);
    // QTest fails the test if an announced message does not appear, so the ignoreMessage calls
    // here are the actual checks of the log texts. They compare the whole line where a plain text
    // is given.
    QTest::ignoreMessage(QtInfoMsg,
                         qPrintable("OBSWebSocketClient: connected to OBS Studio at " + where));
    QTest::ignoreMessage(QtInfoMsg, "OBSWebSocketClient: identified by OBS Studio (RPC version 1)");
    client.connectToOBSStudioWebSocketServer();
    QVERIFY(hello.wait(30000));
    // Announced after the session stands and before the server closes it, with the close code that
    // closeClients() sends below.
    QTest::ignoreMessage(QtInfoMsg,
                         qPrintable("OBSWebSocketClient: the connection to OBS Studio at " + where +
                                    " dropped (close code 1001)"));
    // OBS closes: its clients are told 1001, then its port closes (here a
    // port of the test's own that refuses, so no other server takes it).
    const ReservedPort refusing(ReservedPort::Refusing);
    QVERIFY(refusing.port() != 0);
    // The address for the warning about the outage: it names the refusing port, since the client
    // has been moved there by the time it tries again.
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(refusing.port());
    // The address is escaped because its dots would otherwise match arbitrary characters. A
    // pattern is used because the line has more text around this part.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("a connection attempt to OBS Studio at " +
                                                          QRegularExpression::escape(closed) +
                                                          " failed: nothing listens there"));
    // Runs inside the client's signal, so the port is changed before the first retry starts. It
    // runs again for each failed retry and then sets the same port once more.
    QObject::connect(&client, &OBSWebSocketClient::sigConnectStateChanged, &client,
                     [&client, &refusing](bool connected) {
                         if (!connected)
                             client.setWebSocketServerPort(refusing.port());
                     });
    standIn->closeClients(1001);
    QVERIFY(state.wait(30000));
    standIn.reset();
    // The spy was made before the first connect and so also holds the opening: true, then false
    // for the loss, then three times false for the retries, which makes five.
    QTRY_VERIFY_WITH_TIMEOUT(state.size() >= 5, 30000); // the loss and three failed retries
    client.enableReconnect(false);
}

// After the client is deleted no signal of its may arrive and no retry may reach the server,
// whether it was connected or waiting for its next attempt.
void TestObsClient::destructionStopsEverything()
{
    Timings::setForTesting(Timings::ObsReconnect, 30);
    // Deleted while connected, and deleted with a reconnect pending.
    for (const bool pending : {false, true}) {
        // A new pair for each pass, so the connection count below starts from zero each time.
        Link link;
        QVERIFY(link.open());
        link.client->enableReconnect(true);
        // Counts from the moment the deletion starts, so a signal sent by the client's own
        // destructor would be caught as well.
        int signalsAfterDeletion = 0;
        bool deleting = false;
        // The lambda refers to local variables. That holds because the client is deleted further
        // down in the same pass, before those variables end.
        connect(link.client.get(), &OBSWebSocketClient::sigConnectStateChanged, this,
                [&](bool) { signalsAfterDeletion += deleting ? 1 : 0; });
        if (pending) {
            QSignalSpy state(link.client.get(), &OBSWebSocketClient::sigConnectStateChanged);
            link.standIn->closeClients(1001);
            // Once the loss is reported, the retry is due 30 ms later. The event loop does not run
            // again before the deletion below, so the retry is still pending then.
            QVERIFY(state.wait(30000));
        }
        deleting = true;
        link.client.reset();
        QCOMPARE(signalsAfterDeletion, 0);
        // 150 ms is five times the wait of 30 ms: a timer that outlived the client would have
        // fired by now.
        QTest::qWait(150);
        // The one connection is that of open(), in both passes.
        QCOMPARE(link.standIn->connectionCount(), 1);
    }
}

// A listener may delete the client while the client is telling it of the loss. After that signal
// the client must not touch its own members or start a retry.
void TestObsClient::clientDeletedFromItsDisconnectionSignal()
{
    Timings::setForTesting(Timings::ObsReconnect, 30);
    Link link;
    QVERIFY(link.open());
    link.client->enableReconnect(true);
    // The Link gives up ownership, because the slot below deletes the client. Otherwise the Link's
    // destructor would delete it a second time.
    OBSWebSocketClient *client = link.client.release();
    // A QPointer turns null when its object is destroyed, which lets the test wait for the
    // deletion without using the plain pointer.
    QPointer<OBSWebSocketClient> watch(client);
    // Connected directly within one thread, so the slot runs inside the client's emission and the
    // delete happens while the client's own code is still on the stack.
    connect(client, &OBSWebSocketClient::sigConnectStateChanged, this, [client](bool connected) {
        if (!connected)
            delete client;
    });
    link.standIn->closeClients(1001);
    QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), 30000);
    // Four times the retry wait of 30 ms, so that a retry that survived the deletion would show up
    // in the connection count.
    QTest::qWait(120);
    QCOMPARE(link.standIn->connectionCount(), 1);
}

// The traces read as follows. The first false is the loss of the good session, the second false
// the end of the stalled attempt, then the next attempt opens and is identified. Where the stalled
// attempt got as far as the upgrade, a true stands between the two.
void TestObsClient::stalledAttemptIsGivenUpAndRetried_data()
{
    QTest::addColumn<Stall>("stall");
    QTest::addColumn<QString>("givenUp"); // the logged reason, empty: the socket ends it
    QTest::addColumn<QStringList>("trace");
    const QString lost = "sigConnectStateChanged(false)";
    const QString open = "sigConnectStateChanged(true)";
    const QString hello = "sigHelloFinished()";
    // The 2000 ms in the texts of this table is the ObsAttempt value that the test sets; the two
    // have to be changed together.
    QTest::addRow("no answer to the upgrade")
        << Stall::Silent << "no answer to the WebSocket upgrade within 2000 ms"
        << QStringList{lost, lost, open, hello};
    // The client does not have to give up here, because the closed socket ends the attempt. Hence
    // no message is expected.
    QTest::addRow("closed during the upgrade")
        << Stall::CloseAtOnce << "" << QStringList{lost, lost, open, hello};
    // The cell ends after the colon: what follows is the reason of the socket layer and is not
    // compared.
    QTest::addRow("plain HTTP answer to the upgrade")
        << Stall::NotUpgrading << "the connection failed: " << QStringList{lost, lost, open, hello};
    // The upgrade succeeds, so the state goes to true before the attempt is given up. The state
    // alone therefore does not mean that OBS has identified the client.
    QTest::addRow("no Hello") << Stall::NoHello << "no Hello within 2000 ms"
                              << QStringList{lost, open, lost, open, hello};
    // Gives the same trace as the row before; the logged reason is what tells a missing Identified
    // from a missing Hello.
    QTest::addRow("no Identified")
        << Stall::NoIdentified << "no Identified after Identify within 2000 ms"
        << QStringList{lost, open, lost, open, hello};
}

void TestObsClient::stalledAttemptIsGivenUpAndRetried()
{
    // OBS goes away and the first attempt after the loss meets a server that
    // holds it; once the attempt has ended, the server behaves again.
    QFETCH(Stall, stall);
    QFETCH(QString, givenUp);
    QFETCH(QStringList, trace);
    Timings::setForTesting(Timings::ObsReconnect, 50);
    StallingFront front;
    QVERIFY(front.start());
    OBSWebSocketClient client;
    client.setWebSocketServerHost("127.0.0.1");
    client.setWebSocketServerPort(front.server.serverPort());
    client.setWebSocketServerPassword("pw");
    QSignalSpy hello(&client, &OBSWebSocketClient::sigHelloFinished);
    client.connectToOBSStudioWebSocketServer();
    QVERIFY(hello.wait(30000));
    // Switched on after the first session stands, so the stalled attempt is the first retry after
    // its loss.
    client.enableReconnect(true);
    // Short for the stalled attempt (yet long enough for an upgrade on a
    // loaded machine), long again for the good one after it.
    Timings::setForTesting(Timings::ObsAttempt, 2000);

    // Made after the first session, so the trace starts with the loss.
    ObsSignalTrace signalTrace(&client);
    QSignalSpy errors(&client, &OBSWebSocketClient::sigError);
    int losses = 0;
    // Counts the losses: the increment is reached for false only. The second false is the end of
    // the stalled attempt in each trace of the table, so the server behaves again and the time
    // limit is raised before the next attempt starts.
    QObject::connect(&client, &OBSWebSocketClient::sigConnectStateChanged, &client,
                     [&](bool connected) {
                         if (!connected && ++losses == 2) {
                             front.behave();
                             Timings::setForTesting(Timings::ObsAttempt, 30000);
                         }
                     });
    // A row without a reason announces nothing, because an announced message that does not come
    // would fail the test.
    if (!givenUp.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("gave up a connection attempt to OBS Studio \\(" +
                                                QRegularExpression::escape(givenUp)));
    // Set before the session is closed, so the first retry, 50 ms after the loss, already meets
    // it.
    front.stall = stall;
    front.standIn.closeClients(1001);
    // The spy has existed since before the first connect: one Hello of the first session and one
    // after the stalled attempt.
    QTRY_COMPARE_WITH_TIMEOUT(hello.size(), 2, 60000);
    QVERIFY(client.isConnected());
    QCOMPARE(signalTrace.lines(), trace);
    // One connection per attempt: the first, the stalled one, the good one.
    QCOMPARE(front.connections, 3);
    // The client was identified before, so a failed attempt counts as part of the outage and is
    // not reported as an error. A client without an earlier session does report it, as
    // stalledAttemptsEndWithTheRetries shows.
    QVERIFY(errors.isEmpty());
    // A stalled attempt is no refusal, and a success follows it, so the wait is still the first
    // one.
    QCOMPARE(client.nextReconnectDelay(), 50);
}

void TestObsClient::stalledAttemptsEndWithTheRetries_data()
{
    QTest::addColumn<bool>("reconnect");
    QTest::addRow("reconnecting off: one attempt") << false;
    QTest::addRow("the user stops while an attempt hangs") << true;
}

// The server accepts and then keeps silent. Attempts have to end by their deadline and stop when
// retries are off, also when the user stops in the middle of one.
void TestObsClient::stalledAttemptsEndWithTheRetries()
{
    QFETCH(bool, reconnect);
    Timings::setForTesting(Timings::ObsReconnect, 30);
    // Limit and first wait are the same, so the wait stays at 30 ms and the time the test needs
    // can be foreseen.
    Timings::setForTesting(Timings::ObsReconnectLimit, 30);
    // Long enough for the front to have taken each connection on a loaded
    // machine before the attempt is given up.
    Timings::setForTesting(Timings::ObsAttempt, 1000);
    StallingFront front;
    QVERIFY(front.start());
    // Set before the first connect: this client does not get an answer from the server at all.
    front.stall = Stall::Silent;
    OBSWebSocketClient client;
    client.setWebSocketServerHost("127.0.0.1");
    client.setWebSocketServerPort(front.server.serverPort());
    client.enableReconnect(reconnect);
    QSignalSpy state(&client, &OBSWebSocketClient::sigConnectStateChanged);
    QSignalSpy errors(&client, &OBSWebSocketClient::sigError);
    // Logged once for a run of attempts given up, not once per attempt.
    g_collectedLogs.clear();
    // This collector keeps the matching lines out of the output; they are counted at the end
    // instead.
    g_previousHandler = qInstallMessageHandler(collectGivenUpLogs);
    // With retries on, two attempts run into the deadline and the user stops the third. With
    // retries off there is the first one alone.
    const int attempts = reconnect ? 3 : 1;
    // Runs in the front as it takes a connection, which is a moment when the client's attempt is
    // still waiting for its answer.
    front.onConnection = [&] {
        // Two attempts were given up one after the other; the user stops
        // while the third hangs, as the panel's reset does it.
        if (reconnect && front.connections == attempts) {
            // Two ended attempts have emitted one state change each, the third none yet. If the
            // comparison fails it leaves just this lambda, while the test is still marked as
            // failed.
            QCOMPARE(state.size(), attempts - 1);
            // Retries go off first, so that the end of the attempt caused by the next call is not
            // followed by a new one.
            client.enableReconnect(false);
            client.disconnectFromOBSStudioWebSocketServer();
        }
    };
    client.connectToOBSStudioWebSocketServer();
    // The last change comes from the deadline in the row without retries and from the user's
    // disconnect in the other.
    QTRY_COMPARE_WITH_TIMEOUT(state.size(), attempts, 30000);
    QTest::qWait(2500); // more than two deadlines and many retry waits
    // The handler goes back before the final checks, so their output takes the normal way.
    qInstallMessageHandler(g_previousHandler);
    // Compared after the long wait: a later attempt would have raised the number.
    QCOMPARE(front.connections, attempts);
    QCOMPARE(state.size(), attempts);
    for (const QList<QVariant> &change : std::as_const(state))
        QCOMPARE(change.first().toBool(), false);
    // The client was not identified in this test, so each attempt is reported as an error, the one
    // stopped by the user included.
    QCOMPARE(errors.size(), attempts);
    // One line in both rows: with retries on, the second attempt given up adds none.
    QCOMPARE(g_collectedLogs.size(), 1);
    QVERIFY(!client.isConnected());
}

// Checks form, uniqueness and character set of the ids by sampling. The form is five groups of 8,
// 4, 4, 4 and 12 characters, so 32 characters and 4 dashes.
void TestObsClient::messageIds()
{
    const QRegularExpression form(
        "^[A-Za-z0-9]{8}-[A-Za-z0-9]{4}-[A-Za-z0-9]{4}-[A-Za-z0-9]{4}-[A-Za-z0-9]{12}$");
    // Collects the characters that occurred in the ids, the dash included. 2000 ids give 64000
    // characters, about 1032 for each of the 62 if they are drawn evenly, so a missing one points
    // to a wrong range and not to chance.
    QSet<QChar> seen;
    QSet<QString> ids;
    for (int i = 0; i < 2000; ++i) {
        const QString id = OBSWebSocketClient::createMessageUUID();
        // A QRegularExpression matches in part unless anchored; with ^ and $ in the pattern, a
        // longer id with a valid piece inside would fail. The id is printed when it does.
        QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
        ids.insert(id);
        for (const QChar c : id)
            seen.insert(c);
    }
    // The set drops repeated ids, so its size is below 2000 as soon as two are equal.
    QCOMPARE(ids.size(), 2000);
    QCOMPARE(seen.size(), 63); // the 62 characters and "-"
}

// Pairs each client call with the request type and data it has to put on the wire. A call is
// stored as a function, so one test body can run calls with quite different parameters.
void TestObsClient::builders_data()
{
    QTest::addColumn<Builder>("builder");
    QTest::addColumn<QString>("requestType");
    QTest::addColumn<QString>("requestData");
    // True if the row's function passes on what the client call returned. False rows throw that
    // value away and return an empty text, so builders() then says nothing about the call's own
    // return value.
    QTest::addColumn<bool>("returnsId");
    const auto addBuilder = [](const char *name, Builder builder, const char *type,
                               const char *data, bool returnsId) {
        // The name becomes the row's tag, and builders() forms the request id from it. It goes
        // through "%s" because addRow() takes a printf format, in which a percent sign in a name
        // would be misread.
        QTest::addRow("%s", name) << builder << QString::fromLatin1(type) << QString::fromUtf8(data)
                                  << returnsId;
    };
    // One row per builder, every parameter given a value of its own.
    addBuilder(
        "getVersion",
        [](OBSWebSocketClient &c, const QString &id) {
            // Assigning to std::ignore drops the result on purpose and keeps the compiler quiet if
            // it must not be discarded. The empty text returned next goes with the false in the
            // row's last cell.
            std::ignore = c.getVersion(id);
            return QString();
        },
        "GetVersion", R"({})", false);
    addBuilder(
        "getStats",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getStats(id);
            return QString();
        },
        "GetStats", R"({})", false);
    addBuilder(
        "broadcastCustomEvent",
        [](OBSWebSocketClient &c, const QString &id) {
            // The object given by the caller is nested under a key of its own, unlike in
            // setVideoSettings, where it becomes the request data itself.
            return c.broadcastCustomEvent(
                QJsonObject{{QStringLiteral("k"), QStringLiteral("eventData")}}, id);
        },
        "BroadcastCustomEvent", R"({"eventData":{"k":"eventData"}})", true);
    addBuilder(
        "callVendorRequest",
        [](OBSWebSocketClient &c, const QString &id) {
            // Here requestType and requestData also occur inside the request data: these belong to
            // the vendor, while the outer ones name CallVendorRequest itself. Mixing up the two
            // levels would fail this row.
            return c.callVendorRequest(
                QStringLiteral("vendorName-v"), QStringLiteral("requestType-v"),
                QJsonObject{{QStringLiteral("k"), QStringLiteral("requestData")}}, id);
        },
        "CallVendorRequest",
        R"({"vendorName":"vendorName-v","requestType":"requestType-v","requestData":{"k":"requestData"}})",
        true);
    addBuilder(
        "getHotkeyList",
        [](OBSWebSocketClient &c, const QString &id) { return c.getHotkeyList(id); },
        "GetHotkeyList", R"({})", true);
    addBuilder(
        "triggerHotkeyByName",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.triggerHotkeyByName(QStringLiteral("hotkeyName-v"), id);
        },
        "TriggerHotkeyByName", R"({"hotkeyName":"hotkeyName-v"})", true);
    // The numbers differ so that two swapped arguments would show; the rows with several numbers
    // further down do the same with 3, 4 and 5.
    addBuilder(
        "sleep", [](OBSWebSocketClient &c, const QString &id) { return c.sleep(3, 4, id); },
        "Sleep", R"({"sleepMillis":3,"sleepFrames":4})", true);
    addBuilder(
        "getPersistentData",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getPersistentData(QStringLiteral("realm-v"), QStringLiteral("slotName-v"), id);
        },
        "GetPersistentData", R"({"realm":"realm-v","slotName":"slotName-v"})", true);
    addBuilder(
        "setPersistentData",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setPersistentData(
                QStringLiteral("realm-v"), QStringLiteral("slotName-v"),
                QJsonObject{{QStringLiteral("k"), QStringLiteral("slotValue")}}, id);
        },
        "SetPersistentData",
        R"({"realm":"realm-v","slotName":"slotName-v","slotValue":{"k":"slotValue"}})", true);
    // Sends the same request type as getSceneCollectionList in the next row, because that reply
    // also carries the name of the current collection. The two calls differ here in the returned
    // id.
    addBuilder(
        "getCurrentSceneCollection",
        [](OBSWebSocketClient &c, const QString &id) { return c.getCurrentSceneCollection(id); },
        "GetSceneCollectionList", R"({})", true);
    addBuilder(
        "getSceneCollectionList",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getSceneCollectionList(id);
            return QString();
        },
        "GetSceneCollectionList", R"({})", false);
    addBuilder(
        "setCurrentSceneCollection",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setCurrentSceneCollection(QStringLiteral("sceneCollectionName-v"), id);
        },
        "SetCurrentSceneCollection", R"({"sceneCollectionName":"sceneCollectionName-v"})", true);
    addBuilder(
        "createSceneCollection",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.createSceneCollection(QStringLiteral("sceneCollectionName-v"), id);
        },
        "CreateSceneCollection", R"({"sceneCollectionName":"sceneCollectionName-v"})", true);
    addBuilder(
        "getProfileList",
        [](OBSWebSocketClient &c, const QString &id) { return c.getProfileList(id); },
        "GetProfileList", R"({})", true);
    addBuilder(
        "setCurrentProfile",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setCurrentProfile(QStringLiteral("profileName-v"), id);
        },
        "SetCurrentProfile", R"({"profileName":"profileName-v"})", true);
    addBuilder(
        "createProfile",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.createProfile(QStringLiteral("profileName-v"), id);
        },
        "CreateProfile", R"({"profileName":"profileName-v"})", true);
    addBuilder(
        "removeProfile",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.removeProfile(QStringLiteral("profileName-v"), id);
        },
        "RemoveProfile", R"({"profileName":"profileName-v"})", true);
    addBuilder(
        "getProfileParameter",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getProfileParameter(QStringLiteral("parameterCategory-v"),
                                         QStringLiteral("parameterName-v"), id);
        },
        "GetProfileParameter",
        R"({"parameterCategory":"parameterCategory-v","parameterName":"parameterName-v"})", true);
    addBuilder(
        "setProfileParameter",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setProfileParameter(QStringLiteral("parameterCategory-v"),
                                         QStringLiteral("parameterName-v"),
                                         QStringLiteral("parameterValue-v"), id);
        },
        "SetProfileParameter",
        R"({"parameterCategory":"parameterCategory-v","parameterName":"parameterName-v","parameterValue":"parameterValue-v"})",
        true);
    addBuilder(
        "getVideoSettings",
        [](OBSWebSocketClient &c, const QString &id) { return c.getVideoSettings(id); },
        "GetVideoSettings", R"({})", true);
    // The object is the request data, without a key around it. The row "setVideoSettings passes
    // the object" checks the same with real field names.
    addBuilder(
        "setVideoSettings",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setVideoSettings(
                QJsonObject{{QStringLiteral("k"), QStringLiteral("videoSettings")}}, id);
        },
        "SetVideoSettings", R"({"k":"videoSettings"})", true);
    addBuilder(
        "getStreamServiceSettings",
        [](OBSWebSocketClient &c, const QString &id) { return c.getStreamServiceSettings(id); },
        "GetStreamServiceSettings", R"({})", true);
    addBuilder(
        "setStreamServiceSettings",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setStreamServiceSettings(
                QStringLiteral("streamServiceType-v"),
                QJsonObject{{QStringLiteral("k"), QStringLiteral("streamServiceSettings")}}, id);
        },
        "SetStreamServiceSettings",
        R"({"streamServiceType":"streamServiceType-v","streamServiceSettings":{"k":"streamServiceSettings"}})",
        true);
    addBuilder(
        "getRecordDirectory",
        [](OBSWebSocketClient &c, const QString &id) { return c.getRecordDirectory(id); },
        "GetRecordDirectory", R"({})", true);
    addBuilder(
        "setRecordDirectory",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setRecordDirectory(QStringLiteral("recordDirectory-v"), id);
        },
        "SetRecordDirectory", R"({"recordDirectory":"recordDirectory-v"})", true);
    addBuilder(
        "getSourceActive",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getSourceActive(QStringLiteral("sourceName-v"), id);
        },
        "GetSourceActive", R"({"sourceName":"sourceName-v"})", true);
    // The last three numbers are width, height and quality in that order. What happens to negative
    // ones is covered by the row "getSourceScreenshot negative left out".
    addBuilder(
        "getSourceScreenshot",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getSourceScreenshot(QStringLiteral("sourceName-v"),
                                         QStringLiteral("imageFormat-v"), 3, 4, 5, id);
        },
        "GetSourceScreenshot",
        R"({"sourceName":"sourceName-v","imageFormat":"imageFormat-v","imageWidth":3,"imageHeight":4,"imageCompressionQuality":5})",
        true);
    // Like getSourceScreenshot with a file path after the format, but with another rule for
    // negative numbers; see the rows on -1 and -2 near the end.
    addBuilder(
        "saveSourceScreenshot",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.saveSourceScreenshot(QStringLiteral("sourceName-v"),
                                          QStringLiteral("imageFormat-v"),
                                          QStringLiteral("imageFilePath-v"), 3, 4, 5, id);
        },
        "SaveSourceScreenshot",
        R"({"sourceName":"sourceName-v","imageFormat":"imageFormat-v","imageFilePath":"imageFilePath-v","imageWidth":3,"imageHeight":4,"imageCompressionQuality":5})",
        true);
    addBuilder(
        "getSceneList",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getSceneList(id);
            return QString();
        },
        "GetSceneList", R"({})", false);
    addBuilder(
        "getGroupList",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getGroupList(id);
            return QString();
        },
        "GetGroupList", R"({})", false);
    addBuilder(
        "getCurrentProgramScene",
        [](OBSWebSocketClient &c, const QString &id) { return c.getCurrentProgramScene(id); },
        "GetCurrentProgramScene", R"({})", true);
    addBuilder(
        "setCurrentProgramScene",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setCurrentProgramScene(QStringLiteral("sceneName-v"), id);
        },
        "SetCurrentProgramScene", R"({"sceneName":"sceneName-v"})", true);
    addBuilder(
        "getCurrentPreviewScene",
        [](OBSWebSocketClient &c, const QString &id) { return c.getCurrentPreviewScene(id); },
        "GetCurrentPreviewScene", R"({})", true);
    addBuilder(
        "setCurrentPreviewScene",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setCurrentPreviewScene(QStringLiteral("sceneName-v"), id);
        },
        "SetCurrentPreviewScene", R"({"sceneName":"sceneName-v"})", true);
    addBuilder(
        "createScene",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.createScene(QStringLiteral("sceneName-v"), id);
        },
        "CreateScene", R"({"sceneName":"sceneName-v"})", true);
    addBuilder(
        "removeScene",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.removeScene(QStringLiteral("sceneName-v"), id);
        },
        "RemoveScene", R"({"sceneName":"sceneName-v"})", true);
    addBuilder(
        "setSceneName",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setSceneName(QStringLiteral("sceneName-v"), QStringLiteral("newSceneName-v"),
                                  id);
        },
        "SetSceneName", R"({"sceneName":"sceneName-v","newSceneName":"newSceneName-v"})", true);
    addBuilder(
        "getSceneSceneTransitionOverride",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getSceneSceneTransitionOverride(QStringLiteral("sceneName-v"), id);
        },
        "GetSceneSceneTransitionOverride", R"({"sceneName":"sceneName-v"})", true);
    // The duration is sent here because it is not negative; the two rows near the end cover -1,
    // which is left out, and 0, which is sent.
    addBuilder(
        "setSceneSceneTransitionOverride",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setSceneSceneTransitionOverride(QStringLiteral("sceneName-v"),
                                                     QStringLiteral("transitionName-v"), 3, id);
        },
        "SetSceneSceneTransitionOverride",
        R"({"sceneName":"sceneName-v","transitionName":"transitionName-v","transitionDuration":3})",
        true);
    // The filter is sent because it is not empty. The row "getInputList empty kind" shows that an
    // empty one leaves the key out.
    addBuilder(
        "getInputList",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getInputList(QStringLiteral("inputKind-v"), id);
            return QString();
        },
        "GetInputList", R"({"inputKind":"inputKind-v"})", false);
    // The flag is put into the data when true and left out when false, as the row
    // "getInputKindList false" shows.
    addBuilder(
        "getInputKindList",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getInputKindList(true, id);
            return QString();
        },
        "GetInputKindList", R"({"unversioned":true})", false);
    addBuilder(
        "getSpecialInputs",
        [](OBSWebSocketClient &c, const QString &id) { return c.getSpecialInputs(id); },
        "GetSpecialInputs", R"({})", true);
    // The order of the arguments is scene, name, kind, settings, enabled. The settings key is
    // there because the object has a member; with an empty one it is left out.
    addBuilder(
        "createInput",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.createInput(
                QStringLiteral("sceneName-v"), QStringLiteral("inputName-v"),
                QStringLiteral("inputKind-v"),
                QJsonObject{{QStringLiteral("k"), QStringLiteral("inputSettings")}}, true, id);
        },
        "CreateInput",
        R"({"sceneName":"sceneName-v","inputName":"inputName-v","inputKind":"inputKind-v","inputSettings":{"k":"inputSettings"},"sceneItemEnabled":true})",
        true);
    addBuilder(
        "removeInput",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.removeInput(QStringLiteral("inputName-v"), id);
        },
        "RemoveInput", R"({"inputName":"inputName-v"})", true);
    addBuilder(
        "setInputName",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setInputName(QStringLiteral("inputName-v"), QStringLiteral("newInputName-v"),
                                  id);
        },
        "SetInputName", R"({"inputName":"inputName-v","newInputName":"newInputName-v"})", true);
    addBuilder(
        "getInputDefaultSettings",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getInputDefaultSettings(QStringLiteral("inputKind-v"), id);
        },
        "GetInputDefaultSettings", R"({"inputKind":"inputKind-v"})", true);
    addBuilder(
        "getInputSettings",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getInputSettings(QStringLiteral("inputName-v"), id);
        },
        "GetInputSettings", R"({"inputName":"inputName-v"})", true);
    // The true is the overlay flag, sent under that key beside the settings. The filter and
    // transition settings further down follow the same pattern.
    addBuilder(
        "setInputSettings",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setInputSettings(
                QStringLiteral("inputName-v"),
                QJsonObject{{QStringLiteral("k"), QStringLiteral("inputSettings")}}, true, id);
        },
        "SetInputSettings",
        R"({"inputName":"inputName-v","inputSettings":{"k":"inputSettings"},"overlay":true})",
        true);
    addBuilder(
        "getInputMute",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getInputMute(QStringLiteral("inputName-v"), id);
            return QString();
        },
        "GetInputMute", R"({"inputName":"inputName-v"})", false);
    addBuilder(
        "setInputMute",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setInputMute(QStringLiteral("inputName-v"), true, id);
        },
        "SetInputMute", R"({"inputName":"inputName-v","inputMuted":true})", true);
    addBuilder(
        "toggleInputMute",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.toggleInputMute(QStringLiteral("inputName-v"), id);
        },
        "ToggleInputMute", R"({"inputName":"inputName-v"})", true);
    addBuilder(
        "getInputVolume",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getInputVolume(QStringLiteral("inputName-v"), id);
        },
        "GetInputVolume", R"({"inputName":"inputName-v"})", true);
    // The true picks the decibel key and false the multiplier key; one of the two is sent, not
    // both. 0.5 is exact in binary, so turning the float into a double adds no digits here.
    addBuilder(
        "setInputVolume",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setInputVolume(QStringLiteral("inputName-v"), 0.5f, true, id);
        },
        "SetInputVolume", R"({"inputName":"inputName-v","inputVolumeDb":0.5})", true);
    addBuilder(
        "getInputAudioBalance",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getInputAudioBalance(QStringLiteral("inputName-v"), id);
        },
        "GetInputAudioBalance", R"({"inputName":"inputName-v"})", true);
    // 0.25 is exact in binary too, so the comparison with the parsed JSON is not disturbed by
    // rounding.
    addBuilder(
        "setInputAudioBalance",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setInputAudioBalance(QStringLiteral("inputName-v"), 0.25, id);
        },
        "SetInputAudioBalance", R"({"inputName":"inputName-v","inputAudioBalance":0.25})", true);
    addBuilder(
        "getInputAudioSyncOffset",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getInputAudioSyncOffset(QStringLiteral("inputName-v"), id);
        },
        "GetInputAudioSyncOffset", R"({"inputName":"inputName-v"})", true);
    addBuilder(
        "setInputAudioSyncOffset",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setInputAudioSyncOffset(QStringLiteral("inputName-v"), 3, id);
        },
        "SetInputAudioSyncOffset", R"({"inputName":"inputName-v","inputAudioSyncOffset":3})", true);
    addBuilder(
        "getInputAudioMonitorType",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getInputAudioMonitorType(QStringLiteral("inputName-v"), id);
        },
        "GetInputAudioMonitorType", R"({"inputName":"inputName-v"})", true);
    addBuilder(
        "setInputAudioMonitorType",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setInputAudioMonitorType(QStringLiteral("inputName-v"),
                                              QStringLiteral("monitorType-v"), id);
        },
        "SetInputAudioMonitorType", R"({"inputName":"inputName-v","monitorType":"monitorType-v"})",
        true);
    addBuilder(
        "getInputAudioTracks",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getInputAudioTracks(QStringLiteral("inputName-v"), id);
        },
        "GetInputAudioTracks", R"({"inputName":"inputName-v"})", true);
    addBuilder(
        "setInputAudioTracks",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setInputAudioTracks(
                QStringLiteral("inputName-v"),
                QJsonObject{{QStringLiteral("k"), QStringLiteral("inputAudioTracks")}}, id);
        },
        "SetInputAudioTracks",
        R"({"inputName":"inputName-v","inputAudioTracks":{"k":"inputAudioTracks"}})", true);
    addBuilder(
        "getInputPropertiesListPropertyItems",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getInputPropertiesListPropertyItems(QStringLiteral("inputName-v"),
                                                         QStringLiteral("propertyName-v"), id);
        },
        "GetInputPropertiesListPropertyItems",
        R"({"inputName":"inputName-v","propertyName":"propertyName-v"})", true);
    addBuilder(
        "pressInputPropertiesButton",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.pressInputPropertiesButton(QStringLiteral("inputName-v"),
                                                QStringLiteral("propertyName-v"), id);
        },
        "PressInputPropertiesButton",
        R"({"inputName":"inputName-v","propertyName":"propertyName-v"})", true);
    addBuilder(
        "getTransitionKindList",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getTransitionKindList(id);
            return QString();
        },
        "GetTransitionKindList", R"({})", false);
    addBuilder(
        "getSceneTransitionList",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getSceneTransitionList(id);
            return QString();
        },
        "GetSceneTransitionList", R"({})", false);
    addBuilder(
        "getCurrentSceneTransition",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getCurrentSceneTransition(id);
            return QString();
        },
        "GetCurrentSceneTransition", R"({})", false);
    addBuilder(
        "setCurrentSceneTransition",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setCurrentSceneTransition(QStringLiteral("transitionName-v"), id);
        },
        "SetCurrentSceneTransition", R"({"transitionName":"transitionName-v"})", true);
    addBuilder(
        "setCurrentSceneTransitionDuration",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setCurrentSceneTransitionDuration(3, id);
        },
        "SetCurrentSceneTransitionDuration", R"({"transitionDuration":3})", true);
    addBuilder(
        "setCurrentSceneTransitionSettings",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setCurrentSceneTransitionSettings(
                QJsonObject{{QStringLiteral("k"), QStringLiteral("transitionSettings")}}, true, id);
        },
        "SetCurrentSceneTransitionSettings",
        R"({"transitionSettings":{"k":"transitionSettings"},"overlay":true})", true);
    addBuilder(
        "getCurrentSceneTransitionCursor",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getCurrentSceneTransitionCursor(id);
        },
        "GetCurrentSceneTransitionCursor", R"({})", true);
    addBuilder(
        "triggerStudioModeTransition",
        [](OBSWebSocketClient &c, const QString &id) { return c.triggerStudioModeTransition(id); },
        "TriggerStudioModeTransition", R"({})", true);
    // The true is the release flag. Positions outside 0 to 1 are refused by the client and have a
    // test of their own, tBarPositionOutOfRangeSendsNothing.
    addBuilder(
        "setTBarPosition",
        [](OBSWebSocketClient &c, const QString &id) { return c.setTBarPosition(0.25, true, id); },
        "SetTBarPosition", R"({"position":0.25,"release":true})", true);
    addBuilder(
        "getSourceFilterList",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getSourceFilterList(QStringLiteral("sourceName-v"), id);
        },
        "GetSourceFilterList", R"({"sourceName":"sourceName-v"})", true);
    addBuilder(
        "getSourceFilterDefaultSettings",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getSourceFilterDefaultSettings(QStringLiteral("filterKind-v"), id);
        },
        "GetSourceFilterDefaultSettings", R"({"filterKind":"filterKind-v"})", true);
    addBuilder(
        "createSourceFilter",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.createSourceFilter(
                QStringLiteral("sourceName-v"), QStringLiteral("filterName-v"),
                QStringLiteral("filterKind-v"),
                QJsonObject{{QStringLiteral("k"), QStringLiteral("filterSettings")}}, id);
        },
        "CreateSourceFilter",
        R"({"sourceName":"sourceName-v","filterName":"filterName-v","filterKind":"filterKind-v","filterSettings":{"k":"filterSettings"}})",
        true);
    addBuilder(
        "removeSourceFilter",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.removeSourceFilter(QStringLiteral("sourceName-v"),
                                        QStringLiteral("filterName-v"), id);
        },
        "RemoveSourceFilter", R"({"sourceName":"sourceName-v","filterName":"filterName-v"})", true);
    addBuilder(
        "setSourceFilterName",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setSourceFilterName(QStringLiteral("sourceName-v"),
                                         QStringLiteral("filterName-v"),
                                         QStringLiteral("newFilterName-v"), id);
        },
        "SetSourceFilterName",
        R"({"sourceName":"sourceName-v","filterName":"filterName-v","newFilterName":"newFilterName-v"})",
        true);
    addBuilder(
        "getSourceFilter",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getSourceFilter(QStringLiteral("sourceName-v"), QStringLiteral("filterName-v"),
                                     id);
        },
        "GetSourceFilter", R"({"sourceName":"sourceName-v","filterName":"filterName-v"})", true);
    addBuilder(
        "setSourceFilterIndex",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setSourceFilterIndex(QStringLiteral("sourceName-v"),
                                          QStringLiteral("filterName-v"), 3, id);
        },
        "SetSourceFilterIndex",
        R"({"sourceName":"sourceName-v","filterName":"filterName-v","filterIndex":3})", true);
    addBuilder(
        "setSourceFilterSettings",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setSourceFilterSettings(
                QStringLiteral("sourceName-v"), QStringLiteral("filterName-v"),
                QJsonObject{{QStringLiteral("k"), QStringLiteral("filterSettings")}}, true, id);
        },
        "SetSourceFilterSettings",
        R"({"sourceName":"sourceName-v","filterName":"filterName-v","filterSettings":{"k":"filterSettings"},"overlay":true})",
        true);
    addBuilder(
        "setSourceFilterEnabled",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setSourceFilterEnabled(QStringLiteral("sourceName-v"),
                                            QStringLiteral("filterName-v"), true, id);
        },
        "SetSourceFilterEnabled",
        R"({"sourceName":"sourceName-v","filterName":"filterName-v","filterEnabled":true})", true);
    addBuilder(
        "getSceneItemList",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getSceneItemList(QStringLiteral("sceneName-v"), id);
            return QString();
        },
        "GetSceneItemList", R"({"sceneName":"sceneName-v"})", false);
    addBuilder(
        "getGroupSceneItemList",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getGroupSceneItemList(QStringLiteral("sceneName-v"), id);
            return QString();
        },
        "GetGroupSceneItemList", R"({"sceneName":"sceneName-v"})", false);
    // The 3 is the search offset, not an item id: the id is what this request asks for.
    addBuilder(
        "getSceneItemId",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getSceneItemId(QStringLiteral("sceneName-v"), QStringLiteral("sourceName-v"),
                                    3, id);
        },
        "GetSceneItemId",
        R"({"sceneName":"sceneName-v","sourceName":"sourceName-v","searchOffset":3})", true);
    addBuilder(
        "createSceneItem",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.createSceneItem(QStringLiteral("sceneName-v"), QStringLiteral("sourceName-v"),
                                     true, id);
        },
        "CreateSceneItem",
        R"({"sceneName":"sceneName-v","sourceName":"sourceName-v","sceneItemEnabled":true})", true);
    addBuilder(
        "removeSceneItem",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.removeSceneItem(QStringLiteral("sceneName-v"), 3, id);
        },
        "RemoveSceneItem", R"({"sceneName":"sceneName-v","sceneItemId":3})", true);
    // The first scene is the one the item is taken from, the second the one it goes to. Swapped
    // names would show because the two values differ.
    addBuilder(
        "duplicateSceneItem",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.duplicateSceneItem(QStringLiteral("sceneName-v"), 3,
                                        QStringLiteral("destinationSceneName-v"), id);
        },
        "DuplicateSceneItem",
        R"({"sceneName":"sceneName-v","sceneItemId":3,"destinationSceneName":"destinationSceneName-v"})",
        true);
    addBuilder(
        "getSceneItemTransform",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getSceneItemTransform(QStringLiteral("sceneName-v"), 3, id);
        },
        "GetSceneItemTransform", R"({"sceneName":"sceneName-v","sceneItemId":3})", true);
    addBuilder(
        "setSceneItemTransform",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setSceneItemTransform(
                QStringLiteral("sceneName-v"), 3,
                QJsonObject{{QStringLiteral("k"), QStringLiteral("sceneItemTransform")}}, id);
        },
        "SetSceneItemTransform",
        R"({"sceneName":"sceneName-v","sceneItemId":3,"sceneItemTransform":{"k":"sceneItemTransform"}})",
        true);
    addBuilder(
        "getSceneItemEnabled",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getSceneItemEnabled(QStringLiteral("sceneName-v"), 3, id);
        },
        "GetSceneItemEnabled", R"({"sceneName":"sceneName-v","sceneItemId":3})", true);
    addBuilder(
        "setSceneItemEnabled",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setSceneItemEnabled(QStringLiteral("sceneName-v"), 3, true, id);
        },
        "SetSceneItemEnabled",
        R"({"sceneName":"sceneName-v","sceneItemId":3,"sceneItemEnabled":true})", true);
    addBuilder(
        "getSceneItemLocked",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getSceneItemLocked(QStringLiteral("sceneName-v"), 3, id);
        },
        "GetSceneItemLocked", R"({"sceneName":"sceneName-v","sceneItemId":3})", true);
    addBuilder(
        "setSceneItemLocked",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setSceneItemLocked(QStringLiteral("sceneName-v"), 3, true, id);
        },
        "SetSceneItemLocked",
        R"({"sceneName":"sceneName-v","sceneItemId":3,"sceneItemLocked":true})", true);
    addBuilder(
        "getSceneItemIndex",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getSceneItemIndex(QStringLiteral("sceneName-v"), 3, id);
        },
        "GetSceneItemIndex", R"({"sceneName":"sceneName-v","sceneItemId":3})", true);
    // The first number is the item's id, the second its new index; 3 and 4 tell them apart in the
    // expected data.
    addBuilder(
        "setSceneItemIndex",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setSceneItemIndex(QStringLiteral("sceneName-v"), 3, 4, id);
        },
        "SetSceneItemIndex", R"({"sceneName":"sceneName-v","sceneItemId":3,"sceneItemIndex":4})",
        true);
    addBuilder(
        "getSceneItemBlendMode",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getSceneItemBlendMode(QStringLiteral("sceneName-v"), 3, id);
        },
        "GetSceneItemBlendMode", R"({"sceneName":"sceneName-v","sceneItemId":3})", true);
    addBuilder(
        "setSceneItemBlendMode",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setSceneItemBlendMode(QStringLiteral("sceneName-v"), 3,
                                           QStringLiteral("sceneItemBlendMode-v"), id);
        },
        "SetSceneItemBlendMode",
        R"({"sceneName":"sceneName-v","sceneItemId":3,"sceneItemBlendMode":"sceneItemBlendMode-v"})",
        true);
    addBuilder(
        "getVirtualCamStatus",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getVirtualCamStatus(id);
            return QString();
        },
        "GetVirtualCamStatus", R"({})", false);
    addBuilder(
        "toggleVirtualCam",
        [](OBSWebSocketClient &c, const QString &id) { return c.toggleVirtualCam(id); },
        "ToggleVirtualCam", R"({})", true);
    addBuilder(
        "startVirtualCam",
        [](OBSWebSocketClient &c, const QString &id) { return c.startVirtualCam(id); },
        "StartVirtualCam", R"({})", true);
    addBuilder(
        "stopVirtualCam",
        [](OBSWebSocketClient &c, const QString &id) { return c.stopVirtualCam(id); },
        "StopVirtualCam", R"({})", true);
    addBuilder(
        "getReplayBufferStatus",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getReplayBufferStatus(id);
            return QString();
        },
        "GetReplayBufferStatus", R"({})", false);
    addBuilder(
        "toggleReplayBuffer",
        [](OBSWebSocketClient &c, const QString &id) { return c.toggleReplayBuffer(id); },
        "ToggleReplayBuffer", R"({})", true);
    addBuilder(
        "startReplayBuffer",
        [](OBSWebSocketClient &c, const QString &id) { return c.startReplayBuffer(id); },
        "StartReplayBuffer", R"({})", true);
    addBuilder(
        "stopReplayBuffer",
        [](OBSWebSocketClient &c, const QString &id) { return c.stopReplayBuffer(id); },
        "StopReplayBuffer", R"({})", true);
    addBuilder(
        "saveReplayBuffer",
        [](OBSWebSocketClient &c, const QString &id) { return c.saveReplayBuffer(id); },
        "SaveReplayBuffer", R"({})", true);
    addBuilder(
        "getLastReplayBufferReplay",
        [](OBSWebSocketClient &c, const QString &id) { return c.getLastReplayBufferReplay(id); },
        "GetLastReplayBufferReplay", R"({})", true);
    addBuilder(
        "getOutputList",
        [](OBSWebSocketClient &c, const QString &id) { return c.getOutputList(id); },
        "GetOutputList", R"({})", true);
    addBuilder(
        "getOutputStatus",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getOutputStatus(QStringLiteral("outputName-v"), id);
        },
        "GetOutputStatus", R"({"outputName":"outputName-v"})", true);
    addBuilder(
        "toggleOutput",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.toggleOutput(QStringLiteral("outputName-v"), id);
        },
        "ToggleOutput", R"({"outputName":"outputName-v"})", true);
    addBuilder(
        "startOutput",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.startOutput(QStringLiteral("outputName-v"), id);
        },
        "StartOutput", R"({"outputName":"outputName-v"})", true);
    addBuilder(
        "stopOutput",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.stopOutput(QStringLiteral("outputName-v"), id);
        },
        "StopOutput", R"({"outputName":"outputName-v"})", true);
    addBuilder(
        "getOutputSettings",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getOutputSettings(QStringLiteral("outputName-v"), id);
        },
        "GetOutputSettings", R"({"outputName":"outputName-v"})", true);
    addBuilder(
        "setOutputSettings",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setOutputSettings(
                QStringLiteral("outputName-v"),
                QJsonObject{{QStringLiteral("k"), QStringLiteral("outputSettings")}}, id);
        },
        "SetOutputSettings",
        R"({"outputName":"outputName-v","outputSettings":{"k":"outputSettings"}})", true);
    addBuilder(
        "getStreamStatus",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getStreamStatus(id);
            return QString();
        },
        "GetStreamStatus", R"({})", false);
    addBuilder(
        "toggleStream", [](OBSWebSocketClient &c, const QString &id) { return c.toggleStream(id); },
        "ToggleStream", R"({})", true);
    addBuilder(
        "startStream", [](OBSWebSocketClient &c, const QString &id) { return c.startStream(id); },
        "StartStream", R"({})", true);
    addBuilder(
        "stopStream", [](OBSWebSocketClient &c, const QString &id) { return c.stopStream(id); },
        "StopStream", R"({})", true);
    addBuilder(
        "sendStreamCaption",
        [](OBSWebSocketClient &c, const QString &id) { return c.sendStreamCaption(id); },
        "SendStreamCaption", R"({})", true);
    addBuilder(
        "getRecordStatus",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getRecordStatus(id);
            return QString();
        },
        "GetRecordStatus", R"({})", false);
    addBuilder(
        "toggleRecord", [](OBSWebSocketClient &c, const QString &id) { return c.toggleRecord(id); },
        "ToggleRecord", R"({})", true);
    addBuilder(
        "startRecord", [](OBSWebSocketClient &c, const QString &id) { return c.startRecord(id); },
        "StartRecord", R"({})", true);
    addBuilder(
        "stopRecord", [](OBSWebSocketClient &c, const QString &id) { return c.stopRecord(id); },
        "StopRecord", R"({})", true);
    addBuilder(
        "toggleRecordPause",
        [](OBSWebSocketClient &c, const QString &id) { return c.toggleRecordPause(id); },
        "ToggleRecordPause", R"({})", true);
    addBuilder(
        "pauseRecord", [](OBSWebSocketClient &c, const QString &id) { return c.pauseRecord(id); },
        "PauseRecord", R"({})", true);
    addBuilder(
        "resumeRecord", [](OBSWebSocketClient &c, const QString &id) { return c.resumeRecord(id); },
        "ResumeRecord", R"({})", true);
    addBuilder(
        "getMediaInputStatus",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getMediaInputStatus(QStringLiteral("inputName-v"), id);
        },
        "GetMediaInputStatus", R"({"inputName":"inputName-v"})", true);
    // Sets the position itself under mediaCursor, while the next row moves it by an amount under
    // mediaCursorOffset. With the same number 3 in both rows, request type and key are what tells
    // them apart.
    addBuilder(
        "setMediaInputCursor",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setMediaInputCursor(QStringLiteral("inputName-v"), 3, id);
        },
        "SetMediaInputCursor", R"({"inputName":"inputName-v","mediaCursor":3})", true);
    addBuilder(
        "offsetMediaInputCursor",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.offsetMediaInputCursor(QStringLiteral("inputName-v"), 3, id);
        },
        "OffsetMediaInputCursor", R"({"inputName":"inputName-v","mediaCursorOffset":3})", true);
    addBuilder(
        "triggerMediaInputAction",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.triggerMediaInputAction(QStringLiteral("inputName-v"),
                                             QStringLiteral("mediaAction-v"), id);
        },
        "TriggerMediaInputAction", R"({"inputName":"inputName-v","mediaAction":"mediaAction-v"})",
        true);
    addBuilder(
        "getStudioModeEnabled",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getStudioModeEnabled(id);
            return QString();
        },
        "GetStudioModeEnabled", R"({})", false);
    addBuilder(
        "setStudioModeEnabled",
        [](OBSWebSocketClient &c, const QString &id) { return c.setStudioModeEnabled(true, id); },
        "SetStudioModeEnabled", R"({"studioModeEnabled":true})", true);
    addBuilder(
        "openInputPropertiesDialog",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.openInputPropertiesDialog(QStringLiteral("inputName-v"), id);
        },
        "OpenInputPropertiesDialog", R"({"inputName":"inputName-v"})", true);
    addBuilder(
        "openInputFiltersDialog",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.openInputFiltersDialog(QStringLiteral("inputName-v"), id);
        },
        "OpenInputFiltersDialog", R"({"inputName":"inputName-v"})", true);
    addBuilder(
        "openInputInteractDialog",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.openInputInteractDialog(QStringLiteral("inputName-v"), id);
        },
        "OpenInputInteractDialog", R"({"inputName":"inputName-v"})", true);
    addBuilder(
        "getMonitorList",
        [](OBSWebSocketClient &c, const QString &id) { return c.getMonitorList(id); },
        "GetMonitorList", R"({})", true);
    // The index follows the geometry here as in openSourceProjector. Neither is left out when it
    // is empty or -1; the row "openSourceProjector empty geometry" shows that for the source
    // projector.
    addBuilder(
        "openVideoMixProjector",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.openVideoMixProjector(QStringLiteral("videoMixType-v"),
                                           QStringLiteral("projectorGeometry-v"), 3, id);
        },
        "OpenVideoMixProjector",
        R"({"videoMixType":"videoMixType-v","projectorGeometry":"projectorGeometry-v","monitorIndex":3})",
        true);
    addBuilder(
        "openSourceProjector",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.openSourceProjector(QStringLiteral("sourceName-v"),
                                         QStringLiteral("projectorGeometry-v"), 3, id);
        },
        "OpenSourceProjector",
        R"({"sourceName":"sourceName-v","projectorGeometry":"projectorGeometry-v","monitorIndex":3})",
        true);

    // The rules that leave keys out or shape the data otherwise.
    addBuilder(
        "saveSourceScreenshot all -1",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.saveSourceScreenshot("S", "png", "/tmp/a.png", -1, -1, -1, id);
        },
        "SaveSourceScreenshot",
        R"({"sourceName":"S","imageFormat":"png","imageFilePath":"/tmp/a.png"})", true);
    // In this call -1 alone means "not given": the width of -2 is sent as it is, the height of -1
    // is left out and the quality of 0 is sent.
    addBuilder(
        "saveSourceScreenshot -2 sent",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.saveSourceScreenshot("S", "png", "/tmp/a.png", -2, -1, 0, id);
        },
        "SaveSourceScreenshot",
        R"({"sourceName":"S","imageFormat":"png","imageFilePath":"/tmp/a.png","imageWidth":-2,"imageCompressionQuality":0})",
        true);
    // In this call each negative number means "not given", unlike in saveSourceScreenshot: -2 and
    // -1 are left out here, while the height of 0 is sent.
    addBuilder(
        "getSourceScreenshot negative left out",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.getSourceScreenshot("S", "jpg", -2, 0, -1, id);
        },
        "GetSourceScreenshot", R"({"sourceName":"S","imageFormat":"jpg","imageHeight":0})", true);
    // An empty kind asks for the inputs of whatever kind, so the key has to be missing; sent as an
    // empty text it would be a filter.
    addBuilder(
        "getInputList empty kind",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getInputList(QString(), id);
            return QString();
        },
        "GetInputList", R"({})", false);
    addBuilder(
        "getInputKindList false",
        [](OBSWebSocketClient &c, const QString &id) {
            std::ignore = c.getInputKindList(false, id);
            return QString();
        },
        "GetInputKindList", R"({})", false);
    // Empty settings are left out here, while createSourceFilter sends them as {}. The false for
    // enabled is sent and not taken as missing.
    addBuilder(
        "createInput without settings",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.createInput("S", "I", "k", QJsonObject(), false, id);
        },
        "CreateInput",
        R"({"sceneName":"S","inputName":"I","inputKind":"k","sceneItemEnabled":false})", true);
    // 0.1 has no exact binary form. The nearest float, widened to a double, is
    // 0.10000000149011612, and that number goes out; an expected 0.1 would not be equal to it.
    addBuilder(
        "setInputVolume multiplier widened",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setInputVolume("I", 0.1f, false, id);
        },
        "SetInputVolume", R"({"inputName":"I","inputVolumeMul":0.10000000149011612})", true);
    // The empty transition name is sent as an empty text and just the duration of -1 is left out,
    // so the two arguments follow different rules.
    addBuilder(
        "setSceneSceneTransitionOverride no duration",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setSceneSceneTransitionOverride("S", "", -1, id);
        },
        "SetSceneSceneTransitionOverride", R"({"sceneName":"S","transitionName":""})", true);
    // 0 is a real duration and has to be sent; a check for "greater than 0" in place of "not
    // negative" would fail this row.
    addBuilder(
        "setSceneSceneTransitionOverride duration 0",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setSceneSceneTransitionOverride("S", "Fade", 0, id);
        },
        "SetSceneSceneTransitionOverride",
        R"({"sceneName":"S","transitionName":"Fade","transitionDuration":0})", true);
    // Both zeros are sent. The call does not treat 0 as a missing value.
    addBuilder(
        "sleep zeros", [](OBSWebSocketClient &c, const QString &id) { return c.sleep(0, 0, id); },
        "Sleep", R"({"sleepMillis":0,"sleepFrames":0})", true);
    addBuilder(
        "setVideoSettings passes the object",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setVideoSettings(QJsonObject{{"fpsNumerator", 60}, {"baseWidth", 1920}}, id);
        },
        "SetVideoSettings", R"({"fpsNumerator":60,"baseWidth":1920})", true);
    // The lower end belongs to the allowed range, and 1 in the next row is the upper end. The
    // expected 0 equals the 0.0 that was passed, since JSON has one kind of number.
    addBuilder(
        "setTBarPosition 0",
        [](OBSWebSocketClient &c, const QString &id) { return c.setTBarPosition(0.0, false, id); },
        "SetTBarPosition", R"({"position":0,"release":false})", true);
    addBuilder(
        "setTBarPosition 1",
        [](OBSWebSocketClient &c, const QString &id) { return c.setTBarPosition(1.0, true, id); },
        "SetTBarPosition", R"({"position":1,"release":true})", true);
    // No check on this side: the negative number goes to OBS as it is, in contrast to the duration
    // of setSceneSceneTransitionOverride.
    addBuilder(
        "setCurrentSceneTransitionDuration negative",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setCurrentSceneTransitionDuration(-5, id);
        },
        "SetCurrentSceneTransitionDuration", R"({"transitionDuration":-5})", true);
    // The empty object stays in the request as {}, which differs from createInput, where it is
    // left out.
    addBuilder(
        "createSourceFilter empty settings",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.createSourceFilter("S", "F", "k", QJsonObject(), id);
        },
        "CreateSourceFilter",
        R"({"sourceName":"S","filterName":"F","filterKind":"k","filterSettings":{}})", true);
    // Empty text and -1 are passed on unchanged, so here -1 does not mean that the key is left
    // out.
    addBuilder(
        "openSourceProjector empty geometry",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.openSourceProjector("S", "", -1, id);
        },
        "OpenSourceProjector", R"({"sourceName":"S","projectorGeometry":"","monitorIndex":-1})",
        true);
    // The counterpart to the earlier row with true: a false flag has to be sent, since leaving it
    // out would lose the order to hide the item.
    addBuilder(
        "setSceneItemEnabled",
        [](OBSWebSocketClient &c, const QString &id) {
            return c.setSceneItemEnabled("S", 7, false, id);
        },
        "SetSceneItemEnabled", R"({"sceneName":"S","sceneItemId":7,"sceneItemEnabled":false})",
        true);
    // builders() recognizes this row by its name and then passes an empty id, so the name has to
    // be changed in both places. The lambda ignores its id parameter for the same reason.
    addBuilder(
        "empty request id",
        [](OBSWebSocketClient &c, const QString &) { return c.toggleRecord(QString()); },
        "ToggleRecord", R"({})", true);
}

// Runs one row twice: on a client without a connection, where nothing may come back, and on a
// connected one, where the single message that the server receives is taken apart.
void TestObsClient::builders()
{
    QFETCH(Builder, builder);
    QFETCH(QString, requestType);
    QFETCH(QString, requestData);
    QFETCH(bool, returnsId);
    const bool emptyId = QByteArray(QTest::currentDataTag()) == "empty request id";
    // The tag makes the id different from row to row, for example "id-getVersion", so a message
    // left over from another row could not pass for this one.
    const QString id = emptyId ? QString() : QStringLiteral("id-") + QTest::currentDataTag();

    // Not connected: nothing is written and the id is not returned.
    {
        OBSWebSocketClient idle;
        // The text says that the WebSocket is not connected to the server. It is compared
        // literally and has to appear, so the refused call is also checked for being logged.
        QTest::ignoreMessage(
            QtCriticalMsg, QString::fromUtf8("Websocket 没有连接到服务器！").toUtf8().constData());
        // The empty text is how a caller learns that nothing was sent. In rows with returnsId
        // false the function returns an empty text in any case, so there the log line is the
        // actual check.
        QCOMPARE(builder(idle, id), QString());
    }

    // QTest calls this function once per row. The static pointer keeps one identified connection
    // for the whole table, which saves a handshake per row.
    static Link *link = nullptr;
    if (!link) {
        link = new Link;
        QVERIFY(link->open());
    }
    // Removes the Identify of the handshake or the request of the row before, so the message
    // counted below is this row's.
    link->standIn->received.clear();
    const QString returned = builder(*link->client, id);
    QCOMPARE(returned, returnsId ? id : QString());
    QTRY_COMPARE_WITH_TIMEOUT(link->standIn->received.size(), 1, 30000);
    QJsonObject d = link->standIn->received.first();
    // Op 6 is a request. It is removed afterwards, so the list of keys that follows is that of the
    // d object alone.
    QCOMPARE(d.value("op").toInt(), 6);
    d.remove("op");
    // The three keys are present in each request, requestData also when it is empty and requestId
    // also when the id is.
    QCOMPARE(d.keys(), (QStringList{"requestData", "requestId", "requestType"}));
    QCOMPARE(d.value("requestType").toString(), requestType);
    // toString() of a missing value is an empty text and would equal the empty id of the last row.
    // This check makes sure that the key really holds a text.
    QVERIFY(d.value("requestId").isString());
    QCOMPARE(d.value("requestId").toString(), id);
    // Objects are compared by content, so the order of the keys in the table does not matter,
    // while a key too many or too few does.
    QCOMPARE(d.value("requestData").toObject(), parseObject(requestData));
}

void TestObsClient::tBarPositionOutOfRangeSendsNothing()
{
    Link link;
    QVERIFY(link.open());
    link.standIn->received.clear();
    // NaN is in the list because each ordered comparison with it is false. A check written as
    // "below 0 or above 1" would let it through; one written as "not within 0 to 1" stops it.
    for (const double position : {1.5, -0.25, std::nan("")}) {
        // Announced inside the loop because one announcement covers one message, and each of the
        // three calls has to log its own.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("setTBarPosition"));
        QCOMPARE(link.client->setTBarPosition(position, true, "x"), QString());
    }
    // A request sent afterwards is the first the server sees.
    std::ignore = link.client->getStats("after");
    // Requests arrive in order. If one of the refused positions had been sent, it would be the
    // first entry in place of GetStats, so no timed wait is needed to show that nothing came.
    QTRY_COMPARE_WITH_TIMEOUT(link.standIn->received.size(), 1, 30000);
    QCOMPARE(link.standIn->received.first().value("requestType").toString(), "GetStats");
}

namespace {

// Builds a reply (op 7) whose status is success. With a null pointer the responseData key is
// missing altogether, which is not the same as an empty object. Rows that need a failed status
// call frame() directly.
QString reply(const QString &type, const QString &id, const char *responseData)
{
    QJsonObject d{{"requestType", type},
                  {"requestId", id},
                  {"requestStatus", QJsonObject{{"result", true}, {"code", 100}}}};
    if (responseData)
        d.insert("responseData", parseObject(QString::fromUtf8(responseData)));
    return frame(7, d);
}

// Builds an event (op 5). A null pointer leaves eventData out. The intent is 1 for whatever type,
// so the rows do not depend on it.
QString eventFrame(const QString &type, const char *eventData)
{
    QJsonObject d{{"eventType", type}, {"eventIntent", 1}};
    if (eventData)
        d.insert("eventData", parseObject(QString::fromUtf8(eventData)));
    return frame(5, d);
}

// Log lines of this process that tell of dropped frames.
void collectDroppedLogs(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains("dropped a message from OBS Studio"))
        g_collectedLogs.append(text);
    // Collected lines are passed on too, so they still appear in the test's output.
    g_previousHandler(type, context, text);
}

} // namespace

// Each row holds the frames to send and the trace lines they have to cause. An empty list of lines
// says that the frame must be dropped without a signal.
void TestObsClient::replies_data()
{
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("expected");
    // Wraps the single text of a row in a list, since deliver() takes several frames.
    const auto row = [](const char *name, const QString &text, const QStringList &expected) {
        QTest::addRow("%s", name) << QStringList{text} << expected;
    };
    row("GetVersion", reply("GetVersion", "r", R"({"obsVersion":"29.0.2","rpcVersion":1})"),
        {"sigGetVersion(r,29.0.2)"});
    row("GetRecordDirectory",
        reply("GetRecordDirectory", "r", R"({"recordDirectory":"/home/u/Videos"})"),
        {"sigGetRecordDirectory(r,/home/u/Videos)"});
    // 3000000000 is above 2147483647, the largest signed 32-bit number, and 5000000000 is above
    // 4294967295, the largest unsigned one. Either would come out changed if it passed through a
    // 32-bit integer.
    row("GetStreamStatus past 32 bits",
        reply("GetStreamStatus", "r",
              R"({"outputActive":true,"outputBytes":3000000000,"outputDuration":5000000000})"),
        {"sigGetStreamStatus(r,true/3000000000/5000000000)"});
    // Two things are missing on purpose: the empty id has to stay empty, and the duration that is
    // not in the data has to come out as 0.
    row("GetRecordStatus",
        reply("GetRecordStatus", "", R"({"outputActive":false,"outputBytes":12})"),
        {"sigGetRecordStatus(,false/12/0)"});
    // No responseData at all: the signal still comes, with false, so a listener waiting for this
    // reply is not left without an answer.
    row("GetReplayBufferStatus failed", reply("GetReplayBufferStatus", "r", nullptr),
        {"sigGetReplayBufferStatus(r,false)"});
    row("GetVirtualCamStatus", reply("GetVirtualCamStatus", "r", R"({"outputActive":true})"),
        {"sigGetVirtualCamStatus(r,true)"});
    row("GetStudioModeEnabled", reply("GetStudioModeEnabled", "r", R"({"studioModeEnabled":true})"),
        {"sigGetStudioModeEnabled(r,true)"});
    // An entry that is not a text becomes an empty one and is not skipped: ["A",3,"C"] gives
    // [A||C], so the positions of the others stay the same.
    row("GetSceneCollectionList number kept as empty",
        reply("GetSceneCollectionList", "r",
              R"({"currentSceneCollectionName":"A","sceneCollections":["A",3,"C"]})"),
        {"sigGetSceneCollectionList(r,A,[A||C])"});
    row("GetSceneList",
        reply(
            "GetSceneList", "r",
            R"({"currentProgramSceneName":"Main","scenes":[{"sceneName":"Main"},{"sceneName":"B"}]})"),
        {"sigGetSceneList(r,Main/2/0)"});
    // An empty list is a valid answer and has to be reported; it must not be confused with a list
    // that is missing or mistyped.
    row("GetSceneItemList empty", reply("GetSceneItemList", "q", R"({"sceneItems":[]})"),
        {"sigGetSceneItemList(q,[])"});
    // The 5 is not an object and becomes {}, so the list keeps its length. The keys of the first
    // item come out sorted, whatever their order in the reply.
    row("GetGroupSceneItemList",
        reply("GetGroupSceneItemList", "q",
              R"({"sceneItems":[{"sourceName":"Cam","sceneItemId":2},5]})"),
        {R"(sigGetGroupSceneItemList(q,[{"sceneItemId":2,"sourceName":"Cam"},{}]))"});
    row("GetInputList",
        reply("GetInputList", "r", R"({"inputs":[{"inputName":"Mic"},{"inputName":"Desk"}]})"),
        {"sigGetInputList(r,[Mic|Desk])"});
    // A real failure: the status says false and there is no data. The signal arrives with the
    // request's id and false as the value.
    row("GetInputMute failed",
        frame(7, QJsonObject{{"requestType", "GetInputMute"},
                             {"requestId", "m"},
                             {"requestStatus", QJsonObject{{"result", false}, {"code", 600}}}}),
        {"sigGetInputMute(m,false)"});
    row("GetGroupList", reply("GetGroupList", "r", R"({"groups":["G1","G2"]})"),
        {"sigGetGroupList(r,[G1|G2])"});
    row("GetInputKindList", reply("GetInputKindList", "r", R"({"inputKinds":["ffmpeg_source"]})"),
        {"sigGetInputKindList(r,[ffmpeg_source])"});
    row("GetTransitionKindList",
        reply("GetTransitionKindList", "r",
              R"({"transitionKinds":["fade_transition","cut_transition"]})"),
        {"sigGetTransitionKindList(r,[fade_transition|cut_transition])"});
    row("GetSceneTransitionList",
        reply(
            "GetSceneTransitionList", "r",
            R"({"currentSceneTransitionName":"Fade","transitions":[{"transitionName":"Fade"},{"transitionName":"Cut"}]})"),
        {"sigGetSceneTransitionList(r,Fade/2)"});
    row("GetCurrentSceneTransition",
        reply("GetCurrentSceneTransition", "r",
              R"({"transitionName":"Cut","transitionDuration":300})"),
        {"sigGetCurrentSceneTransition(r,Cut)"});
    // Op 6 is what a client sends, yet a frame with it is decoded like a reply. This one also has
    // no requestStatus, so the status is not required.
    row("op 6 is decoded too",
        frame(6, QJsonObject{{"requestType", "GetGroupList"},
                             {"requestId", "r6"},
                             {"responseData", QJsonObject{{"groups", QJsonArray{"G"}}}}}),
        {"sigGetGroupList(r6,[G])"});
    // A missing id is read as an empty one. An id of the wrong type is another matter and drops
    // the reply, as a later row shows.
    row("no requestId",
        frame(7, QJsonObject{{"requestType", "GetStudioModeEnabled"},
                             {"responseData", QJsonObject{{"studioModeEnabled", false}}}}),
        {"sigGetStudioModeEnabled(,false)"});
    // Replies to requests that just change something have no signal of their own, even if they
    // report success.
    row("action reply", reply("SetCurrentProgramScene", "r", nullptr), {});
    // Type names are compared with their letter case; a reply that differs in it is not
    // recognized.
    row("other letter case", reply("getversion", "r", R"({"obsVersion":"29"})"), {});
    // From here on fields are present but of the wrong type. Missing fields get a default in the
    // rows above, whereas a mistyped one drops the whole reply without a signal.
    row("requestType a number", frame(7, QJsonObject{{"requestType", 7}, {"requestId", "r"}}), {});
    row("requestId a number",
        frame(7, QJsonObject{{"requestType", "GetGroupList"}, {"requestId", 4}}), {});
    row("responseData an array",
        frame(7, QJsonObject{{"requestType", "GetGroupList"},
                             {"requestId", "r"},
                             {"responseData", QJsonArray{1}}}),
        {});
    row("field of the wrong type", reply("GetInputMute", "m", R"({"inputMuted":"yes"})"), {});
    row("list of the wrong type", reply("GetSceneItemList", "q", R"({"sceneItems":{"a":1}})"), {});
}

// Sends the row's frames over one shared connection and compares the signals they cause, in order,
// with the expected lines.
void TestObsClient::replies()
{
    QFETCH(QStringList, frames);
    QFETCH(QStringList, expected);
    static Link *link = nullptr;
    if (!link) {
        link = new Link;
        QVERIFY(link->open());
    }
    // Made anew for each row on the shared client, so it holds the signals of this row and nothing
    // from before.
    ObsSignalTrace trace(link->client.get());
    QVERIFY(link->deliver(frames));
    QStringList lines = trace.lines();
    // The sentinel's line has to be the last one. Taking it off leaves what the row's own frames
    // caused, which may be nothing.
    QCOMPARE(lines.takeLast(), kSentinelLine);
    QCOMPARE(lines, expected);
}

// Same layout as replies_data(). After the known events come types that are dropped, events with
// faulty fields and texts that are no messages at all; those expect an empty list.
void TestObsClient::events_data()
{
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("expected");
    const auto row = [](const char *name, const QString &text, const QStringList &expected) {
        QTest::addRow("%s", name) << QStringList{text} << expected;
    };
    row("ExitStarted", eventFrame("ExitStarted", nullptr), {"sigExitStarted()"});
    row("CurrentSceneCollectionChanging",
        eventFrame("CurrentSceneCollectionChanging", R"({"sceneCollectionName":"C"})"),
        {"sigCurrentSceneCollectionChanging(C)"});
    row("CurrentSceneCollectionChanged",
        eventFrame("CurrentSceneCollectionChanged", R"({"sceneCollectionName":"C"})"),
        {"sigCurrentSceneCollectionChanged(C)"});
    // As in the replies, an entry that is not a text is kept as an empty one: ["A",1] gives [A|].
    row("SceneCollectionListChanged number kept",
        eventFrame("SceneCollectionListChanged", R"({"sceneCollections":["A",1]})"),
        {"sigSceneCollectionListChanged([A|])"});
    row("SceneCreated", eventFrame("SceneCreated", R"({"isGroup":true,"sceneName":"G"})"),
        {"sigSceneCreated(true,G)"});
    // Without data the event is still reported, with false and an empty name as defaults.
    row("SceneCreated without data", eventFrame("SceneCreated", nullptr),
        {"sigSceneCreated(false,)"});
    row("SceneRemoved", eventFrame("SceneRemoved", R"({"isGroup":false,"sceneName":"S"})"),
        {"sigSceneRemoved(false,S)"});
    // The signal passes the old name first, then the new one. sigInputNameChanged has the opposite
    // order, so the two must not be connected to a slot in the same way.
    row("SceneNameChanged old first",
        eventFrame("SceneNameChanged", R"({"oldSceneName":"Old","sceneName":"New"})"),
        {"sigSceneNameChanged(Old,New)"});
    row("CurrentProgramSceneChanged",
        eventFrame("CurrentProgramSceneChanged", R"({"sceneName":"P"})"),
        {"sigCurrentProgramSceneChanged(P)"});
    row("CurrentPreviewSceneChanged",
        eventFrame("CurrentPreviewSceneChanged", R"({"sceneName":"V"})"),
        {"sigCurrenePreviewSceneChanged(V)"});
    row("SceneListChanged", eventFrame("SceneListChanged", R"({"scenes":[{"sceneName":"A"}]})"),
        {R"(sigSceneListChanged([{"sceneName":"A"}]))"});
    // The signal hands over the whole data object, so fields unknown to the client, like extra
    // here, reach the listener.
    row("InputCreated keeps every member",
        eventFrame("InputCreated", R"({"inputName":"Mic","extra":5})"),
        {R"(sigInputCreated({"extra":5,"inputName":"Mic"}))"});
    row("InputRemoved", eventFrame("InputRemoved", R"({"inputName":"Mic"})"),
        {"sigInputRemoved(Mic)"});
    // New name first, then the old one: the reverse of sigSceneNameChanged.
    row("InputNameChanged new first",
        eventFrame("InputNameChanged", R"({"oldInputName":"Old","inputName":"New"})"),
        {"sigInputNameChanged(New,Old)"});
    row("InputMuteStateChanged",
        eventFrame("InputMuteStateChanged", R"({"inputMuted":true,"inputName":"Mic"})"),
        {"sigInputMuteStateChanged(true,Mic)"});
    // The decibel value of a silent input is null. That is not treated as a wrong type but read as
    // 0, so a listener has to go by the multiplier to tell silence from 0 dB.
    row("InputVolumeChanged muted volume is null",
        eventFrame("InputVolumeChanged",
                   R"({"inputName":"Mic","inputVolumeDb":null,"inputVolumeMul":0})"),
        {"sigInputVolumeChanged(Mic,0,0)"});
    row("InputVolumeChanged",
        eventFrame("InputVolumeChanged",
                   R"({"inputName":"Mic","inputVolumeDb":-6.5,"inputVolumeMul":0.5})"),
        {"sigInputVolumeChanged(Mic,-6.5,0.5)"});
    row("InputAudioSyncOffsetChanged",
        eventFrame("InputAudioSyncOffsetChanged",
                   R"({"inputAudioSyncOffset":-20,"inputName":"Mic"})"),
        {"sigInputAudioSyncOffsetChanged(-20,Mic)"});
    row("InputAudioTracksChanged",
        eventFrame("InputAudioTracksChanged",
                   R"({"inputAudioTracks":{"1":true},"inputName":"Mic"})"),
        {R"(sigInputAudioTracksChanged({"1":true},Mic))"});
    row("InputAudioMonitorTypeChanged",
        eventFrame("InputAudioMonitorTypeChanged",
                   R"({"inputName":"Mic","monitorType":"OBS_MONITORING_TYPE_NONE"})"),
        {"sigInputAudioMonitorTypeChanged(Mic,OBS_MONITORING_TYPE_NONE)"});
    row("Stream started",
        eventFrame("StreamStateChanged", R"({"outputState":"OBS_WEBSOCKET_OUTPUT_STARTED"})"),
        {"sigOBSStreamStateChanged(true)"});
    // A stream that has reconnected is running again and is reported like a started one.
    row("Stream reconnected",
        eventFrame("StreamStateChanged", R"({"outputState":"OBS_WEBSOCKET_OUTPUT_RECONNECTED"})"),
        {"sigOBSStreamStateChanged(true)"});
    row("Stream stopped",
        eventFrame("StreamStateChanged", R"({"outputState":"OBS_WEBSOCKET_OUTPUT_STOPPED"})"),
        {"sigOBSStreamStateChanged(false)"});
    // Passing states such as "starting" cause no signal; listeners hear of a stream once it has
    // started or stopped.
    row("Stream starting",
        eventFrame("StreamStateChanged", R"({"outputState":"OBS_WEBSOCKET_OUTPUT_STARTING"})"), {});
    // Without a state there is nothing to report. Unlike a missing scene name, it does not fall
    // back to a default.
    row("Stream without state", eventFrame("StreamStateChanged", nullptr), {});
    row("Record started",
        eventFrame("RecordStateChanged",
                   R"({"outputActive":true,"outputState":"OBS_WEBSOCKET_OUTPUT_STARTED"})"),
        {"sigOBSRecordStateChanged(true)"});
    // The end of a recording also ends a pause, so two signals follow from one event. Their order
    // is part of the check: first the recording, then the pause.
    row("Record stopped: record, then pause",
        eventFrame(
            "RecordStateChanged",
            R"({"outputActive":false,"outputState":"OBS_WEBSOCKET_OUTPUT_STOPPED","outputPath":null})"),
        {"sigOBSRecordStateChanged(false)", "sigOBSPauseStateChanged(false)"});
    row("Record paused",
        eventFrame("RecordStateChanged", R"({"outputState":"OBS_WEBSOCKET_OUTPUT_PAUSED"})"),
        {"sigOBSPauseStateChanged(true)"});
    row("Record resumed",
        eventFrame("RecordStateChanged", R"({"outputState":"OBS_WEBSOCKET_OUTPUT_RESUMED"})"),
        {"sigOBSPauseStateChanged(false)"});
    // For recordings this state is ignored, whereas the stream takes it as started.
    row("Record reconnected",
        eventFrame("RecordStateChanged", R"({"outputState":"OBS_WEBSOCKET_OUTPUT_RECONNECTED"})"),
        {});
    row("ReplayBuffer started",
        eventFrame("ReplayBufferStateChanged", R"({"outputState":"OBS_WEBSOCKET_OUTPUT_STARTED"})"),
        {"sigOBSReplayBufferStateChanged(true)"});
    row("ReplayBuffer stopped",
        eventFrame("ReplayBufferStateChanged", R"({"outputState":"OBS_WEBSOCKET_OUTPUT_STOPPED"})"),
        {"sigOBSReplayBufferStateChanged(false)"});
    row("Virtualcam started",
        eventFrame("VirtualcamStateChanged", R"({"outputState":"OBS_WEBSOCKET_OUTPUT_STARTED"})"),
        {"sigOBSVirtualcamStateChanged(true)"});
    row("Virtualcam stopped",
        eventFrame("VirtualcamStateChanged", R"({"outputState":"OBS_WEBSOCKET_OUTPUT_STOPPED"})"),
        {"sigOBSVirtualcamStateChanged(false)"});
    row("SceneItemCreated",
        eventFrame("SceneItemCreated",
                   R"({"sceneItemId":4,"sceneItemIndex":1,"sceneName":"S","sourceName":"Cam"})"),
        {"sigSceneItemCreated(4,1,S,Cam)"});
    row("SceneItemRemoved",
        eventFrame("SceneItemRemoved", R"({"sceneItemId":4,"sceneName":"S","sourceName":"Cam"})"),
        {"sigSceneItemRemoved(4,S,Cam)"});
    // The items are passed on as objects with their fields unchanged, and the scene name comes
    // after the list.
    row("SceneItemListReindexed",
        eventFrame("SceneItemListReindexed",
                   R"({"sceneItems":[{"sceneItemId":1,"sceneItemIndex":0}],"sceneName":"S"})"),
        {R"(sigSceneItemListReindexed([{"sceneItemId":1,"sceneItemIndex":0}],S))"});
    row("SceneItemListReindexed empty",
        eventFrame("SceneItemListReindexed", R"({"sceneItems":[],"sceneName":"S"})"),
        {"sigSceneItemListReindexed([],S)"});
    row("SceneItemEnableStateChanged",
        eventFrame("SceneItemEnableStateChanged",
                   R"({"sceneItemEnabled":true,"sceneItemId":3,"sceneName":"S"})"),
        {"sigSceneItemEnableStateChanged(true,3,S)"});
    row("SceneItemLockStateChanged",
        eventFrame("SceneItemLockStateChanged",
                   R"({"sceneItemId":3,"sceneItemLocked":true,"sceneName":"S"})"),
        {"sigSceneItemLockStateChanged(3,true,S)"});
    row("SceneItemSelected",
        eventFrame("SceneItemSelected", R"({"sceneItemId":3,"sceneName":"S"})"),
        {"sigSceneItemSelected(3,S)"});
    row("MediaInputPlaybackStarted",
        eventFrame("MediaInputPlaybackStarted", R"({"inputName":"Clip"})"),
        {"sigMediaInputPlaybackStarted(Clip)"});
    row("MediaInputPlaybackEnded", eventFrame("MediaInputPlaybackEnded", R"({"inputName":"Clip"})"),
        {"sigMediaInputPlaybackEnded(Clip)"});
    row("MediaInputActionTriggered",
        eventFrame(
            "MediaInputActionTriggered",
            R"({"inputName":"Clip","mediaAction":"OBS_WEBSOCKET_MEDIA_INPUT_ACTION_PAUSE"})"),
        {"sigMediaInputActionTriggered(Clip,OBS_WEBSOCKET_MEDIA_INPUT_ACTION_PAUSE)"});
    row("StudioModeStateChanged",
        eventFrame("StudioModeStateChanged", R"({"studioModeEnabled":true})"),
        {"sigOBSStudioModeStateChanged(true)"});
    row("ScreenshotSaved", eventFrame("ScreenshotSaved", R"({"savedScreenshotPath":"/tmp/s.png"})"),
        {"sigScreenshotSaved(/tmp/s.png)"});
    // This row and the next two carry types for which no signal is expected: one dropped, one
    // unknown, one known but in lower case.
    row("dropped type", eventFrame("InputVolumeMeters", R"({"inputs":[]})"), {});
    row("unknown type", eventFrame("VendorEvent", R"({"a":1})"), {});
    row("lower-case name", eventFrame("scenecreated", R"({"sceneName":"S"})"), {});
    // One mistyped field is enough to drop the event, though the scene name in it is fine.
    row("mistyped field", eventFrame("SceneCreated", R"({"isGroup":"no","sceneName":"S"})"), {});
    // 3.5 is a number but not a whole one. It must not be rounded, since the signal would then
    // name an item that the event did not mean.
    row("fractional id", eventFrame("SceneItemSelected", R"({"sceneItemId":3.5,"sceneName":"S"})"),
        {});
    // ExitStarted needs no data, yet data of the wrong type still drops the event.
    row("eventData not an object",
        frame(5, QJsonObject{{"eventType", "ExitStarted"}, {"eventData", "x"}}), {});
    row("eventType missing", frame(5, QJsonObject{{"eventData", QJsonObject()}}), {});
    // Frames that are not messages at all.
    row("empty text", QString(), {});
    // Cut off in the middle, so the parser fails on it.
    row("not JSON", "{\"op\":5,", {});
    row("a JSON array", "[5]", {});
    row("op missing", R"({"d":{"eventType":"ExitStarted"}})", {});
    row("op a string", R"({"op":"5","d":{"eventType":"ExitStarted"}})", {});
    // 261 is 256 + 5. Stored in a single byte it would become 5, the op of an event, and the frame
    // would pass as ExitStarted.
    row("op out of range", R"({"op":261,"d":{"eventType":"ExitStarted"}})", {});
    row("d missing", R"({"op":5})", {});
    row("op 3", R"({"op":3,"d":{}})", {});
    // Op 9 carries the results of a batch of requests; the client emits nothing for it.
    row("op 9", R"({"op":9,"d":{"requestId":"b","results":[]}})", {});
}

// Works like replies() on a connection of its own, and checks in addition that the connection
// outlives the faulty frames.
void TestObsClient::events()
{
    QFETCH(QStringList, frames);
    QFETCH(QStringList, expected);
    // Shared by the rows of this table, so a frame that put the client into a bad state would also
    // show in the rows after it.
    static Link *link = nullptr;
    if (!link) {
        link = new Link;
        QVERIFY(link->open());
    }
    ObsSignalTrace trace(link->client.get());
    QVERIFY(link->deliver(frames));
    QStringList lines = trace.lines();
    QCOMPARE(lines.takeLast(), kSentinelLine);
    QCOMPARE(lines, expected);
    // A frame that cannot be read is dropped by itself; the client must not close the connection
    // over it.
    QVERIFY(link->client->isConnected());
}

void TestObsClient::burstHandledInOrderBeforeTheLoss()
{
    // A burst larger than one slice of the GUI thread is handled over several
    // turns of the event loop, in order, and before the loss that follows it.
    Link link;
    QVERIFY(link.open());
    ObsSignalTrace trace(link.client.get());
    QStringList expected;
    for (int i = 0; i < 3000; ++i) {
        // The running number makes each line different, so a swapped or lost event shows. The 200
        // characters of padding bring the burst to more than 600 kB.
        const QString name = QStringLiteral("Scene %1 %2").arg(i).arg(QString(200, 'x'));
        // The pointer belongs to a temporary byte array that lives until the end of the full
        // statement, so it is valid while eventFrame() reads it.
        link.standIn->sendText(eventFrame(
            "SceneCreated", QJsonDocument(QJsonObject{{"sceneName", name}}).toJson().constData()));
        expected.append("sigSceneCreated(false," + name + ")");
    }
    // The close follows the 3000 events on the same connection. The client therefore has to report
    // the loss after the events, even if it still has some of them to handle.
    link.standIn->closeClients(1001);
    expected.append("sigConnectStateChanged(false)");
    QTRY_VERIFY_WITH_TIMEOUT(trace.lines().size() >= expected.size(), 30000);
    // Compares 3001 lines, the events and the loss; mid() cuts off whatever might follow them.
    QCOMPARE(trace.lines().mid(0, expected.size()), expected);
}

// Sends each kind of faulty frame twice. A kind has to be logged once, so that a server which
// keeps sending such frames does not fill the log.
void TestObsClient::faultyFramesLoggedOnce()
{
    Link link;
    QVERIFY(link.open());
    g_collectedLogs.clear();
    // Installed after open(), so the handshake has no part in the collected lines.
    g_previousHandler = qInstallMessageHandler(collectDroppedLogs);
    ObsSignalTrace trace(link.client.get());
    const QString mistyped = eventFrame("SceneCreated", R"({"sceneName":5})");
    // Two kinds, twice each: an event with a mistyped field and an op the client does not know.
    // The sentinel at the end makes sure that the four were handled.
    QVERIFY(link.deliver({mistyped, mistyped, R"({"op":42,"d":{}})", R"({"op":42,"d":{}})"}));
    // The two binary frames differ in content but count as one kind, since the client works with
    // text frames.
    link.standIn->sendBinary(QByteArray(16, 'x'));
    link.standIn->sendBinary(QByteArray(16, 'y'));
    // Sends the sentinel alone. It serves as a barrier: when it has been handled, the binary
    // frames before it have been too.
    QVERIFY(link.deliver({}));
    qInstallMessageHandler(g_previousHandler);
    // Three lines for six faulty frames: one for the event type, one for op 42 and one for binary
    // frames, in the order of their first occurrence.
    QCOMPARE(g_collectedLogs.size(), 3);
    QVERIFY(g_collectedLogs.at(0).contains("SceneCreated"));
    QVERIFY(g_collectedLogs.at(1).contains("op 42"));
    QVERIFY(g_collectedLogs.at(2).contains("binary"));
    // The two sentinel lines come from the two deliver() calls. None of the six faulty frames
    // caused a signal.
    QCOMPARE(trace.lines(), QStringList({kSentinelLine, kSentinelLine}));
}

void TestObsClient::oversizedMessageIsBounded()
{
    // Set before the Link is made, so the client is created and connected with the small bound of
    // 1 MiB. A test at the real bound would need a far larger message.
    OBSWebSocketClient::setMaxIncomingMessageSizeForTesting(1024 * 1024);
    Link link;
    const bool opened = link.open();
    // The result of open() is kept and checked after this line. A QVERIFY before it could leave
    // the function with the small bound still set for later tests, such as the one with messages
    // of 6 MiB.
    OBSWebSocketClient::setMaxIncomingMessageSizeForTesting(0);
    QVERIFY(opened);
    ObsSignalTrace trace(link.client.get());
    QSignalSpy state(link.client.get(), &OBSWebSocketClient::sigConnectStateChanged);
    // The padding is put in as text in front of the requestId key. It adds 2097152 characters of
    // one byte each, twice the bound, and leaves the reply valid, so its size is the sole reason
    // to turn it down.
    const QString huge =
        reply("GetGroupList", "big", nullptr)
            .replace("\"requestId\"",
                     "\"padding\":\"" + QString(2 * 1024 * 1024, 'a') + "\",\"requestId\"");
    link.standIn->sendText(huge);
    QVERIFY(state.wait(30000));
    QCOMPARE(state.first().first().toBool(), false);
    // 1009 is the WebSocket close code for a message that is too big.
    QCOMPARE(link.client->lastCloseCode(), 1009);
    // The loss is the single signal: no part of the big reply was decoded.
    QCOMPARE(trace.lines(), QStringList{"sigConnectStateChanged(false)"});
}

void TestObsClient::largeMessagesAmongSmallOnesArriveWhole()
{
    // The connection is read in pieces; a message many pieces long (here up
    // to 6 MiB, well under the bound) still arrives whole, in its place
    // among small ones, also twice in a row.
    Link link;
    QVERIFY(link.open());
    ObsSignalTrace trace(link.client.get());
    QStringList frames;
    QStringList expected;
    // 16 MiB in sum. The two 6 next to each other are the case of two long messages in a row, with
    // a small event between them.
    for (const int mib : {1, 6, 6, 3}) {
        const QString big = QString(mib * 1024 * 1024, 'g');
        // frames grows by two per pass, so the ids are big1-0, big6-2, big6-4 and big3-6. The two
        // messages of 6 MiB can be told apart by them.
        const QString id = QStringLiteral("big%1-%2").arg(mib).arg(frames.size());
        frames << frame(7,
                        QJsonObject{{"requestType", "GetGroupList"},
                                    {"requestId", id},
                                    {"requestStatus", QJsonObject{{"result", true}, {"code", 100}}},
                                    {"responseData", QJsonObject{{"groups", QJsonArray{big}}}}});
        expected << "sigGetGroupList(" + id + ",[" + big + "])";
        // Follows each big message, so the small event has to wait until the long one before it is
        // complete.
        frames << eventFrame("SceneCreated", R"({"sceneName":"after"})");
        expected << "sigSceneCreated(false,after)";
    }
    QVERIFY(link.deliver(frames));
    // The sentinel is expected as a line of its own here: four big ones, four small ones and the
    // sentinel make nine.
    expected << kSentinelLine;
    QCOMPARE(trace.lines().size(), expected.size());
    // The texts are compared inside QVERIFY2 and cut to 80 characters for the output, so a failure
    // does not print megabytes.
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(trace.lines().at(i) == expected.at(i), qPrintable(trace.lines().at(i).left(80)));
    QVERIFY(link.client->isConnected());
}

// Runs one refused and one accepted handshake, then searches the log lines and the received
// messages for both passwords. The password may leave the client in hashed form only.
void TestObsClient::passwordNeverLeavesTheClient()
{
    const QString password = QStringLiteral("Pw-that-must-stay-home");
    QStringList logs;
    // A message handler is a plain function pointer, so the lambda below cannot capture anything.
    // It reaches the list through this static pointer, which it can use without a capture.
    static QStringList *sink = nullptr;
    sink = &logs;
    // Takes the messages of each level and passes none on, so a leaked password would be found at
    // whatever level it was logged.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { sink->append(text); });
    Link link;
    // The two sides are set up by hand because Link::open() would set the server's password to
    // "pw".
    link.standIn->password = password;
    QVERIFY(link.standIn->start() != 0);
    link.client->setWebSocketServerHost("127.0.0.1");
    link.client->setWebSocketServerPort(link.standIn->port());
    // The wrong password comes first, so the texts about a refusal are searched as well as those
    // about a success.
    for (const QString &attempt : {QStringLiteral("wrong-password"), password}) {
        link.client->setWebSocketServerPassword(attempt);
        // Watches the server's side: the attempt counts once its Identify has arrived, since that
        // message is the one that could carry the password.
        QSignalSpy identify(link.standIn.get(), &ObsStandIn::identifyReceived);
        QSignalSpy state(link.client.get(), &OBSWebSocketClient::sigConnectStateChanged);
        link.client->connectToOBSStudioWebSocketServer();
        QVERIFY(identify.wait(30000));
        // A refused attempt changes the state twice, to true for the connection and to false for
        // its end. Waiting for both keeps the second attempt from starting while the first is
        // still closing.
        if (attempt != password)
            QTRY_COMPARE_WITH_TIMEOUT(state.size(), 2, 30000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(link.client->isConnected(), 30000);
    // The handler goes back before the checks, so that their messages are printed and not added to
    // the list being searched. It also must not outlive logs, which it writes to.
    qInstallMessageHandler(previous);
    for (const QString &line : std::as_const(logs))
        QVERIFY2(!line.contains(password) && !line.contains("wrong-password"), qPrintable(line));
    // received was not cleared, so it holds the messages of both attempts. Each is searched as a
    // whole, keys and values alike, and not just its authentication field.
    for (const QJsonObject &d : std::as_const(link.standIn->received)) {
        const QString text = QString::fromUtf8(QJsonDocument(d).toJson());
        QVERIFY(!text.contains(password) && !text.contains("wrong-password"));
    }
}

// Stands after the class it names. The moc output is included behind it because a Q_OBJECT class
// defined in a .cpp file needs its generated code in the same file.
CORVALINTH_TEST_MAIN(TestObsClient)
#include "tst_obsclient.moc"
