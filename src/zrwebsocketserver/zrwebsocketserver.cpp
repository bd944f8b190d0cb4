#include "zrwebsocketserver.h"

#include "platform/connectionowner.h"
#include "platform/processtable.h"
#include "pluginmessagefields.h"
#include "usbmanager/usbmanager.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "zrpluginmanager/monitorapplicationstool.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrwebsocketserver_p.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonArray>
#include <QSet>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <tuple>

namespace {

// Pages of plugins and inspectors are local files, and native plugins send no
// Origin at all; a page of any web site is refused, so that a site open in a
// browser cannot speak to the plugin server.
bool isServedOrigin(const QString &origin)
{
    return origin.isEmpty() || origin == QLatin1String("null") ||
           origin.startsWith(QLatin1String("file://"), Qt::CaseInsensitive);
}

// Ports above 1023 that the web engine refuses to connect to (HTML plugins
// and inspector pages could never reach the server there).
bool isPortRefusedByPages(quint16 port)
{
    static const QSet<quint16> refused = {1719, 1720, 1723, 2049, 3659, 4045, 4190,
                                          5060, 5061, 6000, 6566, 6665, 6666, 6667,
                                          6668, 6669, 6679, 6697, 10080};
    return refused.contains(port);
}

} // namespace

ZRWebSocketServer *ZRWebSocketServer::instancePointer = nullptr;

ZRWebSocketServer *ZRWebSocketServer::instance()
{
    if (!instancePointer)
        instancePointer = new ZRWebSocketServer(DefaultPort);
    return instancePointer;
}

void ZRWebSocketServer::release()
{
    delete instancePointer;
    instancePointer = nullptr;
}

ZRWebSocketServer::ZRWebSocketServer(quint16 port, QObject *parent)
    : QObject(parent), d(std::make_unique<ZRWebSocketServerPrivate>(this, port))
{
    d->server =
        new QWebSocketServer(QStringLiteral("ZRWebSocketServer"), QWebSocketServer::NonSecureMode);
    connect(this, &QObject::destroyed, d->server, &QObject::deleteLater);
    // Decided while the handshake runs, before the connection is accepted.
    connect(
        d->server, &QWebSocketServer::originAuthenticationRequired, this,
        [this](QWebSocketCorsAuthenticator *authenticator) {
            const bool served = isServedOrigin(authenticator->origin());
            authenticator->setAllowed(served);
            if (!served && d->originWarnings.allow())
                qWarning().noquote()
                    << QStringLiteral("Plugin websocket server refused a connection from "
                                      "the web origin %1")
                           .arg(PluginMessageFields::forLog(authenticator->origin(), 200));
        },
        Qt::DirectConnection);
    connect(d->server, &QWebSocketServer::newConnection, this,
            &ZRWebSocketServer::handleNewConnection);
    // A failed accept (no descriptor left) pauses accepting: plugins could
    // never connect again. Accepting resumes a moment later.
    connect(d->server, &QWebSocketServer::acceptError, this,
            [this](QAbstractSocket::SocketError error) {
                if (d->acceptWarnings.allow())
                    qWarning().noquote()
                        << "Plugin websocket server could not accept a connection:" << error
                        << d->server->errorString();
                QTimer::singleShot(Timings::ms(Timings::PluginListen), this, [this] {
                    if (d->server && !d->stopping)
                        d->server->resumeAccepting();
                });
            });
    connect(ZRPluginManager::instance(), &ZRPluginManager::sigPluginSocketReleased, this,
            &ZRWebSocketServer::removeWebsocketDisconnection);
    // Plugins started from now on are told this server's port.
    ZRPluginManager::setServerPortProvider([this] { return getServerPort(); });
    std::ignore = startListen(port);
}

ZRWebSocketServer::~ZRWebSocketServer()
{
    d->stopping = true;
    ZRPluginManager::setServerPortProvider({});
    // Sockets go with the server; none of their signals may reach it on the way.
    const QSet<QWebSocket *> sockets = d->sockets;
    for (QWebSocket *socket : sockets) {
        socket->disconnect(this);
        socket->deleteLater();
    }
    if (d->server) {
        d->server->disconnect();
        d->server->close();
        d->server->deleteLater();
        d->server = nullptr;
    }
}

