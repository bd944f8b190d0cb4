#pragma once

#include <atomic>
#include <string>
#include <thread>

// What the X server shows of a process's top-level window with this title:
// -1 no such window (never shown, or closed), 0 the window exists but is not
// viewable, 1 viewable. Uses the display of $DISPLAY.
int x11WindowState(long long pid, const char *title);

// The title of the process's viewable top-level window; empty when it has none.
std::string x11WindowTitle(long long pid);

// Follows a window's state on a thread of its own, every few milliseconds,
// so that a window shown only briefly is seen however busy the test is.
class X11WindowWatcher
{
public:
    X11WindowWatcher(long long pid, const char *title);
    ~X11WindowWatcher();
    X11WindowWatcher(const X11WindowWatcher &) = delete;
    X11WindowWatcher &operator=(const X11WindowWatcher &) = delete;

    // Whether the window was viewable at any time since the watcher started.
    bool wasViewable() const { return seenViewable.load(); }
    // The state last seen.
    int state() const { return current.load(); }

private:
    std::atomic<bool> stop{false};
    std::atomic<bool> seenViewable{false};
    std::atomic<int> current{-1};
    std::thread thread;
};
