#pragma once

#include <QColor>
#include <QLabel>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QRect>

class QPainter;

// The shapes a cropper can take. Free shapes (rectangle, square, ellipse,
// circle) are resized with their handles; fixed shapes only move.
enum class CropperShape : int {
    Undefined = 0,
    Rect = 1,
    Square = 2,
    FixedRect = 3,
    Ellipse = 4,
    Circle = 5,
    FixedEllipse = 6,
};

enum class OutputShape : int { Rect = 0, Ellipse = 1 };

// A picture with an interactive cropper over it: the picture is fitted into
// the label, the cropper (in label coordinates) is dragged by its inside or
// resized by its handles, the outside may be dimmed, and the picture can be
// zoomed in steps of a twentieth of its size. The crop is cut from the
// (possibly zoomed) picture.
class ImageCropperLabel : public QLabel
{
    Q_OBJECT

public:
    // What the pointer is over.
    enum Position {
        Outside = 0,
        Inside = 1,
        TopLeft = 2,
        Top = 3,
        TopRight = 4,
        Right = 5,
        BottomRight = 6,
        Bottom = 7,
        BottomLeft = 8,
        Left = 9,
    };

    ImageCropperLabel(int width, int height, QWidget *parent = nullptr);

    void setOriginalImage(const QPixmap &pixmap);
    void setScaledImage(const QPixmap &pixmap, bool reset);
    void resetCropperPos(bool reset);

    void setRectCropper();
    void setSquareCropper();
    void setEllipseCropper();
    void setCircleCropper();
    void setFixedRectCropper(QSize size);
    void setFixedEllipseCropper(QSize size);
    void setCropper(CropperShape shape, QSize size);
    void setCropperFixedSize(int fixedWidth, int fixedHeight);
    void setCropperFixedWidth(int fixedWidth);
    void setCropperFixedHeight(int fixedHeight);

    QPixmap getCroppedImage();
    QPixmap getCroppedImage(OutputShape shape);

    void enlargeTheImage();
    void zoomOutTheImage();

    // Read by tests and the dialog.
    QRect cropperRect() const { return cropperRect_; }
    QRect imageRect() const { return imageRect_; }
    double scaleRate() const { return scaledRate_; }
    int zoomStep() const { return zoomStep_; }
    CropperShape cropperShape() const { return cropperShape_; }
    const QPixmap &scaledPixmap() const { return scaledImage_; }
    int positionCode() const { return cursorPosInCropperRect_; }

    bool isPosNearDragSquare(const QPoint &a, const QPoint &b) const;
    int getPosInCropperRect(const QPoint &point) const;

    // Written directly by the dialog.
    bool isShowRectBorder = true;
    QPen borderPen;
    OutputShape outputShape = OutputShape::Rect;
    bool isShowDragSquare = true;
    int dragSquareEdge = 8;
    QColor dragSquareColor = QColor(255, 0, 0);
    int cropperMinimumWidth = 16;
    int cropperMinimumHeight = 16;
    bool isShowOpacityEffect = false;
    double opacity = 0.6;

signals:
    void croppedImageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool isFreeShape() const;
    bool isFixedShape() const;
    bool isSquareShape() const;
    void zoomBy(int step);
    void dragBy(const QPoint &delta);
    void dragFree(const QPoint &delta);
    void dragSquare();
    void moveCropper(const QPoint &delta);
    void drawRectOpacity(QPainter &painter);
    void drawEllipseOpacity(QPainter &painter);
    void drawOpacity(QPainter &painter, const QPainterPath &path);
    void drawSquareEdge(QPainter &painter, bool onlyCorners);
    void drawFillRect(QPainter &painter, QPoint centre, int edge, QColor color);
    void changeCursor();

    const bool onlyCornersConstant_ = true;
    QPixmap originalImage_;
    QPixmap scaledImage_;
    QPixmap tempImage_;
    int zoomStep_ = 0;
    CropperShape cropperShape_ = CropperShape::Undefined;
    QRect imageRect_;
    QRect cropperRect_;
    QRect cropperRectFixed_;
    double scaledRate_ = 1.0;
    bool isLButtonPressed_ = false;
    bool isCursorPosCalculated_ = false;
    int cursorPosInCropperRect_ = Outside;
    QPoint lastPos_;
    QPoint currPos_;
};
