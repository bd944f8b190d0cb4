#pragma once

#include <QString>

class QAction;
class QIcon;
class QAbstractButton;
class QMenu;
class QWidget;

// The looks and the menu handling that the menu buttons of the inspector's
// forms share: the drop-down look of the buttons, the menu look of their
// menus, marking the current entry and running a menu below its button.
namespace FormLooks {

// The button: dark background, arrow at the right, grey border, white text.
QString dropDownStyle();
// The menu: dark entries, the one under the pointer in blue.
QString menuStyle();
// The menu look plus grey labels inside entries (group titles).
QString menuWithLabelsStyle();
// The check mark of the current entry.
QString checkMarkPath();

// Takes the icon off the menu's default entry, then gives entry the check
// mark and makes it the default entry. A null entry marks nothing.
void markEntry(QMenu *menu, QAction *entry, const QIcon &checkMark);

// Empties the menu (its default entry first, so no stale entry stays marked).
void clearMenu(QMenu *menu);

// The entries of the menu that can be picked (separators excluded), in order.
QList<QAction *> pickableEntries(const QMenu *menu);

// Fits the menu to its contents and runs it modally with its top-left corner
// at the lower-left corner of the anchor, in screen coordinates. The picked
// entry, or null when the menu closed without a pick.
QAction *runBelow(QMenu *menu, QWidget *anchor);

// Runs the menu of a text button below it with its current entry marked: the
// entry at currentIndex, else the entry whose text is the button's, else the
// first one. The picked entry, or null.
QAction *pickBelow(QMenu *menu, QAbstractButton *button, int currentIndex, const QIcon &checkMark);

} // namespace FormLooks
