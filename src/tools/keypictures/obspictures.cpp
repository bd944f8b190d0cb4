#include "obspictures.h"

#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

constexpr int kSide = 144;
const QColor kInk(Qt::white);
// The inactive look: OBS's greys. The active looks: red for the outputs on
// air, green for the virtual camera, blue for studio mode.
const QColor kIdleTop(70, 72, 82), kIdleBottom(30, 31, 38);
const QColor kLiveTop(196, 40, 40), kLiveBottom(96, 12, 12);
const QColor kCameraTop(40, 150, 80), kCameraBottom(14, 70, 34);
const QColor kStudioTop(44, 110, 196), kStudioBottom(16, 48, 100);

QPen ink(qreal width)
{
    return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

using Glyph = std::function<void(QPainter &)>;

void recordGlyph(QPainter &p)
{
    p.setPen(ink(8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(72, 72), 42, 42);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(72, 72), 24, 24);
}

void streamGlyph(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(72, 72), 11, 11);
    p.setPen(ink(8));
    p.setBrush(Qt::NoBrush);
    for (const qreal radius : {30.0, 52.0}) {
        const QRectF box(72 - radius, 72 - radius, 2 * radius, 2 * radius);
        p.drawArc(box, -40 * 16, 80 * 16);
        p.drawArc(box, 140 * 16, 80 * 16);
    }
}

void cameraGlyph(QPainter &p)
{
    p.setPen(ink(7));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(20, 44, 72, 56), 10, 10);
    QPainterPath lens;
    lens.moveTo(98, 64);
    lens.lineTo(124, 48);
    lens.lineTo(124, 96);
    lens.lineTo(98, 80);
    lens.closeSubpath();
    p.fillPath(lens, kInk);
}

void studioGlyph(QPainter &p)
{
    p.setPen(ink(6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(14, 44, 52, 40), 5, 5);
    p.drawRoundedRect(QRectF(78, 44, 52, 40), 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(30, 92, 20, 6));
    p.drawRect(QRectF(94, 92, 20, 6));
}

void screenshotGlyph(QPainter &p)
{
    // Crop marks around a lens.
    p.setPen(ink(7));
    p.setBrush(Qt::NoBrush);
    const qreal in = 26, out = 118, arm = 22;
    for (const QPointF corner :
         {QPointF(in, in), QPointF(out, in), QPointF(in, out), QPointF(out, out)}) {
        const qreal dx = corner.x() < 72 ? arm : -arm;
        const qreal dy = corner.y() < 72 ? arm : -arm;
        p.drawLine(corner, corner + QPointF(dx, 0));
        p.drawLine(corner, corner + QPointF(0, dy));
    }
    p.drawEllipse(QPointF(72, 72), 20, 20);
}

void transitionGlyph(QPainter &p)
{
    p.setPen(ink(6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(16, 32, 56, 42), 5, 5);
    p.drawRoundedRect(QRectF(72, 70, 56, 42), 5, 5);
    p.setPen(ink(7));
    p.drawLine(QPointF(80, 52), QPointF(98, 52));
    QPainterPath head;
    head.moveTo(86, 40);
    head.lineTo(100, 52);
    head.lineTo(86, 64);
    p.drawPath(head);
}

void sceneGlyph(QPainter &p)
{
    p.setPen(ink(7));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(18, 30, 108, 80), 8, 8);
    QPainterPath hills;
    hills.moveTo(30, 100);
    hills.lineTo(60, 62);
    hills.lineTo(80, 84);
    hills.lineTo(94, 70);
    hills.lineTo(114, 100);
    hills.closeSubpath();
    p.fillPath(hills, kInk);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(100, 48), 8, 8);
}

void sourceGlyph(QPainter &p)
{
    // An eye: shows or hides an item.
    QPainterPath eye;
    eye.moveTo(16, 72);
    eye.quadTo(72, 20, 128, 72);
    eye.quadTo(72, 124, 16, 72);
    p.setPen(ink(7));
    p.setBrush(Qt::NoBrush);
    p.drawPath(eye);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(72, 72), 17, 17);
}

void microphoneGlyph(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(56, 20, 32, 62), 16, 16);
    p.setPen(ink(7));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(40, 40, 64, 60), 180 * 16, 180 * 16);
    p.drawLine(QPointF(72, 100), QPointF(72, 120));
    p.drawLine(QPointF(54, 122), QPointF(90, 122));
}

void shortcutGlyph(QPainter &p, bool up)
{
    p.setPen(ink(6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(24, 78, 96, 44), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    for (int column = 0; column < 6; ++column)
        p.drawRect(QRectF(34 + column * 13, 88, 8, 7));
    p.drawRect(QRectF(44, 106, 56, 6));
    QPainterPath arrow;
    const qreal tip = up ? 22 : 66, base = up ? 54 : 34;
    arrow.moveTo(72, tip);
    arrow.lineTo(94, base);
    arrow.lineTo(50, base);
    arrow.closeSubpath();
    p.fillPath(arrow, kInk);
}

struct ObsPicture
{
    QString name;
    QColor top;
    QColor bottom;
    Glyph glyph;
};

QImage draw(const ObsPicture &picture)
{
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, kSide);
    ground.setColorAt(0, picture.top);
    ground.setColorAt(1, picture.bottom);
    p.fillRect(image.rect(), ground);
    picture.glyph(p);
    return image;
}

QList<ObsPicture> obsPictures()
{
    const auto idle = [](const char *name, Glyph glyph) {
        return ObsPicture{QString::fromLatin1(name), kIdleTop, kIdleBottom, std::move(glyph)};
    };
    return {
        idle("obs_record", recordGlyph),
        {QStringLiteral("obs_record_on"), kLiveTop, kLiveBottom, recordGlyph},
        idle("obs_stream", streamGlyph),
        {QStringLiteral("obs_stream_on"), kLiveTop, kLiveBottom, streamGlyph},
        idle("obs_virtualcamera", cameraGlyph),
        {QStringLiteral("obs_virtualcamera_on"), kCameraTop, kCameraBottom, cameraGlyph},
        idle("obs_studiomode", studioGlyph),
        {QStringLiteral("obs_studiomode_on"), kStudioTop, kStudioBottom, studioGlyph},
        idle("obs_screenshot", screenshotGlyph),
        idle("obs_transition", transitionGlyph),
        idle("obs_scene", sceneGlyph),
        idle("obs_source", sourceGlyph),
        idle("obs_mixeraudio", microphoneGlyph),
        idle("obs_shortcutup", [](QPainter &p) { shortcutGlyph(p, true); }),
        idle("obs_shortcutdn", [](QPainter &p) { shortcutGlyph(p, false); }),
    };
}

} // namespace

bool drawObsPictures(const QDir &bundledPlugins, QTextStream &errors)
{
    const QString folder =
        bundledPlugins.filePath(QStringLiteral("com.vostrel.corvalinth.obsstudio.sdPlugin/Images"));
    if (!QDir().mkpath(folder)) {
        errors << "Cannot make " << folder << "\n";
        return false;
    }
    for (const ObsPicture &picture : obsPictures()) {
        const QString path = folder + QLatin1Char('/') + picture.name + QStringLiteral(".png");
        if (!draw(picture).save(path, "PNG")) {
            errors << "Cannot write " << path << "\n";
            return false;
        }
    }
    return true;
}
