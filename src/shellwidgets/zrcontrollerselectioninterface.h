#pragma once

#include <QWidget>

class ZRControllerButton;

// The row of controller tabs above the action palette: "Keypad",
// "Information", "SecondaryScreen" and "Knob". Choosing a tab emits its
// controller id once; choosing the current tab again emits nothing.
class ZRControllerSelectionInterface : public QWidget
{
    Q_OBJECT

public:
    explicit ZRControllerSelectionInterface(QWidget *parent = nullptr);
    ~ZRControllerSelectionInterface() override;

    void setKeypadControllerHidden(bool hidden);
    void setInformationControllerHidden(bool hidden);
    void setSecondaryScreenControllerHidden(bool hidden);
    void setKnobControllerHidden(bool hidden);
    bool isKeypadControllerHidden() const;
    bool isInformationControllerHidden() const;
    bool isSecondaryScreenControllerHidden() const;
    bool isKnobControllerHidden() const;

    // Selects the tab of a controller id; for the current tab the signal is
    // emitted again. Any other text does nothing.
    void setCurrentController(const QString &controller);
    // The current tab's controller id; "Keypad" when none is current.
    QString getCurrentController() const;

signals:
    void sigControllerChanged(const QString &controller);

public slots:
    void onClickKeypadController();
    void onClickInformationController();
    void onClickSecondaryScreenController();
    void onClickKnobController();

private:
    void select(ZRControllerButton *button, const QString &controller);
    ZRControllerButton *buttonOf(const QString &controller) const;

    ZRControllerButton *m_keypadButton = nullptr;
    ZRControllerButton *m_informationButton = nullptr;
    ZRControllerButton *m_secondaryScreenButton = nullptr;
    ZRControllerButton *m_knobButton = nullptr;
    ZRControllerButton *m_currentButton = nullptr;
};
