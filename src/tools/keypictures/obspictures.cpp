/*
 * Builds the table of key pictures for the OBS actions, pairing painting functions with a grey
 * ground or a coloured one. A toggle action appears twice with the same glyph, the second time
 * under a name ending in _on, so its two states differ only in the ground. The glyph functions set
 * the pens and brushes they need on the painter they are given, and their coordinates are pixels
 * of the 144-pixel key.
 */
#include "obspictures.h"

#include <QPainterPath>

namespace KeyDrawing {

namespace {

// The inactive look: OBS's greys. The active looks: red for the outputs on
// air, green for the virtual camera, blue for studio mode.
const Ground kIdle{{70, 72, 82}, {30, 31, 38}};
const Ground kLive{{196, 40, 40}, {96, 12, 12}};
const Ground kCamera{{40, 150, 80}, {14, 70, 34}};
const Ground kStudio{{44, 110, 196}, {16, 48, 100}};

// A ring with a disc inside. The 8-pixel pen is centred on radius 42 and so covers 38 to 46, which
// leaves a gap of 14 pixels round the disc of radius 24. The pen is switched off before the disc,
// or its outline would make it larger.
void recordGlyph(QPainter &p)
{
    p.setPen(inkPen(8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(72, 72), 42, 42);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(72, 72), 24, 24);
}

void cameraGlyph(QPainter &p)
{
    p.setPen(inkPen(7));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(20, 44, 72, 56), 10, 10);
    QPainterPath lens;
    lens.moveTo(98, 64);
    lens.lineTo(124, 48);
    lens.lineTo(124, 96);
    lens.lineTo(98, 80);
    lens.closeSubpath();
    // fillPath uses only the brush passed to it, so the 7-pixel pen still set for the body adds no
    // outline to the lens.
    p.fillPath(lens, Qt::white);
}

void studioGlyph(QPainter &p)
{
    p.setPen(inkPen(6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(14, 44, 52, 40), 5, 5);
    p.drawRoundedRect(QRectF(78, 44, 52, 40), 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(30, 92, 20, 6));
    p.drawRect(QRectF(94, 92, 20, 6));
}

void screenshotGlyph(QPainter &p)
{
    // Crop marks around a lens.
    cropMarks(p, 26, 118, 22);
    // No pen is set here: the circle is drawn with the pen in force after cropMarks, so the marks
    // have to come first.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(72, 72), 20, 20);
}

void transitionGlyph(QPainter &p)
{
    p.setPen(inkPen(6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(16, 32, 56, 42), 5, 5);
    // This frame starts where the first one ends, at x 72, and the two share only the strip from y
    // 70 to 74. That leaves the upper right corner free for the arrow.
    p.drawRoundedRect(QRectF(72, 70, 56, 42), 5, 5);
    p.setPen(inkPen(7));
    p.drawLine(QPointF(80, 52), QPointF(98, 52));
    QPainterPath head;
    head.moveTo(86, 40);
    head.lineTo(100, 52);
    head.lineTo(86, 64);
    // The path is left open and the brush is still off, so the head is a chevron of two strokes
    // and not a filled triangle.
    p.drawPath(head);
}

void sceneGlyph(QPainter &p)
{
    p.setPen(inkPen(7));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(18, 30, 108, 80), 8, 8);
    QPainterPath hills;
    hills.moveTo(30, 100);
    hills.lineTo(60, 62);
    hills.lineTo(80, 84);
    hills.lineTo(94, 70);
    hills.lineTo(114, 100);
    hills.closeSubpath();
    p.fillPath(hills, Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(100, 48), 8, 8);
}

void microphoneGlyph(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(56, 20, 32, 62), 16, 16);
    p.setPen(inkPen(7));
    p.setBrush(Qt::NoBrush);
    // Half a turn counter-clockwise from nine o'clock is the lower half of the ellipse. Its lowest
    // point is y 100, where the stem begins.
    p.drawArc(QRectF(40, 40, 64, 60), 180 * 16, 180 * 16);
    p.drawLine(QPointF(72, 100), QPointF(72, 120));
    p.drawLine(QPointF(54, 122), QPointF(90, 122));
}

void shortcutGlyph(QPainter &p, bool up)
{
    p.setPen(inkPen(6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(24, 78, 96, 44), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Six keys, 8 wide and 13 apart: the first covers x 34 to 42, the last 99 to 107.
    for (int column = 0; column < 6; ++column)
        p.drawRect(QRectF(34 + column * 13, 88, 8, 7));
    p.drawRect(QRectF(44, 106, 56, 6));
    // Up puts the tip at 22 above a base at 54; down puts the tip at 66 below a base at 34. Both
    // stay above the keyboard's top edge at 78.
    const qreal tip = up ? 22 : 66, base = up ? 54 : 34;
    triangle(p, {72, tip}, {94, base}, {50, base});
}

} // namespace

QList<Picture> obsPictures()
{
    const QString folder = QStringLiteral("com.vostrel.corvalinth.obsstudio.sdPlugin");
    const auto picture = [&folder](const char *name, const Ground &ground, Glyph glyph) {
        return Picture{folder, QString::fromLatin1(name), ground.top, ground.bottom,
                       std::move(glyph)};
    };
    // Arcs on both sides of a dot: on air.
    const Glyph stream = [](QPainter &p) { broadcast(p, 11, 30, 52, 8); };
    // The names become the file names, so renaming an entry renames the picture it produces.
    return {
        picture("obs_record", kIdle, recordGlyph),
        picture("obs_record_on", kLive, recordGlyph),
        picture("obs_stream", kIdle, stream),
        picture("obs_stream_on", kLive, stream),
        picture("obs_virtualcamera", kIdle, cameraGlyph),
        picture("obs_virtualcamera_on", kCamera, cameraGlyph),
        picture("obs_studiomode", kIdle, studioGlyph),
        picture("obs_studiomode_on", kStudio, studioGlyph),
        picture("obs_screenshot", kIdle, screenshotGlyph),
        picture("obs_transition", kIdle, transitionGlyph),
        picture("obs_scene", kIdle, sceneGlyph),
        picture("obs_source", kIdle, [](QPainter &p) { eye(p, 56, 17); }),
        picture("obs_mixeraudio", kIdle, microphoneGlyph),
        picture("obs_shortcutup", kIdle, [](QPainter &p) { shortcutGlyph(p, true); }),
        picture("obs_shortcutdn", kIdle, [](QPainter &p) { shortcutGlyph(p, false); }),
    };
}

} // namespace KeyDrawing
