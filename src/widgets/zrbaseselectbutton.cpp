/*
 * Keeps a list of texts and a menu in step, and lets the user pick one entry as the current item.
 * Item i and menu entry i belong together, so the methods here that add or remove an item change
 * both. A left press only prepares the menu's width; the release calls showMenu(), which marks the
 * current entry, sizes the menu and waits for a choice. A new choice updates the text and the
 * index and then emits sigIndexChanged, whereas setDefaultItem() changes both without the signal.
 */
#include "zrbaseselectbutton.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>

namespace {
const char *MenuStyle =
    "QMenu { background-color: rgb(71, 71, 71); padding: 4px; }"
    "QMenu::spearator { height: 2px; }"
    "QMenu::item { color: rgb(255, 255, 255); background-color: rgb(71, 71, 71); padding: 3px 3px "
    "3px 3px; text-align: center; }"
    "QMenu::item:selected { background-color: rgb(0, 120, 255); }"
    "QMenu::item QLabel { color: rgb(150, 150, 150); background-color: rgb(71, 71, 71); }";

const char *SelectButtonStyle =
    "QPushButton {    background-color: rgb(61, 61, 61);   background-image: "
    "url(:/images/arrow_down_icon.png);"
    "   background-origin: content;   background-position: right;   background-repeat: no-repeat;"
    "   border: 1px solid rgb(122, 122, 122);   padding-right: 4px;   padding-left: 2px;   "
    "text-align: center;"
    "   font-size: 12px;   color: rgb(255, 255, 255);}"
    "QPushButton:hover { background-color: rgb(71, 71, 71); }";

// Extra room beside the longest entry for the check mark and the margins.
constexpr int MenuTextMargin = 64;
} // namespace

ZRBaseSelectButton::ZRBaseSelectButton(QWidget *parent)
    : QPushButton(parent), m_menu(new QMenu(this)),
      m_checkMark(QStringLiteral(":/images/selected.png"))
{
    m_menu->setMinimumSize(160, height());
    m_menu->setStyleSheet(QString::fromLatin1(MenuStyle));
    setStyleSheet(QString::fromLatin1(SelectButtonStyle));
}

ZRBaseSelectButton::~ZRBaseSelectButton()
{
    m_menu->clear();
    m_menu->deleteLater();
}

void ZRBaseSelectButton::setItems(const QStringList &items)
{
    // Repeats are dropped only here; addItem() and insertItem() accept a text that is already
    // present.
    QStringList unique = items;
    unique.removeDuplicates();
    m_items.clear();
    m_menu->clear();
    for (const QString &text : std::as_const(unique))
        addItem(text);
}

void ZRBaseSelectButton::addItem(const QString &text)
{
    m_items.append(text);
    m_menu->addAction(text);
}

void ZRBaseSelectButton::addSeparatorItem()
{
    // The empty string holds the separator's place, so the items after it keep the same index as
    // their menu entries.
    m_items.append(QString());
    m_menu->addSeparator();
}

void ZRBaseSelectButton::insertItem(int index, const QString &text)
{
    // An index equal to the size has no entry to insert before, so it is appended as well.
    if (index < 0 || index >= m_items.size()) {
        addItem(text);
        return;
    }
    QAction *before = m_menu->actions().at(index);
    m_items.insert(index, text);
    m_menu->insertAction(before, new QAction(text, m_menu));
}

void ZRBaseSelectButton::removeItem(const QString &text)
{
    // An empty text matches the first separator, which is then removed.
    const qsizetype position = m_items.indexOf(text);
    if (position < 0)
        return;
    m_items.removeAt(position);
    // Entry i is item i, so the first entry with the text is the item's entry.
    QAction *entry = m_menu->actions().at(position);
    m_menu->removeAction(entry);
    // removeAction() only takes the entry out of the menu. An action the menu owns must be deleted
    // here, while one owned elsewhere is left to its owner.
    if (entry->parent() == m_menu)
        delete entry;
}

void ZRBaseSelectButton::clearItems()
{
    m_menu->clear();
    m_items.clear();
    // With index 0 the first item added afterwards gets the check mark, although the button text
    // stays empty until an item is set.
    m_currentIndex = 0;
    setText(QString());
}

