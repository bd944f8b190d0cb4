#pragma once

#include "shareddata/shareddata.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QPixmap>
#include <QPoint>
#include <QPointer>

class QMenu;
class ZRActionCanvasLabel;

// The ordered item list of one multi-action key. The rows mirror the key's
// "Actions" array: every edit (palette drop, paste, drag reorder, delete) is
// written through the key at once, which stores its action in the profile.
// The list keeps nothing of the items beyond what its rows show.
//
// The row the user picks is announced as (row, item UUID); with no row
// current the multi-action itself is announced as (-1, the key's UUID).
//
// The key is held through a QPointer: a key that goes away leaves the list
// unbound (every operation then does nothing). GUI thread only.
class ZRMultiActionListWidget : public QListWidget
{
    Q_OBJECT

public:
    static constexpr int RowHeight = 40;
    static constexpr int IconPathRole = Qt::UserRole + 1;
    static constexpr int TitleRole = Qt::UserRole + 2;
    static constexpr int UserTitleRole = Qt::UserRole + 3;
    static constexpr int HandleRole = Qt::UserRole + 4;

    explicit ZRMultiActionListWidget(QWidget *parent = nullptr);
    ~ZRMultiActionListWidget() override;

    // Binds the list to a multi-action key (null unbinds) and rebuilds every row.
    void setMultiActionPointer(QObject *key);
    ZRActionCanvasLabel *boundKey() const;
    void setMultiActionTitle(const QString &title, int itemIndex);
    // A palette action dropped at point (viewport coordinates).
    void addMultiActionItem(const PluginData &plugin, const ActionData &action,
                            const QPoint &point);
    QString getItemActionUUID(int row) const;
    bool havePasteData() const;

    void insertMultiActionItemData(int row, const QJsonObject &item);
    void addMultiActionItemData(const QJsonObject &item);
    void removeMultiActionItemData(int row);
    // Moves element from so that it lands before the element that was at
    // index to (to may be the array length).
    void swapMultiActionItemData(int from, int to);

    QListWidgetItem *addCustomItemWidget(const QJsonObject &item, const QString &iconPath,
                                         const QString &title, const QString &userTitle);
    QListWidgetItem *insertCustomItemWidget(int row, const QJsonObject &item,
                                            const QString &iconPath, const QString &title,
                                            const QString &userTitle);
    QPixmap getItemDragPixmap(QListWidgetItem *item) const;

    // A row drag from sourceRow dropped at point (viewport coordinates).
    void moveRowByDrop(int sourceRow, const QPoint &point);
    // The entries of the item menu (overItem) or of the list menu, as shown next.
    QMenu *prepareMenu(bool overItem);
    // The Settings a dropped item starts with.
    static QJsonObject defaultItemSettings(const QString &actionUUID);
    // The text an empty list shows.
    static QString emptyHint();

signals:
    void sigMultiActionCurrentItemChanged(int itemRow, const QString &actionUUID);

public slots:
    void onCurrentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void onItemPressed(QListWidgetItem *pressedItem);
    void showMenu(const QPoint &pos);
    void showItemRightClickMenu(const QPoint &pos);
    void onTriggeredCopyItemAction();
    void onTriggeredPasteItemAction();
    void onTriggeredDeleteItemAction();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The texts of a row for an item object of the array.
    struct RowTexts
    {
        QString iconPath;
        QString title;
        QString userTitle;
    };
    RowTexts rowTextsOf(const QJsonObject &item) const;
    QJsonArray itemArray() const;
    void writeItemArray(const QJsonArray &items);
    // Clears the current row and announces the multi-action itself once.
    void clearCurrentAndAnnounce();
    void announceRow(int row, const QString &uuid);
    // The copied action on the clipboard that passes the paste checks; empty
    // when none does.
    QJsonObject pastableItem() const;

    QMenu *menu = nullptr;
    QPointer<QObject> multiActionKey;
    int rowHeight = RowHeight;
    QPoint pressPoint;
    int pressedRow = -1;
};
