/*
 * Runs blocking HTTP transfers in nested event loops. readyToDownload probes the address with
 * HEAD, then passes the final address to mulitDownload or singleDownload; both feed a
 * DownloadWriter, and the outcome reaches the caller through signals rather than the return value.
 * Documents and host lookups take a shorter path without a writer and leave their failure text in
 * m_errorString. m_downloading and m_singleDownload decide which of the two cancel methods acts,
 * and m_cancel keeps a cancelled transfer from being reported as complete. Each nested loop goes
 * through wait(), and after it returns false no member may be touched.
 */
#include "downloader.h"

#include "downloadrequest.h"
#include "downloadtool.h"
#include "downloadwriter.h"
#include "utilities/timings.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QTimer>

Downloader::Downloader(QObject *parent) : QObject(parent) {}

Downloader::~Downloader()
{
    if (!m_singleDownload)
        cancelDownload();
    else if (m_downloading) {
        // Emitted directly to the abort slot of the running reply, whose finished signal then ends
        // the loop that waits for it.
        m_cancel = true;
        emit sigCancelSingleDownload();
    }
    // Waits still running return without touching this object again.
    for (QEventLoop *loop : std::as_const(m_loops))
        loop->quit();
    // A writer still running removes its unfinished file when it is deleted with this object.
}

bool Downloader::wait(QEventLoop &loop)
{
    // The QPointer lives on the stack and turns null when this object is destroyed inside exec(),
    // so the check afterwards reads no freed member.
    QPointer<Downloader> self(this);
    // The loop belongs to the caller's stack frame, so its pointer may stay in m_loops only while
    // exec() runs; the destructor walks this list to end the waits.
    m_loops.append(&loop);
    loop.exec();
    if (!self)
        return false;
    m_loops.removeOne(&loop);
    return true;
}

QString Downloader::partFileName(const QString &fileName)
{
    return fileName + QLatin1String(".part");
}

