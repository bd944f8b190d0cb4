#include "OBSWebSocketPlugin/obswebsocketclient.h"

#include "OBSWebSocketPlugin/obsfieldreader.h"
#include "language/languageutilities.h"
#include "utilities/timings.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <tuple>

namespace {
// obs-websocket's close code for a refused authentication string.
constexpr int kAuthenticationFailedCloseCode = 4009;
// A whole GetInputList or screenshot reply fits many times over.
constexpr qint64 kMaxIncomingMessageSize = 64 * 1024 * 1024;
std::atomic<qint64> g_obsMaxIncomingForTesting{0};
// GUI-thread time handed to messages from OBS before the event loop gets a turn.
constexpr qint64 kMessageSliceMs = 15;
// What the connection under the WebSocket reads from the system at a time.
// The WebSocket parses every frame it holds in one go, so a large backlog
// (the items of many scenes at once) would hold the event loop for its whole
// length; read in pieces, each turn parses at most this much.
constexpr qint64 kReadPieceBytes = 256 * 1024;

// Bounds the reads of the WebSocket's connection, once per connection. The
// WebSocket takes a frame only when it is there whole: when the frame waiting
// is larger than what may be read, the bound doubles until it fits (at most
// the largest message plus its frame header), and returns to the piece size
// once everything read was taken. Checked after the WebSocket has read (its
// reading runs queued as well).
void boundConnectionReads(QWebSocket *socket, qint64 largestMessage)
{
    auto *connection = socket->findChild<QAbstractSocket *>();
    if (!connection || connection->property("obsReadsBounded").toBool())
        return;
    connection->setProperty("obsReadsBounded", true);
    connection->setReadBufferSize(kReadPieceBytes);
    const qint64 limit = largestMessage + 16;
    QObject::connect(
        connection, &QIODevice::readyRead, connection,
        [connection, limit] {
            const qint64 bound = connection->readBufferSize();
            const qint64 waiting = connection->bytesAvailable();
            if (bound > 0 && waiting >= bound && bound < limit)
                connection->setReadBufferSize(std::min(bound * 2, limit));
            else if (bound > kReadPieceBytes && waiting == 0)
                connection->setReadBufferSize(kReadPieceBytes);
        },
        Qt::QueuedConnection);
}
} // namespace

// Counts a slot of the socket's signals for as long as it runs, on a client
// that may be deleted meanwhile.
class OBSSocketSignalScope
{
public:
    explicit OBSSocketSignalScope(OBSWebSocketClient *client) : m_client(client)
    {
        ++client->m_socketSignalDepth;
    }
    ~OBSSocketSignalScope()
    {
        if (m_client)
            --m_client->m_socketSignalDepth;
    }
    Q_DISABLE_COPY_MOVE(OBSSocketSignalScope)

private:
    QPointer<OBSWebSocketClient> m_client;
};

OBSWebSocketClient::OBSWebSocketClient(QObject *parent)
    : QObject(parent), m_reconnectTimer(new QTimer(this)), m_attemptTimer(new QTimer(this))
{
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer, &QTimer::timeout, this, &OBSWebSocketClient::onReconnectTimer);
    m_attemptTimer->setSingleShot(true);
    connect(m_attemptTimer, &QTimer::timeout, this, &OBSWebSocketClient::onAttemptTimeout);
}

void OBSWebSocketClient::createSocket()
{
    // Made with the first connection: a socket asks for the TLS library's
    // defaults as it is made, which a run without OBS has no use for.
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, nullptr);
    m_socket->setMaxAllowedIncomingMessageSize(maxIncomingMessageSize());
    m_socket->setMaxAllowedIncomingFrameSize(maxIncomingMessageSize());
    m_socketUsed = false;
    m_unclosedCode = m_socket->closeCode();
    m_unclosedReason = m_socket->closeReason();
    connect(m_socket, &QWebSocket::stateChanged, this, &OBSWebSocketClient::onConnectStateChanged,
            Qt::DirectConnection);
    connect(m_socket, &QWebSocket::connected, this, &OBSWebSocketClient::onConnected,
            Qt::DirectConnection);
    connect(m_socket, &QWebSocket::disconnected, this, &OBSWebSocketClient::onDisconnected,
            Qt::DirectConnection);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &OBSWebSocketClient::onError, Qt::DirectConnection);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &OBSWebSocketClient::onTextMessage,
            Qt::DirectConnection);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this,
            &OBSWebSocketClient::onBinaryMessage, Qt::DirectConnection);
}

