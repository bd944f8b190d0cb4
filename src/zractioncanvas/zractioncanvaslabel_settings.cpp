/*
 * Reads and writes the JSON settings of a slot's action. Most readers take the object from
 * itemAwareSettings() and pass it through small helpers that replace a missing or wrongly typed
 * value with a fallback; writers change a copy and give it back through setSettings(). Password
 * text is the exception, as it goes to ZRPasswordStore under the ActionID and is taken out of the
 * settings. Hotkeys exist in a flat and a coalesced form, which hotkeyEntry() hides from the code
 * that turns them into display names or key codes.
 */
#include "zractioncanvaslabel.h"

#include "hotkeykeyvaluehandler/hotkeykeyvaluehandler.h"
#include "shareddata/mouseactionsettings.h"
#include "zrpasswordstore.h"

#include <QDebug>

#include <tuple>

namespace {

const QLatin1String kPredefinedHotkeyPrefix("com.vostrel.corvalinth.hotkey");

// The fallback also covers numbers that are not whole: 7 gives 7, while 2.5, the string "7" and a
// missing key all give the fallback.
int settingsInt(const QJsonObject &settings, const char *key, int fallback)
{
    const QJsonValue value = settings.value(QLatin1String(key));
    return value.isDouble() ? value.toInt(fallback) : fallback;
}

// Numbers and strings are not converted: 1 or "true" gives the fallback.
bool settingsBool(const QJsonObject &settings, const char *key, bool fallback)
{
    const QJsonValue value = settings.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

// A missing key and a value that is not a string both read as an empty text, so callers cannot
// tell them apart from a stored empty one.
QString settingsText(const QJsonObject &settings, const char *key)
{
    return settings.value(QLatin1String(key)).toString();
}

// A prefix test, so the whole family of UUIDs matches. The plain hotkey action has "system."
// before "hotkey" and does not.
bool isPredefinedHotkey(const QString &uuid)
{
    return uuid.startsWith(kPredefinedHotkeyPrefix);
}

// The hotkey entry i: an element of "Hotkeys" in the coalesced form, the
// Settings themselves in the flat form; empty (no entry) for an index outside
// the coalesced array.
bool hotkeyEntry(const QJsonObject &settings, int index, QJsonObject &entry)
{
    // With three entries the indexes 0 to 2 succeed and 3 fails. In the flat form the index is not
    // looked at, so every index gives the same hotkey.
    if (settings.value(QLatin1String("Coalesce")).toBool(false)) {
        const QJsonArray hotkeys = settings.value(QLatin1String("Hotkeys")).toArray();
        if (index < 0 || index >= hotkeys.size())
            return false;
        entry = hotkeys.at(index).toObject();
        return true;
    }
    entry = settings;
    return true;
}

// An entry with no modifier pressed and no key: the value -1 in VKeyCode is what the readers below
// take as "no key".
QJsonObject emptyHotkeyEntry()
{
    QJsonObject entry;
    entry.insert(QStringLiteral("KeyModifiers"), 65536);
    for (const char *key : {"KeyCmd", "RKeyCmd", "KeyCtrl", "RKeyCtrl", "KeyOption", "RKeyOption",
                            "KeyShift", "RKeyShift"})
        entry.insert(QLatin1String(key), false);
    entry.insert(QStringLiteral("NativeCode"), -1);
    entry.insert(QStringLiteral("QTKeyCode"), -1);
    entry.insert(QStringLiteral("VKeyCode"), -1);
    return entry;
}

// Predefined hotkeys keep their values under suffixed names: "KeyCmd" becomes "KeyCmd_Mac". Both
// modifiers and key codes must go through here, or a predefined hotkey reads as empty.
QString hotkeyKeyName(const char *key, bool predefined)
{
    QString name = QLatin1String(key);
    if (predefined)
        name += QLatin1String("_Mac");
    return name;
}

} // namespace

// ---- Action kinds ----

bool ZRActionCanvasLabel::isPasswordActionUUID(const QString &uuid)
{
    return uuid == QLatin1String("com.vostrel.corvalinth.system.password") ||
           uuid == QLatin1String("com.vostrel.corvalinth.hardware.system.password");
}

// Passwords count as text too, so code that treats them differently has to ask
// isPasswordActionUUID() as well.
bool ZRActionCanvasLabel::isTextActionUUID(const QString &uuid)
{
    return uuid == QLatin1String("com.vostrel.corvalinth.system.text") ||
           uuid == QLatin1String("com.vostrel.corvalinth.hardware.system.text") ||
           isPasswordActionUUID(uuid);
}

// The two OBS shortcut actions are listed by their full UUID because they carry a hotkey although
// their prefix is not a hotkey one.
bool ZRActionCanvasLabel::isHotkeyActionUUID(const QString &uuid)
{
    return uuid == QLatin1String("com.vostrel.corvalinth.system.hotkey") ||
           uuid == QLatin1String("com.vostrel.corvalinth.hardware.system.hotkey") ||
           isPredefinedHotkey(uuid) ||
           uuid == QLatin1String("com.vostrel.corvalinth.obsstudio.shortcutup") ||
           uuid == QLatin1String("com.vostrel.corvalinth.obsstudio.shortcutdn");
}

// ---- Readers ----

int ZRActionCanvasLabel::getDeviceBrightnessActionIndex() const
{
    return settingsInt(itemAwareSettings(), "actionIdx", 0);
}

QString ZRActionCanvasLabel::getWebActionUrl() const
{
    return settingsText(itemAwareSettings(), "path");
}

// Opening in the browser is the default, so only a stored false turns it off.
bool ZRActionCanvasLabel::getWebActionIsOpenInBrowser() const
{
    return settingsBool(itemAwareSettings(), "openInBrowser", true);
}

QString ZRActionCanvasLabel::getOpenActionUrl() const
{
    return settingsText(itemAwareSettings(), "path");
}

QString ZRActionCanvasLabel::getTextActionText() const
{
    return settingsText(itemAwareSettings(), "pastedText");
}

bool ZRActionCanvasLabel::getTextActionIsSendingEnter() const
{
    return settingsBool(itemAwareSettings(), "isSendingEnter", false);
}

bool ZRActionCanvasLabel::getTextActionUseCopyAndPaste() const
{
    return settingsBool(itemAwareSettings(), "useCopyAndPaste", false);
}

int ZRActionCanvasLabel::getMultimediaActionIndex() const
{
    return settingsInt(itemAwareSettings(), "actionIdx", 0);
}

// Index 0 is a valid stored value, so -1 tells that no event was chosen; the button index below
// works the same way.
int ZRActionCanvasLabel::getMouseEventActionEventIndex() const
{
    return settingsInt(itemAwareSettings(), "mouseEventIndex", -1);
}

int ZRActionCanvasLabel::getMouseEventActionButtonIndex() const
{
    return settingsInt(itemAwareSettings(), "mouseButtonIndex", -1);
}

// A coordinate that was not stored reads as kMouseActionEmptyCoordinate rather than 0, which could
// be a real position. The same holds for Y.
int ZRActionCanvasLabel::getMouseEventActionXCoordinate() const
{
    return settingsInt(itemAwareSettings(), "xCoordinate", kMouseActionEmptyCoordinate);
}

int ZRActionCanvasLabel::getMouseEventActionYCoordinate() const
{
    return settingsInt(itemAwareSettings(), "yCoordinate", kMouseActionEmptyCoordinate);
}

int ZRActionCanvasLabel::getMouseEventActionAmountOfWheelMovement() const
{
    return settingsInt(itemAwareSettings(), "amountOfWheelMovement", 0);
}

int ZRActionCanvasLabel::getSoundboardActionType() const
{
    return settingsInt(itemAwareSettings(), "actionType", 0);
}

QString ZRActionCanvasLabel::getSoundboardActionOutputType() const
{
    return settingsText(itemAwareSettings(), "outputType");
}

QString ZRActionCanvasLabel::getSoundboardActionFileUrl() const
{
    return settingsText(itemAwareSettings(), "path");
}

// A volume that was not stored, or not as a whole number, reads as 50.
int ZRActionCanvasLabel::getSoundboardActionVolume() const
{
    return settingsInt(itemAwareSettings(), "volume", 50);
}

int ZRActionCanvasLabel::getvMixShortcutActionIndex() const
{
    return settingsInt(itemAwareSettings(), "shortcutIdx", 0);
}

QString ZRActionCanvasLabel::getYouTubeChatMessage() const
{
    return settingsText(itemAwareSettings(), "chatmessage");
}

QString ZRActionCanvasLabel::getNetworkIPAddress() const
{
    return settingsText(itemAwareSettings(), "networkIP");
}

QString ZRActionCanvasLabel::getNetworkPort() const
{
    return settingsText(itemAwareSettings(), "networkPort");
}

QString ZRActionCanvasLabel::getNetworkPacket() const
{
    return settingsText(itemAwareSettings(), "networkPacket");
}

// Takes the action's own Settings, unlike the readers above, which go through itemAwareSettings().
QString ZRActionCanvasLabel::getActionProfileUUID() const
{
    return settingsText(actionData.Settings, "ProfileUUID");
}

void ZRActionCanvasLabel::setActionProfileUUID(const QString &uuid)
{
    QJsonObject settings = itemAwareSettings();
    // An unchanged value is not stored again. The contains() test matters for an empty uuid: a
    // missing key also reads as empty, and without the test the key would not be written.
    if (settings.value(QLatin1String("ProfileUUID")).toString() == uuid &&
        settings.contains(QLatin1String("ProfileUUID")))
        return;
    settings.insert(QStringLiteral("ProfileUUID"), uuid);
    setSettings(settings);
}

int ZRActionCanvasLabel::getPageIndex() const
{
    // Two different defaults: no PageIndex at all gives 1, while one that is present but not a
    // whole number gives 0.
    if (!actionData.Settings.contains(QLatin1String("PageIndex")))
        return 1;
    return settingsInt(actionData.Settings, "PageIndex", 0);
}

void ZRActionCanvasLabel::setPageIndex(int page)
{
    QJsonObject settings = itemAwareSettings();
    settings.insert(QStringLiteral("PageIndex"), page);
    setSettings(settings);
}

// ---- Password text ----

void ZRActionCanvasLabel::setPasswordActionText(const QString &text)
{
    if (!isPasswordActionUUID(getActionUUID()))
        return;
    // The ActionID is the key under which the store keeps the text, so one has to exist before
    // anything is stored. It is read again afterwards, as getContext() is called just for its side
    // effect.
    if (getActionID().isEmpty())
        std::ignore = getContext(); // makes and stores an ActionID first
    const QString actionID = getActionID();
    if (actionID.isEmpty()) {
        qWarning() << "A password needs an action with an ActionID";
        return;
    }
    ZRPasswordStore::instance()->store(actionID, text);
    // A text that still lies in the settings would stay readable there as plain text, so the key
    // is removed once the store has been given the password. Settings without it are not written
    // again.
    QJsonObject settings = itemAwareSettings();
    if (settings.contains(QLatin1String("pastedText"))) {
        settings.remove(QStringLiteral("pastedText"));
        setSettings(settings);
    }
}

// ---- Hotkeys ----

void ZRActionCanvasLabel::resetHotkeyActionSettings(int index)
{
    QJsonObject settings = itemAwareSettings();
    // Without this flag hotkeyEntry() would read the flat keys and pass over the array written
    // below.
    settings.insert(QStringLiteral("Coalesce"), true);
    QJsonArray hotkeys{emptyHotkeyEntry(), emptyHotkeyEntry(), emptyHotkeyEntry()};
    if (controller == QLatin1String("Knob")) {
        const QJsonArray old = settings.value(QLatin1String("Hotkeys")).toArray();
        // Old entries beyond the third are dropped and missing ones stay empty: two old entries
        // and index 1 give the old first entry followed by two empty ones. An index outside 0 to 2
        // empties none of them.
        for (qsizetype i = 0; i < old.size() && i < 3; ++i)
            hotkeys.replace(i, old.at(i));
        if (index >= 0 && index < 3)
            hotkeys.replace(index, emptyHotkeyEntry());
    }
    settings.insert(QStringLiteral("Hotkeys"), hotkeys);
    setSettings(settings);
}

// Works on the settings passed in, so it serves an item of a multi-action as well as the slot
// itself. The key is the full stored name, including the suffix of a predefined hotkey.
bool ZRActionCanvasLabel::getMultiactionItemHotkeyActionModifierKey(const QJsonObject &settings,
                                                                    const QString &key, int index)
{
    QJsonObject entry;
    if (!hotkeyEntry(settings, index, entry))
        return false;
    return entry.value(key).toBool(false);
}

// The result is -1 when the entry is missing, the key is missing or the value is not a whole
// number.
int ZRActionCanvasLabel::getMultiactionItemHotkeyActionCode(const QJsonObject &settings,
                                                            const QString &key, int index)
{
    QJsonObject entry;
    if (!hotkeyEntry(settings, index, entry))
        return -1;
    return entry.value(key).toInt(-1);
}

bool ZRActionCanvasLabel::getHotkeyActionModifierKey(const QString &key, int index) const
{
    return getMultiactionItemHotkeyActionModifierKey(itemAwareSettings(), key, index);
}

int ZRActionCanvasLabel::getHotkeyActionCode(const QString &key, int index) const
{
    return getMultiactionItemHotkeyActionCode(itemAwareSettings(), key, index);
}

// Read from the top level of the settings, not from an entry of "Hotkeys".
int ZRActionCanvasLabel::getHotkeyActionKeyModifiers() const
{
    const char *key = isPredefinedHotkey(getActionUUID()) ? "KeyModifiers_Mac" : "KeyModifiers";
    return itemAwareSettings().value(QLatin1String(key)).toInt(65536);
}

QStringList ZRActionCanvasLabel::getHotkeyActionDisplayString(int index) const
{
    const bool predefined = isPredefinedHotkey(getActionUUID());
    // A predefined hotkey is read at entry 0, whatever index the caller asks for.
    const int entry = predefined ? 0 : index;
    const QJsonObject settings = itemAwareSettings();
    // The names of the keys the flags press on this desktop: the command
    // flags are the Ctrl keys, the control flags the Super keys.
    static const std::pair<const char *, const char *> glyphs[] = {
        {"KeyCmd", "LCtrl"},    {"RKeyCmd", "RCtrl"},    {"KeyCtrl", "LSuper"},
        {"RKeyCtrl", "RSuper"}, {"KeyOption", "LAlt"},   {"RKeyOption", "RAlt"},
        {"KeyShift", "LShift"}, {"RKeyShift", "RShift"},
    };
    QStringList list;
    // The table order is the display order. With KeyShift and KeyCmd set the list begins "LCtrl",
    // "LShift", and the name of the main key comes last.
    for (const auto &[key, glyph] : glyphs) {
        if (getMultiactionItemHotkeyActionModifierKey(settings, hotkeyKeyName(key, predefined),
                                                      entry))
            list.append(QString::fromUtf8(glyph));
    }
    const int code =
        getMultiactionItemHotkeyActionCode(settings, hotkeyKeyName("VKeyCode", predefined), entry);
    // The test has to come before the cast, since quint16(-1) would be 65535 and pass for a key
    // code. A key without a display name is left out of the list.
    if (code != -1) {
        const QString text = HotkeyKeyValueHandler::instance()->getKey_Show(quint16(code));
        if (!text.isEmpty())
            list.append(text);
    }
    return list;
}

QList<quint16> ZRActionCanvasLabel::getHotkeyActionValues(int index) const
{
    return getHotkeyActionValues(getActionUUID(), itemAwareSettings(), index);
}

QList<quint16> ZRActionCanvasLabel::getHotkeyActionValues(const QString &actionUUID,
                                                          const QJsonObject &settings, int index)
{
    const bool predefined = isPredefinedHotkey(actionUUID);
    // These symbols are lookup keys for getValue_Show(), not the names shown to the user, so they
    // cannot be swapped for the names used in getHotkeyActionDisplayString().
    static const std::pair<const char *, const char *> glyphs[] = {
        {"KeyCmd", "⌘"},   {"RKeyCmd", "R⌘"},   {"KeyCtrl", "⌃"},   {"RKeyCtrl", "R⌃"},
        {"KeyShift", "⇧"}, {"RKeyShift", "R⇧"}, {"KeyOption", "⌥"}, {"RKeyOption", "R⌥"},
    };
    QList<quint16> codes;
    for (const auto &[key, glyph] : glyphs) {
        if (getMultiactionItemHotkeyActionModifierKey(settings, hotkeyKeyName(key, predefined),
                                                      index))
            codes.append(
                HotkeyKeyValueHandler::instance()->getValue_Show(QString::fromUtf8(glyph)));
    }
    // The main key is appended after the modifiers. A hotkey with modifiers only gives just their
    // codes, and an empty entry gives an empty list.
    const int code =
        getMultiactionItemHotkeyActionCode(settings, hotkeyKeyName("VKeyCode", predefined), index);
    if (code != -1)
        codes.append(quint16(code));
    return codes;
}

void ZRActionCanvasLabel::setYouTubeViewersCounts(const QString &count)
{
    if (getActionUUID() != QLatin1String("com.vostrel.corvalinth.youtube.viewers"))
        return;
    // The count is kept in tmpDisplayString and not written to the settings; an empty count is
    // shown as "0".
    tmpDisplayString = count.isEmpty() ? QStringLiteral("0") : count;
    updateThisPixmap();
    sendThisPixmap();
    emit tryToUpdateChoosingLabelPixmap();
}
