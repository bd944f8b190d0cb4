// The edits of the multi-action list: the item array read, changed and
// written back through the key within one user action (palette drops, drag
// moves, copy, paste and delete).
#include "zrmultiactionlistwidget.h"

#include "utilities/utilities.h"
#include "winclipboard/winclipboard.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zrpasswordstore.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalBlocker>

namespace {

// A drop compares its height within the target row with this to tell the upper half, which means
// before the row, from the lower half, which means after it.
constexpr int HalfRow = ZRMultiActionListWidget::RowHeight / 2;

// Gives the clipboard's data when it is a copied item, else null. The object name is the mark
// looked for, and the clipboard may hold no data at all, so null is tested before the name is
// read.
const QMimeData *listCopiedAction()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime || mime->objectName() != QLatin1String(WinClipboard::CopyActionName))
        return nullptr;
    return mime;
}

} // namespace

// The match is on the full UUID. An action type whose items need defaults has to be in this list,
// or its new items start with an empty settings object.
QJsonObject ZRMultiActionListWidget::defaultItemSettings(const QString &actionUUID)
{
    static const QStringList withDefaults{
        QStringLiteral("com.vostrel.corvalinth.system.website"),
        QStringLiteral("com.vostrel.corvalinth.system.hotkey"),
        QStringLiteral("com.vostrel.corvalinth.hardware.system.hotkey"),
        QStringLiteral("com.vostrel.corvalinth.system.open"),
        QStringLiteral("com.vostrel.corvalinth.system.text"),
        QStringLiteral("com.vostrel.corvalinth.hardware.system.text"),
        QStringLiteral("com.vostrel.corvalinth.system.password"),
        QStringLiteral("com.vostrel.corvalinth.hardware.system.password"),
        QStringLiteral("com.vostrel.corvalinth.system.multimedia"),
        QStringLiteral("com.vostrel.corvalinth.soundboard.playaudio"),
        QStringLiteral("com.vostrel.corvalinth.obsstudio.scene"),
        QStringLiteral("com.vostrel.corvalinth.obsstudio.source"),
        QStringLiteral("com.vostrel.corvalinth.obsstudio.mixeraudio"),
        QStringLiteral("com.vostrel.corvalinth.vmix.shortcut"),
        QStringLiteral("com.vostrel.corvalinth.youtube.chatmessage")};
    // The same defaults a key gets for these; every other item starts empty.
    if (withDefaults.contains(actionUUID))
        return ZRActionCanvasLabel::defaultSettingsOf(actionUUID, QJsonObject());
    return {};
}

// ---- The item array ----

QJsonArray ZRMultiActionListWidget::itemArray() const
{
    // The array is a value, so a change to it reaches the key only through writeItemArray().
    // Without a bound key the result is empty, just as for a key that has no items, which is why
    // the edit methods below test boundKey() first.
    ZRActionCanvasLabel *slot = boundKey();
    return slot ? slot->getMultiActionData() : QJsonArray();
}

void ZRMultiActionListWidget::writeItemArray(const QJsonArray &items)
{
    if (ZRActionCanvasLabel *slot = boundKey())
        slot->setMultiActionData(items);
}

void ZRMultiActionListWidget::insertMultiActionItemData(int row, const QJsonObject &item)
{
    if (!boundKey())
        return;
    QJsonArray items = itemArray();
    // The row is clamped instead of refused: with three items, row -1 inserts at 0 and row 9 at 3,
    // which appends. The cast gives qBound three arguments of the same type.
    items.insert(qBound(0, row, int(items.size())), item);
    writeItemArray(items);
}

void ZRMultiActionListWidget::addMultiActionItemData(const QJsonObject &item)
{
    if (!boundKey())
        return;
    QJsonArray items = itemArray();
    items.append(item);
    writeItemArray(items);
}

