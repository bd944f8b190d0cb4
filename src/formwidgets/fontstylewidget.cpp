/*
 * Builds the title style pop-up and turns each user action into one signal. Bold, italic,
 * underline, colour and the highlighted position are kept in members, and the buttons are restyled
 * from them; the check state, family and size live in their controls and are read from there. A
 * user's click runs a slot that changes the member, restyles the button and then emits.
 * initControlState writes the same members and controls from outside, with m_loading set so that
 * the controls that signal on any value change stay silent.
 */
#include "fontstylewidget.h"

#include "formwidgets/fontfamilyselectbutton.h"
#include "widgets/zrspinbox.h"
#include "language/languageutilities.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString selectedLook()
{
    return QStringLiteral("QPushButton { background-color: rgb(0, 120, 255); border: none; }"
                          "QPushButton:pressed { background-color: rgb(40, 40, 40); }");
}

QString unselectedLook()
{
    return QStringLiteral("QPushButton { background-color: rgb(85, 85, 85); border: none; }"
                          "QPushButton:hover { background-color: rgb(100, 100, 100); }"
                          "QPushButton:pressed { background-color: rgb(40, 40, 40); }");
}

// Starts in the unselected look. The parent given here is temporary for the buttons that
// makeButtonGroup later moves into its strip.
QPushButton *makeIconButton(QWidget *parent, const QString &icon, const QString &toolTip)
{
    auto *button = new QPushButton(parent);
    button->setFixedSize(36, 26);
    button->setIcon(QIcon(icon));
    button->setToolTip(toolTip);
    button->setStyleSheet(unselectedLook());
    return button;
}

// A 108 x 26 strip holding three buttons side by side.
QWidget *makeButtonGroup(QWidget *parent, const QList<QPushButton *> &buttons)
{
    auto *group = new QWidget(parent);
    // Three buttons of 36 pixels fill the 108 exactly, which holds only with the zero margins and
    // spacing set below. A fourth button or another button width needs a new strip width.
    group->setFixedSize(108, 26);
    group->setAttribute(Qt::WA_StyledBackground, true);
    group->setStyleSheet(QStringLiteral("background-color: rgb(85, 85, 85);"));
    auto *layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QPushButton *button : buttons) {
        // The strip becomes the button's parent and is itself a child of the panel, so the panel's
        // destruction still deletes the button and the member pointers stay valid until then.
        button->setParent(group);
        layout->addWidget(button);
    }
    return group;
}

} // namespace

FontStyleWidget::FontStyleWidget(QWidget *parent) : QWidget(parent)
{
    // QColorDialog::getColor blocks until the dialog closes and returns an invalid colour on
    // cancel, which changedFontColor relies on.
    m_colorPicker = [](const QColor &initial, const QString &title) {
        return QColorDialog::getColor(initial, nullptr, title);
    };
    initWidget();
}

