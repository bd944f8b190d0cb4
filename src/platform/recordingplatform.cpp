/*
 * Stands in for the desktop: posting calls are only written to m_log, and queries take their
 * answers from the JSON fixture, with a default for a missing key. Little state lives here: the
 * hook flags, the listener, the pointer, the screen picture and the keyboard backlight, all
 * guarded by m_mutex. A hook must be created before it can be enabled, and enabled before an
 * injected event reaches the listener. The backlight likewise has to be opened before its handle
 * reads or writes anything.
 */
#include "recordingplatform.h"

#include <optional>

#include "platformfixture.h"
#include "processtable.h"
#include "utilities/timings.h"

#include <QDebug>
#include <QJsonArray>
#include <QMutexLocker>

namespace {
// A missing key gives an undefined value, which is neither bool, number nor array, so the type
// checks in the callers lead to their defaults.
QJsonValue fixture(const char *key)
{
    return PlatformFixture::read().value(QLatin1String(key));
}

// Only a real JSON bool counts: the number 0 or the text "false" gives the fallback, so with a
// fallback of true neither switches anything off.
bool fixtureFlag(const char *key, bool fallback)
{
    const QJsonValue value = fixture(key);
    return value.isBool() ? value.toBool() : fallback;
}

// Anything but an array gives an empty list. An item that is not a string becomes an empty string,
// so the positions of the others do not shift.
QStringList fixtureTexts(const QJsonValue &value)
{
    QStringList texts;
    for (const QJsonValue &item : value.toArray())
        texts << item.toString();
    return texts;
}

} // namespace

bool RecordingPlatform::openUrl(const QUrl &url)
{
    // The fixture is asked with the same encoded text that is logged, so a space in a scripted
    // address has to be written as %20.
    const QString address = url.toString(QUrl::FullyEncoded);
    m_log.record(QStringLiteral("openUrl"), {{QStringLiteral("url"), address}});
    // An address the fixture does not script counts as opened.
    return PlatformFixture::openUrlAnswer(address).value_or(true);
}

void RecordingPlatform::postKey(quint16 code, bool down, quint64 flags)
{
    // The flags are recorded as a signed number, so a value with its highest bit set appears
    // negative in the log.
    m_log.record(QStringLiteral("postKey"), {{QStringLiteral("code"), code},
                                             {QStringLiteral("down"), down},
                                             {QStringLiteral("flags"), qint64(flags)}});
}

void RecordingPlatform::postUnicodeUnit(char16_t unit, bool down, quint64 flags)
{
    // The unit is logged as a number, 65 for 'A'. A character beyond 16 bits consists of two units
    // and so takes two presses and two releases.
    m_log.record(QStringLiteral("postUnicodeUnit"), {{QStringLiteral("unit"), int(unit)},
                                                     {QStringLiteral("down"), down},
                                                     {QStringLiteral("flags"), qint64(flags)}});
}

bool RecordingPlatform::canTypeText(const QString &text)
{
    m_log.record(QStringLiteral("canTypeText"), {{QStringLiteral("text"), text}});
    const QString untypable = fixture("untypable").toString();
    // The comparison goes by UTF-16 unit, and one hit refuses the whole text: with "untypable" set
    // to "é", "café" is refused and "cafe" accepted. An empty text is accepted.
    for (const QChar character : text) {
        if (untypable.contains(character))
            return false;
    }
    return true;
}

void RecordingPlatform::postMouseEvent(int button, int type, const QPointF &position,
                                       qint64 clickState)
{
    {
        // Kept so that pointerPosition can answer with it. The lock covers only this assignment
        // and is released before the call is logged.
        QMutexLocker locker(&m_mutex);
        m_pointer = position;
    }
    m_log.record(QStringLiteral("postMouseEvent"), {{QStringLiteral("button"), button},
                                                    {QStringLiteral("type"), type},
                                                    {QStringLiteral("x"), position.x()},
                                                    {QStringLiteral("y"), position.y()},
                                                    {QStringLiteral("clickState"), clickState}});
}

