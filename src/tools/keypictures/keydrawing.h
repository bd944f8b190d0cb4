#pragma once

// Drawing helpers shared by the pictures of corvalinth-keypictures: white
// glyphs on a 144-pixel key with a vertical gradient behind them.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QString>

#include <functional>

namespace KeyDrawing {

constexpr int kSide = 144;

using Glyph = std::function<void(QPainter &)>;

// One picture file: <folder>/Images/<name>.png below the output folder.
struct Picture
{
    QString folder;
    QString name;
    QColor top;
    QColor bottom;
    Glyph glyph;
    bool transparent = false;
};

// The ground of one family of pictures: the gradient's two colours.
struct Ground
{
    QColor top;
    QColor bottom;
};

QImage draw(const Picture &picture);
// Writes every picture below the root folder; false (and a line on standard
// error) when one cannot be written.
bool writePictures(const QString &root, const QList<Picture> &pictures);

QPen inkPen(qreal width);
void triangle(QPainter &p, QPointF a, QPointF b, QPointF c);
void bar(QPainter &p, qreal x, qreal y, qreal w, qreal h);
void plus(QPainter &p, QPointF centre, qreal half);
void minus(QPainter &p, QPointF centre, qreal half);
void cross(QPainter &p, QPointF centre, qreal half, qreal width = 8);
void speaker(QPainter &p, qreal x);
void sun(QPainter &p, QPointF centre, qreal radius, int rays);
void contrast(QPainter &p, QPointF centre, qreal radius);
void keyboard(QPainter &p, qreal y);
void keySquare(QPainter &p);
void openBox(QPainter &p);
// A shafted arrow from one point to another, its head at the second.
void arrow(QPainter &p, QPointF from, QPointF to, qreal width = 10);
void moon(QPainter &p, QPointF centre, qreal radius);
void microphone(QPainter &p, QPointF centre, qreal scale = 1);
void camera(QPainter &p, QPointF centre, qreal scale = 1);
void padlock(QPainter &p, QPointF centre, qreal scale = 1);
void monitor(QPainter &p, QRectF screen);
void note(QPainter &p, QPointF centre, qreal scale = 1);
void bubble(QPainter &p, QRectF body);
void globe(QPainter &p, QPointF centre, qreal radius);
// Two arrows chasing each other round a circle.
void loop(QPainter &p, QPointF centre, qreal radius);
void star(QPainter &p, QPointF centre, qreal outer);
// Arcs on both sides of a dot in the middle of the key: a signal going out.
void broadcast(QPainter &p, qreal dot, qreal inner, qreal outer, qreal width);
// An open eye in the middle of the key, halfWidth to each side.
void eye(QPainter &p, qreal halfWidth, qreal pupil);
// The corners of the square from (first, first) to (last, last), each drawn
// as two arms of the given length.
void cropMarks(QPainter &p, qreal first, qreal last, qreal arm);
// The corners of a camera's view with a dot in the middle.
void viewfinder(QPainter &p);
void clapper(QPainter &p);
// A diagonal stroke over a glyph: "off".
void strike(QPainter &p);
// A text centred in a rectangle, in a bold sans-serif face of the given pixel size.
void label(QPainter &p, const QRectF &box, const QString &text, int pixelSize);

} // namespace KeyDrawing
