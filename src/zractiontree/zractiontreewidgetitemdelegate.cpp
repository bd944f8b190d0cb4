/*
 * Draws each palette row entirely by hand and never calls the base painting, so selection and
 * focus leave no mark. The item data drives it: Qt::UserRole tells category from action, and the
 * next three roles give icon path, text and open state.
 */
#include "zractiontreewidgetitemdelegate.h"

#include "utilities/listpictures.h"

#include <QFileInfo>
#include <QPainter>
#include <QPixmap>

// The action colour has a second use: it also draws the frame around category rows.
ZRActionTreeWidgetItemDelegate::ZRActionTreeWidgetItemDelegate(QColor categoryBackground,
                                                               QColor actionBackground,
                                                               QObject *parent)
    : QStyledItemDelegate(parent), m_categoryBackground(categoryBackground),
      m_actionBackground(actionBackground)
{}

void ZRActionTreeWidgetItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    // The view shares one painter between rows, so the font, pen and hints set here must be undone
    // by restore().
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                            QPainter::SmoothPixmapTransform);
    const QRect rect = option.rect;
    const bool category = index.data(Qt::UserRole).toBool();
    const QString iconPath = index.data(Qt::UserRole + 1).toString();
    const QString text = index.data(Qt::UserRole + 2).toString();
    QFont font = painter->font();
    int iconSize = 0;
    if (category) {
        font.setWeight(QFont::Bold);
        painter->fillRect(rect, m_categoryBackground);
        painter->setPen(QPen(m_actionBackground, 2));
        // Shifting the frame 2 pixels left puts its left line outside the row.
        painter->drawRect(rect.adjusted(-2, 0, -1, 0));
        // This pen colours the text drawn at the end, so it has to be set after the frame.
        painter->setPen(QPen(QColor(230, 230, 230), 1));
        const bool expanded = index.data(Qt::UserRole + 3).toBool();
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
        const QString arrow =
            expanded ? (hovered ? QStringLiteral(":/images/arrow_down_icon.png")
                                : QStringLiteral(":/images/arrow_down_icon_dark.png"))
                     : (hovered ? QStringLiteral(":/images/arrow_right_icon.png")
                                : QStringLiteral(":/images/arrow_right_icon_dark.png"));
        // In a row with y 0 and height 40, bottom is 39 and the middle 19, so the 16-pixel arrow
        // covers 12 to 27 with 12 pixels free on either side.
        painter->drawPixmap(QRect(rect.x() + 7, (rect.y() + rect.bottom()) / 2 - 7, 16, 16),
                            QPixmap(arrow));
        iconSize = 23;
    } else {
        font.setWeight(QFont::Normal);
        painter->setPen(QPen(QColor(150, 150, 150), 1));
        painter->fillRect(rect, m_actionBackground);
        iconSize = 19;
    }
    painter->setFont(font);
    QPixmap icon = ListPictures::of(iconPath);
    // Only action rows get a substitute picture; a category without an icon leaves a gap, and its
    // text does not move.
    if (icon.isNull() && !category)
        icon = QPixmap(QStringLiteral(":/images/CategoryIcon/customplugin.png"));
    if (!icon.isNull()) {
        // Size 23 gives a 24-pixel box starting at 42 - 11 = 31, size 19 a 20-pixel box starting
        // at 42 - 9 = 33. Both share the same centre and end before the text at 66.
        painter->drawPixmap(QRect(rect.x() + 42 - iconSize / 2,
                                  (rect.y() + rect.bottom()) / 2 - iconSize / 2, iconSize + 1,
                                  iconSize + 1),
                            icon);
    }
    painter->drawText(rect.adjusted(66, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
    painter->restore();
}