void ZRMultiActionListWidget::removeMultiActionItemData(int row)
{
    if (!boundKey())
        return;
    QJsonArray items = itemArray();
    // A row outside the array leaves the key unwritten.
    if (row < 0 || row >= items.size())
        return;
    items.removeAt(row);
    writeItemArray(items);
}

// Moves one item and does not exchange two: "to" is the index, counted before the move, of the
// element the moved one will precede. It may equal the size, which moves the item to the end.
void ZRMultiActionListWidget::swapMultiActionItemData(int from, int to)
{
    if (!boundKey() || from == to)
        return;
    QJsonArray items = itemArray();
    if (from < 0 || from >= items.size() || to < 0 || to > items.size())
        return;
    // The copy goes in before the original is removed, so the original's index depends on the
    // direction. In [A, B, C], from 2 to 0 gives [C, A, B, C] and the original is now at 3; from 0
    // to 3 gives [A, B, C, A] and the original is still at 0.
    items.insert(to, items.at(from));
    items.removeAt(to < from ? from + 1 : from);
    writeItemArray(items);
}

// ---- Palette drops ----

void ZRMultiActionListWidget::addMultiActionItem(const PluginData &plugin, const ActionData &action,
                                                 const QPoint &point)
{
    // Turns a palette entry into an item of the key and a row of the list at the same index. The
    // point is in viewport coordinates, as itemAt() expects.
    ZRActionCanvasLabel *slot = boundKey();
    if (!slot)
        return;
    ActionData copy = action;
    // Each dropped item gets its own ActionID, so the same action can be in the list more than
    // once. Password entries are also kept under this ID.
    copy.ActionID = ZRProfileManager::instance()->getTheUniqueActionID();
    const QString category =
        plugin.Category.isEmpty() ? Utilities::getActionCategory(copy.UUID) : plugin.Category;
    copy.Settings = defaultItemSettings(copy.UUID);
    QString image;
    QString name;
    // State comes from the plugin's data and may lie outside States. Image and name then stay
    // empty, and the action's own Icon and Name are used below.
    if (copy.State >= 0 && copy.State < copy.States.size()) {
        const QJsonObject state = copy.States.at(copy.State).toObject();
        image = state.value(QLatin1String("MultiActionImage")).toString();
        name = state.value(QLatin1String("Name")).toString();
    }
    const QString iconPath =
        QDir::toNativeSeparators(plugin.PluginPath + QLatin1Char('/') + plugin.PluginName +
                                 QLatin1Char('/') + (image.isEmpty() ? copy.Icon : image));
    // The row shows category and name joined by a full-width colon, as in "System：Open".
    const QString title = category + QStringLiteral("：") + (name.isEmpty() ? copy.Name : name);
    const QJsonObject item = Utilities::getActionDataObject(copy);

    // A drop on a row inserts before that row, in its upper and lower half alike; a drop on free
    // space appends. With three rows, a drop below them gives row 3.
    int newRow = count();
    if (QListWidgetItem *under = itemAt(point))
        newRow = row(under);
    // The item array and the rows are matched by index alone, so both get the insertion at the
    // same row.
    insertMultiActionItemData(newRow, item);
    insertCustomItemWidget(newRow, item, iconPath, title, QString());
    {
        // The list's own signals are held back while the row becomes current; announceRow() below
        // reports it once the row is set up.
        const QSignalBlocker blocker(this);
        setCurrentRow(newRow);
    }
    viewport()->update();
    announceRow(newRow, copy.UUID);
}

// ---- Drag moves ----

