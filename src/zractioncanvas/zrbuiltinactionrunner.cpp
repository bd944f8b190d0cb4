/*
 * Carries out the application's own actions, given just a UUID and the settings, without needing a
 * key. run first refuses settings that can't lead to anything, then tries the actions one by one
 * and leaves the rest to a table of system operations. Its result tells whether the UUID was dealt
 * with, not whether something happened: a refused action counts as dealt with, and false means the
 * UUID is unknown here. What is not configured is logged once per combination of action and
 * settings, in a set shared by all calls.
 */
#include "zrbuiltinactionrunner.h"

#include "hookmac/simulatedkeyboardevent.h"
#include "hookmac/simulatedmouseevent.h"
#include "shareddata/mouseactionsettings.h"
#include "touchbarcontrol/touchbarcontrol.h"
#include "usbmanager/usbmanager.h"
#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"
#include "zractioncanvaslabel.h"

#include <QDebug>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {

// Only a whole JSON number is accepted: the string "5" and the number 2.5 both give the fallback,
// as does a missing key.
int builtInSettingsInt(const QJsonObject &settings, const char *key, int fallback)
{
    const QJsonValue value = settings.value(QLatin1String(key));
    return value.isDouble() ? value.toInt(fallback) : fallback;
}

using SystemOperation = void (TouchBarControl::*)();

// Links the tail of an action's UUID to the TouchBarControl method that performs it.
struct SystemActionRow
{
    const char *name;
    SystemOperation operation;
};

// "com.vostrel.corvalinth.touchbar." followed by the name, in the order tested;
// the rows without an operation are answered by runDesktopCounterpart.
const SystemActionRow kSystemActions[] = {
    {"dispatchcenter", nullptr},
    {"focusonsearch", &TouchBarControl::focusOnSearch},
    {"siri", nullptr},
    {"notificationcenter", &TouchBarControl::notificationCenter},
    {"dndmode", &TouchBarControl::doNotDisturbMode},
    {"screenshot", nullptr},
    {"dictation", nullptr},
    {"inputmethod", &TouchBarControl::inputMethod},
    {"launchpad", nullptr},
    {"showdesktop", &TouchBarControl::showDesktop},
    {"desktopsaver", &TouchBarControl::desktopSaver},
    {"screenlock", &TouchBarControl::screenLock},
    {"sleep", &TouchBarControl::sleep},
    {"increasescreenbrightness", &TouchBarControl::increaseScreenBrightness},
    {"decreasescreenbrightness", &TouchBarControl::decreaseScreenBrightness},
    {"previoustrack", &TouchBarControl::previousTrack},
    {"fastrewind", &TouchBarControl::fastRewind},
    {"playpause", &TouchBarControl::playpause},
    {"fastforward", &TouchBarControl::fastForward},
    {"nexttrack", &TouchBarControl::nextTrack},
    {"volumeup", &TouchBarControl::volumeUp},
    {"volumedown", &TouchBarControl::volumeDown},
    {"mute", &TouchBarControl::mute},
};

} // namespace

// Returns the reason for the log, or an empty string when the action can run. Actions without a
// rule here pass.
QString ZRBuiltInActionRunner::missingSetting(const QString &uuid, const QJsonObject &settings)
{
    // A value that isn't a string reads as empty, so it counts as blank, just like one made of
    // spaces.
    const auto blank = [&settings](const char *key) {
        return settings.value(QLatin1String(key)).toString().trimmed().isEmpty();
    };
    if (uuid == QLatin1String("com.vostrel.corvalinth.system.website") && blank("path"))
        return QStringLiteral("the web site key has no address");
    if (uuid == QLatin1String("com.vostrel.corvalinth.system.open") && blank("path"))
        return QStringLiteral("the open key names no file, folder or program");
    if (uuid == QLatin1String("com.vostrel.corvalinth.profile.rotate") && blank("ProfileUUID"))
        return QStringLiteral("the switch scene key names no scene");
    // Not trimmed, unlike the paths above: a text of spaces is something to type. Password keys
    // aren't reported here.
    if (ZRActionCanvasLabel::isTextActionUUID(uuid) &&
        !ZRActionCanvasLabel::isPasswordActionUUID(uuid) &&
        settings.value(QLatin1String("pastedText")).toString().isEmpty())
        return QStringLiteral("the text key has no text");
    // Asks the same function that run uses to get the codes, so a hotkey that passes has at least
    // one code to send.
    if (ZRActionCanvasLabel::isHotkeyActionUUID(uuid) &&
        ZRActionCanvasLabel::getHotkeyActionValues(uuid, settings, 0).isEmpty())
        return QStringLiteral("the hotkey key has no key combination");
    if (uuid == QLatin1String("com.vostrel.corvalinth.mouse.event")) {
        const int event = builtInSettingsInt(settings, "mouseEventIndex", -1);
        const int button = builtInSettingsInt(settings, "mouseButtonIndex", -1);
        // Event 2 moves the pointer and needs no button: event 2 with button -1 passes, event 0
        // with button -1 is refused.
        if (event < 0 || event > 3 || (event != 2 && button < 0))
            return QStringLiteral("the mouse event key has no mouse event");
    }
    return QString();
}