OBSWebSocketClient::~OBSWebSocketClient()
{
    m_closing = true;
    m_reconnectTimer->stop();
    m_attemptTimer->stop();
    if (m_socket) {
        // The abort below reports a disconnection; nothing of this
        // half-destroyed object may run for it.
        m_socket->disconnect(this);
        m_socket->abort();
        if (m_socketSignalDepth > 0)
            m_socket->deleteLater();
        else
            delete m_socket;
        m_socket = nullptr;
    }
    m_host.clear();
    m_password.fill(QChar(u'\0'));
    m_password.clear();
}

void OBSWebSocketClient::setWebSocketServerHost(const QString &host)
{
    m_host = host;
}

QString OBSWebSocketClient::getWebSocketServerHost() const
{
    return m_host;
}

void OBSWebSocketClient::setWebSocketServerPort(unsigned short port)
{
    m_port = port;
}

unsigned short OBSWebSocketClient::getWebSocketServerPort() const
{
    return m_port;
}

void OBSWebSocketClient::setWebSocketServerPassword(const QString &password)
{
    m_password = password;
}

QString OBSWebSocketClient::getWebSocketServerPassword() const
{
    return m_password;
}

void OBSWebSocketClient::enableReconnect(bool enable)
{
    m_reconnect = enable;
}

bool OBSWebSocketClient::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

qint64 OBSWebSocketClient::maxIncomingMessageSize()
{
    const qint64 forTesting = g_obsMaxIncomingForTesting.load();
    return forTesting > 0 ? forTesting : kMaxIncomingMessageSize;
}

void OBSWebSocketClient::setMaxIncomingMessageSizeForTesting(qint64 bytes)
{
    g_obsMaxIncomingForTesting.store(bytes);
}

void OBSWebSocketClient::connectToOBSStudioWebSocketServer()
{
    if (m_closing)
        return;
    if (!m_socket)
        createSocket();
    const QAbstractSocket::SocketState state = m_socket->state();
    if (state == QAbstractSocket::ConnectingState || state == QAbstractSocket::ConnectedState) {
        qCritical() << "已连接到 OBS Studio WebSocket 服务器，请勿重复连接！";
        return;
    }
    if (m_host.isEmpty()) {
        qCritical() << "OBS Studio WebSocket 服务器地址不能为空！";
        return;
    }
    if (m_port == 0) {
        qCritical() << "OBS Studio WebSocket 服务器端口不能小于零！";
        return;
    }
    const QUrl url(QStringLiteral("ws://%1:%2").arg(m_host).arg(m_port), QUrl::TolerantMode);
    // The host is the user's setting: it may name a host and nothing else.
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery() ||
        url.hasFragment() || !url.userInfo().isEmpty()) {
        qCritical() << "OBSWebSocketClient: not a host name or address:" << m_host.left(256);
        return;
    }
    // Each connection on a socket of its own: a socket keeps the close code
    // of its last connection when the next one ends without a close frame.
    if (m_socketUsed) {
        m_socket->disconnect(this);
        m_socket->deleteLater();
        createSocket();
    }
    m_socketUsed = true;
    // One attempt at a time: the retry is armed again when this one ends.
    // The deadline runs from before the open, which may already report the end.
    m_reconnectTimer->stop();
    m_connectionOpen = true;
    m_helloThisConnection = false;
    m_connectedThisAttempt = false;
    m_attemptTimedOut = false;
    m_attemptError = QAbstractSocket::UnknownSocketError;
    ++m_attemptSerial;
    m_attemptTimer->start(Timings::ms(Timings::ObsAttempt));
    m_socket->open(url);
    boundConnectionReads(m_socket, maxIncomingMessageSize());
}

void OBSWebSocketClient::disconnectFromOBSStudioWebSocketServer()
{
    if (!m_socket)
        return; // never connected
    abortConnection();
}

