#include "webengineview.h"

#include "localfolderrequestinterceptor.h"
#include "webenginepage.h"
#include "webenginestart.h"
#include "zrwebview.h"

#include <QMainWindow>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {
QColor editionBackground()
{
    const QColor background = ZRWebEngine::host().background;
    return background.isValid() ? background : QColor(0x2D, 0x2D, 0x2D);
}

constexpr int ChildWindowReactivateMs = 100;
} // namespace

WebEngineView::WebEngineView(QWidget *parent)
    : QWebEngineView(WebEngineStart::afterPreparingGraphics(parent))
{
    // The page belongs to the application's default web profile, shared by these views.
    m_page = new WebEnginePage(this);
    setUp();
}

WebEngineView::WebEngineView(QWebEngineProfile *profile, QWidget *parent)
    : QWebEngineView(WebEngineStart::afterPreparingGraphics(parent))
{
    m_page = profile ? new WebEnginePage(profile, this) : new WebEnginePage(this);
    setUp();
}

void WebEngineView::setUp()
{
    m_page->setBackgroundColor(editionBackground());
    setPage(m_page);

    // Local pages (plugins, inspectors) reach the plugin server and web
    // services; they do not load insecure content into secure pages or run
    // browser plug-ins. They read local files (their own scripts, styles and
    // data) only on a profile kept to one folder: a plugin's, for its page,
    // its pop-ups and its inspector pages alike.
    QWebEngineSettings *webSettings = settings();
    webSettings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    webSettings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls,
                              LocalFolderRequestInterceptor::isConfined(m_page->profile()));
    webSettings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    webSettings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    webSettings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, true);
    webSettings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
}

// The pop-up window goes with the view that opened it. The page, a child of
// the view, goes with the view, so a profile its owner keeps may go right after.
WebEngineView::~WebEngineView()
{
    QMutexLocker locker(&m_childWindowMutex);
    delete m_childWindow;
    m_childWindow = nullptr;
}

void WebEngineView::setBackgroundColor(const QColor &color)
{
    page()->setBackgroundColor(color);
}

void WebEngineView::setCachePath(const QString &folder)
{
    if (folder.isEmpty())
        return;
    QWebEngineProfile *profile = page()->profile();
    profile->setCachePath(folder);
    profile->setPersistentStoragePath(folder);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
}

void WebEngineView::clearCookie()
{
    QWebEngineProfile *profile = page()->profile();
    profile->clearHttpCache();
    profile->clearAllVisitedLinks();
    profile->cookieStore()->deleteAllCookies();
    profile->cookieStore()->deleteSessionCookies();
}

void WebEngineView::closeChildWindow()
{
    QMutexLocker locker(&m_childWindowMutex);
    if (!m_childWindow)
        return;
    m_childWindow->close();
    m_childWindow->deleteLater();
    m_childWindow = nullptr;
}

QMainWindow *WebEngineView::childWindow() const
{
    QMutexLocker locker(&m_childWindowMutex);
    return m_childWindow;
}

QWebEngineView *WebEngineView::createWindow(QWebEnginePage::WebWindowType)
{
    QMutexLocker locker(&m_childWindowMutex);
    delete m_childWindow;
    m_childWindow = new QMainWindow;
    m_childWindow->resize(500, 680);
    m_childWindow->setWindowTitle(ZRWebEngine::host().applicationName);
    // The pop-up keeps the opener's web profile (its storage and cookies).
    auto *view = new WebEngineView(page()->profile(), m_childWindow);
    m_childWindow->setCentralWidget(view);

    m_childWindow->show();
    m_childWindow->activateWindow();
    m_childWindow->setWindowState((m_childWindow->windowState() & ~Qt::WindowMinimized) |
                                  Qt::WindowActive);
    m_childWindow->raise();
    QTimer::singleShot(ChildWindowReactivateMs, this, [this] {
        QMutexLocker again(&m_childWindowMutex);
        if (m_childWindow) {
            m_childWindow->activateWindow();
            m_childWindow->raise();
        }
    });
    return view;
}
