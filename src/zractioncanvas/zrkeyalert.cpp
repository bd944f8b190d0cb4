/*
 * Paints the alert in layers, a dark veil, the triangle and then the mark, with every measure
 * taken from the shorter side of the key so that it suits any key size.
 */
#include "zrkeyalert.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

QImage ZRKeyAlert::look(const QImage &key)
{
    if (key.isNull())
        return key;
    // Gives a format QPainter can draw on with alpha; the caller's picture is left as it was.
    QImage image = key.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), QColor(0, 0, 0, 150));
    const qreal side = qMin(image.width(), image.height()) * 0.62;
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    // About half the square root of 3, which makes the sides nearly equal: a 100 x 100 key gets a
    // base of 62 and a height of about 54.
    const qreal height = side * 0.87;
    const QPolygonF triangle({QPointF(centre.x(), centre.y() - height / 2),
                              QPointF(centre.x() + side / 2, centre.y() + height / 2),
                              QPointF(centre.x() - side / 2, centre.y() + height / 2)});
    QPen edge(QColor(60, 40, 0));
    // Keeps the edge at least one pixel wide when the side is below 24.
    edge.setWidthF(qMax(1.0, side / 24));
    edge.setJoinStyle(Qt::RoundJoin);
    painter.setPen(edge);
    painter.setBrush(QColor(255, 196, 0));
    painter.drawPolygon(triangle);
    // The exclamation mark: a bar and a dot.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 20));
    const qreal bar = side / 10;
    painter.drawRoundedRect(
        QRectF(centre.x() - bar / 2, centre.y() - height * 0.22, bar, height * 0.42), bar / 3,
        bar / 3);
    painter.drawEllipse(QPointF(centre.x(), centre.y() + height * 0.33), bar * 0.65, bar * 0.65);
    painter.end();
    return image;
}
