#pragma once

#include <QByteArray>

// Expected frames for the frame tests, written as literal bytes.
namespace FrameBytes {

// One frame: the bytes of the hex prefix, then zeros up to the frame length.
inline QByteArray frameOf(const QByteArray &hexPrefix, int frameLength)
{
    QByteArray frame = QByteArray::fromHex(hexPrefix);
    frame.append(QByteArray(frameLength - frame.size(), '\0'));
    return frame;
}

// The output report of a frame: report id 0 in front.
inline QByteArray reportOf(const QByteArray &frame)
{
    return QByteArray(1, '\0') + frame;
}

} // namespace FrameBytes
