#pragma once

#include "o0abstractstore.h"
#include "o0requestparameter.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

class O2ReplyServer;
#include "o2pollserver.h"

// The common base of the OAuth clients: client credentials, the local port,
// and the linked state and tokens kept in a store. Every stored key carries the
// client id, so several clients can share one store.
class O0BaseAuth : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool linked READ linked WRITE setLinked NOTIFY linkedChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    Q_PROPERTY(QString tokenSecret READ tokenSecret WRITE setTokenSecret NOTIFY tokenSecretChanged)
    Q_PROPERTY(QVariantMap extraTokens READ extraTokens NOTIFY extraTokensChanged)
    Q_PROPERTY(QString clientId READ clientId WRITE setClientId NOTIFY clientIdChanged)
    Q_PROPERTY(
        QString clientSecret READ clientSecret WRITE setClientSecret NOTIFY clientSecretChanged)
    Q_PROPERTY(bool useExternalWebInterceptor READ useExternalWebInterceptor WRITE
                   setUseExternalWebInterceptor)
    Q_PROPERTY(QByteArray replyContent READ replyContent WRITE setReplyContent)
    Q_PROPERTY(quint16 localPort READ localPort WRITE setLocalPort NOTIFY localPortChanged)

public:
    explicit O0BaseAuth(QObject *parent = nullptr, O0AbstractStore *store = nullptr);
    ~O0BaseAuth() override;

    // The key string the default scrambling store is keyed with (a setting of
    // the application, "90463172" unless configured).
    static QString storeKeyString();

    bool linked();
    virtual void setLinked(bool value);
    QString token();
    virtual void setToken(const QString &value);
    QString tokenSecret();
    virtual void setTokenSecret(const QString &value);
    QVariantMap extraTokens();
    virtual void setExtraTokens(const QVariantMap &extraTokens);

    QString clientId() const { return m_clientId; }
    void setClientId(const QString &value);
    QString clientSecret() const { return m_clientSecret; }
    void setClientSecret(const QString &value);
    quint16 localPort() const { return m_localPort; }
    void setLocalPort(quint16 value);
    bool useExternalWebInterceptor() const { return m_useExternalWebInterceptor; }
    void setUseExternalWebInterceptor(bool value) { m_useExternalWebInterceptor = value; }
    QByteArray replyContent() const { return m_replyContent; }
    void setReplyContent(const QByteArray &value);
    // The page the listener answers a refused redirect with.
    QByteArray failureReplyContent() const { return m_failureReplyContent; }
    void setFailureReplyContent(const QByteArray &value);

    // A client given no store keeps its values in the keychain (group "default"),
    // opened when first needed.
    void setStore(O0AbstractStore *store);
    O0AbstractStore *store() const;

    // Why the last login ended without an answer from the provider.
    enum class LoginProblem { None, NoLocalPort, TimedOut };
    LoginProblem loginProblem() const { return m_loginProblem; }
    // The system's text for NoLocalPort.
    QString loginProblemDetail() const { return m_loginProblemDetail; }

    O2ReplyServer *replyServer() const { return m_replyServer; }
    void setReplyServer(O2ReplyServer *server);
    O2PollServer *pollServer() const { return m_pollServer; }
    void setPollServer(O2PollServer *server);

    // The form-encoded text of the parameters, in list order.
    static QByteArray createQueryParameters(const QList<O0RequestParameter> &parameters);

public slots:
    Q_INVOKABLE virtual void link() = 0;
    Q_INVOKABLE virtual void unlink() = 0;

signals:
    void openBrowser(const QUrl &url);
    void closeBrowser();
    void showVerificationUriAndCode(const QUrl &uri, const QString &code);
    void linkingSucceeded();
    void linkingFailed();
    void linkedChanged();
    void clientIdChanged();
    void clientSecretChanged();
    void localPortChanged();
    void tokenChanged();
    void tokenSecretChanged();
    void extraTokensChanged();

protected:
    QString key(const char *pattern) const { return QString::fromLatin1(pattern).arg(m_clientId); }
    // Lets the listener listen for the browser's redirect: on the local port,
    // or on any free loopback port when that one is taken; false (with the
    // reason kept) when neither works. A login that has not come back when the
    // login deadline passes closes the listener as failed.
    bool startRedirectListener();
    void setLoginProblem(LoginProblem problem, const QString &detail = QString());
    // Stops listening for the redirect: the login has ended before or without it.
    void endRedirectWait();

    QString m_clientId;
    QString m_clientSecret;
    QString m_redirectUri;
    QString m_requestToken;
    QString m_requestTokenSecret;
    QUrl m_requestTokenUrl;
    QUrl m_authorizeUrl;
    QUrl m_accessTokenUrl;
    quint16 m_localPort = 1965;
    mutable O0AbstractStore *m_store = nullptr;
    QVariantMap m_extraTokens;
    bool m_useExternalWebInterceptor = false;
    QByteArray m_replyContent;
    QByteArray m_failureReplyContent;
    QTimer m_loginDeadline;
    LoginProblem m_loginProblem = LoginProblem::None;
    QString m_loginProblemDetail;
    O2ReplyServer *m_replyServer = nullptr;
    QPointer<O2PollServer> m_pollServer;
};