bool ZRWebSocketServer::startListen(quint16 port)
{
    if (d->stopping || !d->server)
        return false;
    if (d->server->isListening())
        return d->server->serverPort() == port;
    if (d->server->listen(QHostAddress::LocalHost, port)) {
        d->port = d->server->serverPort();
        qInfo().noquote() << "Plugin websocket server listen successful with port:" << d->port;
        return true;
    }
    qCritical().noquote() << "Faild to listen plugin websocket server with port" << port
                          << "because of" << d->server->errorString();
    // Plugins are told a port only once the server listens on it: random ports
    // are tried at once, before anything else asks for the port.
    quint16 next = port;
    for (int attempt = 0; attempt < ZRWebSocketServerPrivate::ListenAttempts; ++attempt) {
        while (next == port || isPortRefusedByPages(next))
            next = Utilities::getsARandomServerPort();
        if (d->server->listen(QHostAddress::LocalHost, next)) {
            d->port = d->server->serverPort();
            qInfo().noquote() << "Plugin websocket server listen successful with port:" << d->port;
            return true;
        }
        qCritical().noquote() << "Faild to listen plugin websocket server with port" << next
                              << "because of" << d->server->errorString();
        port = next;
    }
    // Plugins started meanwhile are given the port about to be tried.
    d->port = next;
    QTimer::singleShot(Timings::ms(Timings::PluginListen), this,
                       [this] { std::ignore = startListen(d->port); });
    return false;
}

quint16 ZRWebSocketServer::getServerPort() const
{
    return d->port;
}

bool ZRWebSocketServer::isListening() const
{
    return d->server && d->server->isListening();
}

void ZRWebSocketServer::setIsSleeping(bool sleeping)
{
    d->sleeping = sleeping;
}

bool ZRWebSocketServer::isSleeping() const
{
    return d->sleeping;
}

void ZRWebSocketServer::removeWebsocketDisconnection(QWebSocket *socket)
{
    d->closedSockets.removeOne(socket);
}

bool ZRWebSocketServer::isClosedSocket(QWebSocket *socket) const
{
    return d->closedSockets.contains(socket);
}

int ZRWebSocketServer::connectionCount() const
{
    return int(d->sockets.size());
}

int ZRWebSocketServer::unboundConnectionCount() const
{
    return int(d->unbound.size());
}

void ZRWebSocketServer::noteKeyContext(const QString &context, const QString &action)
{
    if (!context.isEmpty() && !action.isEmpty())
        d->keyContexts.insert(context, action);
}

void ZRWebSocketServer::handleNewConnection()
{
    while (QWebSocket *socket = d->server->nextPendingConnection()) {
        // A new socket that occupies the place of a deleted one.
        d->closedSockets.removeAll(socket);
        d->sockets.insert(socket);
        connect(socket, &QObject::destroyed, this, [this, socket] { d->forgetSocket(socket); });
        d->addWaiting(socket, socket->origin());
        socket->setMaxAllowedIncomingMessageSize(ZRWebSocketServerPrivate::MaxUnboundMessageSize);
        socket->setMaxAllowedIncomingFrameSize(ZRWebSocketServerPrivate::MaxUnboundMessageSize);
        socket->setReadBufferSize(ZRWebSocketServerPrivate::ReadBufferSize);
        connect(socket, &QWebSocket::disconnected, this, &ZRWebSocketServer::onSocketDisconnected);
        connect(socket, &QWebSocket::textMessageReceived, this,
                &ZRWebSocketServer::onMessageReceived);
        auto *deadline = new QTimer(socket);
        deadline->setObjectName(QStringLiteral("registrationDeadline"));
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this,
                [this, socket, deadline] { d->onRegistrationDeadline(socket, deadline); });
        deadline->start(Timings::ms(d->isCrowded(socket) ? Timings::PluginRegisterCrowded
                                                         : Timings::PluginRegister));
    }
}

