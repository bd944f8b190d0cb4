#pragma once

#include <QByteArray>
#include <QImage>

// Baseline JPEG of a key image, written straight through libjpeg from the
// image's own pixels (no copy into another pixel format), with one compressor
// per thread kept between images. The stream is the one Qt's JPEG writer
// makes of the same pixels at the same quality (4:2:0, standard tables,
// the image's density), without the image's text and colour profile, which
// the pad does not use and which would take bytes from the picture.
class ZRKeyJpegEncoder
{
public:
    ZRKeyJpegEncoder() = delete;

    // quality 0 ... 100; the picture turned clockwise by quarterTurns
    // quarters of a turn as its lines are read (no turned copy). Images of
    // other formats than RGB32, ARGB32 and ARGB32_Premultiplied (the alpha
    // byte is ignored, as Qt's writer does) go through Qt's writer. Empty
    // bytes, with the reason logged, when the image cannot be encoded.
    static QByteArray encode(const QImage &image, int quality, int quarterTurns = 0);
};
