#include "abruptexitguard.h"

#include "usbmanager/usbmanager.h"

#include <QString>
#include <QtDebug>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

std::atomic<bool> s_armed{false};

// Runs inside exit(), on the thread that called it (Qt's X11 platform: the
// GUI thread, with every window and manager still in place).
void onProcessExit(int status, void *)
{
    if (!s_armed.exchange(false))
        return;
    qWarning().noquote() << QStringLiteral("The process ends from inside the event loop "
                                           "(status %1): the pad is released, and the process "
                                           "ends without its shut-down.")
                                .arg(status);
    UsbManager::releaseBeforeAbruptEnd();
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace

AbruptExitGuard::~AbruptExitGuard()
{
    s_armed = false;
}

bool AbruptExitGuard::arm()
{
    // glibc's on_exit hands the exit status to the hook.
    static const bool hooked = ::on_exit(&onProcessExit, nullptr) == 0;
    if (!hooked) {
        qWarning() << "The exit hook cannot be installed: a process ended from inside the event "
                      "loop leaves the pad as it is";
        return false;
    }
    s_armed = true;
    return true;
}
