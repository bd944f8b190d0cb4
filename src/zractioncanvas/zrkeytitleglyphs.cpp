#include "zrkeytitleglyphs.h"

#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <QtMath>

#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The coverage of a glyph's two layers, drawn once per font, glyph and
// sub-pixel position (in 1/64 pixel, as text is laid out): the outline (the
// glyph's outline path stroked two pixels wide) and the letter (the path
// filled and traced with a hairline), as alpha masks placed by their offset
// from the glyph's whole-pixel position. A title is then placed from its
// glyphs: a new title costs no outline loading, stroking or filling for
// glyphs drawn before, and a glyph moved by whole pixels rasterises as it
// would in place, so the result is the outline path of the title's layout.
// Two neighbouring glyphs that share pixels are drawn as a pair as well (the
// same layer of the two paths together), for the shared pixels, where the
// coverage of each alone does not tell that of both: only the layer that
// shares pixels (outlines often do, letters seldom). A pair's layer is drawn
// over the whole box of the two: drawn over fewer pixels, a path's coverage
// differs by a step at some pixels.

namespace {

struct GlyphMasks
{
    QImage outline; // Format_Alpha8
    QImage letter;  // Format_Alpha8
    QPoint offset;
};

// A glyph's outline path at the pen position (0, 0) and its box, loaded once.
struct GlyphShape
{
    QPainterPath path;
    QRectF bounds;
};

// The layers of a glyph's masks.
enum MaskLayers : int {
    OutlineLayer = 1,
    LetterLayer = 2,
    BothLayers = OutlineLayer | LetterLayer,
};

// One glyph (both layers), or one layer of two neighbours drawn together, at
// a sub-pixel position.
struct MaskKey
{
    int face = -1;
    quint32 glyph = 0;
    int phaseX = 0; // 1/64 pixel
    int phaseY = 0;
    bool pair = false;
    quint32 second = 0;
    int relativeX = 0; // the second glyph from the first, 1/64 pixel
    int relativeY = 0;
    int layers = BothLayers;

    friend bool operator==(const MaskKey &a, const MaskKey &b)
    {
        return a.face == b.face && a.glyph == b.glyph && a.phaseX == b.phaseX &&
               a.phaseY == b.phaseY && a.pair == b.pair && a.second == b.second &&
               a.relativeX == b.relativeX && a.relativeY == b.relativeY && a.layers == b.layers;
    }
    friend size_t qHash(const MaskKey &key, size_t seed = 0)
    {
        return qHashMulti(seed, key.face, key.glyph, key.phaseX, key.phaseY, key.pair, key.second,
                          key.relativeX, key.relativeY, key.layers);
    }
};

// The fonts, glyph shapes and masks drawn so far. A face is a font engine
// (QRawFont compares engines); the table keeps its engine alive, so a face
// number keeps naming the same font. Everything is dropped together when a
// table is full.
struct GlyphTables
{
    QList<QRawFont> faces;
    QHash<quint64, GlyphShape> shapes;
    QHash<MaskKey, GlyphMasks> masks;

    void clearWhenFull()
    {
        if (faces.size() >= 64 || shapes.size() >= 4096 || masks.size() >= 8192) {
            faces.clear();
            shapes.clear();
            masks.clear();
        }
    }
};

GlyphTables &glyphTables()
{
    static GlyphTables tables;
    return tables;
}

int faceOf(const QRawFont &font)
{
    GlyphTables &tables = glyphTables();
    for (qsizetype i = 0; i < tables.faces.size(); ++i) {
        if (tables.faces.at(i) == font)
            return int(i);
    }
    tables.faces.append(font);
    return int(tables.faces.size() - 1);
}

const GlyphShape &glyphShape(int face, quint32 glyph)
{
    GlyphTables &tables = glyphTables();
    const quint64 key = (quint64(quint32(face)) << 32) | glyph;
    auto found = tables.shapes.constFind(key);
    if (found == tables.shapes.constEnd()) {
        const QRawFont &font = tables.faces.at(face);
        found = tables.shapes.insert(key, {font.pathForGlyph(glyph), font.boundingRect(glyph)});
    }
    return *found;
}

int sixtyFourths(qreal value)
{
    return qRound(value * 64);
}

// The layers asked for of the glyphs' paths, over their box.
GlyphMasks drawMasks(int face, const QList<QPair<quint32, QPointF>> &glyphs,
                     int layers = BothLayers)
{
    GlyphMasks masks;
    QPainterPath path;
    for (const auto &[glyph, at] : glyphs)
        path.addPath(glyphShape(face, glyph).path.translated(at));
    if (path.isEmpty())
        return masks;
    const QRect bounds = path.boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2);
    masks.offset = bounds.topLeft();
    const auto layer = [&](bool letter) {
        QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.translate(-bounds.topLeft());
        if (letter) {
            painter.fillPath(path, QBrush(Qt::black));
            painter.setPen(QPen(Qt::black, 0));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        } else {
            painter.strokePath(path, QPen(Qt::black, 2));
        }
        painter.end();
        return image.convertToFormat(QImage::Format_Alpha8);
    };
    if (layers & OutlineLayer)
        masks.outline = layer(false);
    if (layers & LetterLayer)
        masks.letter = layer(true);
    return masks;
}

