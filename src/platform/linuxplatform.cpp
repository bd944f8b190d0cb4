#include "linuxplatform.h"

#include "platformfixture.h"
#include "platformjournal.h"
#include "processtable.h"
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
#include <QScreen>
#include <QThread>

#include <optional>

namespace {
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

void LinuxPlatform::record(const QString &name, const QJsonObject &args)
{
    PlatformJournal::append(name, args);
}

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
    const QJsonValue scripted = PlatformFixture::read().value(QStringLiteral("processorCount"));
    if (!scripted.isUndefined())
        return scripted.toInt(0);
    return Platform::processorCount();
}

bool LinuxPlatform::processorTicks(QList<SystemFigures::ProcessorTicks> *ticks)
{
    const QJsonValue scripted = PlatformFixture::read().value(QStringLiteral("processorTicks"));
    if (!scripted.isArray())
        return Platform::processorTicks(ticks);

    QJsonValue sample;
    {
        QMutexLocker locker(&m_mutex);
        const QJsonArray samples = scripted.toArray();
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
    const QJsonObject memory = fixture.value(QStringLiteral("memory")).toObject();
    if (memory.isEmpty())
        return false;
    use->usedBytes = quint64(memory.value(QStringLiteral("used")).toDouble());
    use->totalBytes = quint64(memory.value(QStringLiteral("total")).toDouble());
    return true;
}

void LinuxPlatform::postKey(quint16 code, bool down, quint64 flags)
{
    record(QStringLiteral("postKey"), {{QStringLiteral("code"), code},
                                       {QStringLiteral("down"), down},
                                       {QStringLiteral("flags"), qint64(flags)}});
    X11Desktop::instance().postKey(code, down, flags);
}

void LinuxPlatform::postUnicodeUnit(char16_t unit, bool down, quint64 flags)
{
    record(QStringLiteral("postUnicodeUnit"), {{QStringLiteral("unit"), int(unit)},
                                               {QStringLiteral("down"), down},
                                               {QStringLiteral("flags"), qint64(flags)}});
    X11Desktop::instance().postUnicodeUnit(unit, down, flags);
}

void LinuxPlatform::postMouseEvent(int button, int type, const QPointF &position, qint64 clickState)
{
    record(QStringLiteral("postMouseEvent"), {{QStringLiteral("button"), button},
                                              {QStringLiteral("type"), type},
                                              {QStringLiteral("x"), position.x()},
                                              {QStringLiteral("y"), position.y()},
                                              {QStringLiteral("clickState"), clickState}});
    X11Desktop::instance().postMouseEvent(button, type, position);
}

void LinuxPlatform::postScrollWheel(int vertical, int horizontal)
{
    record(QStringLiteral("postScrollWheel"),
           {{QStringLiteral("vertical"), vertical}, {QStringLiteral("horizontal"), horizontal}});
    X11Desktop::instance().postScrollWheel(vertical, horizontal);
}

QPointF LinuxPlatform::pointerPosition()
{
    return X11Desktop::instance().pointerPosition();
}

quint32 LinuxPlatform::openEventDriver()
{
    record(QStringLiteral("openEventDriver"), {});
    return X11Desktop::instance().available() ? 1 : 0;
}

int LinuxPlatform::postAuxKey(quint8 key, bool down)
{
    record(QStringLiteral("postAuxKey"),
           {{QStringLiteral("key"), key}, {QStringLiteral("down"), down}});
    return X11Desktop::instance().postAuxKey(key, down);
}

void LinuxPlatform::setHookListener(HookListener *listener)
{
    X11Desktop::instance().setHookListener(listener);
}

bool LinuxPlatform::createKeyboardHook()
{
    record(QStringLiteral("createKeyboardHook"), {});
    return X11Desktop::instance().createKeyboardHook();
}

bool LinuxPlatform::createMouseHook()
{
    record(QStringLiteral("createMouseHook"), {});
    return X11Desktop::instance().createMouseHook();
}

void LinuxPlatform::setKeyboardHookEnabled(bool enabled)
{
    record(QStringLiteral("setKeyboardHookEnabled"), {{QStringLiteral("enabled"), enabled}});
    X11Desktop::instance().setKeyboardHookEnabled(enabled);
}

void LinuxPlatform::setMouseHookEnabled(bool enabled)
{
    record(QStringLiteral("setMouseHookEnabled"), {{QStringLiteral("enabled"), enabled}});
    X11Desktop::instance().setMouseHookEnabled(enabled);
}

bool LinuxPlatform::isKeyboardHookEnabled()
{
    return X11Desktop::instance().isKeyboardHookEnabled();
}

bool LinuxPlatform::isMouseHookEnabled()
{
    return X11Desktop::instance().isMouseHookEnabled();
}

QStringList LinuxPlatform::runningApplications()
{
    record(QStringLiteral("runningApplications"), {});
    return X11Desktop::instance().clientExecutables();
}

QString LinuxPlatform::frontApplication()
{
    record(QStringLiteral("frontApplication"), {});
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

bool LinuxPlatform::inputAccessAllowed(bool prompt)
{
    record(QStringLiteral("inputAccessAllowed"), {{QStringLiteral("prompt"), prompt}});
    return X11Desktop::instance().available();
}

void LinuxPlatform::openSettingsPane(const QString &address)
{
    record(QStringLiteral("openSettingsPane"), {{QStringLiteral("address"), address}});
    qInfo() << "this desktop has no settings pane" << address << "- nothing opened";
}

bool LinuxPlatform::power(PowerAction action)
{
    static const char *const methods[] = {"Suspend", "Reboot", "PowerOff"};
    const QString method = QLatin1String(methods[int(action)]);
    record(QStringLiteral("power"), {{QStringLiteral("action"), method}});
    return callDBus(QDBusConnection::systemBus(), QStringLiteral("org.freedesktop.login1"),
                    QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), method, {true});
}

bool LinuxPlatform::lockScreen()
{
    record(QStringLiteral("lockScreen"), {});
    return callDBus(QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.ScreenSaver"),
                    QStringLiteral("/org/freedesktop/ScreenSaver"),
                    QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Lock"), {});
}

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
    return 0;
}

void LinuxPlatform::closeKeyboardBacklight(quint32 handle)
{
    record(QStringLiteral("closeKeyboardBacklight"), {{QStringLiteral("handle"), qint64(handle)}});
}

bool LinuxPlatform::readKeyboardBacklight(quint32 handle, quint64 &level)
{
    record(QStringLiteral("readKeyboardBacklight"), {{QStringLiteral("handle"), qint64(handle)}});
    level = 0;
    return false;
}

bool LinuxPlatform::writeKeyboardBacklight(quint32 handle, quint64 level)
{
    record(QStringLiteral("writeKeyboardBacklight"),
           {{QStringLiteral("handle"), qint64(handle)}, {QStringLiteral("level"), qint64(level)}});
    return false;
}
