/*
 * Stacks the search box over the controller tabs and passes the signals of both on as its own, so
 * users of this widget need not know its children. A device name is looked up in a fixed table,
 * which decides the visible tabs and the one to select. A name that is not in the table stops the
 * update before any tab is touched.
 */
#include "zrsearchwidget.h"

#include "zrcontrollerselectioninterface.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrsearchbox.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

// One row of the model table. The flags say which tabs are shown, so callers must negate them for
// the setters, which take "hidden".
struct ControllerTabs
{
    bool keypad;
    bool information;
    bool secondaryScreen;
    bool knob;
    // Points to a string literal, so it stays valid after tabsFor returns.
    const char *selected;
};

// Which tabs a model shows, and the tab selected first.
bool tabsFor(const QString &device, ControllerTabs &tabs)
{
    // Both lists are built on the first call and then kept. The match is exact and case-sensitive:
    // "Corvalinth[K15]" does not cover "Corvalinth[K15S]", which is in the second list.
    static const QStringList keypadOnly{QStringLiteral("Corvalinth[K15]"),
                                        QStringLiteral("DV-B7701"),
                                        QStringLiteral("Corvalinth[K15V2]"),
                                        QStringLiteral("QuillRevaOne"),
                                        QStringLiteral("Q3"),
                                        QStringLiteral("ZM42"),
                                        QStringLiteral("Corvalinth[K17]"),
                                        QStringLiteral("Corvalinth[K19]"),
                                        QStringLiteral("VXK620"),
                                        QStringLiteral("Corvalinth[K19A]"),
                                        QStringLiteral("Corvalinth[J05]"),
                                        QStringLiteral("Corvalinth[J07]"),
                                        QStringLiteral("W4"),
                                        QStringLiteral("BENO")};
    static const QStringList withInformation{
        QStringLiteral("Corvalinth[K15S]"), QStringLiteral("DV-B7703A"), QStringLiteral("VXK310"),
        QStringLiteral("VXK310E"),          QStringLiteral("VXK310R"),   QStringLiteral("TR270")};
    // The values follow the field order keypad, information, secondaryScreen, knob, selected.
    // "Corvalinth[K15M]" gives {true, false, false, true, "Keypad"}: the keypad and knob tabs
    // show, and the keypad is selected. A new row should select a tab that it also shows.
    if (keypadOnly.contains(device))
        tabs = {true, false, false, false, "Keypad"};
    else if (withInformation.contains(device))
        tabs = {true, true, false, false, "Keypad"};
    else if (device == QLatin1String("Corvalinth[K15M]"))
        tabs = {true, false, false, true, "Keypad"};
    else if (device == QLatin1String("Corvalinth[K18]"))
        tabs = {false, false, true, false, "SecondaryScreen"};
    else
        return false;
    return true;
}

} // namespace

ZRSearchWidget::ZRSearchWidget(QWidget *parent) : QWidget(parent)
{
    const QString background =
        ZRCoreConfiguration::getSoftwareUUID() == QLatin1String("VELDRIN_REVA")
            ? QStringLiteral("#323338")
            : QStringLiteral("#2D2D2D");
    // The sheet before the children: set above built widgets it would style
    // every one of them again.
    setStyleSheet(QStringLiteral("QWidget {    background-color: %1;    border: 1px;    "
                                 "border-style: solid;    border-color: rgb(35, 35, 35);}")
                      .arg(background));
    m_searchBox = new ZRSearchBox(this);
    m_controllers = new ZRControllerSelectionInterface(this);
    m_searchBox->setFixedHeight(25);
    // Signal-to-signal connections: the text and the controller id go out unchanged, with no slot
    // of this class between.
    connect(m_searchBox, &ZRSearchBox::sigSearchContentChanged, this,
            &ZRSearchWidget::sigSearchContentChanged);
    connect(m_searchBox, &ZRSearchBox::sigCancelSearch, this, &ZRSearchWidget::sigCancelSearch);
    connect(m_controllers, &ZRControllerSelectionInterface::sigControllerChanged, this,
            &ZRSearchWidget::sigControllerChanged);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_searchBox);
    column->addWidget(m_controllers);
    // This layout is the one installed on the widget; the column becomes its child. The 20 pixel
    // side margins and the 12 above and 8 below therefore surround the search box and tabs
    // together.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 20, 8);
    row->setSpacing(0);
    row->addLayout(column);
}

ZRSearchWidget::~ZRSearchWidget() = default;

QString ZRSearchWidget::getCurrentController() const
{
    return m_controllers->getCurrentController();
}

void ZRSearchWidget::setControllerHidden(const QString &controller, bool hidden)
{
    // The ids are compared exactly, so "keypad" in lower case matches no branch.
    if (controller == QLatin1String("Keypad"))
        m_controllers->setKeypadControllerHidden(hidden);
    else if (controller == QLatin1String("Information"))
        m_controllers->setInformationControllerHidden(hidden);
    else if (controller == QLatin1String("SecondaryScreen"))
        m_controllers->setSecondaryScreenControllerHidden(hidden);
    else if (controller == QLatin1String("Knob"))
        m_controllers->setKnobControllerHidden(hidden);
}

void ZRSearchWidget::setControllerInterfaceHidden(bool hidden)
{
    m_controllers->setHidden(hidden);
}

void ZRSearchWidget::clearSearchInput()
{
    // Clearing an empty QLineEdit emits no textChanged, so the cancel signal has to be sent from
    // here. With text present, clear() reaches the search box's own slot, whose cancel signal is
    // forwarded. Either way listeners get one sigCancelSearch.
    if (m_searchBox->text().isEmpty())
        emit sigCancelSearch();
    else
        m_searchBox->clear();
}

void ZRSearchWidget::onCurrentDeviceChanged(const QString &device)
{
    ControllerTabs tabs{};
    // tabsFor leaves the struct untouched when it returns false; going on with its zeroed values
    // would hide all four tabs and pass a null id.
    if (!tabsFor(device, tabs))
        return;
    m_controllers->setKeypadControllerHidden(!tabs.keypad);
    m_controllers->setInformationControllerHidden(!tabs.information);
    m_controllers->setSecondaryScreenControllerHidden(!tabs.secondaryScreen);
    m_controllers->setKnobControllerHidden(!tabs.knob);
    // Selected after the visibility is set, so the chosen tab is already showing. By its header,
    // setCurrentController emits even for the current tab, so listeners also hear of a model
    // change that keeps "Keypad" selected.
    m_controllers->setCurrentController(QString::fromLatin1(tabs.selected));
}

// A direct QWidget subclass does not draw its style sheet background and border by itself; asking
// the style for PE_Widget does that.
void ZRSearchWidget::paintEvent(QPaintEvent *event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}
