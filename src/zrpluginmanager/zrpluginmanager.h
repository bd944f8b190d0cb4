#pragma once

#include "plugincode.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;
class ZRWebProfile;
class QWebSocket;
class ZRWebView;
class ZRPluginManagerPrivate;

// The process-wide owner of what the application knows about plugins:
//
// - the catalogue of plugin manifests: the built-in plugins in the "plugins"
//   folder of the Resources folder beside the executable, and the user's
//   plugins in the "plugins" folder of the data location; and the lookups that
//   go from an action UUID to the plugin that declares it;
// - the running-plugin table: one PluginCode per started plugin and per
//   registered property-inspector page, keyed by its registration UUID, and
//   the set of registration UUIDs handed out and not yet retired.
//
// The catalogue is read and written on the GUI thread only. The table and the
// set of issued UUIDs are guarded by one non-recursive mutex; every table
// operation takes it for itself, so none may be called while another holds it.
// Lock order: the plugin server's send mutex, then this manager's mutex, then
// the application monitor's table mutex.
class ZRPluginManager : public QObject
{
    Q_OBJECT

public:
    // The application's version as plugins see it when their manifest names
    // no minimum version.
    static constexpr const char *ApplicationVersion = "2.9.176.112";

    // The single manager, created on first use (no parent).
    static ZRPluginManager *instance();
    // The manager when one exists, else null (does not create one).
    static ZRPluginManager *existingInstance();
    // Stops every plugin (synchronously: no plugin process outlives this
    // call), schedules the manager for deletion and forgets it; a later
    // instance() makes a new one with an empty catalogue.
    static void release();

    // ---- Catalogue (GUI thread) ----

    // The built-in manifests by folder name, scanning the built-in root first
    // when that was not done yet.
    QMap<QString, QJsonObject> getPrivatePluginsData();
    // The user plugins as (folder name, manifest) in the order they were read,
    // scanning the user root first when that was not done yet (oldest folder first).
    QList<QPair<QString, QJsonObject>> getThirdPartyPluginsData();
    // The scans; each does its work once per manager. The user scan starts
    // every plugin it finds (loadPlugin).
    void loadPrivatePlugins();
    void loadThirdPartyPlugins();
    // Reads the manifest of one user plugin folder and appends it to the user
    // plugin list; (folder name, manifest), or an empty pair when there is no
    // readable, valid "manifest.json". The plugin launch calls it first.
    QPair<QString, QJsonObject> addThirdPartyPlugin(const QString &path);

    // The manifest under exactly this folder name; empty when there is none.
    // Neither triggers a scan.
    QJsonObject getPrivatePluginData(const QString &folderName) const;
    QJsonObject getThirdPartyPluginData(const QString &folderName) const;

    // The absolute folder of the plugin whose manifest declares the action
    // UUID (built-in plugins first, then user plugins in list order); empty
    // when none does, and for an empty UUID.
    QString findPluginPathByUUID(const QString &actionUUID) const;
    // The declaring manifest's "Actions" entry for the action; empty when none.
    QJsonObject findActionDataFromPluginByUUID(const QString &actionUUID) const;
    // Whether the action belongs to a plugin that is gone or not offered for
    // the connected model (nothing is sent for it; a placeholder is drawn).
    bool isPluginRemoved(const QString &actionUUID) const;

    // The built-in root and the user root, each ending with a separator.
    QString privatePluginsRoot() const;
    QString thirdPartyPluginsRoot() const;

    // ---- Launch, restart, reload and uninstall (GUI thread) ----

