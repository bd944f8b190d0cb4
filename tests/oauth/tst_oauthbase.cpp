// The OAuth base: the scrambler's format, the settings and keychain stores, the
// client base's stored state, the form encodings, the loopback redirect
// listener and the reply time-out guard.
#include "OAuth/o2/src/o0baseauth.h"
#include "OAuth/o2/src/o0keychainstore.h"
#include "OAuth/o2/src/o0settingsstore.h"
#include "OAuth/o2/src/o0simplecrypt.h"
#include "OAuth/o2/src/o2.h"
#include "OAuth/o2/src/o2reply.h"
#include "OAuth/o2/src/o2replyserver.h"
#include "compressedzeros.h"
#include "httpstandin.h"
#include "testmain.h"
#include "utilities/utilities.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

namespace {
// Tests the parts under an OAuth login one at a time, each slot with its own local objects, since
// the test class keeps no fields. The helper `scrambled` builds stored values byte by byte, so
// that a test can choose flags and sizes freely, and `ask` plays the browser towards a listener
// living in the same thread. Values pass from a client through its store into a settings file or
// the keychain, and the store tests look at both ends: what the getters return and what the file
// holds. The client subclass needs no login flow, because its stored state is set directly.
class TestAuth : public O0BaseAuth
{
public:
    using O0BaseAuth::O0BaseAuth;
    // Left empty because the tests set tokens and the linked flag through the setters; nothing
    // here starts a login.
    void link() override {}
    void unlink() override {}
};

// A stored value as the scrambler writes it: version, flags, and the body
// (a byte, the integrity check the flags ask for, the payload) scrambled with
// the key.
QByteArray scrambled(quint64 key, int flags, const QByteArray &payload)
{
    QByteArray integrity;
    // The flags are tested bit by bit, so the compression bit 0x01 combines with either check:
    // 0x03 takes the two-byte checksum, 0x05 the 20-byte SHA-1 hash, and 0x01 alone leaves
    // `integrity` empty. With both check bits set the checksum is taken.
    if (flags & 0x02) {
        const quint16 sum = qChecksum(payload, Qt::ChecksumIso3309);
        // The high byte goes first, and the reader expects that order: a sum of 0x1234 is stored
        // as 0x12, 0x34.
        integrity.append(char(sum >> 8)).append(char(sum & 0xFF));
    } else if (flags & 0x04) {
        integrity = QCryptographicHash::hash(payload, QCryptographicHash::Sha1);
    }
    // The first byte is random in values the library writes; here it is fixed, so that the same
    // arguments give the same value. The integrity bytes cover the payload alone, not this byte.
    const QByteArray body = QByteArray(1, char(0x55)) + integrity + payload;
    QByteArray value;
    value.append(char(0x03)).append(char(flags));
    char last = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        // Each byte is mixed with one key byte, lowest first and repeating after eight, and with
        // the scrambled byte before it. With the key 0x0102030405060708 the first body byte gives
        // 0x55 ^ 0x08 ^ 0 = 0x5D, and that 0x5D goes into the next byte. Version and flags stay
        // outside the chain, readable without the key.
        last = char(body.at(i) ^ char((key >> (8 * (i % 8))) & 0xFF) ^ last);
        value.append(last);
    }
    return value;
}

// Sends one raw request to a local listener and returns what came back, headers and body together.
// An empty result means that no connection was made or nothing was answered within about five
// seconds.
QByteArray ask(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return QByteArray();
    socket.write(request);
    socket.flush();
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000 && !answer.contains("\r\n\r\n")) {
        // The listener under test runs in this same thread, so it accepts and answers only while
        // events are processed. Blocking on the socket alone would wait for an answer that nobody
        // gets to write.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        socket.waitForReadyRead(20);
        answer += socket.readAll();
    }
    // The loop ends at the blank line after the headers, and the body may still be on its way. One
    // more round of events and a last read pick it up for the callers that compare the page.
    QCoreApplication::processEvents();
    answer += socket.readAll();
    return answer;
}
} // namespace

