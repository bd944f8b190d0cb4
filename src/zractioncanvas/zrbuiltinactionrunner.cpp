#include "zrbuiltinactionrunner.h"

#include "hookmac/simulatedkeyboardevent.h"
#include "hookmac/simulatedmouseevent.h"
#include "shareddata/mouseactionsettings.h"
#include "touchbarcontrol/touchbarcontrol.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "zractioncanvaslabel.h"

namespace {

int builtInSettingsInt(const QJsonObject &settings, const char *key, int fallback)
{
    const QJsonValue value = settings.value(QLatin1String(key));
    return value.isDouble() ? value.toInt(fallback) : fallback;
}

using SystemOperation = void (TouchBarControl::*)();

struct SystemActionRow
{
    const char *name;
    SystemOperation operation;
};

// "com.vostrel.corvalinth.touchbar." followed by the name, in the order tested.
const SystemActionRow kSystemActions[] = {
    {"dispatchcenter", &TouchBarControl::dispatchCenter},
    {"focusonsearch", &TouchBarControl::focusOnSearch},
    {"siri", &TouchBarControl::siri},
    {"notificationcenter", &TouchBarControl::notificationCenter},
    {"dndmode", &TouchBarControl::doNotDisturbMode},
    {"screenshot", &TouchBarControl::screenshot},
    {"dictation", &TouchBarControl::dictation},
    {"inputmethod", &TouchBarControl::inputMethod},
    {"launchpad", &TouchBarControl::launchpad},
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

quint16 ZRBuiltInActionRunner::multimediaKeyCode(int index)
{
    static const quint16 codes[] = {177, 179, 176, 178, 173, 175, 174};
    if (index < 0 || index > 6)
        return 0;
    return codes[index];
}

void ZRBuiltInActionRunner::mouseEvent(int event, int button, int x, int y, int amount)
{
    SimulatedMouseEvent mouse;
    const bool knownButton = button >= 0 && button <= 5;
    // A position only when both fields hold a number; any number is one.
    const bool positioned = x != kMouseActionEmptyCoordinate && y != kMouseActionEmptyCoordinate;
    switch (event) {
    case 0:
    case 1:
        if (!knownButton)
            break;
        if (positioned)
            mouse.clickAt(SimulatedMouseEvent::MouseButton(button), QPoint(x, y), event == 1);
        else if (event == 0)
            mouse.simulateMouseClick(SimulatedMouseEvent::MouseButton(button), -1, -1);
        else
            mouse.simulateMouseDoubleClick(SimulatedMouseEvent::MouseButton(button), -1, -1);
        break;
    case 2:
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

bool ZRBuiltInActionRunner::runSystemAction(const QString &actionUUID)
{
    static const QLatin1String prefix("com.vostrel.corvalinth.touchbar.");
    if (!actionUUID.startsWith(prefix))
        return false;
    const QStringView name = QStringView(actionUUID).mid(prefix.size());
    for (const SystemActionRow &row : kSystemActions) {
        if (name == QLatin1String(row.name)) {
            TouchBarControl control;
            (control.*row.operation)();
            return true;
        }
    }
    return false;
}

bool ZRBuiltInActionRunner::run(const QString &uuid, const QJsonObject &settings)
{
    if (uuid == QLatin1String("com.vostrel.corvalinth.device.brightness")) {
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
        mouseEvent(builtInSettingsInt(settings, "mouseEventIndex", -1),
                   builtInSettingsInt(settings, "mouseButtonIndex", -1),
                   builtInSettingsInt(settings, "xCoordinate", kMouseActionEmptyCoordinate),
                   builtInSettingsInt(settings, "yCoordinate", kMouseActionEmptyCoordinate),
                   builtInSettingsInt(settings, "amountOfWheelMovement", 0));
        return true;
    }
    return runSystemAction(uuid);
}
