/*
 * Turns system actions into one of a few routes: opening an application, simulating key codes,
 * running a script, posting an auxiliary key or asking the platform directly. Two locks are
 * involved: m_actionLock serialises the actions of one object, while s_connectionLock guards the
 * two connection handles shared by the whole process. An action that posts an auxiliary key takes
 * them in that order, so code holding s_connectionLock must not start an action. The handles open
 * on first use, and a failed open is tried again on the next call.
 */
#include "touchbarcontrol.h"

#include "hookmac/simulatedkeyboardevent.h"
#include "platform/platform.h"
#include "utilities/utilities.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

namespace {
// Guards both process-wide connections: testing, opening, using and closing.
QMutex s_connectionLock;
// 0 stands for "not open" in both handles.
quint32 s_eventDriver = 0;
quint32 s_backlight = 0;

// Raw backlight value that corresponds to level 1.0.
constexpr double BacklightRange = 4095.0;

// With s_connectionLock held.
quint32 openEventDriver()
{
    if (s_eventDriver == 0) {
        s_eventDriver = Platform::instance()->openEventDriver();
        if (s_eventDriver == 0)
            qCritical().noquote() << QStringLiteral("IOServiceOpen() return code:") << 0;
    }
    return s_eventDriver;
}

// Also needs s_connectionLock held by the caller. The backlight functions below call this rather
// than getIOConnection(), which would lock the same non-recursive mutex again and hang.
quint32 openBacklight()
{
    if (s_backlight == 0) {
        s_backlight = Platform::instance()->openKeyboardBacklight();
        if (s_backlight == 0)
            qCritical().noquote() << QStringLiteral("Failed to connect to AppleLMUController.");
    }
    return s_backlight;
}

// Returns 0 on success. The connection lock is already released when the key is posted, because
// getEventDriver() holds it only while it checks or opens the handle.
int postAux(quint8 key, bool down)
{
    if (getEventDriver() == 0)
        return -1; // nothing to post through
    return Platform::instance()->postAuxKey(key, down);
}
} // namespace

quint32 getEventDriver()
{
    QMutexLocker locker(&s_connectionLock);
    return openEventDriver();
}

quint32 getIOConnection()
{
    QMutexLocker locker(&s_connectionLock);
    return openBacklight();
}

void HIDPostAuxKey(const quint8 key)
{
    const int pressed = postAux(key, true);
    if (pressed != 0) {
        qCritical().noquote() << QStringLiteral(
                                     "IOHIDPostEvent() post key press event return error:")
                              << pressed;
        // A press that failed gets no release, so no key-up is posted without its key-down.
        return;
    }
    const int released = postAux(key, false);
    if (released != 0)
        qCritical().noquote() << QStringLiteral(
                                     "IOHIDPostEvent() post key release event return error:")
                              << released;
}

float getKeyboardBrightness()
{
    // Held across both the open and the read, so a TouchBarControl destroyed on another thread
    // cannot close the handle in between.
    QMutexLocker locker(&s_connectionLock);
    quint64 level = 0;
    const quint32 connection = openBacklight();
    if (connection == 0 || !Platform::instance()->readKeyboardBacklight(connection, level)) {
        qCritical().noquote() << QStringLiteral("Failed to get keyboard brightness.");
        return 0.0f;
    }
    // Only the low 32 bits count as the level: a raw 4095 gives 1.0 and 2047 gives about 0.4999.
    return float(quint32(level & 0xFFFFFFFFu) / BacklightRange);
}

void setKeyboardBrightness(float level)
{
    // The conversion drops the fraction: 0.5 becomes 2047.5 and is written as 2047, so a level
    // read back can be slightly lower than the one set.
    const quint64 raw = quint64(qBound(0.0, double(level), 1.0) * BacklightRange);
    QMutexLocker locker(&s_connectionLock);
    const quint32 connection = openBacklight();
    if (connection == 0 || !Platform::instance()->writeKeyboardBacklight(connection, raw))
        qCritical().noquote() << QStringLiteral("Failed to set keyboard brightness.");
}

TouchBarControl::TouchBarControl(QObject *parent) : QObject(parent) {}

TouchBarControl::~TouchBarControl()
{
    // Waits for a backlight call in progress. Zeroing the handle makes the next call open a new
    // one; the event driver handle is not closed here and stays open for later objects.
    QMutexLocker locker(&s_connectionLock);
    if (s_backlight != 0) {
        Platform::instance()->closeKeyboardBacklight(s_backlight);
        s_backlight = 0;
    }
}

void TouchBarControl::open(const char *path)
{
    const QString application = QString::fromUtf8(path);
    if (!QFileInfo::exists(application))
        qInfo() << "this system has no" << application << "- nothing opened";
    Utilities::openFile(application);
}

