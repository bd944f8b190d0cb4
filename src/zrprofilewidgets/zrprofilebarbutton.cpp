/*
 * Builds a flat icon button whose look comes from one style sheet holding both image paths; it
 * sets no size, which is left to the caller.
 */
#include "zrprofilebarbutton.h"

#include <QPushButton>

QPushButton *ZRProfileBarButton::make(QWidget *parent, const QString &toolTip, const QString &image,
                                      const QString &hoverImage)
{
    auto *button = new QPushButton(parent);
    button->setToolTip(toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    // One arg() call fills both places, so a percent sign in the first path is not replaced.
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background-color: transparent; "
                       "background-image: url(%1); background-position: center; "
                       "background-repeat: no-repeat; }"
                       "QPushButton:hover { background-image: url(%2); }"
                       "QPushButton:focus { outline: none; }")
            .arg(image, hoverImage));
    return button;
}
