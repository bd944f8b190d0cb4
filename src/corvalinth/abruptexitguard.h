#pragma once

// The window's shut-down releases the pad once the event loop has returned.
// A library may end the process from inside the loop instead: Qt's X11
// platform calls exit(1) when its connection to the X server breaks (the
// server ended, or the display was lost otherwise). The shut-down then never
// runs, and the static objects are destroyed while the device link's and
// other threads still use them.
//
// While a guard is armed, such an exit tells the pad to disconnect, closes it
// and ends the process at once with the status asked for, before the static
// objects made until the guard was armed are destroyed. Declare the guard
// before the main window, so that it is disarmed only after the window's
// shut-down, and arm it once the window (and with it the device link and its
// backends) exists.
class AbruptExitGuard
{
public:
    AbruptExitGuard() = default;
    ~AbruptExitGuard();

    AbruptExitGuard(const AbruptExitGuard &) = delete;
    AbruptExitGuard &operator=(const AbruptExitGuard &) = delete;

    // Hooks the process's exit once (the hook runs before the exit handlers
    // and static destructors of everything made until then); false, with a
    // logged reason, when the hook cannot be installed.
    bool arm();
};
