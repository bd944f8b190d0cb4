/*
 * Paints the selected part of the screen picture and lets the mouse move or resize it. While no
 * button is held, mouse moves pick a direction code and the corner to anchor; a drag then spans
 * the region from that anchor or moves it. The move and resize events signal the new geometry to
 * the other widgets. The chosen rectangle, in parent coordinates, cuts the result out of the
 * picture on saving. Hiding resets that rectangle, so the picture must be taken before closing.
 */
#include "screen.h"

#include "language/languageutilities.h"
#include "widgets/custommessagebox.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QFileDialog>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

// Shared by all instances: set on showing, cleared on hiding, closing or destruction, and readable
// from outside through state().
bool Screen::isInit_ = false;

namespace {
std::function<QString()> s_saveFileNameProvider;

// The corner points as the region's outer bounds: right and bottom lie one
// past the last pixel, so spanning from them keeps the region's size.
QPoint outerTopRight(const QRect &r)
{
    return QPoint(r.x() + r.width(), r.y());
}
QPoint outerBottomLeft(const QRect &r)
{
    return QPoint(r.x(), r.y() + r.height());
}
QPoint outerBottomRight(const QRect &r)
{
    return QPoint(r.x() + r.width(), r.y() + r.height());
}
} // namespace

Screen::Screen(const QPixmap &originPainting, QPoint fixedPoint, QWidget *parent)
    : QWidget(parent), originPoint_(fixedPoint), originPainting_(originPainting)
{
    // Tracking delivers moves without a pressed button, on which the choice of direction and
    // anchor depends.
    setMouseTracking(true);
    connect(this, &Screen::doubleClick, this, &Screen::onSaveScreen);
    hide();
}

Screen::~Screen()
{
    isInit_ = false;
}

void Screen::setSaveFileNameProviderForTesting(std::function<QString()> provider)
{
    // The provider stays in force until replaced; an empty function brings the file dialog back.
    s_saveFileNameProvider = std::move(provider);
}

QString Screen::getFileName()
{
    // Local time to the second, without an extension; the save dialog offers it as the file name.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
}

// Returns the direction code for a point in parent coordinates and sets the matching cursor: 0
// top, 1 bottom, 2 left, 3 right, 4 top-left, 5 bottom-left, 6 bottom-right, 7 top-right, and 8
// for the rest, which means moving.
int Screen::getRegion(const QPoint &point)
{
    if (!isInit_)
        return 8;
    const QRect region = geometry();
    const QPoint tl = region.topLeft();
    const QPoint br = region.bottomRight();
    const int e = edgeBand_;
    // The bands include both ends: for a region from x = 100 to 299 and a band of 6, left is 100
    // to 106 and right is 293 to 299.
    const bool nearLeft = tl.x() <= point.x() && point.x() <= tl.x() + e;
    const bool nearRight = br.x() - e <= point.x() && point.x() <= br.x();
    const bool nearTop = tl.y() <= point.y() && point.y() <= tl.y() + e;
    const bool nearBottom = br.y() - e <= point.y() && point.y() <= br.y();
    int code = 8;
    // Corners are tested before edges, since a corner point also lies in two edge bands.
    if (nearLeft && nearTop)
        code = 4;
    else if (nearRight && nearBottom)
        code = 6;
    else if (nearLeft && nearBottom)
        code = 5;
    else if (nearRight && nearTop)
        code = 7;
    else if (nearLeft)
        code = 2;
    else if (nearRight)
        code = 3;
    else if (nearTop)
        code = 0;
    else if (nearBottom)
        code = 1;
    switch (code) {
    case 0:
    case 1:
        setCursor(Qt::SizeVerCursor);
        break;
    case 2:
    case 3:
        setCursor(Qt::SizeHorCursor);
        break;
    case 4:
    case 6:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case 5:
    case 7:
        setCursor(Qt::SizeBDiagCursor);
        break;
    default:
        setCursor(Qt::SizeAllCursor);
        break;
    }
    return code;
}

void Screen::spanTo(QPoint movingPoint)
{
    // Points left of or above the parent are ignored, leaving the last region in place.
    if (movingPoint.x() < 0 || movingPoint.y() < 0)
        return;
    // Minimum and absolute difference allow dragging past the anchor: anchor (300, 200) and point
    // (100, 50) give (100, 50) with size 200 x 150.
    const QRect rect(
        qMin(originPoint_.x(), movingPoint.x()), qMin(originPoint_.y(), movingPoint.y()),
        qAbs(originPoint_.x() - movingPoint.x()), qAbs(originPoint_.y() - movingPoint.y()));
    currentRect_ = rect;
    setGeometry(rect);
    show();
    if (parentWidget())
        parentWidget()->update();
}

void Screen::onMouseChange(int x, int y)
{
    spanTo(QPoint(x, y));
}

void Screen::onMousePressWidthoutMove(QRect rect)
{
    // Takes a finished rectangle and leaves originPoint_ alone; the next move without a button
    // sets the anchor.
    currentRect_ = rect;
    setGeometry(rect);
    show();
    if (parentWidget())
        parentWidget()->update();
}

void Screen::closeCapture()
{
    QWidget *window = parentWidget();
    close();
    if (window)
        window->close();
}

void Screen::onSaveScreen()
{
    // Copied before closing, because hiding empties currentRect_ and QPixmap::copy with an empty
    // rectangle returns the whole picture.
    const QPixmap picture = originPainting_.copy(currentRect_);
    emit sigCompleted(picture);
    closeCapture();
}

