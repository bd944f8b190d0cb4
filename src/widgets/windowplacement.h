#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

// Keeps every window the application shows inside the available area of its
// screen, frame and title bar included: the first time a window is shown it
// is centred over the main window (or its screen) and moved, and shrunk where
// it may be, so that its frame fits; a window shown again is only moved back
// inside. Pop-ups, tool tips, frameless, full-screen and maximised windows,
// and the main window itself, are left as they are.
class WindowPlacement : public QObject
{
    Q_OBJECT

public:
    // Watches every window of the application, placing it when it is shown.
    static void install(QWidget *mainWindow);
    // Where a window goes, as its frame rectangle: over the anchor (or the
    // available area) on its first show, else where it is; always inside the
    // available area, and no larger.
    static QRect placedFrame(const QRect &frame, const QRect &anchor, const QRect &available,
                             bool firstShow);
    // Places one window. The frame of a window not framed yet is taken to be
    // as thick as the main window's, with a title bar of at least
    // UsualTitleBarHeight pixels.
    static void place(QWidget *window, bool firstShow);
    // A window's frame rectangle as the window system has it now. The
    // widget's own frameGeometry() keeps the frame it was told of at its last
    // move, which can come before the window manager framed the window, and
    // then stays without a frame until the window moves again.
    static QRect frameGeometry(const QWidget *window);

    static constexpr int UsualTitleBarHeight = 40;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WindowPlacement(QWidget *mainWindow);

    static QPointer<QWidget> &mainWindow();
};
