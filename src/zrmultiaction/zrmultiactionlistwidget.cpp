/*
 * Shows the bound key's items as rows whose texts live in item data roles and are drawn by a
 * delegate. Binding a key reads its array, resolves each item's texts through the plugin manager
 * and inserts the rows in array order, so a row number is also an array index. Presses, keys and
 * menus end in the same few slots. Changes the code makes to the current row are wrapped in signal
 * blockers, so that one user step leads to one announcement rather than several.
 */
#include "zrmultiactionlistwidget.h"

#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zrmultiactionlistwidgetitemdelegate.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrstorecachehandler/zrstorecachehandler.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWidgetAction>

namespace {

// The QLabel rule is for the disabled entries, which prepareMenu builds as labels and which the
// QMenu::item rules do not reach.
const char *const MultiActionMenuStyle =
    "QMenu { background-color: rgb(71, 71, 71); padding: 4px; }"
    "QMenu::item { color: rgb(255, 255, 255); background-color: rgb(71, 71, 71); padding: 6px; }"
    "QMenu::item:selected { background-color: rgb(0, 120, 255); }"
    "QLabel { color: rgb(120, 120, 120); background-color: rgb(71, 71, 71); padding: 6px 6px 6px "
    "3px; }";

const char *const MultiActionListStyle =
    "QListWidget { background-color: rgb(41, 41, 41); color: rgb(230, 230, 230); border: none; "
    "padding: 0px; }"
    "QScrollBar:vertical { width: 10px; background: rgb(41, 41, 41); }"
    "QScrollBar::handle:vertical { background: rgb(80, 80, 80); border-radius: 3px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { background: rgb(80, 80, 80); "
    "}";

} // namespace

ZRMultiActionListWidget::ZRMultiActionListWidget(QWidget *parent) : QListWidget(parent)
{
    // Created without a parent, so the destructor has to release it.
    menu = new QMenu;
    menu->setStyleSheet(QLatin1String(MultiActionMenuStyle));
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setIconSize(QSize(40, 40));
    QPalette colours = palette();
    // Setting all three groups keeps the palette colours the same when the window loses focus or
    // the list is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, QColor(38, 38, 38));
        colours.setColor(group, QPalette::AlternateBase, QColor(38, 38, 38));
        colours.setColor(group, QPalette::Text, QColor(230, 230, 230));
    }
    setPalette(colours);
    setAlternatingRowColors(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QLatin1String(MultiActionListStyle));
    // Both objects are watched because a scroll area receives mouse and drag events on its
    // viewport, while key events go to the list itself.
    installEventFilter(this);
    viewport()->installEventFilter(this);
    setItemDelegate(new ZRMultiActionListWidgetItemDelegate(this));
    connect(this, &QListWidget::currentItemChanged, this,
            &ZRMultiActionListWidget::onCurrentItemChanged);
    // itemPressed also fires for the row that is already current, so pressing it again announces
    // it again; currentItemChanged would stay silent.
    connect(this, &QListWidget::itemPressed, this, &ZRMultiActionListWidget::onItemPressed);
}

ZRMultiActionListWidget::~ZRMultiActionListWidget()
{
    // Deletion is deferred to the event loop, so the menu object is not destroyed in the middle of
    // a call that still uses it.
    menu->clear();
    menu->deleteLater();
}

ZRActionCanvasLabel *ZRMultiActionListWidget::boundKey() const
{
    // Gives null when nothing is bound, when the key has been destroyed and when the object is of
    // another type, so callers test the result before using it.
    return qobject_cast<ZRActionCanvasLabel *>(multiActionKey.data());
}

void ZRMultiActionListWidget::setMultiActionPointer(QObject *key)
{
    multiActionKey = key;
    {
        // The new key is already stored here, so a current-row change caused by clear() could
        // otherwise reach onCurrentItemChanged and announce that key before its rows exist.
        const QSignalBlocker blocker(this);
        clear();
    }
    ZRActionCanvasLabel *slot = boundKey();
    if (slot) {
        const QJsonArray items = itemArray();
        for (const QJsonValue &value : items) {
            const RowTexts texts = rowTextsOf(value.toObject());
            addCustomItemWidget(value.toObject(), texts.iconPath, texts.title, texts.userTitle);
        }
    }
    // A bound list ends with no current row and one announcement of the key itself. An unbound
    // list only repaints and announces nothing.
    if (slot)
        clearCurrentAndAnnounce();
    else
        viewport()->update();
}