void ZRMultiActionListWidget::moveRowByDrop(int source, const QPoint &point)
{
    // Works out the row the dragged item will have after the move, then changes the stored array
    // and the list to match. With fewer than two rows, or without a valid source row, nothing can
    // move and only the selection is cleared.
    const int rows = count();
    if (rows < 2 || source < 0 || source >= rows) {
        clearCurrentAndAnnounce();
        return;
    }
    QListWidgetItem *target = itemAt(point);
    // The index the item will have once it has been taken out and put back; -1 means that it
    // already lies where the drop asks.
    int newRow = -1;
    if (!target) {
        newRow = rows - 1;
    } else {
        const int d = row(target);
        const int s = source;
        const int y0 = point.y() - visualItemRect(target).top();
        // Dropped on itself: unlike the refusal above, this keeps the current row.
        if (d == s)
            return;
        // Row 0 is tested first, so a drop on it always has a result: the upper half gives row 0,
        // the lower half row 1. For source 1 the latter is its present place, and the move changes
        // no order.
        if (d == 0)
            newRow = y0 < HalfRow ? 0 : 1;
        else if (s == d + 1)
            newRow = y0 < HalfRow ? d : -1;
        else if (s > d + 1)
            newRow = y0 <= HalfRow ? d : d + 1;
        else if (d == s + 1)
            newRow = y0 > HalfRow ? d : -1;
        else
            newRow = y0 <= HalfRow ? d - 1 : d;
    }
    if (newRow < 0)
        return; // nothing moves; the current row stays

    // The stored order follows the row order: "to" is the element the moved
    // one must precede, counted before the move.
    const int to = !target ? rows : (newRow <= source ? newRow : newRow + 1);
    swapMultiActionItemData(source, to);
    {
        const QSignalBlocker blocker(this);
        // takeItem() hands the item over and insertItem() gives it back to the list. newRow
        // already counts without the source, so it is used unchanged after the removal.
        QListWidgetItem *moved = takeItem(source);
        insertItem(newRow, moved);
    }
    clearCurrentAndAnnounce();
}

// ---- Copy, paste, delete ----

void ZRMultiActionListWidget::onTriggeredCopyItemAction()
{
    ZRActionCanvasLabel *slot = boundKey();
    const int current = currentRow();
    if (!slot || current < 0)
        return;
    QJsonObject item = itemArray().at(current).toObject();
    // pastableItem() compares this value with the target key's controller, so an item stored
    // without one takes the controller of the key it is copied from.
    if (item.value(QLatin1String("Controller")).toString().isEmpty())
        item.insert(QStringLiteral("Controller"), slot->getController());
    auto *mime = new QMimeData;
    // The name and the property sit on the QMimeData object itself and are not clipboard formats,
    // so a paste depends on getting this object back from the clipboard. setMimeData() takes
    // ownership of it.
    mime->setObjectName(QLatin1String(WinClipboard::CopyActionName));
    mime->setProperty("zrActionData", item);
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setMimeData(mime, QClipboard::Clipboard);
}

// Gives the copied item if this key can take it, else an empty object. It is the one test behind
// both havePasteData() and the paste itself, so the two cannot disagree about the same clipboard
// and key.
QJsonObject ZRMultiActionListWidget::pastableItem() const
{
    const QMimeData *mime = listCopiedAction();
    ZRActionCanvasLabel *slot = boundKey();
    if (!mime || !slot)
        return {};
    const QJsonObject copied = mime->property("zrActionData").toJsonObject();
    const ActionData action = Utilities::QJsonObjectToActionData(copied);
    // An item is pasted only on a key with the same controller as the one it was copied with.
    if (action.Controller != slot->getController())
        return {};
    // Whether the action may be in a multi-action is read from what the plugin manager finds for
    // the UUID now, not from the copied item. Either of the two flags is enough.
    const ActionData declared(
        ZRPluginManager::instance()->findActionDataFromPluginByUUID(action.UUID));
    if (!declared.SupportedInMultiActions && !declared.OnlySupportedInMultiActions)
        return {};
    return copied;
}

bool ZRMultiActionListWidget::havePasteData() const
{
    return !pastableItem().isEmpty();
}

