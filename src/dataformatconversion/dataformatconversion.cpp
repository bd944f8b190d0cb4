/*
 * Turns pictures, pixmaps, colours, strings and number lists into byte arrays and back. Picture
 * output follows one path: a null check, then the turn and the mirrors, then either an image
 * encoder, a raw pixel dump or a QDataStream. Reading encoded pictures or picture files goes
 * through PictureGate first, and a refusal comes back as an empty result with a logged reason. No
 * state is kept between calls, so the functions can be called in any order. The stream pairs carry
 * no type tag, so bytes must be read back with the function for the type that wrote them.
 */
#include "dataformatconversion.h"

#include "usbmanager/giftool.h"
#include "utilities/picturegate.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// The turn comes before the mirrors, and the order matters: a quarter turn followed by a
// left-right mirror gives a different picture than the reverse. The fmod test catches each odd
// multiple of a half turn in both directions, for example -180 and 540. Other angles can change
// the size: 90 swaps width and height, 45 enlarges the picture to hold its corners.
QImage prepared(const QImage &image, bool rotate, qreal angle, bool mirrorLeftRight,
                bool mirrorTopBottom)
{
    QImage copy = image;
    // A half turn moves pixels without blending them: the same as both mirrors, and faster.
    if (rotate && std::fmod(std::abs(angle), 360.0) == 180.0)
        copy = copy.mirrored(true, true);
    else if (rotate)
        copy = copy.transformed(QTransform().rotate(angle), Qt::SmoothTransformation);
    if (mirrorLeftRight || mirrorTopBottom)
        copy = copy.mirrored(mirrorLeftRight, mirrorTopBottom);
    return copy;
}

// Pixmaps have no mirror options and no shortcut for half turns; each requested angle goes through
// the smooth transform.
QPixmap prepared(const QPixmap &pixmap, bool rotate, qreal angle)
{
    return rotate ? pixmap.transformed(QTransform().rotate(angle), Qt::SmoothTransformation)
                  : pixmap;
}

// Saves an already prepared image; what is logged names the caller's function.
QByteArray encode(const QImage &image, const char *format, qint32 quality, const char *function,
                  const char *kind)
{
    // The buffer writes straight into this array. A failed save is only logged, so callers
    // recognise it by the empty array that results when nothing was written.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        qCritical() << function << "Can't convert" << kind << "to" << format;
    return bytes;
}

// Encodes the same prepared image at quality 100, 96, 92 and so on down to 0, at most 26 times,
// and returns the first result that fits. If even quality 0 is too big, that last result is still
// returned after a warning, so a caller with a hard limit must check the size itself.
QByteArray encodeWithinSize(const QImage &image, const char *format, qsizetype maxBytes,
                            const char *function, const char *kind)
{
    QByteArray bytes;
    for (int quality = 100; quality >= 0; quality -= 4) {
        bytes = encode(image, format, quality, function, kind);
        // An empty result means the encoding failed, and a lower quality would not help, so the
        // loop ends here instead of logging the same failure again.
        if (bytes.size() <= maxBytes || bytes.isEmpty())
            return bytes;
    }
    qWarning() << function << "image is still" << bytes.size()
               << "bytes at quality 0, above the limit of" << maxBytes;
    return bytes;
}

// Returns 0 for a format that dump does not support. Other 32-bit formats share the default
// branch, while 8-bit greyscale or 16-bit RGB555 end up as 0.
int bytesPerPixel(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB16:
        return 2;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        return 3;
    default:
        return QImage::toPixelFormat(format).bitsPerPixel() == 32 ? 4 : 0;
    }
}

