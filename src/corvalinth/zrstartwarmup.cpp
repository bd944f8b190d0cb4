/*
 * Loads image plugins and the font configuration on a worker thread ahead of their first use.
 * start() creates the thread, which runs warm() and stores its result in m_warmed; wait() joins
 * the thread and hands that result out. m_thread has no lock, so start(), wait() and the
 * destructor belong on one thread.
 */
#include "zrstartwarmup.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QThread>
#include <QtDebug>

#include <fontconfig/fontconfig.h>

namespace {

// A 1x1 PNG: read with format detection and no file name, so the reader asks
// every image-format plugin whether it knows the data (which loads each one)
// before its built-in PNG reader takes it.
const unsigned char kTinyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
    0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

bool loadImageFormatPlugins()
{
    // The length is passed explicitly because the picture contains zero bytes, which would end a C
    // string early.
    QByteArray data(reinterpret_cast<const char *>(kTinyPng), sizeof(kTinyPng));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    if (image.isNull()) {
        qWarning() << "Start warm-up: the built-in picture could not be read:"
                   << reader.errorString();
        return false;
    }
    return true;
}

bool loadFontConfiguration()
{
    // FcInit returns true without loading again when the configuration is already there.
    if (FcInit() != FcTrue) {
        qWarning() << "Start warm-up: fontconfig could not load its configuration";
        return false;
    }
    return true;
}

} // namespace

ZRStartWarmup::ZRStartWarmup(QObject *parent) : QObject(parent) {}

ZRStartWarmup::~ZRStartWarmup()
{
    // The worker writes to m_warmed through this object, so it must have finished before the
    // members go.
    wait();
}

bool ZRStartWarmup::start()
{
    if (!QCoreApplication::instance()) {
        qWarning() << "Start warm-up: no application object yet, nothing started";
        return false;
    }
    if (m_thread) {
        qWarning() << "Start warm-up: started already";
        return false;
    }
    m_thread = QThread::create([this] { m_warmed = warm(); });
    m_thread->setObjectName(QStringLiteral("start-warmup"));
    m_thread->start();
    return true;
}

bool ZRStartWarmup::wait()
{
    // The result is given out once per start: a second call finds no thread and returns false,
    // even after a successful warm-up.
    if (!m_thread)
        return false;
    // Joining comes before m_warmed is read; the flag is a plain bool and has no other
    // synchronisation.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    return m_warmed;
}

bool ZRStartWarmup::warm()
{
    // Both results are taken before they are combined, so a failed picture does not skip the font
    // set-up.
    const bool images = loadImageFormatPlugins();
    const bool fonts = loadFontConfiguration();
    return images && fonts;
}
