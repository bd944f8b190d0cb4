#include "zrkeyimagecomposer.h"

#include "dataformatconversion/dataformatconversion.h"
#include "zrkeyjpegencoder.h"
#include "zrkeytitleglyphs.h"

#include <QDebug>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <QTextLayout>
#include <QtMath>
#include <QStringList>

#include <cmath>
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

QImage ZRKeyImageComposer::inDrawingFormat(QImage image)
{
    if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied ||
        image.format() == QImage::Format_RGB32)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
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

namespace {

// titleLineOrigins from the lines' advances (advanceOf(i)) and ink
// (inkOf(i), a null rectangle for ink within the ascent and descent).
template<typename AdvanceOf, typename InkOf>
QList<QPoint> lineOrigins(const QSize &size, const QFontMetrics &metrics, const QStringList &lines,
                          const QString &alignment, AdvanceOf advanceOf, InkOf inkOf)
{
    QList<int> baselines = ZRKeyImageComposer::titleBaselines(
        metrics.height(), metrics.ascent(), int(lines.size()), size.height(), alignment);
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
        const QRect ink = lines.at(i).isEmpty() ? QRect() : inkOf(i);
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
        const int width = advanceOf(i);
        int x = (size.width() - width) / 2;
        // A line wider than the key is cut at its end only.
        if (width > size.width())
            x = line.isRightToLeft() ? size.width() - width : 0;
        origins.append(QPoint(x, baselines.at(i) + shift));
    }
    return origins;
}

} // namespace

QList<QPoint> ZRKeyImageComposer::titleLineOrigins(const QSize &size, const QFont &font,
                                                   const QStringList &lines,
                                                   const QString &alignment)
{
    const QFontMetrics metrics(font);
    return lineOrigins(
        size, metrics, lines, alignment,
        [&](qsizetype i) { return metrics.horizontalAdvance(lines.at(i)); },
        [&](qsizetype i) { return metrics.boundingRect(lines.at(i)); });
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

// The title font of a style on a device, with its metrics: the device's
// default font (its resolution), as a painter on it starts with, and the
// style. Kept for the few styles and resolutions in use.
struct TitleFontEntry
{
    QFont base;
    int dpi = 0;
    QString family;
    int pointSize = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QFont font;
    QFontMetrics metrics{QFont()};
    // What metrics.boundingRect gives a line of the font's own glyphs well
    // inside its ascent and descent (null when not known), and that font.
    QRect plainInk;
    QRawFont plainFont;
};

TitleFontEntry titleFontOn(const QPaintDevice &device, const ZRKeyImageComposer::TitleStyle &style)
{
    static QList<TitleFontEntry> entries;
    const QFont base;
    const int dpi = device.logicalDpiY();
    for (const TitleFontEntry &entry : std::as_const(entries)) {
        if (entry.dpi == dpi && entry.pointSize == style.pointSize && entry.bold == style.bold &&
            entry.italic == style.italic && entry.underline == style.underline &&
            entry.family == style.family && entry.base == base)
            return entry;
    }
    if (entries.size() >= 32)
        entries.clear();
    TitleFontEntry entry;
    entry.base = base;
    entry.dpi = dpi;
    entry.family = style.family;
    entry.pointSize = style.pointSize;
    entry.bold = style.bold;
    entry.italic = style.italic;
    entry.underline = style.underline;
    entry.font = ZRKeyImageComposer::titleFont(QFont(base, &device), style);
    entry.metrics = QFontMetrics(entry.font);
    const QStringList probe{QStringLiteral("x")};
    QList<ZRKeyTitleGlyphs::Line> probed;
    if (ZRKeyTitleGlyphs::shape(entry.font, entry.metrics, probe, probed) &&
        probed.first().inkInside && probed.first().font.isValid()) {
        entry.plainInk = entry.metrics.boundingRect(probe.first());
        entry.plainFont = probed.first().font;
    }
    entries.append(entry);
    return entries.constLast();
}

} // namespace

void ZRKeyImageComposer::drawTitle(QPaintDevice &target, const QSize &size, const QString &text,
                                   const TitleStyle &style, bool outlined)
{
    if (text.isEmpty() || size.isEmpty())
        return;
    if (outlined) {
        // The layout of titlePath, from glyphs drawn once: every outline
        // first, then every line's letters over them.
        const TitleFontEntry title = titleFontOn(target, style);
        const QFont &font = title.font;
        const QFontMetrics &metrics = title.metrics;
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
        if (!font.underline() && !font.strikeOut() && !font.overline()) {
            QList<ZRKeyTitleGlyphs::Line> shaped;
            if (ZRKeyTitleGlyphs::shape(font, metrics, lines, shaped)) {
                const QList<QPoint> origins = lineOrigins(
                    size, metrics, lines, style.alignment,
                    [&](qsizetype i) { return shaped.at(i).advance; },
                    [&](qsizetype i) {
                        const ZRKeyTitleGlyphs::Line &line = shaped.at(i);
                        return line.inkInside && !title.plainInk.isNull() &&
                                       line.font == title.plainFont
                                   ? title.plainInk
                                   : metrics.boundingRect(lines.at(i));
                    });
                if (ZRKeyTitleGlyphs::draw(target, shaped, origins, style.color))
                    return;
            }
        }
        const QList<QPoint> origins = titleLineOrigins(size, font, lines, style.alignment);
        QPainter painter(&target);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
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
    QPainter painter(&target);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const QRect rect(QPoint(0, 0), size);
    painter.setFont(titleFont(painter.font(), style));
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
    // Transparent parts show black. A premultiplied picture is encoded as it
    // is: the encoder takes its colour channels, which are the picture over
    // black, and leaves the alpha byte. Quarter turns (and both mirrors, a
    // half turn) are made by the encoder as it reads the lines.
    int turns = 0;
    const bool quarters = orientation.rotate ? std::fmod(orientation.angle, 90.0) == 0 : true;
    if (orientation.rotate)
        turns = int(orientation.angle / 90.0);
    if (orientation.mirror)
        turns += 2;
    const bool direct = quarters && (image.format() == QImage::Format_ARGB32_Premultiplied ||
                                     image.format() == QImage::Format_RGB32);
    const auto orientedPicture = [&image, &orientation] {
        const QImage turned = DataFormatConversion::orientedImage(
            image, orientation.rotate, orientation.angle, orientation.mirror, orientation.mirror);
        return turned.format() == QImage::Format_ARGB32_Premultiplied ? turned : onBlack(turned);
    };
    QImage oriented;
    if (direct) {
        oriented = image;
    } else {
        turns = 0;
        oriented = orientedPicture();
    }
    const auto encodeAt = [&count, &turns](const QImage &source, int quality) {
        ++count;
        return ZRKeyJpegEncoder::encode(source, quality, turns);
    };
    const auto done = [&count, encodes](QByteArray result) {
        if (encodes)
            *encodes = count;
        return result;
    };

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
    if (direct) { // less detail of the turned picture
        oriented = orientedPicture();
        turns = 0;
    }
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
