/*
 * Shows a list of names as a popup menu under a button and keeps the picked name as the button's
 * label. A left release takes the label as the current choice and calls refreshMenuBar, which
 * rebuilds the menu, waits for a pick, emits selectChange if the name differs and writes the
 * label. Since the menu is rebuilt at each opening, changes to the names show at the next one.
 */
#include "OBSWebSocketPlugin/obsdropdownselectbutton.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

// The menu is created without a parent, so the destructor has to see to its deletion.
OBSDropDownSelectButton::OBSDropDownSelectButton(QWidget *parent)
    : QPushButton(parent), m_menu(new QMenu), m_checkIcon(QStringLiteral(":/images/selected.png"))
{
    m_menu->setStyleSheet(QStringLiteral(
        "QMenu { background-color: rgb(71, 71, 71); padding: 4px; }QMenu::spearator { height: "
        "2px; }QMenu::item { color: rgb(255, 255, 255); background-color: rgb(71, 71, 71); "
        "padding: 3px 3px 3px 3px; }QMenu::item:selected { background-color: rgb(0, 120, 255); "
        "}"));
    setStyleSheet(QStringLiteral(
        "QPushButton {    background-color: rgb(61, 61, 61);   background-image: "
        "url(:/images/arrow_down_icon.png);   background-origin: content;   background-position: "
        "right;   background-repeat: no-repeat;   border: 1px solid rgb(122, 122, 122);   "
        "padding-right: 4px;   padding-left: 2px;   text-align: left;   font-size: 12px;   "
        "color: rgb(255, 255, 255);}QPushButton:hover { background-color: rgb(71, 71, 71); }"));
}

OBSDropDownSelectButton::~OBSDropDownSelectButton()
{
    // A menu still open (the button is deleted from inside its event loop)
    // is closed first and deleted once its loop has returned.
    m_menu->clear();
    m_menu->close();
    m_menu->deleteLater();
}

void OBSDropDownSelectButton::insertOBSOperation(const QString &name)
{
    m_names.append(name);
}

void OBSDropDownSelectButton::insertOBSOperation(const QList<QString> &names)
{
    m_names.append(names);
}

// Takes out the first entry of that name. If the label showed it, the first remaining name moves
// in: with A, B, C and B shown, removing B shows A. selectChange is not emitted for this.
void OBSDropDownSelectButton::removeOBSOperation(const QString &name)
{
    if (name.isEmpty())
        return;
    m_names.removeOne(name);
    if (text() == name)
        setText(m_names.isEmpty() ? QString() : m_names.first());
}

void OBSDropDownSelectButton::clearOBSOperation()
{
    m_names.clear();
}

void OBSDropDownSelectButton::mousePressEvent(QMouseEvent *event)
{
    // The press is kept from the push button: no pressed look, no clicked.
    if (event->button() != Qt::LeftButton)
        return;
    if (m_menu->width() != width())
        m_menu->setMinimumWidth(width());
}

void OBSDropDownSelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // With no names there is nothing to open, and the push button handles the release itself.
    if (m_names.isEmpty()) {
        QPushButton::mouseReleaseEvent(event);
        return;
    }
    m_current = text();
    refreshMenuBar();
}

void OBSDropDownSelectButton::refreshMenuBar()
{
    m_menu->clear();
    QAction *marked = nullptr;
    for (const QString &name : std::as_const(m_names)) {
        QAction *action = m_menu->addAction(name);
        // Only the first match is marked, should a name occur twice.
        if (!marked && !m_current.isEmpty() && name == m_current) {
            marked = action;
            action->setIcon(m_checkIcon);
        }
    }
    const QList<QAction *> actions = m_menu->actions();
    if (marked)
        m_menu->setDefaultAction(marked);
    else if (m_current.isEmpty() && !actions.isEmpty())
        m_menu->setDefaultAction(actions.first());
    m_menu->adjustSize();
    // The menu opens at the button's lower left corner: a button 24 pixels high at (100, 200) on
    // the screen gives (100, 224).
    const QPoint at = mapToGlobal(QPoint(0, 0)) + QPoint(0, height());
    // The menu's loop may outlive the button (a panel rebuilt meanwhile).
    const QPointer<OBSDropDownSelectButton> self(this);
    QAction *picked = m_menu->exec(at);
    if (!self)
        return;
    // The text is copied before the signal, because a slot may rebuild the menu and so delete the
    // picked action. A menu closed without a pick gives null and leaves the choice as it was.
    const QString pickedText = picked ? picked->text() : QString();
    if (picked && pickedText != m_current) {
        m_current = pickedText;
        emit selectChange(pickedText);
        // A slot of selectChange may delete the button too, so the guard is tested again before
        // the label is written.
        if (!self)
            return;
    }
    setText(m_current);
}