// Image and name each have a fallback: first the item's active state, then the icon the plugin
// declares or the item's own name. The user title comes from the active state alone and stays
// empty without one.
ZRMultiActionListWidget::RowTexts ZRMultiActionListWidget::rowTextsOf(const QJsonObject &item) const
{
    RowTexts texts;
    // A missing "State" counts as 0. With one entry in "States", a state of 1 fails the range test
    // below, so the fallbacks supply image and name.
    const int state = item.value(QLatin1String("State")).toInt(0);
    const QJsonArray states = item.value(QLatin1String("States")).toArray();
    const QString uuid = item.value(QLatin1String("UUID")).toString();
    ZRPluginManager *plugins = ZRPluginManager::instance();
    const QString folder = plugins->findPluginPathByUUID(uuid);
    const QJsonObject declared = plugins->findActionDataFromPluginByUUID(uuid);
    QString image;
    QString name;
    if (state >= 0 && state < states.size()) {
        const QJsonObject shown = states.at(state).toObject();
        image = shown.value(QLatin1String("MultiActionImage")).toString();
        name = shown.value(QLatin1String("Name")).toString();
        texts.userTitle = shown.value(QLatin1String("Title")).toString();
    }
    if (image.isEmpty())
        image = declared.value(QLatin1String("Icon")).toString();
    if (name.isEmpty())
        name = item.value(QLatin1String("Name")).toString();
    texts.iconPath = QDir::toNativeSeparators(folder + QLatin1Char('/') + image);
    texts.title = Utilities::getActionCategory(uuid) + QStringLiteral("：") + name;

    // An item of a plugin that is not offered for the pad shown is marked.
    const QString folderName = QFileInfo(folder).fileName();
    // The third-party data is asked first and the private data only when that is empty. If neither
    // yields any actions, the device check is skipped and the row keeps its normal texts.
    QJsonObject manifest = plugins->getThirdPartyPluginData(folderName);
    if (manifest.isEmpty())
        manifest = plugins->getPrivatePluginData(folderName);
    const PluginData plugin(manifest);
    if (!plugin.Actions.isEmpty()) {
        const QString device = Utilities::getCurrentDevice();
        const QList<QString> devices = ZRStoreCacheHandler::getDeviceArrayByPluginName(folderName);
        // A plugin without PrivateAPI is unavailable whenever its device list lacks the current
        // device. One with PrivateAPI is exempt from that test, except for the single device and
        // folder pair named here.
        const bool unavailable =
            (!plugin.PrivateAPI && !devices.contains(device)) ||
            (device == QLatin1String("Corvalinth[J05]") &&
             folderName == QLatin1String("com.vostrel.corvalinth.obsstudio.sdPlugin") &&
             plugin.PrivateAPI && !devices.contains(device));
        if (unavailable) {
            // Only the icon and the category part of the title are replaced. The row itself stays,
            // because leaving it out would shift the later rows away from their array indexes.
            texts.iconPath = QStringLiteral(":/images/question_icon.png");
            texts.title = QStringLiteral("%1：%2").arg(
                LanguageUtilities::getTranslation(QStringLiteral("Custom"),
                                                  QStringLiteral("自定义")),
                name);
        }
    }
    return texts;
}

void ZRMultiActionListWidget::setMultiActionTitle(const QString &title, int itemIndex)
{
    // item() returns null for an index outside the list, so -1, which stands for the multi-action
    // itself, changes nothing. Only the shown text is set here; the key's array is not written.
    if (QListWidgetItem *row = item(itemIndex))
        row->setData(UserTitleRole, title);
}

QString ZRMultiActionListWidget::getItemActionUUID(int row) const
{
    const QJsonArray items = itemArray();
    // A row outside the array, such as -1, falls through to the key's own UUID, and an unbound
    // list gives an empty string.
    if (row >= 0 && row < items.size())
        return items.at(row).toObject().value(QLatin1String("UUID")).toString();
    ZRActionCanvasLabel *slot = boundKey();
    return slot ? slot->getActionData().UUID : QString();
}

QListWidgetItem *ZRMultiActionListWidget::addCustomItemWidget(const QJsonObject &item,
                                                              const QString &iconPath,
                                                              const QString &title,
                                                              const QString &userTitle)
{
    return insertCustomItemWidget(count(), item, iconPath, title, userTitle);
}

