// A YouTube key press to its result against a loopback stand-in of the YouTube
// Data API: the viewers key (active broadcasts, then the broadcast's video) and
// the chat key (active broadcasts, then the chat message), each two chained
// authorised requests, timed from the press to the result text on the panel.
// Run it inside a D-Bus session with a keyring (scripts/test-session.sh sets one
// up); without one the tokens live for the run only, which changes nothing here.
//
//   bench/bench_youtubekey [presses]
#include "../../tests/oauth/httpstandin.h"
#include "utilities/utilities.h"
#include "youtube/youtubepluginwidget.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

// Stands in for the user's browser during login: no page is shown and nobody confirms anything,
// the redirect address is simply called at once with a code.
class Browser : public QObject
{
    Q_OBJECT
public slots:
    // QDesktopServices invokes this by its name, so it has to stay a slot with a single QUrl
    // parameter.
    void openUrl(const QUrl &url)
    {
        const QUrlQuery query(url);
        const QUrl redirect(
            query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        // The state goes back exactly as it came, because an OAuth client uses it to match the
        // redirect to its own request.
        const QString state = query.queryItemValue(QStringLiteral("state"));
        auto *socket = new QTcpSocket(this);
        // The request can be written only once the socket is connected, after this slot has
        // returned, so redirect and state are captured by value.
        connect(socket, &QTcpSocket::connected, socket, [socket, redirect, state] {
            socket->write("GET " + redirect.path().toLatin1() +
                          "?code=c&state=" + state.toLatin1() + " HTTP/1.1\r\n\r\n");
        });
        socket->connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
    }
};

// Runs the event loop until done() holds or ms have passed. The condition is tested once more at
// the end, so a result that arrives in the last round still counts.
static bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

static void report(const char *name, QList<double> times)
{
    std::sort(times.begin(), times.end());
    // Picks a measured time by its rank in the sorted list, without interpolation: with 200 times,
    // 0.5 reads index 100 and 0.95 reads index 190. The qMin keeps a q of 1 on the last entry.
    const auto at = [&times](double q) {
        return times.at(qMin(times.size() - 1, int(q * times.size())));
    };
    std::printf("%-28s presses %4lld  median %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", name,
                static_cast<long long>(times.size()), at(0.5), at(0.95), times.last());
}

int main(int argc, char *argv[])
{
    // Settings and data go to a temporary home that is deleted at exit. The variables are set
    // before the application object exists, so that no path is worked out from the real home
    // first.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    // Drops all Qt log output, leaving just the printf results on the terminal and no log writing
    // within the measured times.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int presses = argc > 1 ? QByteArray(argv[1]).toInt() : 200;

    HttpStandIn service;
    if (!service.start())
        return 1;
    // One live broadcast serves both keys: its id leads to the video request and its liveChatId to
    // the chat message.
    const QByteArray broadcasts =
        QJsonDocument(
            QJsonObject{{"items", QJsonArray{QJsonObject{
                                      {"id", "b1"},
                                      {"snippet", QJsonObject{{"liveChatId", "chat1"}}},
                                      {"status", QJsonObject{{"lifeCycleStatus", "live"}}}}}}})
            .toJson(QJsonDocument::Compact);
    service.setHandler([&broadcasts](const HttpStandIn::Request &r) -> HttpStandIn::Response {
        if (r.path == QLatin1String("/o/oauth2/token"))
            return {200, R"({"access_token":"AT","refresh_token":"RT","expires_in":3600})"};
        if (r.path == QLatin1String("/oauth2/v1/userinfo"))
            return {200, R"({"email":"bench@example.org"})"};
        if (r.path == QLatin1String("/youtube/v3/liveBroadcasts"))
            return {200, broadcasts};
        if (r.path == QLatin1String("/youtube/v3/videos"))
            return {200, R"({"items":[{"liveStreamingDetails":{"concurrentViewers":"7"}}]})"};
        if (r.path == QLatin1String("/youtube/v3/liveChat/messages"))
            return {200, R"({"id":"m"})"};
        return {404, "{}"};
    });
    QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
    for (const char *key : {"OAuth/GoogleAccountsUrl", "OAuth/GoogleApiUrl", "OAuth/YouTubeApiUrl"})
        settings.setValue(QLatin1String(key), service.baseUrl().toString());
    // Writes the addresses to the file before the panel is built and the login starts.
    settings.sync();
    Browser browser;
    // Has to be in place before doOAuth, or the login page would be passed to the desktop's real
    // browser.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "openUrl");

    YouTubePluginWidget panel;
    panel.resize(600, 300);
    // Login happens once, ahead of the loop, so its requests are in none of the times.
    panel.link()->doOAuth(O2::GrantFlowAuthorizationCode);
    if (!waitFor([&panel] { return panel.isLoggedInShown(); }, 10000)) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }

    QList<double> viewers;
    QList<double> chat;
    for (int i = 0; i < presses; ++i) {
        // The success text of the previous press must go first; left standing, it would end the
        // next wait at once. This happens before the timer starts.
        panel.updateViewersCountsRequestResult(QString());
        QElapsedTimer timer;
        timer.start();
        panel.showViewersCounts();
        if (!waitFor(
                [&panel] {
                    return panel.viewersResultText() ==
                           QLatin1String("Succeeded in get viewers counts.");
                },
                5000))
            return 1;
        // Nanoseconds divided by 1e6 keep the fraction of a millisecond: 1234567 ns becomes
        // 1.234567 ms.
        viewers.append(timer.nsecsElapsed() / 1e6);

        panel.updateChatMessageRequestResult(QString());
        timer.restart();
        panel.sendChatMessage(QStringLiteral("hello %1").arg(i));
        // Only the exact success text ends the wait early; any other result runs into the 5 second
        // limit and ends the run without a report.
        if (!waitFor(
                [&panel] {
                    return panel.chatResultText() ==
                           QLatin1String("Send chat message successfully!");
                },
                5000))
            return 1;
        chat.append(timer.nsecsElapsed() / 1e6);
    }
    report("viewers key (2 requests)", viewers);
    report("chat key (2 requests)", chat);
    return 0;
}

#include "bench_youtubekey.moc"
