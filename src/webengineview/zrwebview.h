#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>

// The application's side of the web engine. The engine's libraries are large
// (mapping and relocating them is most of a start's loader work), so they are
// not linked into the application: the web views live in a module,
// libcorvalinth_webengine.so beside this library, loaded when the first web
// profile or view is made. Everything that makes a web view goes through
// ZRWebEngine::instance(); a start that makes none never loads the engine.

#if defined(CORVALINTH_WEBFRONT_LIBRARY)
#define CORVALINTH_WEBFRONT_EXPORT Q_DECL_EXPORT
#else
#define CORVALINTH_WEBFRONT_EXPORT Q_DECL_IMPORT
#endif

// One download of a web profile, offered to the profile's owner: accepted
// into a folder under a name, or cancelled. It lives as long as the engine's
// request does.
class CORVALINTH_WEBFRONT_EXPORT ZRWebDownload : public QObject
{
    Q_OBJECT

public:
    enum class State { Requested, InProgress, Completed, Cancelled, Interrupted };

    using QObject::QObject;
    ~ZRWebDownload() override;

    virtual QUrl url() const = 0;
    virtual QString suggestedFileName() const = 0;
    virtual QString downloadDirectory() const = 0;
    virtual void setDownloadDirectory(const QString &folder) = 0;
    virtual void setDownloadFileName(const QString &fileName) = 0;
    virtual State state() const = 0;
    virtual QString interruptReasonString() const = 0;
    virtual void accept() = 0;
    virtual void cancel() = 0;

signals:
    void sigStateChanged();
};

// A web profile: the storage, cache and cookies its pages share. Owned by
// whoever made it; its views must be gone before it is.
class CORVALINTH_WEBFRONT_EXPORT ZRWebProfile : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ZRWebProfile() override;

    // Keeps the cache, the persistent storage and the cookies in the folder.
    virtual void setCachePath(const QString &folder) = 0;

signals:
    // A page of the profile asks for a download; not accepted, it is dropped.
    void sigDownloadRequested(ZRWebDownload *download);
};

// A web view: every page it shows gets the application's background colour
// and the web settings under which local pages may reach the local plugin
// server and remote services; on a profile kept to one folder, its local pages
// may read the files of that folder and no others. A page's pop-ups open in
// one child window; a new pop-up replaces the previous one.
class CORVALINTH_WEBFRONT_EXPORT ZRWebView : public QWidget
{
    Q_OBJECT

public:
    // Decides a navigation of the page: false refuses it.
    using NavigationFilter =
        std::function<bool(const QUrl &url, bool linkClicked, bool isMainFrame)>;

    explicit ZRWebView(QWidget *parent = nullptr);
    ~ZRWebView() override;

    virtual void load(const QUrl &url) = 0;
    virtual void setHtml(const QString &html, const QUrl &baseUrl = QUrl()) = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    virtual QUrl url() const = 0;
    // Runs the script in the page's main world; the result reaches done when given.
    virtual void runJavaScript(const QString &script,
                               std::function<void(const QVariant &)> done = {}) = 0;
    // Downloads the address through the view's profile, as a page's download would.
    virtual void download(const QUrl &url, const QString &fileName) = 0;
    // Unset, every navigation passes.
    virtual void setNavigationFilter(NavigationFilter filter) = 0;
    virtual void setBackgroundColor(const QColor &color) = 0;
    virtual void clearCookie() = 0;
    virtual void closeChildWindow() = 0;
    virtual QWidget *childWindow() const = 0;

signals:
    void sigLoadStarted();
    void sigLoadFinished(bool ok);
    void sigUrlChanged(const QUrl &url);
    void sigIconUrlChanged(const QUrl &url);
};

// The web engine module, loaded on first use.
class CORVALINTH_WEBFRONT_EXPORT ZRWebEngine
{
public:
    // What the pages need of the application: its texts, folders and dialogs.
    // Unset members fall back to plain Qt dialogs and English texts.
    struct Host
    {
        // The text of a key of the language tables, the fallback when it has none.
        std::function<QString(const QString &key, const QString &fallback)> translate;
        std::function<QString()> openFilePath;
        std::function<QString()> saveFilePath;
        std::function<void(const QString &title, const QString &text)> alert;
        std::function<bool(const QString &title, const QString &text)> confirm;
        // The pages' background and the pop-up windows' title.
        QColor background;
        QString applicationName;
    };

    // Set by the application before the first view is made.
    static void setHost(const Host &host);
    static const Host &host();

    // The loaded module; null, with the reason logged once, when the web
    // engine cannot start here (run as root with its sandbox on) or the module
    // does not load.
    static ZRWebEngine *instance();
    // Whether the module is loaded in this process (tests and the start-up
    // check use it; nothing loads it).
    static bool isLoaded();

    virtual ~ZRWebEngine();

    // A named profile of its own (its storage kept under the name).
    virtual ZRWebProfile *createProfile(const QString &storageName, QObject *parent = nullptr) = 0;
    // A named profile whose pages may read local files only inside the folder.
    virtual ZRWebProfile *createFolderProfile(const QString &storageName, const QString &folder,
                                              QObject *parent = nullptr) = 0;
    // A view on the profile (null: the default one).
    virtual ZRWebView *createView(ZRWebProfile *profile, QWidget *parent = nullptr) = 0;
};

// The module's entry point, resolved by name when it is loaded.
using ZRWebEngineEntry = ZRWebEngine *(*)();
