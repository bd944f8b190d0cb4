#pragma once

#include "platform.h"
#include "platformcalllog.h"

#include <QDeadlineTimer>
#include <QMutex>

// The platform for tests and for CORVALINTH_PLATFORM=record: it does nothing
// on the desktop, records every call (calls(), and the platform journal),
// answers the queries from the platform fixture and lets a test inject what
// the input hooks would see.
//
// Fixture keys (all optional):
//   "openUrl": bool | {"<address>": bool}      default true
//   "runningApplications": ["<path>", ...]     "frontApplication": "<path>"
//   "processes": ["<command line>", ...]       default: the real process table
//   "screen": {"x","y","width","height","scale"}  default: no screen
//   "pointer": {"x","y"}                       default: the last posted position
//   "inputAccess": bool, "hooks": bool, "eventDriver": bool   default true
//   "auxKeyError": number                      a failing special-key press
//   "power", "lockScreen": bool                the answer, default true
//   "desktopTools": bool                       openDesktopTool's answer, default true
//   "keyboardBacklight": number                the backlight level, no backlight when absent
//   "scriptOutput": "<path>"                   the script interpreter appends what it receives here
//   "screenImage": "<path>"                    the picture grabScreen answers (cut to the area)
//   "untypable": "<characters>"                characters canTypeText refuses, default none
class RecordingPlatform : public Platform
{
public:
    using Call = PlatformCallLog::Call;

    QList<Call> calls() const { return m_log.calls(); }
    void clearCalls() { m_log.clear(); }

    // What the hooks would see. A key event reaches the listener only while the
    // keyboard hook is enabled and is then consumed (true); a mouse event
    // reaches it while the mouse hook is enabled and is never consumed.
    bool injectKeyEvent(HookListener::KeyEvent type, quint16 code);
    void injectMouseEvent(int type, const QPointF &position);

    bool openUrl(const QUrl &url) override;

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
    // The picture set with setScreenImage, else the fixture's "screenImage",
    // cut to the area; null (with a reason) without one.
    QImage grabScreen(const QRect &area, QString *reason) override;
    void setScreenImage(const QImage &image);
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

private:
    bool keyboardHookLive(); // call with m_mutex held

    PlatformCallLog m_log;
    QMutex m_mutex;
    HookListener *m_listener = nullptr;
    bool m_keyboardHook = false;
    bool m_mouseHook = false;
    bool m_keyboardEnabled = false;
    bool m_mouseEnabled = false;
    QDeadlineTimer m_keyboardDeadline;
    QPointF m_pointer;
    QImage m_screenImage;
    quint32 m_nextBacklight = 0;
    quint32 m_backlight = 0;
    quint64 m_backlightLevel = 0;
};
