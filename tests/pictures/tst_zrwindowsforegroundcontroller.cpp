#include "testmain.h"

#include "ForegroundController/zrwindowsforegroundcontroller/zrforegroundauth.h"
#include "ForegroundController/zrwindowsforegroundcontroller/zrwindowsforegroundcontroller.h"
#include "keychainclass/keychainclass.h"
#include "reservedport.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWebSocket>

#include <memory>

namespace {

const QString kPassword = QStringLiteral("Qx7hT2mLp9RzW4vN");
// The application listens on 23823; the test's links listen on a port the
// system gave it and it keeps (see initTestCase), so that test runs beside
// each other never meet.
quint16 kPort = 0;

// A virtual pad in a separate process (tests/pictures/virtualpad_client.py).
class PadClient
{
public:
    PadClient()
    {
        m_process.setProgram(QStringLiteral("python3"));
        m_process.setArguments(
            {TestEnv::sourceDir() + QStringLiteral("/tests/pictures/virtualpad_client.py")});
        m_process.start();
        m_process.waitForStarted();
    }
    ~PadClient()
    {
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }

    // Sends one command and waits for its one-line answer while the event
    // loop keeps the server running.
    QString command(const QString &line, int timeoutMs = 30000)
    {
        m_process.write(line.toUtf8() + '\n');
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine() && timer.elapsed() < timeoutMs)
            QTest::qWait(10);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    // Connects from a local address of its own choice (loopback addresses act
    // as other hosts), with a small receive buffer when one is given.
    QString connectToPad(const QString &source = QStringLiteral("127.0.0.1"), int receiveBuffer = 0)
    {
        return command(
            QStringLiteral("connect %1 %2 %3").arg(kPort).arg(source).arg(receiveBuffer));
    }
    QString receive(double seconds = 5)
    {
        return command(QStringLiteral("recv %1").arg(seconds), int(seconds * 1000) + 5000);
    }
    QString send(const QString &text) { return command(QStringLiteral("send ") + text); }
    QString answer(const QString &password, const QString &mode = QStringLiteral("text"))
    {
        return command(QStringLiteral("answer %1 %2").arg(password, mode));
    }

    // Connects and returns the parsed "hello".
    QJsonObject connectAndGreet(const QString &source = QStringLiteral("127.0.0.1"),
                                int receiveBuffer = 0)
    {
        if (connectToPad(source, receiveBuffer) != QLatin1String("OPEN"))
            return {};
        const QString reply = receive(30);
        if (!reply.startsWith(QLatin1String("TEXT ")))
            return {};
        m_lastHelloText = reply.mid(5);
        return QJsonDocument::fromJson(m_lastHelloText.toUtf8()).object();
    }
    QString lastHelloText() const { return m_lastHelloText; }

private:
    QProcess m_process;
    QString m_lastHelloText;
};

// Keeps the log lines written while it exists.
class LogCapture
{
public:
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    QStringList lines(QtMsgType type, const QString &containing = QString()) const
    {
        QStringList found;
        for (const auto &[lineType, text] : m_lines) {
            if (lineType == type && text.contains(containing))
                found.append(text);
        }
        return found;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_current) {
            s_current->m_lines.append({type, text});
            if (s_current->m_previous)
                s_current->m_previous(type, context, text);
        }
    }

    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QList<std::pair<QtMsgType, QString>> m_lines;
};

bool waitFor(QSignalSpy &spy, int count = 1, int timeoutMs = 30000)
{
    return QTest::qWaitFor([&] { return spy.count() >= count; }, timeoutMs);
}

QString keyMessage(const QString &event, const QString &context, int column, int row)
{
    return QStringLiteral(
               R"({"event":"%1","context":"%2","payload":{"coordinates":{"column":%3,"row":%4}}})")
        .arg(event, context)
        .arg(column)
        .arg(row);
}

} // namespace

