#pragma once

#include "storefailure.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One store download into a file: a plain GET that ends, once, with
// sigFinished: ok, or not with the reason and its details for the log. It
// never goes beyond the size the catalogue declared, follows redirects only
// to addresses the store accepts, gives up when no data moves for a while
// (Timings::DownloadStall) and can be cancelled. A failed download leaves
// its file behind for the caller to remove with its staging folder.
class StoreTransfer : public QObject
{
    Q_OBJECT

public:
    StoreTransfer(QNetworkAccessManager *network, const QUrl &url, const QString &filePath,
                  qint64 declaredSize, QObject *parent = nullptr);
    ~StoreTransfer() override;

    // Addresses store items may come from: https, or http to this computer
    // (127.0.0.1, ::1 or localhost: local catalogues and tests).
    [[nodiscard]] static bool isAcceptedAddress(const QUrl &url);

    void start();
    void cancel();
    qint64 received() const { return m_received; }

signals:
    // Bytes so far and the total (the declared size when the server sends none).
    void sigProgress(qint64 received, qint64 total);
    // Once; reason and detail (for the log) say why when not ok.
    void sigFinished(bool ok, StoreFailure::Reason reason, const QString &detail);

private:
    void onReadyRead();
    void onReplyFinished();
    void stop(StoreFailure::Reason reason, const QString &detail);
    void succeed();
    void fail(StoreFailure::Reason reason, const QString &detail);

    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_reply = nullptr;
    QUrl m_url;
    QFile m_file;
    qint64 m_declaredSize = 0;
    qint64 m_received = 0;
    qint64 m_total = 0;
    QElapsedTimer m_sinceProgress;
    QString m_stopDetail; // set once stopped
    StoreFailure::Reason m_stopReason = StoreFailure::Reason::DownloadFailed;
    bool m_done = false;
};
