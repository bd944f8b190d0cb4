#include "picturechunks.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr qint64 kSignatureSize = 8;
// Length and type before the data, the CRC after it.
constexpr qint64 kChunkHeaderSize = 8;
constexpr qint64 kChunkFrameSize = 12;
constexpr quint32 kMaxChunkLength = 0x7fffffffU;

} // namespace

bool PictureChunks::fitTheirData(QIODevice *device, QString *reason)
{
    if (!device)
        return true;
    if (!device->isOpen() && !device->open(QIODevice::ReadOnly))
        return true; // nothing to decode either
    if (device->isSequential())
        return true;
    const qint64 kept = device->pos();
    const qint64 total = device->size();
    if (!device->seek(0) ||
        device->read(kSignatureSize) != QByteArray::fromRawData(kPngSignature, kSignatureSize)) {
        device->seek(kept);
        return true;
    }
    bool fits = true;
    qint64 offset = kSignatureSize;
    while (offset + kChunkHeaderSize <= total) {
        if (!device->seek(offset))
            break;
        const QByteArray header = device->read(kChunkHeaderSize);
        if (header.size() != kChunkHeaderSize)
            break;
        const quint32 length = qFromBigEndian<quint32>(header.constData());
        const QByteArray type = header.mid(4, 4);
        const qint64 present = total - offset - kChunkFrameSize;
        if (length > kMaxChunkLength || qint64(length) > present) {
            if (reason)
                *reason = QStringLiteral("its %1 chunk declares %2 bytes where %3 are left")
                              .arg(QString::fromLatin1(type))
                              .arg(length)
                              .arg(qMax<qint64>(0, present));
            fits = false;
            break;
        }
        if (type == "IEND")
            break;
        offset += kChunkFrameSize + qint64(length);
    }
    device->seek(kept);
    return fits;
}

bool PictureChunks::fileFits(const QString &path, QString *reason)
{
    QFile file(path);
    return fitTheirData(&file, reason);
}
