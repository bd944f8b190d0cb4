/*
 * Shows a local web page in a window and does what it asks over a WebSocket on this computer:
 * installing and removing plugins, icon packs and audio files. A request frame is queued, checked
 * and confirmed by the user; an install then goes through startDownload(), onTransferFinished()
 * and downloadFinished(), and for archives on to unPackageFinished(). Until the checks have
 * passed, an item stays in a staging folder beside its destination; m_transfers and m_unpacking
 * hold the jobs between the asynchronous steps. A question runs an event loop, so code after one
 * must first see whether the store still exists.
 */
#include "zrstore.h"

#include "language/languageutilities.h"
#include "storetransfer.h"
#include "updater/installersignature.h"
#include "utilities/resourcesfolder.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "webengineview/zrwebview.h"
#include "widgets/custommessagebox.h"
#include "zipmanager/zipmanager.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrstorecachehandler/storecachefile.h"
#include "zrstorecachehandler/zrstorecachehandler.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <cmath>

namespace {

// These three keys are used for reading the page's frames as well as for writing ours, so a change
// here needs the same change in the page.
const QString kModule = QStringLiteral("corvalinthStoreModule");
const QString kEvent = QStringLiteral("corvalinthStoreEvent");
const QString kPayload = QStringLiteral("payload");
const QString kVersion = QStringLiteral("2.9.176.112");

// A name from the page that may become one path component of a data folder.
bool isPlainName(const QString &name)
{
    // Refusing a leading dot keeps out "..", hidden files and names that look like a staging
    // folder (".store-"), which removeLeftoverStaging() would delete at the next start.
    if (!StoreCacheFile::isSafeFileName(name) || name.startsWith(QLatin1Char('.')) ||
        name.size() > 200)
        return false;
    // Control characters have no place in a file name, and a colon has a meaning of its own in
    // Windows paths (drives and streams).
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c == QLatin1Char(':'))
            return false;
    return true;
}

// The file-name part of an address (everything after its last slash).
QString fileNameOf(const QString &url)
{
    // Without a slash lastIndexOf() gives -1, so mid(0) returns the whole text; an address ending
    // in a slash gives an empty name. A query is not cut off: "a.zip?x=1" stays as it is.
    return url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
}

// The file name without its last extension: tool.sdPlugin.zip gives tool.sdPlugin.
QString completeBaseName(const QString &fileName)
{
    // A dot in first place does not count as the start of an extension, so ".zip" stays ".zip"
    // instead of becoming empty.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

bool isHexSha256(const QString &text)
{
    // Lower case only, so the caller has to lower the text first, as handleFrame() does. Static,
    // so the pattern is set up once.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(text).hasMatch();
}

QByteArray sha256Of(const QString &path)
{
    // The file is hashed as a stream, not loaded as a whole, since an item may be as large as
    // MaxItemSize. A file that cannot be read gives an empty result, which can never equal the 64
    // digits asked for, so it ends as a checksum failure.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result().toHex();
}

// The text of a JSON document that parsed, without the white space between
// its tokens: what a compact rewrite would give, without building and
// writing the document again (which costs the hello more than the parse).
QByteArray withoutWhiteSpace(const QByteArray &json)
{
    // Removing bytes never makes the text longer, so a buffer of the input's size is enough. The
    // 10 bytes of {"a b": 1} become the 9 of {"a b":1}: the space inside the string stays, the one
    // after the colon goes.
    QByteArray compact(json.size(), Qt::Uninitialized);
    const char *from = json.constData();
    const char *const end = from + json.size();
    char *to = compact.data();
    bool inString = false;
    while (from < end) {
        const char c = *from++;
        if (inString) {
            *to++ = c;
            // The byte after a backslash is copied unseen, so an escaped quote does not end the
            // string. Otherwise the inside and outside of strings would swap from there on, and
            // spaces in texts would be lost.
            if (c == '\\' && from < end)
                *to++ = *from++;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
            *to++ = c;
        } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            *to++ = c;
        }
    }
    compact.truncate(to - compact.constData());
    return compact;
}

QString joined(const QString &folder, const QString &name)
{
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
}

// startDownload() names its folders with this prefix and removeLeftoverStaging() finds them by it,
// so both have to use the same one.
const QString kStagingPrefix = QStringLiteral(".store-");

// A static inside a function is made at its first use, so it does not depend on the order in which
// globals of different files are set up.
QByteArray &storeKeyOverride()
{
    static QByteArray key;
    return key;
}

// Kept apart from the key itself, so that an empty key set on purpose differs from no override at
// all.
bool &storeKeyOverridden()
{
    static bool overridden = false;
    return overridden;
}

} // namespace

QByteArray ZRStore::storeKey()
{
    // An override wins over the key built in. handleFrame() and downloadFinished() ask for a
    // signature only when the result is not empty, so the two always agree on whether one is
    // needed.
    if (storeKeyOverridden())
        return storeKeyOverride();
#ifdef CORVALINTH_STORE_PUBLIC_KEY
    return QByteArray::fromHex(QByteArrayLiteral(CORVALINTH_STORE_PUBLIC_KEY));
#else
    return QByteArray();
#endif
}

void ZRStore::setStoreKeyForTesting(const QByteArray &key)
{
    storeKeyOverride() = key;
    storeKeyOverridden() = true;
}

