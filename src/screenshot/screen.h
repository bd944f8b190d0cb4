#pragma once

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>

// The selected region of a screen capture: a child of the capture window that
// shows the undimmed screen under it, carries eight handles, and is moved or
// resized with the mouse. Completing hands the region's picture to the
// capture window (sigCompleted); saving writes it to a file the user chooses.
class Screen : public QWidget
{
    Q_OBJECT

public:
    Screen(const QPixmap &originPainting, QPoint fixedPoint, QWidget *parent = nullptr);
    ~Screen() override;

    static bool state() { return isInit_; }
    void setOriginPoint(QPoint point) { originPoint_ = point; }
    void setOriginPixmap(const QPixmap &pixmap) { originPainting_ = pixmap; }
    int getRegion(const QPoint &point);
    virtual QString getFileName();

    QRect currentRect() const { return currentRect_; }
    QPoint originPoint() const { return originPoint_; }
    int regionCode() const { return direction_; }
    QList<QPoint> handlePoints() const { return listMarker_; }

    // Test hook: answers the save dialog (an empty text cancels it).
    static void setSaveFileNameProviderForTesting(std::function<QString()> provider);

signals:
    void sizeChange(int width, int height);
    void postionChange(int x, int y);
    void referRectChanged(QRect rect);
    void doubleClick();
    // The region was completed with this picture.
    void sigCompleted(const QPixmap &pixmap);

public slots:
    void onMouseChange(int x, int y);
    void onMousePressWidthoutMove(QRect rect);
    void onSaveScreen();
    void onSaveScreenOther();
    void quitScreenshot();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void spanTo(QPoint movingPoint);
    void closeCapture();

    static bool isInit_;
    const int edgeBand_ = 6;
    int direction_ = 8;
    QPoint originPoint_;
    bool isPressed_ = false;
    QPoint movePos_;
    QList<QPoint> listMarker_;
    QPixmap originPainting_;
    QRect currentRect_;
};
