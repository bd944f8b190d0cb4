// The web engine module: the only code linked with the web engine's
// libraries. The application loads it with the first web profile or view it
// makes (ZRWebEngine::instance()) and reaches it through the classes of
// zrwebview.h alone.
#include "localfolderrequestinterceptor.h"
#include "webenginepage.h"
#include "webenginestart.h"
#include "webengineview.h"
#include "zrwebview.h"

#include <QMainWindow>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace {

// Presents an engine download through ZRWebDownload, so its users need no web engine header. Calls
// are forwarded and nothing is copied, so the getters show the request as it is now.
class WebDownload : public ZRWebDownload
{
public:
    // Lives as long as the request: its child.
    explicit WebDownload(QWebEngineDownloadRequest *request)
        : ZRWebDownload(request), m_request(request)
    {
        connect(request, &QWebEngineDownloadRequest::stateChanged, this,
                &ZRWebDownload::sigStateChanged);
    }

    QUrl url() const override { return m_request->url(); }
    QString suggestedFileName() const override { return m_request->suggestedFileName(); }
    QString downloadDirectory() const override { return m_request->downloadDirectory(); }
    // The engine takes a new folder or file name only before accept(), so both must be set first.
    void setDownloadDirectory(const QString &folder) override
    {
        m_request->setDownloadDirectory(folder);
    }
    void setDownloadFileName(const QString &fileName) override
    {
        m_request->setDownloadFileName(fileName);
    }
    State state() const override
    {
        // There is no default label, so a compiler can warn when the enum gains a state; a value
        // without a case of its own is reported as Interrupted.
        switch (m_request->state()) {
        case QWebEngineDownloadRequest::DownloadRequested:
            return State::Requested;
        case QWebEngineDownloadRequest::DownloadInProgress:
            return State::InProgress;
        case QWebEngineDownloadRequest::DownloadCompleted:
            return State::Completed;
        case QWebEngineDownloadRequest::DownloadCancelled:
            return State::Cancelled;
        case QWebEngineDownloadRequest::DownloadInterrupted:
            break;
        }
        return State::Interrupted;
    }
    QString interruptReasonString() const override { return m_request->interruptReasonString(); }
    void accept() override { m_request->accept(); }
    void cancel() override { m_request->cancel(); }

private:
    // Borrowed: the request is the parent and deletes this object, not the reverse.
    QWebEngineDownloadRequest *m_request;
};

// Owns one engine profile as its child and turns the engine's download requests into WebDownload
// objects. Pages built on the profile must be gone before this object is destroyed, because the
// engine expects a profile to outlive its pages.
class WebProfile : public ZRWebProfile
{
public:
    WebProfile(const QString &storageName, QObject *parent)
        : ZRWebProfile(parent), m_profile(new QWebEngineProfile(storageName, this))
    {
        connect(m_profile, &QWebEngineProfile::downloadRequested, this,
                [this](QWebEngineDownloadRequest *request) {
                    // The engine rejects a request that nobody has accepted by the end of this
                    // signal, so a receiver must call accept() directly in its slot; a queued
                    // connection would come too late.
                    emit sigDownloadRequested(new WebDownload(request));
                });
    }

    void setCachePath(const QString &folder) override
    {
        // An empty folder leaves the profile as it was built: paths, cookie policy and cache type
        // all stay untouched.
        if (folder.isEmpty())
            return;
        m_profile->setCachePath(folder);
        m_profile->setPersistentStoragePath(folder);
        // This policy also writes session cookies to disk, so a login that a site keeps in one
        // outlives a restart.
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
        m_profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    }

    // Gives the engine's own type to the factories below, which need it to confine the profile and
    // to build views on it.
    QWebEngineProfile *profile() const { return m_profile; }

private:
    QWebEngineProfile *m_profile;
};

