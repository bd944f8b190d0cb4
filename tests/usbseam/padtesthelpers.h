#pragma once

#include "usbmanager/hidbackend.h"
#include "usbmanager/usbhotplugwatcher.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>

// Small helpers shared by the tests of the HID and USB seam.
namespace PadTest {

// A command frame: "CRT", 0, 0, the tag, then the given (frame position, value)
// bytes; zeros up to the frame length.
inline QByteArray commandFrame(int frameLength, const QByteArray &tag,
                               const QList<QPair<int, int>> &bytes = {})
{
    QByteArray f(frameLength, '\0');
    f.replace(0, 3, "CRT");
    f.replace(5, tag.size(), tag);
    for (const auto &b : bytes)
        f[b.first] = char(b.second);
    return f;
}

// The output report carrying that frame: report id 0, then the frame.
inline QByteArray commandReport(int frameLength, const QByteArray &tag,
                                const QList<QPair<int, int>> &bytes = {})
{
    return QByteArray(1, '\0') + commandFrame(frameLength, tag, bytes);
}

inline int writeReport(HidDevice &device, const QByteArray &bytes)
{
    return device.write(reinterpret_cast<const unsigned char *>(bytes.constData()),
                        size_t(bytes.size()));
}

// What one read gives: the bytes read, empty on a time-out, "<error>" on a failure.
inline QByteArray readReport(HidDevice &device, int length, int timeoutMs)
{
    QByteArray buffer(length, '\0');
    const int n = device.readTimeout(reinterpret_cast<unsigned char *>(buffer.data()),
                                     size_t(length), timeoutMs);
    return n < 0 ? QByteArray("<error>") : buffer.left(n);
}

inline QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

struct DeviceChange
{
    int vid;
    int pid;
    bool arrived;
};

// Records the watcher's reports as they arrive on the receiver's (GUI) thread.
inline void recordChanges(UsbHotplugWatcher *watcher, QObject *receiver,
                          QList<DeviceChange> *changes)
{
    QObject::connect(watcher, &UsbHotplugWatcher::sigUsbDeviceStateChanged, receiver,
                     [changes](int vid, int pid, const QString &, bool arrived) {
                         changes->append({vid, pid, arrived});
                     });
}

} // namespace PadTest