// A glyph of a title where it is drawn: the whole pixel its position lies
// in and the fraction of a pixel beyond it.
struct PlacedGlyph
{
    const ZRKeyTitleGlyphs::Glyph *glyph = nullptr;
    QPoint whole;
    QPointF phase;
    GlyphMasks masks;
    QPoint at() const { return whole + masks.offset; }
};

// The masks of one glyph, or (second given) the layers asked for of two
// neighbours drawn together, placed from the first glyph's whole pixel.
// Copies share the images.
GlyphMasks masksOf(const PlacedGlyph &first, const PlacedGlyph *second = nullptr,
                   int layers = BothLayers)
{
    MaskKey key;
    key.face = first.glyph->face;
    key.glyph = first.glyph->index;
    key.phaseX = sixtyFourths(first.phase.x());
    key.phaseY = sixtyFourths(first.phase.y());
    QPointF relative;
    if (second) {
        if (second->glyph->face != first.glyph->face)
            return {};
        relative = second->glyph->position - first.glyph->position;
        key.pair = true;
        key.second = second->glyph->index;
        key.relativeX = sixtyFourths(relative.x());
        key.relativeY = sixtyFourths(relative.y());
        key.layers = layers;
    }
    GlyphTables &tables = glyphTables();
    const auto found = tables.masks.constFind(key);
    if (found != tables.masks.constEnd())
        return *found;
    // Not drawn before: the glyph's (or the pair's) paths.
    QList<QPair<quint32, QPointF>> glyphs{{first.glyph->index, first.phase}};
    if (second)
        glyphs.append({second->glyph->index, first.phase + relative});
    GlyphMasks drawn = drawMasks(key.face, glyphs, key.layers);
    if (tables.masks.size() >= 8192)
        tables.masks.clear();
    tables.masks.insert(key, drawn);
    return drawn;
}

// The coverage of one layer of the placed glyphs over area (rows of
// area.width() bytes). A pixel of one glyph takes its coverage; a pixel two
// neighbours share takes theirs drawn together. False when three glyphs, or
// two that are not neighbours, share a pixel.
bool layerCoverage(const QRect &area, const QList<PlacedGlyph> &placed, bool letter,
                   std::vector<uchar> &coverage, std::vector<qint16> &owner)
{
    const qsizetype width = area.width();
    coverage.assign(size_t(width) * size_t(area.height()), 0);
    // Which glyph covers each pixel: -1 none, i glyph i, -2 - i glyphs i - 1 and i.
    owner.resize(coverage.size());
    std::memset(owner.data(), 0xff, owner.size() * sizeof(qint16)); // every entry -1
    QRect before; // the masks of the glyphs before, in the area
    for (qsizetype i = 0; i < placed.size(); ++i) {
        const PlacedGlyph &glyph = placed.at(i);
        const QImage &mask = letter ? glyph.masks.letter : glyph.masks.outline;
        const QPoint at = glyph.at() - area.topLeft();
        const int maskWidth = mask.width();
        const int maskHeight = mask.height();
        const uchar *maskBits = mask.constBits();
        const qsizetype maskStride = mask.bytesPerLine();
        GlyphMasks pair;
        QPoint pairAt;
        const uchar *pairBits = nullptr;
        qsizetype pairStride = 0;
        QSize pairSize;
        for (int y = 0; y < maskHeight; ++y) {
            const uchar *from = maskBits + y * maskStride;
            const qsizetype row = qsizetype(at.y() + y) * width + at.x();
            uchar *to = coverage.data() + row;
            qint16 *owners = owner.data() + row;
            // Columns right of every earlier glyph's mask (most of a row:
            // neighbours share a few columns at their ends) hold no earlier
            // pixel: there the mask is taken as it is, without a branch per
            // pixel.
            const int areaY = at.y() + y;
            const int shared = !before.isNull() && areaY >= before.top() && areaY <= before.bottom()
                                   ? qBound(0, before.right() + 1 - at.x(), maskWidth)
                                   : 0;
            const qint16 mine = qint16(i);
            int column = shared;
#if defined(__SSE2__)
            // Eight columns at a time; the columns short of a multiple of
            // eight go as a block of eight that overlaps the last one.
            const __m128i zero = _mm_setzero_si128();
            const __m128i mineEight = _mm_set1_epi16(mine);
            const auto takeEight = [&](int from8) {
                const __m128i eight =
                    _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from + from8));
                _mm_storel_epi64(reinterpret_cast<__m128i *>(to + from8), eight);
                const __m128i empty = _mm_cmpeq_epi16(_mm_unpacklo_epi8(eight, zero), zero);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(owners + from8),
                                 _mm_or_si128(empty, _mm_andnot_si128(empty, mineEight)));
            };
            for (; column + 8 <= maskWidth; column += 8)
                takeEight(column);
            if (column < maskWidth && maskWidth - 8 >= shared) {
                takeEight(maskWidth - 8);
                column = maskWidth;
            }
