/*
 * A label that shows a picture with a crop area over it, lets the mouse move and resize that area,
 * and cuts the matching part out of the picture. The crop is kept in label coordinates; the
 * picture's place in the label and the scale computed in setScaledImage translate it to picture
 * pixels. Hovering picks the handle, a press starts the drag, and the moves pass through dragBy to
 * the routine for the shape. Zooming makes a new copy from the original and gives the label its
 * size. Drags and zooms emit croppedImageChanged, while the setters do not.
 */
#include "imagecropperlabel.h"

#include <QBitmap>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>

namespace {
constexpr int MaximumZoomStep = 20;
constexpr int MinimumZoomedSide = 70;
constexpr qreal EllipseCornerRadius = 99;
} // namespace

ImageCropperLabel::ImageCropperLabel(int width, int height, QWidget *parent) : QLabel(parent)
{
    // The fixed size is the frame the picture is fitted into until a zoom step replaces it with
    // the picture's own size.
    setFixedSize(width, height);
    setAlignment(Qt::AlignCenter);
    // Moves must arrive without a pressed button as well, because the handle for the next drag is
    // chosen while hovering.
    setMouseTracking(true);
    borderPen.setWidth(1);
    borderPen.setColor(QColor(0, 174, 255));
}

// Free means that the user may resize the crop by its handles. An undefined shape is neither free
// nor fixed, so resetCropperPos leaves its rectangle alone.
bool ImageCropperLabel::isFreeShape() const
{
    return cropperShape_ == CropperShape::Rect || cropperShape_ == CropperShape::Square ||
           cropperShape_ == CropperShape::Ellipse || cropperShape_ == CropperShape::Circle;
}

bool ImageCropperLabel::isFixedShape() const
{
    return cropperShape_ == CropperShape::FixedRect || cropperShape_ == CropperShape::FixedEllipse;
}

// These shapes are also free ones; dragBy uses this test to pick the drag that keeps width and
// height equal.
bool ImageCropperLabel::isSquareShape() const
{
    return cropperShape_ == CropperShape::Square || cropperShape_ == CropperShape::Circle;
}

void ImageCropperLabel::setOriginalImage(const QPixmap &pixmap)
{
    originalImage_ = pixmap;
    setScaledImage(pixmap, true);
}

// Fits the picture into the label with its proportions kept, and records scale and position for
// the other methods. With reset the crop returns to the centre; without it, a free crop keeps its
// corner as far as the picture allows.
void ImageCropperLabel::setScaledImage(const QPixmap &pixmap, bool reset)
{
    scaledImage_ = pixmap;
    const int pw = pixmap.width();
    const int ph = pixmap.height();
    const int labelWidth = width();
    const int labelHeight = height();
    // An empty picture is stored but leaves scale and rectangles as they were; getCroppedImage
    // checks for it and returns a null pixmap.
    if (pw <= 0 || ph <= 0)
        return;
    QSize shown;
    // Compares the proportions by cross-multiplying in 64 bits, which avoids division and
    // overflow. A 1000 x 1200 picture in an 800 x 600 label gives 600000 < 960000, so the height
    // decides: the scale is 0.5, the shown width 500 and the left margin 150.
    if (qint64(pw) * labelHeight < qint64(ph) * labelWidth) {
        scaledRate_ = double(labelHeight) / ph;
        const int shownWidth = int(pw * scaledRate_);
        imageRect_ = QRect((labelWidth - shownWidth) / 2, 0, shownWidth, labelHeight);
        shown = QSize(shownWidth, labelHeight);
    } else {
        scaledRate_ = double(labelWidth) / pw;
        const int shownHeight = int(ph * scaledRate_);
        imageRect_ = QRect(0, (labelHeight - shownHeight) / 2, labelWidth, shownHeight);
        shown = QSize(labelWidth, shownHeight);
    }
    // After a zoom step the label has the picture's own size: nothing to scale.
    tempImage_ = shown == scaledImage_.size()
                     ? scaledImage_
                     : scaledImage_.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    setPixmap(tempImage_);
    if (isFixedShape()) {
        cropperRect_.setWidth(int(cropperRectFixed_.width() * scaledRate_));
        cropperRect_.setHeight(int(cropperRectFixed_.height() * scaledRate_));
    }
    resetCropperPos(reset);
}

