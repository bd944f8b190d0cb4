// The YouTube link and its panel against a loopback stand-in of Google's login
// and the YouTube Data API, with the browser replaced by a URL handler that
// follows the login's redirect, and the tokens in the session's real keychain.
#include "OAuth/o2/src/o2google.h"
#include "OAuth/o2/src/o0keychainstore.h"
#include "OAuth/o2/src/o2replyserver.h"
#include "youtubestandin.h"
#include "keychainclass/keychainclass.h"
#include "language/languageutilities.h"
#include "utilities/timings.h"
#include "testmain.h"
#include "utilities/utilities.h"
#include "youtube/youtube.h"
#include "youtube/youtubepluginwidget.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextEdit>
#include <QtTest>

// Drives the YouTube link through its panel, from button click to HTTP request. The service
// addresses in the settings point at `m_service`, whose handler passes each request to
// `m_youTube`; a login opens its address in `m_browser`, which follows the redirect back to the
// link's own listener, and the tokens end up in the keychain. These members and the keychain
// outlast a single slot, so order matters: the first test logs in, and the next two resume that
// login with doOAuth(). Later slots log out first or call loggedIn(), and request counts are
// compared with those read at the start.
class TestYouTube : public QObject
{
    Q_OBJECT

    HttpStandIn m_service;
    // Counts the addresses it is given and keeps the last address and page. Slots that change
    // `follow` or `answerState` put them back through a scope guard, because the next slot uses
    // the same object.
    FakeBrowser m_browser;
    // Holds the service's side of the login: the token it accepts, the number of refreshes and the
    // switches for failures. The TLS test answers from this same object through a second server.
    YouTubeServiceStandIn m_youTube;

    // Looks up the caption the panel itself would show, so that expectations follow the
    // translation files and not a copy of their wording.
    static QString text(const char *key)
    {
        return LanguageUtilities::getTranslation(QLatin1String(key), QString());
    }

    // A panel with the stored login resumed, logging in anew when there is none.
    void loggedIn(YouTubePluginWidget &panel)
    {
        // The stored login may be gone, as after a test that logs out or has its refresh refused,
        // so either start is accepted. Resuming needs no browser, while the other branch runs a
        // full login.
        if (panel.link()->getLinkedStatus()) {
            panel.doOAuth();
            QTRY_VERIFY(panel.isLoggedInShown());
        } else {
            loginThroughPanel(panel);
        }
    }

