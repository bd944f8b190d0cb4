/*
 * Turns the device link's shared signals into the progress and outcome of one expected upload.
 * expectUpload arms the watch, a total starts it, progress counts only after that, and the first
 * ending signal disarms it through end(). Attaching only connects signals; without expectUpload
 * every report is dropped.
 */
#include "zruploadwatch.h"

#include "usbmanager/usbmanager.h"

#include <QDebug>

ZRUploadWatch::ZRUploadWatch(QObject *parent) : QObject(parent) {}

ZRUploadWatch::~ZRUploadWatch()
{
    detach();
}

void ZRUploadWatch::attach()
{
    if (isAttached())
        return;
    UsbManager *usb = UsbManager::instance();
    m_connections = {
        connect(usb, &UsbManager::sigSetUploadProgressMaxSize, this, &ZRUploadWatch::onMaxSize),
        connect(usb, &UsbManager::sigUpdateLogoUploadProgress, this, &ZRUploadWatch::onProgress),
        connect(usb, &UsbManager::sigLogoUploaded, this, &ZRUploadWatch::onUploaded),
        connect(usb, &UsbManager::sigLogoUploadError, this, &ZRUploadWatch::onError),
        connect(usb, &UsbManager::sigExceededLogoSizeLimit, this, &ZRUploadWatch::onExceeded),
        connect(usb, &UsbManager::sigUploadCancelled, this, &ZRUploadWatch::onLost),
        connect(usb, &UsbManager::sigClosedHidDeviceConnection, this, &ZRUploadWatch::onLost),
    };
}

// Clearing the list makes isAttached() false, so attach() can connect again later.
void ZRUploadWatch::detach()
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
}

// Starts from a clean state and also clears the piece sizes, so setPieceSizes has to follow this
// call.
void ZRUploadWatch::expectUpload(bool queuedHere)
{
    m_expecting = true;
    m_queuedHere = queuedHere;
    m_started = false;
    m_total = 0;
    m_pieces.clear();
    m_piece = 0;
    m_completed = 0;
    m_lastReport = 0;
    m_shown = 0;
}

void ZRUploadWatch::setPieceSizes(const QList<int> &sizes)
{
    m_pieces = sizes;
}

bool ZRUploadWatch::windowClosed()
{
    const bool cancel = m_expecting && (m_queuedHere || m_started);
    // Cleared before cancelling, so a cancel signal raised by cancelUpload finds nothing expected
    // in onLost and the closing window reports no failure.
    m_expecting = false;
    if (cancel) {
        qInfo() << "Upload window closed before its upload ended: cancelling it";
        UsbManager::instance()->cancelUpload();
    }
    detach();
    return cancel;
}

void ZRUploadWatch::onMaxSize(int size)
{
    if (!m_expecting)
        return;
    m_started = true;
    m_total = size;
    // The counters restart but m_pieces stays, so sizes set before the total arrives remain valid.
    m_piece = 0;
    m_completed = 0;
    m_lastReport = 0;
    m_shown = 0;
    emit sigStarted(size);
}

void ZRUploadWatch::onProgress(int bytes)
{
    if (!m_expecting || !m_started)
        return;
    // A report below the last one, or after the piece in hand was complete,
    // belongs to the next piece.
    const bool pieceDone = m_piece < m_pieces.size() && m_lastReport >= m_pieces.at(m_piece);
    if (bytes < m_lastReport || (pieceDone && m_lastReport > 0)) {
        m_completed +=
            m_piece < m_pieces.size() ? qMax(m_pieces.at(m_piece), m_lastReport) : m_lastReport;
        ++m_piece;
    }
    m_lastReport = bytes;
    const qint64 value = m_completed + bytes;
    if (value <= m_shown || value >= m_total)
        return;
    m_shown = value;
    emit sigProgress(int(value));
}

// Disarms on the first ending signal, so a closed connection that follows an error does not report
// a second failure.
bool ZRUploadWatch::end()
{
    if (!m_expecting)
        return false;
    m_expecting = false;
    m_started = false;
    return true;
}

void ZRUploadWatch::onUploaded()
{
    if (end())
        emit sigFinished();
}

void ZRUploadWatch::onError()
{
    if (end())
        emit sigFailed();
}

void ZRUploadWatch::onExceeded()
{
    if (end())
        emit sigExceeded();
}

void ZRUploadWatch::onLost()
{
    if (end()) {
        qWarning() << "The pad went away or the upload was cancelled before it ended";
        emit sigFailed();
    }
}
