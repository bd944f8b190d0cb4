/*
 * Sends a network request with the client's token and reports one result for it through the
 * finished signals. A public call goes through setup, which claims the requestor and builds the
 * request, then hands the reply to the time-out list and to watch. A success leads from
 * onRequestFinished to finish; an error goes through onRequestError, where a first 401 takes the
 * longer way over the client's refresh, onRefreshFinished and retry. The shared state is m_status
 * together with m_awaitingRefresh and m_reply, and the slots check it because their calls arrive
 * late, by queue or timer.
 */
#include "o2requestor.h"

#include "o2.h"

#include <QBuffer>
#include <QDebug>
#include <QHttpMultiPart>
#include <QTimer>
#include <QUrlQuery>
#include <atomic>

namespace {
// Shared by the requestors of the process, so that an id tells apart requests sent through
// different objects. Counting starts at 0, which is a valid id; -1 stands for a refused call.
std::atomic<int> g_nextRequestId{0};
}

// The manager is used unchecked for each request, so it must outlive the requestor's work. The
// authenticator may be null: requests then carry an empty token, and a 401 is reported as a plain
// error.
O2Requestor::O2Requestor(QNetworkAccessManager *manager, O2 *authenticator, QObject *parent)
    : QObject(parent), m_manager(manager), m_authenticator(authenticator)
{
    // Queued connections store the error code until delivery, which needs its type registered
    // under this name.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    if (authenticator) {
        m_timedReplies.setIgnoreSslErrors(authenticator->ignoreSslErrors());
        connect(authenticator, &O2::refreshFinished, this, &O2Requestor::onRefreshFinished,
                Qt::QueuedConnection);
    }
}

O2Requestor::~O2Requestor() = default;

// Starts from m_url, the address as the caller gave it, and not from the address last sent. A
// retry thus replaces the old access_token item instead of adding a second one. With the format
// "Bearer %1" and the token abc the header becomes "Bearer abc"; an empty format writes no
// Authorization header.
void O2Requestor::attachToken()
{
    const QString token = m_authenticator ? m_authenticator->token() : QString();
    QUrl url = m_url;
    if (m_addAccessTokenInQuery) {
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("access_token"), token);
        url.setQuery(query);
    }
    m_request.setUrl(url);
    if (!m_accessTokenInAuthenticationHTTPHeaderFormat.isEmpty())
        m_request.setRawHeader("Authorization",
                               m_accessTokenInAuthenticationHTTPHeaderFormat.arg(token).toLatin1());
}

// Claims the requestor for one request and returns its id, or -1 while another is under way; in
// that case nothing of the pending request is touched. m_request and m_url must be filled before
// attachToken, which works on both.
int O2Requestor::setup(const QNetworkRequest &request, QNetworkAccessManager::Operation operation,
                       const QByteArray &verb)
{
    if (m_status != Idle) {
        qWarning() << "O2Requestor::setup: Another request pending";
        return -1;
    }
    m_request = request;
    m_operation = operation;
    m_id = g_nextRequestId++;
    m_url = request.url();
    m_awaitingRefresh = false;
    attachToken();
    // The verb travels in the request itself, where retry reads it back for a custom operation.
    if (!verb.isEmpty())
        m_request.setRawHeader("HTTP", verb);
    m_status = Requesting;
    m_error = QNetworkReply::NoError;
    return m_id;
}

// Makes this reply the current one. The slots compare their sender with m_reply, so a late signal
// of an earlier reply has no effect. The queued connections also let the sending method return the
// id before a result is handled.
void O2Requestor::watch(QNetworkReply *reply, bool relayUpload)
{
    m_reply = reply;
    connect(reply, &QNetworkReply::errorOccurred, this, &O2Requestor::onRequestError,
            Qt::QueuedConnection);
    connect(reply, &QNetworkReply::finished, this, &O2Requestor::onRequestFinished,
            Qt::QueuedConnection);
    if (relayUpload)
        connect(reply, &QNetworkReply::uploadProgress, this, &O2Requestor::onUploadProgress);
}

// Returns the id that the finished signals will carry, or -1 when a request is pending. The other
// sending methods keep to the same rule.
int O2Requestor::get(const QNetworkRequest &req, int timeout)
{
    if (setup(req, QNetworkAccessManager::GetOperation) == -1)
        return -1;
    QNetworkReply *reply = m_manager->get(m_request);
    m_timedReplies.add(new O2Reply(reply, timeout));
    watch(reply, false);
    return m_id;
}

int O2Requestor::head(const QNetworkRequest &req, int timeout)
{
    if (setup(req, QNetworkAccessManager::HeadOperation) == -1)
        return -1;
    QNetworkReply *reply = m_manager->head(m_request);
    m_timedReplies.add(new O2Reply(reply, timeout));
    watch(reply, false);
    return m_id;
}