void ZRStore::removeLeftoverStaging()
{
    // The same three folders handleFrame() passes on as destinations, since staging happens beside
    // the item. A new kind of item with another folder has to be added here too.
    for (const QString &folder :
         {Utilities::getCorvalinthPluginsPath(), Utilities::getCorvalinthIconsPath(),
          Utilities::getCorvalinthAudioPath()}) {
        // QDir::Hidden is needed because a name with a leading dot is hidden on Unix and would be
        // left out of the list.
        const QFileInfoList leftovers = QDir(folder).entryInfoList(
            {kStagingPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo &leftover : leftovers) {
            // startDownload() makes real folders, so a link with such a name is not one of its own
            // and is left alone.
            if (leftover.isSymLink())
                continue;
            if (Utilities::deleteFileOrFolder(leftover.absoluteFilePath()))
                qInfo() << "store: removed the unfinished download" << leftover.absoluteFilePath();
            else
                qWarning() << "store: cannot remove the unfinished download"
                           << leftover.absoluteFilePath();
        }
    }
}

ZRStore::ZRStore(QWidget *parent) : QWidget(parent)
{
    // Done before this store can start a download, so none of its own running staging folders can
    // be hit.
    removeLeftoverStaging();
    m_network = new QNetworkAccessManager(this);
    // One manager unpacks for all jobs. Its signals carry paths, by which unPackageFinished() and
    // onUnPackageFailed() find the job in m_unpacking.
    m_zipManager = new ZipManager(this);
    connect(m_zipManager, &ZipManager::unPackageFinish, this, &ZRStore::unPackageFinished);
    connect(m_zipManager, &ZipManager::unPackageFailed, this, &ZRStore::onUnPackageFailed);

    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setMinimumSize(1080, 720);
    setWindowTitle(
        LanguageUtilities::getTranslation(QStringLiteral("Store"), QStringLiteral("商店")));

    // A profile of its own: downloads of other pages never reach the store.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The store is made only where the web engine starts (Corvalinth checks);
    // without it the window stays empty and loads nothing.
    if (ZRWebEngine *engine = ZRWebEngine::instance()) {
        m_profile = engine->createProfile(QStringLiteral("CorvalinthStore"));
        m_profile->setCachePath(QDir::toNativeSeparators(
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
            QStringLiteral("/AppStore")));
        m_view = engine->createView(m_profile, this);
        m_view->setObjectName(QStringLiteral("CorvalinthStorWebEngineView"));
        m_view->setBackgroundColor(QColor(26, 26, 26));
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        connect(m_view, &ZRWebView::sigLoadStarted, this, &ZRStore::onLoadStarted);
        connect(m_view, &ZRWebView::sigLoadFinished, this, &ZRStore::onLoadFinished);
        connect(m_profile, &ZRWebProfile::sigDownloadRequested, this,
                &ZRStore::onDownloadRequested);
        layout->addWidget(m_view);
    }

    // 128 bits from the system's random source.
    for (int i = 0; i < 2; ++i)
        m_token += QString::number(QRandomGenerator::system()->generate64(), 16)
                       .rightJustified(16, QLatin1Char('0'));
    // Plain ws is enough here because startListen() binds to the loopback address, so the traffic
    // stays on this computer. The server gets no parent; the connection to destroyed below frees
    // it.
    m_server = new QWebSocketServer(QStringLiteral("CorvalinthStoreWebSocketServer"),
                                    QWebSocketServer::NonSecureMode);
    m_server->setMaxPendingConnections(4);
    // Runs during the handshake, before a connection reaches handleNewConnection(), where the
    // token is checked.
    connect(m_server, &QWebSocketServer::originAuthenticationRequired, this,
            [](QWebSocketCorsAuthenticator *authenticator) {
                const bool allowed = authenticator->origin() == pageOrigin();
                if (!allowed)
                    qWarning() << "store server: refused a connection from the origin"
                               << authenticator->origin();
                authenticator->setAllowed(allowed);
            });
    connect(this, &QObject::destroyed, m_server, &QObject::deleteLater);
    // The result can be ignored: when the port is taken, startListen() arranges its own next try.
    std::ignore = startListen(DefaultPort);
}

ZRStore::~ZRStore()
{
    // From here on startListen() does nothing, so a retry cannot open the server again.
    m_destroying = true;
    // Downloads still running are dropped with their staging folders.
    for (const Transfer &running : std::as_const(m_transfers)) {
        // Disconnected first, so the end of the transfer does not reach onTransferFinished() and
        // change the list being walked. The transfer is deleted before its folder because that
        // closes the file, and Windows does not delete open files.
        running.transfer->disconnect(this);
        delete running.transfer;
        std::ignore = Utilities::deleteFileOrFolder(running.staging);
    }
    m_transfers.clear();
    if (m_server) {
        // Without the disconnect, signals caused by closing could still run handlers of a store
        // being taken down.
        m_server->disconnect(this);
        m_server->close();
    }
    if (m_pageSocket)
        m_pageSocket->deleteLater();
    // The page goes before its profile.
    delete m_view;
    m_view = nullptr;
    delete m_profile;
}

QString ZRStore::pageOrigin()
{
    // A local page's origin is opaque and serialises as "null", and so does
    // that of every other local page, data: page and sandboxed frame: this
    // check keeps out only ordinary web sites. The barrier is the session
    // token, which only the page the store loaded receives.
    return QStringLiteral("null");
}

bool ZRStore::startListen(quint16 port)
{
    // Tries one port and returns whether it is listening now. False after a failed try does not
    // mean giving up: another port is drawn and tried after a pause, for as long as the store
    // lives.
    if (m_destroying || !m_server)
        return false;
    if (m_server->listen(QHostAddress::LocalHost, port)) {
        // Unique, so that a second successful call would not connect the slot twice.
        connect(m_server, &QWebSocketServer::newConnection, this, &ZRStore::handleNewConnection,
                Qt::UniqueConnection);
        qInfo() << "Store websocket server listen successful with port:" << port;
        return true;
    }
    qCritical() << "Faild to listen store websocket server with port" << port << "because of"
                << m_server->errorString();
    // Draws until the number differs from the port that just failed, so the retry is a real
    // change.
    quint16 next = port;
    while (next == port)
        next = Utilities::getsARandomServerPort();
    // Stored before the retry runs, because onLoadFinished() hands this number to the page and may
    // come in between.
    m_serverPort = next;
    QPointer<ZRStore> self(this);
    // A timer rather than a direct call: repeated failures neither pile up on the stack nor block
    // the window.
    QTimer::singleShot(Timings::ms(Timings::StoreListenRetry), this, [self] {
        if (self)
            std::ignore = self->startListen(self->m_serverPort);
    });
    return false;
}

void ZRStore::handleNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied until it
    // returns null.
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        const QString token =
            QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("token"));
        // Checked before the socket is connected to any handler, so no frame of a stranger is read
        // and the page being served keeps its place.
        if (token.isEmpty() || token != m_token) {
            qWarning() << "store server: refused a connection without the session token";
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        // Set before messages are listened to. Qt closes a connection that goes beyond these
        // limits.
        socket->setMaxAllowedIncomingMessageSize(MaxFrameSize);
        socket->setMaxAllowedIncomingFrameSize(MaxFrameSize);
        // One page at a time: the newest connection (a reloaded page) is served.
        if (m_pageSocket) {
            // The old socket is disconnected before it is closed, so onSocketDisconnected() does
            // not run for it; what that slot would clean up is done here instead. Removing its
            // waiting frames also tells a handleFrames() still at work on them to stop.
            QWebSocket *previous = m_pageSocket;
            previous->disconnect(this);
            m_frameCounts.remove(previous);
            m_waitingFrames.remove(previous);
            previous->close(QWebSocketProtocol::CloseCodeGoingAway);
            previous->deleteLater();
        }
        m_pageSocket = socket;
        connect(socket, &QWebSocket::disconnected, this, &ZRStore::onSocketDisconnected);
        connect(socket, &QWebSocket::textMessageReceived, this, &ZRStore::onMessageReceived);
        emit sigPageConnected();
    }
}

