/*
 * Sends synthetic input through XTest, reads window and screen facts from the X server, and
 * watches keys and mouse on a thread of its own. Two connections keep these apart: m_display
 * serves the posting and query methods under m_mutex and is opened on first use, while hookLoop()
 * opens another for its thread. Callers and that thread meet in m_hookMutex: a caller sets the
 * wanted state, raises m_requestSerial and waits until m_appliedSerial has caught up. The listener
 * is called on the hook thread, without that mutex held.
 */
#include "x11desktop.h"

#include "processtable.h"
#include "utilities/timings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

// Xlib's macros clash with Qt names further down; keep only what is used.
#undef Bool
#undef None
#undef KeyPress
#undef KeyRelease

namespace {

Display *dpy(void *display)
{
    return static_cast<Display *>(display);
}

// Virtual key code -> X key symbol; 0 where X has no such key.
const QHash<quint16, unsigned long> &keysymTable()
{
    // Each symbol stands here once, which codeOfKeysym() depends on: it turns the table round, and
    // of two codes with one symbol only one would survive. A code that is not listed, such as 52,
    // reads as 0.
    static const QHash<quint16, unsigned long> table = {
        {0, XK_a},
        {1, XK_s},
        {2, XK_d},
        {3, XK_f},
        {4, XK_h},
        {5, XK_g},
        {6, XK_z},
        {7, XK_x},
        {8, XK_c},
        {9, XK_v},
        {10, XK_section},
        {11, XK_b},
        {12, XK_q},
        {13, XK_w},
        {14, XK_e},
        {15, XK_r},
        {16, XK_y},
        {17, XK_t},
        {18, XK_1},
        {19, XK_2},
        {20, XK_3},
        {21, XK_4},
        {22, XK_6},
        {23, XK_5},
        {24, XK_equal},
        {25, XK_9},
        {26, XK_7},
        {27, XK_minus},
        {28, XK_8},
        {29, XK_0},
        {30, XK_bracketright},
        {31, XK_o},
        {32, XK_u},
        {33, XK_bracketleft},
        {34, XK_i},
        {35, XK_p},
        {36, XK_Return},
        {37, XK_l},
        {38, XK_j},
        {39, XK_apostrophe},
        {40, XK_k},
        {41, XK_semicolon},
        {42, XK_backslash},
        {43, XK_comma},
        {44, XK_slash},
        {45, XK_n},
        {46, XK_m},
        {47, XK_period},
        {48, XK_Tab},
        {49, XK_space},
        {50, XK_grave},
        {51, XK_BackSpace},
        {53, XK_Escape},
        {54, XK_Control_R}, // right Command
        {55, XK_Control_L}, // Command
        {56, XK_Shift_L},
        {57, XK_Caps_Lock},
        {58, XK_Alt_L},   // Option
        {59, XK_Super_L}, // Control
        {60, XK_Shift_R},
        {61, XK_Alt_R},
        {62, XK_Super_R},
        {64, XK_F17},
        {65, XK_KP_Decimal},
        {67, XK_KP_Multiply},
        {69, XK_KP_Add},
        {71, XK_Clear},
        {72, XF86XK_AudioRaiseVolume},
        {73, XF86XK_AudioLowerVolume},
        {74, XF86XK_AudioMute},
        {75, XK_KP_Divide},
        {76, XK_KP_Enter},
        {78, XK_KP_Subtract},
        {79, XK_F18},
        {80, XK_F19},
        {81, XK_KP_Equal},
        {82, XK_KP_0},
        {83, XK_KP_1},
        {84, XK_KP_2},
        {85, XK_KP_3},
        {86, XK_KP_4},
        {87, XK_KP_5},
        {88, XK_KP_6},
        {89, XK_KP_7},
        {90, XK_F20},
        {91, XK_KP_8},
        {92, XK_KP_9},
        {93, XK_yen},
        {94, XK_underscore},
        {95, XK_KP_Separator},
        {96, XK_F5},
        {97, XK_F6},
        {98, XK_F7},
        {99, XK_F3},
        {100, XK_F8},
        {101, XK_F9},
        {102, XK_Eisu_toggle},
        {103, XK_F11},
        {104, XK_Hiragana_Katakana},
        {105, XK_F13},
        {106, XK_F16},
        {107, XK_F14},
        {109, XK_F10},
        {111, XK_F12},
        {113, XK_F15},
        {114, XK_Help},
        {115, XK_Home},
        {116, XK_Prior},
        {117, XK_Delete},
        {118, XK_F4},
        {119, XK_End},
        {120, XK_F2},
        {121, XK_Next},
        {122, XK_F1},
        {123, XK_Left},
        {124, XK_Right},
        {125, XK_Down},
        {126, XK_Up},
    };
    return table;
}

// Auxiliary key number -> X key symbol.
unsigned long auxKeysym(quint8 key)
{
    switch (key) {
    case 0:
        return XF86XK_AudioRaiseVolume;
    case 1:
        return XF86XK_AudioLowerVolume;
    case 2:
        return XF86XK_MonBrightnessUp;
    case 3:
        return XF86XK_MonBrightnessDown;
    case 4:
        return XK_Caps_Lock;
    case 7:
        return XF86XK_AudioMute;
    case 15:
        return XF86XK_Display;
    case 16:
        return XF86XK_AudioPlay;
    case 17:
        return XF86XK_AudioNext;
    case 18:
        return XF86XK_AudioPrev;
    case 19:
        return XF86XK_AudioForward;
    case 20:
        return XF86XK_AudioRewind;
    default:
        return 0;
    }
}

// Decides in hookLoop() whether a key is reported as FlagsChanged or as down and up. Caps Lock is
// among them, so its press and its release both arrive as FlagsChanged.
bool isModifierKeysym(unsigned long keysym)
{
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Super_L:
    case XK_Super_R:
    case XK_Caps_Lock:
        return true;
    default:
        return false;
    }
}

