#include "zrmultiactionconfigwidget.h"

#include "language/languageutilities.h"
#include "zrmultiactionlistwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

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
    returnToCanvasButton->setFixedSize(128, 48);
    returnToCanvasButton->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; background-color: rgb(45, 45, 45); color: rgb(230, 230, 230); "
        "font-size: 16px; font-weight: bold; text-align: left; }"
        "QPushButton:hover { color: rgb(255, 255, 255); }"
        "QPushButton:pressed { color: rgb(200, 200, 200); }"));
    auto *filler = new QLabel(titleBar);
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(0);
    titleLayout->addWidget(returnToCanvasButton, 0);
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

    setStyleSheet(
        QStringLiteral("ZRMultiActionConfigWidget { background-color: rgb(45, 45, 45); }"));
    connect(subActionList, &ZRMultiActionListWidget::sigMultiActionCurrentItemChanged, this,
            &ZRMultiActionConfigWidget::sigMultiActionCurrentItemChanged);
    connect(returnToCanvasButton, &QPushButton::clicked, this,
            &ZRMultiActionConfigWidget::sigMultiActionConfigCompleted);
}

void ZRMultiActionConfigWidget::setMultiActionPointer(QObject *key)
{
    multiActionKey = key;
    subActionList->setMultiActionPointer(key);
}

void ZRMultiActionConfigWidget::setMultiActionTitle(const QString &title, int itemIndex)
{
    subActionList->setMultiActionTitle(title, itemIndex);
}

void ZRMultiActionConfigWidget::paintEvent(QPaintEvent *event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}