// Runs once, from the constructor. It creates the controls, gives them their first values, lays
// them out and connects them last.
void FontStyleWidget::initWidget()
{
    // A pop-up window closes by itself when the user clicks outside it or another window takes
    // over.
    setWindowFlags(Qt::Popup);
    setFixedSize(300, 150);
    // A subclass of QWidget does not paint a style sheet background by itself; without this
    // attribute the panel's colour would not show.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("FontStyleWidget { background-color: rgb(61, 61, 61); }"));

    m_noShowTitle = new QCheckBox(this);
    m_noShowTitle->setFixedHeight(26);
    m_noShowTitle->setToolTip(LanguageUtilities::getTranslation(
        QStringLiteral("DoNotShowTitleToolTips"), QStringLiteral("是否显示标题")));
    m_noShowTitle->setText(LanguageUtilities::getTranslation(QStringLiteral("DoNotShowTitle"),
                                                             QStringLiteral("不显示标题")));
    m_noShowTitle->setStyleSheet(
        QStringLiteral("QCheckBox { color: rgb(255, 255, 255); outline: none; }"
                       "QCheckBox::indicator { width: 18px; height: 18px; }"));

    m_bottom = makeIconButton(
        this, QStringLiteral(":/images/bottom.png"),
        LanguageUtilities::getTranslation(QStringLiteral("Bottom"), QStringLiteral("底部居中")));
    m_center = makeIconButton(
        this, QStringLiteral(":/images/center.png"),
        LanguageUtilities::getTranslation(QStringLiteral("Center"), QStringLiteral("居中")));
    m_top = makeIconButton(
        this, QStringLiteral(":/images/top.png"),
        LanguageUtilities::getTranslation(QStringLiteral("Top"), QStringLiteral("顶部居中")));

    m_family = new FontFamilySelectButton(this);
    m_family->setFixedHeight(26);

    m_size = new ZRSpinBox(this);
    m_size->setFixedSize(64, 26);
    // The range comes before the value because QSpinBox clamps to it. A stored size of 50 passed
    // to initControlState is therefore shown, and returned by fontSize, as 42.
    m_size->setRange(6, 42);
    m_size->setSingleStep(1);
    m_size->setValue(16);
    m_size->setPrefix(QString());
    m_size->setSuffix(QStringLiteral(" pt"));
    m_size->setFocusPolicy(Qt::NoFocus);
    m_size->enableDeselect(true);
    m_size->setToolTip(
        LanguageUtilities::getTranslation(QStringLiteral("FontSize"), QStringLiteral("字体大小")));
    m_size->setStyleSheet(QStringLiteral(
        "QSpinBox { color: rgb(255, 255, 255); background-color: rgb(85, 85, 85); border: none; }"
        "QSpinBox::up-button, QSpinBox::down-button { background-color: rgb(85, 85, 85); }"
        "QSpinBox::up-button:hover, QSpinBox::down-button:hover {"
        " background-color: rgb(100, 100, 100); }"
        "QSpinBox::up-button:pressed, QSpinBox::down-button:pressed {"
        " background-color: rgb(90, 90, 90); }"
        "QSpinBox::up-arrow { image: url(:/images/arrow_up_icon.png); }"
        "QSpinBox::down-arrow { image: url(:/images/arrow_down_icon.png); }"));

    m_boldButton = makeIconButton(
        this, QStringLiteral(":/images/bold.png"),
        LanguageUtilities::getTranslation(QStringLiteral("Bold"), QStringLiteral("加粗")));
    m_italicButton = makeIconButton(
        this, QStringLiteral(":/images/italic.png"),
        LanguageUtilities::getTranslation(QStringLiteral("Italic"), QStringLiteral("斜体")));
    m_underlineButton = makeIconButton(
        this, QStringLiteral(":/images/underline.png"),
        LanguageUtilities::getTranslation(QStringLiteral("UnderLine"), QStringLiteral("下划线")));

    m_colorButton = new QPushButton(this);
    m_colorButton->setFixedSize(36, 26);
    m_colorButton->setToolTip(
        LanguageUtilities::getTranslation(QStringLiteral("Color"), QStringLiteral("颜色")));
    m_colorButton->setStyleSheet(
        QStringLiteral("QPushButton { background-color: rgb(%1, %2, %3); border: none; }")
            .arg(m_color.red())
            .arg(m_color.green())
            .arg(m_color.blue()));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    auto *firstRow = new QHBoxLayout;
    firstRow->addWidget(m_noShowTitle);
    firstRow->addWidget(makeButtonGroup(this, {m_bottom, m_center, m_top}));
    layout->addLayout(firstRow);
    layout->addWidget(m_family);
    auto *thirdRow = new QHBoxLayout;
    thirdRow->addWidget(m_size);
    // The fixed widths add up to 64 + 50 + 108 + 36 = 258 of the 270 pixels left between the
    // margins, so 12 remain for the layout's own gaps. Widening a control here can overfill the
    // row.
    thirdRow->addSpacing(50);
    thirdRow->addWidget(makeButtonGroup(this, {m_boldButton, m_italicButton, m_underlineButton}));
    thirdRow->addWidget(m_colorButton);
    layout->addLayout(thirdRow);

    // Gives m_highlighted a button from the start, so that a position is highlighted before any
    // style is loaded.
    highlightPosition(m_bottom);

    // Connected after the initial values are set, so that setting the size to 16 above reports
    // nothing.
    connect(m_noShowTitle, &QCheckBox::stateChanged, this, &FontStyleWidget::clickedNoShowTitle);
    // The three buttons share one slot, which tells them apart by sender().
    for (QPushButton *button : {m_bottom, m_center, m_top})
        connect(button, &QPushButton::clicked, this, &FontStyleWidget::clickedFontPositionButton);
    connect(m_family, &FontFamilySelectButton::selectFontFamily, this,
            &FontStyleWidget::changedFontFamily);
    connect(m_size, &QSpinBox::valueChanged, this, &FontStyleWidget::changedFontSize);
    connect(m_boldButton, &QPushButton::clicked, this, &FontStyleWidget::clickedBoldButton);
    connect(m_italicButton, &QPushButton::clicked, this, &FontStyleWidget::clickedItalicButton);
    connect(m_underlineButton, &QPushButton::clicked, this,
            &FontStyleWidget::clickedUnderLineButton);
    connect(m_colorButton, &QPushButton::clicked, this, &FontStyleWidget::changedFontColor);
}