// The process that shows a window (its _NET_WM_PID); 0 when it does not say.
qint64 windowPidOn(Display *display, unsigned long window)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    qint64 pid = 0;
    // Asks for a single item of type CARDINAL. A property that is absent or of another type leaves
    // count at 0, so the pid stays 0, as it does when the request fails.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        // Xlib hands out 32-bit items as an array of unsigned long, 8 bytes each on 64-bit Linux,
        // so the value has to be read through that type.
        if (format == 32 && count == 1)
            pid = qint64(*reinterpret_cast<unsigned long *>(data));
        XFree(data);
    }
    return pid;
}

// The window manager's active window (_NET_ACTIVE_WINDOW); 0 for none.
unsigned long activeWindowOn(Display *display)
{
    const Atom activeAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    unsigned long window = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), activeAtom, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32 && count == 1)
            window = *reinterpret_cast<unsigned long *>(data);
        XFree(data);
    }
    return window;
}

// X gives printable Latin-1 characters symbols equal to their code, so 'A' stays 0x41. Others
// carry the Unicode mark 0x01000000: U+20AC becomes 0x010020AC. Line ends and tabs are tested
// first because they are keys of their own.
unsigned long unicodeKeysym(quint32 character)
{
    if (character == '\n' || character == '\r')
        return XK_Return;
    if (character == '\t')
        return XK_Tab;
    if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF))
        return character;
    return 0x01000000 | character;
}

} // namespace

X11Desktop &X11Desktop::instance()
{
    // Never destroyed: the hook thread and the connections live as long as the process.
    static X11Desktop *const desktop = new X11Desktop;
    return *desktop;
}

X11Desktop::X11Desktop() = default;

unsigned long X11Desktop::keysymOf(quint16 code)
{
    return keysymTable().value(code, 0);
}

