/*
 * A click installs the button as an event filter on the whole application, and the filter stays
 * until the focus leaves, a press lands elsewhere or the button is destroyed; the flag watching
 * keeps installing and removing in pairs.
 */
#include "listenhotkeyinputbutton.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetrics>

ListenHotKeyInputButton::ListenHotKeyInputButton(QWidget *parent) : QPushButton(parent)
{
    setStyleSheet(QStringLiteral(
        "QPushButton { background-color: rgb(61, 61, 61); border: 1px solid rgb(122, 122, 122);"
        " color: rgb(255, 255, 255); }"
        "QPushButton:hover { background-color: rgb(71, 71, 71); }"));
    connect(this, &QPushButton::clicked, this, [this] { watchPressesElsewhere(true); });
}

ListenHotKeyInputButton::~ListenHotKeyInputButton()
{
    watchPressesElsewhere(false);
}

void ListenHotKeyInputButton::setDisplayText(const QString &text)
{
    setText(QFontMetrics(font()).elidedText(text, Qt::ElideRight, width()));
    setToolTip(text);
}

// When another window becomes active the filter stays installed, so a later press elsewhere is
// still noticed; the signal goes out in either case.
void ListenHotKeyInputButton::focusOutEvent(QFocusEvent *event)
{
    if (event->reason() != Qt::ActiveWindowFocusReason)
        watchPressesElsewhere(false);
    emit listenHotKeyFocusOut(event->reason());
}

bool ListenHotKeyInputButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watching && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto *pressed = static_cast<QWidget *>(watched);
        if (pressed != this && !isAncestorOf(pressed)) {
            watchPressesElsewhere(false);
            emit listenHotKeyFocusOut(Qt::MouseFocusReason);
        }
    }
    // The press is only observed and goes on to the widget it was meant for.
    return QPushButton::eventFilter(watched, event);
}

void ListenHotKeyInputButton::watchPressesElsewhere(bool watch)
{
    // The instance is null once the application object is gone, which can be so when the
    // destructor calls this.
    if (watch == watching || !QCoreApplication::instance())
        return;
    watching = watch;
    if (watch)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}
