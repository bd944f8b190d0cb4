/*
 * Runs a full-screen capture: grabs the screen before showing itself, paints a dimmed copy, and on
 * a left press creates the region child that the drag stretches. Signals link the window, region,
 * magnifier, size label and toolbar; the release ends the stretching and brings up the toolbar. A
 * right click discards the region, or closes the window if there is none. The current instance is
 * held in a static pointer that closing clears, while the object itself is deleted later by the
 * event loop.
 */
#include "screenshot.h"

#include "amplifier.h"
#include "commonhelper.h"
#include "language/languageutilities.h"
#include "platform/platform.h"
#include "rect.h"
#include "screen.h"
#include "screenshottool.h"
#include "widgets/custommessagebox.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QScreen>
#include <QTimer>

// The current instance and, below, whether it is in use. Hiding clears the flag but not the
// pointer, which is how instance() recognises a leftover.
Screenshot *Screenshot::self_ = nullptr;
bool Screenshot::isActivity_ = false;

namespace {
QMutex s_instanceMutex;
bool s_quiet = false;

// The built-in pointer: an arrow with its tip at (15, 23) on a 29 x 45 canvas.
QPixmap builtInPointer()
{
    QPixmap pixmap(29, 45);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPolygon arrow({QPoint(15, 23), QPoint(15, 40), QPoint(19, 36), QPoint(22, 43),
                          QPoint(25, 42), QPoint(22, 35), QPoint(27, 35)});
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawPolygon(arrow);
    return pixmap;
}
} // namespace

Screenshot *Screenshot::instance()
{
    // A hidden leftover is replaced. Its deletion is deferred, so the new object can exist before
    // the old destructor runs.
    if (!isActivity_ && self_) {
        self_->deleteLater();
        self_ = nullptr;
    }
    if (!self_) {
        QMutexLocker locker(&s_instanceMutex);
        if (!self_) {
            isActivity_ = true;
            self_ = new Screenshot();
        }
    }
    return self_;
}

void Screenshot::destroyInstance()
{
    // An active capture is left running.
    if (!isActivity_ && self_) {
        self_->deleteLater();
        self_ = nullptr;
    }
}

void Screenshot::setQuietForTesting(bool quiet)
{
    s_quiet = quiet;
}

bool Screenshot::isQuietForTesting()
{
    return s_quiet;
}

Screenshot::Screenshot(QWidget *parent) : QWidget(parent)
{
    // Moves without a pressed button are needed to follow the pointer before a region is drawn.
    setMouseTracking(true);
    // The grab comes before show(), so this window is not in the picture.
    initGlobalScreen();
    // Deferring the refusal lets the constructor return and instance() store the pointer first.
    // The child widgets are not created on this path.
    if (originPainting_.isNull()) {
        // Nothing to capture: the user is told and the window goes at once,
        // so that whoever waits for it carries on.
        QTimer::singleShot(0, this, &Screenshot::refuseUnavailable);
        return;
    }
    initCursor(QString());
    // The helper widgets must exist before show(), whose event emits the pointer position, and
    // before createScreen() connects them.
    initAmplifier();
    rect_ = new Rect(this);
    rect_->raise();
    screenTool_ = new ScreenshotTool(this);
    screenTool_->hide();
    setWindowState(Qt::WindowFullScreen);
    setGeometry(getScreenRect());
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    show();
}

Screenshot::~Screenshot()
{
    // A successor may have taken over while this object waited for deletion; its pointer and flag
    // must stay.
    if (self_ == this) {
        self_ = nullptr;
        isActivity_ = false;
    }
}

void Screenshot::refuseUnavailable()
{
    qWarning().noquote()
        << QStringLiteral("Screen capture is not available: %1").arg(unavailableReason_);
    // Quiet mode skips the box; the warning is logged either way.
    if (!s_quiet)
        CustomMessageBox::error(nullptr,
                                LanguageUtilities::getTranslation("Error", QStringLiteral("错误")),
                                LanguageUtilities::getTranslation(
                                    "ScreenCaptureUnavailable", QStringLiteral("此桌面无法截图。")),
                                QMessageBox::Ok);
    close();
}

Screen *Screenshot::region() const
{
    return screen_.data();
}

QRect Screenshot::getScreenRect()
{
    // Looked up once and then kept; without a screen it stays invalid and the next call tries
    // again.
    if (!desktopRect_.isValid()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            desktopRect_ = screen->geometry();
    }
    return desktopRect_;
}

