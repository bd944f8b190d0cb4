#include "zrkeyimagecomposer.h"

#include "dataformatconversion/dataformatconversion.h"
#include "zrkeyjpegencoder.h"

#include <QDebug>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <QTextLayout>
#include <QtMath>
#include <QStringList>

#include <utility>

namespace {

constexpr int kLadderStep = 4;
constexpr int kTopQuality = 100;

int ladderStepAtOrBelow(int quality)
{
    if (quality >= kTopQuality)
        return kTopQuality;
    if (quality <= 0)
        return 0;
    return quality - quality % kLadderStep;
}

QImage smallerCopy(const QImage &image, qreal factor)
{
    const QSize size = image.size();
    const QSize reduced(qMax(1, int(size.width() * factor)), qMax(1, int(size.height() * factor)));
    return image.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage ZRKeyImageComposer::questionMarkImage()
{
    static const QImage picture = [] {
        QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::white, 30, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        QPainterPath hook;
        hook.arcMoveTo(QRectF(78, 40, 100, 100), 160);
        hook.arcTo(QRectF(78, 40, 100, 100), 160, -250);
        hook.quadTo(QPointF(128, 150), QPointF(128, 178));
        painter.drawPath(hook);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(128, 218), 18, 18);
        return image;
    }();
    return picture;
}

QImage ZRKeyImageComposer::defaultActionImage()
{
    static const QImage picture = [] {
        QImage image(256, 256, QImage::Format_RGB32);
        image.fill(QColor(255, 0, 255));
        return image;
    }();
    return picture;
}

QImage ZRKeyImageComposer::scaledToKey(const QImage &image, const QSize &size)
{
    if (image.isNull() || image.size() == size || size.isEmpty())
        return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QFont ZRKeyImageComposer::titleFont(const QFont &base, const TitleStyle &style)
{
    QFont font = base;
    if (!style.family.isEmpty())
        font.setFamily(style.family);
    font.setPointSize(qMax(1, style.pointSize));
    font.setPointSize(font.pointSize() + 2);
    font.setWeight(style.bold ? QFont::Bold : QFont::Normal);
    font.setStyle(style.italic ? QFont::StyleItalic : QFont::StyleNormal);
    font.setUnderline(style.underline);
    return font;
}

QList<int> ZRKeyImageComposer::titleBaselines(int lineHeight, int ascent, int lineCount, int height,
                                              const QString &alignment)
{
    const int h = lineHeight;
    QList<int> baselines;
    baselines.reserve(lineCount);
    if (alignment == QLatin1String("top")) {
        const int base = h > 13 ? h / 2 + h / 7 : h / 2 + 2;
        for (int i = 0; i < lineCount; ++i)
            baselines.append(base + h * i);
    } else if (alignment == QLatin1String("bottom")) {
        const int base = height - h / 4 + h / 6;
        for (int i = 0; i < lineCount; ++i)
            baselines.append(base + h * (i - lineCount + 1));
    } else {
        const int base = ascent + (height - lineCount * h) / 2;
        for (int i = 0; i < lineCount; ++i)
            baselines.append(base + h * i);
    }
    return baselines;
}

QList<QPoint> ZRKeyImageComposer::titleLineOrigins(const QSize &size, const QFont &font,
                                                   const QStringList &lines,
                                                   const QString &alignment)
{
    const QFontMetrics metrics(font);
    QList<int> baselines = titleBaselines(metrics.height(), metrics.ascent(), int(lines.size()),
                                          size.height(), alignment);
    QList<QPoint> origins;
    if (lines.isEmpty())
        return origins;
    // The block of lines moves as a whole so that the ascents and descents
    // (or letters reaching beyond them, as those of a fallback font may),
    // with the outline's pixel around them, stay inside; a block taller
    // than the key keeps its top.
    constexpr int outlineMargin = 1;
    int top = 0;
    int bottom = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRect ink = lines.at(i).isEmpty() ? QRect() : metrics.boundingRect(lines.at(i));
        const int lineTop = baselines.at(i) + qMin(-metrics.ascent(), ink.isNull() ? 0 : ink.top());
        const int lineBottom =
            baselines.at(i) + qMax(metrics.descent(), ink.isNull() ? 0 : ink.bottom() + 1);
        top = i == 0 ? lineTop : qMin(top, lineTop);
        bottom = i == 0 ? lineBottom : qMax(bottom, lineBottom);
    }
    const int overTop = outlineMargin - top;
    const int overBottom = bottom + outlineMargin - size.height();
    int shift = 0;
    if (overTop > 0)
        shift = overTop;
    else if (overBottom > 0)
        shift = -qMin(overBottom, -overTop);
    origins.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const int width = metrics.horizontalAdvance(line);
        int x = (size.width() - width) / 2;
        // A line wider than the key is cut at its end only.
        if (width > size.width())
            x = line.isRightToLeft() ? size.width() - width : 0;
        origins.append(QPoint(x, baselines.at(i) + shift));
    }
    return origins;
}

