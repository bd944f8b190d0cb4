#pragma once

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

class DownloadTool;
class DownloadWriter;
class QEventLoop;

// Fetches files over HTTP: small documents with one GET, larger files either
// with one GET or in parallel byte ranges (one DownloadTool per range) into
// one file. Every blocking call waits in a nested event loop; when the
// downloader is deleted meanwhile, the call returns at once without touching
// it again. A file is written as "<name>.part" by a DownloadWriter on a thread
// of its own, and takes its name only when it arrived whole; a failed or
// cancelled download leaves no file behind. A request whose data stops moving
// for Timings::DownloadStall ends with QNetworkReply::TimeoutError, and so
// does a host lookup that gets no answer.
class Downloader : public QObject
{
    Q_OBJECT

public:
    // Documents larger than this are refused by downloadAppInformation.
    static constexpr qint64 MaxDocumentSize = 16 * 1024 * 1024;

    explicit Downloader(QObject *parent = nullptr);
    ~Downloader() override;

    // Every address and every redirect target must be https (the updater).
    void setHttpsOnly(bool httpsOnly) { m_httpsOnly = httpsOnly; }
    bool httpsOnly() const { return m_httpsOnly; }

    // Whether the host of server resolves; blocks.
    bool checkIsNetworkOnline(const QUrl &server);
    // The response body; empty on a network error, a refused address or a
    // body over MaxDocumentSize. Blocks.
    QByteArray downloadAppInformation(const QString &url, bool followRedirects);
    // Why the last online check or document failed, in one line; empty after a success.
    QString errorString() const { return m_errorString; }
    // Probes url with HEAD and downloads it into fileName: in threadCount
    // ranges when the server accepts byte ranges and names the length, else
    // with one GET. Blocks until the download ended; returns the probed length.
    qint64 readyToDownload(const QString &url, const QString &fileName, int threadCount,
                           bool followRedirects);
    void mulitDownload(const QString &url, qint64 length, const QString &fileName, int parts,
                       bool followRedirects);
    void singleDownload(const QString &url, qint64 length, const QString &fileName,
                        bool followRedirects);
    void startMulitDownload(const QString &url, qint64 length, const QString &fileName, int parts,
                            bool followRedirects);

    void cancelSingleDownload();
    void cancelDownload();

    bool isSingleDownload() const { return m_singleDownload; }
    bool isCancel() const { return m_cancel; }
    bool isDownloading() const { return m_downloading; }

public slots:
    void updateDownloadProgress(qint64 bytes);
    void completeOnePart();
    void getDownloadError(QNetworkReply::NetworkError error);

signals:
    void sigGetContentLength(qint64 length);
    void sigUpdateDownloadProgress(qint64 received);
    void sigUpdateDownloadProgressWithTotalSize(qint64 received, qint64 total);
    void sigDownloadCompleted(const QString &fileName);
    void sigDownloadError(QNetworkReply::NetworkError error);
    void sigQuit();
    void sigCancelSingleDownload();

private:
    // Runs loop; false when this downloader was deleted meanwhile.
    [[nodiscard]] bool wait(QEventLoop &loop);
    static QString partFileName(const QString &fileName);
    // Ends the running parts (after a cancel or a failed write).
    void abortParts();

    bool m_cancel = false;
    bool m_downloading = false;
    bool m_singleDownload = false;
    bool m_httpsOnly = false;
    bool m_failed = false;
    QUrl m_url;
    QPointer<DownloadWriter> m_writer; // of the running multi-part download
    QString m_fileName;
    qint64 m_totalSize = 0;
    int m_finishedParts = 0;
    int m_partCount = 0;
    QList<QPointer<DownloadTool>> m_parts;
    qint64 m_received = 0;
    QList<QEventLoop *> m_loops;
    QString m_errorString;
};
