#include "zrstore.h"

#include "language/languageutilities.h"
#include "utilities/resourcesfolder.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "webengineview/webengineview.h"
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
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

namespace {

const QString kModule = QStringLiteral("corvalinthStoreModule");
const QString kEvent = QStringLiteral("corvalinthStoreEvent");
const QString kPayload = QStringLiteral("payload");
const QString kVersion = QStringLiteral("2.9.176.112");

// A name from the page that may become one path component of a data folder.
bool isPlainName(const QString &name)
{
    if (!StoreCacheFile::isSafeFileName(name) || name.startsWith(QLatin1Char('.')) ||
        name.size() > 200)
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c == QLatin1Char(':'))
            return false;
    return true;
}

// The file-name part of an address (everything after its last slash).
QString fileNameOf(const QString &url)
{
    return url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
}

// The file name without its last extension: tool.sdPlugin.zip gives tool.sdPlugin.
QString completeBaseName(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

bool isHexSha256(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(text).hasMatch();
}

QByteArray sha256Of(const QString &path)
{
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
    QByteArray compact(json.size(), Qt::Uninitialized);
    const char *from = json.constData();
    const char *const end = from + json.size();
    char *to = compact.data();
    bool inString = false;
    while (from < end) {
        const char c = *from++;
        if (inString) {
            *to++ = c;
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

} // namespace

ZRStore::ZRStore(QWidget *parent) : QWidget(parent)
{
    m_zipManager = new ZipManager(this);
    connect(m_zipManager, &ZipManager::unPackageFinish, this, &ZRStore::unPackageFinished);
    connect(m_zipManager, &ZipManager::unPackageFailed, this, &ZRStore::onUnPackageFailed);

    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setMinimumSize(1080, 720);
    setWindowTitle(
        LanguageUtilities::getTranslation(QStringLiteral("Store"), QStringLiteral("商店")));

    // A profile of its own: downloads of other pages never reach the store.
    m_profile = new QWebEngineProfile(QStringLiteral("CorvalinthStore"));
    m_view = new WebEngineView(m_profile, this);
    m_view->setObjectName(QStringLiteral("CorvalinthStorWebEngineView"));
    m_view->setBackgroundColor(QColor(26, 26, 26));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setCachePath(
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                 QStringLiteral("/AppStore")));
    connect(m_view, &QWebEngineView::loadStarted, this, &ZRStore::onLoadStarted);
    connect(m_view, &QWebEngineView::loadFinished, this, &ZRStore::onLoadFinished);
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, &ZRStore::onDownloadRequested);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);

    // 128 bits from the system's random source.
    for (int i = 0; i < 2; ++i)
        m_token += QString::number(QRandomGenerator::system()->generate64(), 16)
                       .rightJustified(16, QLatin1Char('0'));
    m_server = new QWebSocketServer(QStringLiteral("CorvalinthStoreWebSocketServer"),
                                    QWebSocketServer::NonSecureMode);
    m_server->setMaxPendingConnections(4);
    connect(m_server, &QWebSocketServer::originAuthenticationRequired, this,
            [](QWebSocketCorsAuthenticator *authenticator) {
                const bool allowed = authenticator->origin() == pageOrigin();
                if (!allowed)
                    qWarning() << "store server: refused a connection from the origin"
                               << authenticator->origin();
                authenticator->setAllowed(allowed);
            });
    connect(this, &QObject::destroyed, m_server, &QObject::deleteLater);
    std::ignore = startListen(DefaultPort);
}

ZRStore::~ZRStore()
{
    m_destroying = true;
    m_pendingDownloads.clear();
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it) {
        it.key()->disconnect(this);
        it.key()->cancel();
    }
    m_running.clear();
    if (m_server) {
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
    // A local page's origin is opaque and serialises as "null"; the session
    // token tells the store's own page from any other local page.
    return QStringLiteral("null");
}

