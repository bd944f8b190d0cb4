#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

class DownloadWriter;
class QNetworkAccessManager;

// One byte range of a multi-part download: requests bytes start..end
// (inclusive) and hands them to the download's writer at their own offset,
// holding them back in the reply while the writer has no room. A part that is
// not answered with 206 and exactly its range, or that ends short, reports a
// protocol failure instead of finishing quietly.
class DownloadTool : public QObject
{
    Q_OBJECT

public:
    // Bytes a part's reply keeps before the socket is read no further.
    static constexpr qint64 ReadBufferSize = 512 * 1024;

    DownloadTool(int index, QObject *parent = nullptr);
    ~DownloadTool() override;

    // Nothing happens when writer is null.
    void startDownload(const QUrl &url, DownloadWriter *writer, qint64 start, qint64 end,
                       bool followRedirects, bool httpsOnly = false);
    int index() const { return m_index; }
    qint64 received() const { return m_received; }
    bool isRunning() const { return m_reply != nullptr; }

public slots:
    void getError(QNetworkReply::NetworkError error);
    void finishedSlot();
    void httpReadyRead();
    void cancelDownload();
    // Reads what the reply held back while the writer had no room.
    void resume();

signals:
    // The size of the chunk just written.
    void updateProgress(qint64 bytes);
    // The request ended, successfully or not.
    void downloadFinished();
    void getDownloadErrorFromDownloadTool(QNetworkReply::NetworkError error);

private:
    // Reports a fault of the answer once and stops the request.
    void fail(const QString &reason);
    bool checkAnswer();

    int m_index = 0;
    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QPointer<DownloadWriter> m_writer;
    qint64 m_received = 0;
    qint64 m_start = 0;
    qint64 m_end = -1;
    bool m_answerChecked = false;
    bool m_failed = false;
    bool m_finishing = false;
};