// The picker must hold a callable: changedFontColor calls it unchecked, and an empty std::function
// throws when called.
void FontStyleWidget::setColorPickerForTesting(ColorPicker picker)
{
    m_colorPicker = std::move(picker);
}

Qt::CheckState FontStyleWidget::showTitleState() const
{
    return m_noShowTitle->checkState();
}

// Turns the highlighted button back into its flag, the reverse of positionButton. Each flag joins
// horizontal centring (4) with a vertical part: bottom 64 + 4 = 68, centre 128 + 4 = 132, top 32 +
// 4 = 36.
int FontStyleWidget::highlightedPosition() const
{
    if (m_highlighted == m_top)
        return PositionTop;
    if (m_highlighted == m_center)
        return PositionCenter;
    return PositionBottom;
}

QString FontStyleWidget::family() const
{
    return m_family->text();
}

int FontStyleWidget::fontSize() const
{
    return m_size->value();
}

QPushButton *FontStyleWidget::positionButton(int position) const
{
    switch (position) {
    case PositionTop:
        return m_top;
    case PositionCenter:
        return m_center;
    case PositionBottom:
        return m_bottom;
    // Other combinations, such as a left-aligned flag, have no button. Callers have to expect
    // null.
    default:
        return nullptr;
    }
}

void FontStyleWidget::initControlState(Qt::CheckState state, int position, QString family, int size,
                                       bool bold, bool italic, bool underline, QColor color)
{
    // Loading shows a key's stored style; only the user's own changes are
    // reported, so looking at a key never rewrites it.
    m_loading = true;
    // Setting the check state and the size emits signals at once, inside these calls, so m_loading
    // has to be set before them and cleared after them.
    m_noShowTitle->setCheckState(state);
    // An unknown position leaves the previous highlight in place.
    if (QPushButton *button = positionButton(position))
        highlightPosition(button);
    // Setting the text emits no selectFontFamily, so this needs no guard. The button picks the
    // text up when its menu is next opened.
    m_family->setText(family);
    m_size->setValue(size);
    m_bold = bold;
    m_italic = italic;
    m_underline = underline;
    // These read the members, so they must follow the three assignments.
    changedBoldStytle();
    changedItalicStyle();
    changedUnderLineStyle();
    // An invalid colour keeps the one shown before, so m_color stays valid.
    if (color.isValid()) {
        m_color = color;
        changedColorStyle();
    }
    m_loading = false;
}

void FontStyleWidget::clickedNoShowTitle(int state)
{
    // The state goes out as it is, not inverted. The box is labelled as not showing the title, so
    // receivers have to read Qt::Checked as a hidden title.
    if (!m_loading)
        emit sendIsShowTitle(Qt::CheckState(state));
}

