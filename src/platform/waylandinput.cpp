/*
 * Turns requests for keys, text, clicks and scrolling into uinput events on two virtual devices:
 * m_keys sends keys, buttons and wheel steps, m_pointer only absolute positions. The constructor
 * opens both and records the outcome in m_description; m_pointer may stay closed while the rest
 * works. The posting methods ask mayPost() before they write, so a closed key device or a locked
 * screen drops the request. Text also needs state between calls, the waiting surrogate half and
 * the keys held, which m_textMutex guards.
 */
#include "waylandinput.h"

#include "linuxkeycodes.h"
#include "platform.h"

#include <QDebug>
#include <QMutexLocker>

#include <linux/input-event-codes.h>

namespace {

// A number other than 0 and 1 counts as the middle button, so 2 and 7 both give BTN_MIDDLE.
int linuxButton(int button)
{
    return button == 0 ? BTN_LEFT : button == 1 ? BTN_RIGHT : BTN_MIDDLE;
}

UInputWriter::Setup keyDeviceSetup()
{
    UInputWriter::Setup setup;
    setup.name = QStringLiteral("Corvalinth virtual keyboard and mouse");
    setup.keys = LinuxKeyCodes::allKeys();
    // Clicks go out through this device too, and the kernel passes on only codes a device has
    // declared.
    setup.keys << BTN_LEFT << BTN_RIGHT << BTN_MIDDLE;
    // A pointer needs both motion axes to be taken for a mouse; only the wheel is used.
    setup.relativeAxes = {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL};
    return setup;
}

UInputWriter::Setup pointerDeviceSetup(const QSize &area)
{
    UInputWriter::Setup setup;
    setup.name = QStringLiteral("Corvalinth virtual pointer");
    setup.keys = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE};
    // postMouseEvent() writes its rounded coordinates without scaling, so they have to be in the
    // units of this area.
    setup.absoluteArea = area;
    return setup;
}

} // namespace

WaylandInput::WaylandInput(const QString &devicePath, const QSize &desktopArea,
                           const KeyboardLayout &layout)
    : m_path(devicePath), m_layout(layout)
{
    // Without the key device the pointer is not tried either, and mayPost() refuses every event.
    if (!m_keys.open(devicePath, keyDeviceSetup())) {
        m_description = QStringLiteral("synthetic input on this Wayland session: none, %1")
                            .arg(m_keys.errorText());
        if (m_keys.permissionDenied())
            m_description += QStringLiteral(
                "; install the udev rule /etc/udev/rules.d/70-corvalinth.rules (run \"bash "
                "scripts/install-udev-rules.sh\" in the Corvalinth source folder) and start the "
                "application again");
        else if (m_keys.missing())
            m_description +=
                QStringLiteral(" (the uinput driver is not loaded: sudo modprobe uinput)");
        m_description += QStringLiteral(" - key, text and mouse actions do nothing");
        return;
    }
    m_description = QStringLiteral("synthetic input on this Wayland session: uinput virtual "
                                   "devices through %1, keyboard layout %2")
                        .arg(devicePath, m_layout.name());
    // An empty area would declare no absolute axes. Clicks still work, at the place where the
    // pointer stands.
    if (desktopArea.isEmpty()) {
        m_description += QStringLiteral(", no pointer moves (the desktop's size is unknown)");
    } else if (!m_pointer.open(devicePath, pointerDeviceSetup(desktopArea))) {
        m_description += QStringLiteral(", no pointer moves (%1)").arg(m_pointer.errorText());
    }
}

WaylandInput::~WaylandInput()
{
    close();
}

void WaylandInput::close()
{
    m_pointer.close();
    m_keys.close();
}

bool WaylandInput::available() const
{
    return m_keys.isOpen();
}

QString WaylandInput::describe() const
{
    return m_description;
}

void WaylandInput::setScreenLocked(bool locked)
{
    // Unlocking also rearms the log message, so the next locked period can write it again.
    m_locked.store(locked);
    if (!locked)
        m_lockReported.store(false);
}

bool WaylandInput::mayPost()
{
    if (!m_keys.isOpen())
        return false;
    if (m_locked.load()) {
        // exchange() returns the earlier value, so of several threads posting at once only one
        // writes the message.
        if (!m_lockReported.exchange(true))
            qInfo() << "the screen is locked: synthetic input is dropped until it is unlocked";
        return false;
    }
    return true;
}

// Callers run this twice around one key event, first with true and then with false, so no modifier
// stays down between calls. FlagCommand presses Ctrl and FlagControl the Meta key: Command with C
// arrives as Ctrl+C.
void WaylandInput::holdFlags(quint64 flags, bool down)
{
    static const std::pair<quint64, int> modifiers[] = {
        {Platform::FlagCommand, KEY_LEFTCTRL},
        {Platform::FlagControl, KEY_LEFTMETA},
        {Platform::FlagOption, KEY_LEFTALT},
        {Platform::FlagShift, KEY_LEFTSHIFT},
    };
    for (const auto &[flag, key] : modifiers) {
        if (flags & flag)
            m_keys.key(key, down);
    }
}

