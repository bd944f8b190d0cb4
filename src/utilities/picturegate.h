#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

class QIODevice;
class QImageReader;

// The one way in for pictures from outside the application: a plugin's
// pictures (setImage, its folder's files), key picture files, the pictures
// of imported profiles and icon packs, files the user picks and pictures
// from the web. The format is taken from the bytes, and the reader decodes
// that format only; formats no picture of the application comes in are
// refused. Every PNG the reader would decode, alone or as an icon's entry,
// holds the bytes its chunks declare (PictureChunks), and the picture it
// would allocate has a bounded number of pixels. Nothing is decoded here
// except what a format's reader reads to tell its size.
namespace PictureGate {

// No picture from outside is decoded to more pixels than this; Qt's image
// readers are bound process-wide to the memory of such a picture.
constexpr qint64 MaxPixels = qint64(8192) * 8192;

enum class Scaling {
    Whole, // the picture is decoded at its own size
    // The caller sets a scaled size of at most maxPixels before read(): a
    // larger picture is admitted from the readers that decode straight to a
    // smaller size (JPEG to an eighth of each side, SVG to any size).
    Reduced,
};

// Readies reader, made on a file or an opened, seekable device, for its
// read(): false, with the reason in *reason, for a picture that must not be
// decoded. Call it before anything else of the reader. With size, the
// largest picture the reader would decode (before scaling) is stored there.
[[nodiscard]] bool admit(QImageReader &reader, qint64 maxPixels, Scaling scaling,
                         QString *reason = nullptr, QSize *size = nullptr);

// The whole picture of a file or of bytes, admitted as above; null, with the
// reason in *reason, when it is refused or does not decode.
QImage readFile(const QString &path, qint64 maxPixels = MaxPixels, QString *reason = nullptr);
QImage readBytes(const QByteArray &bytes, qint64 maxPixels = MaxPixels, QString *reason = nullptr);

// The format the device's bytes (from their start) are in, as Qt's readers
// name it; empty for data in no format the application reads pictures in.
// The device's position is kept.
QByteArray formatOf(QIODevice *device);

// Bounds Qt's image readers process-wide (QImageReader::setAllocationLimit);
// done once. The program does it before any thread reads a picture; admit()
// makes sure of it as well.
void boundReaders();

} // namespace PictureGate
