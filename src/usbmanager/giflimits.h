#pragma once

#include <QtGlobal>

// Bounds a GIF file must respect before the decoder allocates anything for it.
// A GIF is outside input: its header can claim a 65535 x 65535 screen or
// thousands of frames in a few hundred bytes, and every decoded frame is kept
// as a full RGB32 screen.
struct GifLimits
{
    qint64 maxFileBytes = qint64(256) * 1024 * 1024;
    qint64 maxScreenPixels = qint64(4096) * 4096;
    int maxFrames = 4096;
    // Memory of all composited frames together (4 bytes per pixel).
    qint64 maxDecodedBytes = qint64(1024) * 1024 * 1024;

    // True when one more frame of a width x height screen still fits after
    // framesSoFar frames.
    bool allowsAnotherFrame(int framesSoFar, int width, int height) const
    {
        if (framesSoFar + 1 > maxFrames)
            return false;
        const qint64 frameBytes = qint64(width) * height * 4;
        return frameBytes * (framesSoFar + 1) <= maxDecodedBytes;
    }

    bool allowsScreen(int width, int height) const
    {
        return width > 0 && height > 0 && qint64(width) * height <= maxScreenPixels;
    }
};