void WaylandInput::postKey(quint16 code, bool down, quint64 flags)
{
    if (!mayPost())
        return;
    const int key = LinuxKeyCodes::keyOf(code);
    if (key == 0) {
        qWarning() << "the key" << code << "has no Linux key code: nothing posted";
        return;
    }
    holdFlags(flags, true);
    m_keys.key(key, down);
    holdFlags(flags, false);
}

bool WaylandInput::canType(const QString &text) const
{
    return m_layout.canType(text);
}

// Text comes as UTF-16 units, so a character above U+FFFF takes two calls. For U+1F600 the unit
// 0xD83D is stored and sends nothing; 0xDE00 then completes it. A low half without a stored high
// half is dropped.
void WaylandInput::postUnicodeUnit(char16_t unit, bool down, quint64 flags)
{
    if (!mayPost())
        return;
    QMutexLocker locker(&m_textMutex);
    // Presses and releases keep separate halves, so both may be sent in turn for each unit without
    // mixing.
    char16_t &pendingHigh = m_pendingHigh[down ? 1 : 0];
    quint32 character = unit;
    if (QChar::isHighSurrogate(unit)) {
        pendingHigh = unit; // the character goes out with its low half
        return;
    }
    if (QChar::isLowSurrogate(unit)) {
        if (!pendingHigh)
            return;
        character = QChar::surrogateToUcs4(pendingHigh, unit);
    }
    pendingHigh = 0;

    KeyboardLayout::Press press;
    if (down) {
        const std::optional<KeyboardLayout::Press> found = m_layout.pressFor(character);
        if (!found) {
            qWarning() << "the keyboard layout" << m_layout.name() << "has no key for the character"
                       << Qt::hex << character << "- not typed";
            return;
        }
        press = *found;
        // The release has to lift the same key, so the press is remembered by character.
        m_textPresses.insert(character, press);
    } else {
        // take() also forgets the entry: a release without a press, or a second one, sends
        // nothing.
        press = m_textPresses.take(character);
        if (!press.key)
            return;
    }
    // Shift may come from the layout or from the caller. It is merged here and masked out of the
    // flags so that it is pressed only once.
    const bool shift = press.shift || (flags & Platform::FlagShift);
    holdFlags(flags & ~quint64(Platform::FlagShift), true);
    if (shift)
        m_keys.key(KEY_LEFTSHIFT, true);
    if (press.altGr)
        m_keys.key(KEY_RIGHTALT, true);
    m_keys.key(press.key, down);
    if (press.altGr)
        m_keys.key(KEY_RIGHTALT, false);
    if (shift)
        m_keys.key(KEY_LEFTSHIFT, false);
    holdFlags(flags & ~quint64(Platform::FlagShift), false);
}

void WaylandInput::postMouseEvent(int button, int type, const QPointF &position)
{
    if (!mayPost())
        return;
    if (position.x() >= 0 && position.y() >= 0 && m_pointer.isOpen()) {
        // The move goes out before the button, so the click lands at the new place; one report
        // covers both axes.
        m_pointer.write(EV_ABS, ABS_X, qRound(position.x()));
        m_pointer.write(EV_ABS, ABS_Y, qRound(position.y()));
        m_pointer.sync();
    }
    switch (type) {
    case Platform::LeftMouseDown:
    case Platform::RightMouseDown:
    case Platform::OtherMouseDown:
        m_keys.key(linuxButton(button), true);
        break;
    case Platform::LeftMouseUp:
    case Platform::RightMouseUp:
    case Platform::OtherMouseUp:
        m_keys.key(linuxButton(button), false);
        break;
    default:
        break;
    }
}

void WaylandInput::postScrollWheel(int vertical, int horizontal)
{
    if (!mayPost())
        return;
    // The wheel moves in notches; a notch is taken as ten pixels, at least one
    // per scroll. Positive is up and left, as the wheel's own up is; its
    // horizontal axis counts to the right.
    const auto notches = [](int amount) {
        // Rounds up and keeps the sign: 1 gives 1, 25 gives (25 + 9) / 10 = 3, -25 gives -3, and
        // 2000 stops at 100.
        return amount == 0 ? 0 : (amount > 0 ? 1 : -1) * qBound(1, (qAbs(amount) + 9) / 10, 100);
    };
    if (vertical != 0)
        m_keys.write(EV_REL, REL_WHEEL, notches(vertical));
    if (horizontal != 0)
        m_keys.write(EV_REL, REL_HWHEEL, -notches(horizontal));
    if (vertical != 0 || horizontal != 0)
        m_keys.sync();
}

// The key number is checked first, so an unknown key gives -1 even when the device is closed. On a
// locked screen nothing is sent, yet the result is 0.
int WaylandInput::postAuxKey(quint8 key, bool down)
{
    const int linuxKey = LinuxKeyCodes::auxKeyOf(key);
    if (linuxKey == 0)
        return -1;
    if (!m_keys.isOpen())
        return -2;
    if (mayPost())
        m_keys.key(linuxKey, down);
    return 0;
}
