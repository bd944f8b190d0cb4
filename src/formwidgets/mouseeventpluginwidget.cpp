/*
 * Builds a form of label and control rows and turns the user's edits into signals. One of the show
 * methods picks the layout: it shows the rows that the kind of action needs and hides the others,
 * and the two layouts with a button row also refill the button menu. Typed numbers pass a
 * validator and then one of the two change slots, which convert the text to integers and emit
 * them. The choices of the two selectors are passed on as signals directly. Hidden rows keep their
 * contents until a setter or clearLineEdit changes them.
 */
#include "mouseeventpluginwidget.h"

#include "formwidgets/customselectbutton.h"
#include "language/languageutilities.h"
#include "shareddata/mouseactionsettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Screen coordinates: 0, or up to five digits without a leading zero; a
// minus sign for screens left of or above the main one.
const char kCoordinatePattern[] = "^(0|-?[1-9][0-9]{0,4})$";
// Wheel steps: 0, or up to three digits without a leading zero, either way.
const char kWheelPattern[] = "^(0|-?[1-9][0-9]{0,2})$";

// The fixed width lines up the controls of all rows; the pointer line at the bottom gets an empty
// label of this kind for the same reason.
QLabel *makeRowLabel(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setFixedSize(80, 24);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The validator belongs to the field and keeps out text that cannot become a match: the coordinate
// pattern takes -120 but refuses 007 and 123456. A lone minus can be typed, since it may still
// grow into a number, so code that reads the field has to cope with it.
QLineEdit *makeNumberField(QWidget *parent, const QString &placeholder, const char *pattern)
{
    auto *field = new QLineEdit(parent);
    field->setFixedHeight(24);
    field->setPlaceholderText(placeholder);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    // The field takes digits and a minus only, so text composed by an input method has no use
    // here.
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    field->setStyleSheet(QStringLiteral(
        "QLineEdit { color: rgb(255, 255, 255); border: 1px solid rgb(122, 122, 122); }"));
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), field));
    return field;
}

// Moves the label and the control out of the form into a row widget of their own, so hiding that
// one widget hides both and the form's layout closes the gap.
QWidget *makeRow(QWidget *parent, QLabel *label, QWidget *control, int stretch)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    label->setParent(row);
    control->setParent(row);
    layout->addWidget(label);
    layout->addWidget(control, stretch);
    return row;
}

