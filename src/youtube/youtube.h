#pragma once

#include "OAuth/o2/src/o2.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class O2Google;
class O0KeychainStore;
class QNetworkRequest;

// The link to YouTube: logs the user in to Google (authorization code with
// PKCE through the system browser and a loopback redirect), keeps the tokens in
// the keychain, and carries out the two YouTube key actions: posting a live-chat
// message and reading the viewer count of the running broadcast.
//
// Every request chain keeps its own request ids, so a chat key and a viewers key
// pressed together each get their result.
class YouTube : public QObject
{
    Q_OBJECT

public:
    explicit YouTube(QObject *parent = nullptr);
    ~YouTube() override;

    // What a viewers key shows while its count is not known.
    static const QString UnknownCount;

    bool getLinkedStatus();
    QString getEmail() const { return m_email; }
    // Why the last login failed, in the user's language; empty when there is
    // nothing more to say than that it failed.
    QString lastLoginFailure() const { return m_loginFailure; }
    O2Google *client() const { return m_client; }

    // Where the tokens live (group "google" of the keychain entry).
    static QString keychainService();

signals:
    void extraTokensReady(const QVariantMap &extraTokens);
    void linkingFailed();
    void linkingSucceeded();
    void updateLoginStatus(const QString &status);
    void sigGetGoogleInformationFinished(bool ok, QNetworkReply::NetworkError error,
                                         const QByteArray &data);
    void sigGetYouTubeInformationFinished(bool ok, QNetworkReply::NetworkError error,
                                          const QByteArray &data);
    void sigGetChannelInfoFinished(bool ok, QNetworkReply::NetworkError error,
                                   const QByteArray &data);
    void sigGetLiveBroadcastsFinished(bool ok, QNetworkReply::NetworkError error,
                                      const QByteArray &data);
    void sigGetViewersCountsFinished(bool ok, QNetworkReply::NetworkError error,
                                     const QByteArray &data);
    void updateViewersCounts(const QString &counts);
    void updateGetViewersCountsRequestResult(const QString &result);
    void sigSendChatMessageFinished(bool ok, QNetworkReply::NetworkError error,
                                    const QByteArray &data);
    void updateSendChatMessageRequestResult(const QString &result);
    // The stored login is gone (a refused refresh, an authentication error of a
    // request): the account line returns to "please log in" and says why.
    void sigLoggedOut(const QString &reason);
    // The login page is open in the browser and the answer is awaited.
    void sigWaitingForBrowser();
    // No browser could be started: the user opens the address by hand.
    void sigBrowserUnavailable(const QUrl &url);

public slots:
    void doOAuth(O2::GrantFlow grantFlowType);
    void logoutCurrentAccount();
    void handleAuthenticationRequiredError();
    void getGoogleUserInformation();
    void getYouTubeUserInformation();
    void getUserChannelInfo();
    void getLiveBroadcasts();
    void getViewersCounts(const QString &video_id);
    void sendChatMessage(const QString &live_chat_id, const QString &message);
    void onLinkedChanged();
    void onLinkingSucceeded();
    void onOpenBrowser(const QUrl &url);
    void onCloseBrowser();

    void onGetGoogleInformationFinished(int requestId, QNetworkReply::NetworkError error,
                                        QByteArray replyData);
    void onGetYouTubeInformationFinished(int requestId, QNetworkReply::NetworkError error,
                                         QByteArray replyData);
    void onGetChannelInfoFinished(int requestId, QNetworkReply::NetworkError error,
                                  QByteArray replyData);
    void onGetLiveBroadcastsFinished(int requestId, QNetworkReply::NetworkError error,
                                     QByteArray replyData);
    void onStartGetViewersCounts(int requestId, QNetworkReply::NetworkError error,
                                 QByteArray replyData);
    void onGetViewersCountsFinished(int requestId, QNetworkReply::NetworkError error,
                                    QByteArray replyData);
    void onStartSendChatMessage(int requestId, QNetworkReply::NetworkError error,
                                QByteArray replyData);
    void onSendChatMessageFinished(int requestId, QNetworkReply::NetworkError error,
                                   QByteArray replyData);

private:
    enum class Chain { Account, Viewers, Chat, Other };
    using Handler = void (YouTube::*)(int, QNetworkReply::NetworkError, QByteArray);

    enum class Answer { Network, Failure, Missing, Ok };
    struct Reply
    {
        Answer kind;
        QJsonObject object;
    };
    static Reply judge(QNetworkReply::NetworkError error, const QByteArray &body);

    QUrl serviceUrl(const QUrl &base, const QString &path, const QString &query) const;
    QUrl googleApi(const QString &path, const QString &query) const;
    QUrl youTubeApi(const QString &path, const QString &query) const;
    // Logs a failed answer of a call nothing shows; true when it failed.
    bool logFailure(const Reply &reply, QNetworkReply::NetworkError error,
                    const QByteArray &replyData, const char *what);
    int send(Chain chain, const QUrl &url, bool bearer, Handler handler,
             const QByteArray &postBody = QByteArray(), bool post = false);
    // Takes the request id out of the chain's pending set; false for a reply
    // this link is not waiting for.
    bool takeRequest(Chain chain, int requestId);
    bool requireLinked();
    void onClientLinkingFailed();
    // A request that failed for want of a valid login: the login is dropped and
    // the user is told to log in again (a key press never opens a browser).
    void dropLogin();
    // The result text of a failed request: the prefix and what the service
    // said (its JSON error message), else the network error's text. A request
    // that failed because the login is no longer valid drops the login and
    // says so instead.
    QString failureText(const QString &prefix, int requestId, QNetworkReply::NetworkError error,
                        const QByteArray &replyData);
    static QString serviceMessage(const QByteArray &replyData);
    static QString loginExpiredText();
    void viewersUnknown(const QString &result);
    static QJsonObject firstLiveBroadcast(const QJsonObject &answer);

    O2Google *m_client = nullptr;
    QPointer<O0KeychainStore> m_store;
    QHash<int, Chain> m_pending;
    // The chat message of every chat request under way (both steps), so that
    // the same key pressed again while its message is posted posts it once.
    QHash<int, QString> m_chatInFlight;
    QHash<int, QString> m_errorTexts;
    QString m_loginFailure;
    QString m_email;
    QString m_pendingChatMessage;
    int m_currentRequestId = 0;
};
