// Soundboard playback and the brightness knobs' display.

#include "mediaplayer/soundboardcontroller.h"
#include "usbmanager/usbmanager.h"
#include "zractioncanvaslabel.h"
#include "zractioncanvaswidget.h"

#include <QJsonArray>

namespace {

const char *const kPlayAudioUUID = "com.vostrel.corvalinth.soundboard.playaudio";

} // namespace

// Plays a sound key directly, or one step of a multi-action key. The index picks that step and is
// ignored for a plain sound key.
void ZRActionCanvasWidget::startAudioPlay(ZRActionCanvasLabel *slot, int index)
{
    if (!slot)
        return;
    const QString uuid = slot->getActionData().UUID;
    QString actionID;
    QJsonObject settings;
    if (uuid == QLatin1String(kPlayAudioUUID)) {
        actionID = slot->getActionData().ActionID;
        settings = slot->getActionData().Settings;
    } else if (uuid == QLatin1String("com.vostrel.corvalinth.multiactions.routine") ||
               uuid == QLatin1String("com.vostrel.corvalinth.multiactions.random")) {
        const QJsonArray items = slot->getMultiActionData();
        // The steps may have changed since the index was chosen, so one outside the list plays
        // nothing.
        if (index < 0 || index >= items.size())
            return;
        const QJsonObject item = items.at(index).toObject();
        // A step of another kind is not played, even though the index is valid.
        if (item.value(QLatin1String("UUID")).toString() != QLatin1String(kPlayAudioUUID))
            return;
        actionID = item.value(QLatin1String("ActionID")).toString();
        settings = item.value(QLatin1String("Settings")).toObject();
    } else {
        return;
    }
    // The controller plays by the settings' play type; it ignores an empty
    // ActionID or path and releases overlapping players once they end.
    m_soundboard->press(actionID, settings);
}

void ZRActionCanvasWidget::adjustAudioPlayVolume(ZRActionCanvasLabel *slot, const QString &actionID,
                                                 double volume)
{
    if (!slot)
        return;
    constexpr int scale = 1000;
    // The controller takes whole steps out of 1000: 0.5 becomes 500, while 1.2 is held at 1000 and
    // -0.1 at 0.
    m_soundboard->setVolume(actionID, qBound(0, qRound(volume * scale), scale), scale);
}

// An empty ActionID means every sound, not none.
void ZRActionCanvasWidget::stopAudioPlay(const QString &actionID)
{
    if (actionID.isEmpty())
        m_soundboard->stopAll();
    else
        m_soundboard->stopAction(actionID);
}

void ZRActionCanvasWidget::startPlaying(const QString &actionID)
{
    showPlayingState(actionID, 1);
}

void ZRActionCanvasWidget::stopPlaying(const QString &actionID)
{
    showPlayingState(actionID, 0);
}

// Shows on the sound's key whether it plays: state 1 from startPlaying, 0 from stopPlaying. Only
// plain sound keys are searched, so a multi-action key with a sound step keeps its state.
void ZRActionCanvasWidget::showPlayingState(const QString &actionID, int state)
{
    if (actionID.isEmpty())
        return;
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        if (slot->getActionData().UUID != QLatin1String(kPlayAudioUUID) ||
            slot->getActionData().ActionID != actionID)
            continue;
        // The key already shows this state, so a repeated signal costs no redraw or transfer.
        if (slot->getState() == state)
            return;
        slot->setState(state);
        slot->updateThisPixmap();
        slot->sendThisPixmap();
        emit slot->tryToUpdateChoosingLabelPixmap();
        return;
    }
}

// Writes the current brightness, such as "40%", as the temporary title of each shown brightness
// knob. Brightness actions on ordinary keys are passed over.
void ZRActionCanvasWidget::onUpdateDeviceBrightnessDisplay()
{
    const int brightness = UsbManager::instance()->getCurrentBrightness();
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        if (slot->getController() != QLatin1String("Knob") ||
            slot->getActionUUID() != QLatin1String("com.vostrel.corvalinth.device.brightness"))
            continue;
        slot->setTmpDisplayString(QStringLiteral("%1%").arg(brightness));
        slot->updateThisPixmap();
        slot->sendThisPixmap();
    }
}
