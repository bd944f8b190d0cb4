#pragma once

#include "platform.h"

#include <QJsonArray>
#include <QMutex>

#include <memory>

class SessionLockWatch;
class WaylandInput;
class WindowInputHook;

// The platform layer on a Linux desktop: synthetic input and input hooks on
// the X11 session (X11Desktop), running and front applications from the window
// manager, opening through the desktop's opener, sleep, restart and shut down
// through logind and screen lock through the session's screen saver, both over
// D-Bus. What has no Linux counterpart (settings panes, the keyboard backlight)
// is logged and does nothing.
//
// Every call is written to the platform journal (when one is asked for);
// nothing is kept in memory. Answers come from the platform fixture where it
// holds one:
//   "openUrl": true | false              the answer for every address, or
//   "openUrl": {"<address>": bool, ...}  per address; others answer false.
//   "processorCount": n                  processors to average over
//   "processorTicks": [sample, ...]      answered in turn, the last one
//                                        repeated; a sample is a list of
//                                        [user, system, idle, nice] per
//                                        processor, null for a failed read.
//                                        A changed list starts from its first.
//   "memory": {"used": n, "total": n}    bytes; null for a failed read
// The system figures are read-only questions asked once a second by the
// sampler: they are answered without being journalled.
//
// Synthetic input takes one of two paths, chosen once at construction and
// logged: XTest on an X11 session (the default), or uinput virtual devices
// (WaylandInput) on a Wayland session, where XTest reaches nothing. On Wayland
// the input hooks see only the application's own windows (WindowInputHook),
// the front application is unknown (empty) and nothing is posted while the
// screen is locked.
class LinuxPlatform : public Platform
{
public:
    enum class InputPath { XTest, UInput };

    // The uinput devices, on a Wayland session, are created on the path given.
    explicit LinuxPlatform(const QString &uinputPath = QStringLiteral("/dev/uinput"));
    ~LinuxPlatform() override;

    // The path this session calls for: uinput when WAYLAND_DISPLAY is set or
    // XDG_SESSION_TYPE is "wayland", XTest otherwise.
    static InputPath sessionInputPath();
    InputPath inputPath() const { return m_inputPath; }
    // The line logged at construction: which path is in use, or why none.
    QString inputPathDescription() const { return m_inputDescription; }
    // The Wayland side, null on X11 (for tests).
    WaylandInput *waylandInput() const { return m_wayland.get(); }

    bool openUrl(const QUrl &url) override;
    int processorCount() override;
    bool processorTicks(QList<SystemFigures::ProcessorTicks> *ticks) override;
    bool memoryUse(SystemFigures::MemoryUse *use) override;

    void postKey(quint16 code, bool down, quint64 flags) override;
    void postUnicodeUnit(char16_t unit, bool down, quint64 flags) override;
    bool canTypeText(const QString &text) override;
    void postMouseEvent(int button, int type, const QPointF &position, qint64 clickState) override;
    void postScrollWheel(int vertical, int horizontal) override;
    QPointF pointerPosition() override;
    quint32 openEventDriver() override;
    int postAuxKey(quint8 key, bool down) override;

    void setHookListener(HookListener *listener) override;
    bool createKeyboardHook() override;
    bool createMouseHook() override;
    void setKeyboardHookEnabled(bool enabled) override;
    void setMouseHookEnabled(bool enabled) override;
    bool isKeyboardHookEnabled() override;
    bool isMouseHookEnabled() override;

    QStringList runningApplications() override;
    QString frontApplication() override;
    bool processCommandLines(QStringList &commandLines) override;
    bool mainScreen(QRect &frame, qreal &scale) override;
    // X11: the root window through Qt. Wayland: refused with a reason (no
    // program may read the screen there without the desktop's own dialog).
    QImage grabScreen(const QRect &area, QString *reason) override;
    bool inputAccessAllowed(bool prompt) override;
    void openSettingsPane(const QString &address) override;
    bool openDesktopTool(DesktopTool tool) override;
    bool power(PowerAction action) override;
    bool lockScreen() override;
    ScriptInterpreter scriptInterpreter() override;
    quint32 openKeyboardBacklight() override;
    void closeKeyboardBacklight(quint32 handle) override;
    bool readKeyboardBacklight(quint32 handle, quint64 &level) override;
    bool writeKeyboardBacklight(quint32 handle, quint64 level) override;

    // The argument that makes the application's executable run a script from
    // its standard input instead of starting its window (see main.cpp).
    static constexpr const char *ScriptArgument = "--run-script";

private:
    static void record(const QString &name, const QJsonObject &args);
    bool ensureWindowHook();

    InputPath m_inputPath = InputPath::XTest;
    QString m_inputDescription;
    std::unique_ptr<WaylandInput> m_wayland;
    WindowInputHook *m_windowHook = nullptr; // Wayland: created by the first hook, GUI thread
    HookListener *m_hookListener = nullptr;  // Wayland: handed to m_windowHook
    SessionLockWatch *m_lockWatch = nullptr;
    QMutex m_mutex;           // guards the scripted tick samples
    QJsonArray m_tickSamples; // the fixture's last "processorTicks" list
    qsizetype m_nextTickSample = 0;
};
