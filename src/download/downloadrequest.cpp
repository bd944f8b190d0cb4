/*
 * Builds the requests for the downloader and supervises their replies. make() picks the redirect
 * policy, watchRedirects() answers the redirects that policy holds back, and watchStall() aborts a
 * reply that stops moving. A stall is recorded as a property on the reply, which errorOf() and
 * errorStringOf() read to tell it from an ordinary cancel.
 */
#include "downloadrequest.h"

#include "utilities/timings.h"

#include <QDebug>
#include <QNetworkReply>
#include <QTimer>

namespace DownloadRequest {

// With httpsOnly the policy holds each redirect until redirectAllowed is emitted, so such a reply
// must also be given to watchRedirects. Without followRedirects the redirect response itself is
// the result.
QNetworkRequest make(const QUrl &url, bool followRedirects, bool httpsOnly)
{
    QNetworkRequest request(url);
    if (!followRedirects)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
    else if (httpsOnly)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
    else
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

void watchRedirects(QNetworkReply *reply, bool httpsOnly)
{
    if (!reply || !httpsOnly)
        return;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        if (target.scheme() == QLatin1String("https")) {
            emit reply->redirectAllowed();
            return;
        }
        qWarning() << "download: refused the redirect of" << reply->url().toDisplayString() << "to"
                   << target.toDisplayString() << "(https only)";
        reply->abort();
    });
}

bool isAllowed(const QUrl &url, bool httpsOnly)
{
    if (!url.isValid() || url.isEmpty()) {
        qWarning() << "download: no valid address" << url.toDisplayString();
        return false;
    }
    if (httpsOnly && url.scheme() != QLatin1String("https")) {
        qWarning() << "download: refused" << url.toDisplayString() << "(https only)";
        return false;
    }
    return true;
}

namespace {
// Name of the property shared by watchStall, errorOf and errorStringOf.
const char *const kStalled = "downloadStalled";
}

void watchStall(QNetworkReply *reply)
{
    // A finished reply emits nothing more that would stop the timer, and would later be marked as
    // stalled.
    if (!reply || reply->isFinished())
        return;
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(Timings::ms(Timings::DownloadStall));
    // start() restarts a running timer, so the limit applies to each pause and not to the whole
    // transfer; a slow but steady download is not cut off.
    const auto moved = [timer] { timer->start(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, moved);
    QObject::connect(reply, &QNetworkReply::readyRead, timer, moved);
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, moved);
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer, moved);
    QObject::connect(reply, &QNetworkReply::redirected, timer, moved);
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timer] {
        qWarning() << "download:" << reply->url().toDisplayString() << "sent nothing for"
                   << timer->interval() << "ms; given up";
        // Set before abort(), which emits finished at once; handlers that then call errorOf() must
        // already see the mark instead of a plain cancel.
        reply->setProperty(kStalled, true);
        reply->abort();
    });
    timer->start();
}

QNetworkReply::NetworkError errorOf(const QNetworkReply *reply)
{
    if (reply->property(kStalled).toBool())
        return QNetworkReply::TimeoutError;
    return reply->error();
}

QString errorStringOf(const QNetworkReply *reply)
{
    if (reply->property(kStalled).toBool())
        return QStringLiteral("no data arrived for %1 s")
            .arg(Timings::ms(Timings::DownloadStall) / 1000.0);
    return reply->errorString();
}

} // namespace DownloadRequest