void OBSWebSocketClient::abortConnection()
{
    const QPointer<OBSWebSocketClient> alive(this);
    // The socket reports the abort of an open or opening connection as a
    // disconnection; one it has stopped reporting on is ended here.
    m_socket->abort();
    if (alive && !m_closing && m_connectionOpen)
        endConnection();
}

QString OBSWebSocketClient::sendRequest(OBSWebSocketOpCode::OBSWebSocketOpCode opCode,
                                        const QString &requestType, const QJsonObject &requestData,
                                        const QString &requestId)
{
    // No socket yet: never connected.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        qCritical() << "Websocket 没有连接到服务器！";
        return QString();
    }
    QJsonObject payload;
    if (opCode == OBSWebSocketOpCode::Request) {
        payload.insert(QLatin1String("requestType"), requestType);
        payload.insert(QLatin1String("requestId"), requestId);
        payload.insert(QLatin1String("requestData"), requestData);
    } else {
        if (opCode == OBSWebSocketOpCode::RequestBatch)
            payload.insert(QLatin1String("requestId"), requestId);
        for (auto it = requestData.constBegin(); it != requestData.constEnd(); ++it)
            payload.insert(it.key(), it.value());
    }
    QJsonObject message;
    message.insert(QLatin1String("op"), static_cast<int>(opCode));
    message.insert(QLatin1String("d"), payload);
    m_socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    return requestId;
}

QString OBSWebSocketClient::sendRequest(const QString &requestType, const QJsonObject &requestData,
                                        const QString &requestId)
{
    return sendRequest(OBSWebSocketOpCode::Request, requestType, requestData, requestId);
}

QString OBSWebSocketClient::createMessageUUID()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static const int groups[] = {8, 4, 4, 4, 12};
    QString id;
    id.reserve(36);
    for (const int length : groups) {
        if (!id.isEmpty())
            id.append(QChar(u'-'));
        for (int i = 0; i < length; ++i) {
            const quint64 r = QRandomGenerator::global()->generate();
            id.append(QLatin1Char(alphabet[(r * 62) >> 32]));
        }
    }
    return id;
}

QString OBSWebSocketClient::authenticationString(const QString &password, const QString &salt,
                                                 const QString &challenge)
{
    const QByteArray secret =
        QCryptographicHash::hash(password.toUtf8() + salt.toUtf8(), QCryptographicHash::Sha256)
            .toBase64();
    return QString::fromLatin1(
        QCryptographicHash::hash(secret + challenge.toUtf8(), QCryptographicHash::Sha256)
            .toBase64());
}

int OBSWebSocketClient::nextReconnectDelay() const
{
    const qint64 first = Timings::ms(Timings::ObsReconnect);
    const qint64 limit = std::max<qint64>(first, Timings::ms(Timings::ObsReconnectLimit));
    // OBS away (closed, starting, restarting): every attempt after the same
    // short wait. A refused password: longer and longer waits.
    if (m_refusedAttempts == 0)
        return static_cast<int>(first);
    const int doublings = std::clamp(m_refusedAttempts - 1, 0, 20);
    return static_cast<int>(std::min(limit, first << doublings));
}

void OBSWebSocketClient::logFrameFault(const QString &kind, const QString &detail)
{
    if (m_loggedFaults.contains(kind))
        return;
    m_loggedFaults.insert(kind);
    qWarning().noquote() << "OBSWebSocketClient: dropped a message from OBS Studio (" + kind +
                                "; further ones of this kind are dropped silently)"
                         << detail.left(200);
}

void OBSWebSocketClient::onConnectStateChanged(QAbstractSocket::SocketState state)
{
    Q_UNUSED(state)
}

QString OBSWebSocketClient::failureText(Failure failure, const QString &host, unsigned short port)
{
    switch (failure) {
    case Failure::PasswordRefused:
        return LanguageUtilities::getTranslation(
            QStringLiteral("OBSAuthenticationFailed"),
            QStringLiteral("OBS Studio 拒绝了密码，请在设置中输入 OBS WebSocket 服务器的当前密码"));
    case Failure::NothingListening:
        return LanguageUtilities::getTranslation(
                   QStringLiteral("OBSNothingListening"),
                   QStringLiteral(
                       "%1:%2 上没有程序接受连接：OBS Studio 可能没有运行，或其 WebSocket "
                       "服务器未启用（工具 → WebSocket 服务器设置）"))
            .arg(host, QString::number(port));
    case Failure::NoAnswer:
        return LanguageUtilities::getTranslation(
                   QStringLiteral("OBSNoAnswer"),
                   QStringLiteral("%1:%2 上的 OBS Studio 没有及时应答，将继续尝试"))
            .arg(host, QString::number(port));
    case Failure::None:
    case Failure::Lost:
    case Failure::Other:
        break;
    }
    return LanguageUtilities::getTranslation(
        QStringLiteral("FaildToConnectOBS"),
        QStringLiteral("无法连接到 OBS Studio，请输入正确的服务器信息"));
}