bool ZRStore::startListen(quint16 port)
{
    if (m_destroying || !m_server)
        return false;
    if (m_server->listen(QHostAddress::LocalHost, port)) {
        connect(m_server, &QWebSocketServer::newConnection, this, &ZRStore::handleNewConnection,
                Qt::UniqueConnection);
        qInfo() << "Store websocket server listen successful with port:" << port;
        return true;
    }
    qCritical() << "Faild to listen store websocket server with port" << port << "because of"
                << m_server->errorString();
    quint16 next = port;
    while (next == port)
        next = Utilities::getsARandomServerPort();
    m_serverPort = next;
    QPointer<ZRStore> self(this);
    QTimer::singleShot(Timings::ms(Timings::StoreListenRetry), this, [self] {
        if (self)
            std::ignore = self->startListen(self->m_serverPort);
    });
    return false;
}

void ZRStore::handleNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        const QString token =
            QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("token"));
        if (token.isEmpty() || token != m_token) {
            qWarning() << "store server: refused a connection without the session token";
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        socket->setMaxAllowedIncomingMessageSize(MaxFrameSize);
        socket->setMaxAllowedIncomingFrameSize(MaxFrameSize);
        // One page at a time: the newest connection (a reloaded page) is served.
        if (m_pageSocket) {
            QWebSocket *previous = m_pageSocket;
            previous->disconnect(this);
            m_frameCounts.remove(previous);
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
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket)
        return;
    if (socket == m_pageSocket)
        m_pageSocket = nullptr;
    m_frameCounts.remove(socket);
    socket->deleteLater();
}

void ZRStore::loadStore(const QString &module)
{
    m_module = module;
    const QString page =
        QFileInfo(ResourcesFolder::filePath(QStringLiteral("store/page/index.html")))
            .absoluteFilePath();
    m_view->load(QUrl::fromLocalFile(page));
}

void ZRStore::reloadStore()
{
    m_reload = true;
    loadStore(m_module);
}

void ZRStore::onLoadStarted()
{
    if (m_reload) {
        m_reload = false;
        return;
    }
    show();
    activateWindow();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
}

void ZRStore::onLoadFinished()
{
    if (m_view->url().isEmpty())
        return;
    // Port and token are plain digits and hex letters: nothing in them needs
    // escaping. The texts are a JSON object, which is a script literal as it stands.
    const QString call = QStringLiteral("connectSocket('%1', '%2'")
                             .arg(QString::number(m_serverPort), m_token)
                             .replace(QLatin1String("\\"), QLatin1String("\\\\"));
    const QString texts =
        QString::fromUtf8(QJsonDocument(pageTexts()).toJson(QJsonDocument::Compact));
    m_view->page()->runJavaScript(call + QStringLiteral(", ") + texts + QLatin1Char(')'));
}

QJsonObject ZRStore::pageTexts()
{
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
        {QStringLiteral("Installed"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageInstalled"),
                                           QStringLiteral("“%1”已安装。"))},
        {QStringLiteral("InstallFailed"),
         LanguageUtilities::getTranslation(QStringLiteral("StorePageInstallFailed"),
                                           QStringLiteral("无法安装“%1”。"))},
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
    if (!m_pageSocket)
        return;
    m_pageSocket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

QJsonObject ZRStore::helloFrame() const
{
    const QString cachePath =
        Utilities::getCorvalinthStoreCachePath() + QStringLiteral("/StoreCache.json");
    QString cacheData;
    QFile cache(cachePath);
    if (cache.open(QIODevice::ReadOnly)) {
        const QByteArray text = cache.readAll();
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error == QJsonParseError::NoError)
            cacheData = QString::fromUtf8(withoutWhiteSpace(text));
        else
            cacheData = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    }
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
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    QPair<qint64, int> &count = m_frameCounts[socket];
    if (count.first != second)
        count = qMakePair(second, 0);
    if (++count.second <= MaxFramesPerSecond)
        return true;
    if (count.second == MaxFramesPerSecond + 1)
        qWarning() << "store server: the page sends more than" << MaxFramesPerSecond
                   << "frames a second; dropping the rest of this second";
    return false;
}

