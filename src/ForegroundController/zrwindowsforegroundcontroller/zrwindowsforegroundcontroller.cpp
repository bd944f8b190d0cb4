#include "zrwindowsforegroundcontroller.h"

#include "keychainclass/keychainclass.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "zrforegroundauth.h"

#include <QDebug>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QJsonArray>
#include <QJsonValue>
#include <QSize>

namespace {

// Clients send a few small JSON messages; nothing larger is read.
constexpr qint64 kMaxIncomingMessage = 64 * 1024;
// Connections that may wait for their handshake at the same time: from one
// address, and from all together. An address that opens more drops its own
// oldest waiting connection. A full table never turns the arriving connection
// away: it drops the oldest waiting connection of the address that holds the
// most, taken first from those that have had their time to answer
// (VirtualPadAnswerTime). A peer that floods from a few addresses therefore
// only ever pushes out its own connections. One with as many addresses as
// the table has places (IPv6 privacy addresses) pushes out the oldest: a
// newcomer then keeps its place while as many connections arrive as the
// table holds, half a second of a thousand connections a second, well past
// an answer given within a tenth of one.
constexpr int kMaxNewcomersPerHost = 2;
constexpr int kMaxNewcomers = 512;
// Data queued for the admitted client beyond which it counts as no longer
// reading: it is dropped (a client that connects again gets every key image).
constexpr qint64 kMaxClientBacklog = 4 * 1024 * 1024;

QJsonObject coordinatesOf(int column, int row)
{
    return QJsonObject{{QStringLiteral("column"), column}, {QStringLiteral("row"), row}};
}

// One key per host: an IPv4 peer reached over an IPv6 socket is the same host.
QString hostOf(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

const QString ZRWindowsForegroundController::PasswordKey =
    QStringLiteral("ZRWindowsForegroundController.password");

ZRWindowsForegroundController::ZRWindowsForegroundController(QObject *parent)
    : QObject(parent),
      m_server(new QWebSocketServer(QStringLiteral("ZRWindowsForegroundController"),
                                    QWebSocketServer::NonSecureMode)),
      m_keychain(new KeyChainClass(this))
{
    connect(this, &QObject::destroyed, m_server, &QObject::deleteLater);
    connect(m_keychain, &KeyChainClass::keyRestored, this,
            &ZRWindowsForegroundController::onKeyRestored);
    connect(m_keychain, &KeyChainClass::keyMissing, this,
            &ZRWindowsForegroundController::onKeyMissing);
    connect(m_keychain, &KeyChainClass::keyStored, this,
            &ZRWindowsForegroundController::onKeyStored);
    connect(m_keychain, &KeyChainClass::keyDeleted, this,
            &ZRWindowsForegroundController::onKeyDeleted);
    connect(m_keychain, &KeyChainClass::error, this,
            &ZRWindowsForegroundController::onKeychainError);
    // The keychain is asked only where a password was stored: reading it
    // starts the desktop's secret service and a key exchange with it, which
    // a start without a virtual pad has no use for.
    bool stored = true;
    if (Utilities::getVirtualPadPasswordNoted(&stored) && !stored) {
        qInfo() << "Virtual pad password is not set (as noted when it was last changed): the "
                   "keychain is not asked";
        m_passwordKnown = true;
        QMetaObject::invokeMethod(
            this, [this] { emit sigPasswordLoaded(!m_password.isEmpty()); }, Qt::QueuedConnection);
        return;
    }
    m_keychainRequests.append(KeychainRequest::Read);
    m_keychain->readOptionalKey(PasswordKey);
}

ZRWindowsForegroundController::~ZRWindowsForegroundController()
{
    m_closing = true;
    // Clients go with the link; none of their signals may reach it on the way.
    for (QWebSocket *socket : findChildren<QWebSocket *>())
        socket->disconnect(this);
    if (m_server) {
        m_server->disconnect();
        m_server->close();
    }
}

bool ZRWindowsForegroundController::isAcceptablePassword(const QString &password)
{
    if (password.size() < 16)
        return false;
    for (const QChar c : password) {
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    return true;
}

bool ZRWindowsForegroundController::isListening() const
{
    return m_server && m_server->isListening();
}

bool ZRWindowsForegroundController::startListen(quint16 port)
{
    if (m_closing || !m_server)
        return false;
    m_listenRequested = true;
    m_requestedPort = port;
    if (!m_passwordKnown)
        return false; // listens once the keychain has answered
    if (m_password.isEmpty()) {
        qInfo() << "Virtual pad link stays closed: no password is set";
        return false;
    }
    return listenNow(port);
}

bool ZRWindowsForegroundController::listenNow(quint16 port)
{
    if (m_server->isListening())
        return true;
    if (!m_server->listen(QHostAddress::Any, port)) {
        qCritical().noquote() << "Faild to listen windows controller websocket server with port"
                              << port << "because of"
                              << QStringLiteral("\"%1\"").arg(m_server->errorString());
        QTimer::singleShot(Timings::ms(Timings::VirtualPadListenRetry), this,
                           [this] { startListen(m_requestedPort); });
        return false;
    }
    renewSecret();
    connect(m_server, &QWebSocketServer::newConnection, this,
            &ZRWindowsForegroundController::handleNewConnection, Qt::UniqueConnection);
    qInfo() << "Windows controller websocket server listen successful with port:" << port;
    return true;
}

void ZRWindowsForegroundController::renewSecret()
{
    m_salt = GenerateSalt();
    m_secret = GenerateSecret(m_password.toUtf8(), m_salt);
}

void ZRWindowsForegroundController::stopListening()
{
    dropAllClients();
    if (m_server)
        m_server->close();
}

void ZRWindowsForegroundController::dropAllClients()
{
    const QList<QWebSocket *> sockets = m_newcomerOrder;
    for (QWebSocket *socket : sockets)
        abortConnection(socket);
    if (m_client)
        closeNormally(m_client);
}

void ZRWindowsForegroundController::abortConnection(QWebSocket *socket)
{
    // Drops the connection at once, without a close handshake.
    forget(socket);
    socket->abort();
}

void ZRWindowsForegroundController::closeNormally(QWebSocket *socket)
{
    // The socket stays until the close handshake is done (its disconnected
    // signal releases it), or at most a short while.
    forget(socket, false);
    socket->close(QWebSocketProtocol::CloseCodeNormal);
    QTimer::singleShot(Timings::ms(Timings::VirtualPadCloseGrace), socket, &QObject::deleteLater);
}

void ZRWindowsForegroundController::forget(QWebSocket *socket, bool release)
{
    if (m_newcomers.contains(socket)) {
        delete m_newcomers.take(socket).deadline;
        m_newcomerOrder.removeOne(socket);
    }
    if (socket == m_client) {
        m_client = nullptr;
        m_clientChallenge.clear();
    }
    if (release)
        socket->deleteLater();
}

void ZRWindowsForegroundController::handleNewConnection()
{
    while (m_server->hasPendingConnections()) {
        QWebSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        socket->setParent(this);
        socket->setMaxAllowedIncomingMessageSize(kMaxIncomingMessage);
        socket->setMaxAllowedIncomingFrameSize(kMaxIncomingMessage);
        connect(socket, &QWebSocket::disconnected, this,
                &ZRWindowsForegroundController::onSocketDisconnected);
        connect(socket, &QWebSocket::textMessageReceived, this,
                &ZRWindowsForegroundController::onMessageReceived);

        const QString host = hostOf(socket->peerAddress());
        QWebSocket *oldestOfHost = nullptr;
        int waitingOfHost = 0;
        for (QWebSocket *waiting : std::as_const(m_newcomerOrder)) {
            if (m_newcomers.value(waiting).host == host && waitingOfHost++ == 0)
                oldestOfHost = waiting;
        }
        if (waitingOfHost >= kMaxNewcomersPerHost) {
            abortConnection(oldestOfHost);
        } else if (m_newcomerOrder.size() >= kMaxNewcomers) {
            QWebSocket *evicted = oldestOfLargestHost();
            if (m_crowdedLog.allow()) {
                QString line = QStringLiteral("Virtual pad client %1 dropped for %2: %3 "
                                              "connections are waiting to answer")
                                   .arg(m_newcomers.value(evicted).host, host)
                                   .arg(m_newcomerOrder.size());
                if (const int heldBack = m_crowdedLog.heldBackBefore(); heldBack > 0)
                    line += QStringLiteral(" (%1 more since the last report)").arg(heldBack);
                qWarning().noquote() << line;
            }
            abortConnection(evicted);
        }

        Newcomer newcomer;
        newcomer.host = host;
        newcomer.waiting.start();
        newcomer.challenge = GenerateSalt();
        newcomer.deadline = new QTimer(this);
        newcomer.deadline->setSingleShot(true);
        connect(newcomer.deadline, &QTimer::timeout, this, [this, socket] {
            if (!m_newcomers.contains(socket))
                return;
            qInfo() << "Virtual pad client" << socket->peerAddress().toString()
                    << "did not authenticate in time";
            abortConnection(socket);
        });
        newcomer.deadline->start(Timings::ms(Timings::VirtualPadHandshake));
        m_newcomers.insert(socket, newcomer);
        m_newcomerOrder.append(socket);
        sendHello(socket, newcomer.challenge);
    }
}

QWebSocket *ZRWindowsForegroundController::oldestOfLargestHost() const
{
    // Those that have had their time to answer go first; while every waiting
    // connection is still within it, any may go.
    const qint64 answerTime = Timings::ms(Timings::VirtualPadAnswerTime);
    for (const bool onlyAnswerTimePassed : {true, false}) {
        const auto counts = [&](const Newcomer &newcomer) {
            return !onlyAnswerTimePassed || newcomer.waiting.hasExpired(answerTime);
        };
        QHash<QString, int> waiting;
        for (QWebSocket *socket : std::as_const(m_newcomerOrder)) {
            const Newcomer &newcomer = *m_newcomers.constFind(socket);
            if (counts(newcomer))
                ++waiting[newcomer.host];
        }
        QWebSocket *oldest = nullptr;
        int most = 0;
        // In age order: of hosts holding equally many, the one waiting longest.
        for (QWebSocket *socket : std::as_const(m_newcomerOrder)) {
            const Newcomer &newcomer = *m_newcomers.constFind(socket);
            if (!counts(newcomer))
                continue;
            const int count = waiting.value(newcomer.host);
            if (count > most) {
                most = count;
                oldest = socket;
            }
        }
        if (oldest)
            return oldest;
    }
    return nullptr;
}

void ZRWindowsForegroundController::sendHello(QWebSocket *socket, const QByteArray &challenge)
{
    QSize grid = Utilities::getDeviceInfoSize(QString());
    if (!grid.isValid() || grid.isEmpty())
        grid = QSize(5, 3);
    const QJsonObject hello{
        {QStringLiteral("event"), QStringLiteral("hello")},
        {QStringLiteral("authentication"),
         QJsonObject{{QStringLiteral("challenge"), QString::fromLatin1(challenge)},
                     {QStringLiteral("salt"), QString::fromLatin1(m_salt)}}},
        {QStringLiteral("payload"),
         QJsonObject{
             {QStringLiteral("size"), QJsonObject{{QStringLiteral("columns"), grid.width()},
                                                  {QStringLiteral("rows"), grid.height()}}}}},
    };
    socket->sendTextMessage(compact(hello));
}

void ZRWindowsForegroundController::admit(QWebSocket *socket)
{
    const Newcomer newcomer = m_newcomers.take(socket);
    delete newcomer.deadline;
    m_newcomerOrder.removeOne(socket);
    if (m_client && m_client != socket)
        closeNormally(m_client);
    m_client = socket;
    m_clientChallenge = newcomer.challenge;
}

void ZRWindowsForegroundController::onSocketDisconnected()
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (socket)
        forget(socket);
}

void ZRWindowsForegroundController::onMessageReceived(const QString &message)
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (!document.isObject() || document.object().isEmpty())
        return;
    const QJsonObject object = document.object();
    const QString event = object.value(QStringLiteral("event")).toString();
    const QString context = object.value(QStringLiteral("context")).toString();
    const QJsonObject payload = object.value(QStringLiteral("payload")).toObject();
    const bool admitted = socket == m_client;

    if (event == QLatin1String("hello")) {
        const QByteArray answer =
            object.value(QStringLiteral("authentication")).toString().toUtf8();
        const QByteArray challenge =
            admitted ? m_clientChallenge : m_newcomers.value(socket).challenge;
        if (!challenge.isEmpty() && CheckAuthenticationString(m_secret, challenge, answer)) {
            if (!admitted)
                admit(socket);
            emit sigForegroundControllerConnected();
        } else {
            // Anyone can send wrong answers as fast as they like: one line
            // per period tells about them.
            if (m_wrongAnswerLog.allow()) {
                QString line = QStringLiteral("Virtual pad client %1 gave a wrong answer")
                                   .arg(hostOf(socket->peerAddress()));
                if (const int heldBack = m_wrongAnswerLog.heldBackBefore(); heldBack > 0)
                    line += QStringLiteral(" (%1 more since the last report)").arg(heldBack);
                qWarning().noquote() << line;
            }
            abortConnection(socket);
        }
        return;
    }
    if (!admitted)
        return;
    if (event == QLatin1String("logMessage")) {
        emit sigPrintLog(payload.value(QStringLiteral("message")).toString());
    } else if (event == QLatin1String("keyDown") || event == QLatin1String("keyUp")) {
        const QJsonObject coordinates = payload.value(QStringLiteral("coordinates")).toObject();
        const int column = coordinates.value(QStringLiteral("column")).toInt();
        const int row = coordinates.value(QStringLiteral("row")).toInt();
        if (event == QLatin1String("keyDown"))
            emit sigForegroundControllerKeyDown(context, column, row);
        else
            emit sigForegroundControllerKeyUp(context, column, row);
    }
}

void ZRWindowsForegroundController::sendImage(const QString &actionID, int column, int row,
                                              const QByteArray &base64ImageData)
{
    if (!m_client)
        return;
    const QJsonObject message{
        {QStringLiteral("event"), QStringLiteral("setImage")},
        {QStringLiteral("context"), actionID},
        {QStringLiteral("payload"),
         QJsonObject{{QStringLiteral("coordinates"), coordinatesOf(column, row)},
                     {QStringLiteral("image"), QString::fromUtf8(base64ImageData)}}},
    };
    m_client->sendTextMessage(compact(message));
    const qint64 backlog = m_client->bytesToWrite();
    if (backlog > kMaxClientBacklog) {
        qInfo().noquote() << QStringLiteral("Virtual pad client %1 stopped reading (%2 bytes "
                                            "unsent): dropped")
                                 .arg(hostOf(m_client->peerAddress()))
                                 .arg(backlog);
        abortConnection(m_client);
    }
}

bool ZRWindowsForegroundController::setPassword(const QString &password)
{
    if (!isAcceptablePassword(password)) {
        qWarning() << "Virtual pad password refused: it needs at least 16 letters and digits";
        return false;
    }
    m_keychainRequests.append(KeychainRequest::Write);
    m_passwordsBeingStored.append(password);
    m_keychain->writeKey(PasswordKey, password);
    return true;
}

void ZRWindowsForegroundController::clearPassword()
{
    m_keychainRequests.append(KeychainRequest::Delete);
    m_keychain->deleteKey(PasswordKey);
}

void ZRWindowsForegroundController::onKeyRestored(const QString &key, const QString &value)
{
    if (key == PasswordKey)
        finishKeychainRequest(KeychainRequest::Read, true, value);
}

void ZRWindowsForegroundController::onKeyMissing(const QString &key)
{
    if (key == PasswordKey)
        finishKeychainRequest(KeychainRequest::Read, true);
}

void ZRWindowsForegroundController::onKeyStored(const QString &key)
{
    if (key == PasswordKey)
        finishKeychainRequest(KeychainRequest::Write, true);
}

void ZRWindowsForegroundController::onKeyDeleted(const QString &key)
{
    if (key == PasswordKey)
        finishKeychainRequest(KeychainRequest::Delete, true);
}

void ZRWindowsForegroundController::onKeychainError(const QString &)
{
    // The store reports failures without their key: they come in request order.
    if (!m_keychainRequests.isEmpty())
        finishKeychainRequest(m_keychainRequests.first(), false);
}

void ZRWindowsForegroundController::finishKeychainRequest(KeychainRequest request, bool success,
                                                          const QString &value)
{
    m_keychainRequests.removeOne(request);
    switch (request) {
    case KeychainRequest::Read:
        m_passwordKnown = true;
        m_password = success && isAcceptablePassword(value) ? value : QString();
        // A failed read notes nothing: the next start asks again.
        if (success)
            Utilities::saveVirtualPadPasswordNoted(!m_password.isEmpty());
        emit sigPasswordLoaded(!m_password.isEmpty());
        if (m_listenRequested)
            startListen(m_requestedPort);
        break;
    case KeychainRequest::Write: {
        const QString password =
            m_passwordsBeingStored.isEmpty() ? QString() : m_passwordsBeingStored.takeFirst();
        if (success && !password.isEmpty()) {
            const bool changed = m_password != password;
            m_password = password;
            m_passwordKnown = true;
            Utilities::saveVirtualPadPasswordNoted(true);
            if (changed && isListening()) {
                dropAllClients();
                renewSecret();
            } else if (m_listenRequested) {
                startListen(m_requestedPort);
            }
        }
        emit sigPasswordStored(success);
        break;
    }
    case KeychainRequest::Delete:
        // Closed in any case: a failed removal (often: there was no entry)
        // must not leave the server open.
        m_password.clear();
        m_passwordKnown = true;
        // Noted as gone either way: at worst a start leaves the server
        // closed while an entry that could not be removed remains.
        Utilities::saveVirtualPadPasswordNoted(false);
        stopListening();
        emit sigPasswordCleared(success);
        break;
    }
}
