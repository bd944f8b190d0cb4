/*
 * Carries out the application's requests to a Linux desktop: input, hooks, screen, system figures,
 * power and helper programs. The constructor chooses the input path once, and later methods read
 * that choice from m_wayland: when it is set, input goes to the uinput devices and hooks to the
 * application's own windows, and when it is null, both go to the shared X11Desktop. Many requests
 * are written to the platform journal before they are carried out. A few answers can be scripted
 * by the platform fixture, which is asked before the real system. Requests that the desktop cannot
 * serve return false, 0 or an empty value.
 */
#include "linuxplatform.h"

#include "platformfixture.h"
#include "platformjournal.h"
#include "processtable.h"
#include "sessionlockwatch.h"
#include "waylandinput.h"
#include "windowinputhook.h"
#include "x11desktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <optional>

namespace {

// The uinput devices of the application's platform, destroyed when the
// application object goes away.
std::atomic<WaylandInput *> s_closeAtExit{nullptr};

// Runs as a post routine while the application object is being destroyed. The exchange takes the
// pointer out in one step, so the devices are closed from here at most once, and not at all if the
// platform was destroyed earlier.
void closeUInputAtExit()
{
    if (WaylandInput *input = s_closeAtExit.exchange(nullptr))
        input->close();
}

// Screens may be asked only on the thread of the GUI application. Elsewhere, or without a GUI
// application, the size is empty, and so it is when there is no primary screen.
QSize desktopArea()
{
    if (!qGuiApp || QThread::currentThread() != qGuiApp->thread())
        return {};
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().size() : QSize();
}

// Blocks the caller for up to 25 seconds. True means that no error message came back, which is not
// proof that the desktop has finished the action.
bool callDBus(const QDBusConnection &bus, const QString &service, const QString &path,
              const QString &interface, const QString &method, const QVariantList &args)
{
    if (!bus.isConnected()) {
        qCritical() << "D-Bus is not reachable for" << interface + "." + method;
        return false;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    const QDBusMessage reply = bus.call(message, QDBus::Block, 25000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qCritical() << interface + "." + method << "failed:" << reply.errorName()
                    << reply.errorMessage();
        return false;
    }
    return true;
}
} // namespace

// The Wayland signs are what is tested, because a Wayland session often sets DISPLAY as well for
// its X11 programs. With neither sign present the answer is XTest.
LinuxPlatform::InputPath LinuxPlatform::sessionInputPath()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        return InputPath::UInput;
    return InputPath::XTest;
}

// On X11 the constructor returns early and leaves m_wayland null, which the other methods take as
// the mark of the X11 path.
LinuxPlatform::LinuxPlatform(const QString &uinputPath) : m_inputPath(sessionInputPath())
{
    if (m_inputPath == InputPath::XTest) {
        m_inputDescription = QStringLiteral("synthetic input on this X11 session: XTest");
        qInfo().noquote() << m_inputDescription;
        return;
    }
    m_wayland = std::make_unique<WaylandInput>(uinputPath, desktopArea());
    m_inputDescription = m_wayland->describe();
    // Devices that cannot be used do not end the construction. The object stays, so the Wayland
    // branches still apply, and openEventDriver and inputAccessAllowed report the failure.
    if (m_wayland->available())
        qInfo().noquote() << m_inputDescription;
    else
        qCritical().noquote() << m_inputDescription;
    // Both the post routine and the lock watch are tied to an application object, so without one
    // they are left out and the devices close with this platform.
    if (QCoreApplication::instance()) {
        s_closeAtExit.store(m_wayland.get());
        qAddPostRoutine(closeUInputAtExit);
        WaylandInput *input = m_wayland.get();
        // The callback holds a bare pointer to the input object, so the watch must be deleted
        // before m_wayland is destroyed. The destructor keeps that order.
        m_lockWatch =
            new SessionLockWatch([input](bool locked) { input->setScreenLocked(locked); });
        std::ignore = m_lockWatch->start();
    }
}

LinuxPlatform::~LinuxPlatform()
{
    WaylandInput *mine = m_wayland.get();
    // Clears the exit slot only if it still points to this platform's devices, so another
    // instance's entry survives. The local variable is needed because a failed exchange overwrites
    // the expected value.
    s_closeAtExit.compare_exchange_strong(mine, nullptr);
    // Deleted in the destructor's body, which runs before the members are destroyed, so the
    // callback cannot reach a destroyed m_wayland.
    delete m_lockWatch;
    delete m_windowHook;
}

