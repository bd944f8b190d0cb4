#pragma once

#include "utilities/logthrottle.h"
#include "zrpluginmanager/plugincode.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

class QWebSocket;
class QWebSocketServer;
class ZRWebSocketServer;

// The plugin server's state and the helpers of its writers and handlers.
class ZRWebSocketServerPrivate
{
public:
    // Every frame a registered peer sends is read up to this size; a peer
    // that has not registered yet sends nothing but its short registration.
    static constexpr qint64 MaxMessageSize = 4 * 1024 * 1024;
    static constexpr qint64 MaxUnboundMessageSize = 16 * 1024;
    // What one connection's buffer holds, so what is read from it per turn of
    // the event loop: one frame of the largest size and its header (a frame
    // must fit whole).
    static constexpr qint64 ReadBufferSize = MaxMessageSize + 64;
    // Connections that may wait for their registration at the same time.
    static constexpr int MaxUnboundSockets = 64;
    // Applications one plugin may have watched.
    static constexpr int MaxWatchedApplications = 64;

    ZRWebSocketServerPrivate(ZRWebSocketServer *owner, quint16 listenPort)
        : q(owner), port(listenPort)
    {}

    // ---- Sending (the send mutex is held by the caller) ----
    [[nodiscard]] bool canSendTo(const PluginCode &entry) const;
    void sendTo(const PluginCode &entry, const QJsonObject &message) const;
    void sendByAction(const QString &action, const QString &context, const QJsonObject &message);
    void sendByRegistration(const QString &uuid, const QJsonObject &message) const;
    void sendToAll(const QJsonObject &message, bool includeInspectors) const;
    static QString currentDeviceUUID();
    static QJsonObject currentDeviceInfo();

    // ---- Receiving ----
    void registerSocket(QWebSocket *socket, const QString &event, const QString &uuid);
    [[nodiscard]] bool mayActOnKey(const PluginCode &sender, const QString &context,
                                   const QString &action) const;
    [[nodiscard]] bool mayUseGlobalSettings(const PluginCode &sender, const QString &context) const;
    void refuse(const PluginCode &sender, const QString &event, const QString &context);
    void handleSendToDevice(const PluginCode &sender, const QJsonObject &payload);
    void handleOpenUrl(const QString &url);
    [[nodiscard]] QString lampFileInFolder(const PluginCode &sender, const QString &file) const;

    // ---- Connections ----
    void forgetSocket(QWebSocket *socket);
    void closeUnbound(QWebSocket *socket, const char *reason);

    ZRWebSocketServer *q;
    QWebSocketServer *server = nullptr;
    quint16 port;
    bool stopping = false;
    bool sleeping = false;
    // Sockets that have closed while an entry still held them; never written to.
    QList<QWebSocket *> closedSockets;
    // Held by every writer and by the disconnection handler for their whole run.
    QMutex sendMutex;
    // Accepted sockets not yet released, and those among them that have not registered.
    QSet<QWebSocket *> sockets;
    QSet<QWebSocket *> unbound;
    // Key context -> action UUID, as the writers addressed plugins by action.
    QHash<QString, QString> keyContexts;

    LogThrottle originWarnings{Timings::PluginWarnings};
    LogThrottle capacityWarnings{Timings::PluginWarnings};
    LogThrottle refusalWarnings{Timings::PluginWarnings};
};
