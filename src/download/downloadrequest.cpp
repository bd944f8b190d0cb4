#include "downloadrequest.h"

#include <QDebug>
#include <QNetworkReply>

namespace DownloadRequest {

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

} // namespace DownloadRequest
