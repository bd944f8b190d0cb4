/*
 * Streams one HTTP reply into a file while holding it to a declared byte count. start() turns down
 * a bad address, a missing size or an unwritable file before any request; after that the reply's
 * signals drive the work. stop() notes a reason and aborts, and onReplyFinished() turns that note,
 * or the reply's own outcome, into the end. succeed() and fail() share m_done, so sigFinished goes
 * out once.
 */
#include "storetransfer.h"

#include "download/downloadrequest.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Progress goes to the page at most this often (and once at the end).
constexpr qint64 ProgressInterval = 200;

} // namespace

StoreTransfer::StoreTransfer(QNetworkAccessManager *network, const QUrl &url,
                             const QString &filePath, qint64 declaredSize, QObject *parent)
    : QObject(parent), m_network(network), m_url(url), m_file(filePath),
      m_declaredSize(declaredSize)
{}

StoreTransfer::~StoreTransfer()
{
    // abort() makes the reply emit finished; without the disconnect that would call
    // onReplyFinished() on an object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

bool StoreTransfer::isAcceptedAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    // This computer by its usual names only, as the store page's policy has it.
    const QHostAddress host(url.host());
    return host == QHostAddress(QHostAddress::LocalHost) ||
           host == QHostAddress(QHostAddress::LocalHostIPv6);
}

void StoreTransfer::start()
{
    // The early failures emit sigFinished before start() returns, so the listener has to be
    // connected beforehand.
    if (!isAcceptedAddress(m_url)) {
        fail(StoreFailure::Reason::NotHttps,
             QStringLiteral("only https addresses (or http on this computer) are used"));
        return;
    }
    if (m_declaredSize <= 0) {
        fail(StoreFailure::Reason::NoSize, QStringLiteral("the catalogue declares no size"));
        return;
    }
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(StoreFailure::Reason::NotWritten,
             QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString()));
        return;
    }
    QNetworkRequest request(m_url);
    // Each redirect is checked like the first address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl &target) {
        if (isAcceptedAddress(target))
            emit m_reply->redirectAllowed();
        else
            stop(StoreFailure::Reason::NotHttps,
                 QStringLiteral("redirected to %1, which is not https")
                     .arg(target.toString(QUrl::RemoveUserInfo)));
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &StoreTransfer::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &StoreTransfer::onReplyFinished);
    DownloadRequest::watchStall(m_reply);
    m_sinceProgress.start();
}

void StoreTransfer::cancel()
{
    stop(StoreFailure::Reason::Cancelled, QStringLiteral("cancelled"));
}

void StoreTransfer::onReadyRead()
{
    if (!m_reply || !m_stopDetail.isEmpty())
        return;
    // The total is settled with the first data. With 1000 bytes declared, an announced 1200 stops
    // the transfer before a byte is written, an announced 800 becomes the total, and no
    // announcement makes it 1000.
    if (m_total == 0) {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        m_total = length.isValid() ? length.toLongLong() : m_declaredSize;
        if (m_total > m_declaredSize) {
            stop(StoreFailure::Reason::LargerThanDeclared,
                 QStringLiteral("the server announces %1 bytes, the catalogue %2")
                     .arg(m_total)
                     .arg(m_declaredSize));
            return;
        }
    }
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return;
    // Nothing beyond the declared size is written.
    if (m_received + data.size() > m_declaredSize) {
        stop(StoreFailure::Reason::LargerThanDeclared,
             QStringLiteral("more than the declared %1 bytes arrived").arg(m_declaredSize));
        return;
    }
    // A short write counts as a failure, and m_received grows only after a full one.
    if (m_file.write(data) != data.size()) {
        stop(StoreFailure::Reason::NotWritten,
             QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString()));
        return;
    }
    m_received += data.size();
    if (m_sinceProgress.elapsed() >= ProgressInterval) {
        m_sinceProgress.restart();
        emit sigProgress(m_received, m_total);
    }
}

void StoreTransfer::stop(StoreFailure::Reason reason, const QString &detail)
{
    if (m_done || !m_stopDetail.isEmpty())
        return;
    // Set before abort(), which can run onReplyFinished() before it returns; that method finds the
    // reason here. The first reason stands, later ones are turned away above.
    m_stopReason = reason;
    m_stopDetail = detail;
    if (m_reply)
        m_reply->abort(); // finished follows, and with it the end
    else
        fail(reason, detail);
}

void StoreTransfer::onReplyFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    // Bytes still buffered at the end pass through the same size and write checks, which need
    // m_reply set for the call. A stop() in there leaves its reason for the test below.
    if (m_stopDetail.isEmpty() && reply->bytesAvailable() > 0) {
        m_reply = reply;
        onReadyRead();
        m_reply = nullptr;
    }
    m_file.close();
    // Looked at before the reply's error: abort() leaves a cancellation error that would hide the
    // real reason.
    if (!m_stopDetail.isEmpty()) {
        fail(m_stopReason, m_stopDetail);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(DownloadRequest::errorOf(reply) == QNetworkReply::TimeoutError
                 ? StoreFailure::Reason::Stalled
                 : StoreFailure::Reason::DownloadFailed,
             DownloadRequest::errorStringOf(reply));
        return;
    }
    // A 204 or 206 is no error to Qt, yet neither is the full answer a plain GET expects.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        fail(StoreFailure::Reason::DownloadFailed,
             QStringLiteral("the server answered with status %1").arg(status));
        return;
    }
    emit sigProgress(m_received, m_total > 0 ? m_total : m_received);
    succeed();
}

void StoreTransfer::succeed()
{
    if (m_done)
        return;
    m_done = true;
    // Closed before the signal, so the buffered data is in the file when the receiver opens it.
    // The reason sent along with ok has no meaning.
    m_file.close();
    emit sigFinished(true, StoreFailure::Reason::DownloadFailed, QString());
}

void StoreTransfer::fail(StoreFailure::Reason reason, const QString &detail)
{
    if (m_done)
        return;
    // Set before the signal, so a call back into cancel() from the receiver changes nothing.
    m_done = true;
    m_file.close();
    emit sigFinished(false, reason, detail);
}
