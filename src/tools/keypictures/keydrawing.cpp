#include "keydrawing.h"

#include <QDir>
#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QTextStream>
#include <QtMath>

namespace KeyDrawing {

namespace {
const QColor kInk(Qt::white);
} // namespace

QImage draw(const Picture &picture)
{
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (!picture.transparent) {
        QLinearGradient ground(0, 0, 0, kSide);
        ground.setColorAt(0, picture.top);
        ground.setColorAt(1, picture.bottom);
        p.fillRect(image.rect(), ground);
    }
    picture.glyph(p);
    return image;
}

bool writePictures(const QString &root, const QList<Picture> &pictures)
{
    const QDir dir(root);
    for (const Picture &picture : pictures) {
        const QString folder = dir.filePath(picture.folder + QStringLiteral("/Images"));
        const QString path = folder + QLatin1Char('/') + picture.name + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !draw(picture).save(path, "PNG")) {
            QTextStream(stderr) << "Cannot write " << path << "\n";
            return false;
        }
    }
    return true;
}

QPen inkPen(qreal width)
{
    return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void triangle(QPainter &p, QPointF a, QPointF b, QPointF c)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.fillPath(path, kInk);
}

void bar(QPainter &p, qreal x, qreal y, qreal w, qreal h)
{
    p.fillRect(QRectF(x, y, w, h), kInk);
}

void plus(QPainter &p, QPointF centre, qreal half)
{
    p.setPen(inkPen(8));
    p.drawLine(centre - QPointF(half, 0), centre + QPointF(half, 0));
    p.drawLine(centre - QPointF(0, half), centre + QPointF(0, half));
}

void minus(QPainter &p, QPointF centre, qreal half)
{
    p.setPen(inkPen(8));
    p.drawLine(centre - QPointF(half, 0), centre + QPointF(half, 0));
}

void cross(QPainter &p, QPointF centre, qreal half, qreal width)
{
    p.setPen(inkPen(width));
    p.drawLine(centre - QPointF(half, half), centre + QPointF(half, half));
    p.drawLine(centre + QPointF(half, -half), centre + QPointF(-half, half));
}

void speaker(QPainter &p, qreal x)
{
    QPainterPath path;
    path.moveTo(x, 58);
    path.lineTo(x + 16, 58);
    path.lineTo(x + 40, 36);
    path.lineTo(x + 40, 108);
    path.lineTo(x + 16, 86);
    path.lineTo(x, 86);
    path.closeSubpath();
    p.fillPath(path, kInk);
}

void sun(QPainter &p, QPointF centre, qreal radius, int rays)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(centre, radius, radius);
    p.setPen(inkPen(radius / 3 + 2));
    for (int i = 0; i < rays; ++i) {
        p.save();
        p.translate(centre);
        p.rotate(360.0 * i / rays);
        p.drawLine(QPointF(0, -radius * 1.55), QPointF(0, -radius * 2.0));
        p.restore();
    }
}

void contrast(QPainter &p, QPointF centre, qreal radius)
{
    p.setPen(inkPen(7));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
    QPainterPath half;
    half.moveTo(centre);
    half.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90, 180);
    half.closeSubpath();
    p.fillPath(half, kInk);
}

void keyboard(QPainter &p, qreal y)
{
    p.setPen(inkPen(6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(26, y, 92, 44), 8, 8);
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 6; ++column)
            bar(p, 36 + column * 13, y + 10 + row * 12, 8, 7);
    }
    bar(p, 46, y + 34, 52, 5);
}

void keySquare(QPainter &p)
{
    p.setPen(inkPen(7));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(22, 22, 100, 100), 18, 18);
}

void openBox(QPainter &p)
{
    // A window with an arrow leaving it: open an app, file or folder.
    p.setPen(inkPen(9));
    p.setBrush(Qt::NoBrush);
    QPainterPath frame;
    frame.moveTo(70, 34);
    frame.lineTo(34, 34);
    frame.lineTo(34, 110);
    frame.lineTo(110, 110);
    frame.lineTo(110, 74);
    p.drawPath(frame);
    p.drawLine(QPointF(62, 82), QPointF(108, 36));
    QPainterPath head;
    head.moveTo(82, 32);
    head.lineTo(112, 32);
    head.lineTo(112, 62);
    p.drawPath(head);
}

void arrow(QPainter &p, QPointF from, QPointF to, qreal width)
{
    const QLineF shaft(from, to);
    const qreal head = width * 2.6;
    const QPointF unit = (to - from) / shaft.length();
    const QPointF normal(-unit.y(), unit.x());
    const QPointF base = to - unit * head;
    p.setPen(inkPen(width));
    p.drawLine(from, base + unit * 2);
    triangle(p, to, base + normal * head * 0.8, base - normal * head * 0.8);
}

void moon(QPainter &p, QPointF centre, qreal radius)
{
    QPainterPath disc;
    disc.addEllipse(centre, radius, radius);
    QPainterPath bite;
    bite.addEllipse(centre + QPointF(radius * 0.55, -radius * 0.4), radius * 0.85, radius * 0.85);
    p.fillPath(disc.subtracted(bite), kInk);
}

void microphone(QPainter &p, QPointF centre, qreal scale)
{
    p.save();
    p.translate(centre);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(-14, -44, 28, 56), 14, 14);
    p.setPen(inkPen(7));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(-26, -30, 52, 52), 180 * 16, 180 * 16);
    p.drawLine(QPointF(0, 22), QPointF(0, 38));
    p.drawLine(QPointF(-16, 40), QPointF(16, 40));
    p.restore();
}

