/*
 * Connects file dialogs, the GIF decoder and encoder, and a single worker thread. The
 * getWorkThread slots get a path and pass a job to startWorker(); the job calls the same
 * decodeGif(), decodeGifStream() or encodeGif() that can be called directly. Results come back as
 * signals, emitted on the thread that did the work. m_worker has no lock, so the slots belong on
 * the tool's own thread, where onWorkerFinished() also runs through that thread's event loop.
 */
#include "giftool.h"

#include "gifdecoder.h"
#include "gifencoder.h"
#include "utilities/picturegate.h"
#include "utilities/utilities.h"

#include <QDateTime>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>

#include <gif_lib.h>

GIFTool::GIFTool(QObject *parent) : QObject(parent)
{
    // Lets GifInfo travel through queued connections, which the signals need when a worker emits
    // them.
    qRegisterMetaType<GifInfo>("GifInfo");
}

// The jobs capture this, so the tool must not go away before they end. quit() does not interrupt a
// running job; wait() blocks until it has finished by itself.
GIFTool::~GIFTool()
{
    if (m_worker) {
        m_worker->quit();
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
}

QString GIFTool::GIFLIBVersion()
{
    return QStringLiteral("GIFLIB version: %1.%2.%3")
        .arg(GIFLIB_MAJOR)
        .arg(GIFLIB_MINOR)
        .arg(GIFLIB_RELEASE);
}

GifInfo GIFTool::decodeGifInRealTime(const QString &path)
{
    GifDecoder::Result result = GifDecoder::decodeFile(path);
    if (!result.complete)
        qWarning() << "GIFTool: decoding" << path << "stopped after" << result.info.frames.size()
                   << "frames:" << result.problem;
    return result.info;
}

// A failure shows up only in the log, so a listener must not count on a signal for each call.
void GIFTool::decodeGif(const QString &path)
{
    GifDecoder::Result result = GifDecoder::decodeFile(path);
    if (!result.complete) {
        qWarning() << "GIFTool: decoding" << path << "failed:" << result.problem;
        return;
    }
    emit sigGifDecodeFinished(result.info);
}

void GIFTool::decodeGifStream(const QString &path)
{
    GifDecoder::Result result = GifDecoder::decodeFileByRecords(path);
    if (!result.complete) {
        qWarning() << "GIFTool: decoding" << path << "record by record failed:" << result.problem;
        return;
    }
    emit sigGifDecodeFinished(result.info);
}

// An empty list returns false without a signal, because nothing was attempted.
bool GIFTool::encodeGif(QList<QImage> images, const QString &path, int interval)
{
    const GifEncoder::Outcome outcome = GifEncoder::encode(images, path, interval);
    if (outcome == GifEncoder::Outcome::NothingToDo)
        return false;
    const bool written = outcome == GifEncoder::Outcome::Written;
    emit sigGifEncodeFinished(written);
    return written;
}

bool GIFTool::encodeGif(QList<QString> files, const QString &path, int interval)
{
    QList<QImage> images;
    images.reserve(files.size());
    for (const QString &file : files) {
        // An unreadable or refused file gives a null image.
        QString refused;
        // A null image stays in the list, so the encoder's image numbers still match the file
        // list. The encoder skips it as too small, but in first place it fails the whole encoding,
        // since the first image sets the size.
        images.append(PictureGate::readFile(file, PictureGate::MaxPixels, &refused));
        if (images.constLast().isNull())
            qWarning().noquote()
                << QStringLiteral("The picture %1 is left out: %2").arg(file, refused);
    }
    return encodeGif(images, path, interval);
}

// A thread that has ended counts as free even while m_worker still points to it, before
// onWorkerFinished() has run.
bool GIFTool::isBusy() const
{
    return m_worker && !m_worker->isFinished();
}

// Returns false and drops the job when one is running; nothing is queued.
bool GIFTool::startWorker(std::function<void()> work)
{
    if (isBusy())
        return false;
    QThread *thread = QThread::create(std::move(work));
    m_worker = thread;
    // Connected before the start, so that even a very short job cannot finish unnoticed.
    connect(thread, &QThread::finished, this, &GIFTool::onWorkerFinished);
    thread->start(QThread::InheritPriority);
    return true;
}

void GIFTool::onWorkerFinished()
{
    auto *thread = qobject_cast<QThread *>(sender());
    if (!thread)
        return;
    // startWorker() may already have stored a newer thread before this queued call arrived; that
    // one must stay.
    if (thread == m_worker)
        m_worker = nullptr;
    thread->deleteLater();
}

void GIFTool::getWorkThreadDecodeGif(const QString &gifFilePath)
{
    startWorker([this, gifFilePath] { decodeGif(gifFilePath); });
}

void GIFTool::getWorkThreadDecodeGifStream(const QString &gifFilePath)
{
    startWorker([this, gifFilePath] { decodeGifStream(gifFilePath); });
}

void GIFTool::getWorkThreadEncodeGif(QList<QImage> imageList, int interval)
{
    // Asked before the dialog so that nobody picks a name in vain. startWorker() asks again, as
    // the dialog runs an event loop in which another job can start.
    if (isBusy())
        return;
    const QString path = askSaveGifPath();
    if (!path.isEmpty())
        startWorker([this, imageList, path, interval] { encodeGif(imageList, path, interval); });
}

void GIFTool::getWorkThreadEncodeGif(QStringList files, int interval)
{
    if (isBusy())
        return;
    const QString path = askSaveGifPath();
    // The lambda holds its own copies of the list and path. The pictures are loaded inside the job
    // too, so reading them does not block the calling thread.
    if (!path.isEmpty())
        startWorker([this, files, path, interval] { encodeGif(files, path, interval); });
}

void GIFTool::getWorkThreadDecodeGif()
{
    const QString path = askOpenGifPath();
    if (!path.isEmpty())
        getWorkThreadDecodeGif(path);
}

void GIFTool::getWorkThreadDecodeGifStream()
{
    const QString path = askOpenGifPath();
    if (!path.isEmpty())
        getWorkThreadDecodeGifStream(path);
}

QString GIFTool::askOpenGifPath()
{
    const QString path =
        QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open Gif"),
                                     Utilities::getOpenFilePath(), QStringLiteral("Gif (*.gif)"));
    // A cancelled dialog gives an empty path and leaves the remembered folder unchanged.
    if (!path.isEmpty())
        Utilities::saveOpenFilePath(QFileInfo(path).absolutePath());
    return path;
}

QString GIFTool::askSaveGifPath()
{
    // The time down to the millisecond keeps proposed names apart.
    const QString proposed =
        Utilities::getSaveFilePath() +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss-zzz")) +
        QStringLiteral(".gif");
    const QString path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save Gif"), proposed,
                                                      QStringLiteral("Gif (*.gif)"));
    if (!path.isEmpty())
        Utilities::saveSaveFilePath(QFileInfo(path).absolutePath());
    return path;
}