#endif
            for (; column < maskWidth; ++column) {
                to[column] = from[column];
                owners[column] = from[column] != 0 ? mine : qint16(-1);
            }
            for (int x = 0; x < shared; ++x) {
                if (from[x] == 0)
                    continue;
                if (owners[x] == -1) {
                    owners[x] = qint16(i);
                    to[x] = from[x];
                    continue;
                }
                if (i == 0 || owners[x] != int(i) - 1)
                    return false;
                if (!pairBits) {
                    pair = masksOf(placed.at(i - 1), &glyph, letter ? LetterLayer : OutlineLayer);
                    const QImage &both = letter ? pair.letter : pair.outline;
                    if (both.isNull())
                        return false;
                    pairBits = both.constBits();
                    pairStride = both.bytesPerLine();
                    pairSize = both.size();
                    pairAt = placed.at(i - 1).whole + pair.offset - area.topLeft();
                }
                const int inPairX = at.x() + x - pairAt.x();
                const int inPairY = at.y() + y - pairAt.y();
                if (inPairX < 0 || inPairY < 0 || inPairX >= pairSize.width() ||
                    inPairY >= pairSize.height())
                    return false;
                owners[x] = qint16(-2 - i);
                to[x] = pairBits[inPairY * pairStride + inPairX];
            }
        }
        before |= QRect(at, mask.size());
    }
    return true;
}

// One colour at each coverage 0 ... 255, premultiplied, as a layer of it is
// drawn. The tables of the last colours asked for are kept.
const QRgb *shadesOf(QRgb color)
{
    struct Shades
    {
        QRgb color = 0;
        bool made = false;
        QRgb shades[256] = {};
    };
    static Shades kept[4];
    static int next = 0;
    for (const Shades &entry : kept) {
        if (entry.made && entry.color == color)
            return entry.shades;
    }
    Shades &entry = kept[next];
    next = (next + 1) % 4;
    entry.color = color;
    entry.made = true;
    const int colorAlpha = qAlpha(color);
    for (int a = 0; a < 256; ++a) {
        const int alpha = (a * colorAlpha + 127) / 255;
        entry.shades[a] =
            alpha == 0 ? 0 : qPremultiply(qRgba(qRed(color), qGreen(color), qBlue(color), alpha));
    }
    return entry.shades;
}

