#pragma once

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

class Screen;
class Rect;
class Amplifier;
class ScreenshotTool;

// The full-screen capture window: the primary screen frozen and dimmed, a
// region drawn and adjusted with the mouse, and three ways out (complete,
// save, cancel). One window at a time (instance()); it deletes itself one
// event-loop turn after closing.
//
// A completed region is handed over in the process (sigCaptureCompleted), not
// through the clipboard, so screen content never reaches clipboard history and
// no other program can put a picture in its place.
//
// The screen is read through the platform layer; where the desktop gives no
// picture (a Wayland session), the window tells the user and closes at once.
class Screenshot : public QWidget
{
    Q_OBJECT

public:
    static Screenshot *instance();
    static void destroyInstance();
    static bool isActive() { return isActivity_; }

    Screen *region() const;
    Rect *sizeLabel() const { return rect_; }
    Amplifier *amplifier() const { return amplifier_; }
    ScreenshotTool *toolBar() const { return screenTool_; }
    QRect hoverRect() const { return windowRect_; }
    QPixmap originalPicture() const { return originPainting_; }
    // Why there is no picture of the screen; empty when there is one.
    QString unavailableReason() const { return unavailableReason_; }

    // Test hook: no message box when the screen cannot be read.
    static void setQuietForTesting(bool quiet);
    static bool isQuietForTesting();

signals:
    void cursorPosChange(int x, int y);
    void doubleClick();
    void findChildWind(QRect rect);
    // The region picture of a completed capture.
    void sigCaptureCompleted(const QPixmap &pixmap);

public:
    void createScreen(const QPoint &point);
    void destroyScreen();
    QPixmap getGlobalScreen();
    QPixmap initGlobalScreen();
    void initCursor(const QString &cursorPath);
    void initAmplifier(QPixmap originPainting = QPixmap());
    void initMeasureWidget();
    void initToolBar();
    QRect getScreenRect();
    void onEgoistic();
    void updateMouse();

protected:
    explicit Screenshot(QWidget *parent = nullptr);
    ~Screenshot() override;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refuseUnavailable();

    static Screenshot *self_;
    static bool isActivity_;

    bool isLeftPressed_ = false;
    QPoint startPoint_;
    QRect desktopRect_;
    QPixmap backgroundScreen_;
    QPixmap originPainting_;
    QPointer<Screen> screen_;
    Rect *rect_ = nullptr;
    Amplifier *amplifier_ = nullptr;
    QRect windowRect_;
    ScreenshotTool *screenTool_ = nullptr;
    QString unavailableReason_;
};
