/*
 * Splits the drawing of a radio button between a child label, which wraps the text, and
 * paintEvent(), which draws the indicator and focus frame through the style. The constructor asks
 * the style where the contents begin and starts the label there, clear of the indicator. setText()
 * feeds both the label and the base class, and hitButton() widens the clickable area to the whole
 * widget.
 */
#include "zrradiobutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

ZRRadioButton::ZRRadioButton(QWidget *parent) : QRadioButton(parent), m_textLabel(new QLabel(this))
{
    setSizePolicy(
        QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred, QSizePolicy::RadioButton));
    m_textLabel->setWordWrap(true);
    m_textLabel->setMouseTracking(true);

    QStyleOptionButton option;
    initStyleOption(&option);
    // The left edge of this rectangle lies past the indicator, and the label starts 2 pixels
    // further on.
    const QRect contents = style()->subElementRect(QStyle::SE_RadioButtonContents, &option, this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(contents.left() + 2, 2, 2, 2);
    layout->setSpacing(0);
    layout->addWidget(m_textLabel);

    setStyleSheet(QStringLiteral("ZRRadioButton { color: rgb(255, 255, 255); border: none; }"
                                 "QLabel { color: rgb(255, 255, 255); border: none; }"));
}

// The base setText() is not virtual: called through a QRadioButton pointer, it leaves the label
// unchanged.
void ZRRadioButton::setText(const QString &text)
{
    m_textLabel->setText(text);
    QRadioButton::setText(text);
}

QSize ZRRadioButton::sizeHint() const
{
    return QSize();
}

bool ZRRadioButton::hitButton(const QPoint &pos) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return option.rect.contains(pos);
}

void ZRRadioButton::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    // The label paints the text; the button paints only its indicator and focus frame.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    QStyleOptionButton option;
    initStyleOption(&option);
    QStyleOptionButton indicator = option;
    QRect rect = style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, this);
    // Centres the indicator vertically: in a widget 40 high, an indicator 16 high starts at 20 - 8
    // = 12.
    rect.moveTop(option.rect.top() + height() / 2 - rect.height() / 2);
    indicator.rect = rect;
    style()->proxy()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &indicator, &painter, this);

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies only the fields common to all style options, such as state and palette; the
        // rectangle is replaced next.
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_RadioButtonFocusRect, &option, this);
        style()->proxy()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