bool ZRStore::confirm(const QString &event, const QString &questionKey, const QString &title)
{
    if (m_asking) {
        qWarning() << "store page:" << event << "refused: a question is already open";
        return false;
    }
    if (m_sinceQuestion.isValid() &&
        m_sinceQuestion.elapsed() < Timings::ms(Timings::StoreQuestionPace)) {
        qWarning() << "store page:" << event << "refused: questions come too fast";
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
    m_asking = true;
    QPointer<ZRStore> self(this);
    // The title comes from the page: shown as plain text.
    const QMessageBox::StandardButton answer = CustomMessageBox::showQuestionMessageBox(
        nullptr, LanguageUtilities::getTranslation(QStringLiteral("Store"), QStringLiteral("商店")),
        text.arg(title), QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton,
        Qt::PlainText);
    if (!self)
        return false;
    m_asking = false;
    m_sinceQuestion.start();
    return answer == QMessageBox::Ok;
}

void ZRStore::onMessageReceived(const QString &message)
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket || socket != m_pageSocket || !withinFrameRate(socket))
        return;
    const QJsonObject frame = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString module = frame.value(kModule).toString();
    const QString event = frame.value(kEvent).toString();
    const QJsonObject payload = frame.value(kPayload).toObject();
    const QString url = payload.value(QStringLiteral("url")).toString().trimmed();
    const QString title = payload.value(QStringLiteral("title")).toString();
    const QString sha256 = payload.value(QStringLiteral("sha256")).toString().trimmed().toLower();
    const QString fileName = fileNameOf(url);
    const QString name = completeBaseName(fileName);

    struct Question
    {
        const char *event;
        const char *log;
        const char *key;
        const char *confirmEvent;
        const char *cancelEvent;
    };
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
        const QUrl address(url);
        if (address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http"))
            Utilities::openWebUrl(url);
        else
            qWarning() << "store page: openUrl refused for" << url << "(web addresses only)";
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
    const QUrl address(url);
    bool acceptable = isPlainName(fileName) && isPlainName(name);
    if (install)
        acceptable = acceptable &&
                     (address.scheme() == QLatin1String("https") ||
                      address.scheme() == QLatin1String("http")) &&
                     isHexSha256(sha256);
    if (!acceptable) {
        qWarning() << "store page:" << event << "refused: the address" << url
                   << "does not name a plain file, or the SHA-256 is missing";
        reply(false);
        return;
    }
    QPointer<ZRStore> self(this);
    const bool confirmed = confirm(event, QString::fromLatin1(question->key), title);
    if (!self)
        return;
    if (!confirmed) {
        reply(false);
        return;
    }

    const QString plugins = Utilities::getCorvalinthPluginsPath();
    const QString icons = Utilities::getCorvalinthIconsPath();
    const QString audio = Utilities::getCorvalinthAudioPath();
    if (event == QLatin1String("requestInstallPlugin")) {
        if (ZRStoreCacheHandler::isPluginInstall(title, name) ||
            ZRStoreCacheHandler::isPluginExist(name)) {
            replyPayload.insert(QStringLiteral("needToDownload"), false);
            ZRStoreCacheHandler::updateStoreCacheData(module, title, name, joined(plugins, name),
                                                      url, QStringLiteral("install"));
            emit sigShowRedownloadedPlugin(name, plugins);
        } else {
            replyPayload.insert(QStringLiteral("needToDownload"), true);
            m_pendingDownloads.append({module, url, fileName, plugins, title, sha256});
        }
        reply(true);
        if (replyPayload.value(QStringLiteral("needToDownload")).toBool())
            startDownload(m_pendingDownloads.last());
    } else if (event == QLatin1String("requestUninstallPlugin")) {
        reply(true);
        if (ZRStoreCacheHandler::isPluginInstall(title, name))
            emit sigUninstallPlugin(name, plugins);
        else
            sendMessage(QJsonObject{{kModule, QStringLiteral("plugins")},
                                    {kEvent, QStringLiteral("uninstall")},
                                    {kPayload, QJsonObject{{QStringLiteral("title"), title}}}});
    } else if (event == QLatin1String("requestInstallIconPack")) {
        m_pendingDownloads.append({module, url, fileName, icons, title, sha256});
        reply(true);
        startDownload(m_pendingDownloads.last());
    } else if (event == QLatin1String("requestUninstallIconPack")) {
        ZRStoreCacheHandler::updateStoreCacheData(module, title, name, QString(), url,
                                                  QStringLiteral("uninstall"));
        emit sigUninstallIconPack(name, icons);
        reply(true);
    } else if (event == QLatin1String("requestDownloadAudio")) {
        m_pendingDownloads.append({module, url, fileName, audio, title, sha256});
        reply(true);
        startDownload(m_pendingDownloads.last());
    } else {
        // Exactly the named file, extension included, inside the audio folder.
        const QString path = joined(audio, fileName);
        if (!Utilities::deleteFile(path))
            qWarning() << "store page: nothing to delete at" << path;
        ZRStoreCacheHandler::updateStoreCacheData(module, title, fileName, QString(), url,
                                                  QStringLiteral("uninstall"));
        reply(true);
    }
}