class TestZRWindowsForegroundController : public QObject
{
    Q_OBJECT

private:
    // A link whose keychain read has finished.
    std::unique_ptr<ZRWindowsForegroundController> makeLink()
    {
        auto link = std::make_unique<ZRWindowsForegroundController>();
        QSignalSpy loaded(link.get(), &ZRWindowsForegroundController::sigPasswordLoaded);
        if (!waitFor(loaded))
            return nullptr;
        return link;
    }

    // Sets the test's password unless the keychain already holds one.
    static bool ensurePassword(ZRWindowsForegroundController &link)
    {
        if (link.hasPassword())
            return true;
        QSignalSpy stored(&link, &ZRWindowsForegroundController::sigPasswordStored);
        return link.setPassword(kPassword) && waitFor(stored) && stored.at(0).at(0).toBool();
    }

    std::unique_ptr<ZRWindowsForegroundController> makeListeningLink()
    {
        auto link = makeLink();
        if (!link || !ensurePassword(*link) || !link->startListen(kPort))
            return nullptr;
        return link;
    }

    // A client that has answered its challenge.
    bool authenticate(PadClient &client, ZRWindowsForegroundController &link,
                      const QString &source = QStringLiteral("127.0.0.1"), int receiveBuffer = 0)
    {
        QSignalSpy connected(&link,
                             &ZRWindowsForegroundController::sigForegroundControllerConnected);
        return !client.connectAndGreet(source, receiveBuffer).isEmpty() &&
               client.answer(kPassword) == QLatin1String("SENT") && waitFor(connected);
    }

    // Kept for the whole run: every link of the test listens on it in turn.
    std::unique_ptr<ReservedPort> m_port;

private slots:
    void initTestCase()
    {
        m_port = std::make_unique<ReservedPort>();
        kPort = m_port->port();
        QVERIFY(kPort != 0);
        QCOMPARE(ZRWindowsForegroundController().getServerPort(), quint16(23823));
    }

    void init()
    {
        Timings::resetForTesting();
        Utilities::saveCurrentDevice(QStringLiteral("UnknownDevice"));
    }

    void closedUntilPasswordIsSet()
    {
        {
            auto link = makeLink();
            QVERIFY(link);
            QSignalSpy cleared(link.get(), &ZRWindowsForegroundController::sigPasswordCleared);
            link->clearPassword();
            QVERIFY(waitFor(cleared));
        }
        auto link = makeLink();
        QVERIFY(link);
        QVERIFY(!link->hasPassword());
        QVERIFY(!link->startListen(kPort));
        QVERIFY(!link->isListening());
        PadClient client;
        QCOMPARE(client.connectToPad(), QStringLiteral("REFUSED"));

        QVERIFY(!link->setPassword(QStringLiteral("short1")));
        QVERIFY(!link->setPassword(QStringLiteral("sixteen-chars-ab")));
        QSignalSpy stored(link.get(), &ZRWindowsForegroundController::sigPasswordStored);
        QVERIFY(link->setPassword(kPassword));
        QVERIFY(waitFor(stored));
        QCOMPARE(stored.at(0).at(0).toBool(), true);
        QVERIFY(link->isListening()); // listening had been asked for

        // The password is nowhere in the application's files.
        QDirIterator files(TestEnv::homePath(), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                QVERIFY2(!file.readAll().contains(kPassword.toUtf8()), qPrintable(file.fileName()));
        }

        // A new link finds it in the keychain.
        link.reset();
        auto again = makeLink();
        QVERIFY(again);
        QVERIFY(again->hasPassword());
        QVERIFY(again->startListen(kPort));
        PadClient second;
        QVERIFY(authenticate(second, *again));

        // Clearing it closes the server and drops the client.
        QSignalSpy cleared(again.get(), &ZRWindowsForegroundController::sigPasswordCleared);
        again->clearPassword();
        QVERIFY(waitFor(cleared));
        QVERIFY(!again->isListening());
        QCOMPARE(second.receive(), QStringLiteral("CLOSE 1000"));
        PadClient third;
        QCOMPARE(third.connectToPad(), QStringLiteral("REFUSED"));
    }

