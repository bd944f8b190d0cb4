/*
 * Keeps a list of rows that the user can select, rename, reorder and act on through a context
 * menu. Each row's texts sit in the three item roles, from which the delegate paints and edits.
 * Viewport events pass through eventFilter first, which takes presses on empty space and drops for
 * itself and leaves the rest to the mouse handlers. A left press stores its position, and the
 * later drop looks up the dragged row from it. Outcomes leave as signals, sent after the list
 * itself has been changed.
 */
#include "zrprofilelistwidget.h"

#include "language/languageutilities.h"
#include "zrprofilelistwidgetitemdelegate.h"

#include <QCursor>
#include <QDropEvent>
#include <QMenu>
#include <QMouseEvent>

namespace {

const char *const kProfileListStyle =
    "QListWidget { color: rgb(230, 230, 230); background-color: rgb(45, 45, 45); border: none; "
    "padding: 0px; }"
    "QScrollBar:vertical { max-width: 10px; min-height: 30px; background: rgb(41, 41, 41); "
    "border: none; }"
    "QScrollBar::handle:vertical { background: rgb(80, 80, 80); border-radius: 3px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { background: rgb(80, 80, 80); }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: rgb(41, 41, 41); }";

const char *const kProfileListMenuStyle =
    "QMenu { background-color: rgb(71, 71, 71); padding: 4px; }"
    "QMenu::item { color: rgb(255, 255, 255); background-color: rgb(71, 71, 71); padding: 6px; }"
    "QMenu::item:selected { background-color: rgb(0, 120, 255); }";

} // namespace

ZRProfileListWidget::ZRProfileListWidget(QWidget *parent) : QListWidget(parent), m_menu(new QMenu)
{
    // The menu is created without a parent, so the list's style sheet does not reach it and it
    // needs its own.
    m_menu->setStyleSheet(QString::fromLatin1(kProfileListMenuStyle));

    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setIconSize(QSize(40, 40));

    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QString::fromLatin1(kProfileListStyle));

    installEventFilter(this);
    // Qt runs the filter installed last first, so eventFilter sees the viewport's presses and
    // drops before QListWidget handles them.
    viewport()->installEventFilter(this);
    // The list is passed as parent both to own the delegate and because setModelData casts that
    // parent back to report a rename.
    setItemDelegate(new ZRProfileListWidgetItemDelegate(this));
}

ZRProfileListWidget::~ZRProfileListWidget()
{
    m_menu->clear();
    // No parent deletes the menu, so it is released here, once control returns to the event loop.
    m_menu->deleteLater();
}

QListWidgetItem *ZRProfileListWidget::makeItem(const QString &iconPath, const QString &profileName,
                                               const QString &appIdentifier) const
{
    auto *item = new QListWidgetItem;
    // Items are not editable by default, and without this flag editItem would open no editor.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // The height in the size hint has to stay RowHeight, since the drop code halves that constant
    // to find a row's middle.
    item->setData(Qt::SizeHintRole, QSize(width(), RowHeight));
    item->setData(IconPathRole, iconPath);
    item->setData(ProfileNameRole, profileName);
    item->setData(AppIdentifierRole, appIdentifier);
    return item;
}

QListWidgetItem *ZRProfileListWidget::addCustomItem(const QString &iconPath,
                                                    const QString &profileName,
                                                    const QString &appIdentifier)
{
    QListWidgetItem *item = makeItem(iconPath, profileName, appIdentifier);
    addItem(item);
    return item;
}

QListWidgetItem *ZRProfileListWidget::insertCustomItem(int row, const QString &iconPath,
                                                       const QString &profileName,
                                                       const QString &appIdentifier)
{
    QListWidgetItem *item = makeItem(iconPath, profileName, appIdentifier);
    insertItem(row, item);
    return item;
}

void ZRProfileListWidget::setAppIdentifier(QListWidgetItem *item, const QString &appIdentifier)
{
    if (!item)
        return;
    item->setData(AppIdentifierRole, appIdentifier);
    viewport()->update();
}

void ZRProfileListWidget::editorTextChanged(QListWidgetItem *item, const QString &newProfileName)
{
    if (!item)
        return;
    // The delegate has already stored the new name in the row, so a listener reading the item
    // finds it there.
    emit sigProfileNameChanged(item, newProfileName);
}

void ZRProfileListWidget::onTriggeredRenameProfile()
{
    if (QListWidgetItem *item = currentItem())
        editItem(item);
}

void ZRProfileListWidget::onTriggeredDeleteProfile()
{
    // The signal names no row; a listener has to take the list's current one.
    emit sigRemoveProfile();
}

