#pragma once

#include "platform.h"

#include <QObject>

#include <atomic>

// The input hooks where the desktop lets no program watch the whole session's
// input (Wayland): the key and mouse events of the application's own windows,
// taken before the widgets see them. So the hotkey recorder still records
// while it has the focus; keys pressed in other programs are not seen.
//
// While the keyboard hook is enabled the key events are consumed, as the
// global hook would; the mouse hook never consumes anything. Key codes are the
// virtual key codes of the key tables (through LinuxKeyCodes). Lives on the
// GUI thread; install() there.
class WindowInputHook : public QObject
{
    Q_OBJECT

public:
    explicit WindowInputHook(QObject *parent = nullptr);

    // Filters the application's events from now on; false without an application.
    bool install();
    void setListener(Platform::HookListener *listener) { m_listener.store(listener); }
    void setKeyboardEnabled(bool enabled) { m_keyboard.store(enabled); }
    void setMouseEnabled(bool enabled) { m_mouse.store(enabled); }
    bool keyboardEnabled() const { return m_keyboard.load(); }
    bool mouseEnabled() const { return m_mouse.load(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::atomic<Platform::HookListener *> m_listener{nullptr};
    std::atomic<bool> m_keyboard{false};
    std::atomic<bool> m_mouse{false};
    bool m_installed = false;
};
