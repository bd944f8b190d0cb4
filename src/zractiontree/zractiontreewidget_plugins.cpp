/*
 * Handles the mouse, drag and plugin side of the palette tree. The event filter on the viewport
 * opens and closes categories, arms a drag on a left press and starts it once the pointer has
 * moved far enough, and queues the context menu on a right press. The menu leads to a question
 * whose yes is only signalled; requestUninstallPlugin does the removal. Hiding and showing keep a
 * plugin's rows and rewrite their device lists. Rows are found by plugin folder name plus parent
 * folder, and pressedItem and rowFilterFlags hold raw row pointers, so both must be cleared before
 * a row is deleted.
 */
#include "zractiontreewidget.h"

#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrstorecachehandler/zrstorecachehandler.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QDrag>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidgetAction>
#include <tuple>

namespace {

const QString kPluginFolderSuffix = QStringLiteral(".sdPlugin");

// The manifest stored on the row fills the plugin data first; the folder path and folder name then
// come from their own roles.
PluginData pluginDataOfRow(const QTreeWidgetItem *row)
{
    PluginData plugin(row->data(0, ZRActionTreeWidget::ManifestRole).toJsonObject());
    plugin.PluginPath = row->data(0, ZRActionTreeWidget::PluginsFolderRole).toString();
    plugin.PluginName = row->data(0, ZRActionTreeWidget::PluginFolderNameRole).toString();
    return plugin;
}

} // namespace

// The runner must not be empty: startDrag calls it without a check, and calling an empty
// std::function throws.
void ZRActionTreeWidget::setDragRunnerForTesting(std::function<Qt::DropAction(QDrag *)> runner)
{
    dragRunner = std::move(runner);
}

// An empty function is allowed here and brings back the real message box.
void ZRActionTreeWidget::setUninstallAnswerForTesting(std::function<bool(const QString &)> answer)
{
    uninstallAnswer = std::move(answer);
}

// ---- Mouse handling and the drag ----

bool ZRActionTreeWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Row hit tests below use viewport coordinates, so events of other watched objects go straight
    // to the base class.
    if (watched != viewport())
        return QTreeWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt delivers the second press of a quick pair as a double click instead of a press. Treating
    // both alike makes two fast clicks on a category toggle it twice.
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        QTreeWidgetItem *row = itemAt(mouse->position().toPoint());
        if (!row)
            break;
        const bool category = row->data(0, CategoryFlagRole).toBool();
        if (mouse->button() == Qt::LeftButton && category) {
            row->setExpanded(!row->isExpanded());
            // This role has two uses: the open state on a category row, and the action's JSON
            // object on an action row. It has to follow every toggle made here, as the view's own
            // state is not written to the item.
            row->setData(0, ExpandedOrEntryRole, row->isExpanded());
            viewport()->update();
        } else if (mouse->button() == Qt::LeftButton) {
            dragArmed = true;
            pressPosition = mouse->position().toPoint();
            pressedItem = row;
            pressedRect = visualItemRect(row);
        } else if (mouse->button() == Qt::RightButton && !category) {
            // The row may go (an uninstall) before the next turn.
            const QPersistentModelIndex rowIndex(indexFromItem(row));
            // Waiting for the next event loop turn keeps the menu's nested loop out of this
            // filter. If the row is gone by then, the persistent index is invalid, itemFromIndex
            // returns null and no menu opens.
            QTimer::singleShot(0, this, [this, rowIndex] {
                if (QTreeWidgetItem *stillThere = itemFromIndex(rowIndex))
                    showRightClickMenu(stillThere, QCursor::pos());
            });
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        disarmDrag();
        break;
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The distance is the sum of the horizontal and vertical moves. With a start distance of
        // 10, moving 6 across and 4 down is just enough, while 5 and 4 is not.
        if (dragArmed && pressedItem && !pressedItem->data(0, CategoryFlagRole).toBool() &&
            (mouse->position().toPoint() - pressPosition).manhattanLength() >=
                QApplication::startDragDistance())
            startDrag();
        break;
    }
    default:
        break;
    }
    // Handled mouse events also go on to the base class, so nothing above consumes them.
    return QTreeWidget::eventFilter(watched, event);
}