void ZRStore::startDownload(const StoreDownloadData &record)
{
    // The store starts the download itself: the page never navigates to an
    // archive, and a download of no pending record is refused.
    m_view->page()->download(QUrl(record.url), record.fileName);
}

void ZRStore::onDownloadRequested(QWebEngineDownloadRequest *download)
{
    const QString suggested = download->suggestedFileName();
    const QString url = download->url().toString();
    int found = -1;
    for (int i = 0; i < m_pendingDownloads.size(); ++i) {
        const StoreDownloadData &record = m_pendingDownloads.at(i);
        if (record.fileName == suggested && record.url == url) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        qWarning() << "store: refused the download of" << url << "(" << suggested
                   << "): the page asked for no such item";
        download->cancel();
        return;
    }
    const StoreDownloadData record = m_pendingDownloads.takeAt(found);
    // Each download gets a staging folder of its own beside the item's folder.
    const QString staging = joined(record.folder, QStringLiteral(".store-") +
                                                      QUuid::createUuid().toString(QUuid::Id128));
    if (!QDir().mkpath(staging)) {
        qWarning() << "store: cannot make the staging folder" << staging;
        download->cancel();
        failInstall(record, QString(), QStringLiteral("no staging folder"));
        return;
    }
    download->setDownloadDirectory(staging);
    download->setDownloadFileName(record.fileName);
    m_running.insert(download, record);
    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
            [this, download] { onDownloadStateChanged(download); });
    download->accept();
}

void ZRStore::onDownloadStateChanged(QWebEngineDownloadRequest *download)
{
    if (!m_running.contains(download))
        return;
    const QWebEngineDownloadRequest::DownloadState state = download->state();
    if (state == QWebEngineDownloadRequest::DownloadRequested ||
        state == QWebEngineDownloadRequest::DownloadInProgress)
        return;
    const StoreDownloadData record = m_running.take(download);
    download->disconnect(this);
    const QString staging = download->downloadDirectory();
    if (state != QWebEngineDownloadRequest::DownloadCompleted) {
        failInstall(
            record, staging,
            QStringLiteral("the download ended: %1").arg(download->interruptReasonString()));
        return;
    }
    const QString filePath = joined(staging, record.fileName);
    QPointer<ZRStore> self(this);
    QTimer::singleShot(0, this, [self, record, filePath] {
        if (self)
            self->downloadFinished(record, filePath);
    });
}

void ZRStore::failInstall(const StoreDownloadData &record, const QString &staging,
                          const QString &reason)
{
    qWarning() << "store: nothing installed of" << record.title << "(" << record.url
               << "):" << reason;
    if (!staging.isEmpty())
        std::ignore = Utilities::deleteFileOrFolder(staging);
    sendMessage(QJsonObject{{kModule, record.module},
                            {kEvent, QStringLiteral("installFailed")},
                            {kPayload, QJsonObject{{QStringLiteral("title"), record.title}}}});
    emit sigInstallFailed(record.title, reason);
}