int O2Requestor::post(const QNetworkRequest &req, const QByteArray &data, int timeout)
{
    if (setup(req, QNetworkAccessManager::PostOperation) == -1)
        return -1;
    // The body is kept because retry may have to send it again; m_rawData tells retry which of the
    // two body members to use.
    m_rawData = true;
    m_data = data;
    QNetworkReply *reply = m_manager->post(m_request, m_data);
    m_timedReplies.add(new O2Reply(reply, timeout));
    watch(reply, true);
    return m_id;
}

// On -1 the multipart body is left untouched and stays with the caller. Otherwise it becomes a
// child of the reply, and the caller must not delete it.
int O2Requestor::post(const QNetworkRequest &req, QHttpMultiPart *data, int timeout)
{
    if (setup(req, QNetworkAccessManager::PostOperation) == -1)
        return -1;
    m_rawData = false;
    m_multipartData = data;
    QNetworkReply *reply = m_manager->post(m_request, m_multipartData);
    m_multipartData->setParent(reply);
    m_timedReplies.add(new O2Reply(reply, timeout));
    watch(reply, true);
    return m_id;
}

int O2Requestor::put(const QNetworkRequest &req, const QByteArray &data, int timeout)
{
    if (setup(req, QNetworkAccessManager::PutOperation) == -1)
        return -1;
    m_rawData = true;
    m_data = data;
    QNetworkReply *reply = m_manager->put(m_request, m_data);
    m_timedReplies.add(new O2Reply(reply, timeout));
    watch(reply, true);
    return m_id;
}

int O2Requestor::put(const QNetworkRequest &req, QHttpMultiPart *data, int timeout)
{
    if (setup(req, QNetworkAccessManager::PutOperation) == -1)
        return -1;
    m_rawData = false;
    m_multipartData = data;
    QNetworkReply *reply = m_manager->put(m_request, m_multipartData);
    m_multipartData->setParent(reply);
    m_timedReplies.add(new O2Reply(reply, timeout));
    watch(reply, true);
    return m_id;
}

int O2Requestor::deleteResource(const QNetworkRequest &req, int timeout)
{
    if (setup(req, QNetworkAccessManager::DeleteOperation) == -1)
        return -1;
    m_rawData = false;
    QNetworkReply *reply = m_manager->deleteResource(m_request);
    m_timedReplies.add(new O2Reply(reply, timeout));
    watch(reply, false);
    return m_id;
}

int O2Requestor::customRequest(const QNetworkRequest &req, const QByteArray &verb,
                               const QByteArray &data, int timeout)
{
    Q_UNUSED(timeout)
    if (setup(req, QNetworkAccessManager::CustomOperation, verb) == -1)
        return -1;
    m_data = data;
    // The manager reads the body from the device while the request runs, so the buffer has to live
    // as long as the reply and is made its child.
    auto *buffer = new QBuffer;
    buffer->setData(m_data);
    QNetworkReply *reply = m_manager->sendCustomRequest(m_request, verb, buffer);
    buffer->setParent(reply);
    m_timedReplies.add(new O2Reply(reply));
    watch(reply, true);
    return m_id;
}

void O2Requestor::onRefreshFinished(QNetworkReply::NetworkError error)
{
    // Every requestor of the client hears each refresh; only the one whose
    // request asked for it goes on (a request is never sent twice for
    // another's 401).
    if (m_status != Requesting || !m_awaitingRefresh) {
        qWarning() << "O2Requestor::onRefreshFinished: No pending request";
        return;
    }
    m_awaitingRefresh = false;
    // A good refresh leads to a second sending with the new token. After a failed one the
    // refresh's error code is reported, while the body and error text still come from the 401
    // reply, which is held until finish.
    if (error == QNetworkReply::NoError) {
        QTimer::singleShot(100, this, &O2Requestor::retry);
    } else {
        m_error = error;
        QTimer::singleShot(10, this, &O2Requestor::finish);
    }
}

// Handles success alone. A failed reply emits finished as well, but its result has already been
// taken up by onRequestError, and handling it here would report it twice.
void O2Requestor::onRequestFinished()
{
    if (m_status == Idle)
        return;
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_reply || O2Reply::isTimedOut(reply))
        return;
    if (reply->error() == QNetworkReply::NoError)
        QTimer::singleShot(10, this, &O2Requestor::finish);
}