int X11Desktop::codeOfKeysym(unsigned long keysym)
{
    static const QHash<unsigned long, quint16> reverse = [] {
        QHash<unsigned long, quint16> map;
        for (auto it = keysymTable().cbegin(); it != keysymTable().cend(); ++it)
            map.insert(it.value(), it.key());
        // Further symbols that share a code: the Meta keys count as left and right Command, and
        // ISO_Left_Tab, which Shift with Tab produces, counts as Tab.
        map.insert(XK_Meta_L, 55);
        map.insert(XK_Meta_R, 54);
        map.insert(XK_ISO_Left_Tab, 48);
        return map;
    }();
    // The table holds only lower-case letters, so capitals are moved down first: XK_A (0x41)
    // becomes XK_a (0x61), which is code 0.
    if (keysym >= XK_A && keysym <= XK_Z)
        keysym += XK_a - XK_A;
    const auto it = reverse.constFind(keysym);
    return it == reverse.cend() ? -1 : it.value();
}

bool X11Desktop::available()
{
    QMutexLocker locker(&m_mutex);
    return open();
}

// Call with m_mutex held. The first call does the whole setup and later ones repeat its result, so
// a display that failed to open is not tried again. Without XTest the result is false but
// m_display stays set, which is enough for the methods that only read properties.
bool X11Desktop::open()
{
    if (m_opened)
        return m_display && m_hasXTest;
    m_opened = true;
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        qWarning() << "no X display: synthetic input and input hooks are unavailable";
        return false;
    }
    m_display = display;
    int event = 0, error = 0, major = 0, minor = 0;
    m_hasXTest = XTestQueryExtension(display, &event, &error, &major, &minor);
    if (!m_hasXTest) {
        qWarning() << "the X display has no XTest extension: synthetic input is unavailable";
        return false;
    }
    // Lets this connection's requests through while another client has grabbed the server.
    XTestGrabControl(display, True);
    // Keycodes without symbols carry characters the keyboard map lacks.
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    // The result is one flat table with perCode symbols for each keycode from minCode on. With
    // minCode 8 and perCode 7, keycode 10 owns the entries 14 to 20.
    KeySym *map = XGetKeyboardMapping(display, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    if (map) {
        // Collects up to eight keycodes, from the highest down, that have no symbol in any
        // position. If there are none, keycodeFor() can serve only what the keyboard map offers.
        for (int code = maxCode; code >= minCode && m_spareKeycodes.size() < 8; --code) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
            if (empty)
                m_spareKeycodes << (unsigned char)code;
        }
        XFree(map);
    }
    return true;
}

// Finds the keycode for a symbol and whether Shift is needed; keycode 0 means it cannot be sent.
// Level 0 is the plain key and level 1 the shifted one, so on a US layout 'a' gives no Shift and
// 'A' the same key with Shift. Needs m_mutex held and an open display.
X11Desktop::Press X11Desktop::keycodeFor(unsigned long keysym)
{
    Display *display = dpy(m_display);
    const KeyCode keycode = XKeysymToKeycode(display, keysym);
    if (keycode != 0) {
        if (XkbKeycodeToKeysym(display, keycode, 0, 0) == keysym)
            return {keycode, false};
        if (XkbKeycodeToKeysym(display, keycode, 0, 1) == keysym)
            return {keycode, true};
    }
    // Also reached when the symbol does sit on a key, but beyond the first two levels of the first
    // layout group; such a symbol is lent a spare keycode too.
    if (m_spareKeycodes.isEmpty()) {
        // The symbol itself stays out of the log: it may be a character of a password.
        qWarning() << "no free key on the X keyboard map for a typed character";
        return {};
    }
    // Lend a free keycode the symbol; a ring of them keeps the mapping of a
    // key still being delivered from changing under its receiver.
    const unsigned char spare = m_spareKeycodes.at(m_nextSpare);
    m_nextSpare = (m_nextSpare + 1) % m_spareKeycodes.size();
    // The symbol fills the plain and the shifted position, so a Shift that happens to be held does
    // not change what is typed.
    KeySym symbols[2] = {KeySym(keysym), KeySym(keysym)};
    XChangeKeyboardMapping(display, spare, 2, symbols, 1);
    // Returns once the server has processed the new mapping, before a key is sent with it.
    XSync(display, False);
    return {spare, false};
}

