#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// Writes the pieces of one download into its ".part" file on a thread of its
// own, so that a slow or throttled disk never holds the event loop. The bytes
// waiting to be written are bounded: while hasRoom() is false a reader leaves
// its data in the network reply (whose own buffer is bounded, so the socket is
// read no further) and goes on at sigRoom. finish() moves the whole file into
// place, or removes it, on the same thread and reports with sigFinished.
class DownloadWriter : public QObject
{
    Q_OBJECT

public:
    // Bytes handed over and not yet written before hasRoom() says no.
    static constexpr qint64 MaxQueued = 16 * 1024 * 1024;

    explicit DownloadWriter(QObject *parent = nullptr);
    // Stops the thread after the piece being written; an unfinished file is removed.
    ~DownloadWriter() override;

    // Starts writing into partPath; an older file of that name is replaced.
    void start(const QString &partPath);
    // Writes data at offset (in the order handed over).
    void write(qint64 offset, QByteArray data);
    // False while MaxQueued bytes or more wait; sigRoom follows once half of them are written.
    bool hasRoom() const;
    // After the pieces handed over: when keep, and the file holds expectedSize
    // bytes (any size when negative), it replaces target; otherwise it is removed.
    void finish(const QString &target, qint64 expectedSize, bool keep);
    // A piece could not be written (logged, and reported once with sigFailed).
    bool hasFailed() const;

signals:
    void sigRoom();
    void sigFailed(const QString &reason);
    // moved: the file is in place under the target's name.
    void sigFinished(bool moved);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