void ZRStore::onSocketDisconnected()
{
    // The slot may run for any socket that was served, so the sender says which one closed.
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket)
        return;
    // Cleared only for the current socket, so that the end of an older one could not cut off the
    // page that replaced it.
    if (socket == m_pageSocket)
        m_pageSocket = nullptr;
    // Both tables use the pointer as their key. A later socket may get the same address and would
    // otherwise inherit the old count and frames.
    m_frameCounts.remove(socket);
    m_waitingFrames.remove(socket);
    socket->deleteLater();
}

void ZRStore::loadStore(const QString &module)
{
    // Kept for reloadStore() and for helloFrame(), which tells the page what to show first.
    m_module = module;
    const QString page =
        QFileInfo(ResourcesFolder::filePath(QStringLiteral("store/page/index.html")))
            .absoluteFilePath();
    if (m_view)
        m_view->load(QUrl::fromLocalFile(page));
}

void ZRStore::reloadStore()
{
    // Lets onLoadStarted() know that this load should not bring the window to the front.
    m_reload = true;
    loadStore(m_module);
}

void ZRStore::onLoadStarted()
{
    // Used up by one load, so the next loadStore() shows and raises the window again.
    if (m_reload) {
        m_reload = false;
        return;
    }
    show();
    activateWindow();
    // Takes away only the minimised state; a maximised window stays maximised.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
}

void ZRStore::onLoadFinished()
{
    // A view without an address holds no page that could take the call.
    if (!m_view || m_view->url().isEmpty())
        return;
    // Port and token are plain digits and hex letters: nothing in them needs
    // escaping. The texts are a JSON object, which is a script literal as it stands.
    const QString call = QStringLiteral("connectSocket('%1', '%2'")
                             .arg(QString::number(m_serverPort), m_token)
                             .replace(QLatin1String("\\"), QLatin1String("\\\\"));
    const QString texts =
        QString::fromUtf8(QJsonDocument(pageTexts()).toJson(QJsonDocument::Compact));
    // The call was left open above and is closed here, giving connectSocket('port', 'token',
    // {...}). This is how the page learns the token that handleNewConnection() asks for.
    m_view->runJavaScript(call + QStringLiteral(", ") + texts + QLatin1Char(')'));
}

QJsonObject ZRStore::pageTexts()
{
    // Why nothing was installed, by the name the frames carry.
    QJsonObject reasons;
    // Goes through the whole list, so a new reason reaches the page without a change here. The
    // names are the ones handleFrame() and failInstall() send as "reason".
    for (const StoreFailure::Reason reason : StoreFailure::AllReasons)
        reasons.insert(StoreFailure::code(reason), StoreFailure::text(reason));
    // Placeholders such as %1 are passed on unfilled. The keys on the left are for the page, those
    // inside the calls for the translation files, and the two may differ: "Connecting" is looked
    // up as "StorePageConnecting".
    return QJsonObject{
        {QStringLiteral("Store"),
         LanguageUtilities::getTranslation(QStringLiteral("Store"), QStringLiteral("商店"))},
        {QStringLiteral("Connecting"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageConnecting"),
                                           QStringLiteral("正在连接…"))},
        {QStringLiteral("Connected"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageConnected"),
                                           QStringLiteral("已连接。"))},
        {QStringLiteral("NotConnected"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageNotConnected"),
                                           QStringLiteral("未连接到应用程序。"))},
        {QStringLiteral("NoCatalogue"),
         LanguageUtilities::getTranslation(
             QStringLiteral("StorePageNoCatalogue"),
             QStringLiteral("尚未配置目录。请在设置文件的 Store/CatalogueUrl "
                            "中填写目录地址（见 README）。"))},
        {QStringLiteral("ReadingCatalogue"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageReadingCatalogue"),
                                           QStringLiteral("正在读取目录…"))},
        {QStringLiteral("CatalogueUnreadable"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageCatalogueUnreadable"),
                                           QStringLiteral("无法读取目录：%1"))},
        {QStringLiteral("ItemCount"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageItemCount"),
                                           QStringLiteral("目录中的项目：%1"))},
        {QStringLiteral("Downloading"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageDownloading"),
                                           QStringLiteral("正在下载“%1”…"))},
        {QStringLiteral("Progress"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageProgress"),
                                           QStringLiteral("正在下载“%1”：%2 / %3 KiB"))},
        {QStringLiteral("Cancel"), LanguageUtilities::getTranslation(
                                       QStringLiteral("StorePageCancel"), QStringLiteral("取消"))},
        {QStringLiteral("Installed"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageInstalled"),
                                           QStringLiteral("“%1”已安装。"))},
        {QStringLiteral("InstallFailed"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageInstallFailed"),
                                           QStringLiteral("无法安装“%1”。"))},
        {QStringLiteral("InstallFailedBecause"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageInstallFailedBecause"),
                                           QStringLiteral("无法安装“%1”：%2。"))},
        {QStringLiteral("RemoveFailed"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageRemoveFailed"),
                                           QStringLiteral("无法移除“%1”。"))},
        {QStringLiteral("RemoveFailedBecause"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageRemoveFailedBecause"),
                                           QStringLiteral("无法移除“%1”：%2。"))},
        {QStringLiteral("Reasons"), reasons},
        {QStringLiteral("Removed"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageRemoved"),
                                           QStringLiteral("“%1”已移除。"))},
        {QStringLiteral("Install"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageInstall"),
                                           QStringLiteral("安装"))},
        {QStringLiteral("Remove"), LanguageUtilities::getTranslation(
                                       QStringLiteral("StorePageRemove"), QStringLiteral("移除"))},
        {QStringLiteral("ColumnTitle"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageColumnTitle"),
                                           QStringLiteral("标题"))},
        {QStringLiteral("ColumnKind"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageColumnKind"),
                                           QStringLiteral("类型"))},
        {QStringLiteral("ColumnSize"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageColumnSize"),
                                           QStringLiteral("大小"))},
        {QStringLiteral("ColumnArchive"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageColumnArchive"),
                                           QStringLiteral("文件"))}};
}

