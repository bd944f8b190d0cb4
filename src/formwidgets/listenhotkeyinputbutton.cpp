#include "listenhotkeyinputbutton.h"

#include <QFontMetrics>

ListenHotKeyInputButton::ListenHotKeyInputButton(QWidget *parent) : QPushButton(parent)
{
    setStyleSheet(QStringLiteral(
        "QPushButton { background-color: rgb(61, 61, 61); border: 1px solid rgb(122, 122, 122);"
        " color: rgb(255, 255, 255); }"
        "QPushButton:hover { background-color: rgb(71, 71, 71); }"));
}

void ListenHotKeyInputButton::setDisplayText(const QString &text)
{
    setText(QFontMetrics(font()).elidedText(text, Qt::ElideRight, width()));
    setToolTip(text);
}

void ListenHotKeyInputButton::focusOutEvent(QFocusEvent *event)
{
    Q_UNUSED(event)
    emit listenHotKeyFocusOut();
}