void LinuxPlatform::record(const QString &name, const QJsonObject &args)
{
    PlatformJournal::append(name, args);
}

// The address is journalled even if the fixture then answers. A scripted answer, true or false,
// replaces the real opening.
bool LinuxPlatform::openUrl(const QUrl &url)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    record(QStringLiteral("openUrl"), {{QStringLiteral("url"), address}});
    if (const std::optional<bool> scripted = PlatformFixture::openUrlAnswer(address))
        return *scripted;
    return QDesktopServices::openUrl(url);
}

int LinuxPlatform::processorCount()
{
    // An absent key means that the real count is wanted. A scripted value that is not a number
    // gives 0.
    const QJsonValue scripted = PlatformFixture::read().value(QStringLiteral("processorCount"));
    if (!scripted.isUndefined())
        return scripted.toInt(0);
    return Platform::processorCount();
}

// A fixture plays back a series of samples, one for each call, and the last one repeats. With two
// samples, the first three calls read the indexes 0, 1 and 1. On failure the caller's list is left
// untouched.
bool LinuxPlatform::processorTicks(QList<SystemFigures::ProcessorTicks> *ticks)
{
    const QJsonValue scripted = PlatformFixture::read().value(QStringLiteral("processorTicks"));
    if (!scripted.isArray())
        return Platform::processorTicks(ticks);

    QJsonValue sample;
    {
        // The lock covers the comparison, the reading and the step forward, so two threads asking
        // at once do not disturb the shared position.
        QMutexLocker locker(&m_mutex);
        const QJsonArray samples = scripted.toArray();
        // A changed series in the fixture starts again from its first sample, while an unchanged
        // one goes on where it was.
        if (samples != m_tickSamples) {
            m_tickSamples = samples;
            m_nextTickSample = 0;
        }
        if (samples.isEmpty())
            return false;
        sample = samples.at(qMin(m_nextTickSample, samples.size() - 1));
        ++m_nextTickSample;
    }
    if (!sample.isArray())
        return false;
    QList<SystemFigures::ProcessorTicks> answer;
    for (const QJsonValue &processor : sample.toArray()) {
        const QJsonArray n = processor.toArray();
        // Missing entries read as 0, because QJsonArray::at gives an undefined value beyond the
        // end. JSON numbers are doubles, so counts are exact up to 2^53.
        answer << SystemFigures::ProcessorTicks{
            quint64(n.at(0).toDouble()), quint64(n.at(1).toDouble()), quint64(n.at(2).toDouble()),
            quint64(n.at(3).toDouble())};
    }
    *ticks = answer;
    return true;
}

bool LinuxPlatform::memoryUse(SystemFigures::MemoryUse *use)
{
    const QJsonObject fixture = PlatformFixture::read();
    if (!fixture.contains(QStringLiteral("memory")))
        return Platform::memoryUse(use);
    // An entry that is present but empty, or not an object, scripts a failure. Leaving the key out
    // asks the real system.
    const QJsonObject memory = fixture.value(QStringLiteral("memory")).toObject();
    if (memory.isEmpty())
        return false;
    use->usedBytes = quint64(memory.value(QStringLiteral("used")).toDouble());
    use->totalBytes = quint64(memory.value(QStringLiteral("total")).toDouble());
    return true;
}

// The journal entry comes first, so it shows what was requested and not what reached the desktop.
// The flags are stored as a signed number because QJsonValue has no unsigned 64-bit type.
void LinuxPlatform::postKey(quint16 code, bool down, quint64 flags)
{
    record(QStringLiteral("postKey"), {{QStringLiteral("code"), code},
                                       {QStringLiteral("down"), down},
                                       {QStringLiteral("flags"), qint64(flags)}});
    if (m_wayland)
        m_wayland->postKey(code, down, flags);
    else
        X11Desktop::instance().postKey(code, down, flags);
}

// Takes one UTF-16 unit, so a character outside the basic plane needs two calls, one for each
// surrogate.
void LinuxPlatform::postUnicodeUnit(char16_t unit, bool down, quint64 flags)
{
    record(QStringLiteral("postUnicodeUnit"), {{QStringLiteral("unit"), int(unit)},
                                               {QStringLiteral("down"), down},
                                               {QStringLiteral("flags"), qint64(flags)}});
    if (m_wayland)
        m_wayland->postUnicodeUnit(unit, down, flags);
    else
        X11Desktop::instance().postUnicodeUnit(unit, down, flags);
}

