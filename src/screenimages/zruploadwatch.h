#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>

// Follows the device link's upload reports for one upload window.
//
// The device link's upload signals say nothing about whose upload they report,
// so a window takes them only between queuing an upload of its own
// (expectUpload) and that upload's end; reports at any other time belong to
// someone else and are dropped. Closing the window cancels only such an
// upload that has not ended, so a window that never uploaded, or whose upload
// already failed, never empties what others have queued.
//
// An upload sent in pieces (a background in four parts) reports the bytes of
// the piece in hand; with the piece sizes known, completed pieces are added
// up, so the progress never runs backwards.
class ZRUploadWatch : public QObject
{
    Q_OBJECT

public:
    explicit ZRUploadWatch(QObject *parent = nullptr);
    ~ZRUploadWatch() override;

    // Connects the device link's signals; a second call does nothing.
    void attach();
    void detach();
    [[nodiscard]] bool isAttached() const { return !m_connections.isEmpty(); }

    // An upload of this window has been queued (queuedHere), or is about to
    // be queued by another part that this window reports on: its reports are
    // followed. Closing cancels an upload queued here that has not ended, and
    // one queued elsewhere only once it has started and not ended.
    void expectUpload(bool queuedHere = true);
    // The sizes of the pieces of the upload expected, in sending order.
    void setPieceSizes(const QList<int> &sizes);
    // Queued by this window and not ended (finished, failed or refused).
    [[nodiscard]] bool isUploadRunning() const { return m_expecting; }

    // The window closes: an own upload that has not ended is cancelled, then
    // the signals are disconnected. True when an upload was cancelled.
    bool windowClosed();

signals:
    void sigStarted(int size);
    // The bytes sent so far, all pieces together; never less than before and
    // never the total (the end is sigFinished).
    void sigProgress(int bytes);
    void sigFinished();
    // The pad did not confirm, or it went away (closed, upload cancelled).
    void sigFailed();
    void sigExceeded();

private:
    void onMaxSize(int size);
    void onProgress(int bytes);
    void onUploaded();
    void onError();
    void onExceeded();
    void onLost();
    // Ends the expected upload; false when none was expected.
    bool end();

    QList<QMetaObject::Connection> m_connections;
    bool m_expecting = false;
    bool m_started = false;
    bool m_queuedHere = false;
    int m_total = 0;
    QList<int> m_pieces;
    int m_piece = 0;
    qint64 m_completed = 0;
    int m_lastReport = 0;
    qint64 m_shown = 0;
};
