#pragma once

#include <QPushButton>

// The capture button of the hotkey picker: shows the key combination of the
// action (elided, the whole text as tool tip) and reports losing the focus.
class ListenHotKeyInputButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ListenHotKeyInputButton(QWidget *parent = nullptr);

    void setDisplayText(const QString &text);

signals:
    void listenHotKeyFocusOut();

protected:
    void focusOutEvent(QFocusEvent *event) override;
};
