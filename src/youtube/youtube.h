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

    bool getLinkedStatus();
    QString getEmail() const { return m_email; }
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
    // The stored login is gone (logout, a refused refresh, an authentication
    // error of a request): the account line returns to "please log in".
    void sigLoggedOut();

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
    // A request that failed for want of a valid login: the login is dropped and
    // the user is told to log in again (a key press never opens a browser).
    void dropLogin();
    static QJsonObject firstLiveBroadcast(const QJsonObject &answer);

    O2Google *m_client = nullptr;
    QPointer<O0KeychainStore> m_store;
    QHash<int, Chain> m_pending;
    QHash<int, QString> m_pendingChatMessages;
    QString m_email;
    QString m_pendingChatMessage;
    int m_currentRequestId = 0;
};
