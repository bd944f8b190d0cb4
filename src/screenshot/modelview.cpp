/*
 * Paints one shape over the widget's full extent. The constructor turns the requested model into a
 * member function pointer, and painting sets the two corner points and calls through it with the
 * current colour. The points live at file scope and are shared by instances, so they are rewritten
 * at the start of a paint.
 */
#include "modelview.h"

#include <QPainter>
#include <QPolygon>
#include <QtMath>

namespace {
// The two points handed to the drawing operation of the last paint.
QPoint startPoint_;
QPoint endPoint_;

int truncated(double value)
{
    // The cast rounds toward zero, so 7.5 gives 7 and -7.5 gives -7, which keeps both sides of the
    // arrow even.
    return int(value);
}
} // namespace

ModelView::ModelView(MODEL model, QWidget *parent) : QWidget(parent)
{
    switch (model) {
    case Ellipse:
        draw_ = &ModelView::drawEllipse;
        break;
    case Rectangle:
        draw_ = &ModelView::drawRect;
        break;
    default:
        draw_ = &ModelView::drawArrows;
        break;
    }
}

void ModelView::onColorChanged(const QColor &color)
{
    color_ = color;
}

void ModelView::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    startPoint_ = QPoint(width(), height());
    endPoint_ = QPoint(0, 0);
    (this->*draw_)(startPoint_, endPoint_, painter);
}

void ModelView::drawRect(const QPoint &startPoint, const QPoint &endPoint, QPainter &painter)
{
    painter.setPen(QPen(color_));
    // The paint event passes the bottom-right corner as the start, so the rectangle has a negative
    // size until normalized.
    painter.drawRect(QRect(startPoint, endPoint).normalized());
}

void ModelView::drawEllipse(const QPoint &startPoint, const QPoint &endPoint, QPainter &painter)
{
    painter.setPen(QPen(color_));
    painter.drawEllipse(QRect(startPoint, endPoint).normalized());
}

void ModelView::drawArrows(const QPoint &startPoint, const QPoint &endPoint, QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color_, 1));
    painter.setBrush(QBrush(color_, Qt::SolidPattern));
    const double angle = qAtan2(endPoint.y() - startPoint.y(), endPoint.x() - startPoint.x());
    const double s = qSin(angle);
    const double c = qCos(angle);
    // The head's base lies 15 behind the tip and 7.5 to either side. From (0, 0) to (100, 0) the
    // angle is 0, giving p1 (85, 7) and p2 (85, -7).
    const QPoint p1(endPoint.x() + truncated(-15 * c - 7.5 * s),
                    endPoint.y() + truncated(-15 * s + 7.5 * c));
    const QPoint p2(endPoint.x() + truncated(-15 * c + 7.5 * s),
                    endPoint.y() - truncated(15 * s + 7.5 * c));
    painter.drawPolygon(QPolygon({endPoint, p1, p2}));
    // The shaft's wide end is the head's base pulled in by 5 per side, (85, 2) and (85, -2) in
    // that example, narrowing to the start point.
    const QPoint q1(p1.x() + truncated(5 * s), p1.y() - truncated(5 * c));
    const QPoint q2(endPoint.x() + truncated(-15 * c + 7.5 * s - truncated(5 * s)),
                    p2.y() + truncated(5 * c));
    painter.drawPolygon(QPolygon({startPoint, q1, q2}));
}