void RecordingPlatform::postScrollWheel(int vertical, int horizontal)
{
    m_log.record(QStringLiteral("postScrollWheel"), {{QStringLiteral("vertical"), vertical},
                                                     {QStringLiteral("horizontal"), horizontal}});
}

QPointF RecordingPlatform::pointerPosition()
{
    // A scripted pointer wins over every posted position, so a test that moves the pointer and
    // reads it back must leave "pointer" out. A coordinate missing from it counts as 0. This query
    // is not logged.
    const QJsonObject scripted = fixture("pointer").toObject();
    if (!scripted.isEmpty())
        return {scripted.value("x").toDouble(), scripted.value("y").toDouble()};
    QMutexLocker locker(&m_mutex);
    return m_pointer;
}

quint32 RecordingPlatform::openEventDriver()
{
    m_log.record(QStringLiteral("openEventDriver"), {});
    // The driver is a bare number here: 1 when it opens, 0 when the fixture refuses it.
    return fixtureFlag("eventDriver", true) ? 1 : 0;
}

int RecordingPlatform::postAuxKey(quint8 key, bool down)
{
    m_log.record(QStringLiteral("postAuxKey"),
                 {{QStringLiteral("key"), key}, {QStringLiteral("down"), down}});
    const QJsonValue error = fixture("auxKeyError");
    // Only a press can fail: with "auxKeyError" set to 5, the press returns 5 and the release 0.
    // Without a number there, both return 0.
    return down && error.isDouble() ? error.toInt() : 0;
}

void RecordingPlatform::setHookListener(HookListener *listener)
{
    // The pointer is borrowed, not owned. The inject methods call it after releasing the lock, so
    // replacing it or setting null does not wait for a delivery already under way.
    QMutexLocker locker(&m_mutex);
    m_listener = listener;
}

bool RecordingPlatform::createKeyboardHook()
{
    m_log.record(QStringLiteral("createKeyboardHook"), {});
    QMutexLocker locker(&m_mutex);
    // Both hooks follow the one fixture key "hooks", so a test cannot refuse the keyboard hook and
    // grant the mouse hook at the same time.
    m_keyboardHook = fixtureFlag("hooks", true);
    return m_keyboardHook;
}

bool RecordingPlatform::createMouseHook()
{
    m_log.record(QStringLiteral("createMouseHook"), {});
    QMutexLocker locker(&m_mutex);
    m_mouseHook = fixtureFlag("hooks", true);
    return m_mouseHook;
}

void RecordingPlatform::setKeyboardHookEnabled(bool enabled)
{
    // The call is logged even when it has no effect because no hook was created.
    m_log.record(QStringLiteral("setKeyboardHookEnabled"), {{QStringLiteral("enabled"), enabled}});
    QMutexLocker locker(&m_mutex);
    if (!m_keyboardHook)
        return;
    m_keyboardEnabled = enabled;
    // Each enabling starts the full hold time afresh, also when the hook was already on, so a
    // caller can keep the keyboard by enabling again before the time is up.
    if (enabled)
        m_keyboardDeadline.setRemainingTime(Timings::ms(Timings::KeyboardHookHold));
}

void RecordingPlatform::setMouseHookEnabled(bool enabled)
{
    m_log.record(QStringLiteral("setMouseHookEnabled"), {{QStringLiteral("enabled"), enabled}});
    QMutexLocker locker(&m_mutex);
    // Unlike the keyboard hook, the mouse hook has no deadline and stays on until it is switched
    // off.
    if (m_mouseHook)
        m_mouseEnabled = enabled;
}

// No timer runs: the deadline is noticed when somebody next asks or injects a key. Clearing the
// flag then makes the release last until the hook is enabled again, and keeps the warning to one
// per expiry.
bool RecordingPlatform::keyboardHookLive()
{
    if (m_keyboardEnabled && m_keyboardDeadline.hasExpired()) {
        qWarning() << "keyboard hook held too long without being switched off: keyboard released";
        m_keyboardEnabled = false;
    }
    return m_keyboardEnabled;
}

