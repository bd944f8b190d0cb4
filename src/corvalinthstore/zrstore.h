#pragma once

#include "storefailure.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class ZRWebDownload;
class ZRWebProfile;
class QNetworkAccessManager;
class QWebSocket;
class QWebSocketServer;
class ZRWebView;
class ZipManager;
class StoreTransfer;

// One confirmed store item whose file has not arrived yet.
struct StoreDownloadData
{
    QString module;
    QString url;
    QString fileName; // the plain file name of url
    QString folder;   // where the item goes: the plugins, icons or audio folder
    QString title;
    QString sha256;    // the catalogue's SHA-256 of the file, lower-case hex
    qint64 size = 0;   // the size the catalogue declares; a download never exceeds it
    QString signature; // the catalogue's Ed25519 signature of the file (base64)
};

// The store window: shows the store page (Resources/store/page/index.html) in
// a web view on a profile of its own and talks to it over a WebSocket server
// on the loopback address. Only the page it loaded may talk to it: a
// connection must carry the session token the page received with
// connectSocket(port, token); one page connection is served at a time, and
// the page's questions to the user are paced.
//
// Confirmed installs are downloaded by the store itself (StoreTransfer: https,
// or http on this computer; never beyond the declared size; given up when no
// byte comes for a while; cancellable from the page) into a staging folder,
// checked against the catalogue's SHA-256 (and, in builds with a store key,
// its Ed25519 signature), unpacked there and moved into place only when
// whole, so a failed update keeps the installed version; the store cache
// lists an item only once it is in place. Every download ends with
// "installed" or "installFailed" sent to the page, and "downloadProgress"
// frames while it runs. A request refused before the user is asked gets its
// cancel frame; that frame and "installFailed" carry the reason
// (StoreFailure::code) in their payload's "reason".
class ZRStore : public QWidget
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 56018;
    // Largest frame the page may send.
    static constexpr qint64 MaxFrameSize = 64 * 1024;
    // Frames of one connection beyond this many per second are dropped.
    static constexpr int MaxFramesPerSecond = 50;

    explicit ZRStore(QWidget *parent = nullptr);
    ~ZRStore() override;

    bool startListen(quint16 port);
    quint16 getServerPort() const { return m_serverPort; }
    // The token handed to the page with connectSocket; a connection must
    // carry it as the query item "token".
    QString sessionToken() const { return m_token; }
    // The Origin the page's connections carry.
    static QString pageOrigin();
    QString module() const { return m_module; }
    // Confirmed installs whose download has not ended yet.
    int pendingDownloadCount() const { return int(m_transfers.size()); }
    // Largest size an item may declare.
    static constexpr qint64 MaxItemSize = qint64(1024) * 1024 * 1024;
    // The Ed25519 public key (32 bytes) store items must be signed with;
    // empty: the build has none and checks the SHA-256 only.
    static QByteArray storeKey();
    // Test-only: another key (empty: none).
    static void setStoreKeyForTesting(const QByteArray &key);
    // Removes staging folders a download left behind (the application ended
    // while it ran); done at construction.
    static void removeLeftoverStaging();

public slots:
    void loadStore(const QString &module);
    void reloadStore();
    void sendMessage(const QJsonObject &message);

    void downloadFinished(const StoreDownloadData &record, const QString &filePath);
    void unPackageFinished(const QString &filePath, const QString &dirName);

signals:
    void sigPrintLog(const QString &message);
    void sigShowCorvalinth();
    void sigLoadPlugin(const QString &pluginName, const QString &pluginPath);
    void sigUninstallPlugin(const QString &pluginName, const QString &pluginPath);
    void sigLoadIconPack(const QString &iconName, const QString &iconPath);
    void sigUninstallIconPack(const QString &iconName, const QString &iconPath);
    void sigShowRedownloadedPlugin(const QString &pluginName, const QString &pluginPath);
    void sigHideRedownloadedPlugin(const QString &pluginName, const QString &pluginPath);
    // A page connection was accepted (token and Origin checked).
    void sigPageConnected();
    // An install ended without installing anything; reason (its details) is
    // logged as well.
    void sigInstallFailed(const QString &title, const QString &reason);

private slots:
    void handleNewConnection();
    void onSocketDisconnected();
    void onMessageReceived(const QString &message);

private:
    struct Transfer
    {
        StoreDownloadData record;
        QString staging;
        StoreTransfer *transfer = nullptr;
    };
    struct Unpacking
    {
        StoreDownloadData record;
        QString staging; // the job's own staging folder
        QString name;    // the archive's complete base name: the folder it must hold
    };

    // Handles the frames of one connection that wait, in order.
    void handleFrames(QWebSocket *socket);
    // Handles one frame of the page socket.
    void handleFrame(const QString &message);
    void onLoadStarted();
    void onLoadFinished();
    void startDownload(const StoreDownloadData &record);
    void onTransferFinished(StoreTransfer *transfer, bool ok, StoreFailure::Reason reason,
                            const QString &detail);
    void cancelDownload(const QString &title);
    void onDownloadRequested(ZRWebDownload *download);
    // Makes the program the plugin's manifest names executable, nothing else.
    [[nodiscard]] static bool makeCodeExecutable(const QString &pluginFolder, QString &reason);
    void sendInstalled(const StoreDownloadData &record);
    void onUnPackageFailed(const QString &zipPath, const QString &info);

    QJsonObject helloFrame() const;
    // The page's own words, from the language tables.
    static QJsonObject pageTexts();
    // Asks the user; false for every answer but Ok, and without asking (with
    // refusal set) while another question is open or the last one closed too
    // recently.
    bool confirm(const QString &event, const QString &questionKey, const QString &title,
                 std::optional<StoreFailure::Reason> &refusal);
    bool withinFrameRate(QWebSocket *socket);
    void failInstall(const StoreDownloadData &record, const QString &staging,
                     StoreFailure::Reason reason, const QString &detail);
    // Moves staging/unpacked/name (or the checked file) into the item's folder,
    // replacing an older one only once the new one is in place.
    bool putInPlace(const QString &from, const QString &to);

    bool m_destroying = false;
    ZRWebView *m_view = nullptr;
    ZRWebProfile *m_profile = nullptr;
    QString m_module;
    bool m_reload = false;
    quint16 m_serverPort = DefaultPort;
    QWebSocketServer *m_server = nullptr;
    QPointer<QWebSocket> m_pageSocket;
    QNetworkAccessManager *m_network = nullptr;
    QList<Transfer> m_transfers;
    QHash<QString, Unpacking> m_unpacking; // by staging folder
    ZipManager *m_zipManager = nullptr;
    QString m_token;
    bool m_asking = false;
    QElapsedTimer m_sinceQuestion;
    QHash<QWebSocket *, QPair<qint64, int>> m_frameCounts; // second, frames in it
    struct WaitingFrames
    {
        QStringList frames; // the first is being handled while running
        bool running = false;
    };
    QHash<QWebSocket *, WaitingFrames> m_waitingFrames; // by connection
};
