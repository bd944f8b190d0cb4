// The OAuth 2.0 provider presets and the device login against a loopback
// stand-in: endpoints, the code exchanges of the providers that differ, the
// browser-controlled Microsoft login, and device polling.
#include "OAuth/o2/src/o0settingsstore.h"
#include "OAuth/o2/src/o2presets.h"
#include "httpstandin.h"
#include "testmain.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Plays the user's browser after consent: it reads the redirect address and state out of the
// authorization address and sends the answer straight to the client's local listener. In answer,
// %1 marks where the state goes. The QVERIFY checks here leave only this function when they fail,
// so the calling test runs on and fails at its own waits.
void browserRedirect(const QUrl &authorization, const QString &answer)
{
    const QUrlQuery query(authorization);
    // The redirect address sits percent-encoded inside the query, so it must be fully decoded
    // before its port can be read. Taking the port from there means no test assumes a fixed one.
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
    QVERIFY(socket.waitForConnected(5000));
    // The state is echoed from the authorization address, so "code=C1&state=%1" with state S
    // becomes "GET /?code=C1&state=S".
    socket.write("GET /?" + answer.arg(query.queryItemValue(QStringLiteral("state"))).toLatin1() +
                 " HTTP/1.1\r\n\r\n");
    socket.flush();
    // The listener runs in this same thread, so the wait must spin the event loop for it to read
    // the request. It also keeps the socket open until an answer arrives or the other side closes;
    // returning sooner would destroy the socket.
    QTRY_VERIFY(socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState);
}

// Lists the parameter names of a form body in the order sent, repeats included: "a=1&b=2&a=3"
// gives a, b, a. Comparing the result with an expected list therefore catches missing, doubled and
// reordered parameters alike.
QStringList formKeys(const QByteArray &body)
{
    QStringList keys;
    for (const QByteArray &pair : body.split('&'))
        keys << QString::fromLatin1(pair.left(pair.indexOf('=')));
    return keys;
}
// Builds a client of the given preset whose token address points at the loopback service. The
// owner is its parent, so the client goes when the test's local owner does. Calls that belong to
// one test, such as the request address or the grant flow, are left to the caller.
template<typename T>
T *preparePreset(QObject *owner, QTemporaryDir &dir, HttpStandIn &service, int &stores)
{
    auto *client = new T(owner);
    // The counter is raised before use, giving p1.ini, p2.ini and so on. A shared file would let a
    // token saved by one test make the next client start out linked.
    client->setStore(new O0SettingsStore(
        new QSettings(dir.filePath(QStringLiteral("p%1.ini").arg(++stores)), QSettings::IniFormat),
        QStringLiteral("k")));
    client->setClientId(QStringLiteral("cid"));
    client->setClientSecret(QStringLiteral("csecret"));
    client->setLocalPort(0);
    QUrl token = service.baseUrl();
    token.setPath(QStringLiteral("/token"));
    // The token address carries a query of its own so that the form exchange test can check that
    // it reaches the service unchanged.
    token.setQuery(QStringLiteral("v=1"));
    client->setTokenUrl(token.toString());
    return client;
}
} // namespace

// Qt Test runs the private slots in order: initTestCase once, then init before each test function
// and each of its data rows. The temporary folder, the service and the store counter are shared by
// them all, while clients are made afresh in each test.
class TestO2Presets : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    HttpStandIn m_service;
    int m_stores = 0;

