/*
 * Corrects the position and size of top-level windows from an application-wide event filter. On a
 * Show event the filter works out whether this is the window's first show and calls place(), which
 * skips the exempt kinds, picks a screen and measures the frame. placedFrame() then does the pure
 * rectangle arithmetic, and place() turns its answer into a resize and a move. The main window is
 * held in one static guarded pointer, so the static methods can reach it without an instance.
 */
#include "windowplacement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {
// Set on the window itself, so the record of a first show lives exactly as long as the window
// does.
const char *const PlacedProperty = "corvalinthWindowPlaced";

bool leftAlone(const QWidget *window, const QWidget *mainWindow)
{
    // Child widgets are refused here because place() can also be called directly, without the
    // filter's own check.
    if (!window->isWindow() || window == mainWindow)
        return true;
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
    case Qt::Drawer:
    case Qt::ForeignWindow:
        return true;
    default:
        break;
    }
    return window->windowFlags().testFlag(Qt::FramelessWindowHint) ||
           (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

// What the frame adds around the window's own area: the window's own frame
// once the window manager framed it, else the main window's, with a title
// bar of at least the usual height.
QMargins frameMargins(const QWidget *window, const QWidget *mainWindow)
{
    const auto marginsOf = [](const QWidget *widget) {
        // Thickness of each side: with the inner area starting at y 130 and the frame at y 100,
        // the top margin is 30.
        const QRect frame = WindowPlacement::frameGeometry(widget);
        const QRect inner = widget->geometry();
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                        frame.right() - inner.right(), frame.bottom() - inner.bottom());
    };
    const QMargins own = marginsOf(window);
    // A top margin of 0 is taken to mean that the window has no frame yet.
    if (own.top() > 0)
        return own;
    const QMargins main = mainWindow ? marginsOf(mainWindow) : QMargins();
    if (main.top() > 0)
        return main;
    return QMargins(0, WindowPlacement::UsualTitleBarHeight, 0, 0);
}
} // namespace

WindowPlacement::WindowPlacement(QWidget *mainWindow) : QObject(mainWindow) {}

QPointer<QWidget> &WindowPlacement::mainWindow()
{
    // The QPointer turns null when the main window is destroyed, and place() then falls back to
    // the window's own screen.
    static QPointer<QWidget> window;
    return window;
}

void WindowPlacement::install(QWidget *mainWindow)
{
    WindowPlacement::mainWindow() = mainWindow;
    qApp->installEventFilter(new WindowPlacement(mainWindow));
}

QRect WindowPlacement::placedFrame(const QRect &frame, const QRect &anchor, const QRect &available,
                                   bool firstShow)
{
    // Bounding the size first also keeps the upper limits below from falling under the lower ones,
    // which qBound requires.
    const QSize size = frame.size().boundedTo(available.size());
    QPoint topLeft = frame.topLeft();
    if (firstShow) {
        const QRect over = anchor.isValid() ? anchor : available;
        // For an area of 1920 x 1080 at 0,0 the centre is 959,539, so a 400 x 300 frame starts at
        // 759,389.
        topLeft = over.center() - QPoint(size.width() / 2, size.height() / 2);
    }
    // QRect::right() is left + width - 1, hence the + 1: an area 1920 wide from 0 lets a frame 400
    // wide start at 1520 at the latest.
    topLeft.setX(qBound(available.left(), topLeft.x(), available.right() + 1 - size.width()));
    topLeft.setY(qBound(available.top(), topLeft.y(), available.bottom() + 1 - size.height()));
    return QRect(topLeft, size);
}

QRect WindowPlacement::frameGeometry(const QWidget *window)
{
    const QWindow *handle = window->isWindow() ? window->windowHandle() : nullptr;
    // Without a platform window there are no live margins to ask for, so the widget's own record
    // has to do.
    if (!handle || !handle->handle())
        return window->frameGeometry();
    return window->geometry().marginsAdded(handle->frameMargins());
}

void WindowPlacement::place(QWidget *window, bool firstShow)
{
    const QWidget *main = mainWindow();
    if (leftAlone(window, main))
        return;
    // A hidden or minimised main window is no useful anchor; the window is then centred on its own
    // screen.
    const bool overMain = main && main->isVisible() && !main->isMinimized();
    const QScreen *screen = overMain ? main->screen() : window->screen();
    if (!screen)
        return;
    const QMargins margins = frameMargins(window, main);
    const QRect frame = window->geometry().marginsAdded(margins);
    const QRect placed = placedFrame(frame, overMain ? frameGeometry(main) : QRect(),
                                     screen->availableGeometry(), firstShow);
    // resize() takes the size without the frame, so the margins come off again: a placed height of
    // 1080 with a 40 pixel title bar gives 1040. A window of fixed size is only moved, and a
    // minimum size wins over fitting the screen.
    if (placed.size() != frame.size() && window->minimumSize() != window->maximumSize())
        window->resize((placed.size() -
                        QSize(margins.left() + margins.right(), margins.top() + margins.bottom()))
                           .expandedTo(window->minimumSize()));
    // move() positions a window by its frame's corner, so the placed corner is used without adding
    // the margins.
    if (placed.topLeft() != frame.topLeft() || firstShow)
        window->move(placed.topLeft());
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        if (window->isWindow()) {
            // Read before the property is set on the next line; the other way round, no show would
            // count as the first.
            const bool firstShow = !window->property(PlacedProperty).toBool();
            window->setProperty(PlacedProperty, true);
            place(window, firstShow);
        }
    }
    return QObject::eventFilter(watched, event);
}