void TouchBarControl::keys(std::initializer_list<quint16> codes)
{
    // The codes go over as one list, in the order given, so a combination belongs in a single
    // call.
    QList<quint16> list(codes);
    SimulatedKeyboardEvent().implementSimulateKeyboardInput(list, true);
}

void TouchBarControl::script(const char *body)
{
    // The body is only the command, such as "restart"; the helper builds the full script around it
    // for the runner's target application.
    QString text = AppleScriptControl::getApplicationAppleScriptCommand(
        m_scriptRunner.targetApplication(), QString::fromUtf8(body));
    if (!m_scriptRunner.writeDataToAppleScript(text))
        qCritical() << "the system action" << body << "failed";
}

void TouchBarControl::auxKey(quint8 key)
{
    HIDPostAuxKey(key);
}

// Declares a local that holds the lock to the end of the enclosing scope. The mutex is not
// recursive, so an action using this must not call another such action on the same object.
#define ZR_LOCKED QMutexLocker locker(&m_actionLock)

void TouchBarControl::dispatchCenter()
{
    ZR_LOCKED;
    open("/System/Applications/Mission Control.app");
}
void TouchBarControl::focusOnSearch()
{
    ZR_LOCKED;
    keys({55, 49});
}
void TouchBarControl::siri()
{
    ZR_LOCKED;
    open("/System/Applications/Siri.app");
}
void TouchBarControl::notificationCenter()
{
    ZR_LOCKED;
    keys({55, 58, 59, 17});
}
void TouchBarControl::doNotDisturbMode()
{
    ZR_LOCKED;
    keys({55, 58, 59, 13});
}
void TouchBarControl::nightShift()
{
    ZR_LOCKED;
}
bool TouchBarControl::screenshot()
{
    ZR_LOCKED;
    return Platform::instance()->openDesktopTool(Platform::DesktopTool::Screenshot);
}
void TouchBarControl::dictation()
{
    ZR_LOCKED;
    // Two separate calls send the same code twice; one hold of the lock keeps other actions on
    // this object from coming between them.
    keys({59});
    keys({59});
}
void TouchBarControl::inputMethod()
{
    ZR_LOCKED;
    keys({59, 49});
}
bool TouchBarControl::launchpad()
{
    ZR_LOCKED;
    return Platform::instance()->openDesktopTool(Platform::DesktopTool::ApplicationLauncher);
}
void TouchBarControl::airplay()
{
    ZR_LOCKED;
}
void TouchBarControl::showDesktop()
{
    ZR_LOCKED;
    keys({103});
}
void TouchBarControl::desktopSaver()
{
    ZR_LOCKED;
    open("/System/Library/CoreServices/ScreenSaverEngine.app");
}
void TouchBarControl::screenLock()
{
    ZR_LOCKED;
    // The desktop's own lock; a shortcut would mean something else on every desktop.
    if (!Platform::instance()->lockScreen())
        qCritical() << "the screen could not be locked";
}
void TouchBarControl::sleep()
{
    ZR_LOCKED;
    script("sleep");
}
void TouchBarControl::restart()
{
    ZR_LOCKED;
    script("restart");
}
void TouchBarControl::shutdown()
{
    ZR_LOCKED;
    script("shut down");
}
void TouchBarControl::quickAction()
{
    ZR_LOCKED;
}
void TouchBarControl::vidMirror()
{
    ZR_LOCKED;
    // The action lock stays held through both the press and the release.
    auxKey(15);
}
void TouchBarControl::increaseScreenBrightness()
{
    ZR_LOCKED;
    auxKey(2);
}
void TouchBarControl::decreaseScreenBrightness()
{
    ZR_LOCKED;
    auxKey(3);
}
void TouchBarControl::increaseKeyboardBrightness() {}
void TouchBarControl::decreaseKeyboardBrightness() {}
void TouchBarControl::capsLock()
{
    ZR_LOCKED;
    auxKey(4);
}
void TouchBarControl::previousTrack()
{
    ZR_LOCKED;
    auxKey(18);
}
void TouchBarControl::playpause()
{
    ZR_LOCKED;
    auxKey(16);
}
void TouchBarControl::nextTrack()
{
    ZR_LOCKED;
    auxKey(17);
}
void TouchBarControl::fastForward()
{
    ZR_LOCKED;
    auxKey(19);
}
void TouchBarControl::fastRewind()
{
    ZR_LOCKED;
    auxKey(20);
}
void TouchBarControl::volumeUp()
{
    ZR_LOCKED;
    // Code 0 is an ordinary key here, not an empty value; postAux() tests only the handle for 0.
    auxKey(0);
}
void TouchBarControl::volumeDown()
{
    ZR_LOCKED;
    auxKey(1);
}
void TouchBarControl::mute()
{
    ZR_LOCKED;
    auxKey(7);
}