// Starts the lookup and a timer and waits for whichever comes first. online changes only in the
// lookup's answer, so a time-out returns false.
bool Downloader::checkIsNetworkOnline(const QUrl &server)
{
    m_errorString.clear();
    const QString host = server.host();
    if (host.isEmpty()) {
        m_errorString = QStringLiteral("no server address");
        qCritical() << "Lookup host failed:" << m_errorString;
        return false;
    }
    bool online = false;
    QEventLoop loop;
    // The answer is dropped with the loop when the lookup outlasts the time-out.
    QHostInfo::lookupHost(host, &loop, [this, &online, &loop](const QHostInfo &info) {
        // A lookup that succeeds but names no address counts as offline too.
        online = info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
        if (!online) {
            m_errorString = info.errorString();
            qCritical() << "Lookup host failed:" << m_errorString;
        }
        loop.quit();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    // The captured locals outlive the connection, because its context object is the loop, which is
    // destroyed before timeout does any more work. The interval is in milliseconds: 15000 is
    // reported as "15 s".
    connect(&timeout, &QTimer::timeout, &loop, [this, &loop, &timeout, &host] {
        m_errorString = QStringLiteral("no answer for %1 within %2 s")
                            .arg(host)
                            .arg(timeout.interval() / 1000.0);
        qCritical() << "Lookup host failed:" << m_errorString;
        loop.quit();
    });
    timeout.start(Timings::ms(Timings::DownloadStall));
    if (!wait(loop))
        return false;
    return online;
}

QByteArray Downloader::downloadAppInformation(const QString &url, bool followRedirects)
{
    m_received = 0;
    m_cancel = false;
    m_errorString.clear();
    const QUrl address(url);
    // Refused before m_downloading is set, so there is no state to undo on this return.
    if (!DownloadRequest::isAllowed(address, m_httpsOnly)) {
        m_errorString = QStringLiteral("the address %1 is refused").arg(address.toDisplayString());
        return QByteArray();
    }
    m_downloading = true;
    // Marks the transfer as one that cancelSingleDownload, not cancelDownload, can end.
    m_singleDownload = true;
    QNetworkAccessManager manager;
    QNetworkReply *reply =
        manager.get(DownloadRequest::make(address, followRedirects, m_httpsOnly));
    DownloadRequest::watchRedirects(reply, m_httpsOnly);
    DownloadRequest::watchStall(reply);
    QByteArray body;
    bool tooLarge = false;
    connect(this, &Downloader::sigCancelSingleDownload, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::readyRead, reply, [reply, &body, &tooLarge] {
        body += reply->readAll();
        if (body.size() > MaxDocumentSize && !tooLarge) {
            // Set before abort(), which emits finished at once; the code after the wait must
            // already see the reason. A body of exactly 16777216 bytes still passes, one byte more
            // does not.
            tooLarge = true;
            reply->abort();
        }
    });
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished emits no second finished signal, so waiting for it would
    // never end.
    if (!reply->isFinished() && !wait(loop)) {
        reply->disconnect();
        reply->deleteLater();
        return QByteArray();
    }
    if (!tooLarge && reply->isOpen())
        body += reply->readAll();
    // Tested before the reply's error, because abort() leaves an error of its own that would hide
    // the real cause.
    if (tooLarge) {
        m_errorString = QStringLiteral("the document is larger than %1 bytes").arg(MaxDocumentSize);
        qWarning() << "download: the document" << url << "is larger than" << MaxDocumentSize;
    } else if (reply->error() != QNetworkReply::NoError) {
        m_errorString = DownloadRequest::errorStringOf(reply);
        qWarning() << "download:" << url << "failed:" << m_errorString;
    }
    // A body cut short by an error is dropped whole, so the caller never gets part of a document.
    const QByteArray result =
        (reply->error() == QNetworkReply::NoError && !tooLarge) ? body : QByteArray();
    reply->disconnect();
    reply->deleteLater();
    m_downloading = false;
    return result;
}

// Returns the probed length even when the download itself fails; success and failure are told by
// sigDownloadCompleted and sigDownloadError. The result is 0 for a refused address, a stalled
// probe, a deleted downloader or a reply without Content-Length.
qint64 Downloader::readyToDownload(const QString &url, const QString &fileName, int threadCount,
                                   bool followRedirects)
{
    m_received = 0;
    m_cancel = false;
    const QUrl address(url);
    if (!DownloadRequest::isAllowed(address, m_httpsOnly)) {
        emit sigDownloadError(QNetworkReply::ProtocolUnknownError);
        return 0;
    }
    m_downloading = true;
    m_singleDownload = true;

    QNetworkAccessManager manager;
    QNetworkRequest probe = DownloadRequest::make(address, followRedirects, m_httpsOnly);
    // Asks for the uncompressed form, so that Content-Length and the byte ranges count the same
    // bytes that end up in the file.
    probe.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = manager.head(probe);
    DownloadRequest::watchRedirects(reply, m_httpsOnly);
    DownloadRequest::watchStall(reply);
    connect(this, &Downloader::sigCancelSingleDownload, reply, &QNetworkReply::abort);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished() && !wait(loop)) {
        reply->disconnect();
        reply->deleteLater();
        return 0;
    }
    // The address after the redirects the probe followed, so the download starts from the resolved
    // target.
    const QString finalUrl = reply->url().toString();
    const QVariant lengthHeader = reply->header(QNetworkRequest::ContentLengthHeader);
    // A missing header becomes 0 here; lengthHeader is kept because only isValid() tells that
    // apart from a file announced as empty.
    const qint64 length = lengthHeader.isValid() ? lengthHeader.toLongLong() : 0;
    const bool ranges = reply->rawHeader("Accept-Ranges") == "bytes";
    const QNetworkReply::NetworkError probeError = DownloadRequest::errorOf(reply);
    reply->disconnect();
    reply->deleteLater();
    // Only a stall ends the call here. Another probe error, such as a server that answers HEAD
    // with 405, still lets the download be tried.
    if (probeError == QNetworkReply::TimeoutError) {
        // A server that stalls the probe is not asked again.
        m_downloading = false;
        emit sigDownloadError(probeError);
        return 0;
    }
    emit sigGetContentLength(length);

    QPointer<Downloader> self(this);
    // A cancel during the probe, or from a slot of sigGetContentLength, skips the download.
    if (!m_cancel) {
        // Ranges need a known length of at least one byte per part; anything
        // else (no Content-Length included) is fetched with one GET.
        if (ranges && threadCount >= 2 && lengthHeader.isValid() && length >= threadCount) {
            // Cleared before the blocking call, since cancelDownload acts only while this flag is
            // false.
            m_singleDownload = false;
            mulitDownload(finalUrl, length, fileName, threadCount, true);
        } else {
            m_singleDownload = true;
            singleDownload(finalUrl, length, fileName, true);
        }
    }
    if (!self)
        return 0;
    m_downloading = false;
    return length;
}

void Downloader::singleDownload(const QString &url, qint64 length, const QString &fileName,
                                bool followRedirects)
{
    Q_UNUSED(length)
    auto *writer = new DownloadWriter(this);
    // Bytes go to the ".part" name; finish() below decides whether the file gets its real name.
    writer->start(partFileName(fileName));
    QNetworkAccessManager manager;
    QNetworkRequest request = DownloadRequest::make(QUrl(url), followRedirects, m_httpsOnly);
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = manager.get(request);
    // Bounded: while the writer is full the socket is read no further.
    reply->setReadBufferSize(DownloadTool::ReadBufferSize);
    DownloadRequest::watchRedirects(reply, m_httpsOnly);
    DownloadRequest::watchStall(reply);
    connect(this, &Downloader::sigCancelSingleDownload, reply, &QNetworkReply::abort);
    // Both the offset of the next write and the count of bytes taken: chunks of 1000 and 500 bytes
    // go to offsets 0 and 1000 and leave 1500 here.
    qint64 written = 0;
    // Once set, take() ignores hasRoom(), because the last buffered bytes must be handed over in
    // one go after the reply has ended.
    bool finishing = false;
    auto take = [reply, writer, &written, &finishing] {
        if (!finishing && !writer->hasRoom())
            return;
        QByteArray data = reply->readAll();
        // Read before the move, which leaves data without a dependable size.
        const qint64 size = data.size();
        writer->write(written, std::move(data));
        written += size;
    };
    connect(reply, &QNetworkReply::readyRead, reply, take);
    // With a full read buffer no further readyRead may come, so the writer's signal has to restart
    // the reading.
    connect(writer, &DownloadWriter::sigRoom, reply, take);
    connect(writer, &DownloadWriter::sigFailed, reply, &QNetworkReply::abort);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished() && !wait(loop)) {
        // The writer went with this downloader and took its file along.
        reply->disconnect();
        reply->deleteLater();
        return;
    }
    QNetworkReply::NetworkError error = DownloadRequest::errorOf(reply);
    if (error == QNetworkReply::NoError) {
        finishing = true;
        take();
    }
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // The writer lives on past the reply here, so its signals must no longer reach take() or
    // abort().
    QObject::disconnect(writer, nullptr, reply, nullptr);
    reply->disconnect();
    reply->deleteLater();
    // A failed write aborts the reply, which then looks cancelled; this replaces that error with
    // one that points at the content.
    if (writer->hasFailed())
        error = QNetworkReply::UnknownContentError;
    // Checked only when the server named a length. With 5000 bytes announced and 4800 written, the
    // download fails instead of leaving a short file.
    if (error == QNetworkReply::NoError && announced.isValid() &&
        announced.toLongLong() != written) {
        qWarning() << "download:" << url << "ended after" << written << "of"
                   << announced.toLongLong() << "bytes";
        error = QNetworkReply::ProtocolFailure;
    }
    // A cancel that comes after the reply has finished no longer changes its error, so the flag
    // has to decide.
    if (error == QNetworkReply::NoError && m_cancel)
        error = QNetworkReply::OperationCanceledError;
    // The file takes its name (or is removed) on the writer's thread.
    bool moved = false;
    QEventLoop done;
    connect(writer, &DownloadWriter::sigFinished, &done, [&moved, &done](bool inPlace) {
        moved = inPlace;
        done.quit();
    });
    writer->finish(fileName, written, error == QNetworkReply::NoError);
    if (!wait(done))
        return;
    // Deleted before the outcome is signalled: a slot may delete this downloader, and the writer
    // is its child. No member is used after the signals.
    delete writer;
    if (error != QNetworkReply::NoError) {
        emit sigDownloadError(error);
        return;
    }
    if (moved)
        emit sigDownloadCompleted(fileName);
    else
        emit sigDownloadError(QNetworkReply::UnknownContentError);
}

