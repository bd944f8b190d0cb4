/*
 * Offers a menu of key names beside a small arrow button and emits the name picked. A left release
 * rebuilds the menu from the key lists at the top, runs it and sends the chosen entry's text
 * through selectHotKey. keyNames joins the same lists, so the names offered and the names reported
 * as known stay in step. The text of an entry is its only identity: changing a string in a list
 * changes what receivers get.
 */
#include "hotkeyselectbutton.h"

#include "formwidgets/formlooks.h"
#include "language/languageutilities.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QWidgetAction>

namespace {

// Gives 36 names, the digits before the letters.
QStringList lettersAndDigitKeys()
{
    QStringList keys;
    for (char c = '0'; c <= '9'; ++c)
        keys << QString(QLatin1Char(c));
    for (char c = 'A'; c <= 'Z'; ++c)
        keys << QString(QLatin1Char(c));
    return keys;
}

// Gives 17 names, ten digits and seven others. The prefix keeps them apart from the main keys:
// "NumPad -" and "-" are different names to a receiver.
QStringList numPadKeys()
{
    QStringList keys;
    for (int digit = 0; digit <= 9; ++digit)
        keys << QStringLiteral("NumPad %1").arg(digit);
    keys << QStringLiteral("NumPad +") << QStringLiteral("NumPad -") << QStringLiteral("NumPad *")
         << QStringLiteral("NumPad /") << QStringLiteral("NumPad .")
         << QStringLiteral("NumPad Clear") << QStringLiteral("NumPad Enter");
    return keys;
}

QStringList functionKeys()
{
    QStringList keys;
    for (int number = 1; number <= 20; ++number)
        keys << QStringLiteral("F%1").arg(number);
    return keys;
}

const QStringList &arrowKeys()
{
    // Built on the first call and shared afterwards, which is why a reference can be returned; the
    // lists made in loops are returned by value instead.
    static const QStringList keys = {QStringLiteral("←"), QStringLiteral("→"), QStringLiteral("↑"),
                                     QStringLiteral("↓")};
    return keys;
}

const QStringList &editingKeys()
{
    static const QStringList keys = {
        QStringLiteral("Tap"),    QStringLiteral("Space"),     QStringLiteral("Esc"),
        QStringLiteral("Return"), QStringLiteral("Backspace"), QStringLiteral("Home"),
        QStringLiteral("End"),    QStringLiteral("PgUp"),      QStringLiteral("PgDown"),
        QStringLiteral("Help"),   QStringLiteral("Del")};
    return keys;
}

const QStringList &punctuationKeys()
{
    static const QStringList keys = {QStringLiteral("`"), QStringLiteral("-"), QStringLiteral("="),
                                     QStringLiteral("["), QStringLiteral("]"), QStringLiteral("\\"),
                                     QStringLiteral(";"), QStringLiteral("'"), QStringLiteral(","),
                                     QStringLiteral("."), QStringLiteral("/")};
    return keys;
}

const QStringList &leftModifierKeys()
{
    static const QStringList keys = {QStringLiteral("Shift"), QStringLiteral("Control"),
                                     QStringLiteral("Option"), QStringLiteral("Command")};
    return keys;
}

const QStringList &rightModifierKeys()
{
    // Only the text is emitted, so the "R-" prefix is what tells these from the left-hand
    // modifiers.
    static const QStringList keys = {QStringLiteral("R-Shift"), QStringLiteral("R-Control"),
                                     QStringLiteral("R-Option"), QStringLiteral("R-Command")};
    return keys;
}

// A disabled entry that shows the title and cannot be picked.
void addGroupTitle(QMenu *menu, const QString &title)
{
    // Owned by the menu, so clearing the menu deletes it. showMenu recognises titles by this type.
    auto *entry = new QWidgetAction(menu);
    auto *label = new QLabel(title);
    label->setContentsMargins(6, 3, 6, 3);
    // The action takes ownership of the label, which therefore needs no parent of its own.
    entry->setDefaultWidget(label);
    entry->setEnabled(false);
    menu->addAction(entry);
}

void addKeys(QMenu *menu, const QStringList &keys)
{
    for (const QString &key : keys)
        menu->addAction(key);
}

// The list must not be empty, because the icon is put on its first entry.
void addSubmenu(QMenu *menu, const QString &title, const QStringList &keys, int minimumWidth)
{
    QMenu *submenu = menu->addMenu(title);
    submenu->setMinimumSize(minimumWidth, 10);
    addKeys(submenu, keys);
    // The first entry keeps an icon column open in the submenu.
    submenu->actions().constFirst()->setIcon(QIcon(QStringLiteral(":/images/default_icon.png")));
}

} // namespace

