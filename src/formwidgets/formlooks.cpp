/*
 * Supplies the style sheets and menu steps shared by the forms' menu buttons. Nothing is stored
 * here: the current entry is remembered as the menu's own default action, which markEntry moves
 * and clearMenu resets. A caller fills its menu, marks an entry and runs it, or lets pickBelow do
 * the last two.
 */
#include "formlooks.h"

#include <QAction>
#include <QIcon>
#include <QAbstractButton>
#include <QMenu>
#include <QWidget>

namespace FormLooks {

QString dropDownStyle()
{
    return QStringLiteral(
        "QPushButton { background-color: rgb(61, 61, 61);"
        " background-image: url(:/images/arrow_down_icon.png); background-origin: content;"
        " background-position: right; background-repeat: no-repeat;"
        " border: 1px solid rgb(122, 122, 122); padding-right: 4px; padding-left: 2px;"
        " text-align: left; font-size: 12px; color: rgb(255, 255, 255); }"
        "QPushButton:hover { background-color: rgb(71, 71, 71); }");
}

QString menuStyle()
{
    return QStringLiteral(
        "QMenu { background-color: rgb(71, 71, 71); padding: 4px; }"
        "QMenu::item { color: rgb(255, 255, 255); background-color: rgb(71, 71, 71);"
        " padding: 3px 3px 3px 3px; }"
        "QMenu::item:selected { background-color: rgb(0, 120, 255); }");
}

QString menuWithLabelsStyle()
{
    return menuStyle() + QStringLiteral("QMenu::item QLabel { color: rgb(150, 150, 150);"
                                        " background-color: rgb(71, 71, 71); }");
}

QString checkMarkPath()
{
    return QStringLiteral(":/images/selected.png");
}

void markEntry(QMenu *menu, QAction *entry, const QIcon &checkMark)
{
    // The old mark goes first, so at most one entry marked through here carries the icon, even
    // when entry is null or is the old default itself.
    if (QAction *previous = menu->defaultAction())
        previous->setIcon(QIcon());
    if (!entry)
        return;
    entry->setIcon(checkMark);
    menu->setDefaultAction(entry);
}

void clearMenu(QMenu *menu)
{
    menu->setDefaultAction(nullptr);
    menu->clear();
}

QList<QAction *> pickableEntries(const QMenu *menu)
{
    QList<QAction *> entries;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator())
            entries << action;
    }
    return entries;
}

QAction *runBelow(QMenu *menu, QWidget *anchor)
{
    // The entries may have changed since the last run, so the size is worked out again before the
    // menu opens.
    menu->adjustSize();
    return menu->exec(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

QAction *pickBelow(QMenu *menu, QAbstractButton *button, int currentIndex, const QIcon &checkMark)
{
    const QList<QAction *> entries = menu->actions();
    QAction *current = nullptr;
    // The index counts separators too, unlike positions in pickableEntries. An index outside the
    // list, such as -1, falls through to the text.
    if (currentIndex >= 0 && currentIndex < entries.size()) {
        current = entries.at(currentIndex);
    } else if (!button->text().isEmpty()) {
        // If no entry has the button's text, nothing is marked; the first entry is used only when
        // the text is empty.
        for (QAction *entry : entries) {
            if (entry->text() == button->text()) {
                current = entry;
                break;
            }
        }
    } else if (!entries.isEmpty()) {
        current = entries.first();
    }
    markEntry(menu, current, checkMark);
    return runBelow(menu, button);
}

} // namespace FormLooks
