#include "applescriptcontrol/applescriptinterpreter.h"
#include "corvalinth/abruptexitguard.h"
#include "corvalinth/corvalinth.h"
#include "formwidgets/fontfamilyselectbutton.h"
#include "corvalinth/logfile.h"
#include "corvalinth/splashscreenlauncher.h"
#include "language/languageutilities.h"
#include "platform/linuxplatform.h"
#include "singleapplication/singleapplication.h"
#include "utilities/crashpoint.h"
#include "utilities/picturegate.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "webengineview/webenginehost.h"
#include "webengineview/webenginestart.h"
#include "zrpluginmanager/pluginprocessgroup.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTimer>
#include <QtDebug>

#include <csignal>
#include <cstring>
#include <memory>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The web engine renders without the GPU and without the speech interface.
// Its sandbox and web security stay on (each web view grants its pages what
// they need). The remote-debugging port, on the loopback address only, is
// opened only when a developer asks for it with CORVALINTH_WEB_DEBUGGING=1.
void setWebEngineEnvironment()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --use-gl=false --disable-speech-api");
    if (qEnvironmentVariable("CORVALINTH_WEB_DEBUGGING") == QLatin1String("1"))
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:23519");
    else
        qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
}

int s_terminatePipe[2] = {-1, -1};

void onTerminateSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(s_terminatePipe[1], &byte, 1);
    (void)written;
}

// The system's request to end (SIGTERM, SIGINT from Ctrl+C, SIGHUP when the
// terminal goes) is noted from the start on and carried out by the event loop
// (quitOnTerminateSignal), so that the shut-down runs and the single-instance
// guard is left clean instead of being found orphaned by the next start.
void catchTerminateSignals()
{
    if (::pipe2(s_terminatePipe, O_CLOEXEC) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// A request to end takes the tray's Exit path without its question: the sub
// windows close, the event loop ends and the window's shut-down releases and
// clears the pad. One that came while the window was built is carried out
// as soon as the event loop runs.
void quitOnTerminateSignal(Corvalinth *window)
{
    if (s_terminatePipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(s_terminatePipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [notifier, window] {
        notifier->setEnabled(false);
        qInfo() << "Asked by the system to end: quitting.";
        window->quitWithoutAsking();
    });
}

// A display the script mode can open: a keystroke the keyboard layout cannot
// type is pasted, and the clipboard belongs to a GUI application object.
bool scriptModeHasDisplay()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int runScriptMode(int &argc, char **argv)
{
    std::unique_ptr<QCoreApplication> scriptApp;
    if (scriptModeHasDisplay())
        scriptApp = std::make_unique<QGuiApplication>(argc, argv);
    else
        scriptApp = std::make_unique<QCoreApplication>(argc, argv);
    const int code = AppleScriptInterpreter::runStandardInput();
    // A pasted text is fetched by the application in front after the paste
    // keys: this process offers it for a while before it ends.
    if (qobject_cast<QGuiApplication *>(scriptApp.get()) &&
        QGuiApplication::clipboard()->ownsClipboard()) {
        QTimer::singleShot(Timings::ms(Timings::ScriptClipboardHold), scriptApp.get(),
                           &QCoreApplication::quit);
        scriptApp->exec();
    }
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    // Script mode: the platform starts the executable so to run the system's scripts.
    if (argc > 1 && std::strcmp(argv[1], LinuxPlatform::ScriptArgument) == 0)
        return runScriptMode(argc, argv);

    // The web views' shared OpenGL context is made with the first web view,
    // not while the application starts.
    WebEngineStart::deferGraphics();
    // A second launch hands over to the running instance and ends in here.
    SingleApplication app(argc, argv, false, SingleApplication::UserScope,
                          Timings::ms(Timings::InstanceConnect), QString());
    // Pictures are decoded on worker threads too: Qt's readers are bound
    // before any of them starts.
    PictureGate::boundReaders();
    // Closing the main window only hides it.
    QApplication::setQuitOnLastWindowClosed(false);
    catchTerminateSignals();
    setWebEngineEnvironment();

    // Application font: the built-in fonts are registered first, and the
    // default one (the system's when none is bundled) becomes the application's.
    FontFamilySelectButton::initExternalFont();
    QFont applicationFont = QApplication::font();
    applicationFont.setFamily(FontFamilySelectButton::getDefaultFontFamilyName());
    applicationFont.setPixelSize(12);
    QApplication::setFont(applicationFont);

    // From here on the data location (data folders, settings, log file) is fixed.
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));

    LogFile::setLogFileName(QDateTime::currentDateTime());
    qInstallMessageHandler(outputMessage);
    qInfo() << Utilities::getSysInfo();
    qInfo() << QSysInfo::kernelVersion();
    qInfo() << QLocale::languageToString(QLocale::system().language());
    // After the three lines every log starts with.
    LogFile::announceLocation();
    std::ignore = LogFile::removeOldLogs();
    // Connections, plugin programs and the web engine share the limit of
    // open files; the desktop's usual soft limit is far below what they may need.
    std::ignore = PluginProcessGroup::raiseOpenFileLimit();
    // Chooses the synthetic input path now, so it is logged at start (and on a
    // Wayland session its virtual devices exist before the first action).
    std::ignore = Platform::instance();

    // Only the table of the language shown is read.
    LanguageUtilities::initLanguage(Utilities::getLanguageString());
    // The web pages' dialogs and texts, for when the first web view is made.
    WebEngineHost::install();

    SplashScreenLauncher::start();
    CrashPoint::reach("splash-started");

    // Before the window: disarmed only after the window's shut-down.
    AbruptExitGuard exitGuard;
    Corvalinth window;
    app.setUsbManeger(window.getUsbManager());
    QObject::connect(&app, &SingleApplication::instanceStarted, &window, [&window] {
        qInfo() << "Another start of the application asked this one to show its window.";
        window.restoreWindow();
    });
    SplashScreenLauncher::close();
    quitOnTerminateSignal(&window);
    // A lost display ends the process from inside the event loop: the pad is
    // released there, also while a request to end is being carried out.
    std::ignore = exitGuard.arm();

    window.show();
    window.runInBackground(QCoreApplication::arguments());
    const int exitCode = app.exec();

    // A restart (language change, data reset) starts the program again only
    // after this process's guard is gone, so that it is not turned away as a
    // second instance.
    if (window.needsRestart())
        app.startAgainAfterExit(QCoreApplication::applicationFilePath(),
                                QCoreApplication::arguments().mid(1),
                                QCoreApplication::applicationDirPath());
    return exitCode;
}
