#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest/QtTest>

#include <memory>
#include <vector>

// Real WebSocket connections over the loopback interface: each connect() opens
// a client and hands back the server side of the connection, the kind of
// socket the plugin server keeps in the running-plugin table.
class LoopbackSockets
{
public:
    LoopbackSockets() : m_server(QStringLiteral("catalogue-test"), QWebSocketServer::NonSecureMode)
    {
        m_listening = m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return m_listening; }

    // The server side of a new connection; null when none came within the limit.
    QWebSocket *connect()
    {
        auto client = std::make_unique<QWebSocket>();
        client->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort())));
        if (!QTest::qWaitFor([this] { return m_server.hasPendingConnections(); }, 20000))
            return nullptr;
        QWebSocket *accepted = m_server.nextPendingConnection();
        accepted->setParent(&m_server);
        if (!QTest::qWaitFor(
                [&client] { return client->state() == QAbstractSocket::ConnectedState; }, 20000))
            return nullptr;
        m_clients.push_back({QPointer<QWebSocket>(accepted), std::move(client)});
        return accepted;
    }

    // Closes the client end of a connection and waits until the server side
    // sees it closed.
    bool closeClientOf(QWebSocket *accepted)
    {
        for (auto &pair : m_clients) {
            if (pair.first.data() != accepted)
                continue;
            pair.second->close();
            return QTest::qWaitFor(
                [&pair] {
                    return !pair.first || pair.first->state() == QAbstractSocket::UnconnectedState;
                },
                20000);
        }
        return false;
    }

private:
    QWebSocketServer m_server;
    bool m_listening = false;
    std::vector<std::pair<QPointer<QWebSocket>, std::unique_ptr<QWebSocket>>> m_clients;
};