void Downloader::mulitDownload(const QString &url, qint64 length, const QString &fileName,
                               int parts, bool followRedirects)
{
    QEventLoop loop;
    // Connected before the parts start, so that an early sigQuit is not missed.
    connect(this, &Downloader::sigQuit, &loop, &QEventLoop::quit);
    startMulitDownload(url, length, fileName, parts, followRedirects);
    // After a refused split both counts are 0 and no part will ever emit sigQuit, so the wait is
    // skipped.
    if (m_finishedParts < m_partCount)
        std::ignore = wait(loop);
}

// Starts the parts and returns without waiting. It leaves m_received and m_cancel as they are, and
// completeOnePart judges by both; readyToDownload resets them beforehand.
void Downloader::startMulitDownload(const QString &url, qint64 length, const QString &fileName,
                                    int parts, bool followRedirects)
{
    m_url = QUrl(url);
    m_totalSize = length;
    m_fileName = fileName;
    m_finishedParts = 0;
    m_partCount = 0;
    m_failed = false;
    // Fewer bytes than parts would make partSize 0 and give ranges that end before they start.
    if (parts < 1 || length < parts) {
        qWarning() << "download: cannot split" << length << "bytes into" << parts << "parts";
        emit sigDownloadError(QNetworkReply::UnknownContentError);
        return;
    }
    delete m_writer;
    m_writer = new DownloadWriter(this);
    connect(m_writer, &DownloadWriter::sigRoom, m_writer, [this] {
        for (const QPointer<DownloadTool> &part : std::as_const(m_parts))
            if (part)
                part->resume();
    });
    connect(m_writer, &DownloadWriter::sigFailed, m_writer, [this] {
        getDownloadError(QNetworkReply::UnknownContentError);
        abortParts();
    });
    m_writer->start(partFileName(fileName));
    m_partCount = parts;
    // Ranges are inclusive and the last one takes the remainder: 10 bytes in 3 parts give 0-2, 3-5
    // and 6-9.
    const qint64 partSize = length / parts;
    qInfo() << "Start download file from:" << m_url.toDisplayString();
    m_parts.clear();
    for (int i = 0; i < parts; ++i) {
        const qint64 start = i * partSize;
        qint64 end = start + partSize - 1;
        if (i == parts - 1)
            end += length % parts;
        auto *tool = new DownloadTool(i + 1, this);
        // Held as QPointer, because a tool deletes itself after downloadFinished and its entry
        // then reads as null.
        m_parts.append(tool);
        connect(tool, &DownloadTool::getDownloadErrorFromDownloadTool, this,
                &Downloader::getDownloadError);
        connect(tool, &DownloadTool::updateProgress, this, &Downloader::updateDownloadProgress);
        connect(tool, &DownloadTool::downloadFinished, this, &Downloader::completeOnePart);
        connect(tool, &DownloadTool::downloadFinished, tool, &QObject::deleteLater);
        tool->startDownload(m_url, m_writer, start, end, followRedirects, m_httpsOnly);
    }
}

