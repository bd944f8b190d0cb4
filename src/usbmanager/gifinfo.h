#pragma once

#include <QImage>
#include <QList>
#include <QMetaType>

// A decoded GIF picture: the logical screen, one frame period, the loop count
// and every frame as the whole screen after that frame was drawn.
struct GifInfo
{
    int width = 0;        // logical screen width
    int height = 0;       // logical screen height
    int interval = 0;     // frame period in milliseconds
    int colorCount = 0;   // 2 to the power of the screen's colour resolution
    int loopCount = 0;    // NETSCAPE2.0 repeat count, 0 when absent
    QList<QImage> frames; // QImage::Format_RGB32, width x height each
    // Each frame's own delay in milliseconds as the file gives it (0 when the
    // frame has none); filled by the whole-file decoder.
    QList<int> delays;
};

Q_DECLARE_METATYPE(GifInfo)
