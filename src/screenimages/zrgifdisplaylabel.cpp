/*
 * Plays a GIF inside a label, decoding on a worker thread and painting on the label's own thread.
 * Setting a source shows the first picture, then a worker decodes the whole file and posts its
 * result through the event loop, which starts the playback. From there a single-shot timer is
 * armed again after each frame. One mutex guards the source, the frames, the position and the
 * generation number. Signals are emitted after it is released, because it is not recursive and a
 * connected slot may call back into the label.
 */
#include "zrgifdisplaylabel.h"

#include "usbmanager/gifdecoder.h"
#include "utilities/picturegate.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QTimer>

ZRGifDisplayLabel::ZRGifDisplayLabel(QWidget *parent) : QLabel(parent)
{
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    // Single shot, since the wait before the next frame is worked out anew in onFrameTick.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ZRGifDisplayLabel::onFrameTick);
    setStyleSheet(
        QStringLiteral("QLabel { color: rgb(255, 255, 255); border: 1px solid rgb(71, 71, 71); }"));
}

ZRGifDisplayLabel::~ZRGifDisplayLabel()
{
    // A decode still running finds no label to hand its frames to.
    stopDisplay();
}

int ZRGifDisplayLabel::frameDelay(const GifInfo &info, int index)
{
    // With delays {50, 0}, index 0 gives 50 and index 1 gives 100; an index past the list takes
    // the common interval, or 100 when that is not positive.
    const int delay = index < info.delays.size() ? info.delays.at(index) : info.interval;
    return delay > 0 ? delay : DefaultFrameDelay;
}

bool ZRGifDisplayLabel::setGifSource(const QString &path)
{
    if (!path.endsWith(QLatin1String(".gif"))) {
        qInfo().noquote() << "Not a GIF file name:" << path;
        return false;
    }
    {
        QFile file(path);
        if (PictureGate::formatOf(&file) != "gif") {
            qInfo().noquote() << "Not a GIF picture:" << path;
            return false;
        }
    }
    quint64 generation = 0;
    {
        QMutexLocker locker(&m_mutex);
        m_source = path;
        // The number is taken together with the path, so a later call makes the result of an
        // earlier worker stale.
        generation = ++m_generation;
    }
    QString refused;
    const QImage first = PictureGate::readFile(path, PictureGate::MaxPixels, &refused);
    if (first.isNull())
        qInfo().noquote() << "The GIF picture" << path << "does not show:" << refused;
    setPixmap(QPixmap::fromImage(first));

    // The worker holds only the path; its result reaches the label through
    // the event loop and only while the label lives.
    QPointer<ZRGifDisplayLabel> self(this);
    // The result is posted to the application object, not to the label, so the QPointer is tested
    // in the main thread, where widgets are destroyed.
    QThread *worker = QThread::create([self, path, generation] {
        GifDecoder::Result result = GifDecoder::decodeFile(path);
        if (!result.complete)
            qWarning().noquote() << "GIF decode of" << path << "stopped after"
                                 << result.info.frames.size() << "frames:" << result.problem;
        const GifInfo info = result.info;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, info] {
                if (self)
                    self->onDecodeFinished(generation, info);
            },
            Qt::QueuedConnection);
    });
    // The thread has no parent and deletes itself when done; destroying the label does not wait
    // for it.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return true;
}

QString ZRGifDisplayLabel::gifSource() const
{
    QMutexLocker locker(&m_mutex);
    return m_source;
}

void ZRGifDisplayLabel::onDecodeFinished(quint64 generation, const GifInfo &info)
{
    int frames = 0;
    {
        QMutexLocker locker(&m_mutex);
        // The frames of a file that was replaced meanwhile are never shown.
        if (generation != m_generation)
            return;
        if (info.frames.isEmpty())
            return;
        m_info = info;
        frames = int(info.frames.size());
        startLocked();
    }
    emit sigDecoded(frames);
}

void ZRGifDisplayLabel::setGifInfo(const GifInfo &info)
{
    QMutexLocker locker(&m_mutex);
    m_info = info;
}

void ZRGifDisplayLabel::startDisplay()
{
    QMutexLocker locker(&m_mutex);
    startLocked();
}

void ZRGifDisplayLabel::startLocked()
{
    m_timer->stop();
    m_index = 0;
    if (m_info.frames.isEmpty())
        return;
    // The clock and the due time restart together, as every later due time counts from this
    // moment.
    m_clock.start();
    m_nextDue = 0;
    m_timer->start(0);
}

void ZRGifDisplayLabel::stopDisplay()
{
    {
        QMutexLocker locker(&m_mutex);
        // The frames are kept, so startDisplay can play them again from the first.
        m_timer->stop();
    }
    setPixmap(QPixmap());
}

bool ZRGifDisplayLabel::isPlaying() const
{
    QMutexLocker locker(&m_mutex);
    return m_timer->isActive();
}

int ZRGifDisplayLabel::frameCount() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_info.frames.size());
}

void ZRGifDisplayLabel::onFrameTick()
{
    int shown = -1;
    {
        QMutexLocker locker(&m_mutex);
        // setGifInfo may have put in a shorter list; the tick then ends without arming the timer.
        if (m_info.frames.isEmpty() || m_index >= m_info.frames.size())
            return;
        shown = m_index;
        setPixmap(QPixmap::fromImage(m_info.frames.at(shown)));
        m_index = (m_index + 1) % int(m_info.frames.size());
        // A single frame stays as a still picture.
        if (m_info.frames.size() > 1) {
            // With delays of 100 ms, frame 1 is due at 100; if its tick runs at 108, the next is
            // due at 200 and the wait is 92. A late tick waits 0, never a negative time.
            m_nextDue += frameDelay(m_info, shown);
            m_timer->start(int(qMax<qint64>(0, m_nextDue - m_clock.elapsed())));
        }
    }
    emit sigFrameShown(shown);
}
