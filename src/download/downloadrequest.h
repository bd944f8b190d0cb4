#pragma once

#include <QNetworkRequest>
#include <QUrl>

class QNetworkReply;

// Requests of the downloader: the redirect setting and, for addresses that
// must stay on https (updates, release notes, installers), a check of every
// redirect target.
namespace DownloadRequest {

// followRedirects: redirects that do not lower the security of the address;
// otherwise none. httpsOnly: every redirect target must be https as well.
QNetworkRequest make(const QUrl &url, bool followRedirects, bool httpsOnly);
// With httpsOnly, lets the reply follow a redirect only to an https address
// and aborts it otherwise (logged).
void watchRedirects(QNetworkReply *reply, bool httpsOnly);
// False (logged) when httpsOnly and url is not an https address.
bool isAllowed(const QUrl &url, bool httpsOnly);

} // namespace DownloadRequest