void ImageCropperLabel::resetCropperPos(bool reset)
{
    const int labelWidth = width();
    const int labelHeight = height();
    if (isFixedShape()) {
        // The fixed size is counted in picture pixels and converted to label pixels here. At a
        // scale of 0.5, a size of 300 x 200 covers 150 x 100 on the label, and the crop comes out
        // as 300 x 200 again.
        const int w = int(cropperRectFixed_.width() * scaledRate_);
        const int h = int(cropperRectFixed_.height() * scaledRate_);
        cropperRect_ = QRect((labelWidth - w) / 2, (labelHeight - h) / 2, w, h);
        return;
    }
    if (!isFreeShape())
        return;
    // Half of the shorter shown side: a picture shown as 500 x 600 starts with a square of 250, at
    // (275, 175) in a label of 800 x 600.
    const int side = qMin(imageRect_.width(), imageRect_.height()) / 2;
    if (reset) {
        cropperRect_ = QRect((labelWidth - side) / 2, (labelHeight - side) / 2, side, side);
        return;
    }
    QPoint topLeft = cropperRect_.topLeft();
    // QRect::right() is the last column inside, hence the 1. Comparing with the width alone works
    // because after a zoom the picture starts at 0. With the crop from 300 to 499 and a picture
    // 480 wide, the corner moves left by 20 to 280.
    const int overRight = cropperRect_.right() + 1 - imageRect_.width();
    if (overRight > 0)
        topLeft.rx() -= overRight;
    const int overBottom = cropperRect_.bottom() + 1 - imageRect_.height();
    if (overBottom > 0)
        topLeft.ry() -= overBottom;
    // The size is set anew from the zoomed picture, so a crop the user had stretched becomes a
    // square again.
    cropperRect_ = QRect(topLeft, QSize(side, side));
}

void ImageCropperLabel::setRectCropper()
{
    // A free shape does not use the fixed size; passing the current one keeps it for a later
    // change of shape.
    setCropper(CropperShape::Rect, cropperRectFixed_.size());
}

void ImageCropperLabel::setSquareCropper()
{
    setCropper(CropperShape::Square, cropperRectFixed_.size());
}

void ImageCropperLabel::setEllipseCropper()
{
    setCropper(CropperShape::Ellipse, cropperRectFixed_.size());
}

void ImageCropperLabel::setCircleCropper()
{
    setCropper(CropperShape::Circle, cropperRectFixed_.size());
}

void ImageCropperLabel::setFixedRectCropper(QSize size)
{
    setCropper(CropperShape::FixedRect, size);
}

void ImageCropperLabel::setFixedEllipseCropper(QSize size)
{
    setCropper(CropperShape::FixedEllipse, size);
}

void ImageCropperLabel::setCropper(CropperShape shape, QSize size)
{
    cropperShape_ = shape;
    cropperRectFixed_.setSize(size);
    // The new shape starts from the centre, so a position or size the user had dragged is given
    // up.
    resetCropperPos(true);
}

void ImageCropperLabel::setCropperFixedSize(int fixedWidth, int fixedHeight)
{
    cropperRectFixed_.setSize(QSize(fixedWidth, fixedHeight));
    // Recentres the crop for a free shape too, although its size does not depend on the fixed one.
    resetCropperPos(true);
}

void ImageCropperLabel::setCropperFixedWidth(int fixedWidth)
{
    cropperRectFixed_.setWidth(fixedWidth);
    resetCropperPos(true);
}

void ImageCropperLabel::setCropperFixedHeight(int fixedHeight)
{
    cropperRectFixed_.setHeight(fixedHeight);
    resetCropperPos(true);
}

QPixmap ImageCropperLabel::getCroppedImage()
{
    return getCroppedImage(outputShape);
}

