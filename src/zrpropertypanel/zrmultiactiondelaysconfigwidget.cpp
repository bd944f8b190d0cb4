/*
 * Shows two millisecond fields side by side and reports both numbers whenever either one changes.
 * Both fields are built alike by delayField and feed onDelaysChanged. Values set by
 * setMultiActionDelays are kept silent by blocking the fields' signals, so commitTypedValues has
 * to run before it if a half-typed number is to be reported.
 */
#include "zrmultiactiondelaysconfigwidget.h"

#include "language/languageutilities.h"
#include "widgets/zrspinbox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSignalBlocker>

namespace {

const char *const DelayFieldStyle =
    "QSpinBox { color: rgb(255, 255, 255); background-color: rgb(85, 85, 85); border-radius: 3px; "
    "border: none; }"
    "QSpinBox::up-button, QSpinBox::down-button { background-color: rgb(85, 85, 85); "
    "border-width: 2px; }"
    "QSpinBox::up-button:hover, QSpinBox::down-button:hover { background-color: rgb(100, 100, "
    "100); }"
    "QSpinBox::up-button:pressed, QSpinBox::down-button:pressed { background-color: rgb(90, 90, "
    "90); }"
    "QSpinBox::up-arrow { image: url(:/images/arrow_up_icon.png); }"
    "QSpinBox::down-arrow { image: url(:/images/arrow_down_icon.png); }";

QLabel *delayPicture(const QString &path, const QString &toolTip, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(50, 24);
    label->setScaledContents(true);
    label->setPixmap(QPixmap(path));
    label->setToolTip(toolTip);
    return label;
}

ZRSpinBox *delayField(int value, const char *name, QWidget *parent)
{
    auto *field = new ZRSpinBox(parent);
    field->setObjectName(QLatin1String(name));
    // The range must be set before the value: a spin box starts with 0 to 99, which would cut the
    // gap's initial 100 down to 99.
    field->setRange(ZRMultiActionDelaysConfigWidget::MinimumDelay,
                    ZRMultiActionDelaysConfigWidget::MaximumDelay);
    field->setSingleStep(1);
    field->setValue(value);
    field->setPrefix(QString());
    field->setSuffix(QStringLiteral(" ms"));
    field->setFixedHeight(24);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    // Without this, typing 250 would report 2, 25 and 250; now the number is reported once, on
    // Enter or when the field loses focus.
    field->setKeyboardTracking(false);
    field->setStyleSheet(QLatin1String(DelayFieldStyle));
    return field;
}

} // namespace

ZRMultiActionDelaysConfigWidget::ZRMultiActionDelaysConfigWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The picture and the field of each delay say what it delays.
    const QString holdTip =
        LanguageUtilities::getTranslation(QStringLiteral("MultiactionClickDelayToolTips"),
                                          QStringLiteral("按键按下到按键释放的延迟"));
    const QString gapTip = LanguageUtilities::getTranslation(
        QStringLiteral("MultiactionKeykeyDelayToolTips"), QStringLiteral("两个动作之间的延迟"));
    layout->addWidget(delayPicture(QStringLiteral(":/images/keydownup.png"), holdTip, this));
    holdTimeField = delayField(1, "holdTimeField", this);
    holdTimeField->setToolTip(holdTip);
    layout->addWidget(holdTimeField);
    layout->addSpacing(5);
    layout->addWidget(delayPicture(QStringLiteral(":/images/keykey.png"), gapTip, this));
    gapField = delayField(100, "gapField", this);
    gapField->setToolTip(gapTip);
    layout->addWidget(gapField);

    // Connected after both fields have their initial values, so building the widget reports
    // nothing.
    connect(holdTimeField, &QSpinBox::valueChanged, this,
            &ZRMultiActionDelaysConfigWidget::onDelaysChanged);
    connect(gapField, &QSpinBox::valueChanged, this,
            &ZRMultiActionDelaysConfigWidget::onDelaysChanged);
}

void ZRMultiActionDelaysConfigWidget::setMultiActionDelays(int delay1, int delay2)
{
    // Looking at an item leaves it as it is stored: shown values are not
    // reported, so only the user's own change writes (clamped) delays.
    const QSignalBlocker holdBlocker(holdTimeField);
    const QSignalBlocker gapBlocker(gapField);
    // Out-of-range values are clamped by the field: a stored 0 shows as 1 and 9000 as 5000, while
    // the stored numbers stay as they are.
    holdTimeField->setValue(delay1);
    gapField->setValue(delay2);
}

int ZRMultiActionDelaysConfigWidget::holdTime() const
{
    return holdTimeField->value();
}

int ZRMultiActionDelaysConfigWidget::gap() const
{
    return gapField->value();
}

void ZRMultiActionDelaysConfigWidget::commitTypedValues()
{
    // Each field reports for itself. With 20 and 300 typed over 1 and 100, the signal comes twice,
    // first with 20 and 100, then with 20 and 300. An unchanged field reports nothing.
    holdTimeField->interpretText();
    gapField->interpretText();
}

void ZRMultiActionDelaysConfigWidget::onDelaysChanged(int)
{
    // sender() is null when the slot is called directly, so only a field's signal is passed on.
    // The argument is unused because both values are read afresh.
    if (sender())
        emit sigDelaysChanged(holdTimeField->value(), gapField->value());
}