QListWidgetItem *ZRMultiActionListWidget::insertCustomItemWidget(int row, const QJsonObject &,
                                                                 const QString &iconPath,
                                                                 const QString &title,
                                                                 const QString &userTitle)
{
    // Created without a list so that its data is complete before it appears and insertItem can
    // choose the position; passing the list here would append it at once. The list owns the entry
    // after insertItem.
    auto *entry = new QListWidgetItem(nullptr, 0);
    entry->setData(Qt::SizeHintRole, QSize(width(), rowHeight));
    entry->setData(IconPathRole, iconPath);
    entry->setData(TitleRole, title);
    entry->setData(UserTitleRole, userTitle);
    entry->setData(HandleRole, QStringLiteral(":/images/menu_icon_24.png"));
    entry->setToolTip(LanguageUtilities::getTranslation(
        QStringLiteral("MultiactionItemHint"),
        QStringLiteral("拖动可调整顺序。按 Delete 键或使用菜单（右键或菜单图标）可删除此步骤。")));
    // This silences only the list's own signals. The model still notifies the view, so the new row
    // is laid out and painted.
    const QSignalBlocker blocker(this);
    insertItem(row, entry);
    return entry;
}

QPixmap ZRMultiActionListWidget::getItemDragPixmap(QListWidgetItem *entry) const
{
    if (!entry)
        return {};
    QPixmap picture(width(), rowHeight);
    // A new pixmap has undefined contents, so it is filled before the row is drawn over it.
    picture.fill(QColor(38, 38, 38));
    QPainter painter(&picture);
    ZRMultiActionListWidgetItemDelegate::paintRow(
        &painter, picture.rect(), entry->data(IconPathRole).toString(),
        entry->data(TitleRole).toString(), entry->data(UserTitleRole).toString(),
        entry->data(HandleRole).toString());
    return picture;
}

void ZRMultiActionListWidget::announceRow(int row, const QString &uuid)
{
    emit sigMultiActionCurrentItemChanged(row, uuid);
}

void ZRMultiActionListWidget::clearCurrentAndAnnounce()
{
    {
        // Without the blocker, dropping the current row would run onCurrentItemChanged, which
        // announces -1 too, and listeners would hear it twice.
        const QSignalBlocker blocker(this);
        setCurrentItem(nullptr);
        clearSelection();
    }
    viewport()->update();
    if (ZRActionCanvasLabel *slot = boundKey())
        announceRow(-1, slot->getActionData().UUID);
}

void ZRMultiActionListWidget::onCurrentItemChanged(QListWidgetItem *current, QListWidgetItem *)
{
    viewport()->update();
    // Only the loss of the current row is announced here. A pressed row is announced by
    // onItemPressed, so reporting it here as well would double it.
    if (!current && boundKey())
        announceRow(-1, boundKey()->getActionData().UUID);
}

void ZRMultiActionListWidget::onItemPressed(QListWidgetItem *pressedItem)
{
    // row() gives -1 for an entry that is not in this list, and such a press is not announced.
    const int pressed = row(pressedItem);
    if (pressed >= 0)
        announceRow(pressed, getItemActionUUID(pressed));
}

// ---- Mouse, keys and menus ----

void ZRMultiActionListWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    QListWidgetItem *under = itemAt(point);
    // A press on the empty area deselects and returns to the multi-action itself; the base class
    // does not see this press.
    if (!under) {
        clearCurrentAndAnnounce();
        event->accept();
        return;
    }
    // The row is remembered for every button but the point only for the left one, since the
    // release handler measures the distance for left clicks alone.
    pressedRow = row(under);
    if (event->button() == Qt::LeftButton)
        pressPoint = point;
    {
        // The row becomes current silently. The base handler called next emits itemPressed, and
        // onItemPressed then makes the one announcement for this press.
        const QSignalBlocker blocker(this);
        setCurrentItem(under);
    }
    QListWidget::mousePressEvent(event);
}

void ZRMultiActionListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    // The menus open on release, and exec() blocks, so the base class receives a right release
    // only after the menu has closed.
    if (event->button() == Qt::RightButton) {
        if (itemAt(point))
            showItemRightClickMenu(point);
        else
            showMenu(point);
    } else if (event->button() == Qt::LeftButton) {
        // A click (no drag) on a row's handle opens the row's menu.
        QListWidgetItem *under = itemAt(point);
        // The release must be on the pressed row, inside its handle and close to the press point.
        // With a drag distance of 10, a move of 4 across and 5 down counts 9 and is a click, while
        // 6 and 5 count 11 and are not.
        if (under && row(under) == pressedRow &&
            ZRMultiActionListWidgetItemDelegate::handleRect(visualItemRect(under))
                .contains(point) &&
            (point - pressPoint).manhattanLength() < QApplication::startDragDistance()) {
            // The base class gets the release before the menu opens, because exec() runs its own
            // event loop and the view would otherwise stay in its pressed state meanwhile. The
            // return keeps the release from being delivered a second time.
            QListWidget::mouseReleaseEvent(event);
            showItemRightClickMenu(point);
            return;
        }
    }
    QListWidget::mouseReleaseEvent(event);
}

void ZRMultiActionListWidget::paintEvent(QPaintEvent *event)
{
    QListWidget::paintEvent(event);
    if (count() > 0)
        return;
    // An empty list says how it fills.
    QPainter painter(viewport());
    // A scroll area's content is painted on its viewport, so the painter is opened there, after
    // the base class has finished drawing.
    painter.setPen(QColor(150, 150, 150));
    painter.drawText(viewport()->rect().adjusted(40, 20, -40, -20),
                     Qt::AlignCenter | Qt::TextWordWrap, emptyHint());
}

QString ZRMultiActionListWidget::emptyHint()
{
    return LanguageUtilities::getTranslation(
        QStringLiteral("MultiactionEmptyHint"),
        QStringLiteral("从右侧列表将操作拖入此列表，按从上到下的顺序执行。"));
}

void ZRMultiActionListWidget::keyPressEvent(QKeyEvent *event)
{
    // Delete and Backspace act with any modifiers, whereas the two shortcuts below need exactly
    // Ctrl; Ctrl+Shift+V, for example, goes on to the base class. Accepting the event keeps it
    // from travelling on to the parent widget.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        onTriggeredDeleteItemAction();
        event->accept();
        return;
    }
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_V) {
        onTriggeredPasteItemAction();
        event->accept();
        return;
    }
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_C) {
        onTriggeredCopyItemAction();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

QMenu *ZRMultiActionListWidget::prepareMenu(bool overItem)
{
    // The entries are rebuilt each time, because whether Paste is offered depends on the clipboard
    // at that moment. Clearing also deletes the previous actions the menu owns, so pointers to
    // them must not be kept between calls.
    menu->clear();
    const auto entry = [this](const QString &text, bool enabled,
                              void (ZRMultiActionListWidget::*slotOf)()) {
        if (enabled) {
            QAction *action = menu->addAction(text);
            connect(action, &QAction::triggered, this, slotOf);
            return;
        }
        // A disabled entry is a plain grey label that cannot be chosen.
        auto *label = new QLabel(text);
        // The menu owns this action and the action owns its label, so the next clear() frees both.
        auto *action = new QWidgetAction(menu);
        action->setDefaultWidget(label);
        action->setObjectName(QStringLiteral("disabled"));
        menu->addAction(action);
    };
    // Over the empty area with a pastable clipboard, Copy and Delete come out grey and Paste can
    // be chosen; over a row, Copy and Delete are live whatever the clipboard holds.
    entry(LanguageUtilities::getTranslation(QStringLiteral("Copy"),
                                            QStringLiteral("拷贝        Ctrl+C")),
          overItem, &ZRMultiActionListWidget::onTriggeredCopyItemAction);
    entry(LanguageUtilities::getTranslation(QStringLiteral("Paste"),
                                            QStringLiteral("粘贴        Ctrl+V")),
          havePasteData(), &ZRMultiActionListWidget::onTriggeredPasteItemAction);
    menu->addSeparator();
    entry(LanguageUtilities::getTranslation(QStringLiteral("Delete"), QStringLiteral("删除")),
          overItem, &ZRMultiActionListWidget::onTriggeredDeleteItemAction);
    return menu;
}

void ZRMultiActionListWidget::showMenu(const QPoint &)
{
    // The cursor position is already in screen coordinates, as exec() expects, so the point passed
    // in is not needed. A chosen entry's slot runs before this call returns.
    prepareMenu(false)->exec(QCursor::pos());
}

void ZRMultiActionListWidget::showItemRightClickMenu(const QPoint &)
{
    prepareMenu(true)->exec(QCursor::pos());
}