QString ZRBaseSelectButton::getItem(int index) const
{
    // An index out of range gives an empty string, the same answer as for a separator.
    return m_items.value(index);
}

QStringList ZRBaseSelectButton::getItems() const
{
    return m_items;
}

bool ZRBaseSelectButton::existItem(const QString &text, int &index) const
{
    const qsizetype position = m_items.indexOf(text);
    // The caller's index is left untouched when the text is not found.
    if (position < 0)
        return false;
    index = int(position);
    return true;
}

void ZRBaseSelectButton::setDefaultItem(const QString &text)
{
    int index = 0;
    if (existItem(text, index))
        setDefaultItem(index);
}

void ZRBaseSelectButton::setDefaultItem(int index)
{
    // An invalid index leaves the current item as it was.
    if (index < 0 || index >= m_items.size())
        return;
    setText(m_items.at(index));
    m_currentIndex = index;
}

QString ZRBaseSelectButton::getDefaultItem() const
{
    return text();
}

int ZRBaseSelectButton::getDefaultItemIndex() const
{
    return m_currentIndex;
}

void ZRBaseSelectButton::setItemIndexUUID(const QHash<int, QString> &map)
{
    m_itemIndexUUID = map;
}

QHash<int, QString> ZRBaseSelectButton::getItemIndexUUID() const
{
    return m_itemIndexUUID;
}

void ZRBaseSelectButton::mousePressEvent(QMouseEvent *event)
{
    // Not passed on: a click never makes the button emit clicked().
    if (event->button() != Qt::LeftButton)
        return;
    if (!m_menu->actions().isEmpty() && m_menu->width() != width())
        m_menu->setMinimumWidth(width());
}

void ZRBaseSelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // An empty menu is not opened.
    if (!m_menu->actions().isEmpty())
        showMenu();
}

void ZRBaseSelectButton::markCurrentEntry()
{
    // The menu's default action remembers which entry was marked last, so its icon can be cleared
    // before another entry gets the mark.
    if (QAction *previous = m_menu->defaultAction())
        previous->setIcon(QIcon());

    const QList<QAction *> entries = m_menu->actions();
    QAction *current = nullptr;
    // The index decides while it is in range. Otherwise, as with the initial -1, an empty button
    // text selects the first entry and any other text selects the first entry that equals it.
    if (m_currentIndex >= 0 && m_currentIndex < entries.size()) {
        current = entries.at(m_currentIndex);
    } else if (text().isEmpty()) {
        // value() gives null for an empty menu, where at() would be out of bounds.
        current = entries.value(0);
    } else {
        for (QAction *entry : entries) {
            if (entry->text() == text()) {
                current = entry;
                break;
            }
        }
    }
    if (current) {
        current->setIcon(m_checkMark);
        m_menu->setDefaultAction(current);
    }
}

void ZRBaseSelectButton::showMenu()
{
    markCurrentEntry();

    QString longest;
    for (const QString &item : std::as_const(m_items)) {
        // Length is counted in characters, not pixels.
        if (item.size() > longest.size())
            longest = item;
    }
    // A longest text 150 pixels wide needs 150 + 64 = 214, so a button 120 wide gets a menu of at
    // least 214, and a button 300 wide one of at least 300.
    const int textWidth = QFontMetrics(m_menu->font()).horizontalAdvance(longest) + MenuTextMargin;
    m_menu->setMinimumWidth(qMax(width(), textWidth));
    m_menu->adjustSize();

    const QPoint below = mapToGlobal(QPoint(0, 0)) + QPoint(0, height());
    // exec() blocks until the menu closes and returns null when nothing was chosen. Choosing an
    // entry whose text is already shown changes nothing and sends no signal.
    QAction *chosen = m_menu->exec(below);
    if (!chosen || chosen->text() == text())
        return;
    const int position = int(m_menu->actions().indexOf(chosen));
    if (position < 0)
        return;
    setText(chosen->text());
    // Text and index are both set before the signal, so a slot that asks the button for its
    // current item gets the new one.
    m_currentIndex = position;
    emit sigIndexChanged(position);
}