void Downloader::updateDownloadProgress(qint64 bytes)
{
    // bytes is the increment of one part, not its running total; the sum over the parts is what
    // completeOnePart compares with m_totalSize.
    m_received += bytes;
    emit sigUpdateDownloadProgress(m_received);
    emit sigUpdateDownloadProgressWithTotalSize(m_received, m_totalSize);
}

// Runs once for each part that ends; the last one settles the whole file and starts the writer's
// finish.
void Downloader::completeOnePart()
{
    ++m_finishedParts;
    if (m_finishedParts < m_partCount)
        return;
    bool complete = !m_cancel && !m_failed;
    // Parts may end without an error and still fall short: 9 bytes received of 10 counts as a
    // failure.
    if (complete && m_received != m_totalSize) {
        qWarning() << "download:" << m_url.toDisplayString() << "gave" << m_received << "bytes of"
                   << m_totalSize;
        complete = false;
        m_cancel = true;
        emit sigDownloadError(QNetworkReply::ProtocolFailure);
    }
    // The wait ends once the file took its name, or was removed, on the writer's thread.
    DownloadWriter *writer = m_writer;
    // The writer is both sender and context and a child of this object, so the captured this
    // cannot outlive the connection. It is removed with deleteLater because its own signal is
    // still running.
    connect(writer, &DownloadWriter::sigFinished, writer, [this, writer, complete](bool moved) {
        writer->deleteLater();
        if (complete && !moved)
            emit sigDownloadError(QNetworkReply::UnknownContentError);
        // quit() only marks the waiting loop, so sigDownloadCompleted below is still delivered
        // before mulitDownload returns.
        emit sigQuit();
        if (complete && moved)
            emit sigDownloadCompleted(m_fileName);
    });
    writer->finish(m_fileName, complete ? m_totalSize : -1, complete);
}

void Downloader::getDownloadError(QNetworkReply::NetworkError error)
{
    // Either flag makes completeOnePart finish the writer as incomplete, so an error in one part
    // discards the file.
    m_cancel = true;
    m_failed = true;
    emit sigDownloadError(error);
}

void Downloader::cancelSingleDownload()
{
    // The single kind also covers documents and the HEAD probe.
    if (!m_downloading || !m_singleDownload)
        return;
    m_cancel = true;
    emit sigCancelSingleDownload();
}

void Downloader::cancelDownload()
{
    if (!m_downloading || m_singleDownload)
        return;
    m_cancel = true;
    abortParts();
}

void Downloader::abortParts()
{
    // Works on a copy with the member already cleared: cancelling a part can lead back here
    // through its signals, and the nested call then finds nothing to do.
    const QList<QPointer<DownloadTool>> parts = m_parts;
    m_parts.clear();
    for (const QPointer<DownloadTool> &part : parts)
        if (part)
            part->cancelDownload();
}
