#pragma once

#include <QWidget>

class CustomSelectButton;
class QLabel;
class QLineEdit;

// The form of the built-in mouse action: the kind of mouse action, the
// button or wheel, the screen coordinates, the wheel amount, and a line that
// shows where the pointer is now. Only the user's edits are reported.
class MouseEventPluginWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MouseEventPluginWidget(QWidget *parent = nullptr);

    void showMouseClickWidget(int buttonIndex);
    void showMouseMoveWidget();
    void showMouseWheelRollWidget(int buttonIndex);

    void setDefaultMouseEvent(int index);
    void setDefaultMouseEvent(const QString &text);
    void setDefaultMouseButton(int index);
    void setDefaultMouseButton(const QString &text);

    void clearLineEdit();
    // kMouseActionEmptyCoordinate (shareddata/mouseactionsettings.h) empties the field.
    void setXCoordinate(int x);
    void setYCoordinate(int y);
    void setAmountOfWheelMovement(int amount);

    // The controls, for the inspector's layout and for tests.
    CustomSelectButton *eventSelector() const { return m_eventSelector; }
    CustomSelectButton *buttonSelector() const { return m_buttonSelector; }
    QLineEdit *xField() const { return m_xField; }
    QLineEdit *yField() const { return m_yField; }
    QLineEdit *wheelField() const { return m_wheelField; }
    QLabel *pointerDisplay() const { return m_pointerDisplay; }
    bool isButtonRowShown() const;
    bool isCoordinateRowsShown() const;
    bool isWheelRowShown() const;

signals:
    void sigEventChanged(int eventIndex);
    void sigButtonChanged(int buttonIndex);
    // An empty field is reported as kMouseActionEmptyCoordinate.
    void sigCoordinateChanged(int xCoordinate, int yCoordinate);
    void sigAmountOfWheelMovementChanged(int amountOfWheelMovement);

public slots:
    void updateCurrentCoordinateDisplay(int x, int y);
    void coordinateChanged(const QString &value);
    void amountOfWheelMovementChanged(const QString &value);

private:
    void fillEventMenu();
    void fillClickButtonMenu();
    void fillWheelButtonMenu();

    QLabel *m_buttonLabel = nullptr;
    CustomSelectButton *m_buttonSelector = nullptr;
    QLabel *m_eventLabel = nullptr;
    CustomSelectButton *m_eventSelector = nullptr;
    QLabel *m_xLabel = nullptr;
    QLineEdit *m_xField = nullptr;
    QLabel *m_yLabel = nullptr;
    QLineEdit *m_yField = nullptr;
    QLabel *m_wheelLabel = nullptr;
    QLineEdit *m_wheelField = nullptr;
    QLabel *m_pointerDisplay = nullptr;
    QWidget *m_buttonRow = nullptr;
    QWidget *m_xRow = nullptr;
    QWidget *m_yRow = nullptr;
    QWidget *m_wheelRow = nullptr;
};
