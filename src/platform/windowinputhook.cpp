/*
 * Reports the key and mouse events of the application's own windows to a listener, through an
 * event filter on the application object. install() has to succeed before anything arrives; after
 * that the two enable flags and the listener, all atomic, decide for each event whether it is
 * reported. Key events are swallowed while the keyboard flag is set, mouse events pass on.
 */
#include "windowinputhook.h"

#include "linuxkeycodes.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {
// Native scan codes of keys on Linux (Wayland and X11 alike) are the Linux key
// codes shifted by 8.
constexpr quint32 ScanCodeOffset = 8;
} // namespace

WindowInputHook::WindowInputHook(QObject *parent) : QObject(parent) {}

bool WindowInputHook::install()
{
    if (m_installed)
        return true;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    // Qt calls an event filter only when it lives in the same thread as the object it watches.
    if (thread() != app->thread())
        moveToThread(app->thread());
    app->installEventFilter(this);
    m_installed = true;
    return true;
}

bool WindowInputHook::eventFilter(QObject *watched, QEvent *event)
{
    // Loaded once, so the null test and the call below use the same pointer even if setListener()
    // runs meanwhile.
    Platform::HookListener *listener = m_listener.load();
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A key event reaches the window before its focus widget: it is taken
        // there, once.
        if (!m_keyboard.load() || !watched->isWindowType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Scan code 38 less the offset is 30, the Linux code of the A key. Values up to 8 leave no
        // key code and give -1.
        const quint32 scanCode = key->nativeScanCode();
        const int code = scanCode > ScanCodeOffset
                             ? LinuxKeyCodes::codeOfKey(int(scanCode - ScanCodeOffset))
                             : -1;
        // Unknown keys, repeats and a missing listener only skip the report; the event is still
        // consumed.
        if (code >= 0 && listener && !key->isAutoRepeat()) {
            if (LinuxKeyCodes::isModifier(quint16(code)))
                listener->onHookKey(Platform::HookListener::FlagsChanged, quint16(code));
            else
                listener->onHookKey(event->type() == QEvent::KeyPress
                                        ? Platform::HookListener::KeyDown
                                        : Platform::HookListener::KeyUp,
                                    quint16(code));
        }
        return true; // consumed while the hook is on, as the desktop-wide hook does
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove: {
        if (!m_mouse.load() || !watched->isWindowType() || !listener)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (event->type() == QEvent::MouseMove) {
            listener->onHookMouse(Platform::MouseMoved, mouse->globalPosition());
        } else {
            const int type = mouse->button() == Qt::LeftButton    ? Platform::LeftMouseDown
                             : mouse->button() == Qt::RightButton ? Platform::RightMouseDown
                                                                  : Platform::OtherMouseDown;
            // A press is reported without its position; only moves carry one.
            listener->onHookMouse(type, {});
        }
        return false;
    }
    default:
        return false;
    }
}