QPainterPath ZRKeyImageComposer::titlePath(const QRect &rect, const QFont &font,
                                           const QString &text, const QString &alignment)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    const QList<QPoint> origins = titleLineOrigins(rect.size(), font, lines, alignment);
    QPainterPath path;
    for (qsizetype i = 0; i < lines.size(); ++i)
        path.addText(QPointF(origins.at(i)), font, lines.at(i));
    return path;
}

namespace {

// One line of a title drawn once, at the pen position (0, 0) on its base
// line: the outline layer (inverse colour, two pixels wide) and the letter
// layer (the title colour), placed by their offset from the pen position.
// Whole lines keep the font's shaping and kerning, and a line moved by whole
// pixels rasterises as it would in place, so the result is the outline path
// of the title's layout.
struct OutlinedLine
{
    QImage outline;
    QImage letters;
    QPoint offset;
};

OutlinedLine drawOutlinedLine(const QFont &font, const QColor &color, const QString &line)
{
    OutlinedLine drawn;
    QPainterPath path;
    path.addText(QPointF(0, 0), font, line);
    if (path.isEmpty())
        return drawn;
    const QRect bounds = path.boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2);
    drawn.offset = bounds.topLeft();
    const QColor outline(255 - color.red(), 255 - color.green(), 255 - color.blue());
    const auto layer = [&](bool letters) {
        QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.translate(-bounds.topLeft());
        if (letters) {
            painter.fillPath(path, QBrush(color));
            painter.setPen(QPen(color, 0));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        } else {
            painter.strokePath(path, QPen(outline, 2));
        }
        return image;
    };
    drawn.outline = layer(false);
    drawn.letters = layer(true);
    return drawn;
}

// The lines drawn lately, by font, colour and text. Entries are handed out
// as copies (the images are shared, not copied), never as references into
// the table, which moves its entries when it grows.
OutlinedLine outlinedLine(const QFont &font, const QColor &color, const QString &line)
{
    constexpr qsizetype kMaxLines = 512;
    static QHash<QString, OutlinedLine> lines;
    const QString key =
        font.key() + QLatin1Char('|') + QString::number(color.rgba(), 16) + QLatin1Char('|') + line;
    const auto found = lines.constFind(key);
    if (found != lines.constEnd())
        return *found;
    OutlinedLine drawn = drawOutlinedLine(font, color, line);
    if (lines.size() >= kMaxLines)
        lines.clear();
    lines.insert(key, drawn);
    return drawn;
}

// The coverage of a glyph's two layers, drawn once per font, glyph and
// sub-pixel position (in 1/64 pixel, as text is laid out): the outline
// (the glyph's outline path stroked two pixels wide) and the letter (the
// path filled and traced with a hairline), as alpha masks placed by their
// offset from the glyph's whole-pixel position. A title is then placed from
// its glyphs: a new title costs no outline loading, stroking or filling for
// glyphs drawn before, and a glyph moved by whole pixels rasterises as it
// would in place. Two neighbouring glyphs that share pixels are drawn as a
// pair as well (the same layers of the two paths together), for the shared
// pixels, where the coverage of each alone does not tell that of both.
struct TitleGlyphMasks
{
    QImage outline; // Format_Alpha8
    QImage letter;  // Format_Alpha8
    QPoint offset;
};

