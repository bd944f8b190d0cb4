#pragma once

#include <QLabel>

// The label the key canvas shows in place of the keys while the pad shows
// its screensaver. With can-update-image set, a right-button release offers
// a one-entry menu.
class ZRScreensaverLabel : public QLabel
{
    Q_OBJECT

public:
    ZRScreensaverLabel(QWidget *parent, bool canUpdateImage);

    void setCanUpdateImage(bool canUpdateImage);
    bool canUpdateImage() const { return m_canUpdateImage; }

    static QString menuStyleSheet();

signals:
    // The menu was asked for (test hook: emitted before it runs).
    void sigMenuRequested();

public slots:
    // The menu entry; changing the picture is done through the upload window.
    void updateImage();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showMenu();

private:
    bool m_canUpdateImage = false;
};