QPixmap ImageCropperLabel::getCroppedImage(OutputShape shape)
{
    if (scaledRate_ <= 0 || scaledImage_.isNull())
        return {};
    // Removes the margin beside the picture, then undoes the scale; fractions are cut off. With a
    // margin of 150 and a scale of 0.5, a crop at 275 with a width of 250 starts at picture column
    // 250 and is 500 wide.
    const int x = int((cropperRect_.left() - imageRect_.left()) / scaledRate_);
    const int y = int((cropperRect_.top() - imageRect_.top()) / scaledRate_);
    const int w = int(cropperRect_.width() / scaledRate_);
    const int h = int(cropperRect_.height() / scaledRate_);
    // Cuts from the unfitted picture, not from the copy fitted to the label, so the crop keeps its
    // full resolution.
    QPixmap cropped = scaledImage_.copy(x, y, w, h);
    if (shape == OutputShape::Ellipse && !cropped.isNull()) {
        QBitmap mask(w, h);
        // Cleared bits are transparent, so what the rounded rectangle below does not cover
        // disappears from the crop.
        mask.clear();
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setPen(Qt::color1);
        painter.setBrush(Qt::color1);
        painter.drawRoundedRect(QRect(0, 0, w, h), EllipseCornerRadius, EllipseCornerRadius,
                                Qt::AbsoluteSize);
        // The painter has to finish with the bitmap before it is used as a mask.
        painter.end();
        cropped.setMask(mask);
    }
    return cropped;
}

void ImageCropperLabel::enlargeTheImage()
{
    if (zoomStep_ > MaximumZoomStep)
        return;
    zoomBy(1);
}

void ImageCropperLabel::zoomOutTheImage()
{
    if (zoomStep_ < -MaximumZoomStep)
        return;
    zoomBy(-1);
}