void Screen::onSaveScreenOther()
{
    const QString path =
        s_saveFileNameProvider
            ? s_saveFileNameProvider()
            : QFileDialog::getSaveFileName(
                  this,
                  LanguageUtilities::getTranslation("SavePicture", QStringLiteral("保存图片")),
                  getFileName(), QStringLiteral("PNG ( *.png );;JPEG ( *.jpg *.jpeg )"));
    // A cancelled dialog leaves the capture open.
    if (path.isEmpty())
        return;
    // The format follows the name's ending and falls back to PNG. The path itself is used as
    // given, so a name without an ending stays that way.
    const char *format = "PNG";
    if (path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
        format = "JPG";
    else if (path.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive))
        format = "JPEG";
    QImageWriter writer(path, format);
    writer.setQuality(100);
    if (!writer.write(originPainting_.copy(currentRect_).toImage())) {
        // The capture stays open, so that the user can choose another place.
        const QString reason = writer.errorString();
        qWarning().noquote()
            << QStringLiteral("The screen capture could not be saved to %1: %2").arg(path, reason);
        CustomMessageBox::error(this,
                                LanguageUtilities::getTranslation("Error", QStringLiteral("错误")),
                                LanguageUtilities::getTranslation(
                                    "SaveScreenshotFailed", QStringLiteral("图片无法保存：%1"))
                                    .arg(reason),
                                QMessageBox::Ok);
        return;
    }
    closeCapture();
}

void Screen::quitScreenshot()
{
    closeCapture();
}

void Screen::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        isPressed_ = true;
        // A move subtracts this offset from the pointer again, so the grabbed point stays under
        // the pointer.
        movePos_ = event->globalPosition().toPoint() - pos();
    }
    event->accept();
}

void Screen::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        isPressed_ = false;
        if (direction_ != 8)
            setCursor(Qt::SizeAllCursor);
    }
    // Accepting covers the right button too: a right click on the region does not reach the
    // capture window, which would discard the region.
    event->accept();
}

void Screen::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClick();
    // Accepting keeps the event from the capture window, whose own double-click signal is also
    // connected to saving.
    event->accept();
}

void Screen::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint c = mapToParent(event->position().toPoint());
    const QRect region = geometry();
    if (!isPressed_) {
        direction_ = getRegion(c);
        // The anchor is a corner that must stay put: resizing from the top or top-left fixes the
        // bottom-right one. A drag uses the code and anchor left by the last move before the
        // press.
        switch (direction_) {
        case 0:
        case 4:
            originPoint_ = outerBottomRight(region);
            break;
        case 2:
        case 5:
            originPoint_ = outerTopRight(region);
            break;
        case 7:
            originPoint_ = outerBottomLeft(region);
            break;
        default:
            originPoint_ = region.topLeft();
            break;
        }
        currentRect_ = region;
        return;
    }
    switch (direction_) {
    case 0:
        spanTo(QPoint(region.left(), c.y()));
        break;
    case 1:
        // right() is the last pixel, so one is added for the outer bound: 299 + 1 - 100 keeps a
        // width of 200, where 299 would lose a pixel at each move.
        spanTo(QPoint(region.right() + 1, c.y()));
        break;
    case 2:
        spanTo(QPoint(c.x(), region.bottom() + 1));
        break;
    case 3:
        spanTo(QPoint(c.x(), region.bottom() + 1));
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        spanTo(c);
        break;
    default: {
        move(event->globalPosition().toPoint() - movePos_);
        movePos_ = event->globalPosition().toPoint() - pos();
        // A plain move causes no resize event, which is the other place that announces the
        // rectangle, so it is sent here.
        emit referRectChanged(geometry());
        currentRect_ = geometry();
        if (parentWidget())
            parentWidget()->update();
        break;
    }
    }
}

void Screen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        onSaveScreen();
    else if (event->key() == Qt::Key_Escape)
        quitScreenshot();
    else
        event->ignore();
}

void Screen::enterEvent(QEnterEvent * /*event*/)
{
    setCursor(Qt::SizeAllCursor);
}

void Screen::leaveEvent(QEvent * /*event*/)
{
    // Undoes the cursor set on entering or by getRegion.
    setCursor(Qt::ArrowCursor);
}

void Screen::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), originPainting_.copy(currentRect_));
    painter.setPen(QPen(QColor(0, 174, 255), 2));
    painter.drawRect(0, 0, width() - 1, height() - 1);
    QPen handlePen(Qt::red, 6);
    // Square caps turn the points into 6 x 6 blocks; what falls outside the widget is clipped.
    handlePen.setCapStyle(Qt::SquareCap);
    painter.setPen(handlePen);
    painter.drawPoints(listMarker_.data(), int(listMarker_.size()));
}

void Screen::moveEvent(QMoveEvent *event)
{
    emit postionChange(event->pos().x(), event->pos().y());
}

void Screen::resizeEvent(QResizeEvent *event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    // The corners come first, then the edge middles: a 200 x 100 region has its top middle at
    // (100, 0).
    listMarker_ = {QPoint(0, 0),     QPoint(w, 0),     QPoint(0, h),     QPoint(w, h),
                   QPoint(w / 2, 0), QPoint(w / 2, h), QPoint(0, h / 2), QPoint(w, h / 2)};
    emit referRectChanged(geometry());
    emit sizeChange(w, h);
}

void Screen::closeEvent(QCloseEvent *event)
{
    isInit_ = false;
    QWidget::closeEvent(event);
}

void Screen::contextMenuEvent(QContextMenuEvent *event)
{
    // Keeps the request from going on to the parent.
    event->accept();
}

void Screen::showEvent(QShowEvent *event)
{
    isInit_ = true;
    QWidget::showEvent(event);
}

void Screen::hideEvent(QHideEvent *event)
{
    isInit_ = false;
    currentRect_ = QRect();
    movePos_ = QPoint();
    originPoint_ = QPoint();
    QWidget::hideEvent(event);
}