// A glyph's outline path at the pen position (0, 0), loaded once.
QPainterPath titleGlyphPath(const QRawFont &font, const QString &fontKey, quint32 glyph)
{
    constexpr qsizetype kMaxPaths = 4096;
    static QHash<QString, QPainterPath> paths;
    const QString key = fontKey + QLatin1Char('#') + QString::number(glyph);
    const auto found = paths.constFind(key);
    if (found != paths.constEnd())
        return *found;
    const QPainterPath path = font.pathForGlyph(glyph);
    if (paths.size() >= kMaxPaths)
        paths.clear();
    paths.insert(key, path);
    return path;
}

// The glyphs' paths at their positions (from the first one's whole pixel).
TitleGlyphMasks drawTitleGlyphMasks(const QRawFont &font, const QString &fontKey,
                                    const QList<QPair<quint32, QPointF>> &glyphs)
{
    TitleGlyphMasks masks;
    QPainterPath path;
    for (const auto &[glyph, at] : glyphs)
        path.addPath(titleGlyphPath(font, fontKey, glyph).translated(at));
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
    masks.outline = layer(false);
    masks.letter = layer(true);
    return masks;
}

// A glyph of a title: its font, index and position (pen on the base line
// at the origin of the title's lines, in 1/64 pixels as laid out).
struct PlacedTitleGlyph
{
    QRawFont font;
    QString fontKey; // names the font in the tables of drawn glyphs
    quint32 glyph = 0;
    QPointF position;
    QPoint whole; // the whole pixel the position lies in
    TitleGlyphMasks masks;
    QPoint at() const { return whole + masks.offset; }
};

QString titleFontKey(const QRawFont &font)
{
    return font.familyName() + QLatin1Char('|') + font.styleName() + QLatin1Char('|') +
           QString::number(font.pixelSize()) + QLatin1Char('|') + QString::number(font.weight()) +
           QLatin1Char('|') + QString::number(int(font.style()));
}

QString titleOffsetKey(const QPointF &offset)
{
    return QString::number(qRound(offset.x() * 64)) + QLatin1Char(',') +
           QString::number(qRound(offset.y() * 64));
}

// The masks of one glyph, or (second given) of two neighbours drawn together,
// kept between titles.
TitleGlyphMasks titleGlyphMasks(const PlacedTitleGlyph &first,
                                const PlacedTitleGlyph *second = nullptr)
{
    constexpr qsizetype kMaxEntries = 8192;
    static QHash<QString, TitleGlyphMasks> kept;
    const QPointF phase = first.position - first.whole;
    QString key = first.fontKey + QLatin1Char('|') + QString::number(first.glyph) +
                  QLatin1Char('@') + titleOffsetKey(phase);
    QList<QPair<quint32, QPointF>> glyphs{{first.glyph, phase}};
    if (second) {
        if (second->fontKey != first.fontKey)
            return {};
        const QPointF relative = second->position - first.position;
        key += QLatin1Char('+') + QString::number(second->glyph) + QLatin1Char('@') +
               titleOffsetKey(relative);
        glyphs.append({second->glyph, phase + relative});
    }
    const auto found = kept.constFind(key);
    if (found != kept.constEnd())
        return *found;
    TitleGlyphMasks drawn = drawTitleGlyphMasks(first.font, first.fontKey, glyphs);
    if (kept.size() >= kMaxEntries)
        kept.clear();
    kept.insert(key, drawn);
    return drawn;
}

// The glyphs of one line whose pen starts at origin, laid out as
// QPainterPath::addText lays them out. False when the line needs the whole
// path (right-to-left text, which addText places by its own order).
bool placeTitleGlyphs(const QFont &font, const QString &line, const QPoint &origin,
                      QList<PlacedTitleGlyph> &placed)
{
    if (line.isEmpty())
        return true;
    if (line.isRightToLeft())
        return false;
    QTextLayout layout(line, font);
    layout.setCacheEnabled(true);
    QTextOption option = layout.textOption();
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    layout.endLayout();
    if (!textLine.isValid())
        return false;
    const qreal baseline = textLine.y() + textLine.ascent();
    const QList<QGlyphRun> runs = textLine.glyphRuns();
    for (const QGlyphRun &run : runs) {
        if (run.isRightToLeft())
            return false;
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const QRawFont rawFont = run.rawFont();
        const QString fontKey = titleFontKey(rawFont);
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            PlacedTitleGlyph glyph;
            glyph.font = rawFont;
            glyph.fontKey = fontKey;
            glyph.glyph = indexes.at(i);
            glyph.position = QPointF(origin) + QPointF(positions.at(i).x() - textLine.x(),
                                                       positions.at(i).y() - baseline);
            glyph.whole = QPoint(qFloor(glyph.position.x()), qFloor(glyph.position.y()));
            glyph.masks = titleGlyphMasks(glyph);
            if (!glyph.masks.letter.isNull())
                placed.append(std::move(glyph));
        }
    }
    return true;
}

