#include "zrwebview.h"

#include "webenginestart.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include "utilities/moduleentry.h"
#include <QOpenGLContext>

#include <dlfcn.h>

namespace {
ZRWebEngine::Host &hostRecord()
{
    static ZRWebEngine::Host host;
    return host;
}

// The module sits beside this library, wherever the two are installed.
QString modulePath()
{
    Dl_info info = {};
    if (::dladdr(reinterpret_cast<void *>(&modulePath), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() +
           QStringLiteral("/libcorvalinth_webengine.so");
}

ZRWebEngine *s_engine = nullptr;
bool s_loadTried = false;
} // namespace

ZRWebDownload::~ZRWebDownload() = default;
ZRWebProfile::~ZRWebProfile() = default;

ZRWebView::ZRWebView(QWidget *parent) : QWidget(parent) {}
ZRWebView::~ZRWebView() = default;

ZRWebEngine::~ZRWebEngine() = default;

void ZRWebEngine::setHost(const Host &host)
{
    hostRecord() = host;
}

const ZRWebEngine::Host &ZRWebEngine::host()
{
    return hostRecord();
}

bool ZRWebEngine::isLoaded()
{
    return s_engine != nullptr;
}

ZRWebEngine *ZRWebEngine::instance()
{
    // As root with its sandbox on the engine would take the application down
    // (asked on every call: the environment decides).
    if (!WebEngineStart::canStart())
        return nullptr;
    if (s_engine || s_loadTried)
        return s_engine;
    s_loadTried = true;
    // Loaded after the application object, the engine needs the shared context
    // WebEngineStart::deferGraphics() puts in place before it; without one it
    // takes the process down at its first view.
    if (!QOpenGLContext::globalShareContext()) {
        qCritical() << "The web engine module was not loaded: the application was started "
                       "without a shared context for web views; web views are not shown.";
        return nullptr;
    }
    const QString path = modulePath();
    if (path.isEmpty()) {
        qCritical() << "The web engine module was not looked for: the folder of the "
                       "application's libraries is unknown; web views are not shown.";
        return nullptr;
    }
    auto entry = reinterpret_cast<ZRWebEngineEntry>(
        loadModuleEntry(path, "corvalinthWebEngine", QStringLiteral("web engine module"),
                        QStringLiteral("web views are not shown")));
    if (!entry)
        return nullptr;
    s_engine = entry();
    if (s_engine)
        qInfo().noquote() << "Web engine module loaded:" << QDir::toNativeSeparators(path);
    return s_engine;
}