// Returns true on each refused call, but logs a given action with given settings just the first
// time, so repeated presses don't fill the log.
bool ZRBuiltInActionRunner::refuseUnconfigured(const QString &uuid, const QJsonObject &settings)
{
    const QString reason = missingSetting(uuid, settings);
    if (reason.isEmpty())
        return false;
    // Both statics last as long as the program and are shared by all callers, so the set is read
    // and changed only under the lock.
    static QMutex loggedLock;
    static QSet<QString> logged;
    // The settings are part of the key: once they are edited but still incomplete, the warning
    // appears again.
    const QString key = uuid + QLatin1Char('\n') +
                        QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
    QMutexLocker locker(&loggedLock);
    if (!logged.contains(key)) {
        logged.insert(key);
        qWarning().noquote() << QStringLiteral("Nothing done: %1 (%2).").arg(reason, uuid);
    }
    return true;
}

// Index 0 gives 177 and index 6 gives 174. Outside that range the result is 0, which run takes as
// no key to send.
quint16 ZRBuiltInActionRunner::multimediaKeyCode(int index)
{
    static const quint16 codes[] = {177, 179, 176, 178, 173, 175, 174};
    if (index < 0 || index > 6)
        return 0;
    return codes[index];
}

// Event 0 clicks, 1 double-clicks, 2 moves the pointer and 3 turns the wheel. For the wheel, the
// button number selects the direction: 0 vertical, 1 horizontal.
void ZRBuiltInActionRunner::mouseEvent(int event, int button, int x, int y, int amount)
{
    SimulatedMouseEvent mouse;
    // Tested before the number is cast to a MouseButton, so only 0 to 5 are ever cast.
    const bool knownButton = button >= 0 && button <= 5;
    // A position only when both fields hold a number; any number is one.
    const bool positioned = x != kMouseActionEmptyCoordinate && y != kMouseActionEmptyCoordinate;
    switch (event) {
    case 0:
    case 1:
        if (!knownButton)
            break;
        // With x = 0 and y = 0 the click goes to that point; with x = 10 and y empty it is made
        // without a position. The last argument of clickAt asks for a double click.
        if (positioned)
            mouse.clickAt(SimulatedMouseEvent::MouseButton(button), QPoint(x, y), event == 1);
        else if (event == 0)
            mouse.simulateMouseClick(SimulatedMouseEvent::MouseButton(button), -1, -1);
        else
            mouse.simulateMouseDoubleClick(SimulatedMouseEvent::MouseButton(button), -1, -1);
        break;
    case 2:
        // A move with one of the fields empty has no destination and does nothing.
        if (positioned)
            mouse.moveTo(QPoint(x, y));
        break;
    case 3:
        if (button == 0)
            mouse.simulateMouseWheelMovement(SimulatedMouseEvent::VerticalWheel, amount);
        else if (button == 1)
            mouse.simulateMouseWheelMovement(SimulatedMouseEvent::HorizontalWheel, amount);
        break;
    default:
        break;
    }
}

// Returns false for a UUID outside this family and for an unknown name within it, so the caller
// learns that nothing took the action.
bool ZRBuiltInActionRunner::runSystemAction(const QString &actionUUID)
{
    static const QLatin1String prefix("com.vostrel.corvalinth.touchbar.");
    if (!actionUUID.startsWith(prefix))
        return false;
    // A view into the UUID, without a copy: "com.vostrel.corvalinth.touchbar.mute" leaves "mute".
    // The whole name has to match a row.
    const QStringView name = QStringView(actionUUID).mid(prefix.size());
    for (const SystemActionRow &row : kSystemActions) {
        if (name != QLatin1String(row.name))
            continue;
        TouchBarControl control;
        if (row.operation)
            (control.*row.operation)();
        else
            runDesktopCounterpart(name.toString());
        return true;
    }
    return false;
}

