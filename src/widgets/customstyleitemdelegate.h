#pragma once

#include <QStyledItemDelegate>

// Paints items like QStyledItemDelegate, without the focus frame.
class CustomStyleItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