// Writes the pixels row by row with no header and no padding. QImage aligns its rows to 4 bytes,
// so a 3 pixel wide RGB888 row takes 12 bytes in memory but only 9 here; copying the whole image
// block at once would let the padding through.
QByteArray dump(const QImage &image, QImage::Format format)
{
    const int bpp = bytesPerPixel(format);
    if (bpp == 0) {
        qWarning() << "imageToBin: pixel format" << format << "is not dumped";
        return {};
    }
    const QImage pixels = image.format() == format ? image : image.convertToFormat(format);
    // Widening before the multiplication keeps the size calculation out of int range limits.
    const qsizetype rowBytes = qsizetype(pixels.width()) * bpp;
    // The array can start uninitialised because the loop below fills exactly rowBytes for each
    // row.
    QByteArray out(rowBytes * pixels.height(), Qt::Uninitialized);
    char *dst = out.data();
    for (int y = 0; y < pixels.height(); ++y, dst += rowBytes) {
        const uchar *src = pixels.constScanLine(y);
        // Pixels of 2 and 4 bytes are stored as whole numbers in host order, so a big-endian host
        // must swap them to give the same low-byte-first output. The count passed to
        // qToLittleEndian is in pixels, not bytes. The 3-byte formats are defined byte by byte and
        // are copied unchanged on both kinds of host.
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            std::memcpy(dst, src, size_t(rowBytes));
        } else if (bpp == 2) {
            qToLittleEndian<quint16>(src, pixels.width(), dst);
        } else if (bpp == 4) {
            qToLittleEndian<quint32>(src, pixels.width(), dst);
        } else {
            std::memcpy(dst, src, size_t(rowBytes));
        }
    }
    return out;
}

// No stream version is set, so the layout follows the default of the Qt library in use; writer and
// reader must agree on it.
template<typename T>
QByteArray streamOut(const T &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}

template<typename T>
T streamIn(const QByteArray &bytes)
{
    T value{};
    QDataStream stream(bytes);
    stream >> value;
    // A short or damaged input can leave value partly filled, so a default one is returned
    // instead. The caller cannot tell this from a stored default value, and bytes left over after
    // the value are ignored.
    if (stream.status() != QDataStream::Ok)
        return T{};
    return value;
}

} // namespace

// Gives callers the same turned and mirrored picture that the encoders and imageToBin work from.
QImage DataFormatConversion::orientedImage(const QImage &image, bool rotate, qreal angle,
                                           bool mirrorLeftRight, bool mirrorTopBottom)
{
    return prepared(image, rotate, angle, mirrorLeftRight, mirrorTopBottom);
}

QByteArray DataFormatConversion::QImageToQByteArray(const QImage &image, const char *format,
                                                    qint32 quality, bool rotate, qreal angle,
                                                    bool mirrorLeftRight, bool mirrorTopBottom)
{
    if (image.isNull())
        return {};
    return encode(prepared(image, rotate, angle, mirrorLeftRight, mirrorTopBottom), format, quality,
                  "QImageToQByteArray", "QImage");
}

QByteArray DataFormatConversion::QPixmapToQByteArrayUseQBuffer(const QPixmap &pixmap,
                                                               const char *format, qint32 quality,
                                                               bool rotate, qreal angle)
{
    if (pixmap.isNull())
        return {};
    return encode(prepared(pixmap, rotate, angle).toImage(), format, quality,
                  "QPixmapToQByteArrayUseQBuffer", "QPixmap");
}

// The array is not changed: it is non-const because QBuffer takes a pointer to it, and the buffer
// is opened read-only. Pixels are decoded only in the last line, after both checks have passed; a
// decoding failure there gives a null image without a log entry.
QImage DataFormatConversion::QByteArrayToQImage(QByteArray &bytes, const char *format)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QString refused;
    if (!PictureGate::admit(reader, PictureGate::MaxPixels, PictureGate::Scaling::Whole,
                            &refused)) {
        qWarning().noquote() << "Picture not read:" << refused;
        return {};
    }
    // The bytes are read in their own format, which must be the one named.
    QByteArray named = QByteArray(format).toLower();
    // Qt reports the format as "jpeg", so the short name must be mapped before comparing. "JPG"
    // thus accepts JPEG bytes but refuses PNG bytes, and a null or empty format accepts whatever
    // format was admitted.
    if (named == "jpg")
        named = "jpeg";
    if (!named.isEmpty() && named != reader.format()) {
        qWarning().noquote() << "Picture not read: its bytes are" << reader.format() << "not"
                             << named;
        return {};
    }
    return reader.read();
}

