/*
 * Signs requests with an O1 client's token, sends them and puts a timer on each reply. The public
 * methods share one path: setup() checks and signs a copy of the request, the network manager
 * sends it, and addTimer() attaches an O1TimedReply. If signing is refused nothing is sent and the
 * caller gets a null pointer, which it must test for.
 */
#include "o1requestor.h"

#include "o1.h"

#include <QDateTime>
#include <QDebug>
#include <QHttpMultiPart>

// The reply is the timer's parent as well as what it watches, so deleting the reply also deletes
// the timer. Counting starts here, in milliseconds: the default of 60 * 1000 is one minute.
O1TimedReply::O1TimedReply(QNetworkReply *parent, int timeout) : QTimer(parent)
{
    setSingleShot(true);
    setInterval(timeout);
    connect(this, &QTimer::timeout, this, &O1TimedReply::onTimeout);
    connect(parent, &QNetworkReply::finished, this, &O1TimedReply::onFinished);
    start();
}

void O1TimedReply::onFinished()
{
    // Stopped before the signal goes out, so a slow receiver cannot be overtaken by a time-out.
    stop();
    emit finished();
}

void O1TimedReply::onTimeout()
{
    emit error(QNetworkReply::TimeoutError);
}

O1Requestor::O1Requestor(QNetworkAccessManager *manager, O1 *authenticator, QObject *parent)
    : QObject(parent), m_manager(manager), m_authenticator(authenticator)
{}

QNetworkRequest O1Requestor::setup(const QNetworkRequest &req,
                                   const QList<O0RequestParameter> &signingParameters,
                                   QNetworkAccessManager::Operation operation, bool *ok)
{
    *ok = false;
    // The QPointer turns null when the client is deleted, so a requestor that outlives its client
    // refuses to sign.
    if (!m_authenticator || !m_authenticator->canSign(req.url()))
        return QNetworkRequest();
    QList<O0RequestParameter> oauth;
    oauth.append(O0RequestParameter("oauth_consumer_key", m_authenticator->clientId().toLatin1()));
    oauth.append(O0RequestParameter("oauth_version", "1.0"));
    oauth.append(O0RequestParameter("oauth_token", m_authenticator->token().toLatin1()));
    oauth.append(O0RequestParameter("oauth_signature_method",
                                    m_authenticator->signatureMethod().toLatin1()));
    oauth.append(O0RequestParameter("oauth_nonce", O1::nonce()));
    oauth.append(O0RequestParameter("oauth_timestamp",
                                    QByteArray::number(QDateTime::currentSecsSinceEpoch())));
    // Must come last: the signature covers the entries collected so far. The signing parameters go
    // only into the signature, so the caller has to put them into the URL or body itself.
    oauth.append(O0RequestParameter(
        "oauth_signature",
        m_authenticator->generateSignature(oauth, req, signingParameters, operation)));
    QNetworkRequest request(req);
    m_authenticator->decorateRequest(request, oauth);
    *ok = true;
    return request;
}

QNetworkReply *O1Requestor::addTimer(QNetworkReply *reply)
{
    new O1TimedReply(reply);
    return reply;
}

QNetworkReply *O1Requestor::get(const QNetworkRequest &req,
                                const QList<O0RequestParameter> &signingParameters)
{
    bool ok = false;
    const QNetworkRequest request =
        setup(req, signingParameters, QNetworkAccessManager::GetOperation, &ok);
    return ok ? addTimer(m_manager->get(request)) : nullptr;
}

QNetworkReply *O1Requestor::post(const QNetworkRequest &req,
                                 const QList<O0RequestParameter> &signingParameters,
                                 const QByteArray &data)
{
    bool ok = false;
    const QNetworkRequest request =
        setup(req, signingParameters, QNetworkAccessManager::PostOperation, &ok);
    return ok ? addTimer(m_manager->post(request, data)) : nullptr;
}

// The manager does not take over the multipart body: the caller keeps it alive until the reply is
// finished, and still owns it when null is returned.
QNetworkReply *O1Requestor::post(const QNetworkRequest &req,
                                 const QList<O0RequestParameter> &signingParameters,
                                 QHttpMultiPart *multiPart)
{
    bool ok = false;
    const QNetworkRequest request =
        setup(req, signingParameters, QNetworkAccessManager::PostOperation, &ok);
    return ok ? addTimer(m_manager->post(request, multiPart)) : nullptr;
}

QNetworkReply *O1Requestor::put(const QNetworkRequest &req,
                                const QList<O0RequestParameter> &signingParameters,
                                const QByteArray &data)
{
    bool ok = false;
    const QNetworkRequest request =
        setup(req, signingParameters, QNetworkAccessManager::PutOperation, &ok);
    return ok ? addTimer(m_manager->put(request, data)) : nullptr;
}