// The field's number; fallback for an empty field, 0 for a text that is
// no number in the integer range.
int fieldNumber(const QLineEdit *field, int emptyValue)
{
    if (field->text().isEmpty())
        return emptyValue;
    // A lone minus fails to parse and gives 0, while -1200 gives -1200.
    bool ok = false;
    const int value = field->text().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

// The rows enter the layout from top to bottom. No row is hidden here, so a show method has to be
// called to fit the form to its action.
MouseEventPluginWidget::MouseEventPluginWidget(QWidget *parent) : QWidget(parent)
{
    m_eventLabel = makeRowLabel(this, LanguageUtilities::getTranslation(QStringLiteral("Event_"),
                                                                        QStringLiteral("事件：")));
    m_eventSelector = new CustomSelectButton(this);
    m_buttonLabel =
        makeRowLabel(this, LanguageUtilities::getTranslation(QStringLiteral("MouseButton_"),
                                                             QStringLiteral("按键：")));
    m_buttonSelector = new CustomSelectButton(this);
    for (CustomSelectButton *selector : {m_eventSelector, m_buttonSelector}) {
        selector->setFixedHeight(24);
        selector->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    m_xLabel = makeRowLabel(this, LanguageUtilities::getTranslation(QStringLiteral("xCoordinate_"),
                                                                    QStringLiteral("横坐标：")));
    m_xField = makeNumberField(this,
                               LanguageUtilities::getTranslation(
                                   QStringLiteral("xCoordinateToolTips"), QStringLiteral("横坐标")),
                               kCoordinatePattern);
    m_yLabel = makeRowLabel(this, LanguageUtilities::getTranslation(QStringLiteral("yCoordinate_"),
                                                                    QStringLiteral("纵坐标：")));
    m_yField = makeNumberField(this,
                               LanguageUtilities::getTranslation(
                                   QStringLiteral("yCoordinateToolTips"), QStringLiteral("纵坐标")),
                               kCoordinatePattern);
    m_wheelLabel = makeRowLabel(
        this, LanguageUtilities::getTranslation(QStringLiteral("AmountOfWheelMovement_"),
                                                QStringLiteral("滚动量：")));
    m_wheelField = makeNumberField(
        this,
        LanguageUtilities::getTranslation(QStringLiteral("AmountOfWheelMovementToolTips"),
                                          QStringLiteral("鼠标滚轮移动量")),
        kWheelPattern);

    m_pointerDisplay = new QLabel(this);
    m_pointerDisplay->setWordWrap(true);
    QFont bold = m_pointerDisplay->font();
    bold.setWeight(QFont::Bold);
    m_pointerDisplay->setFont(bold);
    m_pointerDisplay->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeRow(this, m_eventLabel, m_eventSelector, 0));
    m_buttonRow = makeRow(this, m_buttonLabel, m_buttonSelector, 0);
    layout->addWidget(m_buttonRow);
    m_xRow = makeRow(this, m_xLabel, m_xField, 1);
    layout->addWidget(m_xRow);
    m_yRow = makeRow(this, m_yLabel, m_yField, 1);
    layout->addWidget(m_yRow);
    m_wheelRow = makeRow(this, m_wheelLabel, m_wheelField, 1);
    layout->addWidget(m_wheelRow);
    auto *pointerRow = new QHBoxLayout;
    pointerRow->setContentsMargins(0, 0, 0, 0);
    // The empty label indents the pointer text to where the controls of the rows above begin.
    pointerRow->addWidget(makeRowLabel(this, QString()));
    pointerRow->addWidget(m_pointerDisplay, 1);
    layout->addLayout(pointerRow);

    // The menus are filled before the signals are connected, so nothing the selectors might emit
    // during the filling is passed on.
    fillEventMenu();
    fillClickButtonMenu();

    connect(m_eventSelector, &CustomSelectButton::sigIndexChanged, this,
            &MouseEventPluginWidget::sigEventChanged);
    connect(m_buttonSelector, &CustomSelectButton::sigIndexChanged, this,
            &MouseEventPluginWidget::sigButtonChanged);
    // textEdited, unlike textChanged, stays silent on setText and clear, so loading stored values
    // through the setters does not come back as an edit.
    connect(m_xField, &QLineEdit::textEdited, this, &MouseEventPluginWidget::coordinateChanged);
    connect(m_yField, &QLineEdit::textEdited, this, &MouseEventPluginWidget::coordinateChanged);
    connect(m_wheelField, &QLineEdit::textEdited, this,
            &MouseEventPluginWidget::amountOfWheelMovementChanged);
}

// There are four kinds of event but three show methods: the double click has no layout method of
// its own.
void MouseEventPluginWidget::fillEventMenu()
{
    m_eventSelector->setItems(
        {LanguageUtilities::getTranslation(QStringLiteral("MouseClick"),
                                           QStringLiteral("鼠标单击")),
         LanguageUtilities::getTranslation(QStringLiteral("MouseDoubleClick"),
                                           QStringLiteral("鼠标双击")),
         LanguageUtilities::getTranslation(QStringLiteral("MouseMove"), QStringLiteral("鼠标移动")),
         LanguageUtilities::getTranslation(QStringLiteral("MouseWheelScroll"),
                                           QStringLiteral("鼠标滚轮滚动"))});
}

// The wheels are in this list too, after the left and right button. Counted from 0 the vertical
// wheel is entry 2 here but entry 0 in the menu of fillWheelButtonMenu, so an index means
// something only together with the menu it was taken from.
void MouseEventPluginWidget::fillClickButtonMenu()
{
    m_buttonSelector->setItems(
        {LanguageUtilities::getTranslation(QStringLiteral("MouseLeftButton"),
                                           QStringLiteral("鼠标左键")),
         LanguageUtilities::getTranslation(QStringLiteral("MouseRightButton"),
                                           QStringLiteral("鼠标右键")),
         LanguageUtilities::getTranslation(QStringLiteral("MouseVerticalWheel"),
                                           QStringLiteral("鼠标竖向滚轮")),
         LanguageUtilities::getTranslation(QStringLiteral("MouseHorizontalWheel"),
                                           QStringLiteral("鼠标横向滚轮")),
         LanguageUtilities::getTranslation(QStringLiteral("MouseSideButton1"),
                                           QStringLiteral("鼠标侧键1")),
         LanguageUtilities::getTranslation(QStringLiteral("MouseSideButton2"),
                                           QStringLiteral("鼠标侧键2"))});
}

void MouseEventPluginWidget::fillWheelButtonMenu()
{
    m_buttonSelector->setItems(
        {LanguageUtilities::getTranslation(QStringLiteral("MouseVerticalWheel"),
                                           QStringLiteral("鼠标竖向滚轮")),
         LanguageUtilities::getTranslation(QStringLiteral("MouseHorizontalWheel"),
                                           QStringLiteral("鼠标横向滚轮"))});
}

// The wheel layout may have left its two-entry menu behind, so the full menu is put back first;
// buttonIndex refers to the new entries and is therefore applied after the filling.
void MouseEventPluginWidget::showMouseClickWidget(int buttonIndex)
{
    fillClickButtonMenu();
    m_buttonSelector->setDefaultItem(buttonIndex);
    m_buttonRow->setVisible(true);
    m_xRow->setVisible(true);
    m_yRow->setVisible(true);
    m_wheelRow->setVisible(false);
}

// The button menu is left as it is because its row is hidden; the other two show methods refill it
// before they show the row again.
void MouseEventPluginWidget::showMouseMoveWidget()
{
    m_buttonRow->setVisible(false);
    m_xRow->setVisible(true);
    m_yRow->setVisible(true);
    m_wheelRow->setVisible(false);
}

// buttonIndex counts within the short menu: 0 is the vertical wheel, 1 the horizontal one. As in
// the click layout, the menu has to be filled before the default is set.
void MouseEventPluginWidget::showMouseWheelRollWidget(int buttonIndex)
{
    fillWheelButtonMenu();
    m_buttonSelector->setDefaultItem(buttonIndex);
    m_buttonRow->setVisible(true);
    m_xRow->setVisible(false);
    m_yRow->setVisible(false);
    m_wheelRow->setVisible(true);
}

// isHidden looks at the row's own state. isVisible would also be false while the form or its
// window is not on screen, so this answer holds before the form is first shown.
bool MouseEventPluginWidget::isButtonRowShown() const
{
    return !m_buttonRow->isHidden();
}

bool MouseEventPluginWidget::isCoordinateRowsShown() const
{
    return !m_xRow->isHidden() && !m_yRow->isHidden();
}

bool MouseEventPluginWidget::isWheelRowShown() const
{
    return !m_wheelRow->isHidden();
}

void MouseEventPluginWidget::setDefaultMouseEvent(int index)
{
    m_eventSelector->setDefaultItem(index);
}

void MouseEventPluginWidget::setDefaultMouseEvent(const QString &text)
{
    m_eventSelector->setDefaultItem(text);
}

void MouseEventPluginWidget::setDefaultMouseButton(int index)
{
    m_buttonSelector->setDefaultItem(index);
}

void MouseEventPluginWidget::setDefaultMouseButton(const QString &text)
{
    m_buttonSelector->setDefaultItem(text);
}

// Clears silently: no change signal follows, so an owner that keeps the values itself has to reset
// them too.
void MouseEventPluginWidget::clearLineEdit()
{
    m_xField->clear();
    m_yField->clear();
    m_wheelField->clear();
}

// The reverse of what coordinateChanged does with an empty field: the empty coordinate becomes an
// empty text, so that the placeholder shows, and other numbers are written out.
void MouseEventPluginWidget::setXCoordinate(int x)
{
    m_xField->setText(x == kMouseActionEmptyCoordinate ? QString() : QString::number(x));
}

void MouseEventPluginWidget::setYCoordinate(int y)
{
    m_yField->setText(y == kMouseActionEmptyCoordinate ? QString() : QString::number(y));
}

// An amount of 0 is written as a 0 and not as an empty field; amountOfWheelMovementChanged reads
// both as 0.
void MouseEventPluginWidget::setAmountOfWheelMovement(int amount)
{
    m_wheelField->setText(QString::number(amount));
}

// The translated text has to contain both place markers: the first arg call replaces %1 with x,
// the second %2 with y. A translation may put them in another order.
void MouseEventPluginWidget::updateCurrentCoordinateDisplay(int x, int y)
{
    m_pointerDisplay->setText(
        LanguageUtilities::getTranslation(QStringLiteral("CurrentMouseCoordinate"),
                                          QStringLiteral("当前鼠标位置：X: %1 Y: %2"))
            .arg(x)
            .arg(y));
}

// Serves both coordinate fields, so value may come from either. It is ignored and both fields are
// read again, because the signal carries a whole position: with 120 typed as x and y still empty,
// it sends 120 and kMouseActionEmptyCoordinate.
void MouseEventPluginWidget::coordinateChanged(const QString &value)
{
    Q_UNUSED(value)
    // An empty field is no position; -1 and other negative numbers are
    // positions on a screen left of or above the primary one.
    emit sigCoordinateChanged(fieldNumber(m_xField, kMouseActionEmptyCoordinate),
                              fieldNumber(m_yField, kMouseActionEmptyCoordinate));
}

// An emptied field and a lone minus both fail to parse and are sent as 0; -3 is sent as -3.
void MouseEventPluginWidget::amountOfWheelMovementChanged(const QString &value)
{
    bool ok = false;
    const int amount = value.toInt(&ok);
    emit sigAmountOfWheelMovementChanged(ok ? amount : 0);
}