void ZRProfileListWidget::onTriggeredExportProfile()
{
    emit sigExportProfile();
}

void ZRProfileListWidget::buildItemMenu()
{
    // Clearing deletes the old actions with their connections. Without it each opening would add
    // the entries again; refilling also fetches the labels anew.
    m_menu->clear();
    QAction *rename = m_menu->addAction(
        LanguageUtilities::getTranslation(QStringLiteral("Rename"), QStringLiteral("重命名")));
    connect(rename, &QAction::triggered, this, &ZRProfileListWidget::onTriggeredRenameProfile);
    QAction *remove = m_menu->addAction(
        LanguageUtilities::getTranslation(QStringLiteral("Delete"), QStringLiteral("删除")));
    connect(remove, &QAction::triggered, this, &ZRProfileListWidget::onTriggeredDeleteProfile);
    m_menu->addSeparator();
    QAction *exportAction = m_menu->addAction(
        LanguageUtilities::getTranslation(QStringLiteral("Export"), QStringLiteral("导出")));
    connect(exportAction, &QAction::triggered, this,
            &ZRProfileListWidget::onTriggeredExportProfile);
}

void ZRProfileListWidget::showItemMenu(const QPoint &globalPosition)
{
    buildItemMenu();
    // Blocks in a nested event loop until the menu closes, so the chosen action's slot can change
    // the list before this returns.
    m_menu->exec(globalPosition);
}

void ZRProfileListWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressPosition = event->position().toPoint();
        setCurrentItem(itemAt(m_pressPosition));
    }
    QListWidget::mousePressEvent(event);
}

void ZRProfileListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // A right click on empty space opens the menu too, but the filter has cleared the current row
    // by then, so Rename does nothing.
    if (event->button() == Qt::RightButton)
        showItemMenu(QCursor::pos());
    QListWidget::mouseReleaseEvent(event);
}

bool ZRProfileListWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *press = static_cast<QMouseEvent *>(event);
            if (!itemAt(press->position().toPoint())) {
                // Consuming the press keeps mousePressEvent from running, so the stored press
                // position stays as it was.
                setCurrentItem(nullptr);
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            handleItemDragAndDrop(drop);
            // The row was moved here: the dragging view must not remove it
            // as it would after a move to elsewhere.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            return true;
        }
    }
    return QListWidget::eventFilter(watched, event);
}

void ZRProfileListWidget::handleItemDragAndDrop(QDropEvent *event)
{
    const int rows = count();
    if (rows < 2) {
        setCurrentItem(nullptr);
        return;
    }
    const int source = row(itemAt(m_pressPosition));
    if (source < 0)
        return; // the press was not on a row: nothing is being dragged

    const QPoint dropPoint = event->position().toPoint();
    QListWidgetItem *target = itemAt(dropPoint);
    if (!target) {
        // takeItem detaches the row without deleting it, so the same pointer goes back in and maps
        // keyed by item, such as the editor's, stay valid.
        QListWidgetItem *moved = takeItem(source);
        addItem(moved);
        setCurrentItem(nullptr);
        emit sigProfileItemPositionChanged(source, rows);
        return;
    }
    const int targetRow = row(target);
    if (targetRow == source)
        return;

    // Upper half of the target row: before it; lower half (the middle line
    // included): after it.
    const QRect targetRect = visualItemRect(target);
    // Example with 40-pixel rows A, B, C, D: A is dropped on C, whose top is at 80. At y 95 the
    // offset 15 is below 20, so A goes before C; at y 100 the offset is 20, so it goes after.
    const bool before = dropPoint.y() - targetRect.top() < RowHeight / 2;
    // Dropping row 1 on the upper half of row 2, or row 2 on the lower half of row 1, would change
    // nothing, so no signal is sent.
    if ((before && targetRow == source + 1) || (!before && targetRow == source - 1))
        return; // it stands there already

    // Continuing the example, before C gives index 2, lowered to 1 because A leaves from above: B,
    // A, C, D. After C gives 3, lowered to 2: B, C, A, D. Moving D before B needs no correction
    // and uses index 1.
    int index = before ? targetRow : targetRow + 1;
    if (targetRow > source)
        --index; // the source is out of the list by then
    QListWidgetItem *moved = takeItem(source);
    insertItem(index, moved);
    // Cleared after the move, as taking a row out can make a neighbour current, and before the
    // signal, so listeners start with no current row.
    setCurrentItem(nullptr);
    emit sigProfileItemPositionChanged(source, index);
}