// The view the application sees: the engine's view fills it.
class WebViewFrame : public ZRWebView
{
public:
    // The engine's view is a child of the frame and is deleted with it. Its signals are passed on
    // as the frame's own, so callers connect to the frame alone.
    WebViewFrame(QWebEngineProfile *profile, QWidget *parent)
        : ZRWebView(parent), m_view(new WebEngineView(profile, this))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(m_view);
        // Focus given to the frame moves on to the engine's view, so typing reaches the page.
        setFocusProxy(m_view);
        connect(m_view, &QWebEngineView::loadStarted, this, &ZRWebView::sigLoadStarted);
        connect(m_view, &QWebEngineView::loadFinished, this, &ZRWebView::sigLoadFinished);
        connect(m_view, &QWebEngineView::urlChanged, this, &ZRWebView::sigUrlChanged);
        connect(m_view, &QWebEngineView::iconUrlChanged, this, &ZRWebView::sigIconUrlChanged);
        // The hook is installed once and reads m_filter at each navigation, so
        // setNavigationFilter() can set, replace or clear the filter at any later time. If the
        // page is of another class, the cast gives null and no filter is consulted.
        if (auto *page = qobject_cast<WebEnginePage *>(m_view->page())) {
            page->setNavigationFilter([this](const QUrl &url, QWebEnginePage::NavigationType type,
                                             bool isMainFrame) {
                // Without a filter every navigation passes. With one, the engine's type shrinks to
                // whether a link was clicked, so typed addresses, reloads, redirects and submitted
                // forms all arrive as false.
                return !m_filter || m_filter(url, type == QWebEnginePage::NavigationTypeLinkClicked,
                                             isMainFrame);
            });
        }
    }

    void load(const QUrl &url) override { m_view->load(url); }
    void setHtml(const QString &html, const QUrl &baseUrl) override
    {
        m_view->setHtml(html, baseUrl);
    }
    void reload() override { m_view->reload(); }
    void stop() override { m_view->stop(); }
    QUrl url() const override { return m_view->url(); }
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) override
    {
        // Scripts run asynchronously: the call returns first and done receives the result later.
        // An empty done must not be handed on to be called, so the overload without a callback is
        // used and the result is dropped.
        if (done)
            m_view->page()->runJavaScript(script, std::move(done));
        else
            m_view->page()->runJavaScript(script);
    }
    void download(const QUrl &url, const QString &fileName) override
    {
        m_view->page()->download(url, fileName);
    }
    void setNavigationFilter(NavigationFilter filter) override { m_filter = std::move(filter); }
    void setBackgroundColor(const QColor &color) override { m_view->setBackgroundColor(color); }
    void clearCookie() override { m_view->clearCookie(); }
    void closeChildWindow() override { m_view->closeChildWindow(); }
    QWidget *childWindow() const override { return m_view->childWindow(); }

private:
    WebEngineView *m_view;
    NavigationFilter m_filter;
};

// Makes the profiles and views behind the application's interface. The objects belong to the
// parent passed in; with a null parent the caller has to delete them.
class WebEngineModule : public ZRWebEngine
{
public:
    ZRWebProfile *createProfile(const QString &storageName, QObject *parent) override
    {
        // Must stay ahead of the constructor below, which creates an engine object; the page
        // constructors keep the same order.
        WebEngineStart::prepareGraphics();
        return new WebProfile(storageName, parent);
    }

    ZRWebProfile *createFolderProfile(const QString &storageName, const QString &folder,
                                      QObject *parent) override
    {
        WebEngineStart::prepareGraphics();
        auto *profile = new WebProfile(storageName, parent);
        // The interceptor is in place before the caller gets the profile, so no view can load a
        // page on it unconfined.
        LocalFolderRequestInterceptor::confine(profile->profile(), folder);
        return profile;
    }

    ZRWebView *createView(ZRWebProfile *profile, QWidget *parent) override
    {
        // A null profile, or one of another class, makes the cast give null, and the view is then
        // built with a null engine profile.
        auto *own = dynamic_cast<WebProfile *>(profile);
        return new WebViewFrame(own ? own->profile() : nullptr, parent);
    }
};

} // namespace

// C linkage keeps the exported name unmangled, so the library's loader can look it up as plain
// text; renaming the function breaks that lookup.
extern "C" Q_DECL_EXPORT ZRWebEngine *corvalinthWebEngine()
{
    // Built at the first call and shared by all later ones. The module keeps ownership, so callers
    // must not delete it.
    static WebEngineModule module;
    return &module;
}
