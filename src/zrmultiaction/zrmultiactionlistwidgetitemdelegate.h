#pragma once

#include <QStyledItemDelegate>

// Paints one item row of the multi-action list from the row's data: the
// selection fill, the item's icon, its title and user title in two lines and
// the drag handle at the right end.
class ZRMultiActionListWidgetItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ZRMultiActionListWidgetItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // Where a row's handle is drawn (drag it to move the row, click it for the
    // row's menu).
    static QRect handleRect(const QRect &row);
    // The drawing of a row into rect, without selection (the drag picture uses it).
    static void paintRow(QPainter *painter, const QRect &rect, const QString &iconPath,
                         const QString &title, const QString &userTitle, const QString &handlePath);
};