void ZRMultiActionListWidget::onTriggeredPasteItemAction()
{
    QJsonObject item = pastableItem();
    if (item.isEmpty())
        return;
    // The old ID is read before it is overwritten, since the password entry is copied from it to
    // the new one.
    const QString copiedID = item.value(QLatin1String("ActionID")).toString();
    const QString pastedID = ZRProfileManager::instance()->getTheUniqueActionID();
    item.insert(QStringLiteral("ActionID"), pastedID);
    const QString uuid = item.value(QLatin1String("UUID")).toString();
    // A password lives in the keychain under its ActionID: the copy gets its own entry.
    if (ZRActionCanvasLabel::isPasswordActionUUID(uuid))
        ZRPasswordStore::instance()->copyEntry(copiedID, pastedID, this);

    // Icon and title are built from the plugin's declaration, not from the copied item, with the
    // same fallbacks as for a palette drop. Only the user title below comes from the item.
    ZRPluginManager *plugins = ZRPluginManager::instance();
    const QJsonObject declared = plugins->findActionDataFromPluginByUUID(uuid);
    const int declaredState = declared.value(QLatin1String("State")).toInt(0);
    const QJsonArray declaredStates = declared.value(QLatin1String("States")).toArray();
    QString image;
    QString name;
    if (declaredState >= 0 && declaredState < declaredStates.size()) {
        const QJsonObject state = declaredStates.at(declaredState).toObject();
        image = state.value(QLatin1String("MultiActionImage")).toString();
        name = state.value(QLatin1String("Name")).toString();
    }
    const QString iconPath = QDir::toNativeSeparators(
        plugins->findPluginPathByUUID(uuid) + QLatin1Char('/') +
        (image.isEmpty() ? declared.value(QLatin1String("Icon")).toString() : image));
    const QString title =
        Utilities::getActionCategory(uuid) + QStringLiteral("：") +
        (name.isEmpty() ? declared.value(QLatin1String("Name")).toString() : name);
    // The user title is the Title of the item's own current state: State 1 reads States[1]. A
    // state outside the array leaves it empty.
    const int ownState = item.value(QLatin1String("State")).toInt(0);
    const QJsonArray ownStates = item.value(QLatin1String("States")).toArray();
    const QString userTitle =
        ownState >= 0 && ownState < ownStates.size()
            ? ownStates.at(ownState).toObject().value(QLatin1String("Title")).toString()
            : QString();

    const int current = currentRow();
    if (current >= 0) {
        // The pasted item takes the current row's place and pushes that row down: with row 2
        // current it becomes row 2, and the former row 2 becomes row 3 and stays current.
        insertMultiActionItemData(current, item);
        insertCustomItemWidget(current, item, iconPath, title, userTitle);
        {
            const QSignalBlocker blocker(this);
            setCurrentRow(current + 1);
        }
        viewport()->update();
        // The item shown in the inspector moved one row down: it is told, so
        // that its edits keep reaching that item and not the pasted one.
        announceRow(current + 1, getItemActionUUID(current + 1));
        return;
    }
    addMultiActionItemData(item);
    // Counted before the new row is inserted, so with rows 0 to 2 this is 3, the index of the item
    // just appended to the array.
    const int newRow = count();
    insertCustomItemWidget(newRow, item, iconPath, title, userTitle);
    {
        const QSignalBlocker blocker(this);
        setCurrentRow(newRow);
    }
    viewport()->update();
    announceRow(newRow, uuid);
}

void ZRMultiActionListWidget::onTriggeredDeleteItemAction()
{
    const int current = currentRow();
    if (!boundKey() || current < 0)
        return;
    // The keychain entry of a password item goes with the item.
    const QJsonObject removed = itemArray().at(current).toObject();
    if (ZRActionCanvasLabel::isPasswordActionUUID(removed.value(QLatin1String("UUID")).toString()))
        ZRPasswordStore::instance()->remove(removed.value(QLatin1String("ActionID")).toString());
    removeMultiActionItemData(current);
    {
        const QSignalBlocker blocker(this);
        // takeItem() passes ownership to the caller, so the row's item has to be deleted here.
        delete takeItem(current);
    }
    clearCurrentAndAnnounce();
}

