#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// A small obs-websocket 5 server on 127.0.0.1 for tests and benchmarks. It
// greets each client with a Hello carrying the salt and challenge set here,
// closes with 4009 when the Identify's authentication string is wrong, answers
// Identified otherwise, records every request and answers it with the
// responder's response data. It may live on another thread: start() and the
// setters are then called through blocking queued invocations.
class ObsStandIn : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *SentinelId = "sentinel";

    explicit ObsStandIn(QObject *parent = nullptr);
    ~ObsStandIn() override;

    // Listens on a free loopback port; returns it (0 on failure).
    Q_INVOKABLE quint16 start();
    // Serves a connection accepted elsewhere, from its upgrade on (after start()).
    void handleConnection(QTcpSocket *socket);
    quint16 port() const { return m_port; }

    QString password;
    QString salt = QStringLiteral("lM1GncleQOaCu9lT1yeUZhFYnqhsLLP1G5lAGo3ixaI=");
    QString challenge = QStringLiteral("+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY=");
    bool sendAuthentication = true;
    // Off: new clients get no Hello, or no answer to their Identify (a server
    // that upgraded the connection and then hangs).
    bool greet = true;
    bool answerIdentify = true;
    // Response data per request ("d" of the request); null: no reply.
    std::function<QJsonObject(const QJsonObject &request)> responder;

    // Every Identify and request received, as its "d" object, with "op" added.
    QList<QJsonObject> received;
    int connectionCount() const { return m_connections; }

    // The expected authentication string, computed here on its own.
    QString expectedAuthentication() const;

public slots:
    void sendText(const QString &text);
    void sendBinary(const QByteArray &bytes);
    void sendEvent(const QString &eventType, const QJsonObject &eventData);
    // A GetInputMute reply under SentinelId: once the client handled it, it
    // handled everything sent before it.
    void sendSentinel(bool inputMuted);
    void closeClients(int closeCode);
    // Drops every client's connection without a close frame (a server killed).
    void abortClients();

signals:
    void clientConnected();
    void identifyReceived(const QJsonObject &identify);
    void requestReceived(const QJsonObject &request);

private:
    void onNewConnection();
    void onText(QWebSocket *socket, const QString &text);

    QWebSocketServer *m_server = nullptr;
    QList<QWebSocket *> m_clients;
    quint16 m_port = 0;
    int m_connections = 0;
};