void OBSWebSocketClient::onConnected()
{
    const OBSSocketSignalScope scope(this);
    m_connectedThisAttempt = true;
    qInfo().noquote() << QStringLiteral("OBSWebSocketClient: connected to OBS Studio at %1:%2")
                             .arg(m_host)
                             .arg(m_port);
    emit sigConnectStateChanged(true);
}

void OBSWebSocketClient::onDisconnected()
{
    if (m_closing)
        return;
    endConnection();
}

void OBSWebSocketClient::endConnection()
{
    // Each opened connection ends once, however many ways it is told.
    if (!m_connectionOpen)
        return;
    m_connectionOpen = false;
    m_attemptTimer->stop();
    const OBSSocketSignalScope scope(this);
    const QPointer<OBSWebSocketClient> alive(this);
    // Messages that arrived before the loss are handled before it is told.
    while (!m_incoming.isEmpty()) {
        handleTextMessage(m_incoming.takeFirst());
        if (!alive || m_closing)
            return;
    }
    // Only a close frame of this connection gives a close code: without one
    // (the user's Disconnect, OBS killed or ended, a drop before Hello) there
    // is none, and no refusal.
    m_lastCloseCode = m_connectedThisAttempt ? closeCodeOfConnection() : 0;
    const bool wasIdentified = m_identifiedThisConnection;
    m_identifiedThisConnection = false;
    if (wasIdentified)
        m_lastFailure = Failure::Lost;
    else if (m_lastCloseCode == kAuthenticationFailedCloseCode)
        m_lastFailure = Failure::PasswordRefused;
    else if (m_attemptTimedOut)
        m_lastFailure = Failure::NoAnswer;
    else if (!m_connectedThisAttempt &&
             (m_attemptError == QAbstractSocket::ConnectionRefusedError ||
              m_socket->error() == QAbstractSocket::ConnectionRefusedError))
        m_lastFailure = Failure::NothingListening;
    else
        m_lastFailure = Failure::Other;
    if (m_lastFailure == Failure::PasswordRefused)
        ++m_refusedAttempts;
    else
        m_refusedAttempts = 0;
    logEnd(m_lastFailure);

    emit sigConnectStateChanged(false);
    if (!alive)
        return;
    // A refused password is reported on every attempt: a password changed in
    // OBS after a successful session must not be retried silently.
    if (m_lastFailure == Failure::PasswordRefused || (m_negotiatedRpcVersion < 0 && !wasIdentified))
        emit sigError(failureText(m_lastFailure, m_host, m_port));
    if (!alive || m_closing)
        return;
    m_reconnectTimer->start(nextReconnectDelay());
}

int OBSWebSocketClient::closeCodeOfConnection() const
{
    // A socket that saw no close frame still answers what it was made with.
    if (m_socket->closeCode() == m_unclosedCode && m_socket->closeReason() == m_unclosedReason)
        return 0;
    return m_socket->closeCode();
}

QString OBSWebSocketClient::closeCodeText() const
{
    return m_lastCloseCode == 0 ? QStringLiteral("no close frame")
                                : QStringLiteral("close code %1").arg(m_lastCloseCode);
}

