#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// Paints the palette's rows from their item data: category rows with their
// icon, bold name and an arrow that shows whether they are open; action rows
// with their icon and name.
class ZRActionTreeWidgetItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ZRActionTreeWidgetItemDelegate(QColor categoryBackground, QColor actionBackground,
                                   QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    QColor m_categoryBackground;
    QColor m_actionBackground;
};