private slots:
    void initTestCase() { QVERIFY(m_service.start()); }
    // Recorded requests are dropped before each row, so counts such as the two exchanges below
    // cover that row alone.
    void init() { m_service.requests.clear(); }

    // One row per preset. The paths are compared without their host, refreshIsToken tells whether
    // refreshing uses the same address as the token request, and flow is the numeric value of the
    // grant flow the constructor leaves set.
    void endpoints_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("requestPath");
        QTest::addColumn<QString>("tokenPath");
        QTest::addColumn<bool>("refreshIsToken");
        QTest::addColumn<int>("flow");
        QTest::newRow("facebook") << "O2Facebook"
                                  << "/oauth/authorize"
                                  << "/oauth/access_token" << false << 0;
        QTest::newRow("gft") << "O2Gft"
                             << "/o/oauth2/auth"
                             << "/o/oauth2/token" << true << 0;
        QTest::newRow("skydrive") << "O2Skydrive"
                                  << "/oauth20_authorize.srf"
                                  << "/oauth20_token.srf" << true << 0;
        QTest::newRow("outlook") << "O2Outlook"
                                 << "/common/oauth2/v2.0/authorize"
                                 << "/common/oauth2/v2.0/token" << true << 0;
        QTest::newRow("msgraph") << "O2Msgraph"
                                 << "/common/oauth2/v2.0/authorize"
                                 << "/common/oauth2/v2.0/token" << true << 0;
        QTest::newRow("spotify") << "O2Spotify"
                                 << "/authorize"
                                 << "/api/token" << true << 0;
        QTest::newRow("google device") << "O2GoogleDevice"
                                       << "/device/code"
                                       << "/token" << true << 3;
        QTest::newRow("uber") << "O2Uber"
                              << "/oauth/v2/authorize"
                              << "/oauth/v2/token" << false << 0;
    }

    // Checks what each constructor sets up, with no network traffic: the addresses are only read
    // back and taken apart.
    void endpoints()
    {
        QFETCH(QString, className);
        QFETCH(QString, requestPath);
        QFETCH(QString, tokenPath);
        QFETCH(bool, refreshIsToken);
        QFETCH(int, flow);
        QObject owner;
        O2 *client = nullptr;
        if (className == QLatin1String("O2Facebook"))
            client = new O2Facebook(&owner);
        else if (className == QLatin1String("O2Gft"))
            client = new O2Gft(&owner);
        else if (className == QLatin1String("O2Skydrive"))
            client = new O2Skydrive(&owner);
        else if (className == QLatin1String("O2Outlook"))
            client = new O2Outlook(&owner);
        else if (className == QLatin1String("O2Msgraph"))
            client = new O2Msgraph(&owner);
        else if (className == QLatin1String("O2Spotify"))
            client = new O2Spotify(&owner);
        else if (className == QLatin1String("O2GoogleDevice"))
            client = new O2GoogleDevice(&owner);
        else
            client = new O2Uber(&owner);
        // An unknown name in the table falls through to the last branch and builds O2Uber, and
        // this comparison then fails. It also makes the downcast to O2Outlook further down valid.
        QCOMPARE(QString::fromLatin1(client->metaObject()->className()), className);
        const QUrl request(client->requestUrl());
        const QUrl token(client->tokenUrl());
        QCOMPARE(request.scheme(), QStringLiteral("https"));
        QCOMPARE(request.path(), requestPath);
        QCOMPARE(token.path(), tokenPath);
        QCOMPARE(client->refreshTokenUrl() == client->tokenUrl(), refreshIsToken);
        QCOMPARE(int(client->grantFlow()), flow);
        if (className == QLatin1String("O2Outlook"))
            QCOMPARE(static_cast<O2Outlook *>(client)->redirectUrl().path(),
                     QStringLiteral("/oauth20_desktop.srf"));
        if (className == QLatin1String("O2GoogleDevice"))
            QVERIFY(client->grantType().endsWith(QLatin1String("/grant_type/device/1.0")));
        // This scope is itself an address, so it is parsed as one and only its path is compared.
        if (className == QLatin1String("O2Gft"))
            QCOMPARE(QUrl(client->scope()).path(), QStringLiteral("/auth/fusiontables"));
    }

    // Count and both ends are pinned, so adding, dropping or moving an outer entry fails here; a
    // swap in the middle would not.
    void spotifyScopes()
    {
        const QStringList scopes = O2Spotify::Scope::allScopesList();
        QCOMPARE(scopes.size(), 13);
        QCOMPARE(scopes.first(), QStringLiteral("playlist-read-private"));
        QCOMPARE(scopes.last(), QStringLiteral("user-top-read"));
    }

    // Facebook and Uber: the exchange is a form POST (the secret never in an
    // address), each parameter once also on a second try, the expiry absolute.
    void codeExchangeByForm_data()
    {
        QTest::addColumn<bool>("uber");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("facebook") << false
                                  << QStringList{"client_id", "client_secret", "scope",
                                                 "code",      "redirect_uri",  "code_verifier"};
        QTest::newRow("uber") << true << QStringList{"client_id",    "client_secret", "grant_type",
                                                     "redirect_uri", "code",          "scope",
                                                     "code_verifier"};
    }

    void codeExchangeByForm()
    {
        QFETCH(bool, uber);
        QFETCH(QStringList, keys);
        QObject owner;
        // The two presets are unrelated pointer types, so one side is cast to the base for the
        // conditional to have a common type.
        O2 *client =
            uber ? static_cast<O2 *>(preparePreset<O2Uber>(&owner, m_dir, m_service, m_stores))
                 : preparePreset<O2Facebook>(&owner, m_dir, m_service, m_stores);
        QUrl auth = m_service.baseUrl();
        auth.setPath(QStringLiteral("/auth"));
        client->setRequestUrl(auth.toString());
        client->setScope(QStringLiteral("email"));
        QByteArray reply = "not json";
        // The handler holds reply by reference, so assigning a new text before the second try
        // changes what the service answers without a new handler.
        m_service.setHandler([&reply](const HttpStandIn::Request &) {
            return HttpStandIn::Response{200, reply};
        });
        QSignalSpy browser(client, &O0BaseAuth::openBrowser);
        QSignalSpy failed(client, &O0BaseAuth::linkingFailed);
        QSignalSpy ok(client, &O0BaseAuth::linkingSucceeded);

        // First try: the reply is no JSON object, a failed login.
        client->link();
        // The newest signal is used because each link() announces its own authorization address,
        // with the redirect and state of that try. The signal must already be out when link()
        // returns, as nothing waits for it here.
        browserRedirect(browser.last().first().toUrl(), QStringLiteral("code=C1&state=%1"));
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!client->linked());

        // Second try: each parameter once, the reply stored whole, expiry absolute.
        reply = R"({"access_token":"AT","expires_in":3600,"refresh_token":"RT"})";
        client->link();
        browserRedirect(browser.last().first().toUrl(), QStringLiteral("code=C2&state=%1"));
        QTRY_COMPARE(ok.count(), 1);
        const auto exchanges = m_service.requestsTo(QStringLiteral("/token"));
        // One exchange per try, the failed one included; the loop then holds both to the same
        // form, so leftovers from the first try would show up in the second.
        QCOMPARE(exchanges.size(), 2);
        for (const auto &exchange : exchanges) {
            QCOMPARE(exchange.method, QByteArray("POST"));
            // The query is still only the preset's own v=1, which shows that no parameter was
            // moved from the body into the address.
            QCOMPARE(exchange.query.toString(), QStringLiteral("v=1"));
            QVERIFY(!exchange.rawTarget.contains("csecret"));
            QCOMPARE(formKeys(exchange.body), keys);
            QVERIFY(exchange.body.contains("client_secret=csecret"));
        }
        QVERIFY(exchanges.last().body.contains("code=C2"));
        QCOMPARE(client->token(), QStringLiteral("AT"));
        // The expiry is a point in time, not a duration: a login at second 1000 with expires_in
        // 3600 must give about 4600. Five seconds are allowed for the time between the reply and
        // this check.
        QVERIFY(qAbs(client->expires() - (O2::now() + 3600)) <= 5);
        QCOMPARE(client->extraTokens().value(QStringLiteral("refresh_token")).toString(),
                 QStringLiteral("RT"));
    }

    // With the implicit flow the token comes back in the fragment of the final address, so no code
    // exchange is made. The test hands those addresses to redirected() itself, in place of an
    // embedded browser.
    void skydriveBrowserLogin()
    {
        QObject owner;
        auto *client = preparePreset<O2Skydrive>(&owner, m_dir, m_service, m_stores);
        client->setGrantFlow(O2::GrantFlowImplicit);
        QSignalSpy browser(client, &O0BaseAuth::openBrowser);
        client->link();
        QCOMPARE(QUrlQuery(browser.first().first().toUrl())
                     .queryItemValue(QStringLiteral("response_type")),
                 QStringLiteral("token"));
        QSignalSpy ok(client, &O0BaseAuth::linkingSucceeded);
        QSignalSpy failed(client, &O0BaseAuth::linkingFailed);
        // Without a fragment there is no token, which counts as a failed login. Both outcomes are
        // checked right after the call, so redirected() has to emit its signals before it returns.
        client->redirected(QUrl(QStringLiteral("https://login.live.com/oauth20_desktop.srf")));
        QCOMPARE(failed.count(), 1);
        // The trailing x has no value and must not disturb the parsing of the pairs before it.
        client->redirected(QUrl(QStringLiteral(
            "https://login.live.com/oauth20_desktop.srf#access_token=TOK&expires_in=60&x")));
        QCOMPARE(ok.count(), 1);
        QCOMPARE(client->token(), QStringLiteral("TOK"));
        QVERIFY(qAbs(client->expires() - (O2::now() + 60)) <= 5);
        // Clearing the spy drops the signal of the first link(), so a count of zero speaks for the
        // second call alone.
        browser.clear();
        client->link(); // linked: nothing
        QCOMPARE(browser.count(), 0);
    }

    // The device login: the code request, pending, slow down, then the token;
    // the poll sends the standard "device_code".
    void deviceLogin()
    {
        QObject owner;
        auto *client = preparePreset<O2>(&owner, m_dir, m_service, m_stores);
        client->setGrantFlow(O2::GrantFlowDevice);
        QUrl device = m_service.baseUrl();
        device.setPath(QStringLiteral("/device"));
        client->setRequestUrl(device.toString());
        client->setScope(QStringLiteral("a b"));
        int polls = 0;
        QList<qint64> pollTimes;
        QElapsedTimer clock;
        clock.start();
        // The first request fetches the codes; any other path counts as a poll, and its number
        // picks the answer. The escaped slashes in the address are legal JSON and must arrive as
        // plain ones.
        m_service.setHandler([&](const HttpStandIn::Request &r) -> HttpStandIn::Response {
            if (r.path == QLatin1String("/device"))
                return {200,
                        "{\"device_code\":\"DC\",\"user_code\":\"UC\",\"verification_url\":\"https:"
                        "\\/\\/example.org\\/device\",\"expires_in\":60,\"interval\":1}"};
            pollTimes.append(clock.elapsed());
            ++polls;
            if (polls == 1)
                return {400, R"({"error":"authorization_pending"})"};
            if (polls == 2)
                return {400, R"({"error":"slow_down"})"};
            return {200, R"({"access_token":"DEV","expires_in":100,"refresh_token":"DR"})"};
        });
        QSignalSpy shown(client, &O0BaseAuth::showVerificationUriAndCode);
        QSignalSpy ok(client, &O0BaseAuth::linkingSucceeded);
        client->link();
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(shown.first().at(0).toUrl(), QUrl(QStringLiteral("https://example.org/device")));
        QCOMPARE(shown.first().at(1).toString(), QStringLiteral("UC"));
        // The default wait of five seconds would be too short, since the gap before the third poll
        // alone is longer than that.
        QTRY_COMPARE_WITH_TIMEOUT(ok.count(), 1, 20000);
        QCOMPARE(polls, 3);
        // The half second below the expected 6000 ms leaves room for timer inaccuracy. A client
        // that ignored slow_down would poll again after about 1000 ms and fail.
        QVERIFY(pollTimes.at(2) - pollTimes.at(1) >= 5500); // 1 s + 5 s after slow_down
        const auto polled = m_service.requestsTo(QStringLiteral("/token"));
        // The scope "a b" set above does not appear here: the poll identifies the login by its
        // device code instead.
        QCOMPARE(formKeys(polled.first().body),
                 QStringList({"client_id", "client_secret", "device_code", "grant_type"}));
        QVERIFY(polled.first().body.contains("device_code=DC"));
        QCOMPARE(client->token(), QStringLiteral("DEV"));
        QVERIFY(client->linked());
    }

    // Two ways for a device login to end without a token, on one client: the service denies it, or
    // the codes run out while the answer stays pending.
    void deviceLoginRefusedAndExpired()
    {
        QObject owner;
        auto *client = preparePreset<O2>(&owner, m_dir, m_service, m_stores);
        client->setGrantFlow(O2::GrantFlowDevice);
        QUrl device = m_service.baseUrl();
        device.setPath(QStringLiteral("/device"));
        client->setRequestUrl(device.toString());
        bool refuse = true;
        m_service.setHandler([&refuse](const HttpStandIn::Request &r) -> HttpStandIn::Response {
            if (r.path == QLatin1String("/device"))
                return {200, "{\"device_code\":\"DC\",\"user_code\":\"UC\",\"verification_uri\":"
                             "\"https:\\/\\/example.org\\/d\",\"expires_in\":2,\"interval\":1}"};
            if (refuse)
                return {400, R"({"error":"access_denied"})"};
            return {400, R"({"error":"authorization_pending"})"};
        });
        QSignalSpy failed(client, &O0BaseAuth::linkingFailed);
        client->link();
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
        // From now on each poll is answered as pending, so only the two-second lifetime of the
        // codes can end the login. The flag must change before link(), and the failure count goes
        // from 1 to 2 because the spy is not cleared.
        refuse = false;
        client->link();
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 10000);
        QVERIFY(!client->linked());
    }
};

// The test class is declared in a source file, so the meta-object code that moc generates for it
// has to be included below, after the class.
CORVALINTH_TEST_MAIN(TestO2Presets)
#include "tst_o2presets.moc"
