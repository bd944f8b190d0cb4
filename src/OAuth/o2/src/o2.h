#pragma once

#include "o0baseauth.h"
#include "o2reply.h"

#include <QMap>
#include <QNetworkReply>
#include <QVariantMap>

class QNetworkAccessManager;

// The token reply's JSON object, or an empty map (with a warning) when the data
// is no JSON object.
QVariantMap parseJsonResponse(const QByteArray &data);

// The OAuth 2.0 client: obtains an access token through one of the grant
// flows, keeps it with its refresh token and expiry in the store, renews it
// and forgets it. The authorization-code flow adds PKCE (S256) and checks the
// state of every answer itself.
class O2 : public O0BaseAuth
{
    Q_OBJECT
    Q_ENUMS(GrantFlow)

public:
    enum GrantFlow {
        GrantFlowAuthorizationCode,
        GrantFlowImplicit,
        GrantFlowResourceOwnerPasswordCredentials,
        GrantFlowDevice
    };
    Q_ENUM(GrantFlow)

    Q_PROPERTY(GrantFlow grantFlow READ grantFlow WRITE setGrantFlow NOTIFY grantFlowChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(QString localhostPolicy READ localhostPolicy WRITE setLocalhostPolicy)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey)
    Q_PROPERTY(bool ignoreSslErrors READ ignoreSslErrors WRITE setIgnoreSslErrors)
    Q_PROPERTY(QString requestUrl READ requestUrl WRITE setRequestUrl NOTIFY requestUrlChanged)
    Q_PROPERTY(QVariantMap extraRequestParams READ extraRequestParams WRITE setExtraRequestParams
                   NOTIFY extraRequestParamsChanged)
    Q_PROPERTY(QString tokenUrl READ tokenUrl WRITE setTokenUrl NOTIFY tokenUrlChanged)
    Q_PROPERTY(QString refreshTokenUrl READ refreshTokenUrl WRITE setRefreshTokenUrl NOTIFY
                   refreshTokenUrlChanged)
    Q_PROPERTY(QString grantType READ grantType WRITE setGrantType)

    explicit O2(QObject *parent = nullptr, QNetworkAccessManager *manager = nullptr,
                O0AbstractStore *store = nullptr);
    ~O2() override;

    GrantFlow grantFlow() const { return m_grantFlow; }
    void setGrantFlow(GrantFlow value);
    QString username() const { return m_username; }
    void setUsername(const QString &value);
    QString password() const { return m_password; }
    void setPassword(const QString &value);
    QString scope() const { return m_scope; }
    void setScope(const QString &value);
    QString localhostPolicy() const { return m_localhostPolicy; }
    void setLocalhostPolicy(const QString &value) { m_localhostPolicy = value; }
    QString apiKey() const { return m_apiKey; }
    void setApiKey(const QString &value) { m_apiKey = value; }
    bool ignoreSslErrors() const { return m_timedReplies.ignoreSslErrors(); }
    // TLS errors are never ignored by the application; the switch exists for the
    // family's interface only.
    void setIgnoreSslErrors(bool value) { m_timedReplies.setIgnoreSslErrors(value); }
    QString requestUrl() const { return m_requestUrl.toString(); }
    void setRequestUrl(const QString &value);
    QVariantMap extraRequestParams() const { return m_extraRequestParams; }
    void setExtraRequestParams(const QVariantMap &value);
    QString tokenUrl() const { return m_tokenUrl.toString(); }
    void setTokenUrl(const QString &value);
    QString refreshTokenUrl() const { return m_refreshTokenUrl.toString(); }
    void setRefreshTokenUrl(const QString &value);
    QString grantType();
    void setGrantType(const QString &value) { m_grantType = value; }

    QString refreshToken();
    void setRefreshToken(const QString &value);
    qint64 expires();
    void setExpires(qint64 value);
    QString code();
    void setCode(const QString &value);

    // The state and PKCE verifier of the login under way (empty outside one).
    QString pendingState() const { return m_state; }
    QString pendingCodeVerifier() const { return m_codeVerifier; }

    QNetworkAccessManager *networkManager() const { return m_manager; }
    QByteArray buildRequestBody(const QMap<QString, QString> &parameters);

    // Seconds since 1970-01-01 UTC.
    static qint64 now();
    // The S256 challenge of a PKCE verifier.
    static QString pkceChallenge(const QString &verifier);

public slots:
    void link() override;
    void unlink() override;
    Q_INVOKABLE void refresh();
    void serverHasClosed(bool paramsfound = false);

signals:
    void refreshFinished(QNetworkReply::NetworkError error);
    void grantFlowChanged();
    void scopeChanged();
    void usernameChanged();
    void passwordChanged();
    void requestUrlChanged();
    void extraRequestParamsChanged();
    void refreshTokenUrlChanged();
    void tokenUrlChanged();

protected slots:
    virtual void onVerificationReceived(QMap<QString, QString> response);
    virtual void onTokenReplyFinished();
    virtual void onTokenReplyError(QNetworkReply::NetworkError error);
    virtual void onRefreshFinished();
    virtual void onRefreshError(QNetworkReply::NetworkError error);
    virtual void onDeviceAuthReplyFinished();

protected:
    void startPollServer(const QVariantMap &params);
    // For providers that take the code exchange's parameters their own way: a
    // form POST to the token endpoint, guarded, answered at onTokenReplyFinished.
    void postTokenForm(const QUrl &url, const QList<O0RequestParameter> &parameters);
    // A token reply whose whole JSON object is kept as extra tokens; a reply
    // that is no JSON object or has no access token is a failed login.
    void takeWholeTokenReply(QNetworkReply *reply, const char *who);
    // Ends the login under way: state and verifier are used once.
    void forgetPendingLogin();
    // The redirect of a browser login: false (logged, login failed) for a
    // refusal or an answer to another login.
    bool acceptRedirect(const QMap<QString, QString> &response, const char *who);

    QString m_username;
    QString m_password;
    QUrl m_requestUrl;
    QVariantMap m_extraRequestParams;
    QUrl m_tokenUrl;
    QUrl m_refreshTokenUrl;
    QString m_scope;
    QString m_localhostPolicy;
    QString m_apiKey;
    QNetworkAccessManager *m_manager = nullptr;
    O2ReplyList m_timedReplies;
    GrantFlow m_grantFlow = GrantFlowAuthorizationCode;
    QString m_grantType;
    QString m_state;
    QString m_codeVerifier;
};