// The menu is a child of the button and is deleted with it.
HotkeySelectButton::HotkeySelectButton(QWidget *parent)
    : QPushButton(parent), m_menu(new QMenu(this))
{
    setIcon(QIcon(QStringLiteral(":/images/arrow_down_icon.png")));
    setStyleSheet(
        QStringLiteral("QPushButton { background-color: rgb(45, 45, 45); border: none; }"));
    setToolTip(LanguageUtilities::getTranslation(QStringLiteral("SelectHotkey"),
                                                 QStringLiteral("选择热键")));
    m_menu->setMinimumSize(160, height());
    m_menu->setStyleSheet(FormLooks::menuWithLabelsStyle());
}

HotkeySelectButton::~HotkeySelectButton()
{
    m_menu->clear();
}

// Returns 108 names: 36 letters and digits, 4 arrows, 11 editing, 17 number pad, 20 function, 11
// punctuation, 4 + 4 modifiers and Fn. A key added to one of the lists appears here and in the
// menu; a new list, or a single name like Fn, has to be added to resetMenu as well.
QStringList HotkeySelectButton::keyNames()
{
    return lettersAndDigitKeys() + arrowKeys() + editingKeys() + numPadKeys() + functionKeys() +
           punctuationKeys() + leftModifierKeys() + rightModifierKeys() +
           QStringList{QStringLiteral("Fn")};
}

void HotkeySelectButton::resetMenu()
{
    // Without this, each opening would append the whole set again.
    m_menu->clear();
    addGroupTitle(m_menu, LanguageUtilities::getTranslation(QStringLiteral("SelectHotkeyManually"),
                                                            QStringLiteral("手动选择热键")));
    m_menu->addSeparator();
    addSubmenu(m_menu,
               LanguageUtilities::getTranslation(QStringLiteral("LettersAndNumbers"),
                                                 QStringLiteral("字母和数字")),
               lettersAndDigitKeys(), 60);
    m_menu->addSeparator();
    addKeys(m_menu, arrowKeys());
    m_menu->addSeparator();
    addKeys(m_menu, editingKeys());
    m_menu->addSeparator();
    addSubmenu(m_menu, QStringLiteral("NumPad"), numPadKeys(), 140);
    addSubmenu(m_menu,
               LanguageUtilities::getTranslation(QStringLiteral("FKey"), QStringLiteral("F键")),
               functionKeys(), 70);
    m_menu->addSeparator();
    addSubmenu(m_menu,
               LanguageUtilities::getTranslation(QStringLiteral("Other"), QStringLiteral("其它")),
               punctuationKeys(), 60);
    m_menu->addSeparator();
    addGroupTitle(m_menu,
                  LanguageUtilities::getTranslation(QStringLiteral("ModifierKeys_HotkeysOnly"),
                                                    QStringLiteral("修饰键-仅热键")));
    addKeys(m_menu, leftModifierKeys());
    m_menu->addSeparator();
    addKeys(m_menu, rightModifierKeys());
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Fn"));
}

void HotkeySelectButton::showMenu()
{
    // Rebuilding on every opening also asks for the translated titles afresh.
    resetMenu();
    // Opens at the button's upper right corner and blocks until it closes. The result may come
    // from a submenu, and is null when nothing was picked.
    QAction *picked = m_menu->exec(mapToGlobal(QPoint(width(), 0)));
    // Submenu entries and group titles are no keys.
    if (!picked || picked->menu() || qobject_cast<QWidgetAction *>(picked))
        return;
    // Picking 7 among the letters and digits sends "7"; picking it in the number pad submenu sends
    // "NumPad 7".
    emit selectHotKey(picked->text());
}

void HotkeySelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The menu runs before the base handler, so any clicked() signal of the button comes after
    // selectHotKey. Other mouse buttons get the base handling alone.
    if (event->button() == Qt::LeftButton)
        showMenu();
    QPushButton::mouseReleaseEvent(event);
}