// Needs no loading check, because clicked() comes from a click and not from the restyling done
// while loading. Clicking the highlighted button again reports its position again.
void FontStyleWidget::clickedFontPositionButton()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    // sender() is null when the slot is called directly rather than through a signal; nothing
    // changes then.
    if (!button)
        return;
    highlightPosition(button);
    emit sendFontPosition(highlightedPosition());
}

void FontStyleWidget::changedFontFamily(const QString &fontFamily)
{
    emit sendFontFamily(fontFamily);
}

void FontStyleWidget::changedFontSize(int fontSize)
{
    // valueChanged fires for setValue as well as for the user's steps, hence the check.
    if (!m_loading)
        emit sendFontSize(fontSize);
}

void FontStyleWidget::clickedBoldButton()
{
    // The buttons are not checkable, so the member is the toggle's only state: from false, one
    // click sends true and the next sends false.
    m_bold = !m_bold;
    changedBoldStytle();
    emit sendFontBoldState(m_bold);
}

void FontStyleWidget::clickedItalicButton()
{
    m_italic = !m_italic;
    changedItalicStyle();
    emit sendFontItalicState(m_italic);
}

void FontStyleWidget::clickedUnderLineButton()
{
    m_underline = !m_underline;
    changedUnderLineStyle();
    emit sendFontUnderLineState(m_underline);
}

// Blocks while the picker is open. A cancelled choice leaves the colour alone and sends nothing,
// but the panel is shown again either way.
void FontStyleWidget::changedFontColor()
{
    const QColor chosen =
        m_colorPicker(m_color, LanguageUtilities::getTranslation(QStringLiteral("SelectColor"),
                                                                 QStringLiteral("选择颜色")));
    if (chosen.isValid()) {
        m_color = chosen;
        changedColorStyle();
        emit sendFontColor(m_color);
    }
    // The pop-up closed while the dialog was open.
    show();
}

// Chooses the slot that restyles the group. A null pointer or a button outside the group changes
// nothing. Nothing is emitted here, so loading can use it too.
void FontStyleWidget::highlightPosition(QPushButton *selected)
{
    if (selected == m_bottom)
        changedBottomCenterStytle();
    else if (selected == m_center)
        changedCenterStytle();
    else if (selected == m_top)
        changedTopCenterStytle();
}

// Like its two siblings, sets all three looks and m_highlighted together, so that exactly one
// button looks selected and highlightedPosition agrees with it.
void FontStyleWidget::changedBottomCenterStytle()
{
    m_highlighted = m_bottom;
    m_bottom->setStyleSheet(selectedLook());
    m_center->setStyleSheet(unselectedLook());
    m_top->setStyleSheet(unselectedLook());
}

void FontStyleWidget::changedCenterStytle()
{
    m_highlighted = m_center;
    m_bottom->setStyleSheet(unselectedLook());
    m_center->setStyleSheet(selectedLook());
    m_top->setStyleSheet(unselectedLook());
}

void FontStyleWidget::changedTopCenterStytle()
{
    m_highlighted = m_top;
    m_bottom->setStyleSheet(unselectedLook());
    m_center->setStyleSheet(unselectedLook());
    m_top->setStyleSheet(selectedLook());
}

// Only repaints from m_bold; callers change the member first and do any reporting themselves.
void FontStyleWidget::changedBoldStytle()
{
    m_boldButton->setStyleSheet(m_bold ? selectedLook() : unselectedLook());
}

void FontStyleWidget::changedItalicStyle()
{
    m_italicButton->setStyleSheet(m_italic ? selectedLook() : unselectedLook());
}

void FontStyleWidget::changedUnderLineStyle()
{
    m_underlineButton->setStyleSheet(m_underline ? selectedLook() : unselectedLook());
}

// An orange of 255, 128, 0 gives "background-color: rgb(255, 128, 0);". Alpha is left out of the
// button's look, though m_color keeps it.
void FontStyleWidget::changedColorStyle()
{
    m_colorButton->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3);")
                                     .arg(m_color.red())
                                     .arg(m_color.green())
                                     .arg(m_color.blue()));
}
