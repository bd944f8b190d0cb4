#pragma once

#include <QImage>
#include <QRect>

// Draws the frames of a GIF one after another onto a canvas of the logical
// screen's size and applies each frame's disposal method before the next one,
// so every result is the whole picture as it is shown at that frame.
//
// Every result is a picture of its own. Their pixels are taken from blocks of
// memory shared by many pictures, and blocks no picture uses any more are kept
// (a few) for the next GIF: a GIF of many small frames then neither pages in
// fresh memory frame by frame nor copies through the heap.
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
    ~GifCompositor();
    Q_DISABLE_COPY_MOVE(GifCompositor)

    // Draws one frame and returns the canvas as it now stands (shared copy).
    // A frame whose rectangle is not inside the canvas leaves it unchanged.
    [[nodiscard]] QImage compose(const Frame &frame);

private:
    struct Block;
    // A new picture of the canvas's size, with undefined pixels.
    QImage newPicture();

    const int m_width;
    const int m_height;
    QImage m_canvas; // the last result; never written once handed out
    QRgb m_background;
    QRect m_previousRect;
    int m_previousDisposal = DisposalNone;
    QImage m_beforePrevious;  // canvas before the previous frame, for DisposalPrevious
    Block *m_block = nullptr; // where the next pictures are taken from
};
