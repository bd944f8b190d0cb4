#pragma once

#include <QPixmap>
#include <QWidget>

// The magnifier of a screen capture: an enlarged view around the pointer with
// a cross-hair, the region's size and the colour under the pointer.
class Amplifier : public QWidget
{
    Q_OBJECT

public:
    Amplifier(const QPixmap &originPainting, QWidget *parent = nullptr);
    int sideLength() const { return sideLength_; }
    int imageHeight() const { return imageHeight_; }

public slots:
    void onSizeChange(int width, int height);
    void onPostionChange(int x, int y);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize screenSize_ = QSize(-1, -1);
    QPoint cursorPoint_;
    int sideLength_ = 0;
    int imageHeight_ = 0;
    QPixmap originPainting_;
};
