/*
 * A drop-down button that shows a sound output's description and lets the user pick another. A
 * left-button release runs showMenu, which has updateMenu rebuild the menu from the present
 * outputs and mark the entry equal to the button's text. A pick that differs from that text
 * replaces it and is emitted. The text is the only record of the current choice here:
 * setCurrentDevice and showMenu change it, updateMenu reads it.
 */
#include "audiooutputdeviceselectbutton.h"

#include "formwidgets/formlooks.h"
#include "language/languageutilities.h"
#include "mediaplayer/soundmodule.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

namespace {
// Room beside the button's width for the check mark and longer descriptions.
constexpr int kOutputMenuExtraWidth = 64;
} // namespace

AudioOutputDeviceSelectButton::AudioOutputDeviceSelectButton(QWidget *parent)
    : QPushButton(parent), m_menu(new QMenu), m_checkMark(FormLooks::checkMarkPath())
{
    setStyleSheet(FormLooks::dropDownStyle());
    m_menu->setStyleSheet(FormLooks::menuStyle());
    setToolTip(LanguageUtilities::getTranslation(QStringLiteral("SelectAudioOutputDevice"),
                                                 QStringLiteral("选择音频输出设备")));
}

AudioOutputDeviceSelectButton::~AudioOutputDeviceSelectButton()
{
    // The menu was made without a parent, so Qt does not delete it with the button.
    m_menu->clear();
    delete m_menu;
}

QString AudioOutputDeviceSelectButton::getDefaultAudioOutputDevice()
{
    const SoundModule *module = SoundModule::instance();
    return module ? module->defaultOutput() : QString();
}

bool AudioOutputDeviceSelectButton::hasAudioOutputDevice(const QString &name)
{
    const SoundModule *module = SoundModule::instance();
    return module && (module->defaultOutput() == name || module->outputs().contains(name));
}

void AudioOutputDeviceSelectButton::setCurrentDevice(const QString &name)
{
    // The stored output is not present now (unplugged, or never set): the
    // sound plays on the default output, which is what the button shows, but
    // the stored choice stays until the user picks another output.
    setText(hasAudioOutputDevice(name) ? name : getDefaultAudioOutputDevice());
}

void AudioOutputDeviceSelectButton::updateMenu()
{
    FormLooks::clearMenu(m_menu);
    m_menu->addAction(getDefaultAudioOutputDevice());
    m_menu->addSeparator();
    const SoundModule *module = SoundModule::instance();
    const QStringList outputs = module ? module->outputs() : QStringList();
    for (const QString &output : outputs) {
        // The default output already stands on top and is not repeated: outputs A and B with
        // default B give B, a separator, then A.
        bool listed = false;
        for (QAction *entry : m_menu->actions()) {
            if (!entry->isSeparator() && entry->text() == output) {
                listed = true;
                break;
            }
        }
        if (!listed)
            m_menu->addAction(output);
    }
    // Stays null when no entry has the button's text.
    QAction *current = nullptr;
    for (QAction *entry : FormLooks::pickableEntries(m_menu)) {
        if (entry->text() == text()) {
            current = entry;
            break;
        }
    }
    FormLooks::markEntry(m_menu, current, m_checkMark);
}

void AudioOutputDeviceSelectButton::showMenu()
{
    updateMenu();
    QAction *picked = FormLooks::runBelow(m_menu, this);
    // A closed menu or the output already shown sends no signal.
    if (!picked || picked->text() == text())
        return;
    setText(picked->text());
    emit audioOutputDeviceChanged(picked->text());
}

// The base class is not called, so mouse clicks do not emit clicked().
void AudioOutputDeviceSelectButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The press comes before the release that opens the menu, so the width is set in time: a
    // button 200 wide gives a minimum of 264.
    if (m_menu->width() != width())
        m_menu->setMinimumWidth(width() + kOutputMenuExtraWidth);
}

void AudioOutputDeviceSelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        showMenu();
}
