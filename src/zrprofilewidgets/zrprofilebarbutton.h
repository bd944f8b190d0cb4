#pragma once

#include <QString>

class QPushButton;
class QWidget;

// The icon buttons under the scene lists: no text and no border, the image
// centred, a lighter image under the mouse, no focus frame.
class ZRProfileBarButton
{
public:
    ZRProfileBarButton() = delete;

    static QPushButton *make(QWidget *parent, const QString &toolTip, const QString &image,
                             const QString &hoverImage);
};
