#include "zrcontrollerselectioninterface.h"

#include "language/languageutilities.h"
#include "zrcontrollerbutton.h"

#include <QHBoxLayout>

namespace {
const QString Keypad = QStringLiteral("Keypad");
const QString Information = QStringLiteral("Information");
const QString SecondaryScreen = QStringLiteral("SecondaryScreen");
const QString Knob = QStringLiteral("Knob");
} // namespace

ZRControllerSelectionInterface::ZRControllerSelectionInterface(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto makeTab = [&](const QString &text, const QString &name) {
        auto *tab = new ZRControllerButton(this);
        tab->setObjectName(name);
        tab->setDisplayText(text);
        tab->setFixedHeight(25);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(tab);
        return tab;
    };
    m_keypadButton =
        makeTab(LanguageUtilities::getTranslation(QStringLiteral("Keypad"), QStringLiteral("按键")),
                Keypad);
    m_informationButton = makeTab(
        LanguageUtilities::getTranslation(QStringLiteral("InfoBoard"), QStringLiteral("信息看板")),
        Information);
    m_secondaryScreenButton =
        makeTab(LanguageUtilities::getTranslation(QStringLiteral("SecondaryScreen"),
                                                  QStringLiteral("副屏")),
                SecondaryScreen);
    m_knobButton = makeTab(
        LanguageUtilities::getTranslation(QStringLiteral("Knob"), QStringLiteral("旋钮")), Knob);
    connect(m_keypadButton, &QPushButton::clicked, this,
            &ZRControllerSelectionInterface::onClickKeypadController);
    connect(m_informationButton, &QPushButton::clicked, this,
            &ZRControllerSelectionInterface::onClickInformationController);
    connect(m_secondaryScreenButton, &QPushButton::clicked, this,
            &ZRControllerSelectionInterface::onClickSecondaryScreenController);
    connect(m_knobButton, &QPushButton::clicked, this,
            &ZRControllerSelectionInterface::onClickKnobController);
}

ZRControllerSelectionInterface::~ZRControllerSelectionInterface() = default;

void ZRControllerSelectionInterface::setKeypadControllerHidden(bool hidden)
{
    m_keypadButton->setHidden(hidden);
}

void ZRControllerSelectionInterface::setInformationControllerHidden(bool hidden)
{
    m_informationButton->setHidden(hidden);
}

void ZRControllerSelectionInterface::setSecondaryScreenControllerHidden(bool hidden)
{
    m_secondaryScreenButton->setHidden(hidden);
}

void ZRControllerSelectionInterface::setKnobControllerHidden(bool hidden)
{
    m_knobButton->setHidden(hidden);
}

bool ZRControllerSelectionInterface::isKeypadControllerHidden() const
{
    return m_keypadButton->isHidden();
}

bool ZRControllerSelectionInterface::isInformationControllerHidden() const
{
    return m_informationButton->isHidden();
}

bool ZRControllerSelectionInterface::isSecondaryScreenControllerHidden() const
{
    return m_secondaryScreenButton->isHidden();
}

bool ZRControllerSelectionInterface::isKnobControllerHidden() const
{
    return m_knobButton->isHidden();
}

ZRControllerButton *ZRControllerSelectionInterface::buttonOf(const QString &controller) const
{
    if (controller == Keypad)
        return m_keypadButton;
    if (controller == Information)
        return m_informationButton;
    if (controller == SecondaryScreen)
        return m_secondaryScreenButton;
    if (controller == Knob)
        return m_knobButton;
    return nullptr;
}

void ZRControllerSelectionInterface::setCurrentController(const QString &controller)
{
    ZRControllerButton *button = buttonOf(controller);
    if (!button)
        return;
    if (button == m_currentButton)
        emit sigControllerChanged(controller);
    else
        button->click();
}

QString ZRControllerSelectionInterface::getCurrentController() const
{
    if (m_currentButton == m_informationButton)
        return Information;
    if (m_currentButton == m_secondaryScreenButton)
        return SecondaryScreen;
    if (m_currentButton == m_knobButton)
        return Knob;
    return Keypad;
}

void ZRControllerSelectionInterface::select(ZRControllerButton *button, const QString &controller)
{
    if (button == m_currentButton)
        return;
    m_currentButton = button;
    for (ZRControllerButton *tab :
         {m_keypadButton, m_informationButton, m_secondaryScreenButton, m_knobButton})
        tab->changeStyles(tab == button);
    emit sigControllerChanged(controller);
}

void ZRControllerSelectionInterface::onClickKeypadController()
{
    select(m_keypadButton, Keypad);
}

void ZRControllerSelectionInterface::onClickInformationController()
{
    select(m_informationButton, Information);
}

void ZRControllerSelectionInterface::onClickSecondaryScreenController()
{
    select(m_secondaryScreenButton, SecondaryScreen);
}

void ZRControllerSelectionInterface::onClickKnobController()
{
    select(m_knobButton, Knob);
}
