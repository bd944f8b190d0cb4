#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

class QWebSocket;
class ZRWebSocketServerPrivate;

// The one local WebSocket endpoint of plugins and property-inspector pages:
// plain WebSocket on 127.0.0.1, port 18618 or, when that cannot be taken, a
// random port tried again every half second. A connection is served only after
// it registered under a registration UUID the plugin manager handed out; the
// binding lives in the plugin manager's running-plugin table.
//
// Every writer builds one compact JSON object and sends it as one text frame to
// the socket of its target: the plugin that declares the action ("by action"),
// one registration ("by registration") or every registered entry ("to all").
// A target whose socket is missing or closed gets nothing, silently.
//
// What a peer sends acts only for the peer itself: a plugin only on keys whose
// action its own manifest declares, an inspector only on its own key, global
// settings only under the sender's registration. Everything runs on the GUI
// thread; writers are serialised by one non-recursive send mutex and must not
// be called from a handler that runs while a writer holds it.
class ZRWebSocketServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 18618;

    static ZRWebSocketServer *instance();
    static void release();

    // One listen attempt on 127.0.0.1; after a failure a new random port is
    // drawn and tried again later (Timings::PluginListen).
    [[nodiscard]] bool startListen(quint16 port);
    [[nodiscard]] quint16 getServerPort() const;
    [[nodiscard]] bool isListening() const;

    // While sleeping, a closing connection keeps its running-plugin entry (its
    // socket cleared) so that the plugin can register again on wake.
    void setIsSleeping(bool sleeping);
    [[nodiscard]] bool isSleeping() const;

    // Forgets a socket in the list of closed sockets (the running-plugin table
    // calls it when it drops an entry that held a socket).
    void removeWebsocketDisconnection(QWebSocket *socket);
    [[nodiscard]] bool isClosedSocket(QWebSocket *socket) const;
    // Accepted connections not yet released, and those among them that have
    // not registered.
    [[nodiscard]] int connectionCount() const;
    [[nodiscard]] int unboundConnectionCount() const;

    // Tells the server that a key context belongs to an action, for key events
    // sent past the writers (the multi-action executor writes its own frames).
    // The writers that address a plugin by action note their context themselves.
    void noteKeyContext(const QString &context, const QString &action);
    // Sends a frame built elsewhere (the multi-action executor's key events)
    // to the plugin running from the folder, under the writers' rules: its
    // key context is noted, and a plugin far behind loses its connection.
    void sendToPluginFolder(const QString &pluginPath, const QJsonObject &message);

    // ---- Writers: events sent to plugins and inspectors ----
    void keyDown(const QString &action, const QString &context, const QString &controller,
                 const QJsonObject &settings, int column, int row, int state, bool isInMultiAction);
    void keyUp(const QString &action, const QString &context, const QString &controller,
               const QJsonObject &settings, int column, int row, int state, bool isInMultiAction);
    void willAppear(const QString &action, const QString &context, const QJsonObject &settings,
                    int column, int row, int state, bool isInMultiAction);
    void willDisappear(const QString &action, const QString &context, const QJsonObject &settings,
                       int column, int row, int state, bool isInMultiAction);
    void titleParametersDidChange(const QString &action, const QString &context,
                                  const QJsonObject &settings, int column, int row, int state,
                                  const QString &title, const QString &fontFamily, int fontSize,
                                  bool italic, bool bold, bool underline, bool showTitle,
                                  const QString &titleAlignment, const QString &titleColor);
    void dialDown(const QString &action, const QString &context, const QString &controller,
                  const QJsonObject &settings, int column, int row);
    void dialUp(const QString &action, const QString &context, const QString &controller,
                const QJsonObject &settings, int column, int row);
    void dialRotate(const QString &action, const QString &context, const QJsonObject &settings,
                    int column, int row, int ticks, bool pressed);
    void propertyInspectorDidAppear(const QString &action, const QString &context);
    void propertyInspectorDidDisappear(const QString &action, const QString &context);
    // By registration when uuid is not empty (an inspector page), else by action.
    void didReceiveSettings(const QString &uuid, const QString &action, const QString &context,
                            const QJsonObject &settings, int column, int row, int state,
                            bool isInMultiAction);
    void didReceiveGlobalSettings(const QString &uuid, const QJsonObject &settings);
    void deviceDidConnect(const QString &uuid);
    void applicationDidLaunch(const QString &uuid, const QString &application);
    void applicationDidTerminate(const QString &uuid, const QString &application);
    void systemDidWakeUp(const QString &uuid);
    // Forward a message between a plugin and its inspector: the message's JSON
    // object with "context" replaced. Nothing unless all three are non-empty.
    void sendToPlugin(const QString &action, const QString &context, const QString &message);
    void sendToPropertyInspector(const QString &uuid, const QString &context,
                                 const QString &message);
    // "deviceDidConnect", "deviceDidDisconnect" or "systemDidWakeUp" to every
    // registered entry, inspectors included; any other name sends nothing.
    void sendGlobalEvent(const QString &event);
    // To every registered plugin, inspectors left out.
    void deviceDidConnect();
    void deviceDidDisconnect();
    void applicationDidLaunch(const QString &application);
    void applicationDidTerminate(const QString &application);
    void systemDidWakeUp();

signals:
    // For the first three, context is a registration UUID.
    void sigRegisterPlugin(const QString &context);
    void sigRegisterPropertyInspector(const QString &context);
    void sigPropertyInspectorDidDisappear(const QString &context);
    void sigSetTitle(const QString &context, const QString &title, int target, int state);
    void sigSetImage(const QString &context, const QString &image, int target, int state);
    void sigShowAlert(const QString &context);
    void sigShowOk(const QString &context);
    void sigGetSettings(const QString &context);
    void sigSetSettings(QWebSocket *sigSender, const QString &context, const QJsonObject &payload);
    void sigGetGlobalSettings(const QString &context);
    void sigSetGlobalSettings(QWebSocket *sigSender, const QString &context,
                              const QJsonObject &payload);
    void sigSetState(const QString &context, int state);
    void sigSwitchToProfile(const QString &context, const QString &action, const QString &device,
                            const QString &profile);
    void sigSendToPropertyInspector(const QString &context, const QString &message,
                                    const QString &action);
    void sigSendToPlugin(const QString &context, const QString &message, const QString &action,
                         const QJsonObject &payload);
    void sigPrintLog(const QString &message);

private slots:
    void handleNewConnection();
    void onSocketDisconnected();
    void onMessageReceived(const QString &message);

private:
    explicit ZRWebSocketServer(quint16 port, QObject *parent = nullptr);
    ~ZRWebSocketServer() override;
    Q_DISABLE_COPY_MOVE(ZRWebSocketServer)

    // What onMessageReceived does with one message of the socket.
    void handleMessage(QWebSocket *socket, const QString &message);

    friend class ZRWebSocketServerPrivate;
    std::unique_ptr<ZRWebSocketServerPrivate> d;
    static ZRWebSocketServer *instancePointer;
};
