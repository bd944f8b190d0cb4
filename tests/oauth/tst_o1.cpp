// The OAuth 1.0a client: base strings and HMAC-SHA256 signatures against values
// computed independently (python's hmac and urllib, kept as constants), the
// header, the three-legged login and xAuth against a loopback stand-in, the
// signed requestor and the provider presets.
#include "OAuth/o2/src/o0settingsstore.h"
#include "OAuth/o2/src/o1.h"
#include "OAuth/o2/src/o1presets.h"
#include "OAuth/o2/src/o1requestor.h"
#include "OAuth/o2/src/o2replyserver.h"
#include "httpstandin.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using P = O0RequestParameter;

// Nonce and timestamp are fixed here, because a signature can be compared with a constant only if
// no input changes between runs.
QList<P> sixOAuth()
{
    return {P("oauth_consumer_key", "ck"),
            P("oauth_nonce", "n1"),
            P("oauth_signature_method", "HMAC-SHA256"),
            P("oauth_timestamp", "1700000000"),
            P("oauth_token", "tok"),
            P("oauth_version", "1.0")};
}
} // namespace

// One server serves the whole class, and each test that needs answers installs its own handler.
// Clients and server share this thread, so a request is answered only while the event loop runs,
// which is what the QTRY macros see to.
class TestO1 : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    HttpStandIn m_service;

    // Each name is a separate INI file in the temporary directory, which is removed with the test
    // object. Two clients given the same name would share their stored values, so the login tests
    // use a name of their own for each client.
    O0SettingsStore *store(const QString &name)
    {
        return new O0SettingsStore(new QSettings(m_dir.filePath(name), QSettings::IniFormat),
                                   QStringLiteral("k"));
    }

    // The address carries the server's port, so this works only after initTestCase has started the
    // server.
    QUrl at(const QString &path) const
    {
        QUrl url = m_service.baseUrl();
        url.setPath(path);
        return url;
    }

