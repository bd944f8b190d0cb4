/*
 * Runs xev as a child process and learns its window id from what it prints, then asks the X server
 * about that window or sends requests for it. start must succeed before the other non-static
 * methods can report anything useful. Output collects in m_output, filled by start and
 * receivedKeyPress alike. X queries open a short-lived connection of their own, so no Display is
 * shared between calls.
 */
#include "otherxapplication.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStringList>
#include <QStandardPaths>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace {

// unique_ptr skips its deleter for null, so a failed XOpenDisplay never reaches XCloseDisplay.
struct DisplayCloser
{
    void operator()(Display *display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// One window-valued property of the root window; 0 when it is not there.
unsigned long rootWindowProperty(const char *name)
{
    const DisplayHandle display(XOpenDisplay(nullptr));
    if (!display)
        return 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    unsigned long window = 0;
    // Asks for a single item of type WINDOW; a missing property or another type leaves the count
    // at 0, and so the result.
    if (XGetWindowProperty(display.get(), DefaultRootWindow(display.get()),
                           XInternAtom(display.get(), name, False), 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32 && count == 1)
            window = *reinterpret_cast<unsigned long *>(data);
        XFree(data);
    }
    return window;
}

} // namespace

OtherXApplication::~OtherXApplication()
{
    // xev does not end by itself, so it is killed and waited for before the QProcess member is
    // destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
}

bool OtherXApplication::start(const QRect &area, QString *reason)
{
    const QString xev = QStandardPaths::findExecutable(QStringLiteral("xev"));
    if (xev.isEmpty()) {
        *reason = QStringLiteral("xev (x11-utils) is not installed");
        return false;
    }
    // X geometry order is size, then position: a 300 by 200 area at 100, 50 becomes
    // "300x200+100+50". It is a request, and area() tells where the window really went.
    const QString geometry = QStringLiteral("%1x%2+%3+%4")
                                 .arg(area.width())
                                 .arg(area.height())
                                 .arg(area.x())
                                 .arg(area.y());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(xev, {QStringLiteral("-name"), QStringLiteral("other-application"),
                          QStringLiteral("-geometry"), geometry, QStringLiteral("-event"),
                          QStringLiteral("keyboard")});
    if (!m_process.waitForStarted(30000)) {
        *reason = QStringLiteral("xev did not start: %1").arg(m_process.errorString());
        return false;
    }
    // Its first line names its window: "Outer window is 0x..., inner window is 0x...".
    static const QRegularExpression outer(QStringLiteral("Outer window is (0x[0-9a-fA-F]+)"));
    // One limit for the whole loop, so output arriving in small pieces cannot extend the wait.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        m_output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch match = outer.match(QString::fromLatin1(m_output));
        if (match.hasMatch()) {
            m_window = match.captured(1).toULong(nullptr, 16);
            return m_window != 0;
        }
        if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
    }
    *reason = QStringLiteral("xev showed no window");
    return false;
}

QRect OtherXApplication::area() const
{
    const DisplayHandle display(XOpenDisplay(nullptr));
    if (!display || !m_window)
        return {};
    XWindowAttributes attributes{};
    Window child = 0;
    int x = 0, y = 0;
    // Window managers often put a window inside a frame, which makes its own x and y relative to
    // that frame. Translating its corner 0, 0 to the root gives screen coordinates.
    if (!XGetWindowAttributes(display.get(), m_window, &attributes) ||
        attributes.map_state != IsViewable ||
        !XTranslateCoordinates(display.get(), m_window, DefaultRootWindow(display.get()), 0, 0, &x,
                               &y, &child))
        return {};
    return QRect(x, y, attributes.width, attributes.height);
}

bool OtherXApplication::receivedKeyPress(const char *keysymName)
{
    // Does not wait, so callers poll while the event loop runs. Output is never cleared: a press
    // once seen stays seen.
    m_output += m_process.readAllStandardOutput();
    // xev writes one block per event, blocks parted by an empty line:
    // "KeyPress event, ..." and, two lines on, "... (keysym 0x71, q), ...".
    const QString seen = QStringLiteral("(keysym 0x%1, %2)")
                             .arg(qulonglong(XStringToKeysym(keysymName)), 0, 16)
                             .arg(QLatin1String(keysymName));
    const QStringList blocks = QString::fromLatin1(m_output).split(QStringLiteral("\n\n"));
    // A release block carries the same keysym text, so the start of the block has to be checked
    // too.
    for (const QString &block : blocks)
        if (block.startsWith(QLatin1String("KeyPress event")) && block.contains(seen))
            return true;
    return false;
}

bool OtherXApplication::requestActivation() const
{
    const DisplayHandle display(XOpenDisplay(nullptr));
    if (!display || !m_window)
        return false;
    const Window root = DefaultRootWindow(display.get());
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_window;
    event.xclient.message_type = XInternAtom(display.get(), "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // the request comes from a pager or taskbar
    event.xclient.data.l[1] = CurrentTime;
    // Window managers listen on the root window with these masks. True means the event was sent,
    // not that the window became active; activeWindow() shows that.
    const bool sent = XSendEvent(display.get(), root, False,
                                 SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display.get(), False);
    return sent;
}

bool OtherXApplication::windowManagerRuns()
{
    return rootWindowProperty("_NET_SUPPORTING_WM_CHECK") != 0;
}

unsigned long OtherXApplication::activeWindow()
{
    return rootWindowProperty("_NET_ACTIVE_WINDOW");
}
