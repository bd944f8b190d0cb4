#pragma once

#include <QRect>
#include <QSize>
#include <QString>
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
    // Memory of all composited frames of one file together (4 bytes per
    // pixel): a few kilobytes of one-pixel frames on a large screen would
    // otherwise claim a whole screen each.
    qint64 maxDecodedBytes = qint64(256) * 1024 * 1024;

    // True when one more frame of a width x height screen still fits after
    // framesSoFar frames.
    [[nodiscard]] bool allowsAnotherFrame(int framesSoFar, int width, int height) const
    {
        if (framesSoFar + 1 > maxFrames)
            return false;
        const qint64 frameBytes = qint64(width) * height * 4;
        return frameBytes * (framesSoFar + 1) <= maxDecodedBytes;
    }

    [[nodiscard]] bool allowsScreen(int width, int height) const
    {
        return width > 0 && height > 0 && qint64(width) * height <= maxScreenPixels;
    }

    // Why a logical screen is refused; empty when it is allowed.
    [[nodiscard]] QString screenProblem(int width, int height) const
    {
        if (allowsScreen(width, height))
            return {};
        return QStringLiteral("logical screen %1 x %2 is empty or too large")
            .arg(width)
            .arg(height);
    }

    [[nodiscard]] static bool insideScreen(const QRect &frame, const QSize &screen)
    {
        return frame.x() >= 0 && frame.y() >= 0 && frame.width() > 0 && frame.height() > 0 &&
               qint64(frame.x()) + frame.width() <= screen.width() &&
               qint64(frame.y()) + frame.height() <= screen.height();
    }

    // Why frame number `frame` (counted from 0) must not be decoded: it is
    // empty or not inside the screen, it has no colour map, or it is one
    // frame too many for the limits. Empty when it may be decoded.
    [[nodiscard]] QString frameProblem(int frame, const QRect &rect, const QSize &screen,
                                       bool hasColorMap) const
    {
        if (!insideScreen(rect, screen))
            return QStringLiteral("frame %1 (%2,%3 %4 x %5) is empty or outside the %6 x %7 screen")
                .arg(frame)
                .arg(rect.x())
                .arg(rect.y())
                .arg(rect.width())
                .arg(rect.height())
                .arg(screen.width())
                .arg(screen.height());
        if (!hasColorMap)
            return QStringLiteral("frame %1 has no colour map").arg(frame);
        if (!allowsAnotherFrame(frame, screen.width(), screen.height()))
            return QStringLiteral("more than %1 frames of %2 x %3 exceed the decoding limits")
                .arg(frame)
                .arg(screen.width())
                .arg(screen.height());
        return {};
    }
};