QPixmap Screenshot::getGlobalScreen()
{
    // A good picture is kept for the whole capture, while after a failed grab a later call tries
    // again.
    if (originPainting_.isNull()) {
        const QRect area = getScreenRect();
        QString reason;
        const QImage grab = Platform::instance()->grabScreen(area, &reason);
        if (grab.isNull()) {
            unavailableReason_ = reason;
            return {};
        }
        // Dividing by the device pixel ratio makes picture pixels match widget coordinates, on
        // which cutting by region rectangles relies: at ratio 2 a 3840 x 2160 grab becomes 1920 x
        // 1080.
        const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
        const QSize logical(int(grab.width() / ratio), int(grab.height() / ratio));
        QImage scaled = grab.size() == logical
                            ? grab
                            : grab.scaled(logical, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        originPainting_ = QPixmap::fromImage(scaled.convertToFormat(QImage::Format_RGB32));
        if (originPainting_.isNull())
            unavailableReason_ = QStringLiteral("the screen picture could not be kept");
    }
    return originPainting_;
}

QPixmap Screenshot::initGlobalScreen()
{
    if (backgroundScreen_.isNull()) {
        const QPixmap grab = getGlobalScreen();
        if (grab.isNull())
            return {};
        // The pixels are shared until the painter opens on this copy and detaches it, so
        // originPainting_ stays undimmed. Black at alpha 160 leaves 95/255 of a channel: 200
        // becomes about 75.
        backgroundScreen_ = grab;
        QPainter painter(&backgroundScreen_);
        painter.fillRect(backgroundScreen_.rect(), QColor(0, 0, 0, 160));
    }
    return backgroundScreen_;
}

void Screenshot::initCursor(const QString &cursorPath)
{
    QPixmap pointer = cursorPath.isEmpty() ? builtInPointer() : QPixmap(cursorPath);
    if (pointer.isNull())
        pointer = builtInPointer();
    // The hot spot is the tip of the built-in arrow and is applied to a loaded picture too, so it
    // must change along with that drawing.
    setCursor(QCursor(pointer, 15, 23));
}

void Screenshot::initAmplifier(QPixmap originPainting)
{
    amplifier_ = new Amplifier(originPainting.isNull() ? originPainting_ : originPainting, this);
    connect(this, &Screenshot::cursorPosChange, amplifier_, &Amplifier::onPostionChange);
    amplifier_->hide();
}

void Screenshot::initMeasureWidget()
{
    if (!rect_)
        rect_ = new Rect(this);
    rect_->raise();
}

void Screenshot::initToolBar()
{
    if (!screenTool_)
        screenTool_ = new ScreenshotTool(this);
    screenTool_->hide();
}

void Screenshot::onEgoistic()
{
    // Changing window flags hides a visible window, so it is done just when the flag is missing.
    if (!(windowFlags() & Qt::WindowStaysOnTopHint))
        setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
}

void Screenshot::updateMouse()
{
    CommonHelper::getSmallestWindowFromCursor(windowRect_);
    // The helper writes global coordinates, while painting and the children use the window's own.
    const QPoint mapped = mapFromGlobal(windowRect_.topLeft());
    windowRect_.moveTopLeft(mapped);
    update();
}

void Screenshot::createScreen(const QPoint &point)
{
    // One region at a time: a further press on the window changes nothing.
    if (screen_)
        return;
    screen_ = new Screen(originPainting_, point, this);
    connect(this, &Screenshot::cursorPosChange, screen_, &Screen::onMouseChange);
    connect(this, &Screenshot::doubleClick, screen_, &Screen::onSaveScreen);
    connect(screen_, &Screen::sizeChange, rect_, &Rect::onSizeChange);
    connect(screen_, &Screen::sizeChange, amplifier_, &Amplifier::onSizeChange);
    connect(screen_, &Screen::postionChange, rect_, &Rect::onPostionChange);
    connect(screen_, &Screen::referRectChanged, screenTool_, &ScreenshotTool::onReferRectChanged);
    connect(screenTool_, &ScreenshotTool::sig_completeCapture, screen_, &Screen::onSaveScreen);
    connect(screenTool_, &ScreenshotTool::sig_saveCapture, screen_, &Screen::onSaveScreenOther);
    connect(screenTool_, &ScreenshotTool::sig_cancelCapture, screen_, &Screen::quitScreenshot);
    connect(screen_, &Screen::sigCompleted, this, &Screenshot::sigCaptureCompleted);
    // Kept to tell a click from a drag at the release.
    startPoint_ = point;
    isLeftPressed_ = true;
}

void Screenshot::destroyScreen()
{
    if (!screen_)
        return;
    // Deletion is deferred, so the links are cut first; otherwise mouse and toolbar signals could
    // still reach the old region. The magnifier's own link to the pointer stays.
    disconnect(this, nullptr, screen_, nullptr);
    disconnect(screen_, nullptr, rect_, nullptr);
    disconnect(screen_, nullptr, amplifier_, nullptr);
    disconnect(screen_, nullptr, screenTool_, nullptr);
    disconnect(screenTool_, nullptr, screen_, nullptr);
    screen_->hide();
    screen_->deleteLater();
    // With the pointer cleared, the next left press can create a new region.
    screen_ = nullptr;
    isLeftPressed_ = false;
    update();
}

void Screenshot::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        createScreen(event->position().toPoint());
}

