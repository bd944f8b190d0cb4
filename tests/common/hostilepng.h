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
