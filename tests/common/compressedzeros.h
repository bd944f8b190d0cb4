#pragma once

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

// A compressed payload as qCompress lays it out (the size it announces, big
// endian, then a zlib stream) whose stream inflates to `zeros` zero bytes,
// made a piece at a time so that the zeros are never in memory at once.
inline QByteArray compressedZeros(quint32 announced, qint64 zeros)
{
    QByteArray payload(4, '\0');
    qToBigEndian<quint32>(announced, payload.data());
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK)
        return {};
    const QByteArray piece(1 << 20, '\0');
    QByteArray out(1 << 16, Qt::Uninitialized);
    for (qint64 left = zeros; left >= 0; left -= piece.size()) {
        const bool last = left <= piece.size();
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
        stream.avail_in = uInt(last ? left : piece.size());
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            payload.append(out.constData(), out.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&stream);
    return payload;
}
