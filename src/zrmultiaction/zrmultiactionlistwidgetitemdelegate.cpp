/*
 * Draws a list row from four strings the model keeps under Qt::UserRole + 1 to + 4: icon path,
 * title, user title and handle path, in that order. paint() adds the selection fill and passes the
 * strings to paintRow(), which needs no model and so can draw a row elsewhere too. handleRect()
 * alone decides where the handle lies.
 */
#include "zrmultiactionlistwidgetitemdelegate.h"

#include "utilities/listpictures.h"

#include <QPainter>
#include <QPixmap>

ZRMultiActionListWidgetItemDelegate::ZRMultiActionListWidgetItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{}

void ZRMultiActionListWidgetItemDelegate::paint(QPainter *painter,
                                                const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const
{
    // paintRow() changes the pen and the render hints and does not put them back, so the state is
    // saved around it.
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, QColor(0, 120, 255));
    paintRow(painter, option.rect, index.data(Qt::UserRole + 1).toString(),
             index.data(Qt::UserRole + 2).toString(), index.data(Qt::UserRole + 3).toString(),
             index.data(Qt::UserRole + 4).toString());
    painter->restore();
}

void ZRMultiActionListWidgetItemDelegate::paintRow(QPainter *painter, const QRect &rect,
                                                   const QString &iconPath, const QString &title,
                                                   const QString &userTitle,
                                                   const QString &handlePath)
{
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                            QPainter::SmoothPixmapTransform);
    painter->setPen(QColor(230, 230, 230));
    const int left = rect.left();
    const int top = rect.top();
    const int right = rect.right();
    const int bottom = rect.bottom();
    // For a rect from 0 to 39 the middle is 19, and the icon covers 10 to 29.
    const int middle = (top + bottom) / 2;
    const QPixmap icon = ListPictures::of(iconPath);
    if (!icon.isNull())
        painter->drawPixmap(QRect(left + 11, middle - 9, 20, 20), icon);
    painter->drawText(QRect(QPoint(left + 40, top), QPoint(right, top + 20)),
                      Qt::AlignLeft | Qt::AlignVCenter, title);
    painter->drawText(QRect(QPoint(left + 40, top + 20), QPoint(right, bottom)),
                      Qt::AlignLeft | Qt::AlignVCenter, userTitle);
    const QPixmap handle(handlePath);
    if (!handle.isNull())
        painter->drawPixmap(handleRect(rect), handle);
}

QRect ZRMultiActionListWidgetItemDelegate::handleRect(const QRect &row)
{
    const int middle = (row.top() + row.bottom()) / 2;
    // Measured from the right edge: with right at 299 the handle covers 268 to 291.
    return QRect(row.right() - 31, middle - 11, 24, 24);
}
