// The hotkey recorder: a capture button records the next combination through
// the keyboard hook (switched on only from the click until the combination is
// complete, the button loses the focus or the user moves to another
// application), a picker stores one named key, and the pointer position
// reaches the mouse form while its hook runs.
//
// Key codes are what the user types: they are stored in the action and never
// written to the log.
#include "zrpropertypanelwidget.h"

#include "formwidgets/hotkeyselectbutton.h"
#include "formwidgets/listenhotkeyinputbutton.h"
#include "hookmac/hook.h"
#include "hotkeykeyvaluehandler/hotkeykeyvaluehandler.h"
#include "language/languageutilities.h"
#include "zractioncanvas/zractioncanvaslabel.h"

#include <QDebug>
#include <QJsonArray>

namespace {

constexpr uint IgnoredHookCode = 179;

QJsonObject recorderBlankEntry()
{
    return QJsonObject{{"KeyModifiers", 65536}, {"KeyCmd", false},   {"RKeyCmd", false},
                       {"KeyCtrl", false},      {"RKeyCtrl", false}, {"KeyOption", false},
                       {"RKeyOption", false},   {"KeyShift", false}, {"RKeyShift", false},
                       {"NativeCode", -1},      {"QTKeyCode", -1},   {"VKeyCode", -1}};
}

// Three entries: the stored ones in their places (a stored element that is no
// object becomes an empty one, entries past the third are dropped), blank
// entries where none is stored.
QJsonArray recorderWorkingHotkeys(const QJsonObject &settings)
{
    const QJsonArray stored = settings.value(QLatin1String("Hotkeys")).toArray();
    QJsonArray hotkeys;
    for (int i = 0; i < 3; ++i)
        hotkeys.append(i < stored.size() ? QJsonValue(stored.at(i).toObject())
                                         : QJsonValue(recorderBlankEntry()));
    return hotkeys;
}

// Entry index of the working array, a blank entry overlaid with what is stored.
QJsonObject recorderEntryAt(const QJsonArray &hotkeys, int index)
{
    QJsonObject entry = recorderBlankEntry();
    const QJsonObject stored = hotkeys.at(index).toObject();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        entry.insert(it.key(), it.value());
    return entry;
}

// The flag a modifier code toggles; null for a code that is not a modifier.
const char *recorderModifierFlag(uint code)
{
    switch (code) {
    case 54:
        return "RKeyCmd";
    case 55:
        return "KeyCmd";
    case 56:
        return "KeyShift";
    case 58:
        return "KeyOption";
    case 59:
        return "KeyCtrl";
    case 60:
        return "RKeyShift";
    case 61:
        return "RKeyOption";
    case 62:
        return "RKeyCtrl";
    default:
        return nullptr;
    }
}

QString watchingText()
{
    return LanguageUtilities::getTranslation(QStringLiteral("WatchingForKeyInput"),
                                             QStringLiteral("正在观察按键输入..."));
}

QString idlePromptText()
{
    return LanguageUtilities::getTranslation(QStringLiteral("GetHotkeyToolTips"),
                                             QStringLiteral("点击通过键盘输入进行分配"));
}

} // namespace

void ZRPropertyInspectorWidget::connectHotkeyRecorder()
{
    Hook *hook = Hook::instance();
    connect(hook, &Hook::sendKeyDownValue, this, &ZRPropertyInspectorWidget::getKeyDownValue);
    connect(hook, &Hook::sendFlagsValue, this,
            [this](int code) { getKeyDownValue(static_cast<uint>(code)); });
    connect(hook, &Hook::sendKeyUpValue, this, &ZRPropertyInspectorWidget::getKeyUpValue);
    connect(hook, &Hook::sendMousePressValue, this, &ZRPropertyInspectorWidget::getMousePressValue);
    connect(hook, &Hook::sigApplicationLeft, this,
            &ZRPropertyInspectorWidget::onHotkeyApplicationLeft);
}

void ZRPropertyInspectorWidget::connectHotkeyRow(ListenHotKeyInputButton *capture,
                                                 HotkeySelectButton *picker)
{
    connect(capture, &QPushButton::clicked, this, &ZRPropertyInspectorWidget::listenForKeyInput);
    connect(capture, &ListenHotKeyInputButton::listenHotKeyFocusOut, this,
            &ZRPropertyInspectorWidget::listenForHotKeyFocusOut);
    connect(picker, &HotkeySelectButton::selectHotKey, this, &ZRPropertyInspectorWidget::getHotKey);
}

int ZRPropertyInspectorWidget::hotkeyEntryIndexOf(const QObject *rowButton) const
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot || slot->getController() != QLatin1String("Knob"))
        return 0;
    if (rowButton == rotateCWInputButton || rowButton == rotateCWSelectButton)
        return 1;
    if (rowButton == hotkeyInputButton || rowButton == hotkeySelectButton)
        return 2;
    return 0;
}

void ZRPropertyInspectorWidget::stopHotkeyRecording()
{
    if (!listeningHotkeyButton)
        return;
    listeningHotkeyButton = nullptr;
    Hook *hook = Hook::instance();
    if (hook->isKeyboardHookEnabled())
        hook->disableKeyboardHook();
}

void ZRPropertyInspectorWidget::listenForKeyInput()
{
    auto *button = qobject_cast<ListenHotKeyInputButton *>(sender());
    if (!button) {
        listeningHotkeyButton = nullptr;
        return;
    }
    // The focus first: a capture button that loses it now ends its own
    // recording before this one starts.
    button->setFocus(Qt::OtherFocusReason);
    listeningHotkeyButton = button;
    Hook *hook = Hook::instance();
    if (!hook->isKeyboardHookEnabled())
        hook->enableKeyboardHook();
    if (ZRActionCanvasLabel *slot = shownSlot())
        slot->resetHotkeyActionSettings(hotkeyEntryIndexOf(button));
    button->setDisplayText(watchingText());
}