void camera(QPainter &p, QPointF centre, qreal scale)
{
    p.save();
    p.translate(centre);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(-48, -26, 64, 52), 8, 8);
    triangle(p, {20, 0}, {48, -22}, {48, 22});
    p.restore();
}

void padlock(QPainter &p, QPointF centre, qreal scale)
{
    p.save();
    p.translate(centre);
    p.scale(scale, scale);
    p.setPen(inkPen(9));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(-22, -46, 44, 48), 0, 180 * 16);
    p.drawLine(QPointF(-22, -22), QPointF(-22, -6));
    p.drawLine(QPointF(22, -22), QPointF(22, -6));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(-34, -8, 68, 52), 6, 6);
    p.restore();
}

void monitor(QPainter &p, QRectF screen)
{
    p.setPen(inkPen(6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(screen, 5, 5);
    const qreal x = screen.center().x();
    p.drawLine(QPointF(x, screen.bottom() + 3), QPointF(x, screen.bottom() + 12));
    p.drawLine(QPointF(x - 16, screen.bottom() + 14), QPointF(x + 16, screen.bottom() + 14));
}

void note(QPainter &p, QPointF centre, qreal scale)
{
    p.save();
    p.translate(centre);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(-22, 28), 14, 11);
    p.drawEllipse(QPointF(26, 18), 14, 11);
    p.setPen(inkPen(7));
    p.drawLine(QPointF(-9, 28), QPointF(-9, -34));
    p.drawLine(QPointF(39, 18), QPointF(39, -44));
    p.setPen(inkPen(12));
    p.drawLine(QPointF(-9, -32), QPointF(39, -42));
    p.restore();
}

void bubble(QPainter &p, QRectF body)
{
    QPainterPath path;
    path.addRoundedRect(body, 16, 16);
    QPainterPath tail;
    tail.moveTo(body.left() + 22, body.bottom() - 4);
    tail.lineTo(body.left() + 18, body.bottom() + 20);
    tail.lineTo(body.left() + 44, body.bottom() - 4);
    tail.closeSubpath();
    p.fillPath(path.united(tail), kInk);
}

void globe(QPainter &p, QPointF centre, qreal radius)
{
    p.setPen(inkPen(6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
    p.drawEllipse(centre, radius * 0.45, radius);
    p.drawLine(centre - QPointF(radius, 0), centre + QPointF(radius, 0));
    p.drawLine(centre - QPointF(0, radius), centre + QPointF(0, radius));
    const qreal y = radius * 0.55;
    const qreal half = qSqrt(radius * radius - y * y);
    p.drawLine(centre + QPointF(-half, -y), centre + QPointF(half, -y));
    p.drawLine(centre + QPointF(-half, y), centre + QPointF(half, y));
}

void strike(QPainter &p)
{
    p.setPen(QPen(QColor(220, 40, 40), 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(30, 30), QPointF(114, 114));
}

void label(QPainter &p, const QRectF &box, const QString &text, int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(box, Qt::AlignCenter, text);
}

void loop(QPainter &p, QPointF centre, qreal radius)
{
    p.setPen(inkPen(9));
    p.setBrush(Qt::NoBrush);
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    p.drawArc(box, 30 * 16, 150 * 16);
    p.drawArc(box, 210 * 16, 150 * 16);
    triangle(p, centre + QPointF(radius + 12, -radius * 0.35),
             centre + QPointF(radius - 14, -radius * 0.35), centre + QPointF(radius, radius * 0.2));
    triangle(p, centre + QPointF(-radius - 12, radius * 0.35),
             centre + QPointF(-radius + 14, radius * 0.35),
             centre + QPointF(-radius, -radius * 0.2));
}

void star(QPainter &p, QPointF centre, qreal outer)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 ? outer * 0.45 : outer;
        const qreal angle = M_PI / 5 * i - M_PI / 2;
        const QPointF point = centre + QPointF(radius * qCos(angle), radius * qSin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    p.fillPath(path, kInk);
}

void broadcast(QPainter &p, qreal dot, qreal inner, qreal outer, qreal width)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(72, 72), dot, dot);
    p.setPen(inkPen(width));
    p.setBrush(Qt::NoBrush);
    for (const qreal radius : {inner, outer}) {
        const QRectF box(72 - radius, 72 - radius, 2 * radius, 2 * radius);
        p.drawArc(box, -40 * 16, 80 * 16);
        p.drawArc(box, 140 * 16, 80 * 16);
    }
}

void eye(QPainter &p, qreal halfWidth, qreal pupil)
{
    QPainterPath lid;
    lid.moveTo(72 - halfWidth, 72);
    lid.quadTo(72, 20, 72 + halfWidth, 72);
    lid.quadTo(72, 124, 72 - halfWidth, 72);
    p.setPen(inkPen(7));
    p.setBrush(Qt::NoBrush);
    p.drawPath(lid);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(72, 72), pupil, pupil);
}

void cropMarks(QPainter &p, qreal first, qreal last, qreal arm)
{
    p.setPen(inkPen(7));
    for (const QPointF corner :
         {QPointF(first, first), QPointF(last, first), QPointF(first, last), QPointF(last, last)}) {
        const qreal dx = corner.x() == first ? arm : -arm;
        const qreal dy = corner.y() == first ? arm : -arm;
        p.drawLine(corner, corner + QPointF(dx, 0));
        p.drawLine(corner, corner + QPointF(0, dy));
    }
}

void viewfinder(QPainter &p)
{
    cropMarks(p, 28, 116, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(72, 72), 16, 16);
}

void clapper(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(26, 58, 92, 58), 6, 6);
    p.save();
    p.translate(26, 52);
    p.rotate(-14);
    p.drawRect(QRectF(0, -16, 92, 16));
    p.restore();
}

} // namespace KeyDrawing
