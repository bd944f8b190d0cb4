#include "picturechunks.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <climits>

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr qint64 kSignatureSize = 8;
// Length and type before the data, the CRC after it.
constexpr qint64 kChunkHeaderSize = 8;
constexpr qint64 kChunkFrameSize = 12;
constexpr quint32 kMaxChunkLength = 0x7fffffffU;

// ICO and CUR: a 6-byte header (reserved 0, type 1 or 2, entry count) and
// 16 bytes per entry, the entry's byte count and offset at 8 and 12 (little
// endian).
constexpr qint64 kIconHeaderSize = 6;
constexpr qint64 kIconEntrySize = 16;
// ICNS: "icns" and the file's length, then elements of a type, a length that
// counts their own 8 header bytes, and data (big endian); the data of some
// is a whole icon file again.
constexpr qint64 kIcnsHeaderSize = 8;
constexpr int kIcnsMaxDepth = 4;

struct Walk
{
    QIODevice *device = nullptr;
    qint64 total = 0;
    QString reason;
    QSize largest;
};

QByteArray readAt(Walk &walk, qint64 offset, qint64 size)
{
    if (offset < 0 || offset >= walk.total || !walk.device->seek(offset))
        return {};
    return walk.device->read(qMin(size, walk.total - offset));
}

bool startsAsPng(Walk &walk, qint64 offset)
{
    return readAt(walk, offset, kSignatureSize) ==
           QByteArray::fromRawData(kPngSignature, kSignatureSize);
}

void noteSize(Walk &walk, quint32 width, quint32 height)
{
    const qint64 pixels = qint64(width) * height;
    const qint64 largest = qint64(walk.largest.width()) * walk.largest.height();
    if (!walk.largest.isValid() || pixels > largest) {
        // Dimensions beyond int: as large as a size can say.
        walk.largest =
            QSize(int(qMin<quint32>(width, INT_MAX)), int(qMin<quint32>(height, INT_MAX)));
    }
}

// The chunks of the PNG in [start, end) of the data, its signature at start.
bool pngFits(Walk &walk, qint64 start, qint64 end)
{
    qint64 offset = start + kSignatureSize;
    while (offset + kChunkHeaderSize <= end) {
        const QByteArray header = readAt(walk, offset, kChunkHeaderSize);
        if (header.size() != kChunkHeaderSize)
            break;
        const quint32 length = qFromBigEndian<quint32>(header.constData());
        const QByteArray type = header.mid(4, 4);
        const qint64 present = end - offset - kChunkFrameSize;
        if (length > kMaxChunkLength || qint64(length) > present) {
            walk.reason = QStringLiteral("its %1 chunk declares %2 bytes where %3 are left")
                              .arg(QString::fromLatin1(type))
                              .arg(length)
                              .arg(qMax<qint64>(0, present));
            return false;
        }
        if (type == "IHDR" && length >= 8) {
            const QByteArray size = readAt(walk, offset + kChunkHeaderSize, 8);
            if (size.size() == 8)
                noteSize(walk, qFromBigEndian<quint32>(size.constData()),
                         qFromBigEndian<quint32>(size.constData() + 4));
        }
        if (type == "IEND")
            break;
        offset += kChunkFrameSize + qint64(length);
    }
    return true;
}

// Every entry of an ICO or CUR file that holds a PNG; an entry is decoded
// from its own bytes (at most what the file holds after its offset).
bool iconFits(Walk &walk)
{
    const QByteArray header = readAt(walk, 0, kIconHeaderSize);
    const quint16 count = qFromLittleEndian<quint16>(header.constData() + 4);
    for (quint16 index = 0; index < count; ++index) {
        const qint64 at = kIconHeaderSize + kIconEntrySize * index;
        const QByteArray entry = readAt(walk, at, kIconEntrySize);
        if (entry.size() != kIconEntrySize)
            break;
        const int width = quint8(entry.at(0)) == 0 ? 256 : quint8(entry.at(0));
        const int height = quint8(entry.at(1)) == 0 ? 256 : quint8(entry.at(1));
        noteSize(walk, quint32(width), quint32(height));
        const qint64 bytes = qFromLittleEndian<quint32>(entry.constData() + 8);
        const qint64 offset = qFromLittleEndian<quint32>(entry.constData() + 12);
        if (offset >= walk.total || !startsAsPng(walk, offset))
            continue;
        if (!pngFits(walk, offset, offset + qMin(bytes, walk.total - offset))) {
            walk.reason =
                QStringLiteral("the PNG of its icon entry %1: %2").arg(index + 1).arg(walk.reason);
            return false;
        }
    }
    return true;
}

// Every element of an ICNS file in [start, end) that holds a PNG, or an
// ICNS file of its own.
bool icnsFits(Walk &walk, qint64 start, qint64 end, int depth)
{
    const QByteArray header = readAt(walk, start, kIcnsHeaderSize);
    if (header.size() != kIcnsHeaderSize)
        return true;
    end = qMin(end, start + qint64(qFromBigEndian<quint32>(header.constData() + 4)));
    qint64 offset = start + kIcnsHeaderSize;
    while (offset + kIcnsHeaderSize <= end) {
        const QByteArray element = readAt(walk, offset, kIcnsHeaderSize);
        const qint64 length = qFromBigEndian<quint32>(element.constData() + 4);
        if (element.size() != kIcnsHeaderSize || length < kIcnsHeaderSize)
            break;
        const qint64 data = offset + kIcnsHeaderSize;
        const qint64 dataEnd = qMin(end, offset + length);
        const QString name = QString::fromLatin1(element.left(4));
        if (startsAsPng(walk, data) && !pngFits(walk, data, dataEnd)) {
            walk.reason =
                QStringLiteral("the PNG of its icon element \"%1\": %2").arg(name, walk.reason);
            return false;
        }
        if (depth < kIcnsMaxDepth && readAt(walk, data, 4) == "icns" &&
            !icnsFits(walk, data, dataEnd, depth + 1)) {
            walk.reason = QStringLiteral("its icon element \"%1\": %2").arg(name, walk.reason);
            return false;
        }
        offset += length;
    }
    return true;
}

bool isIcon(const QByteArray &head)
{
    return head.size() >= int(kIconHeaderSize) && head.at(0) == 0 && head.at(1) == 0 &&
           (head.at(2) == 1 || head.at(2) == 2) && head.at(3) == 0;
}

} // namespace

bool PictureChunks::fitTheirData(QIODevice *device, QString *reason, QSize *largest)
{
    if (largest)
        *largest = QSize();
    if (!device)
        return true;
    if (!device->isOpen() && !device->open(QIODevice::ReadOnly))
        return true; // nothing to decode either
    if (device->isSequential())
        return true;
    const qint64 kept = device->pos();
    Walk walk;
    walk.device = device;
    walk.total = device->size();
    const QByteArray head = readAt(walk, 0, kSignatureSize);
    bool fits = true;
    if (head == QByteArray::fromRawData(kPngSignature, kSignatureSize))
        fits = pngFits(walk, 0, walk.total);
    else if (isIcon(head))
        fits = iconFits(walk);
    else if (head.startsWith("icns"))
        fits = icnsFits(walk, 0, walk.total, 0);
    device->seek(kept);
    if (!fits && reason)
        *reason = walk.reason;
    if (largest)
        *largest = walk.largest;
    return fits;
}

bool PictureChunks::fileFits(const QString &path, QString *reason)
{
    QFile file(path);
    return fitTheirData(&file, reason);
}
