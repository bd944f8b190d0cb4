#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>

// A 277-byte PNG: a whole 8 x 8 picture whose header reads well, with a tEXt
// chunk before its end chunk that declares 1,224,736,805 bytes of text.
// Decoded as it is, the reader allocates and fills that much before it fails.
// Of another size it is as small as its picture data allows.
inline QByteArray hostilePng(quint32 declared = 1224736805U, const QSize &size = QSize(8, 8))
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray whole;
    QBuffer buffer(&whole);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QByteArray end = whole.right(12); // the IEND chunk
    QByteArray bytes = whole.left(whole.size() - 12);
    char length[4];
    qToBigEndian<quint32>(declared, length);
    bytes.append(length, 4);
    bytes.append("tEXtComment", 11);
    bytes.append('\0');
    bytes.append(end);
    bytes.append(QByteArray(qMax<qsizetype>(0, 277 - bytes.size()), 'x'));
    return bytes;
}

// The PNG as the one entry of an icon: a 6-byte header and a 16-byte entry
// (8 x 8 pixels, 32 bits) pointing at the PNG right behind them; an ICO, or a
// CUR for type 2. Around the hostile PNG, a 299-byte ICO that no longer
// begins as a PNG.
inline QByteArray iconAround(const QByteArray &png, quint16 type = 1)
{
    QByteArray icon(6 + 16, '\0');
    qToLittleEndian<quint16>(type, icon.data() + 2);
    qToLittleEndian<quint16>(1, icon.data() + 4);
    icon[6] = 8;
    icon[7] = 8;
    qToLittleEndian<quint16>(1, icon.data() + 10);
    qToLittleEndian<quint16>(32, icon.data() + 12);
    qToLittleEndian<quint32>(quint32(png.size()), icon.data() + 14);
    qToLittleEndian<quint32>(22, icon.data() + 18);
    return icon + png;
}

inline QByteArray hostileIcon()
{
    return iconAround(hostilePng());
}

// The PNG as the one element ("ic07") of an ICNS file.
inline QByteArray icnsAround(const QByteArray &png)
{
    QByteArray element("ic07....", 8);
    qToBigEndian<quint32>(quint32(8 + png.size()), element.data() + 4);
    QByteArray icns("icns....", 8);
    qToBigEndian<quint32>(quint32(8 + element.size() + png.size()), icns.data() + 4);
    return icns + element + png;
}