void X11Desktop::sendXTestKey(unsigned char keycode, bool down)
{
    // This only queues the request; the public methods flush when their sequence of modifiers and
    // key is complete.
    XTestFakeKeyEvent(dpy(m_display), keycode, down ? True : False, CurrentTime);
}

// Follows the same exchange as keysymTable(): Command is sent as Control and Control as Super, so
// Command with C arrives as Ctrl+C. A modifier that has no keycode is skipped and the others still
// go out.
void X11Desktop::holdFlags(quint64 flags, bool down)
{
    static const std::pair<quint64, unsigned long> modifiers[] = {
        {Platform::FlagCommand, XK_Control_L},
        {Platform::FlagControl, XK_Super_L},
        {Platform::FlagOption, XK_Alt_L},
        {Platform::FlagShift, XK_Shift_L},
    };
    for (const auto &[flag, keysym] : modifiers) {
        if (flags & flag) {
            const Press press = keycodeFor(keysym);
            if (press.keycode)
                sendXTestKey(press.keycode, down);
        }
    }
}

void X11Desktop::postKey(quint16 code, bool down, quint64 flags)
{
    const unsigned long keysym = keysymOf(code);
    QMutexLocker locker(&m_mutex);
    if (!open())
        return;
    if (keysym == 0) {
        qWarning() << "the key" << code << "has no counterpart on an X keyboard: nothing posted";
        return;
    }
    const Press press = keycodeFor(keysym);
    if (!press.keycode)
        return;
    // The modifiers wrap this one event, so the press and the release of a shortcut each carry
    // them and none stays down between the two calls.
    holdFlags(flags, true);
    sendXTestKey(press.keycode, down);
    holdFlags(flags, false);
    XFlush(dpy(m_display));
}

// Sends one typed character; needs m_mutex held and an open display. The press stores its keycode
// in m_unicodePresses and the release takes it from there, because a new lookup could give another
// key, for instance after a spare keycode was lent to a different symbol.
void X11Desktop::typeKeysym(unsigned long keysym, quint32 character, bool down, quint64 flags)
{
    Display *display = dpy(m_display);
    Press press;
    if (down) {
        press = keycodeFor(keysym);
        if (!press.keycode)
            return;
        m_unicodePresses.insert(character, press);
    } else {
        // take() removes the entry, so a release without a press, or a second release, sends
        // nothing.
        press = m_unicodePresses.take(character);
        if (!press.keycode)
            return;
    }
    // Shift may be needed by the character or asked for by the caller. It is handled here and
    // masked out of the flags, so it goes down and up only once.
    const bool shift = press.shift || (flags & Platform::FlagShift);
    const Press shiftKey = shift ? keycodeFor(XK_Shift_L) : Press{};
    holdFlags(flags & ~quint64(Platform::FlagShift), true);
    if (shiftKey.keycode)
        sendXTestKey(shiftKey.keycode, true);
    sendXTestKey(press.keycode, down);
    if (shiftKey.keycode)
        sendXTestKey(shiftKey.keycode, false);
    holdFlags(flags & ~quint64(Platform::FlagShift), false);
    XFlush(display);
}

// Joins UTF-16 units into whole characters. For U+1F600 the unit 0xD83D waits, 0xDE00 completes
// it, and typeKeysym() gets the symbol 0x0101F600. A low half with nothing waiting is dropped.
void X11Desktop::postUnicodeUnit(char16_t unit, bool down, quint64 flags)
{
    QMutexLocker locker(&m_mutex);
    if (!open())
        return;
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
    // Every finished character clears the stored half, so a high half left alone cannot join a
    // later low one.
    pendingHigh = 0;
    typeKeysym(unicodeKeysym(character), character, down, flags);
}

