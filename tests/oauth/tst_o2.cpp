// The OAuth 2.0 client and its authorised requests against a loopback stand-in
// of a token service: the authorization request with PKCE, the redirect, the
// code exchange, refresh (refused and transient), unlink, and the requestor's
// 401 -> refresh -> retry rule.
#include "OAuth/o2/src/o0settingsstore.h"
#include "OAuth/o2/src/o2.h"
#include "OAuth/o2/src/o2replyserver.h"
#include "OAuth/o2/src/o2requestor.h"
#include "httpstandin.h"
#include "testmain.h"
#include "utilities/timings.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The browser: follows the redirect to the listener with the given answer.
void browserRedirect(const QUrl &redirect, const QString &query)
{
    // A failed QVERIFY in here leaves only this helper. The calling test goes on and then usually
    // fails at its own wait.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET " + redirect.path().toLatin1() + "?" + query.toLatin1() +
                 " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    socket.flush();
    // Listener and test share a thread, so this wait also lets the listener read the request. It
    // ends with the first bytes of the answer or when the connection closes.
    QTRY_VERIFY(socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState);
}

// Decodes percent signs only; a + stays a +. If a name occurs twice, the later value wins.
QMap<QString, QString> form(const QByteArray &body)
{
    QMap<QString, QString> map;
    for (const QByteArray &pair : body.split('&')) {
        const int eq = pair.indexOf('=');
        map.insert(QUrl::fromPercentEncoding(pair.left(eq)),
                   QUrl::fromPercentEncoding(pair.mid(eq + 1)));
    }
    return map;
}
} // namespace