private slots:
    void initTestCase() { QVERIFY(m_service.start()); }
    // Only the record of requests is emptied. The handler of the previous test stays installed
    // until another one replaces it.
    void init() { m_service.requests.clear(); }

    // Base string and signature, the address's query included (RFC 5849 3.4.1.3).
    void baseStringAndSignature()
    {
        // The list is out of order on purpose. Sorting goes by byte value, so Z comes before a,
        // and equal names are ordered by value, so a=1 comes before a=3.
        const QList<P> other{P("c", "a b"), P("a", "3"), P("a", "1"), P("Z", "z")};
        const QUrl url(QStringLiteral("https://api.example.org/1/res?q=x%20y"));
        // The result is the method, the address without its query and the sorted parameters,
        // joined by & after each part is percent-encoded. Values are therefore encoded twice: the
        // blank in "a b" becomes %20 in the parameter list and %2520 in the base string, and the
        // address's q=x%20y ends as x%2520y in the same way.
        QCOMPARE(O1::getRequestBase(sixOAuth(), other, url, QNetworkAccessManager::PostOperation),
                 QByteArray("POST&https%3A%2F%2Fapi.example.org%2F1%2Fres&Z%3Dz%26a%3D1%26a%3D3%"
                            "26c%3Da%2520b%26"
                            "oauth_consumer_key%3Dck%26oauth_nonce%3Dn1%26oauth_signature_method%"
                            "3DHMAC-SHA256%26"
                            "oauth_timestamp%3D1700000000%26oauth_token%3Dtok%26oauth_version%3D1."
                            "0%26q%3Dx%2520y"));
        // The blank in the consumer secret matters as well, because the HMAC key is made of the
        // two secrets percent-encoded and joined with &. The 32 bytes of an HMAC-SHA256 come out
        // as 44 Base64 characters.
        QCOMPARE(O1::sign(sixOAuth(), other, url, QNetworkAccessManager::PostOperation,
                          QStringLiteral("cs ecret"), QStringLiteral("ts")),
                 QByteArray("x7VfIV77+qJyu3F02ArypXOxXAc58DWId4JZ5fP3OTg="));
        // The shape of an xAuth login: token and verifier are present but empty, and they must
        // enter the signature as empty pairs, since the header sends them too. There is no token
        // secret yet, so the last argument of sign is empty.
        const QList<P> xauth{P("oauth_signature_method", "HMAC-SHA256"),
                             P("oauth_consumer_key", "ck"),
                             P("oauth_version", "1.0"),
                             P("oauth_timestamp", "1"),
                             P("oauth_nonce", "n"),
                             P("oauth_token", ""),
                             P("oauth_verifier", "")};
        const QList<P> xparams{P("x_auth_username", "u"), P("x_auth_password", "p w"),
                               P("x_auth_mode", "client_auth")};
        QCOMPARE(O1::sign(xauth, xparams,
                          QUrl(QStringLiteral("https://api.twitter.com/oauth/access_token")),
                          QNetworkAccessManager::PostOperation, QStringLiteral("csecret"),
                          QString()),
                 QByteArray("Ca2yOvCCA3reuaJIGw2LEgcwtWl0NRr3jKXqB07cLP4="));
        // Without parameters of its own a DELETE still has to start with its method name.
        QVERIFY(O1::getRequestBase({}, {}, url, QNetworkAccessManager::DeleteOperation)
                    .startsWith("DELETE&"));
    }

    // RFC 5849's own examples: the base string of section 3.4.1.1, the signed
    // requests of section 1.2 (checked through their published HMAC-SHA1
    // signatures), the base string URIs of section 3.4.1.2, and a "+" in the
    // query, which stands for a blank.
    void rfcExamples_data()
    {
        // An empty base or sha1 column means that the row has nothing to compare there; baseUri is
        // compared for each row. The secrets column holds the finished HMAC key, with both secrets
        // already joined by &.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("oauth");
        QTest::addColumn<QStringList>("other");
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("baseUri");
        QTest::addColumn<QString>("secrets");
        QTest::addColumn<QByteArray>("sha1");
        const int get = QNetworkAccessManager::GetOperation;
        const int post = QNetworkAccessManager::PostOperation;
        // The parameters come from three places: the address, the OAuth list and the body. Sorting
        // works on the encoded names: c@ is written c%40, and % (0x25) sorts before 2 (0x32), so
        // it precedes c2, which the decoded @ (0x40) would not. The value of b5 decodes to "=%3D",
        // is encoded to %3D%253D and appears as %253D%25253D after the second encoding. The two a3
        // pairs are ordered by value, 2%20q before a.
        QTest::newRow("3.4.1.1: base string")
            << post << "http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b"
            << QStringList{"oauth_consumer_key=9djdj82h48djs9d2", "oauth_token=kkg2d1bg8f75shh5",
                           "oauth_signature_method=HMAC-SHA1", "oauth_timestamp=137131201",
                           "oauth_nonce=7d8f3e4a"}
            << QStringList{"c2=", "a3=2 q"}
            << QByteArray("POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q"
                          "%26a3%3Da%26b5%3D%253D%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key"
                          "%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method"
                          "%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkk9d7dh3k"
                          "39sjv7")
            << QByteArray("http://example.com/request") << QString() << QByteArray();
        // No token exists at this step, so the key ends with the & and an empty second half.
        QTest::newRow("1.2: temporary credentials")
            << post << "https://photos.example.net/initiate"
            << QStringList{"oauth_consumer_key=dpf43f3p2l4k3l03",
                           "oauth_signature_method=HMAC-SHA1", "oauth_timestamp=137131200",
                           "oauth_nonce=wIjqoS", "oauth_callback=http://printer.example.com/ready"}
            << QStringList() << QByteArray() << QByteArray("https://photos.example.net/initiate")
            << "kd94hf93k423kf44&" << QByteArray("74KNZJeDHnMBp0EMJ9ZHt/XKycU=");
        // The temporary token's secret now forms the second half of the key.
        QTest::newRow("1.2: token credentials")
            << post << "https://photos.example.net/token"
            << QStringList{"oauth_consumer_key=dpf43f3p2l4k3l03",
                           "oauth_token=hh8y41x9cueuliin",
                           "oauth_signature_method=HMAC-SHA1",
                           "oauth_timestamp=137131201",
                           "oauth_nonce=walatlh",
                           "oauth_verifier=hfdp7dh39dks9884"}
            << QStringList() << QByteArray() << QByteArray("https://photos.example.net/token")
            << "kd94hf93k423kf44&hdhd0244k9j7ao03" << QByteArray("gKgrFCywp7rO0OXSjdot/IHF7IU=");
        // The file and size parameters stand only in the address, and the last list is empty, so
        // the signature matches only if the query is taken into the base string.
        QTest::newRow("1.2: protected resource")
            << get << "http://photos.example.net/photos?file=vacation.jpg&size=original"
            << QStringList{"oauth_consumer_key=dpf43f3p2l4k3l03", "oauth_token=nnpp935s01sl7vtp",
                           "oauth_signature_method=HMAC-SHA1", "oauth_timestamp=137131202",
                           "oauth_nonce=chapoH"}
            << QStringList() << QByteArray() << QByteArray("http://photos.example.net/photos")
            << "kd94hf93k423kf44&pfkkdhi9sl3r4s00" << QByteArray("MdpQcU8iPSUjWoN/UDMsK2sui9I=");
        // The host is put in lower case while the path keeps its capital X. Port 80 is the default
        // of http and is dropped. The path stays encoded as sent, so its %20 turns into %2520 in
        // the base string.
        QTest::newRow("3.4.1.2: default port dropped, path as sent")
            << get << "http://EXAMPLE.COM:80/r%20v/X?id=123" << QStringList() << QStringList()
            << QByteArray("GET&http%3A%2F%2Fexample.com%2Fr%2520v%2FX&id%3D123")
            << QByteArray("http://example.com/r%20v/X") << QString() << QByteArray();
        // Port 8080 is not the default of https, so it has to stay in the address.
        QTest::newRow("3.4.1.2: other port kept")
            << get << "https://www.example.net:8080/?q=1" << QStringList() << QStringList()
            << QByteArray() << QByteArray("https://www.example.net:8080/") << QString()
            << QByteArray();
        // Port 443 is dropped as the default of https, and an empty path is written as a single
        // slash.
        QTest::newRow("default https port, empty path")
            << get << "https://Example.net:443" << QStringList() << QStringList() << QByteArray()
            << QByteArray("https://example.net/") << QString() << QByteArray();
        // The bare + becomes a blank and %2B a real plus sign. After two encodings they read %2520
        // and %252B, so the two cannot be confused.
        QTest::newRow("3.4.1.3.1: + in the query is a blank")
            << get << "https://example.com/s?q=a+b%2Bc" << QStringList() << QStringList()
            << QByteArray("GET&https%3A%2F%2Fexample.com%2Fs&q%3Da%2520b%252Bc")
            << QByteArray("https://example.com/s") << QString() << QByteArray();
    }

    void rfcExamples()
    {
        QFETCH(int, operation);
        QFETCH(QString, url);
        QFETCH(QStringList, oauth);
        QFETCH(QStringList, other);
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, baseUri);
        QFETCH(QString, secrets);
        QFETCH(QByteArray, sha1);
        // Cuts each pair at its first equals sign, so a later one would stay in the value, and
        // "c2=" gives a parameter with an empty value.
        const auto list = [](const QStringList &pairs) {
            QList<P> parameters;
            for (const QString &pair : pairs) {
                const qsizetype equals = pair.indexOf(QLatin1Char('='));
                parameters.append(P(pair.left(equals).toUtf8(), pair.mid(equals + 1).toUtf8()));
            }
            return parameters;
        };
        const QByteArray actual = O1::getRequestBase(list(oauth), list(other), QUrl(url),
                                                     QNetworkAccessManager::Operation(operation));
        QCOMPARE(O1::baseStringUri(QUrl(url)), baseUri);
        // Inside the three parts an & is written %26, so a raw & only separates them and the
        // second piece is the address. That address is already encoded, which is why its own %
        // signs are encoded once more here.
        QCOMPARE(actual.split('&').value(1), QUrl::toPercentEncoding(QString::fromLatin1(baseUri)));
        if (!base.isEmpty())
            QCOMPARE(actual, base);
        // The HMAC is computed here with Qt rather than by O1::sign, so the published signature
        // checks the base string alone.
        if (!sha1.isEmpty())
            QCOMPARE(QMessageAuthenticationCode::hash(actual, secrets.toLatin1(),
                                                      QCryptographicHash::Sha1)
                         .toBase64(),
                     sha1);
    }

    void headerSortingAndParsing()
    {
        // The list holds a repeated name, a capital letter, empty values and a name that is the
        // beginning of another: oauth_token must come before oauth_token_secret.
        QList<P> list{P("b", ""),           P("a", "3"), P("a", "1"), P("oauth_token_secret", ""),
                      P("oauth_token", ""), P("Z", "")};
        O1::sortParameters(list);
        QStringList order;
        for (const P &p : list)
            order << QString::fromLatin1(p.name + ":" + p.value);
        QCOMPARE(order,
                 QStringList({"Z:", "a:1", "a:3", "b:", "oauth_token:", "oauth_token_secret:"}));
        // The parameters are given in the wrong order, so this also shows that the header is
        // sorted before its values are encoded and quoted.
        QCOMPARE(O1::buildAuthorizationHeader({P("oauth_version", "1.0"), P("c", "a b")}),
                 QByteArray("OAuth c=\"a%20b\",oauth_version=\"1.0\""));
        // Only pairs with exactly one equals sign are kept: "b" has none and "c=2=3" has two, so a
        // single entry remains.
        const QMap<QString, QString> parsed = O1::parseResponse("a=1&b&c=2=3");
        QCOMPARE(parsed.size(), 1);
        QCOMPARE(parsed.value(QStringLiteral("a")), QStringLiteral("1"));
        const QByteArray nonce = O1::nonce();
        // The nonce begins with the current time in seconds. Comparing 8 of its 10 digits lets the
        // clock move on between the two calls, as long as it does not pass a multiple of 100
        // seconds.
        QVERIFY(nonce.startsWith(QByteArray::number(QDateTime::currentSecsSinceEpoch()).left(8)));
    }

    // Signature methods: PLAINTEXT only over https; an unknown one refuses to sign.
    void signatureMethods_data()
    {
        // An empty signature column means that the client must refuse. For PLAINTEXT the signature
        // is the key itself: the secret "c s" is encoded to c%20s, followed by & and an empty
        // token secret.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("plaintext over https") << "PLAINTEXT"
                                              << "https://x.org/r" << QByteArray("c%20s&");
        QTest::newRow("plaintext over http") << "PLAINTEXT"
                                             << "http://x.org/r" << QByteArray();
        // The address is https, so only the spelling can be the cause: method names are compared
        // with regard to case.
        QTest::newRow("method spelt in lower case") << "hmac-sha256"
                                                    << "https://x.org/r" << QByteArray();
    }

    void signatureMethods()
    {
        QFETCH(QString, method);
        QFETCH(QString, url);
        QFETCH(QByteArray, signature);
        O1 client(nullptr, nullptr, store(QStringLiteral("m.ini")));
        client.setClientSecret(QStringLiteral("c s"));
        client.setSignatureMethod(method);
        QCOMPARE(client.generateSignature(sixOAuth(), QNetworkRequest(QUrl(url)), {},
                                          QNetworkAccessManager::GetOperation),
                 signature);
        // canSign has to agree with generateSignature, so that a caller can ask beforehand whether
        // a signature will come out.
        QCOMPARE(client.canSign(QUrl(url)), !signature.isEmpty());
    }

    // Request token, browser, verifier, access token.
    void threeLeggedLogin()
    {
        O1 client(nullptr, nullptr, store(QStringLiteral("three.ini")));
        client.setClientId(QStringLiteral("ck"));
        client.setClientSecret(QStringLiteral("cs"));
        // With port 0 the system chooses the listener's port. The test learns it later from the
        // callback in the browser address.
        client.setLocalPort(0);
        client.setRequestTokenUrl(at(QStringLiteral("/request")));
        QUrl authorize = at(QStringLiteral("/authorize"));
        // The authorization address already has a query. The client has to add its own items
        // behind it, which the check for perms as the first item verifies.
        authorize.setQuery(QStringLiteral("perms=write"));
        client.setAuthorizeUrl(authorize);
        client.setAccessTokenUrl(at(QStringLiteral("/access")));
        // The first step gets the temporary token; other paths, here /access, get the final one.
        // The user_id is no standard field and should turn up in extraTokens.
        m_service.setHandler([](const HttpStandIn::Request &r) -> HttpStandIn::Response {
            if (r.path == QLatin1String("/request"))
                return {200, "oauth_token=RQT&oauth_token_secret=RQS&oauth_callback_confirmed=true",
                        "text/plain"};
            return {200, "oauth_token=AT&oauth_token_secret=ATS&user_id=7", "text/plain"};
        });
        QSignalSpy browser(&client, &O0BaseAuth::openBrowser);
        QSignalSpy ok(&client, &O0BaseAuth::linkingSucceeded);
        client.link();
        // Unlike the OAuth 2.0 login, the browser opens only after the request token has been
        // fetched, so the test has to wait for the signal.
        QTRY_COMPARE(browser.count(), 1);
        const QUrl page = browser.first().first().toUrl();
        const QUrlQuery query(page);
        QCOMPARE(query.queryItems().first().first, QStringLiteral("perms"));
        QCOMPARE(query.queryItemValue(QStringLiteral("oauth_token")), QStringLiteral("RQT"));
        // The callback is a whole address inside a query value, so it is fully decoded before its
        // host and port can be read.
        const QUrl callback(
            query.queryItemValue(QStringLiteral("oauth_callback"), QUrl::FullyDecoded));
        QCOMPARE(callback.host(), QStringLiteral("127.0.0.1"));
        const auto request = m_service.requestsTo(QStringLiteral("/request")).first();
        QVERIFY(request.headers.value("authorization").startsWith("OAuth "));
        QVERIFY(request.headers.value("authorization")
                    .contains("oauth_signature_method=\"HMAC-SHA256\""));

        // A redirect for another request token fails without a request.
        QSignalSpy failed(&client, &O0BaseAuth::linkingFailed);
        // The failure is reported within the call, so the count is checked without waiting. The
        // login stays open afterwards: the matching redirect below still completes it.
        client.onVerificationReceived({{QStringLiteral("oauth_token"), QStringLiteral("OTHER")},
                                       {QStringLiteral("oauth_verifier"), QStringLiteral("V")}});
        QCOMPARE(failed.count(), 1);
        QCOMPARE(m_service.requestsTo(QStringLiteral("/access")).size(), 0);

        // Plays the browser with a bare socket. Connecting needs no event loop on the listener's
        // side, because the system completes it from the listen queue; the bytes are exchanged
        // while QTRY_COMPARE waits.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(callback.port()));
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /?oauth_token=RQT&oauth_verifier=V1 HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(ok.count(), 1);
        const auto access = m_service.requestsTo(QStringLiteral("/access")).first();
        // The verifier from the redirect and the temporary token must both be in the signed header
        // of the exchange.
        QVERIFY(access.headers.value("authorization").contains("oauth_verifier=\"V1\""));
        QVERIFY(access.headers.value("authorization").contains("oauth_token=\"RQT\""));
        QCOMPARE(client.token(), QStringLiteral("AT"));
        QCOMPARE(client.tokenSecret(), QStringLiteral("ATS"));
        QCOMPARE(client.extraTokens().value(QStringLiteral("user_id")).toString(),
                 QStringLiteral("7"));
        QVERIFY(client.linked());
    }

    // Refusals: no confirmation, an unknown method (nothing sent); a port taken is
    // no refusal.
    void loginRefusals()
    {
        // The service hands out a token but does not confirm the callback, and the client must
        // treat that as a failed login.
        m_service.setHandler([](const HttpStandIn::Request &) -> HttpStandIn::Response {
            return {200, "oauth_token=RQT&oauth_token_secret=RQS&oauth_callback_confirmed=false",
                    "text/plain"};
        });
        {
            O1 client(nullptr, nullptr, store(QStringLiteral("r1.ini")));
            client.setLocalPort(0);
            client.setRequestTokenUrl(at(QStringLiteral("/request")));
            QSignalSpy failed(&client, &O0BaseAuth::linkingFailed);
            client.link();
            // The listener is open as soon as link() returns, before the service has answered.
            QVERIFY(client.replyServer()->isListening());
            QTRY_COMPARE(failed.count(), 1);
            // The failed login waits for no redirect.
            QVERIFY(!client.replyServer()->isListening());
        }
        {
            O1 client(nullptr, nullptr, store(QStringLiteral("r2.ini")));
            client.setLocalPort(0);
            client.setSignatureMethod(QStringLiteral("RSA-SHA1"));
            client.setRequestTokenUrl(at(QStringLiteral("/request")));
            QSignalSpy failed(&client, &O0BaseAuth::linkingFailed);
            // The request of the block above is still recorded, since init() runs only between
            // test functions. A difference is compared instead of an absolute count.
            const int before = m_service.requests.size();
            client.link();
            QCOMPARE(failed.count(), 1);
            // The failure came within link(). The short wait gives a request sent by mistake the
            // time to arrive and be counted.
            QTest::qWait(50);
            QCOMPARE(m_service.requests.size(), before);
        }
        {
            // A port taken by another program: the listener takes a free one
            // and the callback names the port it got.
            O1 client(nullptr, nullptr, store(QStringLiteral("r3.ini")));
            // The test's own server occupies this port on the same loopback address, so listening
            // on it has to fail.
            client.setLocalPort(m_service.serverPort()); // taken
            client.setRequestTokenUrl(at(QStringLiteral("/request")));
            const int before = m_service.requests.size();
            client.link();
            QVERIFY(client.replyServer()->isListening());
            const quint16 port = client.replyServer()->serverPort();
            QVERIFY(port != m_service.serverPort());
            // Only the request that arrives is of interest here. The handler still answers without
            // confirmation, and how the login ends is not checked.
            QTRY_COMPARE(m_service.requests.size(), before + 1);
            QVERIFY2(m_service.requests.last()
                         .headers.value("authorization")
                         .contains("oauth_callback=\"http%3A%2F%2F127.0.0.1%3A" +
                                   QByteArray::number(port) + "%2F\""),
                     m_service.requests.last().headers.value("authorization").constData());
        }
    }

    void xAuth()
    {
        OXTwitter client;
        client.setStore(store(QStringLiteral("x.ini")));
        client.setClientId(QStringLiteral("ck"));
        client.setClientSecret(QStringLiteral("cs"));
        client.setAccessTokenUrl(at(QStringLiteral("/access")));
        QSignalSpy ok(&client, &O0BaseAuth::linkingSucceeded);
        QSignalSpy failed(&client, &O0BaseAuth::linkingFailed);
        client.link(); // no credentials: nothing
        QCOMPARE(ok.count() + failed.count(), 0);
        QCOMPARE(m_service.requests.size(), 0);

        // The handler holds a reference to this flag, so the test can change the answer between
        // two logins without installing a new handler.
        bool refuse = true;
        m_service.setHandler([&refuse](const HttpStandIn::Request &) -> HttpStandIn::Response {
            if (refuse)
                return {401, "", "text/plain"};
            return {200, "oauth_token=AT&oauth_token_secret=ATS", "text/plain"};
        });
        client.setUsername(QStringLiteral("user"));
        client.setPassword(QStringLiteral("p w"));
        client.link();
        // More than one failure signal for the refused login is accepted here; the count of
        // requests below is exact.
        QTRY_VERIFY(failed.count() >= 1);
        refuse = false;
        client.link();
        QTRY_COMPARE(ok.count(), 1);
        const auto requests = m_service.requestsTo(QStringLiteral("/access"));
        // One refused and one accepted login make two requests, so neither was repeated on its
        // own.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.last().body,
                 QByteArray("x_auth_username=user&x_auth_password=p%20w&x_auth_mode=client_auth"));
        // The empty token and verifier have to be sent as quoted empty values, because they are
        // part of what was signed.
        const QByteArray header = requests.last().headers.value("authorization");
        QVERIFY(header.contains("oauth_signature_method=\"HMAC-SHA256\""));
        QVERIFY(header.contains("oauth_token=\"\""));
        QVERIFY(header.contains("oauth_verifier=\"\""));
        QCOMPARE(client.token(), QStringLiteral("AT"));
        ok.clear();
        client.link(); // linked: nothing
        QCOMPARE(ok.count(), 0);
    }

    // Signed requests carry the header and a 60 s guard that stops on finish.
    void signedRequestor()
    {
        // The client has an id but neither a secret nor a token. The request must still go out
        // with a signed header.
        O1 client(nullptr, nullptr, store(QStringLiteral("req.ini")));
        client.setClientId(QStringLiteral("ck"));
        m_service.setHandler([](const HttpStandIn::Request &) -> HttpStandIn::Response {
            return {200, "ok", "text/plain"};
        });
        QNetworkAccessManager manager;
        O1Requestor requestor(&manager, &client);
        QUrl url = at(QStringLiteral("/api"));
        url.setQuery(QStringLiteral("a=1"));
        QNetworkReply *reply = requestor.get(QNetworkRequest(url), {});
        QVERIFY(reply);
        // The guard is found as a child of the reply, so it is deleted together with the reply at
        // the end.
        auto *guard = reply->findChild<O1TimedReply *>();
        QVERIFY(guard);
        QCOMPARE(guard->interval(), 60000);
        // The spy is attached before the event loop runs, so the end of the guard cannot be
        // missed.
        QSignalSpy guardFinished(guard, &O1TimedReply::finished);
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(guardFinished.count(), 1);
        QVERIFY(!guard->isActive());
        QVERIFY(m_service.requests.last().headers.value("authorization").startsWith("OAuth "));
        delete reply;
    }

    void presets()
    {
        // This preset comes without a request token address; one has to be set before a login.
        QVERIFY(O1Freshbooks().requestTokenUrl().isEmpty());
        QCOMPARE(QUrlQuery(O1Flickr().authorizeUrl()).queryItemValue(QStringLiteral("perms")),
                 QStringLiteral("write"));
        QCOMPARE(O1Dropbox().accessTokenUrl().path(), QStringLiteral("/1/oauth/access_token"));
        QCOMPARE(O1Upwork().authorizeUrl().path(), QStringLiteral("/services/api/auth"));
        QCOMPARE(O1Twitter().requestTokenUrl().path(), QStringLiteral("/oauth/request_token"));
        O1SmugMug smug;
        smug.initAuthorizationUrl(O1SmugMug::AccessPublic, O1SmugMug::PermissionsRead);
        QCOMPARE(smug.authorizeUrl().query(), QStringLiteral("Access=Public&Permissions=Read"));
        O1SmugMug::AuthorizationUrlBuilder builder;
        builder.setViewportScale(1);
        builder.setShowSignUpButton(false);
        builder.setAllowThirdPartyLogin(true);
        // The builder keeps the order of the calls and writes each kind of value in its own way:
        // the number with six decimals, one switch as the word false, the other as the digit 1.
        QCOMPARE(
            builder.url().query(),
            QStringLiteral("viewportScale=1.000000&showSignUpButton=false&allowThirdPartyLogin=1"));
        // The temporary presets are gone after the list is built, but the addresses are copies and
        // remain usable.
        for (const QUrl &u :
             {O1Dropbox().requestTokenUrl(), O1Twitter().accessTokenUrl(), smug.authorizeUrl()})
            QCOMPARE(u.scheme(), QStringLiteral("https"));
    }
};

CORVALINTH_TEST_MAIN(TestO1)
#include "tst_o1.moc"
