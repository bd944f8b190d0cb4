/*
 * Translates between the action numbers used outside and the places in a popup menu. setController
 * chooses the table and fills the menu, so it has to run before setCurrentIndex, which finds no
 * entry in an empty menu. A left press fits the menu to the button's width, the release opens it,
 * and a new pick is stored, shown as the button text and emitted as a practical index. The tables
 * have to match the entries and separators that setController adds, position by position.
 */
#include "multimediaactionselectbutton.h"

#include "formwidgets/formlooks.h"
#include "language/languageutilities.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

#include <array>

namespace {
const QString kKeypadController = QStringLiteral("Keypad");
const QString kKnobController = QStringLiteral("Knob");

// Practical index of each keypad menu position; -1 marks a separator.
constexpr std::array<int, 12> kKeypadPractical = {0, 1, 2, 3, 4, 5, -1, 6, 7, 8, -1, 9};
// Position 0, Volume, has the practical index 18 and position 1, Play, has 22.
constexpr std::array<int, 2> kKnobPractical = {18, 22};
} // namespace

MultimediaActionSelectButton::MultimediaActionSelectButton(QWidget *parent)
    : QPushButton(parent), m_menu(new QMenu), m_checkMark(FormLooks::checkMarkPath())
{
    setStyleSheet(FormLooks::dropDownStyle());
    m_menu->setStyleSheet(FormLooks::menuStyle());
    setToolTip(LanguageUtilities::getTranslation(QStringLiteral("MultimediaOperation"),
                                                 QStringLiteral("多媒体操作")));
}

// The menu was created without a parent, so no other object deletes it.
MultimediaActionSelectButton::~MultimediaActionSelectButton()
{
    m_menu->clear();
    delete m_menu;
}

// The button text and the current position stay as they were, so setCurrentIndex has to follow to
// bring them in line with a new menu.
void MultimediaActionSelectButton::setController(const QString &controller)
{
    m_controller = controller;
    if (controller == kKeypadController) {
        FormLooks::clearMenu(m_menu);
        m_menu->addAction(LanguageUtilities::getTranslation(QStringLiteral("Previous"),
                                                            QStringLiteral("上一曲")));
        m_menu->addAction(LanguageUtilities::getTranslation(QStringLiteral("PlayOrPause"),
                                                            QStringLiteral("播放/暂停")));
        m_menu->addAction(
            LanguageUtilities::getTranslation(QStringLiteral("Next"), QStringLiteral("下一曲")));
        m_menu->addAction(
            LanguageUtilities::getTranslation(QStringLiteral("Stop"), QStringLiteral("停止")));
        m_menu->addAction(LanguageUtilities::getTranslation(QStringLiteral("FastForward"),
                                                            QStringLiteral("快进")));
        m_menu->addAction(LanguageUtilities::getTranslation(QStringLiteral("FastBackward"),
                                                            QStringLiteral("快退")));
        // A separator is an action of the menu as well and takes up a position: this one is 6, the
        // next one 10, just where kKeypadPractical holds -1.
        m_menu->addSeparator();
        m_menu->addAction(
            LanguageUtilities::getTranslation(QStringLiteral("Mute"), QStringLiteral("静音")));
        m_menu->addAction(LanguageUtilities::getTranslation(QStringLiteral("IncreaseVolume"),
                                                            QStringLiteral("提高音量")));
        m_menu->addAction(LanguageUtilities::getTranslation(QStringLiteral("LowerVolume"),
                                                            QStringLiteral("降低音量")));
        m_menu->addSeparator();
        m_menu->addAction(
            LanguageUtilities::getTranslation(QStringLiteral("Popup"), QStringLiteral("弹出")));
    } else if (controller == kKnobController) {
        FormLooks::clearMenu(m_menu);
        m_menu->addAction(
            LanguageUtilities::getTranslation(QStringLiteral("Volume"), QStringLiteral("音量")));
        m_menu->addAction(
            LanguageUtilities::getTranslation(QStringLiteral("Play"), QStringLiteral("播放")));
    }
}

// On a keypad, position 8 (IncreaseVolume) gives 7, and the separator at 6 gives 0 instead of its
// -1. The range is checked first because at() throws on a position outside the table.
int MultimediaActionSelectButton::getPracticalMultimediaActionIndex(int menuPosition) const
{
    if (m_controller == kKeypadController) {
        if (menuPosition < 0 || menuPosition >= int(kKeypadPractical.size()))
            return 0;
        return qMax(0, kKeypadPractical.at(size_t(menuPosition)));
    }
    if (m_controller == kKnobController) {
        if (menuPosition < 0 || menuPosition >= int(kKnobPractical.size()))
            return 0;
        return kKnobPractical.at(size_t(menuPosition));
    }
    return 0;
}

// Searches the table in the other direction: on a keypad 7 gives position 8 and 9 gives position
// 11. An index the table does not hold gives 0, the first entry.
int MultimediaActionSelectButton::getMultimediaMenuActionIndex(int practicalIndex) const
{
    if (m_controller == kKeypadController) {
        for (size_t position = 0; position < kKeypadPractical.size(); ++position) {
            if (kKeypadPractical.at(position) == practicalIndex)
                return int(position);
        }
        return 0;
    }
    if (m_controller == kKnobController)
        return practicalIndex == 22 ? 1 : 0;
    return 0;
}

void MultimediaActionSelectButton::setCurrentIndex(int practicalIndex)
{
    // A -1 must not reach the search, which would match it with a separator.
    if (practicalIndex < 0)
        return;
    const int position = getMultimediaMenuActionIndex(practicalIndex);
    const QList<QAction *> entries = m_menu->actions();
    // This is the case while the menu is still empty.
    if (position >= entries.size())
        return;
    m_currentIndex = position;
    setText(entries.at(position)->text());
}

// Changes the text only; the current position, which the next showMenu starts from, stays.
void MultimediaActionSelectButton::setCurrentText(const QString &text)
{
    setText(text);
}

void MultimediaActionSelectButton::showMenu()
{
    QAction *picked = FormLooks::pickBelow(m_menu, this, m_currentIndex, m_checkMark);
    // The pick is compared by its text, so choosing what the button already shows reports nothing.
    if (!picked || picked->text() == text())
        return;
    setText(picked->text());
    // Text and position are both updated before the signal, so a slot that asks the button finds
    // the new choice.
    m_currentIndex = int(m_menu->actions().indexOf(picked));
    emit multimediaActionChanged(getPracticalMultimediaActionIndex(m_currentIndex));
}

// Neither mouse handler calls the base class, so a mouse click does not emit clicked().
void MultimediaActionSelectButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_menu->width() != width())
        m_menu->setMinimumWidth(width());
}

void MultimediaActionSelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        showMenu();
}
