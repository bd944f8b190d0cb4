/*
 * A drop-down button over a list of texts that callers can change at run time. The texts live both
 * in m_items and in the menu's actions, and setItems, insertItem and removeItem update the two
 * together. The orders must match, because setDefaultItem uses an index into m_items while
 * showMenu takes it from the menu. A left-button release opens the menu, and sigIndexChanged is
 * emitted for a user's pick only.
 */
#include "customselectbutton.h"

#include "formwidgets/formlooks.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

CustomSelectButton::CustomSelectButton(QWidget *parent)
    : QPushButton(parent), m_menu(new QMenu(this)), m_checkMark(FormLooks::checkMarkPath())
{
    setStyleSheet(FormLooks::dropDownStyle());
    m_menu->setStyleSheet(FormLooks::menuWithLabelsStyle());
    m_menu->setMinimumSize(160, height());
}

CustomSelectButton::~CustomSelectButton()
{
    m_menu->clear();
    m_menu->deleteLater();
}

void CustomSelectButton::setItems(QList<QString> items)
{
    // Repeats go before both copies are filled, since lookups by text find only the first match.
    items.removeDuplicates();
    m_items = items;
    FormLooks::clearMenu(m_menu);
    for (const QString &item : std::as_const(m_items))
        m_menu->addAction(item);
}

QList<QString> CustomSelectButton::getItems() const
{
    return m_items;
}

bool CustomSelectButton::existItem(QString item, int &index) const
{
    const qsizetype position = m_items.indexOf(item);
    // index is left untouched when the item is missing, so callers must look at the result first.
    if (position < 0)
        return false;
    index = int(position);
    return true;
}

void CustomSelectButton::setDefaultItem(QString item)
{
    int index = 0;
    if (existItem(item, index))
        setDefaultItem(index);
}

void CustomSelectButton::setDefaultItem(int index)
{
    // An index out of range changes neither the index nor the text.
    if (index < 0 || index >= m_items.size())
        return;
    m_currentIndex = index;
    setText(m_items.at(index));
}

QString CustomSelectButton::getDefaultItem() const
{
    return text();
}

int CustomSelectButton::getDefaultItemIndex() const
{
    return m_currentIndex;
}

void CustomSelectButton::insertItem(int index, QString item)
{
    const QList<QAction *> entries = m_menu->actions();
    // With three entries, index 1 puts the item second, while 3 appends it, and so does -1.
    if (index < 0 || index >= m_items.size() || index >= entries.size()) {
        m_items.append(item);
        m_menu->addAction(item);
        return;
    }
    m_items.insert(index, item);
    // The menu is the new action's parent and so owns it; insertAction alone would not take
    // ownership.
    m_menu->insertAction(entries.at(index), new QAction(item, m_menu));
}

void CustomSelectButton::removeItem(QString item)
{
    const qsizetype position = m_items.indexOf(item);
    if (position < 0)
        return;
    m_items.removeAt(position);
    for (QAction *entry : m_menu->actions()) {
        if (entry->text() == item) {
            // Cleared first, so the menu does not keep a deleted action as its default.
            if (m_menu->defaultAction() == entry)
                m_menu->setDefaultAction(nullptr);
            m_menu->removeAction(entry);
            // removeAction only detaches the entry; it is deleted just when the menu owns it.
            if (entry->parent() == m_menu)
                delete entry;
            return;
        }
    }
}

void CustomSelectButton::showMenu()
{
    QAction *picked = FormLooks::pickBelow(m_menu, this, m_currentIndex, m_checkMark);
    // No pick, or the text already shown, leaves the index alone and sends nothing.
    if (!picked || picked->text() == text())
        return;
    setText(picked->text());
    m_currentIndex = int(m_menu->actions().indexOf(picked));
    emit sigIndexChanged(m_currentIndex);
}

void CustomSelectButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Done on the press, so the menu is at least as wide as the button when the release opens it.
    if (m_menu->width() != width())
        m_menu->setMinimumWidth(width());
}

void CustomSelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        showMenu();
}