    void loginThroughPanel(YouTubePluginWidget &panel)
    {
        // Buttons are taken by position: 0 logs in and 1 logs out, here and in the other slots.
        // Creating another button before them in the panel would shift these numbers. value(0)
        // gives null when there is none, which the next line catches.
        auto *login = panel.findChildren<QPushButton *>().value(0);
        QVERIFY(login);
        login->click();
        // The address comes from a request made with the new token, so once it shows, the redirect
        // and the token exchange are done as well.
        QTRY_COMPARE(panel.accountText(), QStringLiteral("someone@example.org"));
        QVERIFY(panel.isLoggedInShown());
    }

private slots:
    void initTestCase()
    {
        // Many expectations below are English sentences, so the language is fixed and not taken
        // from the environment.
        LanguageUtilities::initLanguage(QStringLiteral("en"));
        QVERIFY(m_service.start());
        m_service.setHandler([this](const HttpStandIn::Request &r) { return m_youTube.answer(r); });
        QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
        const QString base = m_service.baseUrl().toString();
        settings.setValue(QStringLiteral("OAuth/GoogleAccountsUrl"), base);
        settings.setValue(QStringLiteral("OAuth/GoogleApiUrl"), base);
        settings.setValue(QStringLiteral("OAuth/YouTubeApiUrl"), base);
        settings.sync();
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "openUrl");
        // Skipping inside initTestCase() skips the whole class, as every login here depends on a
        // working keychain.
        O0KeychainStore probe(KeyChainClass::ServiceName, QStringLiteral("probe"));
        if (!probe.isAvailable())
            QSKIP("no Secret Service in this session");
        // The keychain is the session's: a login another test left in it is
        // forgotten first, so that this one starts as a first start does.
        {
            YouTubePluginWidget earlier;
            earlier.link()->logoutCurrentAccount();
            // The removal must have reached the keychain before the next panel looks for a stored
            // login.
            QVERIFY(static_cast<O0KeychainStore *>(earlier.link()->client()->store())->flush());
        }
        // The first test expects exactly one opened address, so the count starts from zero here.
        m_browser.opened = 0;
    }

    // The handler refers to `m_browser`, so it is taken away while that object still exists.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }

    // Login, the two key actions, the e-mail, and a second start without a browser.
    void loginChatViewersAndResume()
    {
        {
            // This panel lives in its own scope, so that the second one below can know the login
            // from the keychain alone.
            YouTubePluginWidget panel;
            panel.resize(400, 300);
            loginThroughPanel(panel);
            QCOMPARE(m_browser.opened, 1);
            const QUrlQuery auth(m_browser.lastUrl);
            QCOMPARE(m_browser.lastUrl.path(), QStringLiteral("/o/oauth2/auth"));
            QCOMPARE(auth.queryItemValue(QStringLiteral("code_challenge_method")),
                     QStringLiteral("S256"));
            // The login's own port, unless another program (a test beside this
            // one) holds it.
            const int port =
                QUrl(auth.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded))
                    .port();
            if (port != 20919) {
                QTcpServer probe;
                // A port other than the usual one is accepted only if that one is really taken: an
                // attempt to listen on it must fail. If the attempt succeeds, the login left its
                // port without need and the test fails.
                QVERIFY2(!probe.listen(QHostAddress::LocalHost, 20919),
                         qPrintable(QString::number(port)));
            }

            // Chat: the exact JSON body, quotes, backslash and newline intact,
            // posted to the live broadcast's chat (the second item).
            const QString text = QStringLiteral("it's \"q\" \\ back\nnext line: no error here");
            panel.sendChatMessage(text);
            QTRY_COMPARE(panel.chatResultText(), QStringLiteral("Send chat message successfully!"));
            const auto posts =
                m_service.requestsTo(QStringLiteral("/youtube/v3/liveChat/messages"));
            QCOMPARE(posts.size(), 1);
            QCOMPARE(posts.first().method, QByteArray("POST"));
            QCOMPARE(posts.first().query.toString(), QStringLiteral("part=snippet"));
            const QJsonObject expected{
                {"snippet",
                 QJsonObject{{"liveChatId", "chat1"},
                             {"type", "textMessageEvent"},
                             {"textMessageDetails", QJsonObject{{"messageText", text}}}}}};
            // The bodies can be compared byte by byte because QJsonObject writes its keys in
            // sorted order, whatever the order in the list above.
            QCOMPARE(posts.first().body, QJsonDocument(expected).toJson(QJsonDocument::Compact));
            QCOMPARE(posts.first().headers.value("content-type"), QByteArray("application/json"));

            // Viewers.
            QSignalSpy counts(&panel, &YouTubePluginWidget::viewersCountsChanged);
            panel.showViewersCounts();
            // Checked without waiting: the busy state is set inside the call itself. The second
            // call therefore comes too late, and the single signal and the single videos request
            // below show that it did nothing.
            QVERIFY(panel.isViewersBusy());
            panel.showViewersCounts(); // ignored while busy
            QTRY_COMPARE(panel.viewersResultText(),
                         QStringLiteral("Succeeded in get viewers counts."));
            QCOMPARE(panel.countText(), QStringLiteral("42"));
            QCOMPARE(counts.count(), 1);
            QCOMPARE(m_service.requestsTo(QStringLiteral("/youtube/v3/videos")).size(), 1);
            QCOMPARE(m_service.requestsTo(QStringLiteral("/youtube/v3/videos"))
                         .first()
                         .query.queryItemValue(QStringLiteral("id")),
                     QStringLiteral("b1"));

            // Both keys at once: each gets its result.
            panel.sendChatMessage(QStringLiteral("two"));
            panel.showViewersCounts();
            // The count of posts is awaited first, because the result line may still show the same
            // success text from the message before.
            QTRY_COMPARE(
                m_service.requestsTo(QStringLiteral("/youtube/v3/liveChat/messages")).size(), 2);
            QTRY_COMPARE(panel.chatResultText(), QStringLiteral("Send chat message successfully!"));
            QTRY_COMPARE(panel.viewersResultText(),
                         QStringLiteral("Succeeded in get viewers counts."));

            // No token in any address, none in the settings file.
            for (const auto &r : m_service.requests)
                QVERIFY2(!r.rawTarget.contains("access_token"), r.rawTarget.constData());
            const QByteArray settingsFile =
                TestEnv::readFile(Utilities::getCorvalinthConfigFilePath());
            // Searches for the name of the settings group, which would stand readable in the file
            // even if the values under it were scrambled.
            QVERIFY(!settingsFile.contains("google"));
            // Everything must be in the keychain before the scope ends, as the second start reads
            // it from there.
            QVERIFY(static_cast<O0KeychainStore *>(panel.link()->client()->store())->flush());
        }

        // A second start resumes the stored login: a refresh, the e-mail, no browser.
        YouTubePluginWidget panel;
        const int refreshes = m_youTube.refreshes;
        panel.doOAuth();
        QTRY_COMPARE(panel.accountText(), QStringLiteral("someone@example.org"));
        QCOMPARE(m_browser.opened, 1);
        // Exactly one refresh more: resuming fetches one new access token, and the request for the
        // e-mail address uses it without causing another.
        QCOMPARE(m_youTube.refreshes, refreshes + 1);
    }

    // An expired token: one refresh, one repeated request, one post.
    void expiredTokenRefreshesOnce()
    {
        YouTubePluginWidget panel;
        panel.doOAuth();
        QTRY_VERIFY(panel.isLoggedInShown());
        m_youTube.validToken = QStringLiteral("ROTATED"); // what the client holds is now refused
        const int refreshes = m_youTube.refreshes;
        const int posts =
            m_service.requestsTo(QStringLiteral("/youtube/v3/liveChat/messages")).size();
        panel.sendChatMessage(QStringLiteral("after expiry"));
        QTRY_COMPARE(panel.chatResultText(), QStringLiteral("Send chat message successfully!"));
        QCOMPARE(m_youTube.refreshes, refreshes + 1);
        // Sending starts with a lookup of the live broadcast, and it is this lookup that meets the
        // refused token. The message itself goes out once, after the refresh, so viewers do not
        // see it twice.
        QCOMPARE(m_service.requestsTo(QStringLiteral("/youtube/v3/liveChat/messages")).size(),
                 posts + 1);
    }

    // No live broadcast, an empty message, and key presses without a login
    // (which never open a browser).
    void failuresAndLoggedOut()
    {
        YouTubePluginWidget panel;
        panel.doOAuth();
        QTRY_VERIFY(panel.isLoggedInShown());
        m_youTube.setBroadcasts(false);
        panel.showViewersCounts();
        QTRY_COMPARE(
            panel.viewersResultText(),
            QStringLiteral("Could not find an appropriate broadcast. Please make sure that "
                           "you are live streaming."));
        m_youTube.setBroadcasts(true);
        // Goes to the link directly with an empty text. This panel has sent nothing so far, so any
        // text in the result line comes from this call.
        panel.link()->sendChatMessage(QString(), QString());
        QTRY_VERIFY(!panel.chatResultText().isEmpty());
        QVERIFY(panel.chatResultText() != QStringLiteral("Send chat message successfully!"));

        auto *logout = panel.findChildren<QPushButton *>().value(1);
        logout->click();
        QVERIFY(!panel.isLoggedInShown());
        // Both counts are taken after the logout, so that whatever the logout itself does is not
        // charged to the key presses.
        const int opened = m_browser.opened;
        const int requests = m_service.requests.size();
        panel.sendChatMessage(QStringLiteral("x"));
        panel.showViewersCounts();
        // Compared without waiting, since a key pressed without a login is refused within the
        // call. The unchanged counts below show that neither a browser nor a request followed.
        QCOMPARE(panel.chatResultText(), QStringLiteral("ERROR: Application is not linked!"));
        QCOMPARE(panel.viewersResultText(), QStringLiteral("ERROR: Application is not linked!"));
        QCOMPARE(panel.accountText(), QStringLiteral("User login failure!"));
        QCOMPARE(m_browser.opened, opened);
        QCOMPARE(m_service.requests.size(), requests);
    }

    // Over TLS with a test CA: the login and a chat key work; without the CA
    // the same service is refused (no TLS error is ever ignored).
    void overTls()
    {
        QTemporaryDir dir;
        const auto run = [&dir](const QStringList &arguments) {
            QProcess openssl;
            openssl.setWorkingDirectory(dir.path());
            openssl.start(QStringLiteral("openssl"), arguments);
            // False as well when the program cannot be started or runs longer than 30 seconds, so
            // each call can be checked with a single QVERIFY.
            return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
        };
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QSKIP("openssl is not installed");
        // Makes a small authority first and then a server certificate signed by it. The client is
        // later given only the authority, so the chain is verified as it would be for a real
        // service.
        QVERIFY(run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                     "ca.pem", "-days", "2", "-subj", "/CN=Corvalinth test CA"}));
        QVERIFY(run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                     "server.csr", "-subj", "/CN=127.0.0.1"}));
        // The service is reached by its IP address, and for the host check that address has to
        // stand in the certificate as an IP entry among the alternative names.
        QVERIFY(TestEnv::writeFile(dir.filePath(QStringLiteral("san.ext")),
                                   "subjectAltName=IP:127.0.0.1\n"));
        QVERIFY(
            run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "san.ext"}));
        // value(0) yields a null certificate when the file holds none, so a failed load is caught
        // by the joint check below and does not crash.
        const QSslCertificate ca =
            QSslCertificate::fromPath(dir.filePath(QStringLiteral("ca.pem"))).value(0);
        const QSslCertificate certificate =
            QSslCertificate::fromPath(dir.filePath(QStringLiteral("server.pem"))).value(0);
        QFile keyFile(dir.filePath(QStringLiteral("server.key")));
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        const QSslKey key(&keyFile, QSsl::Rsa);
        QVERIFY(!ca.isNull() && !certificate.isNull() && !key.isNull());

        HttpStandIn tls;
        tls.useTls(certificate, key);
        QVERIFY(tls.start());
        tls.setHandler([this](const HttpStandIn::Request &r) { return m_youTube.answer(r); });
        QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
        const QString base = tls.baseUrl().toString();
        for (const char *name :
             {"OAuth/GoogleAccountsUrl", "OAuth/GoogleApiUrl", "OAuth/YouTubeApiUrl"})
            settings.setValue(QLatin1String(name), base);
        settings.sync();
        // The login page now has an https address, and handlers are set per scheme. The one for
        // http stays as it is.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "openUrl");
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        // Runs on every way out, including a failed check that returns early; otherwise later
        // slots would talk to a server that no longer exists. It captures by reference, so
        // `settings` and `original` have to be declared before it.
        const auto restore = qScopeGuard([&] {
            QSslConfiguration::setDefaultConfiguration(original);
            QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
            for (const char *name :
                 {"OAuth/GoogleAccountsUrl", "OAuth/GoogleApiUrl", "OAuth/YouTubeApiUrl"})
                settings.setValue(QLatin1String(name), m_service.baseUrl().toString());
            settings.sync();
        });

        {
            // Without the test CA the service is not trusted: the login fails.
            YouTubePluginWidget panel;
            // Without a stored login doOAuth() has to go the whole way through the browser, so the
            // refusal concerns a new login and not a refresh.
            panel.link()->logoutCurrentAccount();
            QSignalSpy failed(panel.link(), &YouTube::linkingFailed);
            panel.link()->doOAuth(O2::GrantFlowAuthorizationCode);
            // At least one, because a failed connection may be reported more than once.
            QTRY_VERIFY_WITH_TIMEOUT(failed.count() >= 1, 20000);
            QVERIFY(!panel.isLoggedInShown());
        }

        // Extends a copy of the default configuration, so the usual authorities stay. It is set
        // before the next panel is made, as requests that bring no configuration of their own take
        // the default one.
        QSslConfiguration trusted = original;
        trusted.addCaCertificate(ca);
        QSslConfiguration::setDefaultConfiguration(trusted);
        YouTubePluginWidget panel;
        panel.link()->logoutCurrentAccount();
        panel.link()->doOAuth(O2::GrantFlowAuthorizationCode);
        QTRY_COMPARE_WITH_TIMEOUT(panel.accountText(), QStringLiteral("someone@example.org"),
                                  20000);
        panel.sendChatMessage(QStringLiteral("over tls"));
        QTRY_COMPARE(panel.chatResultText(), QStringLiteral("Send chat message successfully!"));
        // Counted on the TLS server and not on `m_service`, which shows that the message took the
        // encrypted way.
        QCOMPARE(tls.requestsTo(QStringLiteral("/youtube/v3/liveChat/messages")).size(), 1);
    }

    // The browser is told how the login went, and the account line says that
    // the browser is waited for while it is.
    void loginPagesAndWaitingLine()
    {
        YouTubePluginWidget panel;
        panel.link()->logoutCurrentAccount();
        m_browser.answerState = QStringLiteral("EVIL");
        // Cleared again even if a check fails in between, or each later login would bring the
        // wrong state. The explicit clear() below is still needed, as the second login happens
        // before this guard runs.
        const auto restore = qScopeGuard([this] { m_browser.answerState.clear(); });
        auto *login = panel.findChildren<QPushButton *>().value(0);
        login->click();
        // The line must be there as soon as the click returns, before any answer can have been
        // processed.
        QCOMPARE(panel.accountText(), text("WaitingForBrowserLogin"));
        QTRY_COMPARE(panel.accountText(), QStringLiteral("User login failure!"));
        // The page is HTML, so the caption is escaped as it is there before comparing; a quote or
        // an ampersand in a translation would otherwise not match.
        QTRY_VERIFY(m_browser.lastPage.contains(text("LoginPageFailed").toHtmlEscaped().toUtf8()));
        m_browser.answerState.clear();
        loginThroughPanel(panel);
        QTRY_VERIFY(
            m_browser.lastPage.contains(text("LoginPageSucceeded").toHtmlEscaped().toUtf8()));
    }

    // The service's own words instead of error numbers; a refused refresh asks
    // for a new login; the viewers key drops a count it no longer knows.
    void serviceFailuresAreReadable()
    {
        YouTubePluginWidget panel;
        loggedIn(panel);
        QSignalSpy counts(&panel, &YouTubePluginWidget::viewersCountsChanged);
        panel.showViewersCounts();
        // A known count has to be on show first, or its later replacement by the unknown one would
        // prove nothing.
        QTRY_COMPARE(panel.countText(), QStringLiteral("42"));

        m_youTube.quotaExceeded = true;
        auto quota = qScopeGuard([this] { m_youTube.quotaExceeded = false; });
        panel.showViewersCounts();
        QTRY_COMPARE(panel.viewersResultText(),
                     QStringLiteral("Unable to get live broadcasts! The request cannot be "
                                    "completed because you have exceeded your quota."));
        // The panel's own text and the signal to its listeners must both drop the old 42, so that
        // no key goes on showing a number that is no longer confirmed.
        QCOMPARE(panel.countText(), YouTube::UnknownCount);
        QCOMPARE(counts.last().first().toString(), YouTube::UnknownCount);
        panel.sendChatMessage(QStringLiteral("over quota"));
        QTRY_COMPARE(panel.chatResultText(),
                     QStringLiteral("Unable to get live broadcasts! The request cannot be "
                                    "completed because you have exceeded your quota."));
        // The switch has to go off here and not at the end of the slot, so the guard is dismissed
        // and the flag cleared by hand. Until this point the guard covered an early return.
        quota.dismiss();
        m_youTube.quotaExceeded = false;

        // The refresh token is withdrawn: the next request's refresh is refused.
        m_youTube.refreshRevoked = true;
        const auto restore = qScopeGuard([this] { m_youTube.refreshRevoked = false; });
        // Makes the service refuse the token the client holds. That forces the refresh, which is
        // refused in turn because of the switch above.
        m_youTube.validToken = QStringLiteral("ROTATED");
        panel.showViewersCounts();
        QTRY_COMPARE(panel.viewersResultText(), text("LoginExpiredLogInAgain"));
        QCOMPARE(panel.accountText(), text("LoginExpiredLogInAgain"));
        QVERIFY(!panel.isLoggedInShown());
        // A refused refresh ends the login for good: the link itself is no longer linked, not just
        // the panel's display. The next slot therefore has to log in anew, which loggedIn() does.
        QVERIFY(!panel.link()->getLinkedStatus());
        QCOMPARE(panel.countText(), YouTube::UnknownCount);
    }

    // The same chat key pressed again while its message is being posted posts
    // it once; another key's message is posted as well.
    void sameChatKeyPostsOnce()
    {
        YouTubePluginWidget panel;
        loggedIn(panel);
        const int posts =
            m_service.requestsTo(QStringLiteral("/youtube/v3/liveChat/messages")).size();
        // The three calls run without returning to the event loop, so the first message is still
        // under way when the others come. The repeat is dropped and the different text is not,
        // which makes two posts.
        panel.sendChatMessage(QStringLiteral("same key"));
        panel.sendChatMessage(QStringLiteral("same key"));
        panel.sendChatMessage(QStringLiteral("other key"));
        QTRY_COMPARE(m_service.requestsTo(QStringLiteral("/youtube/v3/liveChat/messages")).size(),
                     posts + 2);
        QTRY_COMPARE(panel.chatResultText(), QStringLiteral("Send chat message successfully!"));
        // The wait above ends as soon as two posts are there. This pause gives a wrongly sent
        // third one time to arrive before the count is checked again.
        QTest::qWait(200);
        const auto sent = m_service.requestsTo(QStringLiteral("/youtube/v3/liveChat/messages"));
        QCOMPARE(sent.size(), posts + 2);
        QStringList texts;
        // Begins at the old count to leave out the messages of earlier slots: with 3 posts before,
        // the new ones are at 3 and 4.
        for (qsizetype i = posts; i < sent.size(); ++i)
            texts << QJsonDocument::fromJson(sent.at(i).body)
                         .object()[QStringLiteral("snippet")]
                         .toObject()[QStringLiteral("textMessageDetails")]
                         .toObject()[QStringLiteral("messageText")]
                         .toString();
        // The two messages are under way together and may arrive in either order, so they are
        // sorted before comparing.
        texts.sort();
        QCOMPARE(texts, QStringList({QStringLiteral("other key"), QStringLiteral("same key")}));
        // Once posted, the key posts again.
        panel.sendChatMessage(QStringLiteral("same key"));
        QTRY_COMPARE(m_service.requestsTo(QStringLiteral("/youtube/v3/liveChat/messages")).size(),
                     posts + 3);
    }

    // No browser can be started: the address to open is shown with a copy
    // button, and the login still completes when it is opened by hand.
    void browserUnavailableShowsTheAddress()
    {
        YouTubePluginWidget panel;
        panel.link()->logoutCurrentAccount();
        // With a slot name that does not exist, QDesktopServices cannot call the handler and
        // openUrl() returns false, just as when no browser can be started.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "noSuchSlot");
        const auto restore = qScopeGuard([this] {
            QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "openUrl");
        });
        auto *login = panel.findChildren<QPushButton *>().value(0);
        login->click();
        // The login goes on waiting although nothing was opened, so its listener is still there
        // for the address opened by hand below.
        QCOMPARE(panel.accountText(), text("WaitingForBrowserLogin"));
        QVERIFY(panel.isAddressShown());
        // The label and the copy button are found by object name, so these names must stay as they
        // are in the panel.
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("addressNote"))->text(),
                 text("BrowserCouldNotOpen"));
        const QUrl address(panel.addressText());
        QCOMPARE(address.path(), QStringLiteral("/o/oauth2/auth"));
        panel.findChild<QPushButton *>(QStringLiteral("copyAddress"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), panel.addressText());
        // Stands for the user pasting the address into a browser: it calls the slot directly, past
        // the handler that fails.
        m_browser.openUrl(address);
        QTRY_COMPARE(panel.accountText(), QStringLiteral("someone@example.org"));
        QVERIFY(!panel.isAddressShown());
    }

    // Another program on the login's port: the login takes a free port. A
    // login never finished in the browser fails at its deadline and says so.
    void takenPortAndAbandonedLogin()
    {
        QTcpServer other;
        // Listening fails when some other program already has the port. The check on the
        // redirect's port is then left out, since this test did not arrange the collision itself.
        const bool held = other.listen(QHostAddress::LocalHost, 20919);
        YouTubePluginWidget panel;
        panel.link()->logoutCurrentAccount();
        loginThroughPanel(panel);
        const QUrl redirect(
            QUrlQuery(m_browser.lastUrl)
                .queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        if (held)
            QVERIFY(redirect.port() != 20919);

        // Shortened only after the first login is through, as that one should not run into a
        // deadline of 300 itself.
        Timings::setForTesting(Timings::OAuthLoginDeadline, 300);
        // The address is still handed to the browser, but nobody follows it, like a login page
        // left open and forgotten.
        m_browser.follow = false;
        const auto restore = qScopeGuard([this] {
            Timings::resetForTesting();
            m_browser.follow = true;
        });
        panel.findChildren<QPushButton *>().value(1)->click(); // log out
        panel.findChildren<QPushButton *>().value(0)->click(); // log in
        QCOMPARE(panel.accountText(), text("WaitingForBrowserLogin"));
        QTRY_COMPARE(panel.accountText(), text("LoginTimedOut"));
        // The deadline must also close the listener, or its port would stay taken after the login
        // was given up.
        QVERIFY(!panel.link()->client()->replyServer()->isListening());
    }

    // Every caption shows its whole text, in every language.
    void captionsShowTheirWholeText_data()
    {
        QTest::addColumn<QString>("language");
        for (const char *code :
             {"ar", "de", "en", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh_CN"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }

    void captionsShowTheirWholeText()
    {
        QFETCH(QString, language);
        LanguageUtilities::initLanguage(language);
        // Later slots compare English texts, so the language goes back even when a check fails.
        const auto restore =
            qScopeGuard([] { LanguageUtilities::initLanguage(QStringLiteral("en")); });
        YouTubePluginWidget panel;
        panel.resize(400, 300);
        panel.show();
        // Widths are meaningful only after the window is on screen and the layout has run; before
        // that the labels are not visible either and would be skipped.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        int checked = 0;
        for (const QLabel *label : panel.findChildren<QLabel *>()) {
            // Captions are recognised by being visible and right-aligned. A text with a slash is
            // passed over, which leaves out a counter such as 200/200.
            if (!label->isVisible() || !(label->alignment() & Qt::AlignRight) ||
                label->text().contains(QLatin1Char('/')))
                continue;
            ++checked;
            QVERIFY2(label->contentsRect().width() >=
                         label->fontMetrics().horizontalAdvance(label->text()),
                     qPrintable(label->text()));
        }
        // Keeps the loop from passing with nothing checked, for instance if the alignment changed.
        // The number has to follow when the panel gains or loses a caption.
        QCOMPARE(checked, 5);
    }

    // The message box keeps what is typed; the key stores at most 200 characters.
    void counterCapsTheStoredMessage()
    {
        YouTubePluginWidget panel;
        QSignalSpy changed(&panel, &YouTubePluginWidget::chatMessageChanged);
        // 250 characters are 50 more than the limit: the box keeps all of them, while the counter
        // stops at 200/200 and the signal carries the first-stored size of 200.
        panel.messageBox()->setPlainText(QString(250, QLatin1Char('m')));
        QCOMPARE(panel.messageBox()->toPlainText().size(), 250);
        QCOMPARE(panel.counterText(), QStringLiteral("200/200"));
        // Takes the last signal, which holds the final state however many were sent on the way.
        QCOMPARE(changed.last().first().toString().size(), 200);
    }
};

CORVALINTH_TEST_MAIN(TestYouTube)
#include "tst_youtube.moc"