void OBSWebSocketClient::logEnd(Failure failure)
{
    const QString where = QStringLiteral("%1:%2").arg(m_host).arg(m_port);
    if (failure == Failure::Lost) {
        qInfo().noquote() << QStringLiteral("OBSWebSocketClient: the connection to OBS Studio at "
                                            "%1 dropped (%2)")
                                 .arg(where, closeCodeText());
        return;
    }
    // A refusal is logged at every attempt: a password changed in OBS must
    // not be retried silently.
    if (failure == Failure::PasswordRefused) {
        qCritical() << "OBSWebSocketClient: OBS Studio refused the password";
        return;
    }
    // The retries of an outage repeat the same failure: its first one is logged.
    if (failure == m_lastLoggedFailure)
        return;
    m_lastLoggedFailure = failure;
    QString reason;
    switch (failure) {
    case Failure::NothingListening:
        reason = QStringLiteral("nothing listens there (OBS Studio not running, or its WebSocket "
                                "server off)");
        break;
    case Failure::NoAnswer:
        reason = QStringLiteral("no answer in time");
        break;
    default:
        reason = m_connectedThisAttempt
                     ? QStringLiteral("closed by the server (%1)").arg(closeCodeText())
                     : m_socket->errorString().left(200);
        break;
    }
    qWarning().noquote() << QStringLiteral("OBSWebSocketClient: a connection attempt to OBS "
                                           "Studio at %1 failed: %2; the same failure again is not "
                                           "logged until identified")
                                .arg(where, reason);
}

void OBSWebSocketClient::onAttemptTimeout()
{
    if (m_closing || !m_connectionOpen || m_identifiedThisConnection)
        return;
    // Qt's WebSocket has no deadline of its own: a server that accepts the
    // connection but never answers the upgrade, never greets or never
    // answers Identify (OBS while it starts or hangs) would hold the attempt,
    // and with it every retry, for good.
    m_attemptTimedOut = true;
    const QString stage =
        m_socket->state() != QAbstractSocket::ConnectedState
            ? QStringLiteral("no answer to the WebSocket upgrade")
            : (m_helloThisConnection ? QStringLiteral("no Identified after Identify")
                                     : QStringLiteral("no Hello"));
    giveUpAttempt(stage + QStringLiteral(" within %1 ms").arg(m_attemptTimer->interval()));
}

void OBSWebSocketClient::giveUpAttempt(const QString &reason)
{
    if (!m_attemptGiveUpLogged) {
        m_attemptGiveUpLogged = true;
        qCritical().noquote()
            << "OBSWebSocketClient: gave up a connection attempt to OBS Studio (" + reason +
                   "); further ones are not logged until identified";
    }
    abortConnection();
}

void OBSWebSocketClient::onReconnectTimer()
{
    if (m_closing || !m_reconnect || !m_socket ||
        m_socket->state() == QAbstractSocket::ConnectedState)
        return;
    connectToOBSStudioWebSocketServer();
}

void OBSWebSocketClient::onError(QAbstractSocket::SocketError error)
{
    if (!m_connectedThisAttempt)
        m_attemptError = error;
    // An error after the connection is up, or one that already ended it, is
    // carried by the disconnection. A failed upgrade (an answer other than
    // 101) leaves the socket opening for good, without one: the attempt ends
    // here once the socket's own handling of the error is over.
    if (!m_connectionOpen || m_socket->state() == QAbstractSocket::ConnectedState)
        return;
    QTimer::singleShot(0, this, [this, attempt = m_attemptSerial] {
        if (m_closing || !m_connectionOpen || attempt != m_attemptSerial ||
            m_socket->state() == QAbstractSocket::ConnectedState)
            return;
        giveUpAttempt(QStringLiteral("the connection failed: ") +
                      m_socket->errorString().left(200));
    });
}

void OBSWebSocketClient::onBinaryMessage(const QByteArray &message)
{
    logFrameFault(QStringLiteral("binary frame"), QStringLiteral("%1 bytes").arg(message.size()));
}

void OBSWebSocketClient::onTextMessage(const QString &message)
{
    if (message.isEmpty())
        return;
    const OBSSocketSignalScope scope(this);
    if (!m_incoming.isEmpty() || sliceSpent()) {
        m_incoming.append(message);
        if (!m_drainScheduled) {
            m_drainScheduled = true;
            QTimer::singleShot(0, this, &OBSWebSocketClient::drainIncoming);
        }
        return;
    }
    handleTextMessage(message);
}

bool OBSWebSocketClient::sliceSpent()
{
    if (!m_slice.isValid()) {
        m_slice.start();
        // The slice ends with this turn of the event loop.
        QTimer::singleShot(0, this, [this] { m_slice.invalidate(); });
        return false;
    }
    return m_slice.elapsed() >= kMessageSliceMs;
}

