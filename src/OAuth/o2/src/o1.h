#pragma once

#include "o0baseauth.h"

#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

// The OAuth 1.0a client (RFC 5849): the three-legged login through the browser
// and the loopback listener, and the signatures of ordinary requests. It signs
// with "HMAC-SHA256", or "PLAINTEXT" over https only; the OAuth parameters
// travel in the Authorization header.
class O1 : public O0BaseAuth
{
    Q_OBJECT
    Q_PROPERTY(QByteArray userAgent READ userAgent WRITE setUserAgent)
    Q_PROPERTY(QString signatureMethod READ signatureMethod WRITE setSignatureMethod NOTIFY
                   signatureMethodChanged)
    Q_PROPERTY(QUrl requestTokenUrl READ requestTokenUrl WRITE setRequestTokenUrl NOTIFY
                   requestTokenUrlChanged)
    Q_PROPERTY(QString callbackUrl READ callbackUrl WRITE setCallbackUrl)
    Q_PROPERTY(QUrl authorizeUrl READ authorizeUrl WRITE setAuthorizeUrl NOTIFY authorizeUrlChanged)
    Q_PROPERTY(QUrl accessTokenUrl READ accessTokenUrl WRITE setAccessTokenUrl NOTIFY
                   accessTokenUrlChanged)

public:
    explicit O1(QObject *parent = nullptr, QNetworkAccessManager *manager = nullptr,
                O0AbstractStore *store = nullptr);

    QByteArray userAgent() const { return m_userAgent; }
    void setUserAgent(const QByteArray &value) { m_userAgent = value; }
    QString signatureMethod() const { return m_signatureMethod; }
    void setSignatureMethod(const QString &value);
    QUrl requestTokenUrl() const { return m_requestTokenUrl; }
    void setRequestTokenUrl(const QUrl &value);
    QList<O0RequestParameter> requestParameters() const { return m_requestParameters; }
    void setRequestParameters(const QList<O0RequestParameter> &value)
    {
        m_requestParameters = value;
    }
    QString callbackUrl() const { return m_callbackUrl; }
    void setCallbackUrl(const QString &value) { m_callbackUrl = value; }
    QUrl authorizeUrl() const { return m_authorizeUrl; }
    void setAuthorizeUrl(const QUrl &value);
    QUrl accessTokenUrl() const { return m_accessTokenUrl; }
    void setAccessTokenUrl(const QUrl &value);
    QNetworkAccessManager *networkManager() const { return m_manager; }

    static QByteArray sign(const QList<O0RequestParameter> &oauthParams,
                           const QList<O0RequestParameter> &otherParams, const QUrl &url,
                           QNetworkAccessManager::Operation op, const QString &consumerSecret,
                           const QString &tokenSecret);
    // The signature base string; the URL's own query parameters are part of it.
    static QByteArray getRequestBase(const QList<O0RequestParameter> &oauthParams,
                                     const QList<O0RequestParameter> &otherParams, const QUrl &url,
                                     QNetworkAccessManager::Operation op);
    static QByteArray encodeHeaders(const QList<O0RequestParameter> &headers);
    static QByteArray buildAuthorizationHeader(const QList<O0RequestParameter> &oauthParams);
    static QByteArray nonce();
    static QMap<QString, QString> parseResponse(const QByteArray &response);
    static void sortParameters(QList<O0RequestParameter> &parameters);
    // The base string URI of an address and the parameters of its query.
    static QByteArray baseStringUri(const QUrl &url);
    static QList<O0RequestParameter> queryParameters(const QUrl &url);

    void decorateRequest(QNetworkRequest &request, const QList<O0RequestParameter> &oauthParams);
    // The signature by the client's method; empty (and logged) when the method is
    // unknown, or PLAINTEXT would travel unencrypted.
    QByteArray generateSignature(const QList<O0RequestParameter> &headers,
                                 const QNetworkRequest &req,
                                 const QList<O0RequestParameter> &signingParameters,
                                 QNetworkAccessManager::Operation operation);
    // False (logged) when requests to the URL cannot be signed with the client's method.
    bool canSign(const QUrl &url) const;

public slots:
    void link() override;
    void unlink() override;
    virtual void onVerificationReceived(QMap<QString, QString> params);

signals:
    void requestTokenUrlChanged();
    void authorizeUrlChanged();
    void accessTokenUrlChanged();
    void signatureMethodChanged();

protected slots:
    virtual void onTokenRequestError(QNetworkReply::NetworkError error);
    virtual void onTokenRequestFinished();
    virtual void onTokenExchangeError(QNetworkReply::NetworkError error);
    virtual void onTokenExchangeFinished();

protected:
    void exchangeToken();
    QString timestamp() const;
    QString callbackWithPort() const;

    QByteArray m_userAgent;
    QString m_signatureMethod = QStringLiteral("HMAC-SHA256");
    QList<O0RequestParameter> m_requestParameters;
    QString m_callbackUrl = QStringLiteral("http://127.0.0.1:%1/");
    QString m_verifier;
    QNetworkAccessManager *m_manager = nullptr;
};
