#pragma once

#include "platform.h"

#include <QHash>
#include <QMutex>
#include <QPointF>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <thread>

// The X11 side of the desktop platform: synthetic input through the XTest
// extension, the input hooks (a keyboard grab on the root window and an
// XInput 2 raw-event listener that never consumes) and the window manager's
// client list and active window (EWMH). While the keyboard is grabbed, the
// window manager making a window of another process the active one gives the
// keyboard back at once and is reported to the hook listener.
//
// Virtual key codes map to X key symbols by one table: Command is Control,
// Control is Super and Option is Alt, as Qt maps them. Posting uses one
// connection guarded by a lock; the hooks run on a thread with a connection of
// their own. Every operation may be called from any thread.
class X11Desktop
{
public:
    static X11Desktop &instance();

    // False when no display can be opened or it lacks XTest.
    bool available();

    void postKey(quint16 code, bool down, quint64 flags);
    void postUnicodeUnit(char16_t unit, bool down, quint64 flags);
    void postMouseEvent(int button, int type, const QPointF &position);
    void postScrollWheel(int vertical, int horizontal);
    QPointF pointerPosition();
    // 0 on success; -1 for a key number without an X counterpart, -2 without display.
    int postAuxKey(quint8 key, bool down);

    QStringList clientExecutables();
    QString activeExecutable();
    bool screenSize(QRect &frame);

    void setHookListener(Platform::HookListener *listener);
    bool createKeyboardHook();
    bool createMouseHook();
    void setKeyboardHookEnabled(bool enabled);
    void setMouseHookEnabled(bool enabled);
    bool isKeyboardHookEnabled() const { return m_keyboardGrabbed.load(); }
    bool isMouseHookEnabled() const { return m_mouseListening.load(); }

    // The X key symbol of a virtual key code (0 for none), and back.
    static unsigned long keysymOf(quint16 code);
    static int codeOfKeysym(unsigned long keysym); // -1 for none

private:
    X11Desktop();
    ~X11Desktop() = delete;

    struct Press
    {
        unsigned char keycode = 0;
        bool shift = false;
    };
    // With m_mutex held.
    bool open();
    Press keycodeFor(unsigned long keysym);
    void sendXTestKey(unsigned char keycode, bool down);
    void holdFlags(quint64 flags, bool down);
    void typeKeysym(unsigned long keysym, quint32 character, bool down, quint64 flags);

    bool startHookThread();
    void hookLoop();
    void waitForHookState();

    QMutex m_mutex;
    void *m_display = nullptr; // Display*
    bool m_opened = false;
    bool m_hasXTest = false;
    QList<unsigned char> m_spareKeycodes;
    int m_nextSpare = 0;
    QHash<quint32, Press> m_unicodePresses;
    char16_t m_pendingHigh[2] = {0, 0};

    // Hooks.
    QMutex m_hookMutex;
    QWaitCondition m_hookChanged;
    std::thread m_hookThread;
    bool m_hookThreadStarted = false;
    bool m_hookThreadUsable = false;
    bool m_hasXInput2 = false;
    int m_xiOpcode = 0;
    bool m_wantKeyboard = false;
    bool m_wantMouse = false;
    int m_requestSerial = 0;
    int m_appliedSerial = 0;
    std::atomic<bool> m_keyboardGrabbed{false};
    std::atomic<bool> m_mouseListening{false};
    std::atomic<Platform::HookListener *> m_listener{nullptr};
};