// Forgets the press completely. It runs on release, when a drag starts, and before the pressed row
// is deleted, since pressedItem would otherwise dangle.
void ZRActionTreeWidget::disarmDrag()
{
    dragArmed = false;
    pressPosition = QPoint(0, 0);
    pressedItem = nullptr;
    pressedRect = QRect();
}

QMimeData *ZRActionTreeWidget::createDragMimeData(const QTreeWidgetItem *item) const
{
    // Categories cannot be dragged; null tells startDrag to give up.
    if (!item || item->data(0, CategoryFlagRole).toBool())
        return nullptr;
    auto *mime = new QMimeData;
    // No MIME format is set. The payload sits in the object name and in dynamic properties, so a
    // drop target has to read those. The caller owns the returned object.
    mime->setObjectName(QStringLiteral("zrAction"));
    mime->setProperty("zrActionData", item->data(0, ExpandedOrEntryRole).toJsonObject());
    mime->setProperty("zrPluginData", item->data(0, ManifestRole).toJsonObject());
    mime->setProperty("zrPluginDirPath", item->data(0, PluginsFolderRole).toString());
    mime->setProperty("zrPluginName", item->data(0, PluginFolderNameRole).toString());
    return mime;
}

void ZRActionTreeWidget::startDrag()
{
    QMimeData *mime = createDragMimeData(pressedItem);
    if (!mime)
        return;
    auto *drag = new QDrag(this);
    // The drag takes ownership of the mime data here.
    drag->setMimeData(mime);
    // The picture must be taken before disarmDrag, which empties pressedRect.
    const QPixmap pixmap = grab(pressedRect);
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    // The drag swallows the release, so the view never sees it: whatever the
    // drop did, the press is spent, or a later move without a button would
    // drag the same row again.
    disarmDrag();
    std::ignore = dragRunner(drag);
    // The runner has to leave the drag alive until it returns. Deleting the drag later also frees
    // its mime data.
    drag->deleteLater();
}

// ---- Context menu and uninstall warning ----

QMenu *ZRActionTreeWidget::createRightClickMenu(QTreeWidgetItem *item)
{
    if (!item || item->data(0, CategoryFlagRole).toBool())
        return nullptr;
    const PluginData plugin = pluginDataOfRow(item);
    // Plugins with this flag get no menu, and requestUninstallPlugin skips their rows as well.
    if (plugin.PrivateAPI)
        return nullptr;

    // The menu has no parent, so the caller must delete it, as showRightClickMenu does.
    auto *menu = new QMenu;
    menu->setStyleSheet(QStringLiteral(
        "QMenu { background-color: rgb(71, 71, 71); padding: 4px; }"
        "QMenu::item { color: rgb(255, 255, 255); background-color: rgb(71, 71, 71);"
        " padding: 6px 6px 6px 6px; }"
        "QMenu::item:selected { background-color: rgb(0, 120, 255); }"
        "QMenu QLabel { color: rgb(120, 120, 120); background-color: rgb(71, 71, 71);"
        " padding: 6px 6px 6px 3px; }"));
    auto *title = new QWidgetAction(menu);
    title->setDefaultWidget(new QLabel(plugin.Name + QLatin1Char(' ') + plugin.Version));
    // The title line shows name and version only; being disabled, it cannot be triggered.
    title->setEnabled(false);
    menu->addAction(title);
    QAction *uninstall = menu->addAction(
        LanguageUtilities::getTranslation(QStringLiteral("Uninstall"), QStringLiteral("卸载...")));
    // The plugin data is captured by value, so the handler does not depend on the row still
    // existing when the entry is chosen.
    connect(uninstall, &QAction::triggered, this,
            [this, plugin] { displayConfirmationUninstallPluginWindow(plugin); });
    return menu;
}

void ZRActionTreeWidget::showRightClickMenu(QTreeWidgetItem *item, const QPoint &globalPosition)
{
    QMenu *menu = createRightClickMenu(item);
    if (!menu)
        return;
    // exec blocks until the menu closes, and the uninstall handler runs within it, so the menu can
    // be deleted right after.
    menu->exec(globalPosition);
    delete menu;
}

