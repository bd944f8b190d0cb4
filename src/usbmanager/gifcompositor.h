#pragma once

#include <QImage>
#include <QRect>

// Draws the frames of a GIF one after another onto a canvas of the logical
// screen's size and applies each frame's disposal method before the next one,
// so every result is the whole picture as it is shown at that frame.
class GifCompositor
{
public:
    // GIF disposal methods (graphics control block).
    enum Disposal {
        DisposalNone = 0,
        DisposalKeep = 1,
        DisposalBackground = 2,
        DisposalPrevious = 3
    };

    struct Frame
    {
        QRect rect; // must lie inside the canvas
        const uchar *indexes =
            nullptr; // rect.width() x rect.height() colour indexes, row after row
        const uchar *colorMap = nullptr; // colorCount entries of red, green, blue
        int colorCount = 0;
        int transparentIndex = -1; // -1: no transparent colour
        int disposal = DisposalNone;
    };

    // Pixels no frame has painted yet, and areas a frame disposes to the
    // background, take the background colour.
    GifCompositor(int width, int height, QRgb background);

    // Draws one frame and returns the canvas as it now stands (shared copy).
    // A frame whose rectangle is not inside the canvas leaves it unchanged.
    [[nodiscard]] QImage compose(const Frame &frame);

private:
    void disposePreviousFrame();

    QImage m_canvas;
    QRgb m_background;
    QRect m_previousRect;
    int m_previousDisposal = DisposalNone;
    QImage m_beforePrevious; // canvas before the previous frame, for DisposalPrevious
};