// The coverage of one layer of the title's glyphs over area. A pixel of one
// glyph takes its coverage; a pixel two neighbours share takes theirs drawn
// together. False when three glyphs, or two that are not neighbours, share
// a pixel: such a title is drawn as one path.
bool titleCoverage(const QRect &area, const QList<PlacedTitleGlyph> &placed, bool letter,
                   QImage &coverage)
{
    coverage = QImage(area.size(), QImage::Format_Alpha8);
    coverage.fill(0);
    // Which glyph covers each pixel: -1 none, i glyph i, -2 - i glyphs i - 1 and i.
    QVector<int> owner(qsizetype(area.width()) * area.height(), -1);
    for (qsizetype i = 0; i < placed.size(); ++i) {
        const PlacedTitleGlyph &glyph = placed.at(i);
        const QImage &mask = letter ? glyph.masks.letter : glyph.masks.outline;
        const QPoint at = glyph.at() - area.topLeft();
        TitleGlyphMasks pair;
        QPoint pairAt;
        for (int y = 0; y < mask.height(); ++y) {
            const uchar *from = mask.constScanLine(y);
            uchar *to = coverage.scanLine(at.y() + y) + at.x();
            int *owners = owner.data() + qsizetype(at.y() + y) * area.width() + at.x();
            for (int x = 0; x < mask.width(); ++x) {
                if (from[x] == 0)
                    continue;
                if (owners[x] == -1) {
                    owners[x] = int(i);
                    to[x] = from[x];
                    continue;
                }
                if (i == 0 || owners[x] != int(i) - 1)
                    return false;
                if (pair.letter.isNull()) {
                    pair = titleGlyphMasks(placed.at(i - 1), &glyph);
                    if (pair.letter.isNull())
                        return false;
                    pairAt = placed.at(i - 1).whole + pair.offset - area.topLeft();
                }
                const QImage &both = letter ? pair.letter : pair.outline;
                const QPoint inPair = QPoint(at.x() + x, at.y() + y) - pairAt;
                if (!both.rect().contains(inPair))
                    return false;
                owners[x] = -2 - int(i);
                to[x] = both.constScanLine(inPair.y())[inPair.x()];
            }
        }
    }
    return true;
}

