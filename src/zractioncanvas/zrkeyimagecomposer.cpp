#include "zrkeyimagecomposer.h"

#include "dataformatconversion/dataformatconversion.h"

#include <QBuffer>
#include <QDebug>
#include <QFontMetrics>
#include <QImageWriter>
#include <QPainter>
#include <QPen>
#include <QStringList>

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

QPainterPath ZRKeyImageComposer::titlePath(const QRect &rect, const QFont &font,
                                           const QString &text, const QString &alignment)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    const QFontMetrics metrics(font);
    const QList<int> baselines = titleBaselines(metrics.height(), metrics.ascent(),
                                                int(lines.size()), rect.height(), alignment);
    QPainterPath path;
    for (int i = 0; i < lines.size(); ++i) {
        const int x = (rect.width() - metrics.horizontalAdvance(lines.at(i))) / 2;
        path.addText(QPointF(x, baselines.at(i)), font, lines.at(i));
    }
    return path;
}

void ZRKeyImageComposer::drawTitle(QPaintDevice &target, const QSize &size, const QString &text,
                                   const TitleStyle &style, bool outlined)
{
    if (text.isEmpty() || size.isEmpty())
        return;
    QPainter painter(&target);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const QFont font = titleFont(painter.font(), style);
    const QRect rect(QPoint(0, 0), size);
    if (!outlined) {
        painter.setFont(font);
        painter.setPen(QPen(style.color, 3));
        Qt::Alignment flags = Qt::AlignCenter;
        if (style.alignment == QLatin1String("bottom"))
            flags = Qt::AlignHCenter | Qt::AlignBottom;
        else if (style.alignment == QLatin1String("top"))
            flags = Qt::AlignHCenter | Qt::AlignTop;
        painter.drawText(rect, int(flags), text);
        return;
    }
    const QPainterPath path = titlePath(rect, font, text, style.alignment);
    const QColor outline(255 - style.color.red(), 255 - style.color.green(),
                         255 - style.color.blue());
    painter.strokePath(path, QPen(outline, 2));
    painter.fillPath(path, QBrush(style.color));
    painter.setPen(QPen(style.color, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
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
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        qCritical() << "Can't convert QImage to JPG:" << writer.errorString();
    return bytes;
}

QByteArray ZRKeyImageComposer::encodeWithinLimit(const QImage &image,
                                                 const Orientation &orientation, qsizetype maxBytes,
                                                 int &qualityHint, int *encodes)
{
    if (image.isNull())
        return {};
    int count = 0;
    const auto encodeAt = [&count](const QImage &source, int quality) {
        ++count;
        return encodeJpeg(source, quality);
    };
    const QImage oriented = onBlack(DataFormatConversion::orientedImage(
        image, orientation.rotate, orientation.angle, orientation.mirror, orientation.mirror));

    int quality = ladderStepAtOrBelow(qualityHint);
    QByteArray bytes = encodeAt(oriented, quality);
    if (bytes.isEmpty()) {
        if (encodes)
            *encodes = count;
        return {};
    }
    if (bytes.size() <= maxBytes) {
        // The hint fits: climb while the next step fits too.
        while (quality < kTopQuality) {
            QByteArray better = encodeAt(oriented, quality + kLadderStep);
            if (better.size() > maxBytes)
                break;
            quality += kLadderStep;
            bytes = std::move(better);
        }
    } else {
        while (quality > 0 && bytes.size() > maxBytes) {
            quality -= kLadderStep;
            bytes = encodeAt(oriented, quality);
        }
    }
    if (bytes.size() <= maxBytes) {
        qualityHint = quality;
        if (encodes)
            *encodes = count;
        return bytes;
    }

    // Even the lowest quality is too large: less detail at the same pixel size.
    qualityHint = 0;
    qreal factor = 0.75;
    for (int attempt = 0; attempt < 16; ++attempt, factor *= 0.75) {
        const QImage reduced = smallerCopy(oriented, factor);
        for (int reducedQuality : {48, 24, 0}) {
            bytes = encodeAt(reduced, reducedQuality);
            if (!bytes.isEmpty() && bytes.size() <= maxBytes) {
                if (encodes)
                    *encodes = count;
                qInfo() << "Key image reduced to" << factor << "of its detail to fit in" << maxBytes
                        << "bytes";
                return bytes;
            }
        }
    }
    if (encodes)
        *encodes = count;
    qWarning() << "Key image of" << image.size() << "does not fit in" << maxBytes
               << "bytes; not sent";
    return {};
}