bool RecordingPlatform::isKeyboardHookEnabled()
{
    QMutexLocker locker(&m_mutex);
    return keyboardHookLive();
}

bool RecordingPlatform::isMouseHookEnabled()
{
    QMutexLocker locker(&m_mutex);
    return m_mouseEnabled;
}

bool RecordingPlatform::injectKeyEvent(HookListener::KeyEvent type, quint16 code)
{
    // The listener is copied under the lock and called without it. The mutex is not recursive, so
    // a listener that switches the hook off from inside onHookKey would otherwise deadlock.
    HookListener *listener = nullptr;
    {
        QMutexLocker locker(&m_mutex);
        if (!keyboardHookLive())
            return false;
        listener = m_listener;
    }
    if (listener)
        listener->onHookKey(type, code);
    // The key counts as consumed even when no listener is set, since the result depends on the
    // hook alone.
    return true;
}

void RecordingPlatform::injectMouseEvent(int type, const QPointF &position)
{
    HookListener *listener = nullptr;
    {
        // Same pattern as injectKeyEvent: check and copy under the lock, deliver after it.
        QMutexLocker locker(&m_mutex);
        if (!m_mouseEnabled)
            return;
        listener = m_listener;
    }
    if (listener)
        listener->onHookMouse(type, position);
}

QStringList RecordingPlatform::runningApplications()
{
    m_log.record(QStringLiteral("runningApplications"), {});
    return fixtureTexts(fixture("runningApplications"));
}

QString RecordingPlatform::frontApplication()
{
    m_log.record(QStringLiteral("frontApplication"), {});
    return fixture("frontApplication").toString();
}

bool RecordingPlatform::processCommandLines(QStringList &commandLines)
{
    m_log.record(QStringLiteral("processCommandLines"), {});
    const QJsonValue scripted = fixture("processes");
    // An empty array is an answer too, meaning that no process runs; only a value that is not an
    // array leads to the real process table.
    if (scripted.isArray()) {
        commandLines = fixtureTexts(scripted);
        return true;
    }
    // Reading the process table changes nothing on the desktop.
    return ProcessTable::commandLines(commandLines);
}

bool RecordingPlatform::mainScreen(QRect &frame, qreal &scale)
{
    m_log.record(QStringLiteral("mainScreen"), {});
    const QJsonObject screen = fixture("screen").toObject();
    // Without a screen, frame and scale keep the caller's values.
    if (screen.isEmpty())
        return false;
    // Missing numbers count as 0 and a missing scale as 1.0: {"width": 1920, "height": 1080} gives
    // a frame at 0,0 with scale 1.0.
    frame = QRect(screen.value("x").toInt(), screen.value("y").toInt(),
                  screen.value("width").toInt(), screen.value("height").toInt());
    scale = screen.value("scale").toDouble(1.0);
    return true;
}

QImage RecordingPlatform::grabScreen(const QRect &area, QString *reason)
{
    m_log.record(QStringLiteral("grabScreen"), {{QStringLiteral("x"), area.x()},
                                                {QStringLiteral("y"), area.y()},
                                                {QStringLiteral("width"), area.width()},
                                                {QStringLiteral("height"), area.height()}});
    QImage image;
    {
        // A QImage shares its pixels, so this copy is cheap and the lock is not held while a file
        // loads or the picture is cut.
        QMutexLocker locker(&m_mutex);
        image = m_screenImage;
    }
    // A picture set by the test goes before the fixture's file. The loaded file is not kept in
    // m_screenImage, so each grab loads it again.
    if (image.isNull()) {
        const QString path = fixture("screenImage").toString();
        if (!path.isEmpty())
            image.load(path);
    }
    if (image.isNull()) {
        if (reason)
            *reason = QStringLiteral("no screen picture is scripted");
        return {};
    }
    // The area is taken in the picture's own pixels and trimmed to it: 100 by 50 at 1900,0 from a
    // picture 1920 wide gives 20 by 50.
    return image.copy(area.intersected(image.rect()));
}

void RecordingPlatform::setScreenImage(const QImage &image)
{
    QMutexLocker locker(&m_mutex);
    m_screenImage = image;
}