void ZRWebSocketServerPrivate::addWaiting(QWebSocket *socket, const QString &peer)
{
    // Room for the newcomer: the connection that has waited longest goes,
    // unless one of the application's plugins holds it.
    while (unbound.size() - applicationWaiting >= MaxWaiting) {
        QWebSocket *oldest = nullptr;
        quint64 oldestSerial = 0;
        for (auto it = unbound.cbegin(); it != unbound.cend(); ++it) {
            if (it->holder != Waiting::Holder::Application &&
                (!oldest || it->serial < oldestSerial)) {
                oldest = it.key();
                oldestSerial = it->serial;
            }
        }
        if (!oldest)
            break;
        if (!isHeldByApplication(oldest))
            closeUnbound(oldest, "waited longest while too many connections waited");
    }
    int &waiting = waitingPerPeer[peer];
    const bool crowded = waiting >= MaxWaitingPerPeer;
    ++waiting;
    unbound.insert(socket, Waiting{peer, crowded, nextWaitingSerial++});
    if (crowded && capacityWarnings.allow())
        qWarning().noquote() << QStringLiteral("Plugin websocket server: %1 connections of one "
                                               "peer wait for their registration; a new one has "
                                               "%2 ms to register")
                                    .arg(waiting - 1)
                                    .arg(Timings::ms(Timings::PluginRegisterCrowded));
}

void ZRWebSocketServerPrivate::endWaiting(QWebSocket *socket)
{
    const auto found = unbound.constFind(socket);
    if (found == unbound.cend())
        return;
    if (found->holder == Waiting::Holder::Application)
        --applicationWaiting;
    const auto peer = waitingPerPeer.find(found->peer);
    if (peer != waitingPerPeer.end() && --peer.value() <= 0)
        waitingPerPeer.erase(peer);
    unbound.remove(socket);
}

bool ZRWebSocketServerPrivate::isCrowded(QWebSocket *socket) const
{
    return unbound.value(socket).crowded;
}

bool ZRWebSocketServerPrivate::isHeldByApplication(QWebSocket *socket)
{
    const auto found = unbound.find(socket);
    if (found == unbound.end())
        return false;
    if (found->holder == Waiting::Holder::Unknown) {
        found->holder = Waiting::Holder::Other;
        // A plugin's connection comes after its start: while nothing the
        // application started waits to register, nobody needs to be asked.
        const ZRPluginManager::AwaitedRegistrations awaited =
            ZRPluginManager::instance()->awaitedRegistrations();
        const quint64 peerSocket =
            awaited.isEmpty() ? 0
                              : ConnectionOwner::peerSocket(
                                    socket->peerAddress().toIPv4Address(), socket->peerPort(),
                                    socket->localAddress().toIPv4Address(), socket->localPort());
        if (peerSocket != 0) {
            // The descriptors are read again only for a connection newer
            // than the last reading, or when other plugins are awaited.
            ApplicationSockets &known = applicationSockets;
            if (found->serial >= known.readBefore || known.programs != awaited.programs ||
                known.pages != awaited.pages) {
                known.programs = awaited.programs;
                known.pages = awaited.pages;
                known.readBefore = nextWaitingSerial;
                known.sockets = ConnectionOwner::socketsOf(awaited.programs);
                if (awaited.pages)
                    known.sockets.unite(ConnectionOwner::socketsOfThisProcess());
            }
            if (known.sockets.contains(peerSocket)) {
                found->holder = Waiting::Holder::Application;
                ++applicationWaiting;
            }
        }
    }
    return found->holder == Waiting::Holder::Application;
}

void ZRWebSocketServerPrivate::onRegistrationDeadline(QWebSocket *socket, QTimer *deadline)
{
    if (!unbound.contains(socket))
        return;
    // A plugin of the application that waited among a crowd has the time
    // every connection has, and its first message is read as any other's.
    if (isCrowded(socket) && isHeldByApplication(socket)) {
        unbound[socket].crowded = false;
        deadline->start(qMax(0, Timings::ms(Timings::PluginRegister) -
                                    Timings::ms(Timings::PluginRegisterCrowded)));
        return;
    }
    closeUnbound(socket, "did not register in time");
}

void ZRWebSocketServerPrivate::forgetSocket(QWebSocket *socket)
{
    sockets.remove(socket);
    droppedSockets.remove(socket);
    endWaiting(socket);
}

