/*
 * Carries the platform's key and mouse events to the signals of the current Hook. An event enters
 * through HookForwarder on the platform's thread, is passed to the application's thread, and looks
 * up s_instance there, so it is dropped when no Hook is left. Whether the two platform hooks exist
 * is kept process-wide: a Hook made after release() finds them created and has only to enable
 * them. Modifier changes pass a small filter whose state is reset when the keyboard hook is
 * switched on or off.
 */
#include "hook.h"

#include "hookmac/cgtypes.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

#include <cmath>
#include <limits>

namespace {
// Process-wide, shared by every Hook the process creates; touched on the GUI
// thread only.
bool s_keyboardTap = false;
bool s_mouseTap = false;
qint32 s_modifierCount = 0;
// Means that no modifier was seen yet. The key table has no such code, so the first change differs
// from it and is reported.
quint16 s_lastModifier = 0xFFFF;
QPointer<Hook> s_instance;

void resetModifiers()
{
    s_modifierCount = 0;
    s_lastModifier = 0xFFFF;
}

// The range is tested before the cast because converting a NaN or an out-of-range double to int is
// undefined in C++; such values give the smallest int. 12.9 becomes 12 and -3.7 becomes -3.
int truncated(double value)
{
    if (!std::isfinite(value) || value < double(std::numeric_limits<int>::min()) ||
        value > double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::min();
    return int(std::trunc(value));
}
} // namespace

// Receives the platform's hook events on whatever thread and hands them to the
// current Hook on the GUI thread. It never creates a Hook.
class HookForwarder : public Platform::HookListener
{
public:
    void onHookKey(KeyEvent type, quint16 code) override
    {
        deliver([type, code](Hook *hook) { hook->eventTapKeyboardCallback(type, code); });
    }
    void onHookMouse(int type, const QPointF &position) override
    {
        deliver([type, position](Hook *hook) {
            hook->eventTapMouseCallback(type, position.x(), position.y());
        });
    }
    void onHookApplicationLeft() override
    {
        deliver([](Hook *hook) { hook->eventTapApplicationLeft(); });
    }

private:
    template<typename Call>
    static void deliver(Call call)
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        // Runs at once when the caller is on the application's thread and is queued otherwise. The
        // call is captured by value because deliver() may have returned by then, and s_instance is
        // read inside so that other threads never touch it.
        QMetaObject::invokeMethod(app, [call] {
            if (Hook *hook = s_instance.data())
                call(hook);
        });
    }
};

namespace {
HookForwarder s_forwarder;
}

Hook::Hook(QObject *parent) : QObject(parent)
{
    initHook();
}

Hook::~Hook()
{
    disableHook();
}

Hook *Hook::instance()
{
    if (!s_instance)
        s_instance = new Hook;
    return s_instance.data();
}

void Hook::release()
{
    if (Hook *hook = s_instance.data()) {
        s_instance.clear();
        hook->disableHook();
        // Deferred, so that release() may be called from a slot of one of this object's own
        // signals.
        hook->deleteLater();
    }
}

bool Hook::exists()
{
    return !s_instance.isNull();
}

void Hook::initHook()
{
    resetModifiers();
    Platform *platform = Platform::instance();
    platform->setHookListener(&s_forwarder);
    if (!s_keyboardTap) {
        // A failed creation leaves the flag false: the enable methods then do nothing, and the
        // next initHook() tries again.
        s_keyboardTap = platform->createKeyboardHook();
        if (!s_keyboardTap)
            qCritical().noquote() << QStringLiteral("Unable to create keyboard event tap.");
        else
            platform->setKeyboardHookEnabled(false);
    }
    if (!s_mouseTap) {
        s_mouseTap = platform->createMouseHook();
        if (!s_mouseTap)
            qCritical().noquote() << QStringLiteral("Unable to create mouse event tap.");
        else
            platform->setMouseHookEnabled(false);
    }
}

void Hook::enableKeyboardHook()
{
    resetModifiers();
    if (s_keyboardTap && !Platform::instance()->isKeyboardHookEnabled())
        Platform::instance()->setKeyboardHookEnabled(true);
}

void Hook::enableMouseHook()
{
    if (s_mouseTap && !Platform::instance()->isMouseHookEnabled())
        Platform::instance()->setMouseHookEnabled(true);
}

void Hook::disableKeyboardHook()
{
    if (s_keyboardTap && Platform::instance()->isKeyboardHookEnabled())
        Platform::instance()->setKeyboardHookEnabled(false);
    resetModifiers();
}

void Hook::disableMouseHook()
{
    if (s_mouseTap && Platform::instance()->isMouseHookEnabled())
        Platform::instance()->setMouseHookEnabled(false);
}

void Hook::disableHook()
{
    disableKeyboardHook();
    disableMouseHook();
}

bool Hook::isKeyboardHookEnabled() const
{
    return s_keyboardTap && Platform::instance()->isKeyboardHookEnabled();
}

bool Hook::isMouseHookEnabled() const
{
    return s_mouseTap && Platform::instance()->isMouseHookEnabled();
}

void Hook::eventTapKeyboardCallback(int type, quint16 code)
{
    switch (type) {
    case kCGEventKeyDown:
        emit sendKeyDownValue(code);
        break;
    case kCGEventKeyUp:
        emit sendKeyUpValue(code);
        break;
    case kCGEventFlagsChanged:
        ++s_modifierCount;
        // Press and release of a modifier arrive as the same event type, so repeated changes of
        // one key are reported every second time. After a reset, 56 going down differs from 0xFFFF
        // and is sent; its release only raises the count to 1; the next press makes it 2 and is
        // sent, which sets the count back to 0.
        if (code != s_lastModifier || s_modifierCount == 2) {
            emit sendFlagsValue(code);
            s_modifierCount = 0;
        }
        s_lastModifier = code;
        break;
    default:
        break;
    }
}

void Hook::eventTapMouseCallback(int type, double x, double y)
{
    switch (type) {
    case kCGEventLeftMouseDown:
        emit sendMousePressValue(161);
        break;
    case kCGEventRightMouseDown:
        emit sendMousePressValue(162);
        break;
    case kCGEventOtherMouseDown:
        emit sendMousePressValue(163);
        break;
    case kCGEventMouseMoved:
        emit sendCurrentMouseCoordinate(truncated(x), truncated(y));
        break;
    default:
        break;
    }
}

void Hook::eventTapApplicationLeft()
{
    // A modifier still held now is released unseen, which would leave the count one change behind.
    resetModifiers();
    emit sigApplicationLeft();
}