QPixmap DataFormatConversion::QByteArrayToQPixmapUseQBuffer(const QByteArray &bytes,
                                                            const char *format)
{
    // QByteArrayToQImage needs a non-const array; the copy shares its data, so it costs little.
    QByteArray copy(bytes);
    const QImage image = QByteArrayToQImage(copy, format);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QByteArray DataFormatConversion::QImageToQByteArrayWithinSize(const QImage &image,
                                                              const char *format,
                                                              qsizetype maxBytes, bool rotate,
                                                              qreal angle, bool mirrorLeftRight,
                                                              bool mirrorTopBottom)
{
    if (image.isNull())
        return {};
    // The turn and mirrors are done once here, so the quality steps repeat only the encoding.
    return encodeWithinSize(prepared(image, rotate, angle, mirrorLeftRight, mirrorTopBottom),
                            format, maxBytes, "QImageToQByteArray", "QImage");
}

QByteArray DataFormatConversion::QPixmapToQByteArrayWithinSize(const QPixmap &pixmap,
                                                               const char *format,
                                                               qsizetype maxBytes, bool rotate,
                                                               qreal angle)
{
    if (pixmap.isNull())
        return {};
    return encodeWithinSize(prepared(pixmap, rotate, angle).toImage(), format, maxBytes,
                            "QPixmapToQByteArrayUseQBuffer", "QPixmap");
}

// The bytes are not checked to be a JPEG; empty input gives the prefix alone.
QByteArray DataFormatConversion::toKeyImageDataUri(const QByteArray &jpeg)
{
    return QByteArray(KeyImageDataUriPrefix) + jpeg.toBase64();
}

// The result holds width × height × bytes per pixel of the turned picture: 100 × 50 in RGB16 gives
// 10000 bytes. It carries no dimensions, so the receiver must know them.
QByteArray DataFormatConversion::imageToBin(const QImage &image, QImage::Format format, bool rotate,
                                            double angle, bool mirrorLeftRight,
                                            bool mirrorTopBottom)
{
    if (image.isNull())
        return {};
    return dump(prepared(image, rotate, angle, mirrorLeftRight, mirrorTopBottom), format);
}

QByteArray DataFormatConversion::imageToBin(const QString &path, QImage::Format format, bool rotate,
                                            double angle, bool mirrorLeftRight,
                                            bool mirrorTopBottom)
{
    if (!QFile::exists(path))
        return {};
    QString refused;
    const QImage image = PictureGate::readFile(path, PictureGate::MaxPixels, &refused);
    // There is no return here because the overload called below turns a null image into an empty
    // array.
    if (image.isNull())
        qWarning().noquote() << QStringLiteral("The picture %1 is not read: %2").arg(path, refused);
    return imageToBin(image, format, rotate, angle, mirrorLeftRight, mirrorTopBottom);
}

// Joins the raw frames without separators, so a reader has to split them by the known frame size.
// Here count is only a limit that is read; a request beyond the list is cut to its length with a
// warning.
QByteArray DataFormatConversion::gifToBin(const QList<QImage> &frames, int &count,
                                          QImage::Format format, bool debugFile, bool rotate,
                                          double angle, bool mirrorLeftRight, bool mirrorTopBottom)
{
    if (count <= 0)
        return {};
    int usable = count;
    if (usable > frames.size()) {
        qWarning() << "gifToBin: asked for" << count << "frames of" << frames.size();
        usable = int(frames.size());
    }
    QByteArray result;
    if (usable > 0) {
        const QImage &first = frames.at(0);
        // This is only an estimate from the first frame before turning, and appending can still
        // grow the array. Ten frames of 100 × 50 in RGB16 reserve 100000 bytes.
        result.reserve(qsizetype(first.width()) * first.height() * bytesPerPixel(format) * usable);
    }
    for (int i = 0; i < usable; ++i)
        result += imageToBin(frames.at(i), format, rotate, angle, mirrorLeftRight, mirrorTopBottom);

    // Each call replaces the previous dump beside the application; if the file cannot be opened,
    // the result is returned all the same.
    if (debugFile) {
        QFile file(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tmpGifBin.bin")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(result);
    }
    return result;
}

// The incoming count is not used: it is overwritten with the number of decoded frames, so all of
// them are converted. A missing file leaves it untouched, and a file without frames sets it to 0
// and gives an empty array.
QByteArray DataFormatConversion::gifToBin(const QString &path, int &count, QImage::Format format,
                                          bool debugFile, bool rotate, double angle,
                                          bool mirrorLeftRight, bool mirrorTopBottom)
{
    if (!QFile::exists(path))
        return {};
    const GifInfo info = GIFTool::decodeGifInRealTime(path);
    count = int(info.frames.size());
    return gifToBin(info.frames, count, format, debugFile, rotate, angle, mirrorLeftRight,
                    mirrorTopBottom);
}

// Packs the channels as 0xRRGGBB and drops alpha: red 1, green 2, blue 3 gives 65536 + 512 + 3 =
// 66051.
int DataFormatConversion::QColorToInt(const QColor &color)
{
    return color.red() * 65536 + color.green() * 256 + color.blue();
}

// Reverses QColorToInt, so 66051 gives 1, 2, 3 again. Bits above the lowest 24 are masked away and
// the colour is opaque.
QColor DataFormatConversion::IntToQColor(int value)
{
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

QByteArray DataFormatConversion::convertDataToBinaryFormat(QColor &color)
{
    return streamOut(color);
}
QByteArray DataFormatConversion::convertDataToBinaryFormat(QString &text)
{
    return streamOut(text);
}
QByteArray DataFormatConversion::convertDataToBinaryFormat(QList<quint8> &list)
{
    return streamOut(list);
}
// The stream writes a 4-byte element count and then each number high byte first, so a list holding
// only 1 becomes 00 00 00 01 00 01.
QByteArray DataFormatConversion::convertDataToBinaryFormat(QList<quint16> &list)
{
    return streamOut(list);
}
QByteArray DataFormatConversion::convertDataToBinaryFormat(const QImage &image)
{
    return streamOut(image);
}
QColor DataFormatConversion::convertBinaryFormatToQColor(QByteArray &bytes)
{
    return streamIn<QColor>(bytes);
}
QString DataFormatConversion::convertBinaryFormatToQString(QByteArray &bytes)
{
    return streamIn<QString>(bytes);
}

QList<quint8> DataFormatConversion::convertBinaryFormatToQList_U8(QByteArray &bytes)
{
    return streamIn<QList<quint8>>(bytes);
}

QList<quint16> DataFormatConversion::convertBinaryFormatToQList_U16(QByteArray &bytes)
{
    return streamIn<QList<quint16>>(bytes);
}

QImage DataFormatConversion::convertBinaryFormatToQImage(QByteArray &bytes)
{
    return streamIn<QImage>(bytes);
}

// Unlike the QBuffer variant, this takes no format or quality, and its bytes are meant for
// QByteArrayToQPixmapUseQDataStream rather than for an image reader.
QByteArray DataFormatConversion::QPixmapToQByteArrayUseQDataStream(const QPixmap &pixmap,
                                                                   bool rotate, qreal angle)
{
    if (pixmap.isNull())
        return {};
    return streamOut(prepared(pixmap, rotate, angle));
}

QPixmap DataFormatConversion::QByteArrayToQPixmapUseQDataStream(QByteArray &bytes)
{
    return streamIn<QPixmap>(bytes);
}