void O2Requestor::onRequestError(QNetworkReply::NetworkError error)
{
    qWarning() << "O2Requestor::onRequestError: Error" << int(error);
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (m_status == Idle || !reply || reply != m_reply)
        return;
    // A reply ended after its time-out reports its cancellation too: the
    // time-out was the one result.
    if (O2Reply::isTimedOut(reply) && error != QNetworkReply::TimeoutError)
        return;
    // While a refresh is under way its outcome decides how the request ends, so further errors of
    // the old reply are passed over.
    if (m_awaitingRefresh)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qWarning() << "O2Requestor::onRequestError: HTTP status" << status
               << reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    // Only the first sending may ask for a refresh. After retry the status is ReRequesting, so a
    // second 401 falls through and is reported, which prevents an endless loop of refreshes.
    if (m_status == Requesting && status == 401 && m_authenticator) {
        m_awaitingRefresh = true;
        if (QMetaObject::invokeMethod(m_authenticator, "refresh"))
            return;
        // The refresh could not be called, so no refreshFinished is to be waited for; the request
        // ends with the 401's own error.
        m_awaitingRefresh = false;
        qCritical() << "O2Requestor::onRequestError: Invoking remote refresh failed";
    }
    m_error = error;
    QTimer::singleShot(10, this, &O2Requestor::finish);
}

// Lets go of the current reply. The multipart body must be taken back before the reply is deleted,
// or it would be deleted along with its parent. Clearing m_reply makes slot calls that are already
// queued fail their sender check.
void O2Requestor::dropReply()
{
    if (!m_reply)
        return;
    // A multipart body belongs to the reply that sent it; a retry sends it again.
    if (m_multipartData && m_multipartData->parent() == m_reply)
        m_multipartData->setParent(this);
    m_timedReplies.remove(m_reply);
    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_reply = nullptr;
}

void O2Requestor::retry()
{
    if (m_status != Requesting) {
        qWarning() << "O2Requestor::retry: No pending request";
        return;
    }
    // The order matters: the old reply gives back the multipart body first, then the new token is
    // written into the request, and only then is it sent.
    dropReply();
    attachToken();
    m_status = ReRequesting;
    QNetworkReply *reply = nullptr;
    switch (m_operation) {
    case QNetworkAccessManager::HeadOperation:
        reply = m_manager->head(m_request);
        break;
    case QNetworkAccessManager::GetOperation:
        reply = m_manager->get(m_request);
        break;
    case QNetworkAccessManager::PutOperation:
        reply = m_rawData ? m_manager->put(m_request, m_data)
                          : m_manager->put(m_request, m_multipartData);
        break;
    case QNetworkAccessManager::PostOperation:
        reply = m_rawData ? m_manager->post(m_request, m_data)
                          : m_manager->post(m_request, m_multipartData);
        break;
    case QNetworkAccessManager::DeleteOperation:
        reply = m_manager->deleteResource(m_request);
        break;
    case QNetworkAccessManager::CustomOperation: {
        // The first buffer belongs to the old reply and goes with it, so the resend wraps the kept
        // bytes in a new one.
        auto *buffer = new QBuffer;
        buffer->setData(m_data);
        reply = m_manager->sendCustomRequest(m_request, m_request.rawHeader("HTTP"), buffer);
        buffer->setParent(reply);
        break;
    }
    default:
        break;
    }
    // An operation that the switch does not know leaves no reply to wait for, so the request is
    // ended here with an error.
    if (!reply) {
        m_error = QNetworkReply::ProtocolUnknownError;
        QTimer::singleShot(10, this, &O2Requestor::finish);
        return;
    }
    if (m_multipartData && !m_rawData)
        m_multipartData->setParent(reply);
    m_timedReplies.add(reply);
    watch(reply, true);
}

void O2Requestor::finish()
{
    if (m_status == Idle) {
        qWarning() << "O2Requestor::finish: No pending request";
        return;
    }
    QByteArray data;
    QString errorText;
    QList<QNetworkReply::RawHeaderPair> headers;
    // The answer is read before dropReply gives the reply up. Without a reply the result carries
    // empty data and the error code alone.
    if (m_reply) {
        data = m_reply->readAll();
        errorText = m_reply->errorString();
        headers = m_reply->rawHeaderPairs();
    }
    // The requestor is free before the signals go out, so a directly connected slot may start the
    // next request at once. That overwrites m_id and m_error, hence the local copies: if a slot of
    // request 4 starts request 5, the remaining signals still carry 4.
    m_status = Idle;
    m_awaitingRefresh = false;
    dropReply();
    const int id = m_id;
    const QNetworkReply::NetworkError error = m_error;
    // One result is sent in four forms that differ in their arguments; a receiver connected to
    // several of them hears the same id several times.
    emit finished(id, error, data);
    emit finished(id, error, errorText, data);
    emit finished(id, error, data, headers);
    emit finished(id, error, errorText, data, headers);
}

void O2Requestor::onUploadProgress(qint64 uploaded, qint64 total)
{
    if (m_status == Idle) {
        qWarning() << "O2Requestor::onUploadProgress: No pending request";
        return;
    }
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_reply)
        return;
    // Progress starts the reply's guard again, so the time-out does not count from the first
    // sending while data still moves.
    if (O2Reply *guard = m_timedReplies.find(reply))
        guard->start();
    emit uploadProgress(m_id, uploaded, total);
}