// A premultiplied pixel over another (source over, as the raster painter
// blends: every channel of the destination times the source's remaining
// transparency, rounded the same way).
inline QRgb over(QRgb source, QRgb destination)
{
    const uint rest = 255 - qAlpha(source);
    quint32 even = (destination & 0x00FF00FFu) * rest;
    even = ((even + ((even >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
    quint32 odd = ((destination >> 8) & 0x00FF00FFu) * rest;
    odd = (odd + ((odd >> 8) & 0x00FF00FFu) + 0x00800080u) & 0xFF00FF00u;
    return source + (even | odd);
}

#if defined(__SSE2__)
// over() on four pixels at once: the same products and roundings, each
// channel in a 16-bit lane (255 x 255 and the rounding terms stay below
// 65536), and the source added to the whole words as over() adds it.
inline __m128i overFour(__m128i source, __m128i destination)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i rest = _mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(source, 24));
    const __m128i restPairs = _mm_or_si128(rest, _mm_slli_epi32(rest, 16));
    const __m128i half = _mm_set1_epi16(0x80);
    const auto scaled = [&](__m128i channels, __m128i by) {
        __m128i product = _mm_mullo_epi16(channels, by);
        product = _mm_add_epi16(product, _mm_srli_epi16(product, 8));
        return _mm_srli_epi16(_mm_add_epi16(product, half), 8);
    };
    const __m128i low =
        scaled(_mm_unpacklo_epi8(destination, zero), _mm_unpacklo_epi32(restPairs, restPairs));
    const __m128i high =
        scaled(_mm_unpackhi_epi8(destination, zero), _mm_unpackhi_epi32(restPairs, restPairs));
    return _mm_add_epi32(source, _mm_packus_epi16(low, high));
}
#endif

} // namespace

bool ZRKeyTitleGlyphs::shape(const QFont &font, const QFontMetrics &metrics,
                             const QStringList &texts, QList<Line> &lines)
{
    // Tables are dropped only between titles, while no line holds face numbers.
    glyphTables().clearWhenFull();
    lines = QList<Line>(texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (!shapeLine(font, metrics, texts.at(i), lines[i]))
            return false;
    }
    return true;
}

bool ZRKeyTitleGlyphs::shapeLine(const QFont &font, const QFontMetrics &metrics,
                                 const QString &text, Line &line)
{
    line = Line();
    line.inkInside = true;
    if (text.isEmpty())
        return true;
    if (text.isRightToLeft())
        return false;
    QTextLayout layout(text, font);
    layout.setCacheEnabled(true);
    QTextOption option = layout.textOption();
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    layout.endLayout();
    if (!textLine.isValid())
        return false;
    // The advance as the metrics give it, from this layout where it is the
    // same sum of the shaped advances (no tab stops, no text cut at U+009C,
    // no spaces at the ends, which a line's advance leaves out).
    const bool plain = !text.contains(QLatin1Char('\t')) && !text.contains(QChar(0x9c)) &&
                       !text.front().isSpace() && !text.back().isSpace();
    line.advance = plain ? qRound(textLine.horizontalAdvance()) : metrics.horizontalAdvance(text);
    const qreal baseline = textLine.y() + textLine.ascent();
    // Two pixels of room above and below every glyph's box, so that the ink of
    // the whole line, however rounded, stays within the ascent and descent.
    const qreal top = 2 - metrics.ascent();
    const qreal bottom = metrics.descent() - 2;
    const QList<QGlyphRun> runs = textLine.glyphRuns();
    for (const QGlyphRun &run : runs) {
        if (run.isRightToLeft())
            return false;
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const QRawFont rawFont = run.rawFont();
        const int face = faceOf(rawFont);
        if (line.glyphs.isEmpty() && !indexes.isEmpty())
            line.font = rawFont;
        else if (!(line.font == rawFont))
            line.font = QRawFont();
        line.glyphs.reserve(line.glyphs.size() + indexes.size());
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            Glyph glyph;
            glyph.face = face;
            glyph.index = indexes.at(i);
            glyph.position =
                QPointF(positions.at(i).x() - textLine.x(), positions.at(i).y() - baseline);
            const QRectF box = glyphShape(face, glyph.index).bounds.translated(glyph.position);
            if (!box.isEmpty() && (box.top() < top || box.bottom() > bottom))
                line.inkInside = false;
            line.glyphs.append(glyph);
        }
    }
    return true;
}