void X11Desktop::postMouseEvent(int button, int type, const QPointF &position)
{
    QMutexLocker locker(&m_mutex);
    if (!open())
        return;
    Display *display = dpy(m_display);
    // The pointer moves first so that the button acts at the new place; -1 means the screen the
    // pointer is on. A type the switch does not list ends as a plain move.
    XTestFakeMotionEvent(display, -1, qRound(position.x()), qRound(position.y()), CurrentTime);
    // X numbers the buttons left 1, middle 2 and right 3, so 0 becomes 1, 1 becomes 3 and any
    // other number 2.
    const unsigned int xButton = button == 0 ? 1 : button == 1 ? 3 : 2;
    switch (type) {
    case Platform::LeftMouseDown:
    case Platform::RightMouseDown:
    case Platform::OtherMouseDown:
        XTestFakeButtonEvent(display, xButton, True, CurrentTime);
        break;
    case Platform::LeftMouseUp:
    case Platform::RightMouseUp:
    case Platform::OtherMouseUp:
        XTestFakeButtonEvent(display, xButton, False, CurrentTime);
        break;
    default:
        break;
    }
    XFlush(display);
}

void X11Desktop::postScrollWheel(int vertical, int horizontal)
{
    QMutexLocker locker(&m_mutex);
    if (!open())
        return;
    Display *display = dpy(m_display);
    // X scrolls in steps; a step is taken as ten pixels, at least one per scroll.
    const auto scroll = [display](int amount, unsigned int positive, unsigned int negative) {
        if (amount == 0)
            return;
        // Rounds up and caps: 1 to 10 give one step, 25 gives 3, and from 991 on it stays at 100.
        const int steps = qBound(1, (qAbs(amount) + 9) / 10, 100);
        for (int i = 0; i < steps; ++i) {
            XTestFakeButtonEvent(display, amount > 0 ? positive : negative, True, CurrentTime);
            XTestFakeButtonEvent(display, amount > 0 ? positive : negative, False, CurrentTime);
        }
    };
    // The wheel is made of buttons in X: 4 up, 5 down, 6 left, 7 right. A vertical 25 clicks
    // button 4 three times, a horizontal -5 clicks button 7 once.
    scroll(vertical, 4, 5);
    scroll(horizontal, 6, 7);
    XFlush(display);
}

QPointF X11Desktop::pointerPosition()
{
    QMutexLocker locker(&m_mutex);
    if (!open())
        return {};
    Display *display = dpy(m_display);
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    // Fails when the pointer is on another X screen than this root window. The result is then (0,
    // 0), as without a usable display, so a caller cannot tell it from the top left corner.
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y,
                       &mask))
        return {};
    return QPointF(rootX, rootY);
}

// Returns 0 when the event was sent, -1 when the number has no X symbol or no keycode can be had
// for it, and -2 without a usable display.
int X11Desktop::postAuxKey(quint8 key, bool down)
{
    const unsigned long keysym = auxKeysym(key);
    if (keysym == 0)
        return -1;
    QMutexLocker locker(&m_mutex);
    if (!open())
        return -2;
    const Press press = keycodeFor(keysym);
    if (!press.keycode)
        return -1;
    sendXTestKey(press.keycode, down);
    XFlush(dpy(m_display));
    return 0;
}

