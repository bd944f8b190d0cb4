#pragma once

#include "utilities/logthrottle.h"
#include "zrpluginmanager/plugincode.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QString>

class QTimer;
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
    // Connections of one peer (one Origin: none for native plugins, "null"
    // for local pages and sandboxed frames alike) that wait for their
    // registration with the full time (Timings::PluginRegister). A newcomer
    // beyond them is still served, but has Timings::PluginRegisterCrowded to
    // register and is closed at its first other message: a plugin or page
    // that proves itself with an issued UUID is never refused for lack of room.
    static constexpr int MaxWaitingPerPeer = 64;
    // All waiting connections; beyond this the oldest waiting one is closed
    // to make room for the newcomer. Far below the usual desktop limit of
    // open files (1,024), which plugin programs, their pipes and the web
    // engine share with these connections. A connection held by a plugin
    // program or page the application started, and that has yet to
    // register, is never closed to make room: it waits outside this count,
    // with the full time (Timings::PluginRegister) to register.
    static constexpr int MaxWaiting = 128;
    // How many times a taken port is followed by a random one at once.
    static constexpr int ListenAttempts = 16;
    // What may wait to be sent to one peer; a peer that falls this far behind
    // (it stopped reading) loses its connection, and the supervision starts
    // the plugin again.
    static constexpr qint64 MaxQueuedBytes = 32 * 1024 * 1024;
    // A peer with more than this waiting to be sent to it is far behind: what
    // it sends is not read any more, and its connection is dropped.
    static constexpr qint64 MaxBacklogToRead = 4 * 1024 * 1024;
    // Applications one plugin may have watched.
    static constexpr int MaxWatchedApplications = 64;

    ZRWebSocketServerPrivate(ZRWebSocketServer *owner, quint16 listenPort)
        : q(owner), port(listenPort)
    {}

    // ---- Sending (the send mutex is held by the caller) ----
    [[nodiscard]] bool canSendTo(const PluginCode &entry) const;
    // How a frame leaves: with the next turn of the event loop, or at once
    // (the events of a pressed key or dial, which the work after the press,
    // such as drawing the key's pressed look, must not hold back).
    enum class Delivery { Queued, AtOnce };
    void sendTo(const PluginCode &entry, const QJsonObject &message,
                Delivery delivery = Delivery::Queued) const;
    // Queues one text frame, or drops the connection of a peer far behind.
    void sendText(const PluginCode &entry, const QString &text,
                  Delivery delivery = Delivery::Queued) const;
    // The peer is never written to or read from again; its connection is
    // aborted on the next turn of the event loop.
    void dropLaggingPeer(const PluginCode &entry) const;
    void sendByAction(const QString &action, const QString &context, const QJsonObject &message,
                      Delivery delivery = Delivery::Queued);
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

    // ---- Messages yield to key presses ----
    // The messages of registered peers are handled for this long per turn
    // of the event loop; beyond it they wait, in order, for a later turn, so
    // that a burst of requests (each answered with up to megabytes) never
    // holds up a key press queued meanwhile. A connection that has not
    // registered is read at once (its registration must not wait behind
    // others while newcomers crowd in).
    static constexpr int MessageTurnMs = 4;
    // What may wait so; beyond it everything waiting is handled at once.
    static constexpr qint64 MaxWaitingMessageChars = 8 * 1024 * 1024;
    struct WaitingMessage
    {
        QPointer<QWebSocket> socket;
        QString message;
    };
    QList<WaitingMessage> waitingMessages;
    qint64 waitingMessageChars = 0;
    QElapsedTimer messageTurn;
    bool messageTurnOpen = false;
    bool messageDrainPosted = false;
    void receive(QWebSocket *socket, const QString &message);
    // Whether this turn's time for messages is spent (opens a turn when none is).
    [[nodiscard]] bool messageTurnSpent();
    void postMessageDrain();
    // Handles waiting messages for a turn's time (all of them with all set).
    void drainMessages(bool all);
    // Handles the waiting messages of a connection that closes, before its
    // closing is handled.
    void handleMessagesOf(QWebSocket *socket);

    // ---- Connections ----
    // A connection waiting for its registration.
    struct Waiting
    {
        // Who holds the other end, looked up once when it matters.
        enum class Holder { Unknown, Application, Other };
        QString peer;
        bool crowded = false;
        quint64 serial = 0;
        Holder holder = Holder::Unknown;
    };
    void addWaiting(QWebSocket *socket, const QString &peer);
    // The socket no longer waits (registered, closed or released).
    void endWaiting(QWebSocket *socket);
    void forgetSocket(QWebSocket *socket);
    void closeUnbound(QWebSocket *socket, const char *reason);
    [[nodiscard]] bool isCrowded(QWebSocket *socket) const;
    // Whether a waiting connection is held by a plugin program or page the
    // application started and that has not registered yet (looked up once
    // per connection, and only while such a plugin or page exists).
    [[nodiscard]] bool isHeldByApplication(QWebSocket *socket);
    // The registration deadline of a waiting connection has passed.
    void onRegistrationDeadline(QWebSocket *socket, QTimer *deadline);
    // A line about a connection that has not registered: outside input can
    // repeat it at will, so it is written at most once per period.
    [[nodiscard]] bool allowUnboundLine() { return unboundLines.allow(); }

    ZRWebSocketServer *q;
    QWebSocketServer *server = nullptr;
    quint16 port;
    bool stopping = false;
    bool sleeping = false;
    // Sockets that have closed while an entry still held them; never written to.
    QList<QWebSocket *> closedSockets;
    // Sockets of peers that fell behind: never written to again, aborted on
    // the next turn of the event loop (after the writer's send mutex is released).
    mutable QSet<QWebSocket *> droppedSockets;
    mutable LogThrottle backlogWarnings{Timings::PluginWarnings};
    // Held by every writer and by the disconnection handler for their whole run.
    QMutex sendMutex;
    // Accepted sockets not yet released, and those among them that have not registered.
    QSet<QWebSocket *> sockets;
    QHash<QWebSocket *, Waiting> unbound;
    QHash<QString, int> waitingPerPeer;
    quint64 nextWaitingSerial = 0;
    // Waiting connections held by the application's plugins (not counted
    // against MaxWaiting).
    int applicationWaiting = 0;
    // The sockets held by what the application started and awaits, as read
    // last: good for every connection that came before it was read (its
    // peer's socket existed by then), for the same plugins and pages.
    struct ApplicationSockets
    {
        QList<qint64> programs;
        bool pages = false;
        // Connections with a serial below this came before the reading.
        quint64 readBefore = 0;
        QSet<quint64> sockets;
    };
    ApplicationSockets applicationSockets;
    // Key context -> action UUID, as the writers addressed plugins by action.
    QHash<QString, QString> keyContexts;

    LogThrottle originWarnings{Timings::PluginWarnings};
    LogThrottle capacityWarnings{Timings::PluginWarnings};
    LogThrottle acceptWarnings{Timings::PluginWarnings};
    LogThrottle refusalWarnings{Timings::PluginWarnings};
    // Lines about connections that have not registered (closing, refused
    // registrations of each kind), which outside input can repeat at will.
    LogThrottle unboundLines{Timings::PluginWarnings};
    LogThrottle notIssuedWarnings{Timings::PluginWarnings};
    LogThrottle alreadyBoundWarnings{Timings::PluginWarnings};
    LogThrottle repeatedRegistrationWarnings{Timings::PluginWarnings};
};
