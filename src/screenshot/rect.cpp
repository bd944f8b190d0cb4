/*
 * Paints a size text on a translucent plate that follows a region's top-left corner. The size slot
 * stores the text and requests a repaint; the position slot places the label and shows it.
 */
#include "rect.h"

#include "commonhelper.h"

#include <QPainter>

Rect::Rect(QWidget *parent) : QWidget(parent)
{
    const float m = CommonHelper::getWindowHeightMultiplyingPower();
    setFixedSize(int(m * 95.0f), int(m * 20.0f));
    setMouseTracking(true);
    backgroundPixmap_ = QPixmap(size());
    backgroundPixmap_.fill(QColor(8, 8, 8, 160));
    hide();
}

void Rect::onSizeChange(int width, int height)
{
    info_ = QStringLiteral("%1 × %2").arg(width).arg(height);
    update();
}

void Rect::onPostionChange(int x, int y)
{
    x = qMax(x, 0);
    y = qMax(y, 0);
    // With a label height of 20, y = 21 puts it at 0; y = 20 would give -1, so it goes over the
    // region and is raised above it.
    if (y - height() - 1 >= 0) {
        move(x, y - height() - 1);
    } else {
        raise();
        move(x, y);
    }
    show();
}

void Rect::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), backgroundPixmap_);
    painter.setPen(QPen(Qt::white));
    painter.drawText(rect(), Qt::AlignCenter, info_);
}