// Follows the window manager's list of windows, so a program with two windows appears twice; a
// window whose program path comes back empty is left out.
QStringList X11Desktop::clientExecutables()
{
    QMutexLocker locker(&m_mutex);
    // Reading properties needs no XTest, so m_display is tested here and not the result of open().
    if (!m_opened)
        open();
    if (!m_display)
        return {};
    Display *display = dpy(m_display);
    const Atom listAtom = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QStringList paths;
    // The length counts 32-bit units, which limits the answer to 4096 windows.
    if (XGetWindowProperty(display, DefaultRootWindow(display), listAtom, 0, 4096, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) != Success ||
        !data)
        return paths;
    const auto *windows = reinterpret_cast<unsigned long *>(data);
    for (unsigned long i = 0; format == 32 && i < count; ++i) {
        const QString path = ProcessTable::executablePath(windowPidOn(display, windows[i]));
        if (!path.isEmpty())
            paths << path;
    }
    XFree(data);
    return paths;
}

QString X11Desktop::activeExecutable()
{
    QMutexLocker locker(&m_mutex);
    if (!m_opened)
        open();
    if (!m_display)
        return {};
    Display *display = dpy(m_display);
    const unsigned long window = activeWindowOn(display);
    return window ? ProcessTable::executablePath(windowPidOn(display, window)) : QString();
}

// Covers the whole X screen, so monitors joined on it count as one area. On failure frame keeps
// its old value.
bool X11Desktop::screenSize(QRect &frame)
{
    QMutexLocker locker(&m_mutex);
    if (!m_opened)
        open();
    if (!m_display)
        return false;
    Display *display = dpy(m_display);
    const int screen = DefaultScreen(display);
    frame = QRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
    return true;
}

// ---- hooks ----

void X11Desktop::setHookListener(Platform::HookListener *listener)
{
    // hookLoop() loads this pointer once per event, so an event already in hand may still reach
    // the earlier listener after this returns. That object has to outlive such a call.
    m_listener.store(listener);
}

// Starts the hook thread once and waits up to five seconds for its verdict. Later calls start
// nothing and return the present state: a thread that was slow to connect may have become usable,
// one that gave up stays unusable.
bool X11Desktop::startHookThread()
{
    QMutexLocker locker(&m_hookMutex);
    if (m_hookThreadStarted)
        return m_hookThreadUsable;
    m_hookThreadStarted = true;
    m_hookThread = std::thread([this] { hookLoop(); });
    // Once connected, hookLoop() has no way out, so there is nothing to join. The object must
    // therefore outlive the thread, which instance() ensures by never destroying it.
    m_hookThread.detach();
    const QDeadlineTimer deadline(5000);
    while (!m_hookThreadUsable && m_appliedSerial >= 0) { // -1: the thread gave up
        if (!m_hookChanged.wait(&m_hookMutex, deadline))
            break;
    }
    return m_hookThreadUsable;
}

bool X11Desktop::createKeyboardHook()
{
    return startHookThread();
}

bool X11Desktop::createMouseHook()
{
    // startHookThread() takes m_hookMutex itself, so the lock below may only follow it.
    // m_hasXInput2 is set together with m_hookThreadUsable and is therefore settled by now.
    if (!startHookThread())
        return false;
    QMutexLocker locker(&m_hookMutex);
    return m_hasXInput2;
}

void X11Desktop::waitForHookState()
{
    // With m_hookMutex held: the hook thread applies requests within one poll.
    const int serial = ++m_requestSerial;
    const QDeadlineTimer deadline(5000);
    while (m_appliedSerial < serial && m_appliedSerial >= 0) {
        if (!m_hookChanged.wait(&m_hookMutex, deadline))
            break;
    }
}

void X11Desktop::setKeyboardHookEnabled(bool enabled)
{
    QMutexLocker locker(&m_hookMutex);
    if (!m_hookThreadUsable)
        return;
    m_wantKeyboard = enabled;
    // Its return does not prove that the grab succeeded: when the server refuses it, hookLoop()
    // clears m_wantKeyboard and still reports the request as applied.
    waitForHookState();
}

void X11Desktop::setMouseHookEnabled(bool enabled)
{
    QMutexLocker locker(&m_hookMutex);
    if (!m_hookThreadUsable || !m_hasXInput2)
        return;
    m_wantMouse = enabled;
    waitForHookState();
}

