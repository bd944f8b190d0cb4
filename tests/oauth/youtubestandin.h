#pragma once

// A loopback stand-in of Google's login and of the YouTube Data API, and a
// browser that follows the login's redirect; shared by the YouTube tests.

#include "httpstandin.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

// Plays the browser: opens nothing, follows the redirect with a code.
class FakeBrowser : public QObject
{
    Q_OBJECT

public:
    int opened = 0;
    QUrl lastUrl;
    QString answerState; // empty: echo the request's state
    bool follow = true;  // false: the user never finishes the login
    QByteArray lastPage; // what the listener answered the redirect with

public slots:
    void openUrl(const QUrl &url)
    {
        ++opened;
        lastUrl = url;
        if (!follow)
            return;
        lastPage.clear();
        const QUrlQuery query(url);
        const QUrl redirect(
            query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        const QString state =
            answerState.isEmpty() ? query.queryItemValue(QStringLiteral("state")) : answerState;
        QTimer::singleShot(0, this, [this, redirect, state] {
            auto *socket = new QTcpSocket;
            QObject::connect(socket, &QTcpSocket::readyRead, this,
                             [this, socket] { lastPage += socket->readAll(); });
            QObject::connect(socket, &QTcpSocket::connected, socket, [socket, redirect, state] {
                socket->write("GET " + redirect.path().toLatin1() + "?code=4%2Fyt&state=" +
                              state.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        });
    }
};

// The service: tokens (a refresh hands out the next access token), the
// account's e-mail, the broadcasts (an upcoming one, then a live one), the
// live broadcast's viewer count (42) and the chat, which echoes each message.
// A request without the valid access token in its Authorization header gets 401.
class YouTubeServiceStandIn
{
public:
    QString validToken = QStringLiteral("AT1");
    int refreshes = 0;
    QByteArray broadcasts;
    bool quotaExceeded = false;  // the Data API answers 403 with its JSON error
    bool refreshRevoked = false; // the token service refuses the refresh token

    YouTubeServiceStandIn() { setBroadcasts(true); }

    static HttpStandIn::Response json(const QJsonObject &object, int status = 200)
    {
        return {status, QJsonDocument(object).toJson(QJsonDocument::Compact)};
    }

    HttpStandIn::Response answer(const HttpStandIn::Request &r)
    {
        if (r.path == QLatin1String("/o/oauth2/token")) {
            const QString body = QString::fromLatin1(r.body);
            if (body.contains(QLatin1String("grant_type=refresh_token"))) {
                if (refreshRevoked)
                    return json({{"error", "invalid_grant"},
                                 {"error_description", "Token has been expired or revoked."}},
                                400);
                ++refreshes;
                validToken = QStringLiteral("AT%1").arg(refreshes + 1);
                return json({{"access_token", validToken}, {"expires_in", 3600}});
            }
            return json(
                {{"access_token", validToken}, {"refresh_token", "RT"}, {"expires_in", 3600}});
        }
        if (r.headers.value("authorization") != "Bearer " + validToken.toLatin1())
            return json({{"error", QJsonObject{{"code", 401}}}}, 401);
        if (quotaExceeded && r.path.startsWith(QLatin1String("/youtube/")))
            return json(
                {{"error",
                  QJsonObject{{"code", 403},
                              {"message", "The request cannot be completed because you "
                                          "have exceeded your quota."},
                              {"errors", QJsonArray{QJsonObject{{"reason", "quotaExceeded"}}}}}}},
                403);
        if (r.path == QLatin1String("/oauth2/v1/userinfo"))
            return json({{"email", "someone@example.org"}});
        if (r.path == QLatin1String("/youtube/v3/liveBroadcasts"))
            return {200, broadcasts};
        if (r.path == QLatin1String("/youtube/v3/videos"))
            return json({{"items", QJsonArray{QJsonObject{
                                       {"id", r.query.queryItemValue(QStringLiteral("id"))},
                                       {"liveStreamingDetails",
                                        QJsonObject{{"concurrentViewers", "42"}}}}}}});
        if (r.path == QLatin1String("/youtube/v3/liveChat/messages")) {
            // The service echoes the message: a text with "error" in it is no failure.
            const QJsonObject sent = QJsonDocument::fromJson(r.body).object();
            return json({{"id", "m1"}, {"snippet", sent.value(QStringLiteral("snippet"))}});
        }
        return {404, "{}"};
    }

    void setBroadcasts(bool secondLive)
    {
        const QJsonObject upcoming{
            {"id", "b0"},
            {"snippet", QJsonObject{{"liveChatId", "chat0"}, {"title", "x"}}},
            {"status", QJsonObject{{"lifeCycleStatus", "ready"}}}};
        const QJsonObject live{{"id", "b1"},
                               {"snippet", QJsonObject{{"liveChatId", "chat1"}, {"title", "y"}}},
                               {"status", QJsonObject{{"lifeCycleStatus", "live"}}}};
        QJsonArray items{upcoming};
        if (secondLive)
            items.append(live);
        broadcasts = QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact);
    }
};