void ZRStore::sendMessage(const QJsonObject &message)
{
    // Without a page the message is dropped, not kept for later. A page that connects afterwards
    // gets the state of the installed items from the hello frame instead.
    if (!m_pageSocket)
        return;
    m_pageSocket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

QJsonObject ZRStore::helloFrame() const
{
    const QString cachePath =
        Utilities::getCorvalinthStoreCachePath() + QStringLiteral("/StoreCache.json");
    // Stays empty when the cache file cannot be opened, as before the first install; the hello
    // goes out all the same.
    QString cacheData;
    QFile cache(cachePath);
    if (cache.open(QIODevice::ReadOnly)) {
        const QByteArray text = cache.readAll();
        // Parsed only to learn whether the text is valid. A valid one is sent with its white space
        // removed; a broken one gives an empty document, so the page does not receive half a JSON
        // text.
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error == QJsonParseError::NoError)
            cacheData = QString::fromUtf8(withoutWhiteSpace(text));
        else
            cacheData = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    }
    // Read for each hello, so a catalogue address changed in the settings file does not wait for a
    // new store window.
    const QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
    const QJsonObject payload{
        {QStringLiteral("device"), Utilities::getCurrentDevice()},
        {QStringLiteral("softwareUUID"), ZRCoreConfiguration::getSoftwareUUID()},
        {QStringLiteral("version"), kVersion},
        {QStringLiteral("language"), Utilities::getTranslatedFileName()},
        {QStringLiteral("discoverCustomParameter"),
         ZRCoreConfiguration::getStoreDiscoverCustomParameter()},
        {QStringLiteral("defaultDisplay"), m_module},
        {QStringLiteral("platform"), QSysInfo::productType()},
        {QStringLiteral("platformVersion"), QSysInfo::kernelVersion()},
        {QStringLiteral("corvalinthStoreCachePath"), cachePath},
        {QStringLiteral("corvalinthStoreCacheData"), cacheData},
        {QStringLiteral("catalogueUrl"),
         settings.value(QStringLiteral("Store/CatalogueUrl")).toString().trimmed()}};
    return QJsonObject{{kModule, m_module}, {kEvent, QStringLiteral("hello")}, {kPayload, payload}};
}

bool ZRStore::withinFrameRate(QWebSocket *socket)
{
    // Counts per whole second of the clock. A socket seen for the first time gets the default pair
    // with second 0, which differs from now and so starts a fresh count.
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    QPair<qint64, int> &count = m_frameCounts[socket];
    if (count.first != second)
        count = qMakePair(second, 0);
    // Counted before the comparison: with a limit of N, frame N still passes and frame N+1 is the
    // first to be dropped.
    if (++count.second <= MaxFramesPerSecond)
        return true;
    // Only the first dropped frame of a second is logged, so a flood of frames does not become a
    // flood of log lines.
    if (count.second == MaxFramesPerSecond + 1)
        qWarning() << "store server: the page sends more than" << MaxFramesPerSecond
                   << "frames a second; dropping the rest of this second";
    return false;
}

bool ZRStore::confirm(const QString &event, const QString &questionKey, const QString &title,
                      std::optional<StoreFailure::Reason> &refusal)
{
    // The message box runs an event loop, in which a reloaded page can send a request of its own.
    // It is refused rather than stacked as a second box. Setting refusal tells the caller that the
    // user was not asked; false without it means the user said no.
    if (m_asking) {
        qWarning() << "store page:" << event << "refused: a question is already open";
        refusal = StoreFailure::Reason::QuestionOpen;
        return false;
    }
    // The timer is invalid until a first question has been answered, so that one is asked at once.
    // The pause counts from the moment the last box closed, not from when it opened.
    if (m_sinceQuestion.isValid() &&
        m_sinceQuestion.elapsed() < Timings::ms(Timings::StoreQuestionPace)) {
        qWarning() << "store page:" << event << "refused: questions come too fast";
        refusal = StoreFailure::Reason::TooSoon;
        return false;
    }
    QString text;
    if (questionKey == QLatin1String("SureInstallPlugin"))
        text = LanguageUtilities::getTranslation(QStringLiteral("SureInstallPlugin"),
                                                 QStringLiteral("确定要安装插件“%1”吗？"));
    else if (questionKey == QLatin1String("SureUninstallPlugin"))
        text = LanguageUtilities::getTranslation(QStringLiteral("SureUninstallPlugin"),
                                                 QStringLiteral("确定要卸载插件“%1”吗？"));
    else if (questionKey == QLatin1String("SureInstallIconLibrary"))
        text = LanguageUtilities::getTranslation(QStringLiteral("SureInstallIconLibrary"),
                                                 QStringLiteral("确定要安装图标库“%1”吗？"));
    else if (questionKey == QLatin1String("SureUninstallIconLibrary"))
        text = LanguageUtilities::getTranslation(QStringLiteral("SureUninstallIconLibrary"),
                                                 QStringLiteral("确定要卸载图标库“%1”吗？"));
    else if (questionKey == QLatin1String("SureDownFile"))
        text = LanguageUtilities::getTranslation(QStringLiteral("SureDownFile"),
                                                 QStringLiteral("确定要下载“%1”吗？"));
    else
        text = LanguageUtilities::getTranslation(QStringLiteral("SureDeleteFile"),
                                                 QStringLiteral("确定要删除“%1”吗？"));
    // Set around the box and cleared after it; the test at the top relies on it.
    m_asking = true;
    QPointer<ZRStore> self(this);
    // The title comes from the page: shown as plain text.
    const QMessageBox::StandardButton answer = CustomMessageBox::showQuestionMessageBox(
        nullptr, LanguageUtilities::getTranslation(QStringLiteral("Store"), QStringLiteral("商店")),
        text.arg(title), QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton,
        Qt::PlainText);
    // The store may have been deleted while the box was open. Even clearing m_asking would then
    // write to freed memory.
    if (!self)
        return false;
    m_asking = false;
    m_sinceQuestion.start();
    // Closing the box without a choice counts as no, like Cancel.
    return answer == QMessageBox::Ok;
}

void ZRStore::onMessageReceived(const QString &message)
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    // Frames still arriving from a replaced socket are ignored. The rate is tested last, so those
    // do not create a new entry in m_frameCounts.
    if (!socket || socket != m_pageSocket || !withinFrameRate(socket))
        return;
    // Handled on a later turn of the event loop, not under the socket's own
    // signal: a question runs an event loop, in which the page may go or be
    // replaced, and the socket with it. The frames of one connection are
    // handled one after another; those of a newer one (a reloaded page) in
    // the question's event loop.
    WaitingFrames &waiting = m_waitingFrames[socket];
    waiting.frames.append(message);
    // Only the first frame of an idle queue starts a timer. Later ones are picked up by the loop
    // in handleFrames(), so three frames in a row lead to one run that handles all three in order.
    if (!waiting.running && waiting.frames.size() == 1)
        QTimer::singleShot(0, this, [this, socket] { handleFrames(socket); });
}