bool LinuxPlatform::canTypeText(const QString &text)
{
    // XTest lends a free key any character; uinput has the layout's keys only.
    return !m_wayland || m_wayland->canType(text);
}

// The click state goes into the journal only; neither input path receives it.
void LinuxPlatform::postMouseEvent(int button, int type, const QPointF &position, qint64 clickState)
{
    record(QStringLiteral("postMouseEvent"), {{QStringLiteral("button"), button},
                                              {QStringLiteral("type"), type},
                                              {QStringLiteral("x"), position.x()},
                                              {QStringLiteral("y"), position.y()},
                                              {QStringLiteral("clickState"), clickState}});
    if (m_wayland)
        m_wayland->postMouseEvent(button, type, position);
    else
        X11Desktop::instance().postMouseEvent(button, type, position);
}

void LinuxPlatform::postScrollWheel(int vertical, int horizontal)
{
    record(QStringLiteral("postScrollWheel"),
           {{QStringLiteral("vertical"), vertical}, {QStringLiteral("horizontal"), horizontal}});
    if (m_wayland)
        m_wayland->postScrollWheel(vertical, horizontal);
    else
        X11Desktop::instance().postScrollWheel(vertical, horizontal);
}

QPointF LinuxPlatform::pointerPosition()
{
    // Wayland tells no program where the pointer is: a negative position
    // makes a click happen wherever it is.
    if (m_wayland)
        return QPointF(-1, -1);
    return X11Desktop::instance().pointerPosition();
}

// The result is a yes or no in the form of a handle: 1 when the input path can be used, 0 when it
// cannot.
quint32 LinuxPlatform::openEventDriver()
{
    record(QStringLiteral("openEventDriver"), {});
    if (m_wayland)
        return m_wayland->available() ? 1 : 0;
    return X11Desktop::instance().available() ? 1 : 0;
}

int LinuxPlatform::postAuxKey(quint8 key, bool down)
{
    record(QStringLiteral("postAuxKey"),
           {{QStringLiteral("key"), key}, {QStringLiteral("down"), down}});
    if (m_wayland)
        return m_wayland->postAuxKey(key, down);
    return X11Desktop::instance().postAuxKey(key, down);
}

// Keyboard and mouse share one window hook, created on first demand. Either create call may come
// first; the second finds the object and runs install again.
bool LinuxPlatform::ensureWindowHook()
{
    if (!m_windowHook) {
        m_windowHook = new WindowInputHook;
        // The listener may have been set before the hook existed, so the remembered one is handed
        // over before the hook is installed.
        m_windowHook->setListener(m_hookListener);
    }
    if (!m_windowHook->install())
        return false;
    // Static, so the message appears once per process even if several platforms are created.
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        qInfo() << "input hooks on this Wayland session: the application's own windows only";
    return true;
}

void LinuxPlatform::setHookListener(HookListener *listener)
{
    if (m_wayland) {
        // Remembered even when there is no hook yet, because ensureWindowHook passes it on later.
        m_hookListener = listener;
        if (m_windowHook)
            m_windowHook->setListener(listener);
        return;
    }
    X11Desktop::instance().setHookListener(listener);
}

bool LinuxPlatform::createKeyboardHook()
{
    record(QStringLiteral("createKeyboardHook"), {});
    if (m_wayland)
        return ensureWindowHook();
    return X11Desktop::instance().createKeyboardHook();
}

bool LinuxPlatform::createMouseHook()
{
    record(QStringLiteral("createMouseHook"), {});
    if (m_wayland)
        return ensureWindowHook();
    return X11Desktop::instance().createMouseHook();
}

// On Wayland this has no effect until a hook has been created, and the wish is not remembered.
// Callers must create the hook first and enable it afterwards.
void LinuxPlatform::setKeyboardHookEnabled(bool enabled)
{
    record(QStringLiteral("setKeyboardHookEnabled"), {{QStringLiteral("enabled"), enabled}});
    if (m_wayland) {
        if (m_windowHook)
            m_windowHook->setKeyboardEnabled(enabled);
        return;
    }
    X11Desktop::instance().setKeyboardHookEnabled(enabled);
}

void LinuxPlatform::setMouseHookEnabled(bool enabled)
{
    record(QStringLiteral("setMouseHookEnabled"), {{QStringLiteral("enabled"), enabled}});
    if (m_wayland) {
        if (m_windowHook)
            m_windowHook->setMouseEnabled(enabled);
        return;
    }
    X11Desktop::instance().setMouseHookEnabled(enabled);
}