// Only asks and reports: no row or file is touched here. The question shows the manifest's name,
// while the signal carries the folder name and its parent path, the pair by which rows are
// matched.
void ZRActionTreeWidget::displayConfirmationUninstallPluginWindow(const PluginData &pluginData)
{
    const QString title = LanguageUtilities::getTranslation(QStringLiteral("UninstallTitle"),
                                                            QStringLiteral("卸载插件"));
    const QString text = LanguageUtilities::getTranslation(QStringLiteral("UninstallInfo"),
                                                           QStringLiteral("确定要卸载插件“%1”？"))
                             .arg(pluginData.Name);
    const bool confirmed =
        uninstallAnswer
            ? uninstallAnswer(text)
            : CustomMessageBox::warning(nullptr, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                        QMessageBox::NoButton) == QMessageBox::Ok;
    if (confirmed)
        emit sigClickUninstallPlugin(pluginData.PluginName, pluginData.PluginPath);
}

// ---- Uninstall, hide and show ----

bool ZRActionTreeWidget::isRowOfPlugin(const QTreeWidgetItem *row, const QString &name,
                                       const QString &nativeFolder) const
{
    // The caller must pass nativeFolder already converted to native separators; the row's stored
    // path is converted here so both sides compare alike. Both comparisons are case-sensitive.
    return !row->data(0, CategoryFlagRole).toBool() &&
           row->data(0, PluginFolderNameRole).toString() == name &&
           QDir::toNativeSeparators(row->data(0, PluginsFolderRole).toString()) == nativeFolder;
}

// Removes the plugin's rows, stops it, deletes its folder, tidies the category and then emits the
// signals. If no removable row is found, it returns before touching the disk.
void ZRActionTreeWidget::requestUninstallPlugin(const QString &zrPluginName,
                                                const QString &zrPluginPath)
{
    if (!zrPluginName.endsWith(kPluginFolderSuffix, Qt::CaseSensitive))
        return;
    const QString folder = QDir::toNativeSeparators(zrPluginPath);
    QTreeWidgetItem *category = nullptr;
    // The search ends at the first category that lost a row, so a plugin's rows are expected to
    // sit in a single category.
    for (int index = 0; index < topLevelItemCount() && !category; ++index) {
        QTreeWidgetItem *candidate = topLevelItem(index);
        bool removed = false;
        // Counting down matters because takeChild shifts the later rows up; counting up would skip
        // the row after each removed one.
        for (int child = candidate->childCount() - 1; child >= 0; --child) {
            QTreeWidgetItem *row = candidate->child(child);
            if (!isRowOfPlugin(row, zrPluginName, folder) || pluginDataOfRow(row).PrivateAPI)
                continue;
            if (row == pressedItem)
                disarmDrag();
            // The flags are keyed by row pointer, so the entry has to go before the row is freed.
            rowFilterFlags.remove(row);
            delete candidate->takeChild(child);
            removed = true;
        }
        if (removed)
            category = candidate;
    }
    if (!category)
        return;

    // Stops the running instance of exactly this folder, if any.
    ZRPluginManager::instance()->onUninstallPlugin(zrPluginName, folder);
    const QString pluginFolder = QDir::toNativeSeparators(folder + QLatin1Char('/') + zrPluginName);
    // A failed deletion is only logged; the rows are already gone and both signals still go out.
    if (!Utilities::deleteFileOrFolder(pluginFolder))
        qWarning() << "Palette: the uninstalled plugin's folder could not be removed completely:"
                   << pluginFolder;

    const bool custom = category->data(0, NameRole).toString() == customCategoryName();
    // The custom category is shared, so it stays while it holds rows: with three rows of which two
    // were removed, it survives with one. Any other category goes as a whole, including rows still
    // in it.
    if (!custom || category->childCount() == 0) {
        // Deleting the category deletes its children, so pointers to them are dropped first.
        for (int child = 0; child < category->childCount(); ++child) {
            if (category->child(child) == pressedItem)
                disarmDrag();
            rowFilterFlags.remove(category->child(child));
        }
        customCategories.remove(category);
        delete takeTopLevelItem(indexOfTopLevelItem(category));
    }
    emit sigUpdateCorvalinthStoreDownloadedData(QStringLiteral("plugins"), zrPluginName);
    // The last argument tells a real uninstall (true) from a mere hide (false, in
    // requestHidePlugin).
    emit sigUninstallPlugin(zrPluginName, folder, true);
}

