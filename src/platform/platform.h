#pragma once

#include "systemfigures.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

// The application's one seam towards the desktop it runs on. Everything that
// would call an operating-system facility goes through the current instance,
// so the logic above it stays portable and tests can see (and script) what the
// application asked of the system.
//
// The default instance is a LinuxPlatform (linuxplatform.h), or a
// RecordingPlatform (recordingplatform.h) when CORVALINTH_PLATFORM is
// "record". Tests may install their own implementation with setInstance().
class Platform
{
public:
    Platform() = default;
    virtual ~Platform();
    Q_DISABLE_COPY_MOVE(Platform)

    // Hands the address to the desktop's handler for it: a web address to the
    // default browser, a local file, folder or program to its opener.
    // True when the desktop accepted it. Call on the GUI thread.
    [[nodiscard]] virtual bool openUrl(const QUrl &url) = 0;

    // ---- System figures for the performance sampler; any thread ----
    // By default read from the live system (systemfigures.h).
    // Processors to average over; 0 when the system does not say.
    virtual int processorCount();
    // Tick counters per processor; false (list untouched) when unreadable.
    [[nodiscard]] virtual bool processorTicks(QList<SystemFigures::ProcessorTicks> *ticks);
    // Memory in use and in all; false (untouched) when unreadable.
    [[nodiscard]] virtual bool memoryUse(SystemFigures::MemoryUse *use);

    // ---- Synthetic input, input hooks, applications and system actions ----
    // The defaults do nothing and answer "no". Keys are virtual key codes of the key tables (/*HotkeyKeyValueHandler*/),
    // flags the event flags below, mouse buttons 0 left, 1 right, 2 other, and
    // positions global screen coordinates. Every call may come from any thread.

    enum EventFlag : quint64 {
        FlagCapsLock = 0x10000,
        FlagShift = 0x20000,
        FlagControl = 0x40000,
        FlagOption = 0x80000,
        FlagCommand = 0x100000,
    };
    // Mouse event types, in the event numbering of the key tables' platform.
    enum MouseEventType : int {
        LeftMouseDown = 1,
        LeftMouseUp = 2,
        RightMouseDown = 3,
        RightMouseUp = 4,
        MouseMoved = 5,
        OtherMouseDown = 25,
        OtherMouseUp = 26,
    };
    enum class PowerAction { Sleep, Restart, ShutDown };

    // One key down or up; flags are held for this event only.
    virtual void postKey(quint16 /*code*/, bool /*down*/, quint64 /*flags*/) {}
    // One UTF-16 unit of typed text, down or up (a character outside the basic
    // plane comes as its two surrogate units, one after the other).
    virtual void postUnicodeUnit(char16_t /*unit*/, bool /*down*/, quint64 /*flags*/) {}
    // Whether postUnicodeUnit can type every character of the text; where the
    // keyboard layout limits it (uinput), text it cannot type is pasted.
    virtual bool canTypeText(const QString & /*text*/) { return true; }
    virtual void postMouseEvent(int /*button*/, int /*type*/, const QPointF & /*position*/,
                                qint64 /*clickState*/)
    {}
    // One scroll in pixel units; positive is up / left.
    virtual void postScrollWheel(int /*vertical*/, int /*horizontal*/) {}
    virtual QPointF pointerPosition() { return {}; }
    // The special-key channel (media, volume, brightness): a non-zero handle
    // when it can be used, then one press or release of an auxiliary key
    // number; 0 on success, otherwise an error code.
    virtual quint32 openEventDriver() { return 0; }
    virtual int postAuxKey(quint8 /*key*/, bool /*down*/) { return -1; }