void ZRWebSocketServerPrivate::closeUnbound(QWebSocket *socket, const char *reason)
{
    const auto waiting = unbound.constFind(socket);
    if (waiting != unbound.cend() && waiting->holder == Waiting::Holder::Application)
        qWarning().noquote() << "Plugin websocket server closes a connection of a plugin the "
                                "application started, before it registered: it"
                             << reason;
    else if (allowUnboundLine())
        qInfo().noquote() << "Plugin websocket server closes a connection that" << reason
                          << QStringLiteral("(%1 lines about unregistered connections held back)")
                                 .arg(unboundLines.heldBackBefore());
    // Not worth a closing handshake: the peer never said who it is. The
    // disconnection handler releases the socket; one that was not connected
    // any more is released here.
    socket->abort();
    if (sockets.contains(socket)) {
        forgetSocket(socket);
        socket->disconnect(q);
        socket->deleteLater();
    }
}

void ZRWebSocketServer::onSocketDisconnected()
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket)
        return;
    // What it said before it closed comes first.
    d->handleMessagesOf(socket);
    QMutexLocker locker(&d->sendMutex);
    // From here on the socket is released by whoever holds it last.
    const bool waited = d->unbound.contains(socket);
    d->forgetSocket(socket);
    socket->disconnect(this);

    ZRPluginManager *manager = ZRPluginManager::instance();
    const PluginCode entry = manager->getPluginCode(socket);
    // Unregistered connections can come and go by the thousand: their lines
    // are written at most once per period. One that registered and whose
    // record has ended since (an inspector view released, a plugin stopped)
    // was logged where it ended.
    const bool logged = entry.isEmpty() ? waited && d->allowUnboundLine() : true;
    if (logged && socket->closeCode() != QWebSocketProtocol::CloseCodeNormal)
        qCritical().noquote() << "onSocketDisconnected" << socket << socket->closeCode()
                              << PluginMessageFields::forLog(socket->closeReason(), 200);
    if (entry.isEmpty()) {
        // Never registered (or refused), or its record has ended: nothing
        // holds it, so it goes now.
        if (logged)
            qInfo().noquote()
                << "onSocketDisconnected"
                << QStringLiteral("Plugin %1 %2 is now disconnected").arg(QString(), QString());
        socket->deleteLater();
        return;
    }

    d->closedSockets.append(socket);
    if (!entry.isPropertyInspector) {
        qInfo().noquote()
            << "onSocketDisconnected"
            << QStringLiteral("Plugin %1 %2 is now disconnected").arg(entry.uuid, entry.name);
    } else {
        qInfo().noquote() << "onSocketDisconnected"
                          << QStringLiteral("Property inspector %1 %2 is now disconnected")
                                 .arg(entry.uuid, entry.name);
        // After the send mutex is released: the key canvas answers with writers.
        const QString uuid = entry.uuid;
        QMetaObject::invokeMethod(
            this, [this, uuid] { emit sigPropertyInspectorDidDisappear(uuid); },
            Qt::QueuedConnection);
    }
    if (!d->sleeping) {
        // Deletes the socket later; the socket is then forgotten here as well
        // (sigPluginSocketReleased says the same for records ended elsewhere).
        // A native plugin's record stays for the supervision to restart it.
        std::ignore = manager->releasePluginConnection(socket);
        d->closedSockets.removeAll(socket);
    } else {
        // Not connected until it registers again after the wake.
        std::ignore = manager->clearPluginConnection(socket);
        socket->deleteLater();
    }
}