// Server and temporary directory are shared by all tests, while each test makes its own client. A
// test that calls login() has to set its own handler afterwards, because login() replaces the
// installed one.
class TestO2 : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    HttpStandIn m_service;
    // Numbers the settings files s1.ini, s2.ini and so on. With a new file for each client no
    // stored token is found, which would make link() answer at once instead of logging in.
    int m_storeCount = 0;

    // The client belongs to the given parent, in the tests a local QObject, and is deleted with it
    // at the end of the test. The server has to be listening already, because its port goes into
    // the addresses. Exchange and refresh share the /token path, so tests tell them apart by the
    // body or the count.
    O2 *makeClient(QObject *parent)
    {
        auto *store = new O0SettingsStore(
            new QSettings(m_dir.filePath(QStringLiteral("s%1.ini").arg(++m_storeCount)),
                          QSettings::IniFormat),
            QStringLiteral("k"));
        auto *client = new O2(parent, nullptr, store);
        client->setClientId(QStringLiteral("client-1"));
        client->setClientSecret(QStringLiteral("s3cr3t"));
        client->setLocalPort(0);
        client->setScope(QStringLiteral("openid email"));
        QUrl base = m_service.baseUrl();
        base.setPath(QStringLiteral("/auth"));
        client->setRequestUrl(base.toString());
        base.setPath(QStringLiteral("/token"));
        client->setTokenUrl(base.toString());
        client->setRefreshTokenUrl(base.toString());
        return client;
    }

    // Logs a fresh client in through the browser and the code exchange.
    void login(O2 *client, const QByteArray &tokenReply)
    {
        // The reply is captured by value because the handler stays installed after this helper has
        // returned.
        m_service.setHandler([tokenReply](const HttpStandIn::Request &r) {
            if (r.path == QLatin1String("/token"))
                return HttpStandIn::Response{200, tokenReply};
            return HttpStandIn::Response{404, {}};
        });
        QSignalSpy browser(client, &O0BaseAuth::openBrowser);
        QSignalSpy ok(client, &O0BaseAuth::linkingSucceeded);
        client->link();
        // No request comes before the browser here, so the signal is given within link() and needs
        // no waiting.
        QCOMPARE(browser.count(), 1);
        const QUrl url = browser.first().first().toUrl();
        const QUrlQuery query(url);
        // The listener's address is taken from the authorization request, so this works for
        // whatever port was chosen. The state has to be handed back unchanged, or the login is
        // refused.
        browserRedirect(
            QUrl(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)),
            QStringLiteral("code=4%2Fcode&state=") + query.queryItemValue(QStringLiteral("state")));
        QTRY_COMPARE(ok.count(), 1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_service.start());
    }

    void init() { m_service.requests.clear(); }

    // The authorization request, the redirect and the code exchange, with PKCE.
    void authorizationCodeWithPkce()
    {
        // Owns the client and is destroyed at the end of the test, also when a failed check
        // returns early.
        QObject owner;
        O2 *client = makeClient(&owner);
        m_service.setHandler([](const HttpStandIn::Request &) {
            return HttpStandIn::Response{
                200,
                R"({"access_token":"AT","expires_in":3599,"refresh_token":"RT","id_token":"ID"})"};
        });
        QSignalSpy browser(client, &O0BaseAuth::openBrowser);
        QSignalSpy closeBrowser(client, &O0BaseAuth::closeBrowser);
        QSignalSpy ok(client, &O0BaseAuth::linkingSucceeded);
        client->link();
        QCOMPARE(browser.count(), 1);
        const QUrl url = browser.first().first().toUrl();
        QCOMPARE(url.path(), QStringLiteral("/auth"));
        const QUrlQuery query(url);
        QStringList names;
        for (const auto &item : query.queryItems())
            names << item.first;
        // Compares the order as well as the names, so a parameter that is added, lost or moved
        // shows up here.
        QCOMPARE(names,
                 QStringList({"response_type", "client_id", "redirect_uri", "scope", "state",
                              "access_type", "prompt", "code_challenge", "code_challenge_method"}));
        // The blank in the scope is turned into a + by the client itself, and scope() returns that
        // form too.
        QCOMPARE(query.queryItemValue(QStringLiteral("scope")), QStringLiteral("openid+email"));
        QCOMPARE(client->scope(), QStringLiteral("openid+email"));
        const QString state = query.queryItemValue(QStringLiteral("state"));
        // 32 hexadecimal digits are 128 bits. Only the form is checked, because the value differs
        // from login to login.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(state).hasMatch());
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")),
                 QStringLiteral("S256"));
        // The verifier has to be read while the login is pending, to compare it below with the one
        // sent in the exchange. PKCE demands at least 43 characters.
        const QString verifier = client->pendingCodeVerifier();
        QVERIFY(verifier.size() >= 43);
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge")),
                 O2::pkceChallenge(verifier));
        // The browser address can end up in histories and logs, so the client secret must not be
        // in it.
        QVERIFY(!url.toString().contains(QLatin1String("s3cr3t")));

        const QUrl redirect(
            query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
        browserRedirect(redirect, QStringLiteral("code=4%2Fcode&state=") + state);
        QTRY_COMPARE(ok.count(), 1);
        QCOMPARE(closeBrowser.count(), 1);

        const auto exchanges = m_service.requestsTo(QStringLiteral("/token"));
        QCOMPARE(exchanges.size(), 1);
        // The reference points into the local copy of the list, so it stays valid when the server
        // records further requests.
        const HttpStandIn::Request &exchange = exchanges.first();
        QCOMPARE(exchange.method, QByteArray("POST"));
        QVERIFY(exchange.query.isEmpty()); // the secret travels in the body only
        QCOMPARE(exchange.headers.value("accept"), QByteArray("application/json"));
        QStringList keys;
        for (const QByteArray &pair : exchange.body.split('&'))
            keys << QString::fromLatin1(pair.left(pair.indexOf('=')));
        QCOMPARE(keys, QStringList({"client_id", "client_secret", "code", "code_verifier",
                                    "grant_type", "redirect_uri"}));
        const auto body = form(exchange.body);
        // The redirect carried 4%2Fcode. It must be decoded once and encoded once for the
        // exchange; one encoding too many would arrive here as 4%2Fcode instead of 4/code.
        QCOMPARE(body.value(QStringLiteral("code")), QStringLiteral("4/code"));
        QCOMPARE(body.value(QStringLiteral("code_verifier")), verifier);
        QCOMPARE(body.value(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
        QVERIFY(exchange.body.contains("redirect_uri=http%3A%2F%2F127.0.0.1%3A"));

        QVERIFY(client->linked());
        QCOMPARE(client->token(), QStringLiteral("AT"));
        QCOMPARE(client->refreshToken(), QStringLiteral("RT"));
        // The lifetime of 3599 seconds is stored as a point in time. Five seconds of tolerance
        // cover the time between the reply and this check.
        QVERIFY(qAbs(client->expires() - (O2::now() + 3599)) <= 5);
        // Only fields without an accessor of their own belong here, so the two tokens and the
        // lifetime must be missing.
        QCOMPARE(client->extraTokens(),
                 QVariantMap({{QStringLiteral("id_token"), QStringLiteral("ID")}}));
        // The state counts for one login only and is gone when that login has ended.
        QVERIFY(client->pendingState().isEmpty());

        // Linked: link() answers at once, no browser, no request.
        browser.clear();
        ok.clear();
        const int before = m_service.requests.size();
        client->link();
        QCOMPARE(ok.count(), 1);
        QCOMPARE(browser.count(), 0);
        QCOMPARE(m_service.requests.size(), before);
    }

    // Answers that must not log anyone in.
    void failedLogins_data()
    {
        // In the redirect, %1 stands for the state of the running login. The last column is the
        // number of token requests: 0 if the redirect itself is turned down, 1 if the fault lies
        // in the token reply.
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<QByteArray>("tokenReply");
        QTest::addColumn<int>("exchanges");
        QTest::newRow("user refused") << "error=access_denied&state=%1" << QByteArray("{}") << 0;
        QTest::newRow("foreign state") << "code=x&state=other" << QByteArray("{}") << 0;
        QTest::newRow("token reply not JSON") << "code=x&state=%1" << QByteArray("<html>") << 1;
        QTest::newRow("token reply an array") << "code=x&state=%1" << QByteArray("[1]") << 1;
        // Valid JSON with an empty token must not count as a login either.
        QTest::newRow("empty access token")
            << "code=x&state=%1" << QByteArray(R"({"access_token":""})") << 1;
    }

    void failedLogins()
    {
        QFETCH(QString, redirect);
        QFETCH(QByteArray, tokenReply);
        QFETCH(int, exchanges);
        QObject owner;
        O2 *client = makeClient(&owner);
        m_service.setHandler([tokenReply](const HttpStandIn::Request &) {
            return HttpStandIn::Response{200, tokenReply};
        });
        QSignalSpy browser(client, &O0BaseAuth::openBrowser);
        QSignalSpy failed(client, &O0BaseAuth::linkingFailed);
        QSignalSpy ok(client, &O0BaseAuth::linkingSucceeded);
        client->link();
        const QUrlQuery query(browser.first().first().toUrl());
        // The row with a foreign state has no %1. QString::arg then prints a warning and returns
        // the text unchanged, which is what that row needs.
        browserRedirect(
            QUrl(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)),
            redirect.arg(query.queryItemValue(QStringLiteral("state"))));
        QTRY_COMPARE(failed.count(), 1);
        // The wait catches a second failure signal or a late success that the first comparison
        // would miss.
        QTest::qWait(50);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(ok.count(), 0);
        QVERIFY(!client->linked());
        QCOMPARE(m_service.requestsTo(QStringLiteral("/token")).size(), exchanges);
    }

    // The login's port taken by another program: the listener takes a free
    // port, the redirect address names it, and the login goes through.
    void takenPortFallsBackToAFreeOne()
    {
        // Keeps listening until the test ends, so the port stays taken during the whole login.
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        QObject owner;
        O2 *client = makeClient(&owner);
        // Replaces the port 0 set by makeClient. It has to happen before link(), which opens the
        // listener.
        client->setLocalPort(other.serverPort());
        QSignalSpy failed(client, &O0BaseAuth::linkingFailed);
        login(client, R"({"access_token":"AT","expires_in":60,"refresh_token":"RT"})");
        QCOMPARE(failed.count(), 0);
        // The exchange must repeat the address used in the authorization request, so the port the
        // listener really got is read from its body.
        const QUrl redirect(form(m_service.requestsTo(QStringLiteral("/token")).first().body)
                                .value(QStringLiteral("redirect_uri")));
        QVERIFY(redirect.port() > 0);
        QVERIFY(redirect.port() != other.serverPort());
        // Moving to another port is a normal course and must leave no problem behind for the
        // caller to show.
        QCOMPARE(client->loginProblem(), O0BaseAuth::LoginProblem::None);
    }

    // A login abandoned in the browser fails when its deadline passes and
    // leaves no listener open; the next login listens again.
    void abandonedLoginEndsAtItsDeadline()
    {
        // Shortens the deadline to 300 ms. It is set before link() so that this login already runs
        // under it.
        Timings::setForTesting(Timings::OAuthLoginDeadline, 300);
        // Puts the normal times back even if a failed check leaves the test early; otherwise the
        // short deadline would reach the tests that follow.
        const auto restore = qScopeGuard([] { Timings::resetForTesting(); });
        QObject owner;
        O2 *client = makeClient(&owner);
        QSignalSpy failed(client, &O0BaseAuth::linkingFailed);
        client->link();
        QVERIFY(client->replyServer()->isListening());
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!client->replyServer()->isListening());
        QCOMPARE(client->loginProblem(), O0BaseAuth::LoginProblem::TimedOut);
        // Longer than the 300 ms deadline, so a timer that went on repeating would give a second
        // failure within this wait.
        QTest::qWait(400);
        QCOMPARE(failed.count(), 1);
        // The second login needs the normal deadline again, as 300 ms might cut it off before the
        // exchange is done.
        Timings::resetForTesting();
        login(client, R"({"access_token":"AT","expires_in":60,"refresh_token":"RT"})");
        QVERIFY(client->linked());
    }

    // A refresh refused by the service ends the login; a transient failure keeps it.
    void refreshOutcomes_data()
    {
        // Status 0 makes the server leave the request unanswered. The last column is the refresh
        // token the client must hold afterwards.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("linkedAfter");
        QTest::addColumn<QString>("refreshAfter");
        // A reply without a refresh token leaves the old one in force, so RT must survive.
        QTest::newRow("new token, no new refresh token")
            << 200 << QByteArray(R"({"access_token":"AT2","expires_in":60})") << true << "RT";
        QTest::newRow("new token and refresh token")
            << 200 << QByteArray(R"({"access_token":"AT2","refresh_token":"RT2"})") << true
            << "RT2";
        // Only this row loses the login: the service has said that the refresh token is no longer
        // good, so keeping it would only repeat the refusal.
        QTest::newRow("refused (invalid_grant)")
            << 400 << QByteArray(R"({"error":"invalid_grant"})") << false << "";
        // The service may recover, so both tokens stay and a later refresh can use them.
        QTest::newRow("server trouble") << 503 << QByteArray("{}") << true << "RT";
        QTest::newRow("no answer (time-out)") << 0 << QByteArray() << true << "RT";
    }

    void refreshOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, linkedAfter);
        QFETCH(QString, refreshAfter);
        QObject owner;
        O2 *client = makeClient(&owner);
        login(client, R"({"access_token":"AT","refresh_token":"RT"})");
        // Installed after the login, which needs a good reply of its own. Both values are captured
        // by copy.
        m_service.setHandler([status, body](const HttpStandIn::Request &) {
            return HttpStandIn::Response{status, body};
        });
        if (status == 0) {
            // The guard's time is the fixed 60 s of the family; a stalled
            // request is cut short through the network stack's own time-out.
            client->networkManager()->setTransferTimeout(300);
        }
        // The spies start after login(), so its own success signal is not counted.
        QSignalSpy refreshed(client, &O2::refreshFinished);
        QSignalSpy succeeded(client, &O0BaseAuth::linkingSucceeded);
        client->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 10000);
        QTest::qWait(50);
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(client->linked(), linkedAfter);
        QCOMPARE(client->refreshToken(), refreshAfter);
        // The signal carries the network error as its argument. A successful refresh also reports
        // linkingSucceeded once, a failed one must not.
        const bool ok = refreshed.first().first().value<QNetworkReply::NetworkError>() ==
                        QNetworkReply::NoError;
        QCOMPARE(succeeded.count(), ok ? 1 : 0);
        if (ok)
            QCOMPARE(client->token(), QStringLiteral("AT2"));
        // The refresh is the last request recorded, even with status 0, because the server notes a
        // request before it asks the handler. It has to carry the old refresh token.
        const auto body0 = form(m_service.requests.last().body);
        QCOMPARE(body0.value(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
        QCOMPARE(body0.value(QStringLiteral("refresh_token")), QStringLiteral("RT"));
    }

    // Forgetting the login, or a refresh with nothing to refresh, is no login.
    void unlinkIsNoLogin()
    {
        QObject owner;
        O2 *client = makeClient(&owner);
        login(client, R"({"access_token":"AT","refresh_token":"RT"})");
        // Attached after the login, so each signal counted here comes from unlink() or refresh().
        QSignalSpy succeeded(client, &O0BaseAuth::linkingSucceeded);
        QSignalSpy linked(client, &O0BaseAuth::linkedChanged);
        client->unlink();
        QCOMPARE(succeeded.count(), 0);
        QCOMPARE(linked.count(), 1);
        QVERIFY(client->token().isEmpty());
        QSignalSpy refreshed(client, &O2::refreshFinished);
        const int before = m_service.requests.size();
        // Without a refresh token the client reports the error within the call and sends nothing,
        // so caller code waiting for refreshFinished is not left hanging.
        client->refresh();
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(refreshed.first().first().value<QNetworkReply::NetworkError>(),
                 QNetworkReply::AuthenticationRequiredError);
        QCOMPARE(succeeded.count(), 0);
        QCOMPARE(m_service.requests.size(), before);
    }

    // A first 401 is cured by one refresh and one repeat; the token travels in
    // the Authorization header only; a requestor that did not get the 401 is
    // not repeated.
    void requestorRefreshesOnceOn401()
    {
        QObject owner;
        O2 *client = makeClient(&owner);
        login(client, R"({"access_token":"OLD","refresh_token":"RT"})");
        // Counts only calls to the API itself, since the handler answers /token and /slow before
        // it gets there.
        int apiCalls = 0;
        m_service.setHandler([&apiCalls](const HttpStandIn::Request &r) {
            if (r.path == QLatin1String("/token"))
                return HttpStandIn::Response{200, R"({"access_token":"NEW"})"};
            if (r.path == QLatin1String("/slow"))
                return HttpStandIn::Response{200, R"({"slow":true})"};
            ++apiCalls;
            // The API accepts only the token that /token hands out, so a good answer proves that
            // the refresh came first and that the repeat used its result.
            if (r.headers.value("authorization") == "Bearer NEW")
                return HttpStandIn::Response{200, R"({"ok":true})"};
            return HttpStandIn::Response{401, R"({"error":"expired"})"};
        });
        QNetworkAccessManager manager;
        O2Requestor requestor(&manager, client);
        requestor.setAccessTokenInAuthenticationHTTPHeaderFormat(QStringLiteral("Bearer %1"));
        // Shares the client, and so the refresh, with the first requestor, but never gets a 401
        // itself.
        O2Requestor bystander(&manager, client);
        // The signal finished is overloaded, so the wanted signature has to be named.
        QSignalSpy done(&requestor, qOverload<int, QNetworkReply::NetworkError, QByteArray>(
                                        &O2Requestor::finished));
        QSignalSpy bystanderDone(
            &bystander,
            qOverload<int, QNetworkReply::NetworkError, QByteArray>(&O2Requestor::finished));
        QUrl url = m_service.baseUrl();
        url.setPath(QStringLiteral("/api"));
        url.setQuery(QStringLiteral("part=snippet"));
        QUrl slow = m_service.baseUrl();
        slow.setPath(QStringLiteral("/slow"));
        const int id = requestor.get(QNetworkRequest(url), 5000);
        // A requestor handles one request at a time and returns -1 while busy.
        QCOMPARE(requestor.get(QNetworkRequest(url), 5000), -1);
        const int other = bystander.get(QNetworkRequest(slow), 5000);
        // The refused call used up no number, and the two requestors draw their numbers from a
        // common sequence, hence exactly one more.
        QCOMPARE(other, id + 1);
        QTRY_COMPARE(done.count(), 1);
        // The repeat keeps the number of the first attempt, so the caller sees one request with
        // one result.
        QCOMPARE(done.first().at(0).toInt(), id);
        QCOMPARE(done.first().at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::NoError);
        QCOMPARE(done.first().at(2).toByteArray(), QByteArray(R"({"ok":true})"));
        // The first call with OLD was refused, the repeat with NEW was accepted.
        QCOMPARE(apiCalls, 2);
        QTRY_COMPARE(bystanderDone.count(), 1);
        // Gives a wrong repeat of the slow request time to reach the server before it is counted.
        QTest::qWait(200);
        QCOMPARE(m_service.requestsTo(QStringLiteral("/slow")).size(), 1);
        for (const auto &r : m_service.requestsTo(QStringLiteral("/api")))
            QVERIFY(!r.rawTarget.contains("access_token"));
        // The query given by the caller must reach the server untouched by the handling of the
        // token.
        QCOMPARE(m_service.requestsTo(QStringLiteral("/api"))
                     .first()
                     .query.queryItemValue(QStringLiteral("part")),
                 QStringLiteral("snippet"));

        // A second 401 after the refresh ends the request with the error.
        m_service.setHandler([](const HttpStandIn::Request &r) {
            // The refresh itself still succeeds here, so the error can come only from the API's
            // second refusal. Without a limit of one repeat this would go round for ever.
            if (r.path == QLatin1String("/token"))
                return HttpStandIn::Response{200, R"({"access_token":"NEWER"})"};
            return HttpStandIn::Response{401, R"({"error":"expired"})"};
        });
        done.clear();
        requestor.get(QNetworkRequest(url), 5000);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.first().at(1).value<QNetworkReply::NetworkError>(),
                 QNetworkReply::AuthenticationRequiredError);
        // One exchange at the login, one refresh for the first request and one for the second make
        // three.
        QCOMPARE(m_service.requestsTo(QStringLiteral("/token")).size(), 3); // login + 2 refreshes
    }

    // The client speaks the standard, not only our stand-in: a login with PKCE
    // against an independent OAuth 2.0 server (oauth2-mock-server from npm,
    // installed by tests/oauth/mockserver/install.sh), then a refresh.
    void loginAgainstIndependentServer()
    {
        const QString program =
            TestEnv::binaryDir() +
            QStringLiteral("/oauth-mock-server/node_modules/.bin/oauth2-mock-server");
        if (!QFileInfo::exists(program))
            QSKIP("the independent OAuth 2.0 server is not installed (no npm)");
        // The server takes a port from the system and says which.
        QProcess server;
        // Joins both output channels, so the announcement is found whichever one the server writes
        // it to.
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(program, {QStringLiteral("-a"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("-p"), QStringLiteral("0")});
        QVERIFY(server.waitForStarted(30000));
        const QRegularExpression listening(
            QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
        QByteArray output;
        QRegularExpressionMatch announced;
        // The macro evaluates this expression again and again. Output is added up because the line
        // may arrive in pieces, and the assignment keeps the last match for reading the port
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(
            (announced = listening.match(QString::fromUtf8(output += server.readAll()))).hasMatch(),
            60000);
        const quint16 port = announced.captured(1).toUShort();
        QVERIFY(port > 0);

        QObject owner;
        O2 *client = makeClient(&owner);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        client->setRequestUrl(base + QStringLiteral("/authorize"));
        client->setTokenUrl(base + QStringLiteral("/token"));
        client->setRefreshTokenUrl(base + QStringLiteral("/token"));
        QSignalSpy browser(client, &O0BaseAuth::openBrowser);
        QSignalSpy ok(client, &O0BaseAuth::linkingSucceeded);
        QSignalSpy failed(client, &O0BaseAuth::linkingFailed);
        client->link();
        QCOMPARE(browser.count(), 1);

        // The browser: the server's authorization page answers with a redirect,
        // which is followed to the client's listener.
        QNetworkAccessManager manager;
        QNetworkRequest page(browser.first().first().toUrl());
        // Without this the manager would follow the redirect itself, and the Location header could
        // not be examined first.
        page.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = manager.get(page);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
        const QUrl location(QString::fromLatin1(reply->rawHeader("Location")));
        reply->deleteLater();
        QCOMPARE(location.host(), QStringLiteral("127.0.0.1"));
        QNetworkReply *redirect = manager.get(QNetworkRequest(location));
        // Waits for either outcome, so a failed login ends the wait at once instead of after 30
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(ok.count() == 1 || failed.count() > 0, 30000);
        redirect->deleteLater();
        QCOMPARE(failed.count(), 0);
        QVERIFY(client->linked());
        // A signed JSON Web Token has three parts separated by two dots.
        QVERIFY(client->token().count(QLatin1Char('.')) == 2); // the server's signed token
        QVERIFY(!client->refreshToken().isEmpty());

        QSignalSpy refreshed(client, &O2::refreshFinished);
        const QString first = client->token();
        client->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 30000);
        QCOMPARE(refreshed.first().first().value<QNetworkReply::NetworkError>(),
                 QNetworkReply::NoError);
        QVERIFY(!client->token().isEmpty());
        Q_UNUSED(first)
        server.kill();
        // Waits until the process is gone, because destroying a QProcess that still runs prints a
        // warning.
        server.waitForFinished(5000);
    }

    // A stalled service ends in one time-out result.
    void requestorTimeOut()
    {
        QObject owner;
        O2 *client = makeClient(&owner);
        // Status 0 leaves the request without an answer, so only the requestor's own time limit
        // can end it.
        m_service.setHandler([](const HttpStandIn::Request &) {
            return HttpStandIn::Response{0, {}};
        });
        QNetworkAccessManager manager;
        O2Requestor requestor(&manager, client);
        QSignalSpy done(&requestor, qOverload<int, QNetworkReply::NetworkError, QByteArray>(
                                        &O2Requestor::finished));
        requestor.get(QNetworkRequest(m_service.baseUrl()), 300);
        QTRY_COMPARE(done.count(), 1);
        // The caller must see a time-out rather than the cancellation that aborting a reply
        // normally reports.
        QCOMPARE(done.first().at(1).value<QNetworkReply::NetworkError>(),
                 QNetworkReply::TimeoutError);
        // An aborted reply can still finish afterwards; the wait shows that this gives no second
        // result.
        QTest::qWait(200);
        QCOMPARE(done.count(), 1);
    }
};

CORVALINTH_TEST_MAIN(TestO2)
#include "tst_o2.moc"
