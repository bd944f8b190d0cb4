#include "pluginprocessgroup.h"

#include <QProcess>

#include <csignal>

#include <sys/types.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace PluginProcessGroup {

void prepare(QProcess *process)
{
    const pid_t application = ::getpid();
    // Runs in the child between fork and exec: async-signal-safe calls only.
    process->setChildProcessModifier([application] {
        ::setpgid(0, 0);
#ifdef Q_OS_LINUX
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The application may have died before the signal was arranged.
        if (::getppid() != application)
            ::_exit(1);
#endif
    });
}

void signal(QProcess *process, qint64 group, int signalNumber)
{
    if (group > 0)
        ::kill(-pid_t(group), signalNumber);
    const qint64 own = process ? process->processId() : 0;
    if (own > 0)
        ::kill(pid_t(own), signalNumber);
}

} // namespace PluginProcessGroup
