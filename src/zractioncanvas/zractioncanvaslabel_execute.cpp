/*
 * Turns key presses, releases and knob movements on a slot into effects. A press first goes
 * through a built-in dispatch that emits signals, types text or calls a runner; if that declines
 * the action, the press goes to the plugin as a keyDown, with a keyUp either timed or sent by a
 * separate call. Knob movements have a dispatch of their own and otherwise become dial events.
 * Delayed releases carry a copy of the slot's data from the time of the press, because the slot
 * can be bound to another action before the timer fires.
 */
#include "zractioncanvaslabel.h"

#include "hookmac/simulatedkeyboardevent.h"
#include "usbmanager/usbmanager.h"
#include "utilities/timings.h"
#include "volumecontroller/volumecontroller.h"
#include "winclipboard/winclipboard.h"
#include "zrbuiltinactionrunner.h"
#include "zrpasswordstore.h"
#include "zrsecretclipboard.h"
#include "zrslotpluginlink.h"

#include <QDebug>
#include <QFileInfo>
#include <QTimer>

namespace {

constexpr quint16 kReturnKey = 36;

// Only a real JSON true counts: a missing key, the number 1 or the string "true" all give false.
bool actionSettingsFlag(const QJsonObject &settings, const char *key)
{
    const QJsonValue value = settings.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

} // namespace

// The two flags select the part to carry out: up alone sends just the release, down alone just the
// press, and both together a press followed by a timed release. keyUpDelay is in milliseconds and
// matters only in the last case, and only for an action the plugin handles.
void ZRActionCanvasLabel::performAction(bool down, bool up, int keyUpDelay)
{
    const QString uuid = getActionUUID();
    // Tested before the built-in dispatch, so a slot without an action or with a removed plugin
    // neither runs a built-in nor sends an event.
    if (ZRSlotPluginLink::isPluginRemoved(uuid) || uuid.isEmpty())
        return;
    if (up && !down) {
        keyUp();
        return;
    }
    // A press handled here ends here: no keyDown goes out, so no keyUp may be scheduled for it
    // either.
    if (runBuiltInPress())
        return;
    keyDown();
    if (!up)
        return;
    // The longpress setting replaces the caller's delay instead of adding to it.
    const int delay = actionSettingsFlag(actionData.Settings, "longpress")
                          ? Timings::ms(Timings::LongPressUp)
                          : keyUpDelay;
    scheduleKeyUp(delay);
}

void ZRActionCanvasLabel::scheduleKeyUp(int delay)
{
    // The keyUp belongs to the action that was pressed: when a page, folder or
    // profile change bound another action to the slot in the meantime, it
    // still goes to the pressed one, with what that action had at the press.
    const QString action = getActionUUID();
    // These values are copied now because the getters follow whatever the slot holds when they are
    // called. The label is also the timer's context object, so Qt drops the callback if the label
    // is destroyed first.
    const QString context = getContext();
    const QJsonObject settings = getSettings();
    const int state = getState();
    const bool inMultiAction = isInMultiAction();
    const QString pressedController = controller;
    const int pressedColumn = column;
    const int pressedRow = row;
    // A coarse timer may fire up to 5% early, which would cut a long press short.
    QTimer::singleShot(delay, Qt::PreciseTimer, this,
                       [this, action, context, settings, state, inMultiAction, pressedController,
                        pressedColumn, pressedRow] {
                           // Both must match, since the same action can sit in another place under
                           // another context. If they do, the ordinary keyUp sends the slot's
                           // current settings and state, including changes made since the press.
                           if (getActionUUID() == action && getContext() == context) {
                               keyUp();
                               return;
                           }
                           // The slot now holds something else. If A was pressed and a page change
                           // put B here, A's plugin gets the release with A's context, position
                           // and settings, and B hears nothing.
                           ZRSlotPluginLink::keyUp(action, context, pressedController, settings,
                                                   pressedColumn, pressedRow, state, inMultiAction);
                       });
}

// The press half alone, with the same checks as performAction. No release is scheduled, so a
// plugin gets its keyUp only when performActionKeyUp is called afterwards.
void ZRActionCanvasLabel::performActionKeyDown()
{
    const QString uuid = getActionUUID();
    if (ZRSlotPluginLink::isPluginRemoved(uuid) || uuid.isEmpty())
        return;
    if (!runBuiltInPress())
        keyDown();
}

// The release half has no built-in dispatch: keyUp is sent for whatever action the slot holds,
// whether or not the press was handled as a built-in.
void ZRActionCanvasLabel::performActionKeyUp()
{
    const QString uuid = getActionUUID();
    // The OBS Studio panel hears the release of its keys too.
    if (uuid.startsWith(QLatin1String("com.vostrel.corvalinth.obsstudio.")) &&
        !ZRActionCanvasLabel::isHotkeyActionUUID(uuid))
        emit sigKeyUpForPrivatePluginAction(uuid, getSettings(), false);
    // This check comes after the signal above, so the panel's release does not depend on the
    // plugin link's view of the action.
    if (!ZRSlotPluginLink::isPluginRemoved(uuid) && !uuid.isEmpty())
        keyUp();
}

// Returns true when the press is dealt with, which includes refused and deliberately idle actions,
// and false only when no branch and no runner takes the action. Callers rely on this: false is
// what makes them send keyDown, so a new branch must end in true to keep the press from reaching a
// plugin as well.
bool ZRActionCanvasLabel::runBuiltInPress()
{
    // The dispatch goes by the slot's own action, with the readers' Settings.
    const QString uuid = actionData.UUID;
    const QJsonObject settings = itemAwareSettings();
    // A key whose action lacks what it acts on does nothing (and says why).
    if (ZRBuiltInActionRunner::refuseUnconfigured(uuid, settings))
        return true;
    if (uuid == QLatin1String("com.vostrel.corvalinth.profile.backtoparent")) {
        emit doubleClickedReturnAction(actionData);
        emit sigShowSelectActionTipsWidget();
    } else if (uuid == QLatin1String("com.vostrel.corvalinth.profile.openchild")) {
        emit doubleClickedFolderAction(actionData);
        emit sigShowSelectActionTipsWidget();
    } else if (uuid == QLatin1String("com.vostrel.corvalinth.profile.rotate")) {
        emit sigSwitchProfile(getActionProfileUUID());
    } else if (uuid == QLatin1String("com.vostrel.corvalinth.page.previous")) {
        emit sigPreviousPage();
    } else if (uuid == QLatin1String("com.vostrel.corvalinth.page.next")) {
        emit sigNextPage();
    } else if (uuid == QLatin1String("com.vostrel.corvalinth.page.goto")) {
        emit sigGotoPage(getPageIndex());
    } else if (uuid == QLatin1String("com.vostrel.corvalinth.device.brightness")) {
        // The direction comes from the action's own Settings.
        ZRBuiltInActionRunner::run(uuid, actionData.Settings);
    } else if (isTextActionUUID(uuid)) {
        enterTextAction();
    } else if (uuid == QLatin1String("com.vostrel.corvalinth.soundboard.playaudio")) {
        // Only a regular file is played. A folder at that path and a missing path are logged with
        // different messages, and the press still counts as handled.
        const QFileInfo file(getSoundboardActionFileUrl());
        if (file.exists() && file.isFile())
            emit sigStartAudioPlay(this, -1);
        else if (file.exists())
            qCritical().noquote() << QStringLiteral("无法识别当前音频文件路径！");
        else
            qCritical().noquote() << QStringLiteral("音频文件不存在");
    } else if (uuid == QLatin1String("com.vostrel.corvalinth.soundboard.stopaudioplay")) {
        emit sigStopAudioPlay(QString());
    } else if (uuid == QLatin1String(kMultiActionRoutineUUID)) {
        // The same key starts and stops the routine: a press while it runs stops it, the next one
        // starts it again.
        if (isMultiActionRunning())
            stopPerformMultiAction();
        else
            startPerformMultiAction();
    } else if (uuid == QLatin1String(kMultiActionRandomUUID)) {
        // Recognised; carries nothing out.
    } else if (uuid.startsWith(QLatin1String("com.vostrel.corvalinth.obsstudio.")) &&
               QStringList{QStringLiteral("record"), QStringLiteral("stream"),
                           QStringLiteral("virtualcamera"), QStringLiteral("scene"),
                           QStringLiteral("source"), QStringLiteral("mixeraudio"),
                           QStringLiteral("studiomode"), QStringLiteral("screenshot"),
                           QStringLiteral("transition")}
                   .contains(uuid.mid(int(qstrlen("com.vostrel.corvalinth.obsstudio."))))) {
        // The part of the UUID after the prefix must equal a listed name exactly: a UUID ending in
        // "obsstudio.scene" comes here, while one ending in "obsstudio.scene2" would go on to the
        // runner below.
        emit sigKeyDownForPrivatePluginAction(uuid, getSettings(), false, getContext());
    } else if (uuid == QLatin1String("com.vostrel.corvalinth.youtube.chatmessage")) {
        emit sigSendYouTubeChatMessage(getYouTubeChatMessage());
    } else if (uuid == QLatin1String("com.vostrel.corvalinth.youtube.viewers")) {
        // The runner is asked last, so the branches above take precedence over it. Its own return
        // value decides whether the action is built in at all.
        emit sigGetYouTubeViewersCounts();
    } else if (!ZRBuiltInActionRunner::run(uuid, settings)) {
        return false;
    }
    return true;
}

// Plain text is typed or pasted directly; a password is first fetched by the action's ID and
// handled in the callback.
void ZRActionCanvasLabel::enterTextAction()
{
    // Both options are read before the fetch and captured by value, so the callback uses the
    // choice made at the press even if the slot changes before the password arrives.
    const bool enter = getTextActionIsSendingEnter();
    const bool paste = getTextActionUseCopyAndPaste();
    if (!isPasswordActionUUID(actionData.UUID)) {
        if (paste)
            onCopyPasteTextData(getTextActionText(), enter);
        else
            onSendString(getTextActionText(), enter);
        return;
    }
    // A password comes from the keychain and is pasted as a secret.
    ZRPasswordStore::instance()->fetch(
        getActionID(), this, [this, enter, paste](bool found, const QString &text) {
            if (!found) {
                // The log names the key's location only, and nothing is typed, not even the
                // Return.
                qWarning() << "The password action of key" << location << "has no password";
                return;
            }
            // Typing goes around the clipboard, so the password is put there only when pasting was
            // chosen.
            if (!paste) {
                onSendString(text, enter);
                return;
            }
            // The copy has to come before the paste keystroke, which inserts whatever the
            // clipboard holds at that moment. It goes through copySecret and not through
            // onCopyPasteTextData, which would copy it like ordinary text.
            ZRSecretClipboard::copySecret(text);
            QList<QString> keys = WinClipboard().getPasteCommand();
            SimulatedKeyboardEvent().implementSimulateKeyboardInput(keys, true);
            if (enter)
                SimulatedKeyboardEvent().sendKey(kReturnKey, true);
        });
}

// Copy, paste keystroke, then Return: the order matters, since Return sent earlier would submit
// the field without the text.
void ZRActionCanvasLabel::onCopyPasteTextData(const QString &text, bool sendEnterKey)
{
    WinClipboard clipboard;
    clipboard.copy(text);
    QList<QString> keys = clipboard.getPasteCommand();
    SimulatedKeyboardEvent().implementSimulateKeyboardInput(keys, true);
    if (sendEnterKey)
        SimulatedKeyboardEvent().sendKey(kReturnKey, true);
}

// Enters the text as simulated keystrokes and leaves the clipboard as it is.
void ZRActionCanvasLabel::onSendString(const QString &text, bool sendEnterKey)
{
    SimulatedKeyboardEvent().sendString(text);
    if (sendEnterKey)
        SimulatedKeyboardEvent().sendKey(kReturnKey, true);
}

// ---- Plugin events ----

void ZRActionCanvasLabel::keyDown()
{
    const QString context = getContext();
    ZRSlotPluginLink::keyDown(getActionUUID(), context, controller, getSettings(), column, row,
                              getState(), isInMultiAction());
}

// Reads the slot as it is at the time of the call. A delayed release must therefore confirm that
// the slot still holds the pressed action before using this, as scheduleKeyUp does.
void ZRActionCanvasLabel::keyUp()
{
    const QString context = getContext();
    ZRSlotPluginLink::keyUp(getActionUUID(), context, controller, getSettings(), column, row,
                            getState(), isInMultiAction());
}

void ZRActionCanvasLabel::dialDown()
{
    const QString context = getContext();
    ZRSlotPluginLink::dialDown(getActionUUID(), context, controller, getSettings(), column, row);
}

void ZRActionCanvasLabel::dialUp()
{
    const QString context = getContext();
    ZRSlotPluginLink::dialUp(getActionUUID(), context, controller, getSettings(), column, row);
}

// The sign of ticks gives the direction: performActionKnob passes -1 for a left turn and 1 for a
// right turn.
void ZRActionCanvasLabel::dialRotate(int ticks, bool pressed)
{
    const QString context = getContext();
    ZRSlotPluginLink::dialRotate(getActionUUID(), context, getSettings(), column, row, ticks,
                                 pressed);
}

void ZRActionCanvasLabel::propertyInspectorDidAppear()
{
    const QString context = getContext();
    ZRSlotPluginLink::propertyInspectorDidAppear(getActionUUID(), context);
}

void ZRActionCanvasLabel::propertyInspectorDidDisappear()
{
    const QString context = getContext();
    ZRSlotPluginLink::propertyInspectorDidDisappear(getActionUUID(), context);
}

void ZRActionCanvasLabel::sendToPlugin(const QString &message)
{
    const QString context = getContext();
    ZRSlotPluginLink::sendToPlugin(getActionUUID(), context, message);
}

// Addressed by the property inspector's own context first, with the slot's context second, where
// the plugin events start with the action's UUID.
void ZRActionCanvasLabel::sendToPropertyInspector(const QString &message)
{
    const QString context = getContext();
    ZRSlotPluginLink::sendToPropertyInspector(propertyInspectorContext, context, message);
}

// ---- Knobs ----

void ZRActionCanvasLabel::performActionKnob(KnobActionType kind)
{
    // Slots with another controller type ignore knob input entirely, so a key's action cannot be
    // triggered this way.
    if (controller != QLatin1String("Knob"))
        return;
    const QString uuid = actionData.UUID;
    // Turns change the brightness in steps of 5. A press changes nothing, but the display is still
    // told to update.
    if (uuid == QLatin1String("com.vostrel.corvalinth.device.brightness")) {
        if (kind == KnobTurnRight)
            UsbManager::instance()->increaseBrightness(5);
        else if (kind == KnobTurnLeft)
            UsbManager::instance()->decreaseBrightness(5);
        emit sigUpdateDeviceBrightnessDisplay();
        return;
    }
    if (uuid == QLatin1String("com.vostrel.corvalinth.system.hotkey")) {
        // The hotkey list holds one entry per movement: 0 for a left turn, 1 for a right turn, 2
        // for a press.
        const int entry = kind == KnobPress ? 2 : kind == KnobTurnRight ? 1 : 0;
        QList<quint16> codes = getHotkeyActionValues(entry);
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(codes, false);
        return;
    }
    if (uuid == QLatin1String("com.vostrel.corvalinth.system.multimedia")) {
        const int index = getMultimediaActionIndex();
        // Zero means that no key is sent. With index 22 a right turn gives 176 and a left turn
        // 177; an index other than 0, 18 or 22 leaves the zero, and the movement is swallowed
        // without reaching the plugin.
        quint16 code = 0;
        if (index == 0 || index == 18)
            code = kind == KnobPress ? 173 : kind == KnobTurnRight ? 175 : 174;
        else if (index == 22)
            code = kind == KnobPress ? 179 : kind == KnobTurnRight ? 176 : 177;
        if (code != 0)
            SimulatedKeyboardEvent().sendKey(code, false);
        return;
    }
    if (uuid == QLatin1String("com.vostrel.corvalinth.quickcontrol.microphone")) {
        VolumeController volume;
        // A press toggles mute and turns move the volume in steps of 2; the last branch is the
        // left turn.
        if (kind == KnobPress)
            volume.toggleMicrophoneMute();
        else if (kind == KnobTurnRight)
            volume.increaseMicrophoneVolume(2);
        else
            volume.decreaseMicrophoneVolume(2);
        return;
    }
    // Actions not handled above belong to a plugin and get dial events.
    if (kind == KnobTurnLeft) {
        dialRotate(-1, false);
    } else if (kind == KnobTurnRight) {
        dialRotate(1, false);
    } else {
        // A knob press arrives as a single movement with no release of its own, so dialDown goes
        // out now and the matching dialUp follows from the timer.
        dialDown();
        // Like a key's keyUp, the dialUp goes to the knob action that was pressed.
        const QString action = getActionUUID();
        const QString context = getContext();
        const QJsonObject settings = getSettings();
        const QString pressedController = controller;
        const int pressedColumn = column;
        const int pressedRow = row;
        QTimer::singleShot(
            Timings::ms(Timings::DialUp), Qt::PreciseTimer, this,
            [this, action, context, settings, pressedController, pressedColumn, pressedRow] {
                // Same rule as in scheduleKeyUp: current data if the slot still holds the pressed
                // action in the same context, otherwise the copies taken at the press.
                if (getActionUUID() == action && getContext() == context) {
                    dialUp();
                    return;
                }
                ZRSlotPluginLink::dialUp(action, context, pressedController, settings,
                                         pressedColumn, pressedRow);
            });
    }
}
