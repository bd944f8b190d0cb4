#include "pluginprocessgroup.h"

#include <QDebug>
#include <QProcess>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

namespace {

// The soft limit of open files the application was started with; 0 while
// it was not raised.
std::atomic<rlim_t> g_startSoftLimit{0};

// The pipe every watchdog waits on: nothing is ever written to it, and its
// writing end is held by the application alone (closed on exec, closed by
// each watchdog), so its reading end reports its end when the application's
// process ends, however it ends. Made once, before the first plugin starts.
int g_lifelinePipe[2] = {-1, -1};

bool lifeline()
{
    static const bool made = ::pipe2(g_lifelinePipe, O_CLOEXEC) == 0;
    if (!made)
        qCritical().noquote() << "No watchdog pipe for plugin processes:" << std::strerror(errno);
    return made;
}

// Closes (closeOnExec false) or marks close-on-exec every descriptor from
// first to last. Runs between fork and exec: system calls only.
void closeRange(int first, int last, bool closeOnExec, int limit)
{
    if (first > last)
        return;
#if defined(Q_OS_LINUX) && defined(SYS_close_range)
    constexpr unsigned int CloseRangeCloexec = 1U << 2;
    if (::syscall(SYS_close_range, unsigned(first), unsigned(last),
                  closeOnExec ? CloseRangeCloexec : 0U) == 0)
        return;
#endif
    const int end = last < limit ? last : limit - 1;
    for (int fd = first; fd <= end; ++fd) {
        if (closeOnExec) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags != -1)
                ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        } else {
            ::close(fd);
        }
    }
}

} // namespace

namespace PluginProcessGroup {

bool raiseOpenFileLimit()
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        qWarning().noquote() << "The limit of open files cannot be read:" << std::strerror(errno);
        return false;
    }
    if (g_startSoftLimit.load() == 0)
        g_startSoftLimit = limit.rlim_cur;
    if (limit.rlim_cur >= limit.rlim_max)
        return true;
    const rlim_t soft = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        qWarning().noquote() << "The limit of open files stays at" << soft << ":"
                             << std::strerror(errno);
        return false;
    }
    qInfo().noquote() << "The limit of open files is raised from" << soft << "to" << limit.rlim_max;
    return true;
}

void prepare(QProcess *process)
{
    const pid_t application = ::getpid();
    const rlim_t startSoftLimit = g_startSoftLimit.load();
    const bool guarded = lifeline();
    const int lifelineRead = g_lifelinePipe[0];
    // Runs in the child between fork and exec: async-signal-safe calls only.
    process->setChildProcessModifier([=] {
        ::setpgid(0, 0);
#ifdef Q_OS_LINUX
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The application may have died before the signal was arranged.
        if (::getppid() != application)
            ::_exit(1);
#endif
        struct rlimit limit = {};
        if (startSoftLimit > 0 && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
            limit.rlim_cur > startSoftLimit) {
            limit.rlim_cur = startSoftLimit;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        const int descriptorLimit =
            limit.rlim_cur > 0 && limit.rlim_cur < 65536 ? int(limit.rlim_cur) : 65536;
        // The plugin gets its standard channels and nothing else of the
        // application: a connection, a pipe or the web engine's sockets held
        // by a plugin (or a helper it starts) would outlive the application.
        closeRange(3, ~0U >> 1, true, descriptorLimit);
        if (!guarded)
            return;
        // The watchdog: a process of the plugin's group that ends the whole
        // group (the plugin and every helper it started) once the application
        // has ended, whatever ended it. It ends with the group when the
        // application stops the plugin.
        const pid_t watchdog = ::fork();
        if (watchdog != 0)
            return;
        // It holds nothing but the pipe's reading end: not the plugin's
        // output channels, not the pipe's writing end.
        closeRange(0, lifelineRead - 1, false, descriptorLimit);
        closeRange(lifelineRead + 1, ~0U >> 1, false, descriptorLimit);
        char byte = 0;
        for (;;) {
            const ssize_t got = ::read(lifelineRead, &byte, 1);
            if (got == 0 || (got < 0 && errno != EINTR))
                break;
        }
        ::kill(0, SIGKILL);
        ::_exit(0);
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