void X11Desktop::hookLoop()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        qWarning() << "no X display: the input hooks are unavailable";
        QMutexLocker locker(&m_hookMutex);
        // -1 lies below every real serial and ends the waits in startHookThread() and
        // waitForHookState() at once.
        m_appliedSerial = -1;
        m_hookChanged.wakeAll();
        return;
    }
    const Window root = DefaultRootWindow(display);
    int event = 0, error = 0;
    int xiMajor = 2, xiMinor = 0;
    // XInput 2 expects a client to announce its version before other requests. The opcode stored
    // here later tells its events from those of other extensions.
    const bool hasXi = XQueryExtension(display, "XInputExtension", &m_xiOpcode, &event, &error) &&
                       XIQueryVersion(display, &xiMajor, &xiMinor) == Success;
    {
        QMutexLocker locker(&m_hookMutex);
        m_hasXInput2 = hasXi;
        m_hookThreadUsable = true;
        m_hookChanged.wakeAll();
    }
    if (!hasXi)
        qWarning() << "the X display has no XInput 2: the mouse hook is unavailable";
    // The window manager names the active window on the root window: while
    // the keyboard is grabbed, another application becoming active is the
    // user leaving (the grab itself takes the focus from the application's
    // windows, but leaves the active window as it was).
    const Atom activeAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    const qint64 ownPid = QCoreApplication::applicationPid();
    XSelectInput(display, root, PropertyChangeMask);

    QDeadlineTimer grabDeadline;
    const int fd = ConnectionNumber(display);
    // Each round copies the wanted state under the lock, applies it, reports the serial, handles
    // the waiting events and sleeps. The X requests and listener calls run without the lock, so
    // callers are not held up by them.
    for (;;) {
        bool wantKeyboard = false, wantMouse = false;
        int serial = 0;
        {
            QMutexLocker locker(&m_hookMutex);
            // Bounds the time other programs go without the keyboard. Clearing the wish makes this
            // same round release the grab further down.
            if (m_keyboardGrabbed.load() && m_wantKeyboard && grabDeadline.hasExpired()) {
                qWarning() << "keyboard hook held too long without being switched off: keyboard "
                              "released";
                m_wantKeyboard = false;
            }
            wantKeyboard = m_wantKeyboard;
            wantMouse = m_wantMouse;
            // Copied together with the wishes, so a request made after this point is not reported
            // as applied before the next round has seen it.
            serial = m_requestSerial;
        }
        if (wantKeyboard && !m_keyboardGrabbed.load()) {
            // The False sends all key events to this connection as events of the root window, so
            // the focused program does not get them while the grab lasts.
            const int result =
                XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
            if (result == GrabSuccess) {
                m_keyboardGrabbed.store(true);
                grabDeadline.setRemainingTime(Timings::ms(Timings::KeyboardHookHold));
            } else {
                qWarning() << "the keyboard cannot be grabbed, code" << result;
                QMutexLocker locker(&m_hookMutex);
                // Without this a refused grab would be tried again and logged in every round.
                m_wantKeyboard = false;
            }
        } else if (!wantKeyboard && m_keyboardGrabbed.load()) {
            XUngrabKeyboard(display, CurrentTime);
            m_keyboardGrabbed.store(false);
        }
        if (hasXi && wantMouse != m_mouseListening.load()) {
            // A selection replaces the one before it, so sending the empty mask switches listening
            // off.
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            if (wantMouse) {
                XISetMask(bits, XI_RawButtonPress);
                XISetMask(bits, XI_RawMotion);
            }
            XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
            XISelectEvents(display, root, &mask, 1);
            m_mouseListening.store(wantMouse);
        }
        // When this returns the server has processed the grab and the mask. Only then is the
        // serial reported, so a waiting caller wakes to the new state.
        XSync(display, False);
        {
            QMutexLocker locker(&m_hookMutex);
            m_appliedSerial = qMax(m_appliedSerial, serial);
            m_hookChanged.wakeAll();
        }

        while (XPending(display)) {
            XEvent xevent;
            XNextEvent(display, &xevent);
            Platform::HookListener *listener = m_listener.load();
            if (xevent.type == PropertyNotify && xevent.xproperty.atom == activeAtom) {
                if (!m_keyboardGrabbed.load())
                    continue;
                const unsigned long active = activeWindowOn(display);
                // With no active window, or one of this process, the user has not left and the
                // grab stays.
                if (!active || windowPidOn(display, active) == ownPid)
                    continue;
                // Given back at once: the keys typed next are the other application's.
                XUngrabKeyboard(display, CurrentTime);
                XSync(display, False);
                m_keyboardGrabbed.store(false);
                {
                    QMutexLocker locker(&m_hookMutex);
                    m_wantKeyboard = false;
                }
                qInfo() << "another application became active: keyboard hook switched off";
                if (listener)
                    listener->onHookApplicationLeft();
            } else if (xevent.type == 2 /* KeyPress */ || xevent.type == 3 /* KeyRelease */) {
                // Key events that were still queued when the grab ended are dropped here.
                if (!m_keyboardGrabbed.load())
                    continue;
                // Takes the plain symbol of the first layout group whatever modifiers are held, so
                // Shift with 1 gives the code of 1, and a press and its release agree.
                const KeySym keysym = XkbKeycodeToKeysym(display, xevent.xkey.keycode, 0, 0);
                const int code = codeOfKeysym(keysym);
                if (code < 0 || !listener)
                    continue;
                if (isModifierKeysym(keysym))
                    listener->onHookKey(Platform::HookListener::FlagsChanged, quint16(code));
                else
                    listener->onHookKey(xevent.type == 2 ? Platform::HookListener::KeyDown
                                                         : Platform::HookListener::KeyUp,
                                        quint16(code));
            } else if (xevent.type == GenericEvent && xevent.xcookie.extension == m_xiOpcode &&
                       XGetEventData(display, &xevent.xcookie)) {
                const int type = xevent.xcookie.evtype;
                const auto *raw = static_cast<XIRawEvent *>(xevent.xcookie.data);
                if (listener && m_mouseListening.load()) {
                    // Buttons 4 to 7 are the wheel and go unreported. 1, 2 and 3 are left, middle
                    // and right, and those from 8 up count as other buttons.
                    if (type == XI_RawButtonPress && raw->detail >= 1 && raw->detail <= 3) {
                        const int mouse = raw->detail == 1   ? Platform::LeftMouseDown
                                          : raw->detail == 3 ? Platform::RightMouseDown
                                                             : Platform::OtherMouseDown;
                        listener->onHookMouse(mouse, {});
                    } else if (type == XI_RawButtonPress && raw->detail > 7) {
                        listener->onHookMouse(Platform::OtherMouseDown, {});
                    } else if (type == XI_RawMotion) {
                        // A raw motion event tells how far the device moved, not where the pointer
                        // is, so the position is asked from the server.
                        Window r = 0, c = 0;
                        int rx = 0, ry = 0, wx = 0, wy = 0;
                        unsigned int m = 0;
                        if (XQueryPointer(display, root, &r, &c, &rx, &ry, &wx, &wy, &m))
                            listener->onHookMouse(Platform::MouseMoved, QPointF(rx, ry));
                    }
                }
                // Releases the data that the successful XGetEventData() above fetched.
                XFreeEventData(display, &xevent.xcookie);
            }
        }
        pollfd waitFd{fd, POLLIN, 0};
        // Sleeps until the server sends something or 20 ms pass. A new request does not wake it,
        // so the timeout bounds how long a caller waits for its turn.
        poll(&waitFd, 1, 20);
    }
}