// Moves the zoom by one step, each worth a twentieth of the original size. The picture is scaled
// from the original, so repeated steps do not add up their blur. A refused step restores the
// counter and changes nothing else.
void ImageCropperLabel::zoomBy(int step)
{
    zoomStep_ += step;
    const int ow = originalImage_.width();
    const int oh = originalImage_.height();
    // The division is done in integers and the steps add up linearly: a 1000 x 1200 picture at
    // step 3 becomes 1150 x 1380.
    const QSize zoomedSize(ow + (ow / 20) * zoomStep_, oh + (oh / 20) * zoomStep_);
    if (zoomedSize.width() < MinimumZoomedSide || zoomedSize.height() < MinimumZoomedSide) {
        zoomStep_ -= step;
        return;
    }
    // Rounding may shift the proportions slightly. Ignoring them gives exactly the requested size,
    // which the label then shares, so that the scale becomes 1.
    const QPixmap zoomed =
        originalImage_.scaled(zoomedSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (zoomed.isNull()) {
        // Out of memory for the zoomed copy: the step is refused.
        qWarning() << "The picture could not be zoomed to" << zoomedSize;
        zoomStep_ -= step;
        return;
    }
    // Must come before setScaledImage, which reads the label's size to compute the scale and the
    // picture's position.
    setFixedSize(zoomedSize);
    setScaledImage(zoomed, false);
    emit croppedImageChanged();
}

void ImageCropperLabel::paintEvent(QPaintEvent *event)
{
    // The base class draws the picture first; the shading, the handles and the border go on top of
    // it.
    QLabel::paintEvent(event);
    QPainter painter(this);
    switch (cropperShape_) {
    case CropperShape::Undefined:
        break;
    case CropperShape::Rect:
        drawRectOpacity(painter);
        // Rectangle and ellipse pass the opposite flag to square and circle, so one pair gets
        // corner handles alone and the other gets handles on the edges as well. Fixed shapes get
        // none, since they cannot be resized.
        drawSquareEdge(painter, !onlyCornersConstant_);
        break;
    case CropperShape::Square:
        drawRectOpacity(painter);
        drawSquareEdge(painter, onlyCornersConstant_);
        break;
    case CropperShape::FixedRect:
        drawRectOpacity(painter);
        break;
    case CropperShape::Ellipse:
        drawEllipseOpacity(painter);
        drawSquareEdge(painter, !onlyCornersConstant_);
        break;
    case CropperShape::Circle:
        drawEllipseOpacity(painter);
        drawSquareEdge(painter, onlyCornersConstant_);
        break;
    case CropperShape::FixedEllipse:
        drawEllipseOpacity(painter);
        break;
    }
    if (isShowRectBorder && cropperShape_ != CropperShape::Undefined) {
        painter.setPen(borderPen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cropperRect_);
    }
}

void ImageCropperLabel::drawRectOpacity(QPainter &painter)
{
    if (!isShowOpacityEffect)
        return;
    QPainterPath outside;
    // Starts from the picture and not from the label, so the margins beside the picture are not
    // darkened.
    outside.addRect(imageRect_);
    QPainterPath inside;
    inside.addRect(cropperRect_);
    drawOpacity(painter, outside.subtracted(inside));
}

void ImageCropperLabel::drawEllipseOpacity(QPainter &painter)
{
    if (!isShowOpacityEffect)
        return;
    QPainterPath outside;
    outside.addRect(imageRect_);
    QPainterPath inside;
    inside.addEllipse(cropperRect_);
    drawOpacity(painter, outside.subtracted(inside));
}

void ImageCropperLabel::drawOpacity(QPainter &painter, const QPainterPath &path)
{
    // Saving the state keeps the opacity away from the handles and the border, which are drawn
    // later with the same painter.
    painter.save();
    painter.setOpacity(opacity);
    painter.fillPath(path, QBrush(Qt::black));
    painter.restore();
}

void ImageCropperLabel::drawSquareEdge(QPainter &painter, bool onlyCorners)
{
    if (!isShowDragSquare)
        return;
    const QRect &r = cropperRect_;
    const QList<QPoint> corners = {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
    for (const QPoint &corner : corners)
        drawFillRect(painter, corner, dragSquareEdge, dragSquareColor);
    if (onlyCorners)
        return;
    const int mx = r.left() + (r.right() - r.left() + 1) / 2;
    const int my = r.top() + (r.bottom() - r.top() + 1) / 2;
    const QList<QPoint> middles = {QPoint(r.left(), my), QPoint(mx, r.top()), QPoint(r.right(), my),
                                   QPoint(mx, r.bottom())};
    for (const QPoint &middle : middles)
        drawFillRect(painter, middle, dragSquareEdge, dragSquareColor);
}

void ImageCropperLabel::drawFillRect(QPainter &painter, QPoint centre, int edge, QColor color)
{
    // The square is centred on the point: an edge of 8 covers 4 pixels before it and 3 after it.
    painter.fillRect(QRect(centre.x() - edge / 2, centre.y() - edge / 2, edge, edge), color);
}

bool ImageCropperLabel::isPosNearDragSquare(const QPoint &a, const QPoint &b) const
{
    return 2 * std::abs(a.x() - b.x()) <= dragSquareEdge &&
           2 * std::abs(a.y() - b.y()) <= dragSquareEdge;
}

// Finds the part of the crop under a point. The handles are tested before the inside because they
// overlap it, and the first match wins where the handles of a small crop overlap each other. A
// point on the border line but away from a handle counts as outside.
int ImageCropperLabel::getPosInCropperRect(const QPoint &point) const
{
    const QRect &r = cropperRect_;
    // Doubling the distance avoids halving an odd edge: with an edge of 7, a distance of 3 is near
    // and 4 is not.
    const auto near = [this](int a, int b) { return 2 * std::abs(a - b) <= dragSquareEdge; };
    const int mx = (r.left() + r.right()) / 2;
    const int my = (r.top() + r.bottom()) / 2;
    const int x = point.x();
    const int y = point.y();
    if (near(x, r.right()) && near(y, my))
        return Right;
    if (near(x, r.right()) && near(y, r.bottom()))
        return BottomRight;
    if (near(x, mx) && near(y, r.bottom()))
        return Bottom;
    if (near(x, r.left()) && near(y, r.bottom()))
        return BottomLeft;
    if (near(x, r.left()) && near(y, my))
        return Left;
    if (near(x, r.left()) && near(y, r.top()))
        return TopLeft;
    if (near(x, mx) && near(y, r.top()))
        return Top;
    if (near(x, r.right()) && near(y, r.top()))
        return TopRight;
    if (x > r.left() && x < r.right() && y > r.top() && y < r.bottom())
        return Inside;
    return Outside;
}

// A handle that cannot resize the current shape sets no cursor, so the previous one stays. This
// applies to the edge handles of squares and circles and to the handles of fixed shapes.
void ImageCropperLabel::changeCursor()
{
    const bool free = isFreeShape();
    const bool rectLike =
        cropperShape_ == CropperShape::Rect || cropperShape_ == CropperShape::Ellipse;
    switch (cursorPosInCropperRect_) {
    case Outside:
        setCursor(Qt::ArrowCursor);
        break;
    case Inside:
        setCursor(Qt::SizeAllCursor);
        break;
    case TopLeft:
    case BottomRight:
        if (free)
            setCursor(Qt::SizeFDiagCursor);
        break;
    case TopRight:
    case BottomLeft:
        if (free)
            setCursor(Qt::SizeBDiagCursor);
        break;
    case Top:
    case Bottom:
        if (rectLike)
            setCursor(Qt::SizeVerCursor);
        break;
    case Left:
    case Right:
        if (rectLike)
            setCursor(Qt::SizeHorCursor);
        break;
    default:
        break;
    }
}

void ImageCropperLabel::mousePressEvent(QMouseEvent *event)
{
    // Both positions start at the press, so the first move measures its distance from there. The
    // handle is not looked up here but taken from the last hover.
    currPos_ = lastPos_ = event->position().toPoint();
    isLButtonPressed_ = true;
}

void ImageCropperLabel::mouseMoveEvent(QMouseEvent *event)
{
    currPos_ = event->position().toPoint();
    // The handle under the pointer is chosen while hovering; a drag keeps the
    // one it was pressed on.
    if (!isLButtonPressed_ && !isCursorPosCalculated_) {
        cursorPosInCropperRect_ = getPosInCropperRect(currPos_);
        changeCursor();
    }
    if (!isLButtonPressed_)
        return;
    // The rectangle's own right and bottom edges count as inside here.
    if (currPos_.x() < imageRect_.left() || currPos_.x() > imageRect_.left() + imageRect_.width() ||
        currPos_.y() < imageRect_.top() || currPos_.y() > imageRect_.top() + imageRect_.height())
        return;
    isCursorPosCalculated_ = true;
    const QPoint delta = currPos_ - lastPos_;
    // Updated for accepted moves alone. When the pointer leaves the picture and comes back, the
    // next distance therefore spans the whole gap.
    lastPos_ = currPos_;
    dragBy(delta);
    update();
}

void ImageCropperLabel::mouseReleaseEvent(QMouseEvent * /*event*/)
{
    isLButtonPressed_ = false;
    isCursorPosCalculated_ = false;
    setCursor(Qt::ArrowCursor);
}

// Moving works for fixed shapes too, so it is handled before they are turned away from the
// resizing routines.
void ImageCropperLabel::dragBy(const QPoint &delta)
{
    if (cursorPosInCropperRect_ == Inside) {
        moveCropper(delta);
        return;
    }
    if (cursorPosInCropperRect_ == Outside || isFixedShape())
        return;
    if (isSquareShape())
        dragSquare();
    else
        dragFree(delta);
}

void ImageCropperLabel::moveCropper(const QPoint &delta)
{
    int dx = delta.x();
    int dy = delta.y();
    QRect &r = cropperRect_;
    // An axis that would leave the picture is dropped for this event, not shortened: 3 pixels from
    // the edge, a motion of 5 does not move the crop. The other axis still moves, so the crop can
    // slide along an edge.
    if (r.right() + dx > imageRect_.right() || r.left() + dx < imageRect_.left())
        dx = 0;
    if (r.bottom() + dy > imageRect_.bottom() || r.top() + dy < imageRect_.top())
        dy = 0;
    r.translate(dx, dy);
    emit croppedImageChanged();
}

// Resizes a rectangle or ellipse. Corner handles put their two edges at the pointer, while edge
// handles shift by the motion and so keep the distance at which they were grabbed. At a corner the
// two directions are tested separately, so one may be refused while the other moves, and one event
// may emit the signal twice.
void ImageCropperLabel::dragFree(const QPoint &delta)
{
    QRect &r = cropperRect_;
    const int x = currPos_.x();
    const int y = currPos_.y();
    const auto setLeftTo = [&](int left) {
        // Too narrow a crop is refused and the edge stays put. With a minimum of 50 and the right
        // edge at 524, a left edge of 474 is accepted and 475 is not.
        if (r.right() - left >= cropperMinimumWidth) {
            r.setLeft(left);
            emit croppedImageChanged();
        }
    };
    const auto setRightTo = [&](int right) {
        if (right - r.left() >= cropperMinimumWidth) {
            r.setRight(right);
            emit croppedImageChanged();
        }
    };
    const auto setTopTo = [&](int top) {
        if (r.bottom() - top >= cropperMinimumHeight) {
            r.setTop(top);
            emit croppedImageChanged();
        }
    };
    const auto setBottomTo = [&](int bottom) {
        if (bottom - r.top() >= cropperMinimumHeight) {
            r.setBottom(bottom);
            emit croppedImageChanged();
        }
    };
    switch (cursorPosInCropperRect_) {
    case TopLeft:
        setLeftTo(x);
        setTopTo(y);
        break;
    case Top:
        // The edge follows the motion; its own distance rule uses the pointer.
        if (r.bottom() - y >= cropperMinimumHeight) {
            r.setTop(r.top() + delta.y());
            emit croppedImageChanged();
        }
        break;
    case TopRight:
        setRightTo(x);
        setTopTo(y);
        break;
    case Right:
        setRightTo(x);
        break;
    case BottomRight:
        setRightTo(x);
        setBottomTo(y);
        break;
    case Bottom:
        if (y - r.top() >= cropperMinimumHeight) {
            r.setBottom(r.bottom() + delta.y());
            emit croppedImageChanged();
        }
        break;
    case BottomLeft:
        setLeftTo(x);
        setBottomTo(y);
        break;
    case Left:
        if (r.right() - x >= cropperMinimumWidth) {
            r.setLeft(r.left() + delta.x());
            emit croppedImageChanged();
        }
        break;
    default:
        break;
    }
}

// Resizes a square or circle from a corner while the opposite corner stays fixed. The larger of
// the pointer's two distances from that corner sets both sides. The work is done on a copy, so an
// early return leaves the crop untouched.
void ImageCropperLabel::dragSquare()
{
    QRect &r = cropperRect_;
    const int x = currPos_.x();
    const int y = currPos_.y();
    QRect next = r;
    int a = 0;
    int b = 0;
    switch (cursorPosInCropperRect_) {
    case TopLeft:
        a = r.right() - x;
        b = r.bottom() - y;
        if (a < cropperMinimumWidth || b < cropperMinimumHeight)
            return;
        // With the fixed corner at (524, 424) and the pointer at (250, 170), a is 274 and b is
        // 254. The left edge goes to 250 and the top to 424 - 274 = 150, which gives 275 pixels
        // each way.
        if (a > b) {
            next.setLeft(x);
            next.setTop(r.bottom() - a);
            // The edge that follows may lie beyond the pointer, so it needs its own check against
            // the picture; the pointer itself was checked in mouseMoveEvent.
            if (next.top() < imageRect_.top())
                return;
        } else {
            next.setTop(y);
            next.setLeft(r.right() - b);
            if (next.left() < imageRect_.left())
                return;
        }
        break;
    case TopRight:
        a = x - r.left();
        b = r.bottom() - y;
        if (a < cropperMinimumWidth || b < cropperMinimumHeight)
            return;
        // On a tie both branches give the same square, so the different comparison here does not
        // change the shape.
        if (a >= b) {
            next.setRight(x);
            next.setTop(r.bottom() - a);
            if (next.top() < imageRect_.top())
                return;
        } else {
            next.setTop(y);
            next.setRight(r.left() + b);
            if (next.right() > imageRect_.right())
                return;
        }
        break;
    case BottomRight:
        a = x - r.left();
        b = y - r.top();
        if (a < cropperMinimumWidth || b < cropperMinimumHeight)
            return;
        if (a > b) {
            next.setRight(x);
            next.setBottom(r.top() + a);
            // A square that would not fit is refused, not shrunk. From a corner at (275, 400), a
            // pointer at (500, 560) asks for a bottom edge at 625, which a picture ending at 599
            // rejects.
            if (next.bottom() > imageRect_.bottom())
                return;
        } else {
            next.setBottom(y);
            next.setRight(r.left() + b);
            if (next.right() > imageRect_.right())
                return;
        }
        break;
    case BottomLeft:
        a = r.right() - x;
        b = y - r.top();
        if (a < cropperMinimumWidth || b < cropperMinimumHeight)
            return;
        if (a > b) {
            next.setLeft(x);
            next.setBottom(r.top() + a);
            if (next.bottom() > imageRect_.bottom())
                return;
        } else {
            next.setBottom(y);
            next.setLeft(r.right() - b);
            if (next.left() < imageRect_.left())
                return;
        }
        break;
    default:
        // The handles in the middle of the edges do not resize a square.
        return;
    }
    // Both edges take effect together, with one signal, so listeners do not see a crop that is not
    // square.
    r = next;
    emit croppedImageChanged();
}
