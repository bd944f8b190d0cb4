#include "webenginestart.h"

#include <QCoreApplication>
#include <QDebug>

#include <atomic>

#include <unistd.h>

namespace WebEngineStart {

QString refusal(uint effectiveUser, const QByteArray &disableSandbox,
                const QByteArray &chromiumFlags, const QStringList &arguments)
{
    if (effectiveUser != 0)
        return QString();
    const QByteArray switchedOff = disableSandbox.trimmed();
    if (!switchedOff.isEmpty() && switchedOff != "0")
        return QString();
    const QLatin1String noSandbox("--no-sandbox");
    if (QString::fromLocal8Bit(chromiumFlags)
            .split(QLatin1Char(' '), Qt::SkipEmptyParts)
            .contains(noSandbox))
        return QString();
    if (arguments.contains(noSandbox))
        return QString();
    return QStringLiteral("The web engine does not run as root with its sandbox on: HTML "
                          "plugins are not started. Run the application as your own user.");
}

bool canStart()
{
    const QString why =
        refusal(uint(::geteuid()), qgetenv("QTWEBENGINE_DISABLE_SANDBOX"),
                qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
                QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList());
    if (why.isEmpty())
        return true;
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        qCritical().noquote() << why;
    return false;
}

} // namespace WebEngineStart