void Screenshot::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        if (!screen_) {
            close();
            return;
        }
        rect_->hide();
        screenTool_->hide();
        updateMouse();
        update();
        destroyScreen();
        return;
    }
    if (event->button() != Qt::LeftButton || !isLeftPressed_ || !screen_)
        return;
    // A release on the press point counts as a click: it takes the highlighted rectangle if that
    // is valid, else the whole screen, such as (0, 0) with 1920 x 1080.
    if (event->position().toPoint() == startPoint_)
        screen_->onMousePressWidthoutMove(
            windowRect_.isValid() ? windowRect_ : QRect(QPoint(0, 0), getScreenRect().size()));
    screenTool_->show();
    screenTool_->raise();
    // After a drag there is no highlight, so the toolbar is placed by the region's geometry.
    if (!windowRect_.isValid())
        windowRect_ = screen_->geometry();
    screenTool_->onReferRectChanged(windowRect_);
    // From here on pointer moves over the window must not stretch the region; its own mouse events
    // resize it.
    disconnect(this, &Screenshot::cursorPosChange, screen_, &Screen::onMouseChange);
    amplifier_->hide();
    disconnect(screen_, &Screen::sizeChange, amplifier_, &Amplifier::onSizeChange);
    isLeftPressed_ = false;
    // Cleared so that painting stops drawing a highlight behind the region.
    windowRect_ = QRect();
}

void Screenshot::mouseDoubleClickEvent(QMouseEvent * /*event*/)
{
    // createScreen() connects this to saving, so it completes the capture while a region exists.
    emit doubleClick();
}

void Screenshot::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    // Sent first, so the region and the magnifier have the new position before the magnifier is
    // shown.
    emit cursorPosChange(position.x(), position.y());
    if (isLeftPressed_) {
        // The magnifier follows the drawing of a region.
        amplifier_->show();
        amplifier_->raise();
        // Drops the highlight once a drag starts; a return to the press point then selects the
        // whole screen.
        windowRect_ = QRect();
        update();
    } else if (!Screen::state()) {
        onEgoistic();
        updateMouse();
    }
}

void Screenshot::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else
        event->ignore();
}

void Screenshot::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, getScreenRect().width(), getScreenRect().height()),
                       backgroundScreen_);
    // A valid highlight shows the undimmed picture, drawn over the inner half of its frame. The
    // region is a child widget and paints its own part.
    if (windowRect_.isValid()) {
        painter.setPen(QPen(QColor(0, 175, 255), 2));
        painter.drawRect(windowRect_);
        painter.drawPixmap(windowRect_.topLeft(), originPainting_.copy(windowRect_));
    }
}

void Screenshot::closeEvent(QCloseEvent *event)
{
    isActivity_ = false;
    // Cleared at once, since deletion waits for the event loop and instance() must not hand out a
    // closing window.
    if (self_ == this)
        self_ = nullptr;
    deleteLater();
    QWidget::closeEvent(event);
}

void Screenshot::showEvent(QShowEvent *event)
{
    // Positions the magnifier before the first mouse move arrives.
    const QPoint pointer = mapFromGlobal(Platform::instance()->pointerPosition().toPoint());
    emit cursorPosChange(pointer.x(), pointer.y());
    updateMouse();
    QWidget::showEvent(event);
}

void Screenshot::hideEvent(QHideEvent *event)
{
    isActivity_ = false;
    QWidget::hideEvent(event);
}