// One colour over the area with the coverage given.
QImage titleLayer(const QImage &coverage, const QColor &color)
{
    QRgb shades[256];
    const int colorAlpha = color.alpha();
    const int red = color.red();
    const int green = color.green();
    const int blue = color.blue();
    for (int a = 0; a < 256; ++a) {
        const int alpha = (a * colorAlpha + 127) / 255;
        shades[a] = alpha == 0 ? 0 : qPremultiply(qRgba(red, green, blue, alpha));
    }
    QImage layer(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    const int width = layer.width();
    for (int y = 0; y < layer.height(); ++y) {
        const uchar *alpha = coverage.constScanLine(y);
        auto *row = reinterpret_cast<QRgb *>(layer.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = shades[alpha[x]];
    }
    return layer;
}

} // namespace

void ZRKeyImageComposer::drawTitle(QPaintDevice &target, const QSize &size, const QString &text,
                                   const TitleStyle &style, bool outlined)
{
    if (text.isEmpty() || size.isEmpty())
        return;
    QPainter painter(&target);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const QFont font = titleFont(painter.font(), style);
    if (outlined) {
        // The layout of titlePath, from glyphs drawn once: every outline
        // first, then every line's letters over them.
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
        const QList<QPoint> origins = titleLineOrigins(size, font, lines, style.alignment);
        QList<PlacedTitleGlyph> glyphs;
        bool byGlyphs = !font.underline() && !font.strikeOut() && !font.overline();
        for (qsizetype i = 0; byGlyphs && i < lines.size(); ++i)
            byGlyphs = placeTitleGlyphs(font, lines.at(i), origins.at(i), glyphs);
        if (byGlyphs) {
            if (glyphs.isEmpty())
                return;
            QRect area;
            for (const PlacedTitleGlyph &glyph : std::as_const(glyphs))
                area |= QRect(glyph.at(), glyph.masks.outline.size());
            QImage outlineCoverage;
            QImage letterCoverage;
            if (titleCoverage(area, glyphs, false, outlineCoverage) &&
                titleCoverage(area, glyphs, true, letterCoverage)) {
                const QColor outline(255 - style.color.red(), 255 - style.color.green(),
                                     255 - style.color.blue());
                painter.drawImage(area.topLeft(), titleLayer(outlineCoverage, outline));
                painter.drawImage(area.topLeft(), titleLayer(letterCoverage, style.color));
                return;
            }
        }
        // Lines the glyphs cannot place (right to left, or with lines drawn
        // through them): whole lines, drawn once.
        QList<QPair<QPoint, OutlinedLine>> placed;
        placed.reserve(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            OutlinedLine line = outlinedLine(font, style.color, lines.at(i));
            if (!line.letters.isNull())
                placed.append({origins.at(i) + line.offset, std::move(line)});
        }
        for (const auto &[at, line] : std::as_const(placed))
            painter.drawImage(at, line.outline);
        for (const auto &[at, line] : std::as_const(placed))
            painter.drawImage(at, line.letters);
        return;
    }
    const QRect rect(QPoint(0, 0), size);
    painter.setFont(font);
    painter.setPen(QPen(style.color, 3));
    Qt::Alignment flags = Qt::AlignCenter;
    if (style.alignment == QLatin1String("bottom"))
        flags = Qt::AlignHCenter | Qt::AlignBottom;
    else if (style.alignment == QLatin1String("top"))
        flags = Qt::AlignHCenter | Qt::AlignTop;
    painter.drawText(rect, int(flags), text);
}

QImage ZRKeyImageComposer::roundedCorners(const QImage &image, qreal xRadius, qreal yRadius)
{
    if (image.isNull())
        return image;
    // The corner masks of the sizes in use, drawn once. Only the pixels at the
    // two ends of a row can be less than opaque; each row keeps how many there
    // are, so applying a mask touches the corners alone (no painter, whose
    // composition modes go to a thread pool on larger images).
    struct CornerMask
    {
        QImage alpha; // Format_Alpha8
        QList<int> left;
        QList<int> right;
    };
    static QHash<quint64, CornerMask> masks;
    const quint64 key =
        (quint64(quint16(image.width())) << 48) | (quint64(quint16(image.height())) << 32) |
        (quint64(quint16(qRound(xRadius * 16))) << 16) | quint64(quint16(qRound(yRadius * 16)));
    auto found = masks.constFind(key);
    if (found == masks.constEnd()) {
        if (masks.size() > 64)
            masks.clear();
        CornerMask corner;
        corner.alpha = QImage(image.size(), QImage::Format_Alpha8);
        corner.alpha.fill(0);
        QPainter painter(&corner.alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(corner.alpha.rect()), xRadius, yRadius, Qt::AbsoluteSize);
        painter.end();
        const int width = corner.alpha.width();
        for (int y = 0; y < corner.alpha.height(); ++y) {
            const uchar *row = corner.alpha.constScanLine(y);
            int left = 0;
            while (left < width && row[left] != 255)
                ++left;
            int right = 0;
            while (right < width - left && row[width - 1 - right] != 255)
                ++right;
            corner.left.append(left);
            corner.right.append(right);
        }
        found = masks.insert(key, corner);
    }
    QImage rounded = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = rounded.width();
    // A premultiplied pixel times a coverage of 0 ... 255, every channel rounded.
    const auto scaled = [](QRgb pixel, uint coverage) -> QRgb {
        quint32 even = (pixel & 0x00FF00FFu) * coverage;
        even = ((even + ((even >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
        quint32 odd = ((pixel >> 8) & 0x00FF00FFu) * coverage;
        odd = (odd + ((odd >> 8) & 0x00FF00FFu) + 0x00800080u) & 0xFF00FF00u;
        return even | odd;
    };
    for (int y = 0; y < rounded.height(); ++y) {
        const int left = found->left.at(y);
        const int right = found->right.at(y);
        if (left == 0 && right == 0)
            continue;
        auto *row = reinterpret_cast<QRgb *>(rounded.scanLine(y));
        const uchar *coverage = found->alpha.constScanLine(y);
        for (int x = 0; x < left; ++x)
            row[x] = scaled(row[x], coverage[x]);
        for (int x = width - right; x < width; ++x)
            row[x] = scaled(row[x], coverage[x]);
    }
    return rounded;
}

QImage ZRKeyImageComposer::pressedLook(const QImage &image)
{
    if (image.isNull())
        return image;
    const int width = image.width();
    const int height = image.height();
    QImage canvas(image.size(), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    const QSize shrunk(int(width * 0.8), int(height * 0.8));
    const QPoint offset(int(width * 0.2 * 0.5), int(height * 0.2 * 0.5));
    QPainter painter(&canvas);
    painter.drawImage(offset,
                      image.scaled(shrunk, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return canvas;
}

QImage ZRKeyImageComposer::onBlack(const QImage &image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return image;
    QImage canvas(image.size(), QImage::Format_RGB32);
    if (image.format() == QImage::Format_ARGB32_Premultiplied) {
        // Over black, a premultiplied pixel is its own colour channels.
        for (int y = 0; y < image.height(); ++y) {
            const auto *from = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            auto *to = reinterpret_cast<QRgb *>(canvas.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                to[x] = from[x] | 0xff000000u;
        }
        return canvas;
    }
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, image);
    return canvas;
}

ZRKeyImageComposer::Orientation ZRKeyImageComposer::orientationOf(const QString &model,
                                                                  int userRotation)
{
    static const QStringList mirrored = {QStringLiteral("Corvalinth[K15V2]"),
                                         QStringLiteral("QuillRevaOne"), QStringLiteral("Q3")};
    static const QStringList quarterLeft = {
        QStringLiteral("Corvalinth[K15S]"), QStringLiteral("DV-B7703A"), QStringLiteral("VXK310"),
        QStringLiteral("VXK310E"),          QStringLiteral("VXK310R"),   QStringLiteral("TR270")};
    static const QStringList quarterRight = {
        QStringLiteral("ZM42"), QStringLiteral("Corvalinth[K15M]"), QStringLiteral("BENO")};
    Orientation orientation;
    if (mirrored.contains(model)) {
        orientation.rotate = userRotation > 0;
        orientation.angle = orientation.rotate ? userRotation : 0;
        orientation.mirror = true;
    } else if (quarterLeft.contains(model)) {
        orientation.rotate = true;
        orientation.angle = 270;
    } else if (quarterRight.contains(model)) {
        orientation.rotate = true;
        orientation.angle = 90;
    } else if (model == QLatin1String("VXK620")) {
        orientation.rotate = true;
        orientation.angle = 180;
    }
    return orientation;
}

QByteArray ZRKeyImageComposer::encodeJpeg(const QImage &image, int quality)
{
    return ZRKeyJpegEncoder::encode(image, quality);
}

QByteArray ZRKeyImageComposer::encodeWithinLimit(const QImage &image,
                                                 const Orientation &orientation, qsizetype maxBytes,
                                                 int &qualityHint, int *encodes)
{
    LadderMemory memory;
    memory.size = image.size();
    memory.quality = qualityHint;
    QByteArray bytes = encodeWithinLimit(image, orientation, maxBytes, memory, encodes);
    if (!image.isNull())
        qualityHint = memory.quality;
    return bytes;
}

QByteArray ZRKeyImageComposer::encodeWithinLimit(const QImage &image,
                                                 const Orientation &orientation, qsizetype maxBytes,
                                                 LadderMemory &memory, int *encodes)
{
    if (image.isNull())
        return {};
    int count = 0;
    const auto encodeAt = [&count](const QImage &source, int quality) {
        ++count;
        return encodeJpeg(source, quality);
    };
    const auto done = [&count, encodes](QByteArray result) {
        if (encodes)
            *encodes = count;
        return result;
    };
    // Transparent parts show black. A premultiplied picture is encoded as it
    // is: the encoder takes its colour channels, which are the picture over
    // black, and leaves the alpha byte.
    const QImage turned = DataFormatConversion::orientedImage(
        image, orientation.rotate, orientation.angle, orientation.mirror, orientation.mirror);
    const QImage oriented =
        turned.format() == QImage::Format_ARGB32_Premultiplied ? turned : onBlack(turned);

    // The highest step that fits, by halving the range of steps still open
    // (the sizes grow with the quality), starting where the last image ended.
    const auto fits = [maxBytes](const QByteArray &bytes) {
        return !bytes.isEmpty() && bytes.size() <= maxBytes;
    };
    const bool remembered = memory.size == image.size();
    int quality = remembered ? ladderStepAtOrBelow(memory.quality) : kTopQuality;
    QByteArray bytes = encodeAt(oriented, quality);
    if (bytes.isEmpty())
        return done({});
    int low = 0;            // the steps still open: low ... high
    int high = kTopQuality; // (above high nothing fits, below low the best is known)
    QByteArray best;
    int bestQuality = -1;
    // The size of the image at the step above the best one, when it was tried.
    qsizetype bytesAboveBest = 0;
    if (fits(bytes)) {
        best = bytes;
        bestQuality = quality;
        low = quality + kLadderStep;
        // The last image was too large one step up: so is this one, unless
        // it is enough smaller at this step (a picture much smaller than the
        // last one is tried in any case).
        if (remembered && memory.quality == quality && memory.bytes > 0 &&
            memory.bytesAbove > maxBytes && low <= high && bytes.size() * 10 >= memory.bytes * 9 &&
            double(bytes.size()) * double(memory.bytesAbove) / double(memory.bytes) >
                double(maxBytes)) {
            return done(best);
        }
    } else {
        bytesAboveBest = bytes.size();
        high = quality - kLadderStep;
    }
    // Most images fit one step from where the last one ended: try that first.
    if (bestQuality >= 0 && low <= high) {
        QByteArray next = encodeAt(oriented, low);
        if (fits(next)) {
            best = std::move(next);
            bestQuality = low;
            low += kLadderStep;
        } else {
            bytesAboveBest = next.size();
            high = low - kLadderStep;
        }
    }
    while (low <= high) {
        const int middle =
            ladderStepAtOrBelow(low + ((high - low) / kLadderStep / 2) * kLadderStep);
        QByteArray candidate = encodeAt(oriented, middle);
        if (fits(candidate)) {
            best = std::move(candidate);
            bestQuality = middle;
            low = middle + kLadderStep;
        } else {
            // high ends one step below the last candidate that did not fit.
            bytesAboveBest = candidate.size();
            high = middle - kLadderStep;
        }
    }
    if (bestQuality >= 0) {
        memory.size = image.size();
        memory.quality = bestQuality;
        memory.bytes = best.size();
        memory.bytesAbove = bestQuality < kTopQuality && high == bestQuality ? bytesAboveBest : 0;
        return done(best);
    }

    // Even the lowest quality is too large: less detail at the same pixel size.
    memory = LadderMemory{image.size(), 0, 0, 0};
    qreal factor = 0.75;
    for (int attempt = 0; attempt < 16; ++attempt, factor *= 0.75) {
        const QImage reduced = smallerCopy(oriented, factor);
        for (int reducedQuality : {48, 24, 0}) {
            bytes = encodeAt(reduced, reducedQuality);
            if (!bytes.isEmpty() && bytes.size() <= maxBytes) {
                qInfo() << "Key image reduced to" << factor << "of its detail to fit in" << maxBytes
                        << "bytes";
                return done(bytes);
            }
        }
    }
    qWarning() << "Key image of" << image.size() << "does not fit in" << maxBytes
               << "bytes; not sent";
    return done({});
}
