/*
 * A drop-down button for four fixed play types, each known by its position in the menu. The
 * constructor's order of adding gives them the indexes 0 to 3. setCurrentIndex shows one without a
 * signal, while showMenu, run on a left-button release, marks the current one and emits the index
 * of a different pick. Both keep m_currentIndex and the text in step; setCurrentText changes the
 * text alone.
 */
#include "audioplaytypeselectbutton.h"

#include "formwidgets/formlooks.h"
#include "language/languageutilities.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

AudioPlayTypeSelectButton::AudioPlayTypeSelectButton(QWidget *parent)
    : QPushButton(parent), m_menu(new QMenu), m_checkMark(FormLooks::checkMarkPath())
{
    setStyleSheet(FormLooks::dropDownStyle());
    m_menu->setStyleSheet(FormLooks::menuStyle());
    setToolTip(LanguageUtilities::getTranslation(QStringLiteral("SelectAudioPlaybackType"),
                                                 QStringLiteral("选择音频播放类型")));
    // The order is part of the stored setting: an entry added before the third would give a saved
    // 2 another meaning.
    m_menu->addAction(LanguageUtilities::getTranslation(QStringLiteral("PlayOrStop"),
                                                        QStringLiteral("播放/停止")));
    m_menu->addAction(LanguageUtilities::getTranslation(QStringLiteral("PlayOrOverlap"),
                                                        QStringLiteral("播放/重叠")));
    m_menu->addAction(LanguageUtilities::getTranslation(QStringLiteral("PlayOrReplay"),
                                                        QStringLiteral("播放/重启")));
    m_menu->addAction(LanguageUtilities::getTranslation(QStringLiteral("LoopOrStop"),
                                                        QStringLiteral("循环/停止")));
}

AudioPlayTypeSelectButton::~AudioPlayTypeSelectButton()
{
    // The menu has no parent and must be deleted here.
    m_menu->clear();
    delete m_menu;
}

void AudioPlayTypeSelectButton::setCurrentIndex(int index)
{
    const QList<QAction *> entries = m_menu->actions();
    // An index outside the menu leaves both the index and the text as they were.
    if (index < 0 || index >= entries.size())
        return;
    m_currentIndex = index;
    setText(entries.at(index)->text());
}

void AudioPlayTypeSelectButton::setCurrentText(const QString &text)
{
    setText(text);
}

void AudioPlayTypeSelectButton::showMenu()
{
    // value() gives null for a position that does not exist, where at() would assert.
    FormLooks::markEntry(m_menu, m_menu->actions().value(m_currentIndex), m_checkMark);
    QAction *picked = FormLooks::runBelow(m_menu, this);
    // Compared by text, so picking the entry already shown emits nothing.
    if (!picked || picked->text() == text())
        return;
    setText(picked->text());
    m_currentIndex = int(m_menu->actions().indexOf(picked));
    emit audioPlayTypeChanged(m_currentIndex);
}

void AudioPlayTypeSelectButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_menu->width() != width())
        m_menu->setMinimumWidth(width());
}

void AudioPlayTypeSelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        showMenu();
}
