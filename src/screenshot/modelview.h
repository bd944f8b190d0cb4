#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

class QPainter;

// A widget that draws one shape across itself, from its bottom-right corner
// to its top-left corner, in its colour (red until changed): an arrow, a
// rectangle or an ellipse.
class ModelView : public QWidget
{
    Q_OBJECT

public:
    // The shape: Rectangle (1), Ellipse (2); any other value draws an arrow.
    enum MODEL { Arrow = 0, Rectangle = 1, Ellipse = 2 };

    explicit ModelView(MODEL model = Arrow, QWidget *parent = nullptr);

    QColor color() const { return color_; }

    // A filled arrow head at the end point and a tapering shaft from the start point.
    void drawArrows(const QPoint &startPoint, const QPoint &endPoint, QPainter &painter);
    void drawRect(const QPoint &startPoint, const QPoint &endPoint, QPainter &painter);
    void drawEllipse(const QPoint &startPoint, const QPoint &endPoint, QPainter &painter);

public slots:
    void onColorChanged(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    using Draw = void (ModelView::*)(const QPoint &, const QPoint &, QPainter &);

    QColor color_ = Qt::red;
    Draw draw_ = nullptr;
};