    // Starts one user plugin folder: reads its manifest, records it in the user
    // plugin list and starts its code file, an HTML page in a hidden web view
    // of its own or a native program, under a new registration UUID. Returns
    // (folder name, manifest), or an empty pair when the folder has no
    // readable, valid "manifest.json". A folder is listed once and runs once:
    // launching a folder that runs already returns its entry and starts nothing.
    // A code file that does not resolve to a file inside the folder starts
    // nothing (logged).
    QPair<QString, QJsonObject> loadPlugin(const QString &path);
    // Starts every user plugin, oldest folder first (the first user scan does
    // it; later calls do nothing). Same as getThirdPartyPluginsData().
    void startThirdPartyPlugins();
    // Stops the plugin of the registration UUID and starts its folder again
    // under a new UUID (the manifest is read again). Nothing for an unknown
    // UUID or a folder that is gone; a failed start is logged once.
    void restartPlugin(const QString &uuid);
    // The web profile of a plugin folder's pages, shared by its HTML plugin and
    // its property-inspector pages: storage of its own, and local files read
    // only inside the folder. Made on first use and kept with the manager (a
    // view using it must go before the manager). Null for a path that is not
    // an existing folder.
    ZRWebProfile *webProfileOfPlugin(const QString &pluginPath);
    // Reloads the pages of all HTML plugins; each registers again under its
    // UUID (and gets systemDidWakeUp once when wakeUp is set).
    void reloadJSPlugins(bool wakeUp);
    // Stops the running plugin of the folder pluginRoot/pluginName (exactly
    // that folder, never a sibling whose name begins with the same text).
    // Deleting the folder is the caller's work.
    void onUninstallPlugin(const QString &pluginName, const QString &pluginRoot);
    // Stops every plugin now: processes are asked to end, then killed, and
    // reaped before this returns; web views are closed and deleted; records
    // and their connections go. release() and the destructor do it as well.
    void stopAllPlugins();
    // The connection of a record closed while the system was awake. A
    // plugin's record (native or HTML) stays (without socket, not connected,
    // supervised), so that the supervision restarts a plugin that crashed or
    // closed after it registered; any other record (an inspector page's)
    // ends as removePluginCode(socket) ends it.
    bool releasePluginConnection(QWebSocket *socket);
    // The connection of a record closed while the system slept, or closed by
    // the application itself: the record stays without socket and counts as
    // not connected until it registers again.
    bool clearPluginConnection(QWebSocket *socket);
    // The web profile of a plugin folder (storage, cookies, cache of its own;
    // kept across restarts, owned by the manager), whose pages read local
    // files only inside the folder. The HTML plugin's page, its pop-ups and
    // its inspector pages are shown on it. Null for a path without a name,
    // or when the web engine cannot start here.
    ZRWebProfile *pluginWebProfile(const QString &pluginPath);
    // Arms the supervision: after Timings::PluginSupervisionStart every running
    // plugin becomes supervised and MonitorPluginProgressTool starts; its
    // restart requests reach restartPlugin() on this thread. Once per manager.
    void startSupervision();

    // Whether the application's version (ApplicationVersion), respectively the
    // operating system's product version, meets a manifest's minimum version.
    static bool isSoftwareVersionMeetRequirements(const QString &minimumVersion);
    static bool isSystemVersionMeetRequirements(const QString &minimumVersion);
    static bool isVersionMeetRequirements(const QString &systemVersion,
                                          const QString &minimumVersion);

    // Where plugins are told to connect: the plugin server installs it (the
    // server links this library, not the other way round). Unset: port 0.
    static void setServerPortProvider(std::function<quint16()> provider);

    // ---- Who may act on what (for the plugin server, GUI thread) ----

    // Whether a built-in plugin declares the action: such actions are carried
    // out by the application, and no plugin may change their settings.
    bool isBuiltInAction(const QString &actionUUID) const;
    // Whether the action resolves to the plugin registered under the
    // registration UUID: its own manifest declares it, no built-in plugin
    // claims it, and no plugin listed earlier declares it too. False for an
    // unknown UUID and for records without a plugin folder (inspectors).
    bool isActionOfRegisteredPlugin(const QString &registrationUUID,
                                    const QString &actionUUID) const;

    // ---- Running-plugin table (mutex inside; GUI thread unless said) ----

    // A new registration UUID (32 upper-case letters and digits, unlike any
    // key of the table and any UUID issued before), added to the issued set,
    // for a plugin: it registers with "registerPlugin" only.
    QString getPluginUUID();
    // The same for one load of an inspector page: the UUID registers with
    // "registerPropertyInspector" only. The view it was issued for hands it
    // back with retireIssuedPluginUUID() when it loads again or ends.
    QString getPropertyInspectorUUID();
    void addIssuedPluginUUID(const QString &uuid);
    // Whether the UUID was handed out and has not been retired (exact text).
    // A UUID stays issued while its plugin or view lives, also when its
    // connection closes and its record ends: a page that reloads registers
    // again under it. It is retired when the plugin ends (restart, uninstall,
    // stop) and when the view it was issued for hands it back.
    bool isIssuedPluginUUID(const QString &uuid) const;
    // Whether the UUID is issued and was issued for an inspector page.
    bool isPropertyInspectorUUID(const QString &uuid) const;
    // What was started and has yet to register: the process ids of native
    // plugins that run and are not connected, and whether the page of an
    // HTML plugin (shown by this process) is not connected.
    struct AwaitedRegistrations
    {
        QList<qint64> programs;
        bool pages = false;
        bool isEmpty() const { return programs.isEmpty() && !pages; }
    };
    AwaitedRegistrations awaitedRegistrations() const;
    // Whether a connection ever registered under the UUID (while its record lives).
    bool hasRegistered(const QString &uuid) const;
    // The plugin or view the UUID was issued for has ended: the UUID is
    // retired and its record, if any, ends (its program stopped, its
    // connection released).
    void retireIssuedPluginUUID(const QString &uuid);

