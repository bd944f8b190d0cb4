/*
 * Decides from a picture's bytes whether Qt may decode it, and decodes it for callers that want
 * the whole image. The format is recognised first, then the declared chunk lengths are compared
 * with the data, then the pixel count with the caller's limit. Only a reader that passed all
 * three, and is pinned to the recognised format, reaches read(). Callers that scale run the
 * admission themselves and read afterwards.
 */
#include "picturegate.h"

#include "picturechunks.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QIODevice>
#include <QImageReader>

#include <mutex>

namespace {

// The first bytes the formats read here begin with (SVG: its first markup
// after blanks and a byte-order mark).
constexpr qint64 kHeadSize = 64;

// Computed in 64 bits because the product of two int sides can overflow int. An invalid size
// counts as 0 and so loses every comparison.
qint64 pixelsOf(const QSize &size)
{
    return size.isValid() ? qint64(size.width()) * size.height() : 0;
}

bool startsAsMarkup(const QByteArray &head)
{
    // Skips a three-byte UTF-8 mark, then blanks. Markup that starts beyond the bytes in head is
    // not recognised.
    qsizetype at = head.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (at < head.size() && (head.at(at) == ' ' || head.at(at) == '\t' || head.at(at) == '\r' ||
                                head.at(at) == '\n'))
        ++at;
    return at < head.size() && head.at(at) == '<';
}

// An ICNS file without a PNG entry holds only pictures of fixed sizes, the
// largest of them this large.
constexpr int kLargestIcnsSide = 1024;

} // namespace

QByteArray PictureGate::formatOf(QIODevice *device)
{
    // A closed device is opened here and stays open. A sequential one is turned away because the
    // seek back to its old position would not work.
    if (!device || (!device->isOpen() && !device->open(QIODevice::ReadOnly)) ||
        device->isSequential())
        return {};
    const qint64 kept = device->pos();
    QByteArray head;
    if (device->seek(0))
        head = device->read(kHeadSize);
    device->seek(kept);
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (head.startsWith("\xff\xd8\xff"))
        return QByteArrayLiteral("jpeg");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    if (head.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return QByteArrayLiteral("webp");
    // The length is passed explicitly since the signature contains zero bytes, at which a plain
    // literal would end.
    if (head.startsWith(QByteArrayView("\0\0\1\0", 4)))
        return QByteArrayLiteral("ico");
    if (head.startsWith(QByteArrayView("\0\0\2\0", 4)))
        return QByteArrayLiteral("cur");
    if (head.startsWith("icns"))
        return QByteArrayLiteral("icns");
    if (head.startsWith(QByteArrayView("II*\0", 4)) || head.startsWith(QByteArrayView("MM\0*", 4)))
        return QByteArrayLiteral("tiff");
    if (head.startsWith("/* XPM"))
        return QByteArrayLiteral("xpm");
    if (startsAsMarkup(head))
        return QByteArrayLiteral("svg");
    return {};
}

void PictureGate::boundReaders()
{
    static std::once_flag once;
    // The limit is in megabytes: 8192 x 8192 pixels at 4 bytes each give 256.
    std::call_once(once,
                   [] { QImageReader::setAllocationLimit(int(MaxPixels * 4 / (1024 * 1024))); });
}

// The order matters: the chunk check must pass before reader.size() lets Qt's reader touch the
// data, and the format must be set before that call too. *size is written only on success, *reason
// only on refusal.
bool PictureGate::admit(QImageReader &reader, qint64 maxPixels, Scaling scaling, QString *reason,
                        QSize *size)
{
    boundReaders();
    const auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    QIODevice *device = reader.device();
    if (!device)
        return refuse(QStringLiteral("there is nothing to read"));
    if (!device->isOpen() && !device->open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("it cannot be opened (%1)").arg(device->errorString()));
    if (device->isSequential())
        return refuse(QStringLiteral("its bytes cannot be checked before they are decoded"));
    const QByteArray format = formatOf(device);
    if (format.isEmpty())
        return refuse(QStringLiteral("its bytes are in no picture format read here"));
    QString chunks;
    QSize declared;
    if (!PictureChunks::fitTheirData(device, &chunks, &declared))
        return refuse(chunks);
    // The reader decodes what was checked, whatever a file's name says.
    reader.setAutoDetectImageFormat(false);
    reader.setFormat(format);
    // A PNG's size is its header's, read above; a reader would read every
    // chunk before the picture data to tell it.
    QSize natural = format == "png" ? declared : reader.size();
    // An icon can hold an entry larger than the size its reader reports, so the larger of the two
    // is held against the limit. An invalid declared size counts 0 pixels and changes nothing.
    if (pixelsOf(declared) > pixelsOf(natural))
        natural = declared;
    if (!natural.isValid() && format == "icns")
        natural = QSize(kLargestIcnsSide, kLargestIcnsSide);
    if (!natural.isValid() || natural.isEmpty())
        return refuse(QStringLiteral("its %1 reader tells no size before decoding")
                          .arg(QString::fromLatin1(format)));
    // Sides are rounded up to whole eighths. A 16000 x 12000 JPEG has 192,000,000 pixels, over
    // MaxPixels, but counts as 2000 x 1500 = 3,000,000 when Reduced. An SVG counts 0 then, so its
    // natural size never refuses it.
    qint64 decoded = pixelsOf(natural);
    if (scaling == Scaling::Reduced && format == "jpeg")
        decoded = qint64((natural.width() + 7) / 8) * ((natural.height() + 7) / 8);
    else if (scaling == Scaling::Reduced && format == "svg")
        decoded = 0;
    if (decoded > maxPixels)
        return refuse(QStringLiteral("it has %1 x %2 pixels, more than the %3 a picture here may "
                                     "have")
                          .arg(natural.width())
                          .arg(natural.height())
                          .arg(maxPixels));
    if (size)
        *size = natural;
    return true;
}

namespace {

QImage readAdmitted(QImageReader &reader, qint64 maxPixels, QString *reason)
{
    if (!PictureGate::admit(reader, maxPixels, PictureGate::Scaling::Whole, reason))
        return {};
    // Admission does not prove that the data decodes, so a null image still has to be reported,
    // here with the reader's own error.
    const QImage image = reader.read();
    if (image.isNull() && reason)
        *reason = reader.errorString();
    return image;
}

} // namespace

QImage PictureGate::readFile(const QString &path, qint64 maxPixels, QString *reason)
{
    QImageReader reader(path);
    return readAdmitted(reader, maxPixels, reason);
}

QImage PictureGate::readBytes(const QByteArray &bytes, qint64 maxPixels, QString *reason)
{
    // Declared before the reader, so it is destroyed after it; the reader only borrows the
    // pointer.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readAdmitted(reader, maxPixels, reason);
}
