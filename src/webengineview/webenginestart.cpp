#include "webenginestart.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QSurfaceFormat>

#include <atomic>

#include <unistd.h>

// Exported by Qt GUI (its private API, used by Qt's own modules): the context
// that Qt::AA_ShareOpenGLContexts shares among all contexts.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {
// The stand-in of deferGraphics(), owned by this module for the whole run.
QOpenGLContext *s_deferredShareContext = nullptr;
} // namespace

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

void deferGraphics()
{
    if (QCoreApplication::instance() || QOpenGLContext::globalShareContext())
        return;
    // With a global shared context in place, neither the web engine's start
    // routine nor the application object makes one; the attribute tells the
    // contexts made later (the web views') to share it.
    s_deferredShareContext = new QOpenGLContext;
    qt_gl_set_global_share_context(s_deferredShareContext);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool prepareGraphics()
{
    QOpenGLContext *context = s_deferredShareContext;
    if (!context || context->isValid())
        return true;
    static bool tried = false;
    if (tried)
        return false;
    tried = true;
    context->setScreen(QGuiApplication::primaryScreen());
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (context->create())
        return true;
    qWarning() << "The shared OpenGL context of the web views could not be made; web views "
                  "draw without it.";
    return false;
}

} // namespace WebEngineStart
