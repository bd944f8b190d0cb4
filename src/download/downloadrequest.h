#pragma once

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

// Requests of the downloader: the redirect setting, a time-out for a request
// whose data stops moving and, for addresses that must stay on https
// (updates, release notes, installers), a check of every redirect target.
namespace DownloadRequest {

// followRedirects: redirects that do not lower the security of the address;
// otherwise none. httpsOnly: every redirect target must be https as well.
QNetworkRequest make(const QUrl &url, bool followRedirects, bool httpsOnly);
// With httpsOnly, lets the reply follow a redirect only to an https address
// and aborts it otherwise (logged).
void watchRedirects(QNetworkReply *reply, bool httpsOnly);
// False (logged) when httpsOnly and url is not an https address.
bool isAllowed(const QUrl &url, bool httpsOnly);
// Aborts the reply (logged) when no data moves for Timings::DownloadStall:
// nothing received or sent, no headers, no redirect. The reply's error is then
// given as QNetworkReply::TimeoutError by errorOf.
void watchStall(QNetworkReply *reply);
// The reply's error, TimeoutError for a reply that watchStall ended.
QNetworkReply::NetworkError errorOf(const QNetworkReply *reply);
// The reply's error text, with the stall told as such.
QString errorStringOf(const QNetworkReply *reply);

} // namespace DownloadRequest