    void keychainIsAskedOnlyWhereAPasswordWasStored()
    {
        // An entry the link did not write: a link that noted "no password"
        // never sees it, so it did not ask the keychain.
        {
            KeyChainClass keychain;
            QSignalSpy stored(&keychain, &KeyChainClass::keyStored);
            keychain.writeKey(ZRWindowsForegroundController::PasswordKey, kPassword);
            QVERIFY(waitFor(stored));
        }
        Utilities::saveVirtualPadPasswordNoted(false);
        {
            auto link = makeLink();
            QVERIFY(link);
            QVERIFY(!link->hasPassword());
            QVERIFY(!link->startListen(kPort));
            QVERIFY(!link->isListening());
        }

        // Nothing noted (settings from before the note, or reset): the
        // keychain is asked and its answer noted.
        {
            QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
            settings.remove(QStringLiteral("VirtualPad"));
        }
        bool noted = false;
        QVERIFY(!Utilities::getVirtualPadPasswordNoted(&noted));
        auto link = makeLink();
        QVERIFY(link);
        QVERIFY(link->hasPassword());
        QVERIFY(Utilities::getVirtualPadPasswordNoted(&noted));
        QVERIFY(noted);

        // Clearing it notes it gone.
        QSignalSpy cleared(link.get(), &ZRWindowsForegroundController::sigPasswordCleared);
        link->clearPassword();
        QVERIFY(waitFor(cleared));
        QVERIFY(Utilities::getVirtualPadPasswordNoted(&noted));
        QVERIFY(!noted);
    }