// A hook that was never created counts as disabled.
bool LinuxPlatform::isKeyboardHookEnabled()
{
    if (m_wayland)
        return m_windowHook && m_windowHook->keyboardEnabled();
    return X11Desktop::instance().isKeyboardHookEnabled();
}

bool LinuxPlatform::isMouseHookEnabled()
{
    if (m_wayland)
        return m_windowHook && m_windowHook->mouseEnabled();
    return X11Desktop::instance().isMouseHookEnabled();
}

// There is no Wayland branch here: X11Desktop is asked on both input paths.
QStringList LinuxPlatform::runningApplications()
{
    record(QStringLiteral("runningApplications"), {});
    return X11Desktop::instance().clientExecutables();
}

QString LinuxPlatform::frontApplication()
{
    record(QStringLiteral("frontApplication"), {});
    if (m_wayland) {
        // Wayland shows no program which window is in front; a guess could
        // switch profiles wrongly, so the answer is "unknown".
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            qInfo() << "the front application is unknown on a Wayland session: profiles do not "
                       "follow it";
        return {};
    }
    return X11Desktop::instance().activeExecutable();
}

bool LinuxPlatform::processCommandLines(QStringList &commandLines)
{
    record(QStringLiteral("processCommandLines"), {});
    return ProcessTable::commandLines(commandLines);
}

bool LinuxPlatform::mainScreen(QRect &frame, qreal &scale)
{
    record(QStringLiteral("mainScreen"), {});
    // QScreen may be used only on the GUI thread. Other callers get the frame from X11Desktop and
    // a fixed scale of 1.0, which is written even if the size cannot be read.
    if (qGuiApp && QThread::currentThread() == qGuiApp->thread()) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return false;
        frame = screen->geometry();
        scale = screen->devicePixelRatio();
        return true;
    }
    scale = 1.0;
    return X11Desktop::instance().screenSize(frame);
}

// A null image means failure. The reason may be a null pointer, and it is written only when the
// capture fails.
QImage LinuxPlatform::grabScreen(const QRect &area, QString *reason)
{
    record(QStringLiteral("grabScreen"), {{QStringLiteral("x"), area.x()},
                                          {QStringLiteral("y"), area.y()},
                                          {QStringLiteral("width"), area.width()},
                                          {QStringLiteral("height"), area.height()}});
    if (m_wayland) {
        if (reason)
            *reason = QStringLiteral("screen capture is not available on a Wayland session");
        return {};
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        if (reason)
            *reason = QStringLiteral("there is no screen");
        return {};
    }
    const QRect geometry = screen->geometry();
    // The area is given in desktop coordinates, but grabWindow counts from the corner of its
    // screen. With the primary screen starting at x = 1920, an area at x = 2000 is grabbed from x
    // = 80.
    const QImage image = screen
                             ->grabWindow(0, area.x() - geometry.x(), area.y() - geometry.y(),
                                          area.width(), area.height())
                             .toImage();
    if (image.isNull() && reason)
        *reason = QStringLiteral("the desktop gave no picture of the screen");
    return image;
}

// The prompt flag is only journalled: no dialog is opened here, and the answer is whether the
// input path is available.
bool LinuxPlatform::inputAccessAllowed(bool prompt)
{
    record(QStringLiteral("inputAccessAllowed"), {{QStringLiteral("prompt"), prompt}});
    if (m_wayland)
        return m_wayland->available();
    return X11Desktop::instance().available();
}

void LinuxPlatform::openSettingsPane(const QString &address)
{
    record(QStringLiteral("openSettingsPane"), {{QStringLiteral("address"), address}});
    qInfo() << "this desktop has no settings pane" << address << "- nothing opened";
}

