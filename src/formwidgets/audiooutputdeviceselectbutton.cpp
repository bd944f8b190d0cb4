#include "audiooutputdeviceselectbutton.h"

#include "formwidgets/formlooks.h"
#include "language/languageutilities.h"

#include <QAction>
#include <QMediaDevices>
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
    m_menu->clear();
    delete m_menu;
}

QAudioDevice AudioOutputDeviceSelectButton::getDefaultAudioOutputDevice()
{
    return QMediaDevices::defaultAudioOutput();
}

QAudioDevice AudioOutputDeviceSelectButton::findAudioOutputDeviceByName(const QString &name)
{
    const QAudioDevice defaultOutput = getDefaultAudioOutputDevice();
    if (!defaultOutput.isNull() && defaultOutput.description() == name)
        return defaultOutput;
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    for (const QAudioDevice &output : outputs) {
        if (output.description() == name)
            return output;
    }
    return QAudioDevice();
}

void AudioOutputDeviceSelectButton::setCurrentDevice(const QString &name)
{
    QAudioDevice device = findAudioOutputDeviceByName(name);
    if (device.isNull()) {
        // The stored output is not present now (unplugged, or never set): the
        // sound plays on the default output, which is what the button shows,
        // but the stored choice stays until the user picks another output.
        device = getDefaultAudioOutputDevice();
    }
    setText(device.description());
}

void AudioOutputDeviceSelectButton::updateMenu()
{
    FormLooks::clearMenu(m_menu);
    m_menu->addAction(getDefaultAudioOutputDevice().description());
    m_menu->addSeparator();
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    for (const QAudioDevice &output : outputs) {
        bool listed = false;
        for (QAction *entry : m_menu->actions()) {
            if (!entry->isSeparator() && entry->text() == output.description()) {
                listed = true;
                break;
            }
        }
        if (!listed)
            m_menu->addAction(output.description());
    }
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
    if (!picked || picked->text() == text())
        return;
    setText(picked->text());
    emit audioOutputDeviceChanged(findAudioOutputDeviceByName(picked->text()));
}

void AudioOutputDeviceSelectButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_menu->width() != width())
        m_menu->setMinimumWidth(width() + kOutputMenuExtraWidth);
}

void AudioOutputDeviceSelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        showMenu();
}