    // Receives what the input hooks see, on whatever thread the platform
    // watches input; the listener must hand it on. Key events carry virtual key
    // codes; a modifier key is reported as FlagsChanged, down or up alike.
    // Where the keyboard hook takes the keyboard from the application's own
    // windows too (an X11 keyboard grab), the application losing the focus
    // to it is no sign of the user leaving; a move to another application
    // while the hook is enabled is reported by onHookApplicationLeft, after
    // the platform has switched the keyboard hook off, so that the other
    // application gets its keys.
    class HookListener
    {
    public:
        enum KeyEvent { KeyDown = 10, KeyUp = 11, FlagsChanged = 12 };
        virtual ~HookListener();
        virtual void onHookKey(KeyEvent type, quint16 code) = 0;
        virtual void onHookMouse(int type, const QPointF &position) = 0;
        virtual void onHookApplicationLeft() = 0;
    };
    // nullptr stops the reports.
    virtual void setHookListener(HookListener * /*listener*/) {}
    // Sets up a hook (disabled); false when input cannot be watched.
    [[nodiscard]] virtual bool createKeyboardHook() { return false; }
    [[nodiscard]] virtual bool createMouseHook() { return false; }
    // While enabled the keyboard hook consumes every key event, for at most
    // Timings::KeyboardHookHold: after that the platform gives the keyboard
    // back by itself. The mouse hook never consumes anything.
    virtual void setKeyboardHookEnabled(bool /*enabled*/) {}
    virtual void setMouseHookEnabled(bool /*enabled*/) {}
    virtual bool isKeyboardHookEnabled() { return false; }
    virtual bool isMouseHookEnabled() { return false; }

    // Canonical executable paths of the programs with a window on the desktop,
    // in the desktop's order, and of the one in front (empty for none).
    virtual QStringList runningApplications() { return {}; }
    virtual QString frontApplication() { return {}; }
    // One read of the process table: each process's command line, the
    // executable followed by its arguments, separated by spaces. False when
    // the table cannot be read.
    [[nodiscard]] virtual bool processCommandLines(QStringList & /*commandLines*/) { return false; }
    // The main screen's frame and scale; false when there is none.
    [[nodiscard]] virtual bool mainScreen(QRect & /*frame*/, qreal & /*scale*/) { return false; }
    // A picture of an area of the primary screen (global logical coordinates),
    // in device pixels. A null image, with the reason in `reason`, when the
    // desktop gives none. Call on the GUI thread.
    [[nodiscard]] virtual QImage grabScreen(const QRect &area, QString *reason);
    // Whether synthetic input and hooks are allowed (asking when prompt is set).
    virtual bool inputAccessAllowed(bool /*prompt*/) { return false; }
    // A system settings pane by its address.
    virtual void openSettingsPane(const QString & /*address*/) {}

    // The desktop's own counterpart of a system tool: its application
    // launcher or its screenshot tool. False when this desktop has none.
    enum class DesktopTool { ApplicationLauncher, Screenshot };
    [[nodiscard]] virtual bool openDesktopTool(DesktopTool /*tool*/) { return false; }

    [[nodiscard]] virtual bool power(PowerAction /*action*/) { return false; }
    [[nodiscard]] virtual bool lockScreen() { return false; }

    // The program that runs the scripts of AppleScriptControl: started by its
    // absolute path with these arguments, the script on its standard input.
    struct ScriptInterpreter
    {
        QString program;
        QStringList arguments;
    };
    virtual ScriptInterpreter scriptInterpreter() { return {}; }

    // The keyboard backlight: a non-zero handle when there is one, its level
    // in the controller's units (0 to 4095).
    virtual quint32 openKeyboardBacklight() { return 0; }
    virtual void closeKeyboardBacklight(quint32 /*handle*/) {}
    [[nodiscard]] virtual bool readKeyboardBacklight(quint32 /*handle*/, quint64 & /*level*/)
    {
        return false;
    }
    [[nodiscard]] virtual bool writeKeyboardBacklight(quint32 /*handle*/, quint64 /*level*/)
    {
        return false;
    }
    // ---- end of input, hooks, applications and system actions ----

    // The implementation in use; never null while the process runs.
    static Platform *instance();

    // Test hook: installs another implementation (not owned). nullptr goes
    // back to the default one.
    static void setInstance(Platform *platform);
};
