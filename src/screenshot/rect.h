#pragma once

#include <QPixmap>
#include <QWidget>

// The size label of a screen capture: "width × height" just above the region
// (over its top-left corner when there is no room above).
class Rect : public QWidget
{
    Q_OBJECT

public:
    explicit Rect(QWidget *parent = nullptr);
    QString text() const { return info_; }

public slots:
    void onSizeChange(int width, int height);
    void onPostionChange(int x, int y);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap backgroundPixmap_;
    QString info_;
};
