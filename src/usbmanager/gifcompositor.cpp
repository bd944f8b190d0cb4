#include "gifcompositor.h"

#include <array>

GifCompositor::GifCompositor(int width, int height, QRgb background)
    : m_canvas(width, height, QImage::Format_RGB32), m_background(background | 0xFF000000u)
{
    m_canvas.fill(m_background);
}

void GifCompositor::disposePreviousFrame()
{
    switch (m_previousDisposal) {
    case DisposalBackground:
        for (int y = m_previousRect.top(); y <= m_previousRect.bottom(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(m_canvas.scanLine(y));
            std::fill(row + m_previousRect.left(),
                      row + m_previousRect.left() + m_previousRect.width(), m_background);
        }
        break;
    case DisposalPrevious:
        if (!m_beforePrevious.isNull())
            m_canvas = m_beforePrevious;
        break;
    default:
        break;
    }
    m_previousDisposal = DisposalNone;
    m_beforePrevious = QImage();
}

QImage GifCompositor::compose(const Frame &frame)
{
    disposePreviousFrame();
    if (!m_canvas.rect().contains(frame.rect) || frame.rect.isEmpty() || !frame.indexes)
        return m_canvas;

    if (frame.disposal == DisposalPrevious)
        m_beforePrevious = m_canvas; // shared; the drawing below detaches the canvas

    // Indexes beyond the colour map have no colour of their own: they show black.
    std::array<QRgb, 256> palette;
    palette.fill(0xFF000000u);
    const int count = frame.colorMap ? qBound(0, frame.colorCount, 256) : 0;
    for (int i = 0; i < count; ++i) {
        const uchar *c = frame.colorMap + 3 * i;
        palette[i] = qRgb(c[0], c[1], c[2]);
    }

    const int transparent = frame.transparentIndex;
    const int w = frame.rect.width();
    for (int y = 0; y < frame.rect.height(); ++y) {
        const uchar *src = frame.indexes + qsizetype(y) * w;
        auto *dst =
            reinterpret_cast<QRgb *>(m_canvas.scanLine(frame.rect.top() + y)) + frame.rect.left();
        if (transparent < 0) {
            for (int x = 0; x < w; ++x)
                dst[x] = palette[src[x]];
        } else {
            for (int x = 0; x < w; ++x) {
                if (src[x] != transparent)
                    dst[x] = palette[src[x]];
            }
        }
    }

    m_previousRect = frame.rect;
    m_previousDisposal = frame.disposal;
    return m_canvas;
}
