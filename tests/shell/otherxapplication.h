#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRect>
#include <QString>

// Another application on the X display of $DISPLAY: Debian's xev (x11-utils),
// a separate process with a window of its own that prints every key it
// receives. The window manager's active window and activation requests are
// those of EWMH, as a taskbar sees and sends them.
class OtherXApplication
{
public:
    OtherXApplication() = default;
    ~OtherXApplication();
    Q_DISABLE_COPY_MOVE(OtherXApplication)

    // Starts it with its window asked for at the screen area; false, with the
    // reason, when xev is missing or shows no window within the ceiling.
    bool start(const QRect &area, QString *reason);

    // Its top-level window; 0 before start.
    unsigned long window() const { return m_window; }
    // Where its window is on the screen now; empty while it is not shown.
    QRect area() const;
    // Whether a press of the key (a keysym name such as "q") has reached it.
    bool receivedKeyPress(const char *keysymName);
    // Asks the window manager to make it the active window, as a taskbar does
    // when the user picks it there.
    bool requestActivation() const;

    // Whether a window manager runs on the display.
    static bool windowManagerRuns();
    // The window manager's active window; 0 for none.
    static unsigned long activeWindow();

private:
    QProcess m_process;
    QByteArray m_output;
    unsigned long m_window = 0;
};
