#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QList>
#include <QPoint>
#include <QRawFont>
#include <QString>
#include <QStringList>

// Outlined key titles placed from glyph masks drawn once (per font, glyph and
// 1/64-pixel position, and per pair of neighbours that share pixels) and
// blended straight into the key image, one pass over the title's pixels: no
// painter, no layer images. GUI thread (fonts).
class ZRKeyTitleGlyphs
{
public:
    ZRKeyTitleGlyphs() = delete;

    // One line of a title shaped once, its glyphs relative to the pen
    // position on the base line.
    struct Glyph
    {
        int face = -1; // the font in the table of fonts drawn
        quint32 index = 0;
        QPointF position;
    };
    struct Line
    {
        QList<Glyph> glyphs;
        int advance = 0; // as QFontMetrics::horizontalAdvance gives it
        // Every glyph's box well inside the ascent and descent of the
        // metrics: QFontMetrics::boundingRect then gives the same height to
        // every such line of one font (its ascent and descent).
        bool inkInside = false;
        QRawFont font; // the font of every glyph, when they share one
    };

    // The lines shaped as QPainterPath::addText lays them out; false when a
    // line needs the whole path (right-to-left text).
    static bool shape(const QFont &font, const QFontMetrics &metrics, const QStringList &texts,
                      QList<Line> &lines);
    // The lines drawn with their pens at origins over device: the outline in
    // the inverse colour first, then the letters in color, each blended as a
    // layer drawn over it (into the pixels of an RGB32 or
    // ARGB32_Premultiplied image, by a painter on other devices).
    // False, with nothing drawn, when three glyphs or two that are not
    // neighbours share a pixel: such a title is drawn as one path.
    static bool draw(QPaintDevice &device, const QList<Line> &lines, const QList<QPoint> &origins,
                     const QColor &color);

private:
    static bool shapeLine(const QFont &font, const QFontMetrics &metrics, const QString &text,
                          Line &line);
};