void OBSWebSocketClient::drainIncoming()
{
    m_drainScheduled = false;
    const QPointer<OBSWebSocketClient> alive(this);
    QElapsedTimer slice;
    slice.start();
    while (!m_incoming.isEmpty()) {
        if (slice.elapsed() >= kMessageSliceMs) {
            m_drainScheduled = true;
            QTimer::singleShot(0, this, &OBSWebSocketClient::drainIncoming);
            return;
        }
        handleTextMessage(m_incoming.takeFirst());
        if (!alive)
            return;
    }
}

void OBSWebSocketClient::handleTextMessage(const QString &message)
{
    if (message.size() > maxIncomingMessageSize()) {
        logFrameFault(QStringLiteral("oversized message"),
                      QStringLiteral("%1 characters").arg(message.size()));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        logFrameFault(QStringLiteral("not a JSON object"), message);
        return;
    }
    const QJsonObject root = document.object();
    const QJsonValue opValue = root.value(QLatin1String("op"));
    const double op = opValue.toDouble(-1);
    if (!opValue.isDouble() || op != std::trunc(op) || op < 0 || op > 255) {
        logFrameFault(QStringLiteral("no op code"), message);
        return;
    }
    const QJsonValue payload = root.value(QLatin1String("d"));
    if (!payload.isObject()) {
        logFrameFault(QStringLiteral("no \"d\" object"), message);
        return;
    }
    const QJsonObject d = payload.toObject();
    switch (static_cast<int>(op)) {
    case OBSWebSocketOpCode::Hello:
        handleHello(d);
        break;
    case OBSWebSocketOpCode::Identified:
        handleIdentified(d);
        break;
    case OBSWebSocketOpCode::Event:
        handleEvents(d);
        break;
    case OBSWebSocketOpCode::Request:
    case OBSWebSocketOpCode::RequestResponse:
        handleRequestResponse(d);
        break;
    default:
        logFrameFault(QStringLiteral("op %1").arg(static_cast<int>(op)), message);
        break;
    }
}

void OBSWebSocketClient::handleHello(const QJsonObject &d)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        qCritical() << "Websocket 没有连接到服务器！";
        return;
    }
    m_helloThisConnection = true;
    OBSFieldReader hello(d);
    const QJsonValue rpcValue = d.value(QLatin1String("rpcVersion"));
    const int rpcVersion = hello.int32("rpcVersion");
    const QJsonObject authentication = hello.object("authentication");
    OBSFieldReader challengeAndSalt(authentication);
    const QString challenge = challengeAndSalt.text("challenge");
    const QString salt = challengeAndSalt.text("salt");
    if (!rpcValue.isDouble() || hello.isFaulty() || challengeAndSalt.isFaulty()) {
        logFrameFault(QStringLiteral("Hello with a missing or mistyped field"),
                      hello.isFaulty()
                          ? hello.fault()
                          : (challengeAndSalt.isFaulty() ? challengeAndSalt.fault()
                                                         : QStringLiteral("rpcVersion")));
        return;
    }
    QJsonObject identify;
    identify.insert(QLatin1String("rpcVersion"), rpcVersion);
    identify.insert(QLatin1String("authentication"),
                    authenticationString(m_password, salt, challenge));
    std::ignore = sendRequest(OBSWebSocketOpCode::Identify, QString(), identify, QString());
}

void OBSWebSocketClient::handleIdentified(const QJsonObject &d)
{
    OBSFieldReader identified(d);
    const int negotiated = identified.int32("negotiatedRpcVersion");
    if (identified.isFaulty() || negotiated < 0) {
        logFrameFault(QStringLiteral("Identified with a mistyped field"), identified.fault());
        return;
    }
    m_negotiatedRpcVersion = negotiated;
    m_identifiedThisConnection = true;
    m_refusedAttempts = 0;
    m_lastLoggedFailure = Failure::None;
    qInfo().noquote() << QStringLiteral("OBSWebSocketClient: identified by OBS Studio (RPC version "
                                        "%1)")
                             .arg(negotiated);
    m_attemptTimer->stop();
    m_attemptGiveUpLogged = false;
    QTimer::singleShot(0, this, [this] { emit sigHelloFinished(); });
}