// Tries the desktop's own tool where there is one. The notice appears only when that reports
// failure or the action has no tool at all; "dispatchcenter" ends in the last branch.
void ZRBuiltInActionRunner::runDesktopCounterpart(const QString &name)
{
    // Launchpad and the screenshot tool have counterparts on most desktops;
    // Siri, Dictation and Mission Control have none on Linux.
    TouchBarControl control;
    QString shown;
    if (name == QLatin1String("launchpad")) {
        if (control.launchpad())
            return;
        shown = QStringLiteral("Launchpad");
    } else if (name == QLatin1String("screenshot")) {
        if (control.screenshot())
            return;
        shown = QStringLiteral("Screenshot");
    } else if (name == QLatin1String("siri")) {
        shown = QStringLiteral("Siri");
    } else if (name == QLatin1String("dictation")) {
        shown = QStringLiteral("Dictation");
    } else {
        shown = QStringLiteral("Mission Control");
    }
    // A press during a stream must not put a box in front of it: the notice
    // is logged and passed to the tray.
    CustomMessageBox::showPassingNotice(
        LanguageUtilities::getTranslation(QStringLiteral("NoDesktopCounterpart"),
                                          QStringLiteral("“%1”在此桌面上没有对应的功能。"))
            .arg(shown));
}

// True means that the UUID was dealt with, even if nothing was done.
bool ZRBuiltInActionRunner::run(const QString &uuid, const QJsonObject &settings)
{
    // Comes first, so the branches below can count on a non-blank path, at least one hotkey code
    // and a known mouse event.
    if (refuseUnconfigured(uuid, settings))
        return true;
    if (uuid == QLatin1String("com.vostrel.corvalinth.device.brightness")) {
        // A missing index counts as 0 and raises the brightness by 5. Values other than 0 and 1
        // change nothing, yet the action still counts as handled.
        const int index = builtInSettingsInt(settings, "actionIdx", 0);
        if (index == 0)
            UsbManager::instance()->increaseBrightness(5);
        else if (index == 1)
            UsbManager::instance()->decreaseBrightness(5);
        return true;
    }
    if (uuid == QLatin1String("com.vostrel.corvalinth.system.website")) {
        QString address = settings.value(QLatin1String("path")).toString();
        const QJsonValue inBrowser = settings.value(QLatin1String("openInBrowser"));
        // Only an explicit false sends the request without a browser; a missing or non-boolean
        // value opens the address in one.
        if (!inBrowser.isBool() || inBrowser.toBool())
            Utilities::openWebUrl(address);
        else
            Utilities::sendHttpReqult(address, 2);
        return true;
    }
    if (ZRActionCanvasLabel::isHotkeyActionUUID(uuid)) {
        QList<quint16> codes = ZRActionCanvasLabel::getHotkeyActionValues(uuid, settings, 0);
        const bool fast = uuid == QLatin1String("com.vostrel.corvalinth.hardware.system.hotkey");
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(codes, fast);
        return true;
    }
    if (uuid == QLatin1String("com.vostrel.corvalinth.system.open")) {
        Utilities::openFile(settings.value(QLatin1String("path")).toString());
        return true;
    }
    if (uuid == QLatin1String("com.vostrel.corvalinth.system.multimedia")) {
        const quint16 code = multimediaKeyCode(builtInSettingsInt(settings, "actionIdx", 0));
        if (code != 0)
            SimulatedKeyboardEvent().sendKey(code, false);
        return true;
    }
    if (uuid == QLatin1String("com.vostrel.corvalinth.mouse.event")) {
        // The fallbacks for event and button match those in missingSetting, so both read the same
        // values. A missing coordinate becomes the empty marker and not 0, which would be a real
        // position.
        mouseEvent(builtInSettingsInt(settings, "mouseEventIndex", -1),
                   builtInSettingsInt(settings, "mouseButtonIndex", -1),
                   builtInSettingsInt(settings, "xCoordinate", kMouseActionEmptyCoordinate),
                   builtInSettingsInt(settings, "yCoordinate", kMouseActionEmptyCoordinate),
                   builtInSettingsInt(settings, "amountOfWheelMovement", 0));
        return true;
    }
    // Last, because its result is also the answer for UUIDs that no branch above recognised.
    return runSystemAction(uuid);
}
