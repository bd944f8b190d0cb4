/*
 * Shows an enlarged patch of a screen picture beside the pointer, with two lines of text below it.
 * Pointer and size updates arrive through the slots and are stored; painting then reads them
 * together with the parent's size. Pointer coordinates are the parent's and also index the
 * picture, so both must share one origin and scale.
 */
#include "amplifier.h"

#include "commonhelper.h"

#include <QPainter>

Amplifier::Amplifier(const QPixmap &originPainting, QWidget *parent)
    : QWidget(parent), originPainting_(originPainting)
{
    // The height multiplier scales both sides, which keeps the widget square: at 2 it is 244 x 244
    // with a 180 pixel high picture, and the strip below holds the text.
    const float m = CommonHelper::getWindowHeightMultiplyingPower();
    sideLength_ = int(m * 122.0f);
    imageHeight_ = int(m * 90.0f);
    setFixedSize(sideLength_, sideLength_);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setMouseTracking(true);
    hide();
}

void Amplifier::onSizeChange(int width, int height)
{
    screenSize_ = QSize(width, height);
}

void Amplifier::onPostionChange(int x, int y)
{
    cursorPoint_ = QPoint(x, y);
    raise();
    const QWidget *parent = parentWidget();
    const int parentWidth = parent ? parent->width() : 0;
    const int parentHeight = parent ? parent->height() : 0;
    int destX = x + 4;
    int destY = y + 26;
    // The widget flips to the pointer's other side when it would cross the parent's edge: with
    // width 122 in a 1920 wide parent, x = 1810 gives 1936, so it moves to 1684.
    if (destX + width() > parentWidth)
        destX = x - width() - 4;
    if (destY + height() > parentHeight)
        destY = y - height() - 26;
    move(destX, destY);
}

void Amplifier::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 160));
    const QWidget *parent = parentWidget();
    const int parentWidth = parent ? parent->width() : 0;
    const int parentHeight = parent ? parent->height() : 0;
    const int x = cursorPoint_.x();
    const int y = cursorPoint_.y();
    // Near the parent's edges the 30 x 22 patch is left out and the dark fill stays. At 122 x 90
    // the enlargement is about four times.
    if (x >= 16 && x + 15 < parentWidth && y >= 12 && y + 11 < parentHeight) {
        const QPixmap area = originPainting_.copy(x - 15, y - 11, 30, 22);
        painter.drawPixmap(0, 0,
                           area.scaled(sideLength_, imageHeight_, Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation));
    }
    painter.setPen(QPen(QColor(0, 180, 255, 180), 4));
    painter.drawLine(sideLength_ / 2, 0, sideLength_ / 2, imageHeight_ - 4);
    painter.drawLine(0, imageHeight_ / 2, sideLength_, imageHeight_ / 2);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawRect(2, 2, width() - 4, imageHeight_ - 4);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(0, 0, width() - 2, height() - 2);
    const QColor colour = originPainting_.copy(x, y, 1, 1).toImage().pixelColor(0, 0);
    painter.setPen(Qt::white);
    painter.drawText(6, imageHeight_ + 14,
                     QStringLiteral("%1 × %2").arg(screenSize_.width()).arg(screenSize_.height()));
    painter.drawText(6, imageHeight_ + 27,
                     QStringLiteral("RGB:(%1, %2, %3)")
                         .arg(colour.red())
                         .arg(colour.green())
                         .arg(colour.blue()));
}