    // Stores the record under the UUID, replacing any; false for an empty UUID.
    [[nodiscard]] bool setPluginCode(const QString &uuid, const PluginCode &code);

    enum class BindResult {
        Bound,
        // Empty, never handed out, or retired with its record.
        NotIssued,
        // The record's socket is another connection that is still open.
        AlreadyBound,
    };
    // Binds a registering connection to the record of an issued UUID (made
    // empty when there is none yet, as for an inspector page): `socket` set,
    // `isConnected` true, every other field kept. A registration while the
    // record's earlier connection is still open is refused; one after that
    // connection closed (or was cleared while the system slept) rebinds.
    [[nodiscard]] BindResult bindPluginWebSocket(const QString &uuid, QWebSocket *socket);
    // bindPluginWebSocket() == Bound.
    [[nodiscard]] bool setPluginWebSocket(const QString &uuid, QWebSocket *socket);

    // Copies of records; the empty record when nothing matches. The lookups
    // other than by UUID visit the table in its iteration order and return the
    // first match; a null pointer, an id of -1 or two empty texts match nothing.
    PluginCode getPluginCode(const QString &uuid) const;
    // The running instance of a plugin folder: the record whose code file lies
    // inside the folder. With an empty name the folder is pluginPath; with a
    // name it is pluginPath (the user plugin root when empty) + "/" + name.
    PluginCode getPluginCode(const QString &pluginName, const QString &pluginPath) const;
    PluginCode getPluginCode(ZRWebView *view) const;
    PluginCode getPluginCode(QProcess *process) const;
    PluginCode getPluginCode(int id) const;
    PluginCode getPluginCode(QWebSocket *socket) const;
    // A copy of the whole table (implicitly shared); any thread.
    QHash<QString, PluginCode> getAllPluginCode() const;
    // The registration UUIDs of the table.
    QList<QString> getAllRegisterUUID() const;

    // The first record holding oldSocket gets newSocket; false when none holds it.
    bool updatePluginCodeSocket(QWebSocket *oldSocket, QWebSocket *newSocket);
    // Ends the first record holding the socket: its watched applications are
    // dropped, the record is erased, its process and web view are stopped and
    // deleted (and its UUID retired with them; a record without either, an
    // inspector page's, keeps its UUID issued), the socket is deleted later
    // and sigPluginSocketReleased is emitted for it. False when none holds it.
    bool removePluginCode(QWebSocket *socket);
    // The same for the first record of that plugin folder name.
    bool removePluginCode(const QString &name);
    // Every record with a process, a web view or an id becomes supervised.
    void changeReststartPluginProgressLoadedState();

    // The "ApplicationsToMonitor"."mac" list of the plugin that declares the
    // action, or of a plugin folder; empty when there is no readable manifest.
    QStringList getApplicationToMonitorByActionUUID(const QString &actionUUID) const;
    QStringList getApplicationToMonitorByPluginPath(const QString &pluginPath) const;

    // ---- Test hooks ----
    // The built-in root of managers made from now on (empty: the Resources folder).
    static void setPrivatePluginsRootForTesting(const QString &root);

signals:
    // A record that ended held this socket; it has been scheduled for
    // deletion. The plugin server forgets it in its list of closed sockets.
    // Emitted on the GUI thread after the manager's mutex is released.
    void sigPluginSocketReleased(QWebSocket *socket);
    // A plugin was started (launch or restart) under the registration UUID.
    void sigPluginStarted(const QString &uuid, const QString &folderName);

private:
    ZRPluginManager();
    ~ZRPluginManager() override;
    Q_DISABLE_COPY_MOVE(ZRPluginManager)

    QString issueUUID(bool forInspector);

    // Starts one catalogued plugin folder under a new registration UUID and
    // stores its record; false when nothing was started (logged once per
    // folder until a start succeeds). A restart differs in its crash report
    // and is supervised after Timings::PluginRestartSupervised.
    bool startPlugin(const QString &path, const QString &folderName, const QJsonObject &manifest,
                     bool restart);
    // The crash handler of launched processes (error: QProcess::ProcessError).
    void onPluginProcessError(QProcess *process, const QString &folderName, bool restart,
                              int error);

    std::unique_ptr<ZRPluginManagerPrivate> d;
};
