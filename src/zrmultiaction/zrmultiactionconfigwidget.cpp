/*
 * Lays out one page around the item list and otherwise only relays. The constructor builds the
 * title bar and the list and forwards the list's row announcements and the button's click as the
 * page's own signals, while key and title calls pass straight down to the list. These connections
 * are made once, so binding another key later needs no rewiring.
 */
#include "zrmultiactionconfigwidget.h"

#include "language/languageutilities.h"
#include "zrmultiactionlistwidget.h"

#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The return button's text size, and the room beside its icon and text.
constexpr int ReturnTextPixels = 16;
constexpr int ReturnTextRoom = 24;
} // namespace

ZRMultiActionConfigWidget::ZRMultiActionConfigWidget(QWidget *parent) : QWidget(parent)
{
    auto *titleBar = new QWidget(this);
    titleBar->setMaximumWidth(1200);
    titleBar->setMinimumHeight(72);
    returnToCanvasButton = new QPushButton(
        QIcon(QStringLiteral(":/images/return.png")),
        LanguageUtilities::getTranslation(QStringLiteral("Multiaction"), QStringLiteral("操作流")),
        titleBar);
    returnToCanvasButton->setObjectName(QStringLiteral("multiActionReturnButton"));
    returnToCanvasButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background-color: rgb(45, 45, 45); color: "
                       "rgb(230, 230, 230); "
                       "font-size: %1px; font-weight: bold; text-align: left; }"
                       "QPushButton:hover { color: rgb(255, 255, 255); }"
                       "QPushButton:pressed { color: rgb(200, 200, 200); }")
            .arg(ReturnTextPixels));
    // At least 128 wide, and as wide as the text needs in every language.
    QFont returnFont = returnToCanvasButton->font();
    // The size and weight from the style sheet are repeated on a copy of the font, because the
    // button's own font may not reflect the sheet yet. Measuring with the plain font could give a
    // width that cuts the text.
    returnFont.setPixelSize(ReturnTextPixels);
    returnFont.setBold(true);
    const int textWidth = QFontMetrics(returnFont).horizontalAdvance(returnToCanvasButton->text());
    // With an icon width of 16, a text of 100 gives 16 + 100 + 24 = 140 and the button grows,
    // while a text of 60 gives 100 and the minimum of 128 applies.
    returnToCanvasButton->setFixedSize(
        std::max(128, returnToCanvasButton->iconSize().width() + textWidth + ReturnTextRoom), 48);
    auto *filler = new QLabel(titleBar);
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(0);
    titleLayout->addWidget(returnToCanvasButton, 0);
    // The empty label takes all the stretch, which keeps the fixed-size button at the left edge.
    titleLayout->addWidget(filler, 1);

    subActionList = new ZRMultiActionListWidget(this);
    subActionList->setObjectName(QStringLiteral("multiActionListWidget"));
    subActionList->setMaximumSize(1200, 630);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleBar, 0);
    column->addWidget(subActionList, 1);
    column->addSpacing(8);
    auto *page = new QHBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addSpacing(55);
    page->addLayout(column);
    page->addSpacing(55);

    // The class selector limits the background to the page itself, so the child widgets keep their
    // own styles.
    setStyleSheet(
        QStringLiteral("ZRMultiActionConfigWidget { background-color: rgb(45, 45, 45); }"));
    connect(subActionList, &ZRMultiActionListWidget::sigMultiActionCurrentItemChanged, this,
            &ZRMultiActionConfigWidget::sigMultiActionCurrentItemChanged);
    connect(returnToCanvasButton, &QPushButton::clicked, this,
            &ZRMultiActionConfigWidget::sigMultiActionConfigCompleted);
}

void ZRMultiActionConfigWidget::setMultiActionPointer(QObject *key)
{
    // Stored before the list is bound, because the list announces the new key during that call and
    // a receiver that asks the page for its key must already get the new one.
    multiActionKey = key;
    subActionList->setMultiActionPointer(key);
}

void ZRMultiActionConfigWidget::setMultiActionTitle(const QString &title, int itemIndex)
{
    subActionList->setMultiActionTitle(title, itemIndex);
}

void ZRMultiActionConfigWidget::paintEvent(QPaintEvent *event)
{
    // A plain QWidget subclass does not draw a style sheet background by itself, so without this
    // step the colour set in the constructor would not appear.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}