void ZRPropertyInspectorWidget::getKeyDownValue(uint code)
{
    if (code == IgnoredHookCode)
        return;
    Hook *hook = Hook::instance();
    // A key that reaches no capture button is nobody's: the keyboard goes back.
    if (!listeningHotkeyButton) {
        hook->disableHook();
        return;
    }
    // Keys still on their way when the recording ended (the releases of the
    // modifiers) change nothing.
    if (!hook->isKeyboardHookEnabled())
        return;
    bool complete = false;
    QString display;
    if (ZRActionCanvasLabel *slot = shownSlot()) {
        const int index = hotkeyEntryIndexOf(listeningHotkeyButton);
        QJsonObject settings = slot->getSettings();
        QJsonArray hotkeys = recorderWorkingHotkeys(settings);
        QJsonObject entry = recorderEntryAt(hotkeys, index);
        if (const char *flag = recorderModifierFlag(code)) {
            const QLatin1String name(flag);
            entry.insert(name, !entry.value(name).toBool(false));
        } else {
            entry.insert(QStringLiteral("VKeyCode"), int(code));
            complete = true;
        }
        hotkeys.replace(index, entry);
        settings.insert(QStringLiteral("Coalesce"), true);
        settings.insert(QStringLiteral("Hotkeys"), hotkeys);
        slot->setSettings(settings);
        display = slot->getHotkeyActionDisplayString(index).join(QLatin1Char(' '));
    }
    listeningHotkeyButton->setDisplayText(display.isEmpty() ? watchingText() : display);
    hook->disableMouseHook();
    // Recording ends with the first key that is no modifier.
    if (complete)
        hook->disableHook();
}

void ZRPropertyInspectorWidget::getKeyUpValue(uint) {}

void ZRPropertyInspectorWidget::getMousePressValue(uint code)
{
    if (Hook::instance()->isKeyboardHookEnabled())
        getKeyDownValue(code);
}

void ZRPropertyInspectorWidget::listenForHotKeyFocusOut(Qt::FocusReason reason)
{
    auto *button = qobject_cast<ListenHotKeyInputButton *>(sender());
    // Taking the keyboard for the recording takes it from this window too (on
    // X11 the grab moves the focus away): while the hook holds the keyboard,
    // the window losing it is no reason to stop. A click elsewhere in the
    // window, a tab or a popup still ends the recording, and so does a move to
    // another application, which the hook reports (onHotkeyApplicationLeft).
    if (reason == Qt::ActiveWindowFocusReason && button && button == listeningHotkeyButton &&
        Hook::instance()->isKeyboardHookEnabled())
        return;
    endHotkeyRecording(button);
}

void ZRPropertyInspectorWidget::onHotkeyApplicationLeft()
{
    // The keyboard hook is off already; the mouse hook goes with it, as on a
    // focus loss while recording.
    Hook::instance()->disableHook();
    endHotkeyRecording(listeningHotkeyButton);
}

void ZRPropertyInspectorWidget::endHotkeyRecording(ListenHotKeyInputButton *button)
{
    // A click without a key since shows the prompt again; modifiers recorded
    // so far stay shown and stored.
    if (button && button->toolTip() == watchingText())
        button->setDisplayText(idlePromptText());
    // Another capture button records now: its recording goes on.
    if (button && listeningHotkeyButton && button != listeningHotkeyButton)
        return;
    Hook *hook = Hook::instance();
    if (hook->isKeyboardHookEnabled())
        hook->disableHook();
    listeningHotkeyButton = nullptr;
}

void ZRPropertyInspectorWidget::getHotKey(const QString &key)
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (key.isEmpty() || !slot)
        return;
    // A name the key tables do not know is no key: storing it as code 0 would
    // make the action press the A key.
    const std::optional<quint16> found = HotkeyKeyValueHandler::instance()->findValue(key);
    if (!found) {
        qWarning().noquote()
            << QStringLiteral("Hotkey picker: unknown key name \"%1\" refused").arg(key.left(32));
        return;
    }
    const int index = hotkeyEntryIndexOf(sender());
    ListenHotKeyInputButton *shown = hotkeyInputButton;
    if (slot->getController() == QLatin1String("Knob"))
        shown = index == 0   ? rotateCCWInputButton
                : index == 1 ? rotateCWInputButton
                             : hotkeyInputButton;
    shown->setDisplayText(key);

    const int code = int(*found & 0xFF);
    if (code == slot->getHotkeyActionCode(QStringLiteral("VKeyCode"), index))
        return;
    QJsonObject settings = slot->getSettings();
    QJsonArray hotkeys = recorderWorkingHotkeys(settings);
    QJsonObject entry = recorderEntryAt(hotkeys, index);
    entry.insert(QStringLiteral("VKeyCode"), code);
    hotkeys.replace(index, entry);
    settings.insert(QStringLiteral("Coalesce"), true);
    settings.insert(QStringLiteral("Hotkeys"), hotkeys);
    slot->setSettings(settings);

    slot->setTitle(key);
    if (multiActionMode && multiActionItemRow != -1) {
        emit sigMultiActionItemTitleChanged(key, multiActionItemRow);
        return;
    }
    slot->updateThisPixmap();
    slot->sendThisPixmap();
}
