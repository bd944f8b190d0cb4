/*
 * Runs the splash program as a child process. The pointer behind process() is the only state:
 * start() fills it, close() empties it, and null means there is no child to end. Neither function
 * takes a lock, so both belong on the same thread.
 */
#include "splashscreenlauncher.h"

#include "utilities/timings.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QCoreApplication>
#include <QObject>
#include <QProcess>

#include <tuple>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

QString SplashScreenLauncher::applicationVersion()
{
    return QStringLiteral("2.9.176.112");
}

QStringList SplashScreenLauncher::arguments()
{
    const bool plain = ZRCoreConfiguration::getSoftwareUUID().startsWith(QLatin1String("Dromvale"),
                                                                         Qt::CaseSensitive);
    // The program reads these by position, so name and version become empty strings rather than
    // being left out: the centre text stays fifth either way.
    return {
        ZRCoreConfiguration::getSplashImage_Mac(),
        QString::number(ZRCoreConfiguration::getSplashDrawTextEnableFlags() ? 1 : 0),
        plain ? QString() : ZRCoreConfiguration::getSoftwareName(),
        plain ? QString() : QStringLiteral("Version: ") + applicationVersion(),
        ZRCoreConfiguration::getSplashCentreText(),
        QString(),
    };
}

QProcess *&SplashScreenLauncher::process()
{
    static QProcess *splashScreenProcess = nullptr;
    return splashScreenProcess;
}

void SplashScreenLauncher::start()
{
    // This tests the pointer, not the process: after the splash program has exited by itself,
    // start() still does nothing until close() has run.
    if (process())
        return;
    process() = new QProcess();
    if (QCoreApplication *application = QCoreApplication::instance())
        QObject::connect(application, &QObject::destroyed, [] { close(); });
    const QString folder = QCoreApplication::applicationDirPath();
    process()->setWorkingDirectory(folder);
#ifdef Q_OS_LINUX
    // Should the application die during its start (killed, crashed), the
    // splash screen goes with it; a parent gone before the signal was set
    // up ends the child at once.
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec, hence the bare system calls; the parent's pid is
    // taken before the fork to compare with.
    process()->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(0);
    });
#endif
    process()->start(folder + QStringLiteral("/SplashScreen"), arguments(), QIODevice::ReadWrite);
    // A missing or failing program only delays the start by this wait.
    std::ignore = process()->waitForStarted(Timings::ms(Timings::SplashStart));
}

void SplashScreenLauncher::close()
{
    QProcess *splash = process();
    if (!splash)
        return;
    // Cleared first, so a close() reached again during the shutdown below finds null and returns.
    process() = nullptr;
    splash->close();
    delete splash;
}