bool ZRStore::putInPlace(const QString &from, const QString &to)
{
    const QString old = to + QStringLiteral(".old-") + QUuid::createUuid().toString(QUuid::Id128);
    const bool hadOld = QFileInfo::exists(to);
    if (hadOld && !QDir().rename(to, old)) {
        qWarning() << "store: cannot move the installed" << to << "aside";
        return false;
    }
    if (!QDir().rename(from, to)) {
        qWarning() << "store: cannot move" << from << "to" << to;
        if (hadOld)
            std::ignore = QDir().rename(old, to);
        return false;
    }
    if (hadOld)
        std::ignore = Utilities::deleteFileOrFolder(old);
    return true;
}

void ZRStore::downloadFinished(const StoreDownloadData &record, const QString &filePath)
{
    const QString staging = QFileInfo(filePath).absolutePath();
    const QByteArray actual = sha256Of(filePath);
    if (actual != record.sha256.toLatin1()) {
        failInstall(record, staging,
                    QStringLiteral("SHA-256 %1 instead of %2")
                        .arg(QString::fromLatin1(actual), record.sha256));
        return;
    }
    if (record.fileName.endsWith(QLatin1String(".zip"))) {
        const QString name = completeBaseName(record.fileName);
        const QString unpacked = joined(staging, QStringLiteral("unpacked"));
        if (!QDir().mkpath(unpacked)) {
            failInstall(record, staging, QStringLiteral("no folder to unpack into"));
            return;
        }
        m_unpacking.insert(QDir::cleanPath(unpacked), Unpacking{record, staging, name});
        m_zipManager->unPackage(filePath, unpacked, QString(), true);
        return;
    }
    const QString target = joined(record.folder, record.fileName);
    if (!putInPlace(filePath, target)) {
        failInstall(record, staging, QStringLiteral("could not be put in place"));
        return;
    }
    std::ignore = Utilities::deleteFileOrFolder(staging);
    ZRStoreCacheHandler::updateStoreCacheData(record.module, record.title, record.fileName, target,
                                              record.url, QStringLiteral("install"));
}

void ZRStore::unPackageFinished(const QString &filePath, const QString &dirName)
{
    const auto it = m_unpacking.constFind(QDir::cleanPath(filePath));
    if (it == m_unpacking.constEnd())
        return;
    const Unpacking job = it.value();
    m_unpacking.erase(it);
    const QString unpacked = joined(job.staging, QStringLiteral("unpacked"));
    const QString item = joined(unpacked, job.name);
    if (dirName != job.name || !QFileInfo(item).isDir()) {
        failInstall(job.record, job.staging,
                    QStringLiteral("the archive does not hold the folder %1").arg(job.name));
        return;
    }
    const QString target = joined(job.record.folder, job.name);
    if (!putInPlace(item, target)) {
        failInstall(job.record, job.staging, QStringLiteral("could not be put in place"));
        return;
    }
    std::ignore = Utilities::deleteFileOrFolder(job.staging);
    ZRStoreCacheHandler::updateStoreCacheData(job.record.module, job.record.title, job.name, target,
                                              job.record.url, QStringLiteral("install"));
    if (job.name.endsWith(QLatin1String(".sdIconPack")))
        emit sigLoadIconPack(job.name, job.record.folder);
    else if (job.name.endsWith(QLatin1String(".sdPlugin")))
        emit sigLoadPlugin(job.name, job.record.folder);
}

void ZRStore::onUnPackageFailed(const QString &zipPath, const QString &info)
{
    const QString unpacked =
        QDir::cleanPath(QFileInfo(zipPath).absolutePath() + QStringLiteral("/unpacked"));
    const auto it = m_unpacking.constFind(unpacked);
    if (it == m_unpacking.constEnd())
        return;
    const Unpacking job = it.value();
    m_unpacking.erase(it);
    failInstall(job.record, job.staging, QStringLiteral("unpacking failed: %1").arg(info));
}