// Qt Test runs each private slot as a test. A slot with a `_data` partner runs once per row of it,
// with QFETCH reading the row's columns by name and type.
class TestOAuthBase : public QObject
{
    Q_OBJECT

private slots:
    // ---- Scrambler ----

    // A value scrambled elsewhere, by hand from the format (key 0x0102030405060708,
    // random byte 0x55, CRC-16/X-25 of "abc"), reads back.
    void scrambledVectorReadsBack()
    {
        O0SimpleCrypt crypt(Q_UINT64_C(0x0102030405060708));
        QCOMPARE(crypt.decryptToString(QStringLiteral("AwJdxOeD5YU=")), QStringLiteral("abc"));
        QCOMPARE(crypt.lastError(), O0SimpleCrypt::ErrorNoError);
        const QList<char> parts = crypt.keyParts();
        QCOMPARE(parts.size(), 8);
        // The key is split lowest byte first, the same order in which `scrambled` applies it.
        // Reversing it would make values that are already stored unreadable.
        QCOMPARE(parts.first(), char(0x08));
        QCOMPARE(parts.last(), char(0x01));
    }

    void scrambleFormat_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<int>("flags");
        QTest::newRow("empty: checksum only, 5 bytes") << QString() << 0x02;
        QTest::newRow("short: not compressed") << QStringLiteral("abc") << 0x02;
        // Repetition makes the 400 characters shrink, so the compression bit 0x01 joins the
        // checksum bit 0x02. The three characters of "abc" would gain nothing, hence plain 0x02 in
        // the row above.
        QTest::newRow("long and repetitive: compressed") << QString(400, QLatin1Char('x')) << 0x03;
        QTest::newRow("non-ASCII") << QStringLiteral("\u00e9t\u00e9 \u4e2d\u6587 \"\\\n") << 0x02;
    }

    void scrambleFormat()
    {
        QFETCH(QString, plain);
        QFETCH(int, flags);
        O0SimpleCrypt crypt(Q_UINT64_C(0x1122334455667788));
        const QByteArray first = crypt.encryptToByteArray(plain);
        QCOMPARE(first.at(0), char(0x03));
        QCOMPARE(int(first.at(1)), flags);
        if (plain.isEmpty()) {
            // An empty text still gives a full value: version, flags, random byte and two checksum
            // bytes. Base64 turns each started group of three bytes into four characters, so these
            // 5 bytes become 8 characters.
            QCOMPARE(first.size(), 5);
            QCOMPARE(crypt.encryptToString(plain).size(), 8);
        }
        QCOMPARE(crypt.decryptToString(crypt.encryptToString(plain)), plain);
        QCOMPARE(crypt.lastError(), O0SimpleCrypt::ErrorNoError);

        // Every byte of the body is protected: one changed byte reads as nothing.
        for (int i = 2; i < first.size(); ++i) {
            QByteArray damaged = first;
            // Unscrambling combines each byte with its predecessor, so one flipped bit changes the
            // byte at `i` and also the one after it. That is why even damage to the random byte at
            // 2, which the checksum does not cover, is noticed: it spoils the first checksum byte
            // at 3.
            damaged[i] = char(damaged.at(i) ^ 0x40);
            QVERIFY2(crypt.decryptToByteArray(damaged).isEmpty(), qPrintable(QString::number(i)));
            QCOMPARE(crypt.lastError(), O0SimpleCrypt::ErrorIntegrityFailed);
        }
    }

    void scramblerFailures()
    {
        // An object built without a key refuses to scramble and says why through lastError(); the
        // empty result alone does not tell the reason.
        O0SimpleCrypt none;
        QVERIFY(none.encryptToByteArray(QByteArray("x")).isEmpty());
        QCOMPARE(none.lastError(), O0SimpleCrypt::ErrorNoKeySet);
        O0SimpleCrypt crypt(42);
        // An empty value has no version byte to read and is reported just like a value that starts
        // with 0x02 where the format has 0x03.
        QVERIFY(crypt.decryptToByteArray(QByteArray()).isEmpty());
        QCOMPARE(crypt.lastError(), O0SimpleCrypt::ErrorUnknownVersion);
        QVERIFY(crypt.decryptToByteArray(QByteArray("\x02\x02xyz")).isEmpty());
        QCOMPARE(crypt.lastError(), O0SimpleCrypt::ErrorUnknownVersion);
        // The same text twice scrambles differently (the random byte) and both read back.
        const QString a = crypt.encryptToString(QStringLiteral("token"));
        const QString b = crypt.encryptToString(QStringLiteral("token"));
        QCOMPARE(crypt.decryptToString(a), QStringLiteral("token"));
        QCOMPARE(crypt.decryptToString(b), QStringLiteral("token"));
    }

    // A compressed value is unpacked only after its integrity check and only up
    // to a bounded size: the size a value announces is what the decompressor
    // would allocate (0xCCCCCCCC is 3.4 GB asked by a 29-byte value).
    void compressedValuesAreCheckedAndBounded_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<quint32>("announced");
        QTest::addColumn<bool>("readable");
        QTest::newRow("compressed, no integrity, 3.4 GB") << 0x01 << 0xCCCCCCCCu << false;
        // Here the size is right and the stream is sound, so the missing integrity check is the
        // one reason left for refusing it.
        QTest::newRow("compressed, no integrity, small") << 0x01 << 3u << false;
        QTest::newRow("compressed, checksum, 3.4 GB") << 0x03 << 0xCCCCCCCCu << false;
        QTest::newRow("compressed, hash, 3.4 GB") << 0x05 << 0xCCCCCCCCu << false;
        QTest::newRow("compressed, checksum, size as announced") << 0x03 << 3u << true;
        // The stream holds 3 bytes and announces 4. The announced size must therefore match
        // exactly; it is not merely an upper limit.
        QTest::newRow("compressed, checksum, size not as announced") << 0x03 << 4u << false;
    }

    void compressedValuesAreCheckedAndBounded()
    {
        QFETCH(int, flags);
        QFETCH(quint32, announced);
        QFETCH(bool, readable);
        const quint64 key = Q_UINT64_C(0x0102030405060708);
        // A zlib stream of "abc" behind the announced size.
        QByteArray payload = qCompress(QByteArray("abc"), 9);
        // qCompress() puts the unpacked length in front of the zlib stream as four bytes, highest
        // first. Only these are overwritten, so the stream itself still unpacks to "abc":
        // announcing 4 gives 00 00 00 04.
        payload[0] = char(announced >> 24);
        payload[1] = char(announced >> 16);
        payload[2] = char(announced >> 8);
        payload[3] = char(announced);
        // The integrity bytes are computed after the size was changed, so they match the altered
        // payload. In the rows with flags 0x03 and 0x05 a refusal thus comes from the size and not
        // from a failed check.
        const QByteArray value = scrambled(key, flags, payload);
        O0SimpleCrypt crypt(key);
        const QByteArray plain = crypt.decryptToByteArray(value);
        if (readable) {
            QCOMPARE(plain, QByteArray("abc"));
            QCOMPARE(crypt.lastError(), O0SimpleCrypt::ErrorNoError);
        } else {
            QVERIFY(plain.isEmpty());
            // A missing check, an excessive size and a wrong size all end in this one error, so a
            // caller cannot tell them apart by lastError().
            QCOMPARE(crypt.lastError(), O0SimpleCrypt::ErrorIntegrityFailed);
        }
    }

    // A stored token that announces 1 MiB and inflates to 256 MiB, as an old
    // settings file may hold it: refused with one log line once the announced
    // size is reached, never inflated whole.
    void storedValueInflatesNoFurtherThanAnnounced()
    {
        const QByteArray payload = compressedZeros(1024 * 1024, qint64(256) * 1024 * 1024);
        // Confirms the premise before it is used: there is a stream behind the four size bytes,
        // and it is far smaller than the 256 MiB it unpacks to.
        QVERIFY(payload.size() > 4 && payload.size() < 4 * 1024 * 1024);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.ini"));
        {
            // Written through a plain QSettings, past the store, which would scramble the text
            // again. The scope ends before the store is made, and the QSettings destructor writes
            // the file.
            QSettings raw(path, QSettings::IniFormat);
            // The name is put together as the store and the client do it: the group, a slash, then
            // `token.` and the client id. It has to agree with setGroupKey() and setClientId()
            // below, or token() would find nothing and the test would look at no value.
            raw.setValue(QStringLiteral("google/token.C"),
                         QString::fromLatin1(scrambled(0, 0x03, payload).toBase64()));
        }
        auto *store = new O0SettingsStore(new QSettings(path, QSettings::IniFormat),
                                          QStringLiteral("90463172"));
        store->setGroupKey(QStringLiteral("google"));
        TestAuth auth(nullptr, store);
        auth.setClientId(QStringLiteral("C"));

        // qInstallMessageHandler() takes a plain function pointer, so the lambda cannot capture
        // anything; what it uses has to be static. Statics outlive the call, hence the clear().
        static QStringList refusals;
        refusals.clear();
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                if (text.contains(QLatin1String("announces 1048576 bytes")))
                    refusals << text;
                // Passing every message on keeps the test's own log complete while the handler
                // listens in.
                previous(type, context, text);
            });
        // ru_maxrss is the highest memory use of the process so far, in kB on Linux, and it does
        // not fall again when memory is freed. The difference therefore shows a short peak inside
        // token() too. The limit of 64 * 1024 kB is 64 MiB, a quarter of what full unpacking would
        // need.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const QString token = auth.token();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // Put back before the first check, because a failed QVERIFY leaves the function at once
        // and would leave the handler installed for later tests.
        qInstallMessageHandler(previous);
        QVERIFY(token.isEmpty());
        QVERIFY2(after.ru_maxrss - before.ru_maxrss < 64 * 1024,
                 qPrintable(QStringLiteral("peak memory grew by %1 kB")
                                .arg(after.ru_maxrss - before.ru_maxrss)));
        QCOMPARE(refusals.size(), 1);

        // The same stream announcing what it holds still reads back whole
        // (a smaller one: a stored value is at most 1 MiB).
        const QByteArray whole = compressedZeros(1000, 1000);
        O0SimpleCrypt crypt(0);
        QCOMPARE(crypt.decryptToByteArray(scrambled(0, 0x03, whole)), QByteArray(1000, '\0'));
    }

    // ---- Stores and the client base ----

    void settingsStoreKeepsGroupedScrambledValues()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.ini"));
        auto *store = new O0SettingsStore(new QSettings(path, QSettings::IniFormat),
                                          QStringLiteral("90463172"));
        QSignalSpy groupSpy(store, &O0SettingsStore::groupKeyChanged);
        store->setGroupKey(QStringLiteral("google"));
        store->setGroupKey(QStringLiteral("google"));
        // Setting the group it already has is no change, so the second call emits nothing.
        QCOMPARE(groupSpy.count(), 1);

        TestAuth auth(nullptr, store);
        auth.setClientId(QStringLiteral("C"));
        QSignalSpy linkedSpy(&auth, &O0BaseAuth::linkedChanged);
        // A client with nothing stored counts as not linked, so setting false changes nothing and
        // must not signal; the step to true signals once.
        auth.setLinked(false);
        QCOMPARE(linkedSpy.count(), 0);
        auth.setLinked(true);
        QCOMPARE(linkedSpy.count(), 1);
        auth.setToken(QStringLiteral("tok"));
        QVariantMap extra{{QStringLiteral("id_token"), QStringLiteral("x.y.z")}};
        auth.setExtraTokens(extra);
        QCOMPARE(auth.extraTokens(), extra);

        // The file holds the values under "google/", scrambled, never in the clear.
        QSettings raw(path, QSettings::IniFormat);
        QVERIFY(raw.contains(QStringLiteral("google/linked.C")));
        QVERIFY(raw.contains(QStringLiteral("google/token.C")));
        QVERIFY(
            !raw.value(QStringLiteral("google/token.C")).toString().contains(QLatin1String("tok")));

        // Absent key: the default; damaged value: empty (not the default).
        QCOMPARE(store->value(QStringLiteral("nothing"), QStringLiteral("dflt")),
                 QStringLiteral("dflt"));
        // Changes the value behind the store's back. The store has to read the settings anew for
        // each value() call to notice it.
        raw.setValue(QStringLiteral("google/token.C"), QStringLiteral("AAAA"));
        raw.sync();
        QCOMPARE(store->value(QStringLiteral("token.C"), QStringLiteral("dflt")), QString());
        QCOMPARE(O0SettingsStore::keyFromString(QStringLiteral("90463172")), quint64(0));
    }

    void formEncodings()
    {
        QList<O0RequestParameter> parameters{O0RequestParameter("a b", "x&y"),
                                             O0RequestParameter("c", "")};
        // A space is written as %20, and the & inside a value as %26, which keeps it from starting
        // a new pair. A parameter with an empty value keeps its name and the equals sign.
        QCOMPARE(O0BaseAuth::createQueryParameters(parameters), QByteArray("a%20b=x%26y&c="));
        QCOMPARE(O0BaseAuth::createQueryParameters({}), QByteArray());
        O2 client(nullptr, nullptr, new O0SettingsStore(QStringLiteral("k")));
        // QMap is ordered by key, so the body comes out as client_id, code, redirect_uri whatever
        // the order here. The expected bytes below depend on that.
        QMap<QString, QString> map{
            {QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:1/")},
            {QStringLiteral("code"), QStringLiteral("4/ab+c")},
            {QStringLiteral("client_id"), QStringLiteral("id")}};
        // The + of the code must become %2B, since a form decoder reads a bare + as a space and
        // the provider would get another code.
        QCOMPARE(
            client.buildRequestBody(map),
            QByteArray("client_id=id&code=4%2Fab%2Bc&redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2F"));
    }

    // The keychain store keeps values in the keychain only, reads them back in a
    // new store, and takes over what an older version left in the settings.
    void keychainStoreAndMigration()
    {
        const QString service = QStringLiteral("corvalinth.test.oauth");
        // The process id keeps runs apart: the keychain outlives the process, and entries of
        // another run must not be taken for this one's.
        const QString group = QStringLiteral("g%1").arg(QCoreApplication::applicationPid());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("legacy.ini"));
        {
            O0SettingsStore legacy(new QSettings(path, QSettings::IniFormat),
                                   QStringLiteral("90463172"));
            legacy.setGroupKey(group);
            legacy.setValue(QStringLiteral("token.C"), QStringLiteral("old-token"));
            legacy.setValue(QStringLiteral("linked.C"), QStringLiteral("1"));
        }
        {
            O0KeychainStore store(service, group);
            // Asked before anything is written to the keychain, so a skipped run leaves nothing
            // behind there.
            if (!store.isAvailable())
                QSKIP("no Secret Service in this session");
            O0SettingsStore legacy(new QSettings(path, QSettings::IniFormat),
                                   QStringLiteral("90463172"));
            legacy.setGroupKey(group);
            store.migrateFrom(&legacy);
            QCOMPARE(store.value(QStringLiteral("token.C")), QStringLiteral("old-token"));
            // Migration moves the values rather than copying them: the old store must have no keys
            // left once the keychain has them.
            QVERIFY(legacy.keys().isEmpty());
            store.setValue(QStringLiteral("refreshtoken.C"), QStringLiteral("r1"));
            // Checked while the store still exists, so that a failed write shows here and not as a
            // missing value in `again`.
            QVERIFY(store.flush());
        }
        // A new object shares no memory with the first, so what it returns was read from the
        // keychain.
        O0KeychainStore again(service, group);
        QCOMPARE(again.value(QStringLiteral("token.C")), QStringLiteral("old-token"));
        QCOMPARE(again.value(QStringLiteral("refreshtoken.C")), QStringLiteral("r1"));
        QCOMPARE(again.value(QStringLiteral("linked.C")), QStringLiteral("1"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Searches for the key name and not the value: names such as `token.C` stand readable in
        // the file even though their values are scrambled. Any token entry left behind would be
        // found.
        QVERIFY(!file.readAll().contains("token"));
    }

    // A client given no store keeps its tokens in the keychain, never in the
    // settings file; two such clients alive together keep each other's values.
    void clientWithoutStoreUsesTheKeychain()
    {
        const QString path = Utilities::getCorvalinthConfigFilePath();
        QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName()).sync();
        // The process id makes the value unlike one left in the keychain by an earlier run, which
        // could otherwise pass for this one.
        const QString token = QStringLiteral("tok-%1").arg(QCoreApplication::applicationPid());
        {
            TestAuth first;
            auto *keychain = qobject_cast<O0KeychainStore *>(first.store());
            QVERIFY(keychain);
            if (!keychain->isAvailable())
                QSKIP("no Secret Service in this session");
            first.setClientId(QStringLiteral("first"));
            // Created before `first` stores its token, so it cannot have loaded that token. Its
            // own write comes later and must still leave the other's entry in place, which `again`
            // verifies by reading both.
            TestAuth second;
            second.setClientId(QStringLiteral("second"));
            first.setToken(token);
            second.setToken(token + QStringLiteral("-2"));
            first.setLinked(true);
            QVERIFY(keychain->flush());
            QVERIFY(qobject_cast<O0KeychainStore *>(second.store())->flush());
        }
        TestAuth again;
        again.setClientId(QStringLiteral("first"));
        QCOMPARE(again.token(), token);
        QVERIFY(again.linked());
        // The client id selects whose values are read, so one client can look at both tokens in
        // turn.
        again.setClientId(QStringLiteral("second"));
        QCOMPARE(again.token(), token + QStringLiteral("-2"));
        // The session's keychain remains after the test, so the stored values are emptied again
        // for both ids and flushed before the object goes.
        again.setToken(QString());
        again.setClientId(QStringLiteral("first"));
        again.setToken(QString());
        again.setLinked(false);
        QVERIFY(qobject_cast<O0KeychainStore *>(again.store())->flush());
        for (const QString &file : {path, QSettings(QCoreApplication::organizationName(),
                                                    QCoreApplication::applicationName())
                                              .fileName()}) {
            QFile settings(file);
            // A file that cannot be opened is accepted, as one that was never written holds no
            // token either.
            if (settings.open(QIODevice::ReadOnly))
                QVERIFY2(!settings.readAll().contains("token"), qPrintable(file));
        }
    }

    // ---- Redirect listener ----

    void redirectListener()
    {
        O2ReplyServer server;
        server.setReplyContent("<p>done</p>");
        // Port 0 lets the system choose a free port, so parallel runs do not collide; serverPort()
        // tells which one it was.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        server.setUniqueState(QStringLiteral("S"));
        QSignalSpy closed(&server, &O2ReplyServer::serverClosed);
        QSignalSpy received(&server, &O2ReplyServer::verificationReceived);

        // Requests for anything but the redirect path: not found, counted as tries.
        for (int i = 0; i < 3; ++i) {
            const QByteArray answer =
                ask(server.serverPort(), "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n");
            // Browsers ask for a favicon on their own, so a stray request must neither end the
            // login nor use up the listener.
            QVERIFY2(answer.startsWith("HTTP/1.0 404"), answer.constData());
        }
        QCOMPARE(server.tries(), 3);
        QVERIFY(server.isListening());

        const QByteArray answer =
            ask(server.serverPort(), "GET /?code=4%2Fabc&scope=email&state=S HTTP/1.1\r\n\r\n");
        QVERIFY(answer.startsWith("HTTP/1.0 200 OK"));
        // The length is that of the page set above: 3 for the opening tag, 4 for the word and 4
        // for the closing tag make 11.
        QVERIFY(answer.contains("Content-Length: 11\r\n\r\n<p>done</p>"));
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().toBool(), true);
        const auto params = received.first().first().value<QMap<QString, QString>>();
        // Parameters are handed on decoded, so %2F has become a slash. Encoding the code again for
        // the token request is the work of the form encoding tested above.
        QCOMPARE(params.value(QStringLiteral("code")), QStringLiteral("4/abc"));
        QCOMPARE(params.value(QStringLiteral("state")), QStringLiteral("S"));
        QVERIFY(!server.isListening());
    }

    // A connection that never sends anything is dropped when its time is up
    // (counted from its acceptance); the listener goes on listening.
    void silentConnectionIsDropped()
    {
        O2ReplyServer server;
        server.setTimeout(1);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QSignalSpy closed(&server, &O2ReplyServer::serverClosed);
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(idle.waitForConnected(5000));
        QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 5000);
        QVERIFY(server.isListening());
        // Dropping an idle connection must not signal the end of the login, since the real
        // redirect may still arrive on another connection.
        QCOMPARE(closed.count(), 0);
    }

    // The browser is told whether the login went through.
    void redirectPages_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("the answer") << QByteArray("code=c&state=S") << QByteArray("<p>ok</p>");
        // Carries a code like the row above it, so only the state makes the difference; the next
        // row has the right state and an error in place of the code.
        QTest::newRow("another state") << QByteArray("code=c&state=X") << QByteArray("<p>no</p>");
        QTest::newRow("refused by the provider")
            << QByteArray("error=access_denied&state=S") << QByteArray("<p>no</p>");
    }

    void redirectPages()
    {
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, page);
        TestAuth client;
        client.setReplyContent("<p>ok</p>");
        client.setFailureReplyContent("<p>no</p>");
        auto *server = new O2ReplyServer(&client);
        // The pages are set on the client but sent by the server, so the two are tied together
        // before the request comes in.
        client.setReplyServer(server);
        QVERIFY(server->listen(QHostAddress::LocalHost, 0));
        server->setUniqueState(QStringLiteral("S"));
        const QByteArray answer = ask(server->serverPort(), "GET /?" + query + " HTTP/1.1\r\n\r\n");
        // Comparing the end including the blank line shows that the page is the whole body, with
        // nothing before or after it.
        QVERIFY2(answer.endsWith("\r\n\r\n" + page), answer.constData());
    }

    // A redirect with another state is no answer of ours: the login fails at
    // once (never a silent wait) and nothing is handed on.
    void redirectWithForeignStateFails()
    {
        O2ReplyServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        server.setUniqueState(QStringLiteral("S"));
        QSignalSpy closed(&server, &O2ReplyServer::serverClosed);
        QSignalSpy received(&server, &O2ReplyServer::verificationReceived);
        ask(server.serverPort(), "GET /?code=x&state=EVIL HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().toBool(), false);
        // Looked at after the closing signal has come, so a wrongly accepted redirect would have
        // been seen by now.
        QCOMPARE(received.count(), 0);
    }

    // A guard that fires reports a time-out once; the late answer is not taken.
    void replyGuardTimesOutOnce()
    {
        HttpStandIn standIn;
        QVERIFY(standIn.start());
        standIn.setHandler([](const HttpStandIn::Request &) {
            return HttpStandIn::Response{0, {}, {}};
        });
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(standIn.baseUrl()));
        O2ReplyList list;
        list.add(new O2Reply(reply, 200));
        QList<int> errors;
        connect(reply, &QNetworkReply::errorOccurred, this,
                [&errors, reply](QNetworkReply::NetworkError e) {
                    // Qt reports a cancelled operation of its own when a reply is aborted. Once
                    // the reply is marked as timed out, errors other than TimeoutError are
                    // therefore passed over, while before that any error counts.
                    if (!O2Reply::isTimedOut(reply) || e == QNetworkReply::TimeoutError)
                        errors.append(e);
                });
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QTRY_VERIFY(finished.count() == 1);
        QCOMPARE(errors, QList<int>{QNetworkReply::TimeoutError});
        // A guard that has fired stays in the list until it is removed, and it is looked up by its
        // network reply.
        QVERIFY(list.find(reply));
        list.remove(reply);
        QVERIFY(!list.find(reply));
        // Removing a reply that is no longer listed has to be harmless.
        list.remove(reply);
    }
};

CORVALINTH_TEST_MAIN(TestOAuthBase)
#include "tst_oauthbase.moc"
