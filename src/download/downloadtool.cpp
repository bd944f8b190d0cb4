/*
 * Fetches one inclusive byte range over HTTP and passes it chunk by chunk to a writer, each chunk
 * at its absolute file offset. startDownload resets the state and connects the reply to the slots;
 * httpReadyRead checks the answer's headers once, then moves data while the writer has room, and
 * resume picks up what stayed in the reply. Trouble goes through getError (network) or fail (wrong
 * answer), and m_failed lets just the first be reported. Either way finishedSlot releases the
 * reply and emits downloadFinished.
 */
#include "downloadtool.h"

#include "downloadrequest.h"
#include "downloadwriter.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>

DownloadTool::DownloadTool(int index, QObject *parent)
    : QObject(parent), m_index(index), m_manager(new QNetworkAccessManager(this))
{}

DownloadTool::~DownloadTool()
{
    // Disconnected before abort(), whose signals would otherwise reach the slots of an object
    // being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void DownloadTool::startDownload(const QUrl &url, DownloadWriter *writer, qint64 start, qint64 end,
                                 bool followRedirects, bool httpsOnly)
{
    if (!writer)
        return;
    m_received = 0;
    m_start = start;
    m_end = end;
    m_writer = writer;
    m_answerChecked = false;
    m_failed = false;
    m_finishing = false;
    QNetworkRequest request = DownloadRequest::make(url, followRedirects, httpsOnly);
    // Both ends are inclusive: start 0 and end 1023 ask for 1024 bytes.
    request.setRawHeader("Range", QStringLiteral("bytes=%1-%2").arg(start).arg(end).toLatin1());
    // Identity only: a compressed answer would not be the byte range asked for.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = m_manager->get(request);
    // Bounded: while the writer is full the socket is read no further.
    m_reply->setReadBufferSize(ReadBufferSize);
    DownloadRequest::watchRedirects(m_reply, httpsOnly);
    DownloadRequest::watchStall(m_reply);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &DownloadTool::getError);
    connect(m_reply, &QNetworkReply::finished, this, &DownloadTool::finishedSlot);
    connect(m_reply, &QNetworkReply::readyRead, this, &DownloadTool::httpReadyRead);
}

bool DownloadTool::checkAnswer()
{
    if (m_answerChecked)
        return true;
    // A 200 would carry the file from its first byte, which must not land at m_start.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 206) {
        fail(QStringLiteral("answered %1 instead of 206").arg(status));
        return false;
    }
    static const QRegularExpression range(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+|\\*)$"));
    const QRegularExpressionMatch match =
        range.match(QString::fromLatin1(m_reply->rawHeader("Content-Range")).trimmed());
    // For m_start 100 and m_end 199, "bytes 100-199/1000" passes; the total after the slash is not
    // compared.
    if (!match.hasMatch() || match.captured(1).toLongLong() != m_start ||
        match.captured(2).toLongLong() != m_end) {
        fail(QStringLiteral("answered the range \"%1\"")
                 .arg(QString::fromLatin1(m_reply->rawHeader("Content-Range"))));
        return false;
    }
    m_answerChecked = true;
    return true;
}

void DownloadTool::httpReadyRead()
{
    if (!m_reply || m_failed)
        return;
    if (!checkAnswer())
        return;
    // The rest of a finished reply is at most its read buffer: taken in any case.
    if (!m_writer || (!m_finishing && !m_writer->hasRoom()))
        return;
    QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return;
    // Range 100 to 199 gives 100 bytes: with 80 received, a chunk of 30 is refused before any of
    // it is written.
    const qint64 length = m_end - m_start + 1;
    const qint64 size = data.size();
    if (m_received + size > length) {
        fail(QStringLiteral("sent more than its %1 bytes").arg(length));
        return;
    }
    m_writer->write(m_start + m_received, std::move(data));
    m_received += size;
    emit updateProgress(size);
}

void DownloadTool::resume()
{
    // A reply with a full buffer reads nothing more and so sends no readyRead; this call gets it
    // moving again.
    if (m_reply && m_reply->bytesAvailable() > 0)
        httpReadyRead();
}

void DownloadTool::finishedSlot()
{
    // Set before the last read, since no later signal would fetch data left behind for a full
    // writer.
    m_finishing = true;
    if (m_reply && !m_failed && m_reply->error() == QNetworkReply::NoError) {
        httpReadyRead();
        if (!m_failed && m_received != m_end - m_start + 1)
            fail(QStringLiteral("ended after %1 of %2 bytes")
                     .arg(m_received)
                     .arg(m_end - m_start + 1));
    }
    m_writer = nullptr;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    // Sent last, with m_reply already cleared, so receivers find isRunning() false.
    emit downloadFinished();
}

void DownloadTool::getError(QNetworkReply::NetworkError error)
{
    if (m_failed)
        return;
    m_failed = true;
    // A stalled reply is ended by an abort; errorOf turns that into the time-out it stands for.
    if (m_reply)
        error = DownloadRequest::errorOf(m_reply);
    qWarning() << "download part" << m_index << "failed:" << error
               << (m_reply ? DownloadRequest::errorStringOf(m_reply) : QString());
    emit getDownloadErrorFromDownloadTool(error);
}

void DownloadTool::fail(const QString &reason)
{
    if (m_failed)
        return;
    // Set before abort(), so that getError ignores the cancel error the abort raises.
    m_failed = true;
    qWarning() << "download part" << m_index << reason;
    emit getDownloadErrorFromDownloadTool(QNetworkReply::ProtocolFailure);
    if (m_reply) {
        disconnect(m_reply, &QNetworkReply::readyRead, this, &DownloadTool::httpReadyRead);
        // On a running reply this emits finished before returning, so finishedSlot has cleared
        // m_reply by then.
        m_reply->abort();
    }
}

void DownloadTool::cancelDownload()
{
    if (!m_reply)
        return;
    // Stops further writes. m_failed stays unset, so getError still reports the abort.
    disconnect(m_reply, &QNetworkReply::readyRead, this, &DownloadTool::httpReadyRead);
    m_reply->abort();
}
