#include "zrwebsocketserver.h"

#include "zrwebsocketserver_p.h"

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
{}

ZRWebSocketServer::~ZRWebSocketServer() = default;

bool ZRWebSocketServer::startListen(quint16 port)
{
    d->port = port;
    return false;
}

quint16 ZRWebSocketServer::getServerPort() const
{
    return d->port;
}
bool ZRWebSocketServer::isListening() const
{
    return false;
}
void ZRWebSocketServer::setIsSleeping(bool sleeping)
{
    d->sleeping = sleeping;
}
bool ZRWebSocketServer::isSleeping() const
{
    return d->sleeping;
}
void ZRWebSocketServer::removeWebsocketDisconnection(QWebSocket *) {}
bool ZRWebSocketServer::isClosedSocket(QWebSocket *) const
{
    return false;
}
void ZRWebSocketServer::noteKeyContext(const QString &, const QString &) {}

void ZRWebSocketServer::keyDown(const QString &, const QString &, const QString &,
                                const QJsonObject &, int, int, int, bool)
{}
void ZRWebSocketServer::keyUp(const QString &, const QString &, const QString &,
                              const QJsonObject &, int, int, int, bool)
{}
void ZRWebSocketServer::willAppear(const QString &, const QString &, const QJsonObject &, int, int,
                                   int, bool)
{}
void ZRWebSocketServer::willDisappear(const QString &, const QString &, const QJsonObject &, int,
                                      int, int, bool)
{}
void ZRWebSocketServer::titleParametersDidChange(const QString &, const QString &,
                                                 const QJsonObject &, int, int, int,
                                                 const QString &, const QString &, int, bool, bool,
                                                 bool, bool, const QString &, const QString &)
{}
void ZRWebSocketServer::dialDown(const QString &, const QString &, const QString &,
                                 const QJsonObject &, int, int)
{}
void ZRWebSocketServer::dialUp(const QString &, const QString &, const QString &,
                               const QJsonObject &, int, int)
{}
void ZRWebSocketServer::dialRotate(const QString &, const QString &, const QJsonObject &, int, int,
                                   int, bool)
{}
void ZRWebSocketServer::propertyInspectorDidAppear(const QString &, const QString &) {}
void ZRWebSocketServer::propertyInspectorDidDisappear(const QString &, const QString &) {}
void ZRWebSocketServer::didReceiveSettings(const QString &, const QString &, const QString &,
                                           const QJsonObject &, int, int, int, bool)
{}
void ZRWebSocketServer::didReceiveGlobalSettings(const QString &, const QJsonObject &) {}
void ZRWebSocketServer::deviceDidConnect(const QString &) {}
void ZRWebSocketServer::applicationDidLaunch(const QString &, const QString &) {}
void ZRWebSocketServer::applicationDidTerminate(const QString &, const QString &) {}
void ZRWebSocketServer::systemDidWakeUp(const QString &) {}
void ZRWebSocketServer::sendToPlugin(const QString &, const QString &, const QString &) {}
void ZRWebSocketServer::sendToPropertyInspector(const QString &, const QString &, const QString &)
{}
void ZRWebSocketServer::sendGlobalEvent(const QString &) {}
void ZRWebSocketServer::deviceDidConnect() {}
void ZRWebSocketServer::deviceDidDisconnect() {}
void ZRWebSocketServer::applicationDidLaunch(const QString &) {}
void ZRWebSocketServer::applicationDidTerminate(const QString &) {}
void ZRWebSocketServer::systemDidWakeUp() {}

void ZRWebSocketServer::handleNewConnection() {}
void ZRWebSocketServer::onSocketDisconnected() {}
void ZRWebSocketServer::onMessageReceived(const QString &) {}
