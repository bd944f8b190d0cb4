/*
 * Repeats one prepared token request until the server gives a final answer or the expiry timer
 * fires. The expiry timer runs from construction, but polling begins only with startPolling(). The
 * poll timer is single-shot and is started again only once a reply has been judged, so requests do
 * not overlap. The outcome leaves through serverClosed, followed by verificationReceived when
 * there is an answer to hand on.
 */
#include "o2pollserver.h"

#include "o2.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

O2PollServer::O2PollServer(QNetworkAccessManager *manager, const QNetworkRequest &request,
                           const QByteArray &payload, int expiresIn, QObject *parent)
    : QObject(parent), m_manager(manager), m_request(request), m_payload(payload),
      m_expiresIn(expiresIn)
{
    m_expirationTimer.setTimerType(Qt::VeryCoarseTimer);
    m_expirationTimer.setInterval(expiresIn * 1000);
    m_expirationTimer.setSingleShot(true);
    connect(&m_expirationTimer, &QTimer::timeout, this, &O2PollServer::onExpiration);
    m_expirationTimer.start();

    m_pollTimer.setTimerType(Qt::VeryCoarseTimer);
    m_pollTimer.setInterval(5 * 1000);
    m_pollTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, &O2PollServer::onPollTimeout);
}

int O2PollServer::interval() const
{
    return m_pollTimer.interval() / 1000;
}

void O2PollServer::setInterval(int seconds)
{
    m_pollTimer.setInterval(seconds * 1000);
}

void O2PollServer::startPolling()
{
    if (m_expirationTimer.isActive())
        m_pollTimer.start();
}

void O2PollServer::onPollTimeout()
{
    QNetworkReply *reply = m_manager->post(m_request, m_payload);
    connect(reply, &QNetworkReply::finished, this, &O2PollServer::onReplyFinished);
}

void O2PollServer::onReplyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();

    // A time-out doubles the wait, so 5 seconds become 10, then 20.
    if (error == QNetworkReply::TimeoutError) {
        setInterval(interval() * 2);
        m_pollTimer.start();
        return;
    }
    // No answer from the server at all (no network, refused, reset): a passing
    // failure, so polling goes on until the code expires.
    if (error != QNetworkReply::NoError && status == 0) {
        m_pollTimer.start();
        return;
    }

    // An HTTP error status still gets here, because its body may carry one of the waiting codes
    // below. A body that is no JSON object gives an empty map, which ends the polling.
    const QVariantMap params = parseJsonResponse(body);
    QMap<QString, QString> map;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        map.insert(it.key(), it.value().toString());
    const QString errorText = map.value(QStringLiteral("error"));
    if (errorText == QLatin1String("slow_down")) {
        // The longer interval stays for later polls: 5 seconds become 10, then 15.
        setInterval(interval() + 5);
        m_pollTimer.start();
        return;
    }
    if (errorText == QLatin1String("authorization_pending")) {
        m_pollTimer.start();
        return;
    }
    // Success and final refusal both end here; the receiver tells them apart by the map's "error"
    // entry.
    m_expirationTimer.stop();
    emit serverClosed(true);
    emit verificationReceived(map);
}

void O2PollServer::onExpiration()
{
    m_pollTimer.stop();
    emit serverClosed(false);
}