bool LinuxPlatform::openDesktopTool(DesktopTool tool)
{
    const bool screenshot = tool == DesktopTool::Screenshot;
    record(QStringLiteral("openDesktopTool"),
           {{QStringLiteral("tool"),
             screenshot ? QStringLiteral("screenshot") : QStringLiteral("applicationLauncher")}});
    // The desktop shell first (GNOME, KDE Plasma), then the programs other
    // desktops bring, the first one installed.
    if (!screenshot) {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        // True means a normal reply, so a desktop that lacks the service or the method leads on to
        // the next attempt. One call can block for up to 5 seconds.
        const auto ask = [&bus](const char *service, const char *path, const char *interface,
                                const char *method) {
            if (!bus.isConnected())
                return false;
            const QDBusMessage reply = bus.call(
                QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                               QLatin1String(interface), QLatin1String(method)),
                QDBus::Block, 5000);
            return reply.type() == QDBusMessage::ReplyMessage;
        };
        // The || stops at the first shell that answers, so no second launcher opens on top of it.
        if (ask("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "ShowApplications") ||
            ask("org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell",
                "activateLauncherMenu"))
            return true;
    }
    static const QList<QStringList> launchers = {
        {QStringLiteral("xfce4-appfinder")},
        {QStringLiteral("rofi"), QStringLiteral("-show"), QStringLiteral("drun")}};
    static const QList<QStringList> screenshotTools = {
        {QStringLiteral("gnome-screenshot"), QStringLiteral("--interactive")},
        {QStringLiteral("spectacle")},
        {QStringLiteral("xfce4-screenshooter")},
        {QStringLiteral("mate-screenshot"), QStringLiteral("--interactive")},
        {QStringLiteral("flameshot"), QStringLiteral("gui")}};
    for (const QStringList &command : screenshot ? screenshotTools : launchers) {
        const QString program = QStandardPaths::findExecutable(command.constFirst());
        // The first entry is the program and the rest are its arguments: rofi is started with
        // -show and drun. A program that is not installed, or does not start, passes the turn to
        // the next in the list.
        if (!program.isEmpty() && QProcess::startDetached(program, command.mid(1)))
            return true;
    }
    qInfo() << "this desktop offers no" << (screenshot ? "screenshot tool" : "application launcher")
            << "that the application can open";
    return false;
}

bool LinuxPlatform::power(PowerAction action)
{
    // Indexed by the numeric value of the action, so the order must match the enumeration: 0 is
    // Suspend, 1 is Reboot and 2 is PowerOff. A new action needs an entry here.
    static const char *const methods[] = {"Suspend", "Reboot", "PowerOff"};
    const QString method = QLatin1String(methods[int(action)]);
    record(QStringLiteral("power"), {{QStringLiteral("action"), method}});
    // The argument true is logind's "interactive" flag, which lets the system ask the user for
    // authorisation instead of refusing at once.
    return callDBus(QDBusConnection::systemBus(), QStringLiteral("org.freedesktop.login1"),
                    QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), method, {true});
}

bool LinuxPlatform::lockScreen()
{
    record(QStringLiteral("lockScreen"), {});
    // The screen saver belongs to the user's session, so this goes over the session bus, while
    // power goes over the system bus.
    return callDBus(QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.ScreenSaver"),
                    QStringLiteral("/org/freedesktop/ScreenSaver"),
                    QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Lock"), {});
}

// Returns the program together with the arguments that have to come before the script's own.
Platform::ScriptInterpreter LinuxPlatform::scriptInterpreter()
{
    record(QStringLiteral("scriptInterpreter"), {});
    // The application's own executable understands the few script forms the
    // system sends (see AppleScriptInterpreter).
    return {QCoreApplication::applicationFilePath(),
            {QLatin1String(ScriptArgument), QStringLiteral("-l"), QStringLiteral("AppleScript")}};
}

quint32 LinuxPlatform::openKeyboardBacklight()
{
    record(QStringLiteral("openKeyboardBacklight"), {});
    qInfo() << "this desktop offers no keyboard backlight control";
    // 0 stands for "no handle", so there is nothing for closeKeyboardBacklight to release.
    return 0;
}

void LinuxPlatform::closeKeyboardBacklight(quint32 handle)
{
    record(QStringLiteral("closeKeyboardBacklight"), {{QStringLiteral("handle"), qint64(handle)}});
}

bool LinuxPlatform::readKeyboardBacklight(quint32 handle, quint64 &level)
{
    record(QStringLiteral("readKeyboardBacklight"), {{QStringLiteral("handle"), qint64(handle)}});
    // The level is set although the call fails, so the caller does not go on with an uninitialised
    // value.
    level = 0;
    return false;
}

bool LinuxPlatform::writeKeyboardBacklight(quint32 handle, quint64 level)
{
    record(QStringLiteral("writeKeyboardBacklight"),
           {{QStringLiteral("handle"), qint64(handle)}, {QStringLiteral("level"), qint64(level)}});
    return false;
}
