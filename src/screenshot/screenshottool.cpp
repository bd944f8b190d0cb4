#include "screenshottool.h"

#include "language/languageutilities.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>

ScreenshotTool::ScreenshotTool(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    const auto makeButton = [this](const char *objectName, const QString &toolTip,
                                   const QString &icon) {
        auto *button = new QPushButton(this);
        button->setObjectName(QLatin1String(objectName));
        button->setFlat(true);
        button->setFixedSize(24, 24);
        button->setToolTip(toolTip);
        button->setIcon(QIcon(icon));
        return button;
    };
    saveButton_ =
        makeButton("save_button",
                   LanguageUtilities::getTranslation("SaveScreenshot", QStringLiteral("保存截图")),
                   QStringLiteral(":/images/save.png"));
    cancelButton_ =
        makeButton("cancel_button",
                   LanguageUtilities::getTranslation("ExitScreenshot", QStringLiteral("退出截图")),
                   QStringLiteral(":/images/cancel.png"));
    completeButton_ = makeButton(
        "complete_button",
        LanguageUtilities::getTranslation("FinishScreenshot", QStringLiteral("完成截图")),
        QStringLiteral(":/images/complete.png"));
    connect(saveButton_, &QPushButton::clicked, this, &ScreenshotTool::saveCapture);
    connect(cancelButton_, &QPushButton::clicked, this, &ScreenshotTool::cancelCapture);
    connect(completeButton_, &QPushButton::clicked, this, &ScreenshotTool::completeCapture);
    buttons_ = {saveButton_, cancelButton_, completeButton_};

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(3, 2, 3, 2);
    for (QPushButton *button : buttons_)
        layout->addWidget(button);
    setStyleSheet(QStringLiteral("QWidget{ background-color: rgba(255, 255, 255, 160); }"));
    adjustSize();
}

void ScreenshotTool::onReferRectChanged(QRect rect)
{
    const QWidget *area = parentWidget();
    const int sw = area ? area->width() : 0;
    const int sh = area ? area->height() : 0;
    const int bw = width();
    const int bh = height();
    int x = rect.right() + 1 > sw ? sw - bw : rect.right() - bw + 1;
    int y = rect.bottom() + bh + 3 > sh ? rect.top() - bh - 2 : rect.bottom() + 3;
    if (x < 3)
        x = 2;
    if (y < 3)
        y = 2;
    move(x, y);
}

void ScreenshotTool::paintEvent(QPaintEvent *event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}