bool RecordingPlatform::inputAccessAllowed(bool prompt)
{
    m_log.record(QStringLiteral("inputAccessAllowed"), {{QStringLiteral("prompt"), prompt}});
    return fixtureFlag("inputAccess", true);
}

void RecordingPlatform::openSettingsPane(const QString &address)
{
    m_log.record(QStringLiteral("openSettingsPane"), {{QStringLiteral("address"), address}});
}

bool RecordingPlatform::power(PowerAction action)
{
    // Indexed by the value of the enum, so the order must match PowerAction, and a new action
    // needs a name here.
    static const char *const names[] = {"sleep", "restart", "shutdown"};
    m_log.record(QStringLiteral("power"),
                 {{QStringLiteral("action"), QLatin1String(names[int(action)])}});
    return fixtureFlag("power", true);
}

bool RecordingPlatform::openDesktopTool(DesktopTool tool)
{
    m_log.record(QStringLiteral("openDesktopTool"),
                 {{QStringLiteral("tool"), tool == DesktopTool::Screenshot
                                               ? QStringLiteral("screenshot")
                                               : QStringLiteral("applicationLauncher")}});
    return fixtureFlag("desktopTools", true);
}

bool RecordingPlatform::lockScreen()
{
    m_log.record(QStringLiteral("lockScreen"), {});
    return fixtureFlag("lockScreen", true);
}

Platform::ScriptInterpreter RecordingPlatform::scriptInterpreter()
{
    m_log.record(QStringLiteral("scriptInterpreter"), {});
    // A shell that appends what it receives to the fixture's file, untouched.
    QString output = fixture("scriptOutput").toString();
    // The shell cannot redirect to an empty path, so without a scripted file the input is read and
    // discarded.
    if (output.isEmpty())
        output = QStringLiteral("/dev/null");
    // With -c, the shell takes the first argument after the command as $0. The path thus never
    // becomes part of the command text, and the quotes keep one with spaces whole.
    return {QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("cat >> \"$0\""), output}};
}

quint32 RecordingPlatform::openKeyboardBacklight()
{
    m_log.record(QStringLiteral("openKeyboardBacklight"), {});
    const QJsonValue level = fixture("keyboardBacklight");
    if (!level.isDouble())
        return 0;
    QMutexLocker locker(&m_mutex);
    // Counting up before use makes the first handle 1, as 0 stands for no backlight. Opening again
    // makes the earlier handle stale and resets the level to the fixture's.
    m_backlight = ++m_nextBacklight;
    m_backlightLevel = quint64(level.toDouble());
    return m_backlight;
}

void RecordingPlatform::closeKeyboardBacklight(quint32 handle)
{
    m_log.record(QStringLiteral("closeKeyboardBacklight"),
                 {{QStringLiteral("handle"), qint64(handle)}});
    QMutexLocker locker(&m_mutex);
    // A stale handle is ignored, so closing it late does not close the backlight opened since.
    if (handle == m_backlight)
        m_backlight = 0;
}

bool RecordingPlatform::readKeyboardBacklight(quint32 handle, quint64 &level)
{
    m_log.record(QStringLiteral("readKeyboardBacklight"),
                 {{QStringLiteral("handle"), qint64(handle)}});
    QMutexLocker locker(&m_mutex);
    // The test for 0 is needed because m_backlight is itself 0 while nothing is open. On failure
    // level is left untouched.
    if (handle == 0 || handle != m_backlight)
        return false;
    level = m_backlightLevel;
    return true;
}

bool RecordingPlatform::writeKeyboardBacklight(quint32 handle, quint64 level)
{
    m_log.record(
        QStringLiteral("writeKeyboardBacklight"),
        {{QStringLiteral("handle"), qint64(handle)}, {QStringLiteral("level"), qint64(level)}});
    QMutexLocker locker(&m_mutex);
    if (handle == 0 || handle != m_backlight)
        return false;
    // Later reads return this level until the next open; the fixture itself does not change.
    m_backlightLevel = level;
    return true;
}
