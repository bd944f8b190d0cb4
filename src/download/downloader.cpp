#include "downloader.h"

#include "downloadrequest.h"
#include "downloadtool.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkAccessManager>

Downloader::Downloader(QObject *parent) : QObject(parent), m_file(new QFile(this)) {}

Downloader::~Downloader()
{
    if (!m_singleDownload)
        cancelDownload();
    else if (m_downloading) {
        m_cancel = true;
        emit sigCancelSingleDownload();
    }
    // Waits still running return without touching this object again.
    for (QEventLoop *loop : std::as_const(m_loops))
        loop->quit();
    if (m_file->isOpen()) {
        m_file->close();
        m_file->remove();
    }
}

bool Downloader::wait(QEventLoop &loop)
{
    QPointer<Downloader> self(this);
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

bool Downloader::takePartFile(const QString &fileName)
{
    if (QFileInfo::exists(fileName) && !QFile::remove(fileName)) {
        qWarning() << "download: could not replace" << fileName;
        QFile::remove(partFileName(fileName));
        return false;
    }
    if (!QFile::rename(partFileName(fileName), fileName)) {
        qWarning() << "download: could not move the download into" << fileName;
        QFile::remove(partFileName(fileName));
        return false;
    }
    return true;
}

bool Downloader::checkIsNetworkOnline(const QUrl &server)
{
    const QString host = server.host();
    if (host.isEmpty()) {
        qCritical() << "Lookup host failed: no server address";
        return false;
    }
    bool online = false;
    QEventLoop loop;
    QHostInfo::lookupHost(host, &loop, [&online, &loop](const QHostInfo &info) {
        online = info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
        if (!online)
            qCritical() << "Lookup host failed:" << info.errorString();
        loop.quit();
    });
    if (!wait(loop))
        return false;
    return online;
}

QByteArray Downloader::downloadAppInformation(const QString &url, bool followRedirects)
{
    m_received = 0;
    m_cancel = false;
    const QUrl address(url);
    if (!DownloadRequest::isAllowed(address, m_httpsOnly))
        return QByteArray();
    m_downloading = true;
    m_singleDownload = true;
    QNetworkAccessManager manager;
    QNetworkReply *reply =
        manager.get(DownloadRequest::make(address, followRedirects, m_httpsOnly));
    DownloadRequest::watchRedirects(reply, m_httpsOnly);
    QByteArray body;
    bool tooLarge = false;
    connect(this, &Downloader::sigCancelSingleDownload, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::readyRead, reply, [reply, &body, &tooLarge] {
        body += reply->readAll();
        if (body.size() > MaxDocumentSize && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished() && !wait(loop)) {
        reply->disconnect();
        reply->deleteLater();
        return QByteArray();
    }
    if (!tooLarge)
        body += reply->readAll();
    if (tooLarge)
        qWarning() << "download: the document" << url << "is larger than" << MaxDocumentSize;
    else if (reply->error() != QNetworkReply::NoError)
        qWarning() << "download:" << url << "failed:" << reply->errorString();
    const QByteArray result =
        (reply->error() == QNetworkReply::NoError && !tooLarge) ? body : QByteArray();
    reply->disconnect();
    reply->deleteLater();
    m_downloading = false;
    return result;
}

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
    probe.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = manager.head(probe);
    DownloadRequest::watchRedirects(reply, m_httpsOnly);
    connect(this, &Downloader::sigCancelSingleDownload, reply, &QNetworkReply::abort);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished() && !wait(loop)) {
        reply->disconnect();
        reply->deleteLater();
        return 0;
    }
    const QString finalUrl = reply->url().toString();
    const QVariant lengthHeader = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 length = lengthHeader.isValid() ? lengthHeader.toLongLong() : 0;
    const bool ranges = reply->rawHeader("Accept-Ranges") == "bytes";
    emit sigGetContentLength(length);
    reply->disconnect();
    reply->deleteLater();

    QPointer<Downloader> self(this);
    if (!m_cancel) {
        // Ranges need a known length of at least one byte per part; anything
        // else (no Content-Length included) is fetched with one GET.
        if (ranges && threadCount >= 2 && lengthHeader.isValid() && length >= threadCount) {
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
    QFile::remove(partFileName(fileName));
    QFile file(partFileName(fileName));
    if (!file.open(QIODevice::ReadWrite)) {
        qWarning() << "download: cannot open" << file.fileName() << file.errorString();
        return;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request = DownloadRequest::make(QUrl(url), followRedirects, m_httpsOnly);
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = manager.get(request);
    reply->setReadBufferSize(DownloadTool::ReadBufferSize);
    DownloadRequest::watchRedirects(reply, m_httpsOnly);
    connect(this, &Downloader::sigCancelSingleDownload, reply, &QNetworkReply::abort);
    bool writeFailed = false;
    connect(reply, &QNetworkReply::readyRead, reply, [reply, &file, &writeFailed] {
        const QByteArray data = reply->readAll();
        if (!writeFailed && file.write(data) != data.size()) {
            writeFailed = true;
            qWarning() << "download: cannot write" << file.fileName() << file.errorString();
            reply->abort();
        }
    });
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished() && !wait(loop)) {
        reply->disconnect();
        reply->deleteLater();
        file.close();
        file.remove();
        return;
    }
    QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError && !writeFailed) {
        const QByteArray rest = reply->readAll();
        if (file.write(rest) != rest.size())
            writeFailed = true;
    }
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    reply->disconnect();
    reply->deleteLater();
    file.flush();
    const qint64 written = file.size();
    file.close();
    if (error == QNetworkReply::NoError && writeFailed)
        error = QNetworkReply::UnknownContentError;
    if (error == QNetworkReply::NoError && announced.isValid() &&
        announced.toLongLong() != written) {
        qWarning() << "download:" << url << "ended after" << written << "of"
                   << announced.toLongLong() << "bytes";
        error = QNetworkReply::ProtocolFailure;
    }
    if (error == QNetworkReply::NoError && m_cancel)
        error = QNetworkReply::OperationCanceledError;
    if (error != QNetworkReply::NoError) {
        file.remove();
        emit sigDownloadError(error);
        return;
    }
    if (takePartFile(fileName))
        emit sigDownloadCompleted(fileName);
    else
        emit sigDownloadError(QNetworkReply::UnknownContentError);
}

void Downloader::mulitDownload(const QString &url, qint64 length, const QString &fileName,
                               int parts, bool followRedirects)
{
    QEventLoop loop;
    connect(this, &Downloader::sigQuit, &loop, &QEventLoop::quit);
    startMulitDownload(url, length, fileName, parts, followRedirects);
    if (m_finishedParts < m_partCount)
        std::ignore = wait(loop);
}

void Downloader::startMulitDownload(const QString &url, qint64 length, const QString &fileName,
                                    int parts, bool followRedirects)
{
    m_url = QUrl(url);
    m_totalSize = length;
    m_fileName = fileName;
    m_finishedParts = 0;
    m_partCount = 0;
    m_failed = false;
    if (parts < 1 || length < parts) {
        qWarning() << "download: cannot split" << length << "bytes into" << parts << "parts";
        emit sigDownloadError(QNetworkReply::UnknownContentError);
        return;
    }
    if (m_file->isOpen())
        m_file->close();
    m_file->setFileName(partFileName(fileName));
    QFile::remove(m_file->fileName());
    if (!m_file->open(QIODevice::WriteOnly)) {
        qWarning() << "download: cannot open" << m_file->fileName() << m_file->errorString();
        emit sigDownloadError(QNetworkReply::UnknownContentError);
        return;
    }
    m_partCount = parts;
    const qint64 partSize = length / parts;
    qInfo() << "Start download file from:" << m_url.toDisplayString();
    m_parts.clear();
    for (int i = 0; i < parts; ++i) {
        const qint64 start = i * partSize;
        qint64 end = start + partSize - 1;
        if (i == parts - 1)
            end += length % parts;
        auto *tool = new DownloadTool(i + 1, this);
        m_parts.append(tool);
        connect(tool, &DownloadTool::getDownloadErrorFromDownloadTool, this,
                &Downloader::getDownloadError);
        connect(tool, &DownloadTool::updateProgress, this, &Downloader::updateDownloadProgress);
        connect(tool, &DownloadTool::downloadFinished, this, &Downloader::completeOnePart);
        connect(tool, &DownloadTool::downloadFinished, tool, &QObject::deleteLater);
        tool->startDownload(m_url, m_file, start, end, followRedirects, m_httpsOnly);
    }
}

void Downloader::updateDownloadProgress(qint64 bytes)
{
    m_received += bytes;
    emit sigUpdateDownloadProgress(m_received);
    emit sigUpdateDownloadProgressWithTotalSize(m_received, m_totalSize);
}

void Downloader::completeOnePart()
{
    ++m_finishedParts;
    if (m_finishedParts < m_partCount)
        return;
    m_file->flush();
    const qint64 written = m_file->size();
    m_file->close();
    bool complete = !m_cancel && !m_failed;
    if (complete && (written != m_totalSize || m_received != m_totalSize)) {
        qWarning() << "download:" << m_url.toDisplayString() << "gave" << m_received << "bytes,"
                   << written << "in the file, of" << m_totalSize;
        complete = false;
        m_cancel = true;
        emit sigDownloadError(QNetworkReply::ProtocolFailure);
    }
    if (complete)
        complete = takePartFile(m_fileName);
    else
        QFile::remove(m_file->fileName());
    emit sigQuit();
    if (complete)
        emit sigDownloadCompleted(m_fileName);
}

void Downloader::getDownloadError(QNetworkReply::NetworkError error)
{
    m_cancel = true;
    m_failed = true;
    emit sigDownloadError(error);
}

void Downloader::cancelSingleDownload()
{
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
    const QList<QPointer<DownloadTool>> parts = m_parts;
    m_parts.clear();
    for (const QPointer<DownloadTool> &part : parts)
        if (part)
            part->cancelDownload();
}