    void helloReportsTheGrid_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("no pad") << QStringLiteral("UnknownDevice") << 5 << 3;
        QTest::newRow("6 x 3") << QStringLiteral("Corvalinth[K15S]") << 6 << 3;
        QTest::newRow("3 x 5") << QStringLiteral("Corvalinth[K19]") << 3 << 5;
        QTest::newRow("4 x 3") << QStringLiteral("W4") << 4 << 3;
        // clang-format on
    }

    void helloReportsTheGrid()
    {
        QFETCH(QString, model);
        QFETCH(int, columns);
        QFETCH(int, rows);
        Utilities::saveCurrentDevice(model);
        auto link = makeListeningLink();
        QVERIFY(link);
        PadClient client;
        const QJsonObject hello = client.connectAndGreet();
        QCOMPARE(hello.keys(), (QStringList{"authentication", "event", "payload"}));
        QCOMPARE(hello.value("event").toString(), QStringLiteral("hello"));
        const QJsonObject auth = hello.value("authentication").toObject();
        QCOMPARE(auth.keys(), (QStringList{"challenge", "salt"}));
        for (const QString &key : {QStringLiteral("challenge"), QStringLiteral("salt")}) {
            const QString text = auth.value(key).toString();
            QCOMPARE(text.size(), 44);
            QCOMPARE(QByteArray::fromBase64(text.toLatin1()).size(), 32);
        }
        const QString exact =
            QStringLiteral(R"({"authentication":{"challenge":"%1","salt":"%2"},"event":"hello",)"
                           R"("payload":{"size":{"columns":%3,"rows":%4}}})")
                .arg(auth.value("challenge").toString(), auth.value("salt").toString())
                .arg(columns)
                .arg(rows);
        QCOMPARE(client.lastHelloText(), exact);
    }

    void answers_data()
    {
        // clang-format off
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right") << kPassword << "text" << true;
        QTest::newRow("other password") << QStringLiteral("Zz7hT2mLp9RzW4vN") << "text" << false;
        QTest::newRow("over the decoded salt") << kPassword << "decoded" << false;
        // clang-format on
    }

    void answers()
    {
        QFETCH(QString, password);
        QFETCH(QString, mode);
        QFETCH(bool, accepted);
        auto link = makeListeningLink();
        QVERIFY(link);
        QSignalSpy connected(link.get(),
                             &ZRWindowsForegroundController::sigForegroundControllerConnected);
        QSignalSpy keyDown(link.get(),
                           &ZRWindowsForegroundController::sigForegroundControllerKeyDown);
        PadClient client;
        QVERIFY(!client.connectAndGreet().isEmpty());

        // Nothing counts before the handshake.
        QCOMPARE(client.send(keyMessage("keyDown", "early", 1, 1)), QStringLiteral("SENT"));
        link->sendImage(QStringLiteral("ctx"), 0, 0, "data:image/jpg;base64,AAAA");
        QCOMPARE(client.receive(0.5), QStringLiteral("TIMEOUT"));
        QCOMPARE(keyDown.count(), 0);

        QCOMPARE(client.answer(password, mode), QStringLiteral("SENT"));
        if (accepted) {
            QVERIFY(waitFor(connected));
            QCOMPARE(client.send(keyMessage("keyDown", "late", 2, 1)), QStringLiteral("SENT"));
            QVERIFY(waitFor(keyDown));
            QCOMPARE(keyDown.at(0), (QVariantList{"late", 2, 1}));
        } else {
            QCOMPARE(client.receive(), QStringLiteral("EOF"));
            QCOMPARE(connected.count(), 0);
            link->sendImage(QStringLiteral("ctx"), 0, 0, "data:image/jpg;base64,AAAA");
            QCOMPARE(keyDown.count(), 0);
        }
    }

    void messagesOfAnAuthenticatedClient()
    {
        auto link = makeListeningLink();
        QVERIFY(link);
        QSignalSpy connected(link.get(),
                             &ZRWindowsForegroundController::sigForegroundControllerConnected);
        QSignalSpy keyDown(link.get(),
                           &ZRWindowsForegroundController::sigForegroundControllerKeyDown);
        QSignalSpy keyUp(link.get(), &ZRWindowsForegroundController::sigForegroundControllerKeyUp);
        QSignalSpy log(link.get(), &ZRWindowsForegroundController::sigPrintLog);
        PadClient client;
        QVERIFY(authenticate(client, *link));

        // Ignored: not JSON, an array, an empty object, another event.
        for (const QString &junk : {QStringLiteral("not json"), QStringLiteral("[1,2]"),
                                    QStringLiteral("{}"), QStringLiteral(R"({"event":"dance"})")})
            QCOMPARE(client.send(junk), QStringLiteral("SENT"));

        client.send(keyMessage("keyDown", "com.example.action", 3, 2));
        client.send(keyMessage("keyUp", "com.example.action", 3, 2));
        client.send(QStringLiteral(R"({"event":"keyDown"})"));
        client.send(QStringLiteral(
            R"({"event":"keyUp","context":"c","payload":{"coordinates":{"column":1.5,"row":"2"}}})"));
        client.send(
            QStringLiteral(R"({"event":"logMessage","payload":{"message":"虚拟按键 ready"}})"));
        QVERIFY(waitFor(log));
        QCOMPARE(keyDown.count(), 2);
        QCOMPARE(keyDown.at(0), (QVariantList{"com.example.action", 3, 2}));
        QCOMPARE(keyDown.at(1), (QVariantList{"", 0, 0}));
        QCOMPARE(keyUp.count(), 2);
        QCOMPARE(keyUp.at(0), (QVariantList{"com.example.action", 3, 2}));
        QCOMPARE(keyUp.at(1), (QVariantList{"c", 0, 0}));
        QCOMPARE(log.at(0).at(0).toString(), QStringLiteral("虚拟按键 ready"));

        link->sendImage(QStringLiteral("com.example.action"), 4, 1,
                        "data:image/jpg;base64,/9j/4AAQ");
        QCOMPARE(
            client.receive(),
            QStringLiteral(
                R"(TEXT {"context":"com.example.action","event":"setImage",)"
                R"("payload":{"coordinates":{"column":4,"row":1},"image":"data:image/jpg;base64,/9j/4AAQ"}})"));
        link->sendImage(QString(), 0, 2, QByteArray());
        QCOMPARE(
            client.receive(),
            QStringLiteral(
                R"(TEXT {"context":"","event":"setImage","payload":{"coordinates":{"column":0,"row":2},"image":""}})"));

        // Every hello is checked again; a right one reports the connection again.
        QCOMPARE(client.answer(kPassword), QStringLiteral("SENT"));
        QVERIFY(waitFor(connected, 2));
    }

    void newcomerWaitsForItsOwnHandshake()
    {
        auto link = makeListeningLink();
        QVERIFY(link);
        QSignalSpy keyDown(link.get(),
                           &ZRWindowsForegroundController::sigForegroundControllerKeyDown);
        PadClient first;
        QVERIFY(authenticate(first, *link));
        const QJsonObject firstAuth = QJsonDocument::fromJson(first.lastHelloText().toUtf8())
                                          .object()
                                          .value("authentication")
                                          .toObject();

        // An intruder that can't answer does not disturb the admitted client.
        PadClient intruder;
        const QJsonObject intruderAuth =
            intruder.connectAndGreet().value("authentication").toObject();
        QCOMPARE(intruderAuth.value("salt"), firstAuth.value("salt"));
        QVERIFY(intruderAuth.value("challenge") != firstAuth.value("challenge"));
        first.send(keyMessage("keyDown", "a", 0, 0));
        QVERIFY(waitFor(keyDown, 1));
        intruder.answer(QStringLiteral("Wrong0Password00"));
        QCOMPARE(intruder.receive(), QStringLiteral("EOF"));
        first.send(keyMessage("keyDown", "a", 1, 0));
        QVERIFY(waitFor(keyDown, 2));

        // A newcomer that answers replaces it; the first gets a normal close.
        PadClient second;
        QVERIFY(authenticate(second, *link));
        QCOMPARE(first.receive(), QStringLiteral("CLOSE 1000"));
        second.send(keyMessage("keyDown", "b", 2, 0));
        QVERIFY(waitFor(keyDown, 3));
        QCOMPARE(keyDown.at(2), (QVariantList{"b", 2, 0}));
        link->sendImage(QStringLiteral("b"), 2, 0, "data:image/jpg;base64,QQ==");
        QVERIFY(second.receive().startsWith(QLatin1String("TEXT {\"context\":\"b\"")));
    }

    void silentNewcomerIsDropped()
    {
        const int usual = Timings::ms(Timings::VirtualPadHandshake);
        Timings::setForTesting(Timings::VirtualPadHandshake, 300);
        auto link = makeListeningLink();
        QVERIFY(link);
        PadClient client;
        QVERIFY(!client.connectAndGreet().isEmpty());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(client.receive(30), QStringLiteral("EOF"));
        // Well before the usual time to answer.
        QVERIFY(timer.elapsed() < usual - 1000);
    }

    void retriesWhilePortIsTaken()
    {
        Timings::setForTesting(Timings::VirtualPadListenRetry, 100);
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::Any, kPort));
        auto link = makeLink();
        QVERIFY(link);
        QVERIFY(ensurePassword(*link));
        QTest::ignoreMessage(
            QtCriticalMsg,
            QRegularExpression(QStringLiteral("^Faild to listen windows controller websocket "
                                              "server with port %1 because of \".+\"$")
                                   .arg(kPort)));
        QVERIFY(!link->startListen(kPort));
        QTest::qWait(350);
        QVERIFY(!link->isListening());
        squatter.close();
        QTRY_VERIFY_WITH_TIMEOUT(link->isListening(), 30000);
        PadClient client;
        QVERIFY(authenticate(client, *link));
    }

    void oneHostCannotCrowdOutAnother()
    {
        auto link = makeListeningLink();
        QVERIFY(link);
        QSignalSpy connected(link.get(),
                             &ZRWindowsForegroundController::sigForegroundControllerConnected);
        PadClient guest;
        QVERIFY(!guest.connectAndGreet(QStringLiteral("127.0.0.3")).isEmpty());

        // Another host opens connection after connection and never answers.
        PadClient flood;
        QCOMPARE(flood.command(QStringLiteral("hold 12 %1 127.0.0.2").arg(kPort)),
                 QStringLiteral("HELD 12"));

        QCOMPARE(guest.answer(kPassword), QStringLiteral("SENT"));
        QVERIFY(waitFor(connected));
        // The flooding host keeps only its newest waiting connections.
        QTRY_COMPARE_WITH_TIMEOUT(flood.command(QStringLiteral("held")), QStringLiteral("OPEN 2"),
                                  30000);

        // A connection of the flooding host that does answer is admitted.
        PadClient late;
        QVERIFY(authenticate(late, *link, QStringLiteral("127.0.0.2")));
        QCOMPARE(guest.receive(), QStringLiteral("CLOSE 1000"));
    }

    // A peer keeps many connections open at a time from one or many addresses
    // (IPv6 privacy addresses give any host plenty) and never answers; a
    // newcomer that answers 100 ms after it connected is admitted all the
    // same. The flood closes each of its connections 50 ms after its hello
    // and opens another, so connections keep arriving, or holds them ("held");
    // where it holds more than the link keeps waiting, the link drops some and
    // the flood replaces them at once.
    void newcomerOutlivesAFlood_data()
    {
        // clang-format off
        QTest::addColumn<int>("atOnce");
        QTest::addColumn<int>("addresses");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("perSecond"); // 0: as fast as it goes
        QTest::addColumn<bool>("linkDrops"); // more than the link keeps waiting
        QTest::newRow("20 from 1 address") << 20 << 1 << 50 << 0 << true;
        QTest::newRow("20 from 12 addresses") << 20 << 12 << 50 << 0 << false;
        QTest::newRow("20 from 16 addresses") << 20 << 16 << 50 << 0 << false;
        QTest::newRow("20 from 32 addresses") << 20 << 32 << 50 << 0 << false;
        QTest::newRow("20 from 64 addresses") << 20 << 64 << 50 << 0 << false;
        QTest::newRow("20 from 12 addresses, held") << 20 << 12 << 0 << 0 << false;
        // More than the link keeps: it drops from the addresses holding two.
        QTest::newRow("520 from 260 addresses, held") << 520 << 260 << 0 << 0 << true;
        // As many addresses as connections: it drops the oldest.
        QTest::newRow("520 from 520 addresses, held, 1000 a second")
            << 520 << 520 << 0 << 1000 << true;
        // clang-format on
    }

    void newcomerOutlivesAFlood()
    {
        QFETCH(int, atOnce);
        QFETCH(int, addresses);
        QFETCH(int, holdMs);
        QFETCH(int, perSecond);
        QFETCH(bool, linkDrops);
        // Flood connections leave the link only to make room, not for their
        // silence, however long the row takes on a busy machine.
        Timings::setForTesting(Timings::VirtualPadHandshake, 600000);
        auto link = makeListeningLink();
        QVERIFY(link);
        QSignalSpy connected(link.get(),
                             &ZRWindowsForegroundController::sigForegroundControllerConnected);

        PadClient flood;
        auto flooded = [&flood] {
            // "FLOOD greeted g dropped d failed f"
            const QStringList words = flood.command(QStringLiteral("flooded")).split(u' ');
            return words.size() == 7 ? std::pair(words.at(2).toInt(), words.at(4).toInt())
                                     : std::pair(-1, -1);
        };
        QCOMPARE(flood.command(QStringLiteral("flood %1 %2 %3 %4 %5")
                                   .arg(kPort)
                                   .arg(atOnce)
                                   .arg(addresses)
                                   .arg(holdMs)
                                   .arg(perSecond)),
                 QStringLiteral("FLOODING"));
        // Under way: every connection of the flood has been greeted, and where
        // the link drops some, it has.
        QTRY_VERIFY_WITH_TIMEOUT(flooded().first >= atOnce && (!linkDrops || flooded().second > 0),
                                 60000);
        const int greetedBefore = flooded().first;
        QElapsedTimer flooding;
        flooding.start();

        constexpr int attempts = 20;
        PadClient newcomer;
        int admitted = 0;
        int latestAnswer = 0;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            const int before = connected.count();
            if (newcomer.connectAndGreet().isEmpty())
                continue;
            const QString sent = newcomer.command(QStringLiteral("answerat 100 ") + kPassword);
            if (!sent.startsWith(QLatin1String("SENT ")))
                continue;
            latestAnswer = qMax(latestAnswer, sent.mid(5).toInt());
            // Admitted, or dropped: whichever comes, within a generous ceiling.
            QElapsedTimer waited;
            waited.start();
            while (connected.count() == before && waited.elapsed() < 30000) {
                const QString seen = newcomer.receive(0.2);
                if (seen == QLatin1String("EOF") || seen.startsWith(QLatin1String("CLOSE")))
                    break;
            }
            admitted += connected.count() > before ? 1 : 0;
        }
        const auto [greetedAfter, dropped] = flooded();
        qInfo().noquote() << QStringLiteral(
                                 "admitted %1 of %2 (latest answer sent after %3 ms) "
                                 "while %4 connections a second arrived; the flood had "
                                 "%5 connections greeted, %6 of them dropped by the link")
                                 .arg(admitted)
                                 .arg(attempts)
                                 .arg(latestAnswer)
                                 .arg((greetedAfter - greetedBefore) * 1000 /
                                      qMax<qint64>(1, flooding.elapsed()))
                                 .arg(greetedAfter)
                                 .arg(dropped);
        QVERIFY2(admitted >= attempts - 1, qPrintable(QString::number(admitted)));
        if (holdMs == 0 && !linkDrops) {
            // Held: every connection of the flood is still waiting at the link.
            QCOMPARE(dropped, 0);
            QCOMPARE(greetedAfter, atOnce);
        } else {
            // Connections kept arriving while the newcomers came.
            QVERIFY(greetedAfter > greetedBefore);
        }
    }

    // A full table drops first the connections that have had their time to
    // answer, even where a host holding more waits within it: a pad that
    // opened two connections keeps the older while it answers.
    void fullTableDropsThoseThatHadTheirTimeFirst()
    {
        constexpr int answerTime = 3000;
        Timings::setForTesting(Timings::VirtualPadHandshake, 600000);
        Timings::setForTesting(Timings::VirtualPadAnswerTime, answerTime);
        auto link = makeListeningLink();
        QVERIFY(link);
        QSignalSpy connected(link.get(),
                             &ZRWindowsForegroundController::sigForegroundControllerConnected);
        // One short of a full table, one connection from each address.
        PadClient flood;
        QCOMPARE(flood.command(QStringLiteral("hold 511 %1 127.4.0.1 511").arg(kPort), 120000),
                 QStringLiteral("HELD 511"));
        QTest::qWait(answerTime + 500); // all of them have had their time

        PadClient older;
        QVERIFY(!older.connectAndGreet(QStringLiteral("127.0.0.1")).isEmpty());
        PadClient newer;
        QVERIFY(!newer.connectAndGreet(QStringLiteral("127.0.0.1")).isEmpty());
        // The table is full, and the pad's address holds the most.
        QCOMPARE(flood.command(QStringLiteral("hold 1 %1 127.5.0.1").arg(kPort)),
                 QStringLiteral("HELD 1"));
        QTRY_COMPARE_WITH_TIMEOUT(flood.command(QStringLiteral("held")), QStringLiteral("OPEN 510"),
                                  30000);

        QCOMPARE(older.answer(kPassword), QStringLiteral("SENT"));
        QVERIFY(waitFor(connected));
    }

    void clientThatStopsReadingIsDropped()
    {
        auto link = makeListeningLink();
        QVERIFY(link);
        PadClient client;
        // A small receive buffer, and after the handshake it reads nothing more.
        QVERIFY(authenticate(client, *link, QStringLiteral("127.0.0.1"), 4096));
        const QList<QWebSocket *> sockets = link->findChildren<QWebSocket *>();
        QCOMPARE(sockets.size(), 1);
        const QPointer<QWebSocket> socket = sockets.first();

        const QByteArray image = "data:image/jpg;base64," + QByteArray(12000, 'A');
        qint64 largestBacklog = 0;
        int sent = 0;
        for (; sent < 3000 && socket; ++sent) {
            link->sendImage(QStringLiteral("ctx"), sent % 5, sent % 3, image);
            if (socket)
                largestBacklog = qMax(largestBacklog, socket->bytesToWrite());
            if (sent % 20 == 19)
                QTest::qWait(1); // the socket hands what it can to the system
        }
        QVERIFY2(largestBacklog <= 4 * 1024 * 1024 + 64 * 1024,
                 qPrintable(QString::number(largestBacklog)));
        QVERIFY2(sent < 3000, "the client was never dropped");
        QTRY_VERIFY_WITH_TIMEOUT(socket.isNull(), 30000);
        link->sendImage(QStringLiteral("ctx"), 0, 0, image); // no client: nothing happens
    }

    void wrongAnswersAreLoggedOncePerPeriod()
    {
        auto link = makeListeningLink();
        QVERIFY(link);
        LogCapture capture;
        auto wrongAnswer = [] {
            PadClient client;
            return !client.connectAndGreet().isEmpty() &&
                   client.answer(QStringLiteral("Wrong0Password00")) == QLatin1String("SENT") &&
                   client.receive() == QLatin1String("EOF");
        };
        for (int i = 0; i < 4; ++i)
            QVERIFY(wrongAnswer());
        QCOMPARE(capture.lines(QtWarningMsg, QStringLiteral("gave a wrong answer")).size(), 1);

        Timings::setForTesting(Timings::VirtualPadWarnings, 0);
        QVERIFY(wrongAnswer());
        const QStringList lines =
            capture.lines(QtWarningMsg, QStringLiteral("gave a wrong answer"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(1), QStringLiteral("Virtual pad client 127.0.0.1 gave a wrong answer "
                                             "(3 more since the last report)"));
    }

    // No password is the state of every first start: nothing to warn about.
    void missingPasswordIsLoggedAsInformation()
    {
        {
            auto link = makeLink();
            QVERIFY(link);
            QSignalSpy cleared(link.get(), &ZRWindowsForegroundController::sigPasswordCleared);
            link->clearPassword();
            QVERIFY(waitFor(cleared));
        }
        LogCapture capture;
        auto link = makeLink();
        QVERIFY(link);
        QVERIFY(!link->hasPassword());
        QVERIFY(!link->startListen(kPort));
        QCOMPARE(capture.lines(QtCriticalMsg), QStringList());
        QCOMPARE(capture.lines(QtWarningMsg), QStringList());
        QCOMPARE(capture.lines(QtInfoMsg, QStringLiteral("is not set")).size(), 1);
        QCOMPARE(capture.lines(QtInfoMsg, QStringLiteral("no password is set")).size(), 1);
    }

    void authenticationFunctions()
    {
        const QByteArray salt = GenerateSalt();
        QCOMPARE(salt.size(), 44);
        QVERIFY(salt != GenerateSalt());
        const QByteArray secret = GenerateSecret("pw", "salt");
        QCOMPARE(secret, QCryptographicHash::hash("pwsalt", QCryptographicHash::Sha256).toBase64());
        const QByteArray answer =
            QCryptographicHash::hash(secret + "chal", QCryptographicHash::Sha256).toBase64();
        QVERIFY(CheckAuthenticationString(secret, "chal", answer));
        QVERIFY(!CheckAuthenticationString(secret, "chal", answer.left(43)));
        QVERIFY(!CheckAuthenticationString(secret, "chal", answer + "="));
        QVERIFY(!CheckAuthenticationString(secret, "chal", QByteArray()));
        QByteArray flipped = answer;
        flipped[20] = flipped[20] == 'A' ? 'B' : 'A';
        QVERIFY(!CheckAuthenticationString(secret, "chal", flipped));

        const QByteArray password = GeneratePassword(16);
        QCOMPARE(password.size(), 16);
        QVERIFY(ZRWindowsForegroundController::isAcceptablePassword(QString::fromLatin1(password)));
        QVERIFY(GeneratePassword(0).isEmpty());
    }
};

CORVALINTH_TEST_MAIN(TestZRWindowsForegroundController)
#include "tst_zrwindowsforegroundcontroller.moc"
