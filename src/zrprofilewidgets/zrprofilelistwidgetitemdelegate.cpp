/*
 * Draws a row from its three item roles and lets the name be edited in a line edit laid over the
 * painted text. Painting bypasses the base class, so what a row shows is decided here alone. The
 * view creates the editor, fills it through setEditorData and hands the confirmed text to
 * setModelData, which stores it and then tells the list. The pixel offsets in paint and
 * updateEditorGeometry belong together and must be changed together.
 */
#include "zrprofilelistwidgetitemdelegate.h"

#include "utilities/utilities.h"
#include "zrprofilelistwidget.h"

#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

namespace {

const int kRowIconSize = 28;

// The square of a row's icons: x given, vertically centred in the row.
QRect rowIconRect(const QRect &row, int x)
{
    // For a row from 0 to 39 the middle is 19, so the icon starts at 6 and ends at 33, leaving 6
    // pixels above and below.
    return QRect(x, (row.top() + row.bottom()) / 2 - 13, kRowIconSize, kRowIconSize);
}

} // namespace

void ZRProfileListWidgetItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    const QString iconPath = index.data(ZRProfileListWidget::IconPathRole).toString();
    const QString name = index.data(ZRProfileListWidget::ProfileNameRole).toString();
    const QString app = index.data(ZRProfileListWidget::AppIdentifierRole).toString();
    const QRect row = option.rect;

    // The view uses one painter for all rows, so pen and hints must be restored at the end.
    painter->save();
    painter->setPen(QColor(230, 230, 230));
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                            QPainter::SmoothPixmapTransform);
    // Filled first, as it would otherwise cover the icons and the name.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(row, QColor(0, 120, 255));

    painter->drawPixmap(rowIconRect(row, row.left() + 7), QPixmap(iconPath));
    painter->drawText(row.adjusted(40, 0, -40, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, name);

    QPixmap appIcon;
    // "*" shows the default picture, an empty identifier shows no icon, and any other value is
    // looked up as an application.
    if (app == QLatin1String("*"))
        appIcon = QPixmap(QStringLiteral(":/images/default.png"));
    else if (!app.isEmpty())
        appIcon = Utilities::getApplicationIcon(app);
    if (!appIcon.isNull())
        painter->drawPixmap(rowIconRect(row, row.right() - 33),
                            appIcon.scaled(kRowIconSize, kRowIconSize, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation));
    painter->restore();
}

QWidget *ZRProfileListWidgetItemDelegate::createEditor(QWidget *parent,
                                                       const QStyleOptionViewItem &option,
                                                       const QModelIndex &index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    auto *editor = new QLineEdit(parent);
    editor->setStyleSheet(QStringLiteral("QLineEdit { color: rgb(230, 230, 230); "
                                         "background-color: rgb(45, 45, 45); "
                                         "border: 1px solid rgb(230, 230, 230); }"));
    return editor;
}

void ZRProfileListWidgetItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return;
    const QString name = index.data(ZRProfileListWidget::ProfileNameRole).toString();
    // The view also calls this when the row's data changes during editing; setting an equal text
    // would needlessly reset the cursor and selection.
    if (line->text() != name)
        line->setText(name);
}

void ZRProfileListWidgetItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                                   const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return;
    const QString text = line->text();
    // Only a truly empty text is refused; blanks are not trimmed and count as a name.
    if (text.isEmpty())
        return;
    // Stored before the list is told, so its listeners already read the new name from the item.
    model->setData(index, text, ZRProfileListWidget::ProfileNameRole);
    if (auto *list = qobject_cast<ZRProfileListWidget *>(parent()))
        list->editorTextChanged(list->item(index.row()), text);
}

void ZRProfileListWidgetItemDelegate::updateEditorGeometry(QWidget *editor,
                                                           const QStyleOptionViewItem &option,
                                                           const QModelIndex &index) const
{
    // In a row 300 pixels wide the editor spans 39 to 258, between the left icon ending at 34 and
    // the right one starting at 266.
    Q_UNUSED(index)
    editor->setGeometry(option.rect.adjusted(39, 0, -41, 0));
}