void ZRStore::handleFrames(QWebSocket *socket)
{
    // The socket only names its frames here: it may be gone.
    auto it = m_waitingFrames.find(socket);
    // No entry means the connection ended before the timer fired; a running one means another call
    // already works through these frames.
    if (it == m_waitingFrames.end() || it->running)
        return;
    it->running = true;
    while (!it->frames.isEmpty()) {
        // Copied, because the list may be gone by the time handleFrame() returns.
        const QString message = it->frames.first();
        QPointer<ZRStore> self(this);
        handleFrame(message);
        if (!self)
            return;
        // Dropped meanwhile with its connection, the rest with it.
        it = m_waitingFrames.find(socket);
        // The iterator is looked up again because the event loop of a question may have changed
        // the table. An entry that is not running belongs to a new socket at the same address,
        // with a timer of its own.
        if (it == m_waitingFrames.end() || !it->running)
            return;
        it->frames.removeFirst();
    }
    // With the empty entry gone, the next frame finds a fresh one and starts a timer again.
    m_waitingFrames.erase(it);
}

void ZRStore::handleFrame(const QString &message)
{
    // Text that is not a JSON object gives an empty one. Its event is then empty too, matches
    // nothing below, and the frame is dropped without an answer.
    const QJsonObject frame = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString module = frame.value(kModule).toString();
    const QString event = frame.value(kEvent).toString();
    const QJsonObject payload = frame.value(kPayload).toObject();
    const QString url = payload.value(QStringLiteral("url")).toString().trimmed();
    const QString title = payload.value(QStringLiteral("title")).toString();
    // Lowered because isHexSha256() accepts lower case only and sha256Of() writes lower case,
    // against which it is compared later.
    const QString sha256 = payload.value(QStringLiteral("sha256")).toString().trimmed().toLower();
    // A whole number of bytes, at least one; beyond MaxItemSize it is too large.
    const QJsonValue sizeValue = payload.value(QStringLiteral("size"));
    // 1048576 passes; 0, 12.5 and the text "1048576" count as no size. The limit is tested while
    // the value is still a double, since turning one beyond the range of qint64 into an integer is
    // undefined.
    const double declared = sizeValue.isDouble() ? sizeValue.toDouble() : 0.0;
    const bool hasSize = declared >= 1 && declared == std::floor(declared);
    const bool tooLarge = hasSize && declared > double(MaxItemSize);
    const qint64 size = hasSize && !tooLarge ? qint64(declared) : 0;
    const QString signature = payload.value(QStringLiteral("signature")).toString().trimmed();
    // An address ending in /tool.sdPlugin.zip gives the file name tool.sdPlugin.zip and the name
    // tool.sdPlugin. The first is what gets downloaded, the second the folder an archive has to
    // hold.
    const QString fileName = fileNameOf(url);
    const QString name = completeBaseName(fileName);

    // Ties a request to its question and to the two events that answer it, so checks, question and
    // reply are written once for all six.
    struct Question
    {
        const char *event;
        const char *log;
        const char *key;
        const char *confirmEvent;
        const char *cancelEvent;
    };
    // A new row also needs a branch of its own at the end of this method: what matches none of
    // them there is treated as requestDeleteAudio and deletes a file.
    static const Question questions[] = {
        {"requestInstallPlugin", "请求安装插件", "SureInstallPlugin", "confirmInstallPlugin",
         "cancelInstallPlugin"},
        {"requestUninstallPlugin", "请求卸载插件", "SureUninstallPlugin", "confirmUninstallPlugin",
         "cancelUninstallPlugin"},
        {"requestInstallIconPack", "请求安装图标库", "SureInstallIconLibrary",
         "confirmInstallIconPack", "cancelInstallIconPack"},
        {"requestUninstallIconPack", "请求卸载图标库", "SureUninstallIconLibrary",
         "confirmUninstallIconPack", "cancelUninstallIconPack"},
        {"requestDownloadAudio", "请求下载音频文件", "SureDownFile", "confirmDownloadAudio",
         "cancelDownloadAudio"},
        {"requestDeleteAudio", "请求删除音频文件", "SureDeleteFile", "confirmDeleteAudio",
         "cancelDeleteAudio"},
    };

    if (event == QLatin1String("registerIndex")) {
        sendMessage(helloFrame());
        return;
    }
    if (event == QLatin1String("showCorvalinth")) {
        emit sigShowCorvalinth();
        return;
    }
    if (event == QLatin1String("openLibrary")) {
        Utilities::openFileUrl(Utilities::getCorvalinthAudioPath());
        return;
    }
    if (event == QLatin1String("openUrl")) {
        // Only web addresses are handed to the system, which would open other schemes, such as
        // file, with whatever program is registered for them.
        const QUrl address(url);
        if (address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http"))
            Utilities::openWebUrl(url);
        else
            qWarning() << "store page: openUrl refused for" << url << "(web addresses only)";
        return;
    }
    if (event == QLatin1String("cancelDownload")) {
        // No question here: cancelling installs and removes nothing that was there before.
        cancelDownload(title);
        return;
    }
    const Question *question = nullptr;
    for (const Question &q : questions)
        if (event == QLatin1String(q.event))
            question = &q;
    if (!question)
        return;

    qInfo() << question->log << title << url;
    QJsonObject replyPayload{{QStringLiteral("title"), title}};
    // Captures by reference, so fields put into replyPayload before the call, such as "reason" or
    // "needToDownload", go out with the answer.
    auto reply = [&](bool confirmed) {
        sendMessage(QJsonObject{{kModule, module},
                                {kEvent, QString::fromLatin1(confirmed ? question->confirmEvent
                                                                       : question->cancelEvent)},
                                {kPayload, replyPayload}});
    };
    // Names from the page become paths: only plain names pass.
    const bool install = event == QLatin1String("requestInstallPlugin") ||
                         event == QLatin1String("requestInstallIconPack") ||
                         event == QLatin1String("requestDownloadAudio");
    // Items come over https only (http on this computer for local
    // catalogues), with their SHA-256 and size, and signed where the build
    // has a store key.
    // A refusal made before the user is asked goes to the page with its reason.
    auto refuse = [&](StoreFailure::Reason reason) {
        replyPayload.insert(QStringLiteral("reason"), StoreFailure::code(reason));
        reply(false);
    };
    static_assert(MaxItemSize == qint64(1) << 30, "the refusal's text names 1 GiB");
    std::optional<StoreFailure::Reason> refusal;
    QString detail;
    // The first test that fails decides the reason. Plain names are asked of removals as well,
    // since those also build paths from the address; the remaining tests concern installs only.
    if (!isPlainName(fileName) || !isPlainName(name)) {
        refusal = StoreFailure::Reason::BadAddress;
        detail = QStringLiteral("the address does not name a plain file");
    } else if (install && !StoreTransfer::isAcceptedAddress(QUrl(url))) {
        refusal = StoreFailure::Reason::NotHttps;
        detail = QStringLiteral("the address is not https");
    } else if (install && !isHexSha256(sha256)) {
        refusal = StoreFailure::Reason::NoChecksum;
        detail = QStringLiteral("the SHA-256 is missing");
    } else if (install && !hasSize) {
        // hasSize is tested before tooLarge, so a missing or fractional size is reported as
        // missing. Exactly 1 GiB still passes; one byte more is too large.
        refusal = StoreFailure::Reason::NoSize;
        detail = QStringLiteral("the size is missing");
    } else if (install && tooLarge) {
        refusal = StoreFailure::Reason::TooLarge;
        detail = QStringLiteral("the size is beyond %1 bytes").arg(MaxItemSize);
    } else if (install && !storeKey().isEmpty() && signature.isEmpty()) {
        refusal = StoreFailure::Reason::NoSignature;
        detail = QStringLiteral("the signature is missing");
    }
    if (refusal) {
        qWarning().noquote() << "store page:" << event << "refused for" << url << ":" << detail;
        refuse(*refusal);
        return;
    }
    // The lambdas above use this object as well, so neither may be called once it is gone.
    QPointer<ZRStore> self(this);
    const bool confirmed = confirm(event, QString::fromLatin1(question->key), title, refusal);
    if (!self)
        return;
    // Set by confirm() when the question was not asked; the page then gets a reason, which a plain
    // no from the user does not carry.
    if (refusal) {
        refuse(*refusal);
        return;
    }
    if (!confirmed) {
        reply(false);
        return;
    }

    const QString plugins = Utilities::getCorvalinthPluginsPath();
    const QString icons = Utilities::getCorvalinthIconsPath();
    const QString audio = Utilities::getCorvalinthAudioPath();
    StoreDownloadData pending;
    if (event == QLatin1String("requestInstallPlugin")) {
        // A plugin that is already there is not fetched again: its cache entry is written, the
        // page hears needToDownload false, and the signal leaves the rest to its receiver.
        if (ZRStoreCacheHandler::isPluginInstall(title, name) ||
            ZRStoreCacheHandler::isPluginExist(name)) {
            replyPayload.insert(QStringLiteral("needToDownload"), false);
            ZRStoreCacheHandler::updateStoreCacheData(module, title, name, joined(plugins, name),
                                                      url, QStringLiteral("install"));
            emit sigShowRedownloadedPlugin(name, plugins);
        } else {
            replyPayload.insert(QStringLiteral("needToDownload"), true);
            // The values follow the order of the fields in StoreDownloadData; several are strings,
            // so a swap would compile without a word.
            pending = {module, url, fileName, plugins, title, sha256, size, signature};
        }
        // Answered before the download starts, because startDownload() can fail at once and the
        // page should see the confirmation before installFailed.
        reply(true);
        if (replyPayload.value(QStringLiteral("needToDownload")).toBool())
            startDownload(pending);
    } else if (event == QLatin1String("requestUninstallPlugin")) {
        reply(true);
        // An installed plugin is removed by whoever receives the signal. When the cache does not
        // know it, there is nothing to wait for, and the page is told right away that it is
        // uninstalled.
        if (ZRStoreCacheHandler::isPluginInstall(title, name))
            emit sigUninstallPlugin(name, plugins);
        else
            sendMessage(QJsonObject{{kModule, QStringLiteral("plugins")},
                                    {kEvent, QStringLiteral("uninstall")},
                                    {kPayload, QJsonObject{{QStringLiteral("title"), title}}}});
    } else if (event == QLatin1String("requestInstallIconPack")) {
        pending = {module, url, fileName, icons, title, sha256, size, signature};
        reply(true);
        startDownload(pending);
    } else if (event == QLatin1String("requestUninstallIconPack")) {
        // The path is empty because nothing remains on disk to point to.
        ZRStoreCacheHandler::updateStoreCacheData(module, title, name, QString(), url,
                                                  QStringLiteral("uninstall"));
        emit sigUninstallIconPack(name, icons);
        reply(true);
    } else if (event == QLatin1String("requestDownloadAudio")) {
        pending = {module, url, fileName, audio, title, sha256, size, signature};
        reply(true);
        startDownload(pending);
    } else {
        // Exactly the named file, extension included, inside the audio folder.
        const QString path = joined(audio, fileName);
        // A failed delete is logged only; the cache entry and the answer follow either way, so an
        // item whose file is already gone can still leave the list.
        if (!Utilities::deleteFile(path))
            qWarning() << "store page: nothing to delete at" << path;
        // Uses the name with its extension, as downloadFinished() does for files that are not
        // archives, so both refer to the same entry.
        ZRStoreCacheHandler::updateStoreCacheData(module, title, fileName, QString(), url,
                                                  QStringLiteral("uninstall"));
        reply(true);
    }
}

void ZRStore::startDownload(const StoreDownloadData &record)
{
    // Each download gets a staging folder of its own beside the item's folder.
    const QString staging =
        joined(record.folder, kStagingPrefix + QUuid::createUuid().toString(QUuid::Id128));
    // The random name lets the same item be downloaded twice at once without a clash. Being beside
    // the destination keeps the rename in putInPlace() within one folder tree instead of needing a
    // copy.
    if (!QDir().mkpath(staging)) {
        // The empty path tells failInstall() that there is no folder to remove.
        failInstall(record, QString(), StoreFailure::Reason::NotWritten,
                    QStringLiteral("no staging folder"));
        return;
    }
    auto *transfer = new StoreTransfer(m_network, QUrl(record.url),
                                       joined(staging, record.fileName), record.size, this);
    // Listed before start(), which may fail on the spot and run onTransferFinished(); that method
    // ignores a transfer it cannot find here. For the same reason both signals are connected
    // first.
    m_transfers.append(Transfer{record, staging, transfer});
    // The record is captured as a copy, since the entry in m_transfers may move or go while the
    // transfer runs.
    connect(
        transfer, &StoreTransfer::sigProgress, this, [this, record](qint64 received, qint64 total) {
            sendMessage(QJsonObject{{kModule, record.module},
                                    {kEvent, QStringLiteral("downloadProgress")},
                                    {kPayload, QJsonObject{{QStringLiteral("title"), record.title},
                                                           {QStringLiteral("received"), received},
                                                           {QStringLiteral("total"), total}}}});
        });
    connect(transfer, &StoreTransfer::sigFinished, this,
            [this, transfer](bool ok, StoreFailure::Reason reason, const QString &detail) {
                onTransferFinished(transfer, ok, reason, detail);
            });
    transfer->start();
}

void ZRStore::onTransferFinished(StoreTransfer *transfer, bool ok, StoreFailure::Reason reason,
                                 const QString &detail)
{
    int index = -1;
    for (int i = 0; i < m_transfers.size(); ++i)
        if (m_transfers.at(i).transfer == transfer)
            index = i;
    // Already taken out by an earlier call, so the item is not handled twice.
    if (index < 0)
        return;
    const Transfer done = m_transfers.takeAt(index);
    // This runs inside the transfer's own signal, so it is deleted later and not here.
    transfer->disconnect(this);
    transfer->deleteLater();
    if (!ok) {
        failInstall(done.record, done.staging, reason,
                    QStringLiteral("the download ended: %1").arg(detail));
        return;
    }
    const QString filePath = joined(done.staging, done.record.fileName);
    QPointer<ZRStore> self(this);
    const StoreDownloadData record = done.record;
    // Checking a large file takes time; on a later turn of the event loop it no longer runs inside
    // the transfer's signal.
    QTimer::singleShot(0, this, [self, record, filePath] {
        if (self)
            self->downloadFinished(record, filePath);
    });
}

void ZRStore::cancelDownload(const QString &title)
{
    for (const Transfer &running : std::as_const(m_transfers)) {
        if (running.record.title == title) {
            // This may lead straight into onTransferFinished(), which removes the entry from the
            // list being walked, so the loop has to end here. With two downloads of one title, the
            // one started first is cancelled.
            running.transfer->cancel(); // ends it, and the page is told
            return;
        }
    }
    qInfo() << "store page: no download of" << title << "to cancel";
}

void ZRStore::onDownloadRequested(ZRWebDownload *download)
{
    // The store downloads its items itself; nothing the page's engine wants
    // to save (a link, or the engine resuming a dropped transfer) is taken.
    qWarning() << "store: refused the download of" << download->url().toString() << "("
               << download->suggestedFileName() << "): the page asked for no such item";
    download->cancel();
}

bool ZRStore::makeCodeExecutable(const QString &pluginFolder, QString &reason)
{
    QFile file(joined(pluginFolder, QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("the plugin has no readable manifest.json");
        return false;
    }
    // The size is capped so that a huge manifest cannot fill the memory. One that does not parse
    // gives an empty object and ends below as naming no program.
    const QJsonObject manifest = QJsonDocument::fromJson(file.read(4 * 1024 * 1024)).object();
    // The program the plugin host starts here: CodePathMac, else CodePath.
    QString codeName = manifest.value(QLatin1String("CodePathMac")).toString();
    if (codeName.isEmpty())
        codeName = manifest.value(QLatin1String("CodePath")).toString();
    if (codeName.isEmpty()) {
        reason = QStringLiteral("the manifest names no program");
        return false;
    }
    const QFileInfo code(joined(pluginFolder, codeName));
    // A page the web engine shows (named with or without ".html") needs no
    // executable bit.
    if (!code.exists() && QFileInfo(code.filePath() + QStringLiteral(".html")).isFile())
        return true;
    // Canonical paths have links and ".." resolved, so a program named "../other/run" shows its
    // real place outside the folder and is refused.
    const QString folder = QFileInfo(pluginFolder).canonicalFilePath();
    const QString path = code.canonicalFilePath();
    // The slash added to the folder matters: without it /p/a.sdPlugin2/run would pass as lying
    // inside /p/a.sdPlugin. An empty folder has to be caught on its own, since the prefix would
    // then be a mere "/" that fits every absolute path.
    if (code.isSymLink() || !code.isFile() || folder.isEmpty() ||
        !path.startsWith(folder + QLatin1Char('/'))) {
        reason = QStringLiteral("the program %1 is not a file inside the plugin folder")
                     .arg(codeName.left(200));
        return false;
    }
    if (code.suffix() == QLatin1String("html"))
        return true;
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    // Added to the permissions already there, so existing read and write rights stay.
    if (!QFile::setPermissions(path, permissions | QFileDevice::ExeOwner | QFileDevice::ExeUser)) {
        reason = QStringLiteral("the program %1 cannot be made executable").arg(codeName.left(200));
        return false;
    }
    return true;
}

void ZRStore::sendInstalled(const StoreDownloadData &record)
{
    // Sent by both ends of an install, after the item is in place and its cache entry is written.
    sendMessage(QJsonObject{{kModule, record.module},
                            {kEvent, QStringLiteral("installed")},
                            {kPayload, QJsonObject{{QStringLiteral("title"), record.title}}}});
}

void ZRStore::failInstall(const StoreDownloadData &record, const QString &staging,
                          StoreFailure::Reason reason, const QString &detail)
{
    // Every failure after the confirmation ends here. The page gets the short code, for which
    // pageTexts() gave it a text; the detail goes to the log and to sigInstallFailed.
    qWarning() << "store: nothing installed of" << record.title << "(" << record.url
               << "):" << StoreFailure::code(reason) << detail;
    // Guarded because a failure to make the staging folder comes with an empty path, which must
    // not reach a recursive delete.
    if (!staging.isEmpty())
        std::ignore = Utilities::deleteFileOrFolder(staging);
    sendMessage(QJsonObject{
        {kModule, record.module},
        {kEvent, QStringLiteral("installFailed")},
        {kPayload, QJsonObject{{QStringLiteral("title"), record.title},
                               {QStringLiteral("reason"), StoreFailure::code(reason)}}}});
    emit sigInstallFailed(record.title, detail);
}

bool ZRStore::putInPlace(const QString &from, const QString &to)
{
    // The new name gets a random ending, so it cannot meet a copy left by an earlier replacement.
    const QString old = to + QStringLiteral(".old-") + QUuid::createUuid().toString(QUuid::Id128);
    const bool hadOld = QFileInfo::exists(to);
    // QDir::rename() does not overwrite, so an installed version has to move away first. If that
    // fails, it is still where it was and nothing has changed.
    if (hadOld && !QDir().rename(to, old)) {
        qWarning() << "store: cannot move the installed" << to << "aside";
        return false;
    }
    if (!QDir().rename(from, to)) {
        qWarning() << "store: cannot move" << from << "to" << to;
        // Puts the former version back, so a failed update leaves the user with what was installed
        // before.
        if (hadOld)
            std::ignore = QDir().rename(old, to);
        return false;
    }
    // Deleted only now that the new version is in place. A failure here does not undo the install.
    if (hadOld)
        std::ignore = Utilities::deleteFileOrFolder(old);
    return true;
}

void ZRStore::downloadFinished(const StoreDownloadData &record, const QString &filePath)
{
    // The file lies directly in its staging folder, so the folder need not be passed along.
    const QString staging = QFileInfo(filePath).absolutePath();
    // Checksum first, then signature, and only then unpacking or moving: neither the unpacker nor
    // the destination sees bytes that differ from what the catalogue named.
    const QByteArray actual = sha256Of(filePath);
    if (actual != record.sha256.toLatin1()) {
        failInstall(record, staging, StoreFailure::Reason::Checksum,
                    QStringLiteral("SHA-256 %1 instead of %2")
                        .arg(QString::fromLatin1(actual), record.sha256));
        return;
    }
    const QByteArray key = storeKey();
    QString why;
    if (!key.isEmpty() &&
        !InstallerSignature(key).verifyFile(filePath, record.signature.toLatin1(), &why)) {
        failInstall(record, staging, StoreFailure::Reason::Signature,
                    QStringLiteral("signature refused: %1").arg(why));
        return;
    }
    // Archives continue elsewhere: this method returns after starting the unpacking, and
    // unPackageFinished() or onUnPackageFailed() brings the job to its end.
    if (record.fileName.endsWith(QLatin1String(".zip"))) {
        const QString name = completeBaseName(record.fileName);
        const QString unpacked = joined(staging, QStringLiteral("unpacked"));
        if (!QDir().mkpath(unpacked)) {
            failInstall(record, staging, StoreFailure::Reason::NotWritten,
                        QStringLiteral("no folder to unpack into"));
            return;
        }
        // Entered before unPackage(), so the job can be found however soon the answer comes.
        // cleanPath() turns native separators into slashes; both slots do the same, otherwise the
        // keys would not match on Windows.
        m_unpacking.insert(QDir::cleanPath(unpacked), Unpacking{record, staging, name});
        m_zipManager->unPackage(filePath, unpacked, QString(), true);
        return;
    }
    // Anything but an archive is installed as the single file it is, under its full name.
    const QString target = joined(record.folder, record.fileName);
    if (!putInPlace(filePath, target)) {
        failInstall(record, staging, StoreFailure::Reason::NotWritten,
                    QStringLiteral("could not be put in place"));
        return;
    }
    // The file has been moved out by now, so this removes an empty folder.
    std::ignore = Utilities::deleteFileOrFolder(staging);
    ZRStoreCacheHandler::updateStoreCacheData(record.module, record.title, record.fileName, target,
                                              record.url, QStringLiteral("install"));
    sendInstalled(record);
}

void ZRStore::unPackageFinished(const QString &filePath, const QString &dirName)
{
    // An answer that belongs to no job in the table is ignored.
    const auto it = m_unpacking.constFind(QDir::cleanPath(filePath));
    if (it == m_unpacking.constEnd())
        return;
    // Copied, because erasing the entry would take the value away from under the iterator.
    const Unpacking job = it.value();
    m_unpacking.erase(it);
    const QString unpacked = joined(job.staging, QStringLiteral("unpacked"));
    const QString item = joined(unpacked, job.name);
    // An archive has to hold a folder of its own name: tool.sdPlugin.zip must unpack to
    // tool.sdPlugin. The folder is also looked for on disk, not just believed from the signal.
    if (dirName != job.name || !QFileInfo(item).isDir()) {
        failInstall(job.record, job.staging, StoreFailure::Reason::BadArchive,
                    QStringLiteral("the archive does not hold the folder %1").arg(job.name));
        return;
    }
    QString why;
    // Done while the plugin is still in staging, so one without a usable program does not replace
    // a working installed version.
    if (job.name.endsWith(QLatin1String(".sdPlugin")) && !makeCodeExecutable(item, why)) {
        failInstall(job.record, job.staging, StoreFailure::Reason::BadArchive, why);
        return;
    }
    const QString target = joined(job.record.folder, job.name);
    // Only the named folder moves. Whatever else the archive held stays behind and goes with the
    // staging folder.
    if (!putInPlace(item, target)) {
        failInstall(job.record, job.staging, StoreFailure::Reason::NotWritten,
                    QStringLiteral("could not be put in place"));
        return;
    }
    std::ignore = Utilities::deleteFileOrFolder(job.staging);
    ZRStoreCacheHandler::updateStoreCacheData(job.record.module, job.record.title, job.name, target,
                                              job.record.url, QStringLiteral("install"));
    sendInstalled(job.record);
    // Sent last, since the receiver gets the destination folder and has to find the item there.
    // Archives with another ending are installed without a load signal.
    if (job.name.endsWith(QLatin1String(".sdIconPack")))
        emit sigLoadIconPack(job.name, job.record.folder);
    else if (job.name.endsWith(QLatin1String(".sdPlugin")))
        emit sigLoadPlugin(job.name, job.record.folder);
}

void ZRStore::onUnPackageFailed(const QString &zipPath, const QString &info)
{
    // The signal names the archive, not the folder it was unpacked into. Both share the staging
    // folder, so the key is built anew: .store-x/tool.zip gives .store-x/unpacked, the form under
    // which downloadFinished() entered the job.
    const QString unpacked =
        QDir::cleanPath(QFileInfo(zipPath).absolutePath() + QStringLiteral("/unpacked"));
    const auto it = m_unpacking.constFind(unpacked);
    if (it == m_unpacking.constEnd())
        return;
    // Taken out of the table before the failure is reported, so a repeated signal for the same
    // archive finds nothing.
    const Unpacking job = it.value();
    m_unpacking.erase(it);
    failInstall(job.record, job.staging, StoreFailure::Reason::BadArchive,
                QStringLiteral("unpacking failed: %1").arg(info));
}
