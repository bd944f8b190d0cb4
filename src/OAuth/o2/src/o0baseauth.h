#pragma once

#include "o0abstractstore.h"
#include "o0requestparameter.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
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

    void setStore(O0AbstractStore *store);
    O0AbstractStore *store() const { return m_store; }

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

    QString m_clientId;
    QString m_clientSecret;
    QString m_redirectUri;
    QString m_requestToken;
    QString m_requestTokenSecret;
    QUrl m_requestTokenUrl;
    QUrl m_authorizeUrl;
    QUrl m_accessTokenUrl;
    quint16 m_localPort = 1965;
    O0AbstractStore *m_store = nullptr;
    QVariantMap m_extraTokens;
    bool m_useExternalWebInterceptor = false;
    QByteArray m_replyContent;
    O2ReplyServer *m_replyServer = nullptr;
    QPointer<O2PollServer> m_pollServer;
};