// ---- Drops ----

bool ZRMultiActionListWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Both the action and the plugin are read from the one property object; the plugin's directory
    // and name travel as separate properties and are set afterwards. The event's position must
    // already be in viewport coordinates.
    const auto paletteDrop = [this](QDropEvent *drop) {
        const QMimeData *mime = drop->mimeData();
        const QJsonObject entry = mime->property("zrActionData").toJsonObject();
        const ActionData action(entry);
        PluginData plugin(entry);
        plugin.PluginPath = mime->property("zrPluginDirPath").toString();
        plugin.PluginName = mime->property("zrPluginName").toString();
        if (!action.SupportedInMultiActions) {
            drop->ignore();
            return;
        }
        addMultiActionItem(plugin, action, drop->position().toPoint());
        drop->acceptProposedAction();
    };
    const auto isPalette = [](const QMimeData *mime) {
        return mime && mime->objectName() == QLatin1String("zrAction");
    };
    // A row of this list being dragged: the view's own item format.
    const auto isOwnRow = [this](const QMimeData *mime) {
        const QStringList formats = model()->mimeTypes();
        return mime && !formats.isEmpty() && mime->hasFormat(formats.constFirst());
    };

    if (watched == this) {
        if (event->type() == QEvent::DragEnter) {
            auto *enter = static_cast<QDragEnterEvent *>(event);
            if (isPalette(enter->mimeData())) {
                const ActionData action(enter->mimeData()->property("zrActionData").toJsonObject());
                if (action.SupportedInMultiActions)
                    enter->acceptProposedAction();
                else
                    enter->ignore();
            }
            // Drag enters on the list itself end here, whatever they carry. Drag moves below end
            // here only for the palette, and others go on to the base class.
            return true;
        }
        // The palette's drag stays welcome while it moves over the list.
        if (event->type() == QEvent::DragMove) {
            auto *move = static_cast<QDragMoveEvent *>(event);
            if (isPalette(move->mimeData())) {
                const ActionData action(move->mimeData()->property("zrActionData").toJsonObject());
                if (action.SupportedInMultiActions)
                    move->acceptProposedAction();
                else
                    move->ignore();
                return true;
            }
        }
        if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            // The drop point in the viewport's coordinates, where the rows are.
            const QPointF point = viewport()->mapFrom(this, drop->position());
            if (isPalette(drop->mimeData())) {
                // A second event carries the mapped point to the shared handler. The handler
                // accepts or ignores that one, so its result is copied back to the real event.
                QDropEvent moved(point, drop->possibleActions(), drop->mimeData(), drop->buttons(),
                                 drop->modifiers());
                paletteDrop(&moved);
                drop->setAccepted(moved.isAccepted());
                return true;
            }
            if (isOwnRow(drop->mimeData())) {
                // The row to move comes from pressedRow; the drag's data only shows what kind of
                // drag it is.
                moveRowByDrop(pressedRow, point.toPoint());
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                return true;
            }
        }
    } else if (watched == viewport() && event->type() == QEvent::Drop) {
        // A drop delivered to the viewport already has viewport coordinates, so no mapping is
        // needed.
        auto *drop = static_cast<QDropEvent *>(event);
        if (isPalette(drop->mimeData())) {
            paletteDrop(drop);
            return true;
        }
        if (isOwnRow(drop->mimeData())) {
            moveRowByDrop(pressedRow, drop->position().toPoint());
            // Reported as a copy: the view must not remove the dragged row
            // itself once the drag ends, the move is done.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        // Drops on the viewport end here, also the ignored ones, so the base view's own drop
        // handling never inserts or moves rows.
        return true;
    }
    return QListWidget::eventFilter(watched, event);
}