void ZRWebSocketServerPrivate::registerSocket(QWebSocket *socket, const QString &event,
                                              const QString &uuid)
{
    if (!socket)
        return;
    // A refusal is written once per connection, however often it is repeated,
    // and at most once per period over all connections. A connection beyond
    // its peer's waiting slots had its one chance and is closed.
    const auto refuseRegistration = [&](const QString &why, LogThrottle &throttle) {
        if (!socket->property("zrRegistrationRefused").toBool() && throttle.allow()) {
            qWarning().noquote() << QStringLiteral("onMessageReceived %1 refused for %2: %3 (%4 "
                                                   "more held back)")
                                        .arg(event, PluginMessageFields::forLog(uuid, 100), why)
                                        .arg(throttle.heldBackBefore());
        }
        socket->setProperty("zrRegistrationRefused", true);
        if (isCrowded(socket))
            closeUnbound(socket, "was refused while its peer had no waiting slot left");
    };

    ZRPluginManager *manager = ZRPluginManager::instance();
    if (!unbound.contains(socket)) {
        refuseRegistration(QStringLiteral("this connection has registered already"),
                           repeatedRegistrationWarnings);
        return;
    }
    // A page registers only under the UUID its inspector view was given, and
    // a plugin never under one of those.
    const bool asInspector = event == QLatin1String("registerPropertyInspector");
    if (manager->isIssuedPluginUUID(uuid) &&
        manager->isPropertyInspectorUUID(uuid) != asInspector) {
        refuseRegistration(asInspector
                               ? QStringLiteral("the UUID was not issued for an inspector page")
                               : QStringLiteral("the UUID was issued for an inspector page"),
                           notIssuedWarnings);
        return;
    }
    switch (manager->bindPluginWebSocket(uuid, socket)) {
    case ZRPluginManager::BindResult::Bound:
        break;
    case ZRPluginManager::BindResult::NotIssued:
        refuseRegistration(QStringLiteral("the UUID was not handed out by this application"),
                           notIssuedWarnings);
        return;
    case ZRPluginManager::BindResult::AlreadyBound:
        refuseRegistration(QStringLiteral("another open connection is registered under it"),
                           alreadyBoundWarnings);
        return;
    }

    endWaiting(socket);
    if (auto *deadline = socket->findChild<QTimer *>(QStringLiteral("registrationDeadline"),
                                                     Qt::FindDirectChildrenOnly))
        deadline->deleteLater();
    socket->setMaxAllowedIncomingMessageSize(MaxMessageSize);
    socket->setMaxAllowedIncomingFrameSize(MaxMessageSize);

    PluginCode entry = manager->getPluginCode(uuid);
    if (entry.isWakeUp) {
        q->systemDidWakeUp(uuid);
        // Once per wake: a later registration is no wake.
        entry.isWakeUp = false;
    }
    if (UsbManager::instance()->isHidDeviceOpen())
        q->deviceDidConnect(uuid);

    if (asInspector) {
        entry.uuid = uuid;
        entry.isPropertyInspector = true;
        std::ignore = manager->setPluginCode(uuid, entry);
        qInfo().noquote()
            << "onMessageReceived"
            << QStringLiteral("Property inspector %1 %2 is now connected").arg(uuid, entry.name);
        emit q->sigRegisterPropertyInspector(uuid);
        return;
    }

    entry.isPropertyInspector = false;
    std::ignore = manager->setPluginCode(uuid, entry);
    qInfo().noquote() << "onMessageReceived"
                      << QStringLiteral("Plugin %1 %2 is now connected").arg(uuid, entry.name);

    QList<ApplicationToMonitor> watched;
    if (!entry.name.isEmpty()) {
        const QJsonArray listed = manager->getThirdPartyPluginData(entry.name)
                                      .value(QLatin1String("ApplicationsToMonitor"))
                                      .toObject()
                                      .value(QLatin1String("mac"))
                                      .toArray();
        // One read of the process table for all of them.
        QStringList commandLines;
        const bool haveTable = !listed.isEmpty() && ProcessTable::commandLines(commandLines);
        for (const QJsonValue &value : listed) {
            const QString application = value.toString();
            if (application.isEmpty())
                continue;
            if (watched.size() >= MaxWatchedApplications) {
                qWarning().noquote()
                    << QStringLiteral("Plugin %1 lists more than %2 applications to watch; "
                                      "the rest are not watched")
                           .arg(entry.name)
                           .arg(MaxWatchedApplications);
                break;
            }
            bool launched = false;
            if (haveTable) {
                for (const QString &line : std::as_const(commandLines)) {
                    if (line.contains(application, Qt::CaseSensitive)) {
                        launched = true;
                        break;
                    }
                }
            }
            if (launched)
                q->applicationDidLaunch(uuid, application);
            watched.append(ApplicationToMonitor{application, launched});
        }
    }
    MonitorApplicationsTool::instance(nullptr)->addMonitorApplication(uuid, watched);
    emit q->sigRegisterPlugin(uuid);
}
