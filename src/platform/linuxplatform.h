#pragma once

#include "platform.h"
#include "platformcalllog.h"

// The platform layer on a Linux desktop: synthetic input and input hooks on
// the X11 session (X11Desktop), running and front applications from the window
// manager, opening through the desktop's opener, sleep, restart and shut down
// through logind and screen lock through the session's screen saver, both over
// D-Bus. What has no Linux counterpart (settings panes, the keyboard backlight)
// is logged and does nothing.
//
// Every call is recorded (calls()) and written to the platform journal. Where
// the platform fixture holds an answer for opening an address, it is used:
//   "openUrl": true | false              the answer for every address, or
//   "openUrl": {"<address>": bool, ...}  per address; others answer false.
class LinuxPlatform : public Platform
{
public:
    using Call = PlatformCallLog::Call;

    bool openUrl(const QUrl &url) override;

    void postKey(quint16 code, bool down, quint64 flags) override;
    void postUnicodeUnit(char16_t unit, bool down, quint64 flags) override;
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
    bool inputAccessAllowed(bool prompt) override;
    void openSettingsPane(const QString &address) override;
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

    QList<Call> calls() const { return m_log.calls(); }
    void clearCalls() { m_log.clear(); }

private:
    void record(const QString &name, const QJsonObject &args) { m_log.record(name, args); }

    PlatformCallLog m_log;
};