// Writes the plugin's current device list to its rows and returns whether any were found. It only
// changes item data; the callers refresh the display afterwards.
bool ZRActionTreeWidget::applyPluginDeviceList(const QString &zrPluginName,
                                               const QString &zrPluginPath)
{
    const QString folder = QDir::toNativeSeparators(zrPluginPath);
    // The built-in OBS Studio plugin keeps its own rule (every model but those
    // where it is turned off), not the store-cache entry's list alone.
    const QStringList devices = zrPluginName == ZRStoreCacheHandler::BuiltInObsStudioFolder
                                    ? ZRStoreCacheHandler::builtInObsStudioDevices(allDevices)
                                    : ZRStoreCacheHandler::getDeviceArrayByPluginName(zrPluginName);
    for (int index = 0; index < topLevelItemCount(); ++index) {
        QTreeWidgetItem *category = topLevelItem(index);
        bool held = false;
        for (int child = 0; child < category->childCount(); ++child) {
            QTreeWidgetItem *row = category->child(child);
            if (isRowOfPlugin(row, zrPluginName, folder)) {
                row->setData(0, DeviceListRole, devices);
                held = true;
            }
        }
        if (held) {
            // The custom heading covers several plugins, so one plugin's list must not become the
            // list of the whole category.
            if (category->data(0, NameRole).toString() != customCategoryName())
                category->setData(0, DeviceListRole, devices);
            return true;
        }
    }
    return false;
}

bool ZRActionTreeWidget::pluginHasRows(const QString &zrPluginName,
                                       const QString &zrPluginPath) const
{
    const QString folder = QDir::toNativeSeparators(zrPluginPath);
    for (int index = 0; index < topLevelItemCount(); ++index) {
        const QTreeWidgetItem *category = topLevelItem(index);
        for (int child = 0; child < category->childCount(); ++child) {
            if (isRowOfPlugin(category->child(child), zrPluginName, folder))
                return true;
        }
    }
    return false;
}

// The rows stay in the tree; the refreshed device list and updatePluginsDisplay decide what is
// seen. The signal goes out even for a name without the plugin suffix.
void ZRActionTreeWidget::requestHidePlugin(const QString &zrPluginName, const QString &zrPluginPath)
{
    if (zrPluginName.endsWith(kPluginFolderSuffix, Qt::CaseSensitive))
        applyPluginDeviceList(zrPluginName, zrPluginPath);
    updatePluginsDisplay(Utilities::getCurrentDevice());
    emit sigUninstallPlugin(zrPluginName, zrPluginPath, false);
}

void ZRActionTreeWidget::requestShowPlugin(const QString &zrPluginName, const QString &zrPluginPath)
{
    if (zrPluginName.endsWith(kPluginFolderSuffix, Qt::CaseSensitive)) {
        applyPluginDeviceList(zrPluginName, zrPluginPath);
        // A plugin without rows has to be loaded first. This path ends with loadPlugin, so neither
        // the display update nor sigInstallPlugin below follows from here.
        if (!pluginHasRows(zrPluginName, zrPluginPath)) {
            loadPlugin(zrPluginName, zrPluginPath);
            return;
        }
    }
    updatePluginsDisplay(Utilities::getCurrentDevice());
    emit sigInstallPlugin(zrPluginName, zrPluginPath);
}

void ZRActionTreeWidget::onUpdateActionList(const QString &zrPluginName, const QString &pluginPath,
                                            bool isEnable)
{
    if (isEnable)
        requestShowPlugin(zrPluginName, pluginPath);
    else
        requestHidePlugin(zrPluginName, pluginPath);
}
