/*
 * Turns raw mouse and key events on one slot into selection, a drag, a double-click action, a
 * context menu or an edit. The press handler resets three flags and records which button went
 * down; the move and release handlers read those flags, so the meaning of a release depends on the
 * press or double click before it. Selection with the left button happens on press, with the right
 * button on release, just before the menu opens. Menu entries and shortcuts end in the same copy,
 * paste and delete methods. A drag and the menu each block in a nested event loop, during which
 * this label can be destroyed.
 */
#include "zractioncanvaslabel.h"

#include "language/languageutilities.h"
#include "utilities/utilities.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QWidgetAction>

// The slot under the mouse and the keyboard: selection, drags, double clicks,
// the context menu and the editing keys.

namespace {

// A slot holding this UUID can be selected and double-clicked, but it cannot be dragged, opens no
// menu, and ignores the copy, paste and delete keys.
const QLatin1String kMenuBackToParentUUID("com.vostrel.corvalinth.profile.backtoparent");

// The slot menu's look: dark items, the selected one blue, disabled entries
// (plain labels) grey.
const char *const kSlotMenuStyle =
    "QMenu { background-color: rgb(71, 71, 71); padding: 4px; }"
    "QMenu::item { color: rgb(255, 255, 255); background-color: rgb(71, 71, 71); padding: 6px; }"
    "QMenu::item:selected { background-color: rgb(0, 120, 255); }"
    "QLabel { color: rgb(120, 120, 120); background-color: rgb(71, 71, 71);"
    " padding-top: 6px; padding-right: 6px; padding-bottom: 6px; padding-left: 3px; }";

// An enabled entry is a normal action; a disabled one is a plain label inside a widget action,
// because the style sheet gets its grey text from the QLabel rule. A null font keeps the menu's
// own font.
void addSlotMenuEntry(QMenu *menu, const QString &text, bool enabled, QObject *receiver,
                      void (ZRActionCanvasLabel::*slot)(), const QFont *font = nullptr)
{
    if (enabled) {
        QAction *action = menu->addAction(text);
        if (font)
            action->setFont(*font);
        // The cast is unchecked, so the receiver must really be a ZRActionCanvasLabel.
        auto *slotLabel = static_cast<ZRActionCanvasLabel *>(receiver);
        // The label is the connection's context object: if it is destroyed before the queued call
        // runs, Qt drops the call instead of invoking a method on a dead object.
        QObject::connect(
            action, &QAction::triggered, slotLabel, [slotLabel, slot] { (slotLabel->*slot)(); },
            Qt::QueuedConnection);
        return;
    }
    auto *entry = new QWidgetAction(menu);
    auto *label = new QLabel(text);
    if (font)
        label->setFont(*font);
    // The widget action takes ownership of the label and is itself a child of the menu, so both go
    // when the menu is deleted.
    entry->setDefaultWidget(label);
    entry->setEnabled(false);
    menu->addAction(entry);
}

} // namespace

// ---- Mouse ----

void ZRActionCanvasLabel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // A release may never arrive, for example when a drag consumed it, so each press starts from
    // cleared flags.
    isDoubleClicked = false;
    isLeftPressed = false;
    isRightPressed = false;
    if (event->button() == Qt::RightButton) {
        isRightPressed = true;
    } else if (event->button() == Qt::LeftButton) {
        isLeftPressed = true;
        if (!onClickStyles)
            changeToClickStyles();
        if (haveAction())
            emit sigShowActionPropertyInspectorWidget(this);
        else
            emit sigShowAddActionTipsWidget();
        // Kept in label coordinates; it serves both as the origin for the drag threshold and as
        // the drag's hot spot.
        pressPosition = event->position().toPoint();
    }
}

void ZRActionCanvasLabel::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!haveAction() || actionData.UUID == kMenuBackToParentUUID || !isLeftPressed)
        return;
    // Manhattan length adds both axes: with a start distance of 10, a move of 6 across and 3 down
    // gives 9 and is ignored, while 6 and 4 gives 10 and starts the drag.
    if ((event->position().toPoint() - pressPosition).manhattanLength() <
        QApplication::startDragDistance())
        return;
    startActionDrag();
}

void ZRActionCanvasLabel::startActionDrag()
{
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setParent(this);
    mime->setText(fileInformation.TargetPath.isEmpty() ? QStringLiteral("zrActionCanvasLabel")
                                                       : fileInformation.TargetPath);
    drag->setMimeData(mime);
    drag->setHotSpot(pressPosition);
    const QPixmap shown = pixmap();
    // Scaled to the label's size so that the hot spot, taken in label coordinates, falls on the
    // same place of the picture.
    if (!shown.isNull())
        drag->setPixmap(shown.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The drag runs an event loop of its own until the drop is over; the drop
    // target does all the work.
    const QPointer<QDrag> running(drag);
    std::ignore = drag->exec(Qt::MoveAction);
    // The drag is a child of this label and may have died with it during the loop. Nothing after
    // exec() touches a member for the same reason.
    if (running)
        running->deleteLater();
}

void ZRActionCanvasLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        isDoubleClicked = true;
}

void ZRActionCanvasLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Qt sends press, release, double click, release. The action waits for this last release,
    // which is consumed here so it is not also handled as a click.
    if (isDoubleClicked) {
        isDoubleClicked = false;
        const QString uuid = actionData.UUID;
        if (uuid == kMenuBackToParentUUID) {
            emit doubleClickedReturnAction(actionData);
            emit sigShowSelectActionTipsWidget();
        } else if (uuid == QLatin1String("com.vostrel.corvalinth.profile.openchild")) {
            emit doubleClickedFolderAction(actionData);
            emit sigShowSelectActionTipsWidget();
        } else if (ActionData::isMultiActionUUID(uuid)) {
            emit doubleClickedMultiAction();
        } else if (uuid == QLatin1String("com.vostrel.corvalinth.page.previous")) {
            emit sigPreviousPage();
        } else if (uuid == QLatin1String("com.vostrel.corvalinth.page.next")) {
            emit sigNextPage();
        }
        return;
    }
    if (isLeftPressed) {
        isLeftPressed = false;
        return;
    }
    if (isRightPressed) {
        isRightPressed = false;
        if (!onClickStyles)
            changeToClickStyles();
        if (haveAction())
            emit sigShowActionPropertyInspectorWidget(this);
        else
            emit sigShowAddActionTipsWidget();
        if (actionData.UUID != kMenuBackToParentUUID)
            showMenu();
    }
}

// ---- Keys ----

void ZRActionCanvasLabel::keyPressEvent(QKeyEvent *event)
{
    if (actionData.UUID == kMenuBackToParentUUID) {
        QLabel::keyPressEvent(event);
        return;
    }
    // Keys on the numeric keypad carry an extra modifier; masking it lets keypad Delete count as
    // an unmodified key.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (onClickStyles && modifiers == Qt::NoModifier &&
        (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        event->accept();
        requestDeleteAction();
        return;
    }
    // The shortcut is accepted even when there is nothing to copy or paste, so it does not travel
    // on to the parent widget.
    if (modifiers == Qt::ControlModifier &&
        (event->key() == Qt::Key_V || event->key() == Qt::Key_C)) {
        event->accept();
        if (event->key() == Qt::Key_V && havePasteData())
            myPaste();
        else if (event->key() == Qt::Key_C && haveAction())
            myCopy();
        return;
    }
    QLabel::keyPressEvent(event);
}

// ---- Menu ----

void ZRActionCanvasLabel::showMenu()
{
    // Both answers are taken once, when the menu is built; copyAction() and pasteAction() test
    // again because they run later.
    const bool paste = havePasteData();
    const bool action = haveAction();
    auto *menu = new QMenu;
    menu->setStyleSheet(QString::fromLatin1(kSlotMenuStyle));
    addSlotMenuEntry(menu,
                     LanguageUtilities::getTranslation(QStringLiteral("Copy"),
                                                       QStringLiteral("拷贝        Ctrl+C")),
                     action, this, &ZRActionCanvasLabel::copyAction);
    addSlotMenuEntry(menu,
                     LanguageUtilities::getTranslation(QStringLiteral("Paste"),
                                                       QStringLiteral("粘贴        Ctrl+V")),
                     paste, this, &ZRActionCanvasLabel::pasteAction);
    if (action) {
        menu->addSeparator();
        const QFont font(Utilities::getSoftwareDefaultFontFamily());
        addSlotMenuEntry(
            menu,
            LanguageUtilities::getTranslation(QStringLiteral("Delete"), QStringLiteral("删除")),
            true, this, &ZRActionCanvasLabel::requestDeleteAction, &font);
    }
    // The menu runs an event loop of its own; the chosen entry runs after it
    // closed, on the next turn, when the slot may already be gone.
    const QPointer<QMenu> running(menu);
    menu->exec(QCursor::pos());
    if (running) {
        // Clearing deletes the menu's own actions but does not cancel the choice: the queued call
        // is already posted to the slot label, not to the action.
        running->clear();
        running->deleteLater();
    }
}

void ZRActionCanvasLabel::copyAction()
{
    if (haveAction() && actionData.UUID != kMenuBackToParentUUID)
        myCopy();
}

void ZRActionCanvasLabel::pasteAction()
{
    if (havePasteData() && actionData.UUID != kMenuBackToParentUUID)
        myPaste();
}
