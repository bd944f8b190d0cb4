/*
 * Writes download pieces to a file on a dedicated thread, fed by a queue of open, write and finish
 * jobs. start, write and finish each push a job under the lock and wake the thread, which takes
 * jobs in order and does its disk work with the lock released. start must come first, because a
 * write job fails without an open file. hasRoom notes a refusal, and the thread answers it with
 * sigRoom once enough bytes are written. After a disk error failed stays set, later pieces are
 * skipped and the finish job deletes the part file.
 */
#include "downloadwriter.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>

// The members from lock to stop are shared under the lock, failed is atomic so that hasFailed
// needs none, and file and finished are touched by the destructor only after the thread has ended.
struct DownloadWriter::Private
{
    struct Job
    {
        enum Kind { Open, Write, Finish } kind = Write;
        qint64 offset = 0;
        QByteArray data;
        // The part file for Open, the target for Finish.
        QString path;
        qint64 expectedSize = -1;
        bool keep = false;
    };

    // The queue lock: held only to hand jobs over, never while writing.
    mutable QMutex lock;
    QWaitCondition wake;
    std::deque<Job> jobs;
    // Includes the piece being written, as it is lowered only after the write.
    qint64 queued = 0;
    mutable bool refused = false; // hasRoom() said no since the last sigRoom
    bool stop = false;
    std::atomic<bool> failed{false};
    QThread *thread = nullptr;

    // The writer thread's own.
    QFile file;
    bool finished = false;
};

namespace {

// Puts partPath in the place of target, replacing an older file.
bool moveIntoPlace(const QString &partPath, const QString &target, QString *reason)
{
    // QFile::rename does not overwrite, so an existing target has to go first.
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        *reason = QStringLiteral("could not replace %1").arg(target);
        return false;
    }
    if (!QFile::rename(partPath, target)) {
        *reason = QStringLiteral("could not move the download into %1").arg(target);
        return false;
    }
    return true;
}

} // namespace

DownloadWriter::DownloadWriter(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->thread = QThread::create([this] {
        Private &p = *d;
        for (;;) {
            Private::Job job;
            {
                QMutexLocker locker(&p.lock);
                // The loop covers wake-ups without a job. stop is tested before a job is taken, so
                // it wins over waiting ones.
                while (p.jobs.empty() && !p.stop)
                    p.wake.wait(&p.lock);
                if (p.stop)
                    break;
                job = std::move(p.jobs.front());
                p.jobs.pop_front();
            }
            QString failure;
            bool moved = false;
            switch (job.kind) {
            case Private::Job::Open:
                p.file.setFileName(job.path);
                QFile::remove(job.path);
                if (!p.file.open(QIODevice::WriteOnly))
                    failure =
                        QStringLiteral("cannot open %1: %2").arg(job.path, p.file.errorString());
                break;
            case Private::Job::Write:
                // Pieces of different ranges may come in any order, so each seeks to its own
                // offset. A short write counts as a failure, and nothing is tried once one has
                // occurred.
                if (!p.failed && (!p.file.isOpen() || !p.file.seek(job.offset) ||
                                  p.file.write(job.data) != job.data.size()))
                    failure = QStringLiteral("cannot write %1: %2")
                                  .arg(p.file.fileName(), p.file.errorString());
                break;
            case Private::Job::Finish: {
                const bool open = p.file.isOpen();
                // Buffered bytes may fail to reach the disk only here, so this runs before the
                // size is read and the file is moved.
                if (open && !p.file.flush() && !p.failed)
                    failure = QStringLiteral("cannot write %1: %2")
                                  .arg(p.file.fileName(), p.file.errorString());
                const qint64 size = open ? p.file.size() : -1;
                p.file.close();
                QString reason;
                if (job.keep && open && failure.isEmpty() && !p.failed) {
                    // With 1000 bytes expected and 800 in the file, the file is not moved but
                    // removed below. That is logged and told by sigFinished(false); failed stays
                    // unset.
                    if (job.expectedSize >= 0 && size != job.expectedSize)
                        reason = QStringLiteral("%1 holds %2 bytes instead of %3")
                                     .arg(p.file.fileName())
                                     .arg(size)
                                     .arg(job.expectedSize);
                    else
                        moved = moveIntoPlace(p.file.fileName(), job.path, &reason);
                    if (!reason.isEmpty())
                        qWarning() << "download:" << reason;
                }
                if (!moved && !p.file.fileName().isEmpty())
                    QFile::remove(p.file.fileName());
                // Tells the destructor that no part file is left for it to delete.
                p.finished = true;
                break;
            }
            }
            bool room = false;
            {
                QMutexLocker locker(&p.lock);
                if (job.kind == Private::Job::Write) {
                    p.queued -= job.data.size();
                    // Refused at 16 MiB, a reader is called back at 8 MiB or less, so it is not
                    // woken for every single piece.
                    if (p.refused && p.queued <= MaxQueued / 2) {
                        p.refused = false;
                        room = true;
                    }
                }
            }
            job.data = QByteArray();
            // exchange returns the old value, so only the first failure is logged and emitted.
            if (!failure.isEmpty() && !p.failed.exchange(true)) {
                qWarning() << "download:" << failure;
                emit sigFailed(failure);
            }
            // The signals are sent without the lock, so a directly connected slot can call hasRoom
            // or write without a deadlock.
            if (room)
                emit sigRoom();
            if (job.kind == Private::Job::Finish)
                emit sigFinished(moved);
        }
    });
    d->thread->setObjectName(QStringLiteral("download writer"));
    d->thread->start();
}

// Waiting jobs are dropped, so a finish still in the queue never sends sigFinished.
DownloadWriter::~DownloadWriter()
{
    {
        QMutexLocker locker(&d->lock);
        d->stop = true;
        d->jobs.clear();
        d->wake.wakeAll();
    }
    // Only after this wait may the file be used from here without the lock.
    d->thread->wait();
    delete d->thread;
    if (!d->finished && !d->file.fileName().isEmpty()) {
        d->file.close();
        QFile::remove(d->file.fileName());
    }
}

void DownloadWriter::start(const QString &partPath)
{
    QMutexLocker locker(&d->lock);
    Private::Job job;
    job.kind = Private::Job::Open;
    job.path = partPath;
    d->jobs.push_back(std::move(job));
    d->wake.wakeAll();
}

void DownloadWriter::write(qint64 offset, QByteArray data)
{
    if (data.isEmpty())
        return;
    QMutexLocker locker(&d->lock);
    // Takes the piece even beyond MaxQueued and never waits for room; the limit holds because
    // callers ask hasRoom first.
    d->queued += data.size();
    Private::Job job;
    job.offset = offset;
    job.data = std::move(data);
    d->jobs.push_back(std::move(job));
    d->wake.wakeAll();
}

bool DownloadWriter::hasRoom() const
{
    QMutexLocker locker(&d->lock);
    if (d->queued < MaxQueued)
        return true;
    // Without this note the thread would send no sigRoom, and a reader that held back would not be
    // called again.
    d->refused = true;
    return false;
}

void DownloadWriter::finish(const QString &target, qint64 expectedSize, bool keep)
{
    QMutexLocker locker(&d->lock);
    Private::Job job;
    job.kind = Private::Job::Finish;
    job.path = target;
    job.expectedSize = expectedSize;
    job.keep = keep;
    d->jobs.push_back(std::move(job));
    d->wake.wakeAll();
}

bool DownloadWriter::hasFailed() const
{
    return d->failed;
}
