/*
 * Plays the server side of the obs-websocket exchange for a client under test. start() listens,
 * onNewConnection() takes in each upgraded socket and sends the Hello, and onText() acts on the op
 * of what the client then sends. The send and close slots reach the sockets in m_clients, which
 * join the list on connecting and leave it on disconnecting. No state says whether a client has
 * identified, so a request is answered before that too.
 */
#include "obsstandin.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {
// Wraps a payload in the envelope both sides use, {"op": ..., "d": ...}, as compact JSON text.
QString obsStandInFrame(int op, const QJsonObject &d)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("op"), op}, {QStringLiteral("d"), d}})
            .toJson(QJsonDocument::Compact));
}
} // namespace

ObsStandIn::ObsStandIn(QObject *parent) : QObject(parent) {}

ObsStandIn::~ObsStandIn()
{
    // Cut the signals first: abort() emits disconnected, whose handler would change m_clients
    // during this loop. The sockets are children of this object and are deleted with it.
    for (QWebSocket *client : std::as_const(m_clients)) {
        client->disconnect(this);
        client->abort();
    }
}

quint16 ObsStandIn::start()
{
    m_server =
        new QWebSocketServer(QStringLiteral("obs stand-in"), QWebSocketServer::NonSecureMode, this);
    // Port 0 lets the system pick a free port, which serverPort() tells afterwards.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        return 0;
    connect(m_server, &QWebSocketServer::newConnection, this, &ObsStandIn::onNewConnection);
    m_port = m_server->serverPort();
    return m_port;
}

void ObsStandIn::handleConnection(QTcpSocket *socket)
{
    // The server does the upgrade itself and then emits newConnection, so such a socket goes
    // through onNewConnection() like the others.
    m_server->handleConnection(socket);
}

QString ObsStandIn::expectedAuthentication() const
{
    // Two rounds: the Base64 text of SHA-256(password + salt), not the raw digest, is joined with
    // the challenge and hashed again.
    const QByteArray secret =
        QCryptographicHash::hash((password + salt).toUtf8(), QCryptographicHash::Sha256).toBase64();
    return QString::fromLatin1(
        QCryptographicHash::hash(secret + challenge.toUtf8(), QCryptographicHash::Sha256)
            .toBase64());
}

void ObsStandIn::onNewConnection()
{
    // One signal may stand for several waiting sockets, so take them until the server returns
    // null.
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_clients.append(socket);
        ++m_connections;
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { onText(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_clients.removeAll(socket);
            // deleteLater(), because the socket is still emitting the signal that runs this.
            socket->deleteLater();
        });
        // Emitted before the Hello is built, so a directly connected slot can still change greet,
        // the salt or the challenge for this client.
        emit clientConnected();
        if (!greet)
            continue;
        QJsonObject hello{{QStringLiteral("obsWebSocketVersion"), QStringLiteral("5.1.0")},
                          {QStringLiteral("rpcVersion"), 1}};
        if (sendAuthentication)
            hello.insert(QStringLiteral("authentication"),
                         QJsonObject{{QStringLiteral("challenge"), challenge},
                                     {QStringLiteral("salt"), salt}});
        socket->sendTextMessage(obsStandInFrame(0, hello));
    }
}

void ObsStandIn::onText(QWebSocket *socket, const QString &text)
{
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    // Text that is no JSON object gives op -1: it is recorded below like the rest, but not
    // answered.
    const int op = message.value(QStringLiteral("op")).toInt(-1);
    QJsonObject d = message.value(QStringLiteral("d")).toObject();
    // Added before the signals and the responder, so they see "op" in the object too.
    d.insert(QStringLiteral("op"), op);
    received.append(d);
    if (op == 1) {
        emit identifyReceived(d);
        if (!answerIdentify)
            return;
        // With sendAuthentication off, an Identify is accepted whatever string it carries.
        if (sendAuthentication &&
            d.value(QStringLiteral("authentication")).toString() != expectedAuthentication()) {
            socket->close(QWebSocketProtocol::CloseCode(4009),
                          QStringLiteral("Authentication failed."));
            return;
        }
        socket->sendTextMessage(
            obsStandInFrame(2, QJsonObject{{QStringLiteral("negotiatedRpcVersion"), 1}}));
        return;
    }
    if (op != 6)
        return;
    emit requestReceived(d);
    if (!responder)
        return;
    const QJsonObject responseData = responder(d);
    // An empty object means no reply, which leaves the client waiting for this requestId.
    if (responseData.isEmpty())
        return;
    // The type and id are echoed so that the client can match the reply to its request.
    const QJsonObject reply{
        {QStringLiteral("requestType"), d.value(QStringLiteral("requestType"))},
        {QStringLiteral("requestId"), d.value(QStringLiteral("requestId"))},
        {QStringLiteral("requestStatus"),
         QJsonObject{{QStringLiteral("result"), true}, {QStringLiteral("code"), 100}}},
        {QStringLiteral("responseData"), responseData}};
    socket->sendTextMessage(obsStandInFrame(7, reply));
}

void ObsStandIn::sendText(const QString &text)
{
    for (QWebSocket *client : std::as_const(m_clients))
        client->sendTextMessage(text);
}

void ObsStandIn::sendBinary(const QByteArray &bytes)
{
    for (QWebSocket *client : std::as_const(m_clients))
        client->sendBinaryMessage(bytes);
}

void ObsStandIn::sendEvent(const QString &eventType, const QJsonObject &eventData)
{
    sendText(obsStandInFrame(5, QJsonObject{{QStringLiteral("eventType"), eventType},
                                            {QStringLiteral("eventIntent"), 1},
                                            {QStringLiteral("eventData"), eventData}}));
}

void ObsStandIn::sendSentinel(bool inputMuted)
{
    // A WebSocket connection keeps its messages in order, which is what lets this reply mark the
    // end of those sent before.
    sendText(obsStandInFrame(
        7, QJsonObject{{QStringLiteral("requestType"), QStringLiteral("GetInputMute")},
                       {QStringLiteral("requestId"), QLatin1String(SentinelId)},
                       {QStringLiteral("responseData"),
                        QJsonObject{{QStringLiteral("inputMuted"), inputMuted}}}}));
}

void ObsStandIn::closeClients(int closeCode)
{
    for (QWebSocket *client : std::as_const(m_clients))
        client->close(QWebSocketProtocol::CloseCode(closeCode));
}

void ObsStandIn::abortClients()
{
    // Walk a copy: abort() emits disconnected at once, and its handler removes the socket from
    // m_clients.
    const QList<QWebSocket *> clients = m_clients;
    for (QWebSocket *client : clients)
        client->abort();
}