bool ZRKeyTitleGlyphs::draw(QPaintDevice &device, const QList<Line> &lines,
                            const QList<QPoint> &origins, const QColor &color)
{
    qsizetype glyphCount = 0;
    for (const Line &line : lines)
        glyphCount += line.glyphs.size();
    QList<PlacedGlyph> placed;
    placed.reserve(glyphCount);
    QRect area;
    for (qsizetype l = 0; l < lines.size() && l < origins.size(); ++l) {
        for (const Glyph &glyph : lines.at(l).glyphs) {
            PlacedGlyph at;
            at.glyph = &glyph;
            const QPoint whole(qFloor(glyph.position.x()), qFloor(glyph.position.y()));
            at.whole = origins.at(l) + whole;
            at.phase = glyph.position - whole;
            at.masks = masksOf(at);
            if (at.masks.letter.isNull())
                continue;
            area |= QRect(at.at(), at.masks.outline.size());
            placed.append(std::move(at));
        }
    }
    if (placed.isEmpty())
        return true;
    if (placed.size() > 16000) // beyond the numbers of the coverage's owner table
        return false;
    static std::vector<uchar> outlineCoverage;
    static std::vector<uchar> letterCoverage;
    static std::vector<qint16> owner;
    if (!layerCoverage(area, placed, false, outlineCoverage, owner) ||
        !layerCoverage(area, placed, true, letterCoverage, owner))
        return false;

    const QRgb letterColor = color.rgba();
    const QRgb *outlineShades = shadesOf(
        qRgb(255 - qRed(letterColor), 255 - qGreen(letterColor), 255 - qBlue(letterColor)));
    const QRgb *letterShades = shadesOf(letterColor);
    const bool letterOpaque = qAlpha(letterShades[255]) == 255;
    const auto image =
        device.devType() == QInternal::Image ? static_cast<QImage *>(&device) : nullptr;
    if (!image || (image->format() != QImage::Format_RGB32 &&
                   image->format() != QImage::Format_ARGB32_Premultiplied)) {
        // Other pixel formats and devices: the two layers as pictures, drawn
        // by a painter.
        const auto layer = [&](const std::vector<uchar> &coverage, const QRgb *shades) {
            QImage picture(area.size(), QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < area.height(); ++y) {
                const uchar *alpha = coverage.data() + qsizetype(y) * area.width();
                auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
                for (int x = 0; x < area.width(); ++x)
                    row[x] = shades[alpha[x]];
            }
            return picture;
        };
        QPainter painter(&device);
        painter.drawImage(area.topLeft(), layer(outlineCoverage, outlineShades));
        painter.drawImage(area.topLeft(), layer(letterCoverage, letterShades));
        return true;
    }
    const QRect drawn = area & image->rect();
    if (drawn.isEmpty())
        return true;
    uchar *bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    const qsizetype coverageWidth = area.width();
    for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(bits + y * stride);
        const qsizetype from = qsizetype(y - area.top()) * coverageWidth - area.left();
        const uchar *outline = outlineCoverage.data() + from;
        const uchar *letter = letterCoverage.data() + from;
        int x = drawn.left();
#if defined(__SSE2__)
        // Four pixels at a time, without a branch per pixel: a layer of no
        // coverage is a shade of 0, which over() leaves the pixel under as
        // it is, and an opaque letter shade covers the pixel under it.
        for (; x + 4 <= drawn.right() + 1; x += 4) {
            quint32 outlineFour;
            quint32 letterFour;
            std::memcpy(&outlineFour, outline + x, sizeof outlineFour);
            std::memcpy(&letterFour, letter + x, sizeof letterFour);
            if ((outlineFour | letterFour) == 0)
                continue;
            auto *at = reinterpret_cast<__m128i *>(row + x);
            const __m128i outlines = _mm_setr_epi32(
                int(outlineShades[outline[x]]), int(outlineShades[outline[x + 1]]),
                int(outlineShades[outline[x + 2]]), int(outlineShades[outline[x + 3]]));
            const __m128i letters =
                _mm_setr_epi32(int(letterShades[letter[x]]), int(letterShades[letter[x + 1]]),
                               int(letterShades[letter[x + 2]]), int(letterShades[letter[x + 3]]));
            _mm_storeu_si128(at, overFour(letters, overFour(outlines, _mm_loadu_si128(at))));
        }
#endif
        for (; x <= drawn.right(); ++x) {
            const uchar letterAt = letter[x];
            if (letterAt == 255 && letterOpaque) {
                row[x] = letterShades[255];
                continue;
            }
            const uchar outlineAt = outline[x];
            if ((outlineAt | letterAt) == 0)
                continue;
            QRgb pixel = row[x];
            if (outlineAt != 0)
                pixel = over(outlineShades[outlineAt], pixel);
            if (letterAt != 0)
                pixel = over(letterShades[letterAt], pixel);
            row[x] = pixel;
        }
    }
    return true;
}
