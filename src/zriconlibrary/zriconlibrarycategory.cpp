/*
 * A button made of three labels in a row that redraws its arrow from two flags, open and hovered.
 * It does not toggle itself on a click: the owner opens or closes the pack and then reports the
 * result through onChlicked.
 */
#include "zriconlibrarycategory.h"

#include <QHBoxLayout>
#include <QLabel>

ZRIconLibraryCategory::ZRIconLibraryCategory(QWidget *parent) : QPushButton(parent)
{
    arrowLabel = new QLabel(this);
    imageLabel = new QLabel(this);
    titleLabel = new QLabel(this);
    titleLabel->setWordWrap(true);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(arrowLabel);
    layout->addWidget(imageLabel);
    layout->addSpacing(5);
    layout->addWidget(titleLabel);
    layout->addStretch();
    setStyleSheet(QStringLiteral(
        "QLabel { color: rgb(255, 255, 255); }"
        "QPushButton { background-color: rgb(45, 45, 45); border-left: 1px solid rgb(34, 34, 34); "
        "border-right: 1px solid rgb(34, 34, 34); border-bottom: 1px solid rgb(34, 34, 34); "
        "border-top: none; }"));
    updateArrowStyle();
}

void ZRIconLibraryCategory::setIcon(const QPixmap &pixmap)
{
    // A null pixmap removes the current picture, as there is nothing to scale.
    if (pixmap.isNull()) {
        imageLabel->clear();
        return;
    }
    // The picture is forced into a square, so one of 48 by 24 is squeezed to 24 by 24.
    imageLabel->setPixmap(pixmap.scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void ZRIconLibraryCategory::setCategory(const QString &category)
{
    titleLabel->setText(category);
}

QString ZRIconLibraryCategory::getCategory() const
{
    return titleLabel->text();
}

// Takes the resulting state instead of flipping the old one, so repeated calls with the same value
// are harmless.
void ZRIconLibraryCategory::onChlicked(bool open)
{
    isShow = open;
    updateArrowStyle();
}

// Must run after each change of either flag, or the arrow and arrowPath go stale.
void ZRIconLibraryCategory::updateArrowStyle()
{
    if (isShow)
        arrowPath = isHovered ? QStringLiteral(":/images/arrow_down_icon.png")
                              : QStringLiteral(":/images/arrow_down_icon_dark.png");
    else
        arrowPath = isHovered ? QStringLiteral(":/images/arrow_right_icon.png")
                              : QStringLiteral(":/images/arrow_right_icon_dark.png");
    arrowLabel->setPixmap(QPixmap(arrowPath));
}

void ZRIconLibraryCategory::enterEvent(QEnterEvent *event)
{
    isHovered = true;
    updateArrowStyle();
    QPushButton::enterEvent(event);
}

void ZRIconLibraryCategory::leaveEvent(QEvent *event)
{
    isHovered = false;
    updateArrowStyle();
    QPushButton::leaveEvent(event);
}
