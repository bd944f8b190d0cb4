#pragma once

#include <QPushButton>

// The capture button of the hotkey picker: shows the key combination of the
// action (elided, the whole text as tool tip) and reports losing the focus,
// with the reason Qt gave for it. From its click on, a mouse press anywhere
// else in the application also counts as losing the focus (reason: mouse):
// while a recording holds the keyboard the window has no focus to lose, and
// no focus event would come.
class ListenHotKeyInputButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ListenHotKeyInputButton(QWidget *parent = nullptr);
    ~ListenHotKeyInputButton() override;

    void setDisplayText(const QString &text);

signals:
    void listenHotKeyFocusOut(Qt::FocusReason reason);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchPressesElsewhere(bool watch);

    bool watching = false;
};
