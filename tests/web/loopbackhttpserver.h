/*
 * Accepts connections, gathers each one's bytes in a buffer of its own, and turns every complete
 * request into a record and, unless silent, an answer. All of it is driven by socket signals, so
 * an event loop must run while a client waits. Call listen() before url(), which needs the port.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

// A small HTTP/1.1 server on 127.0.0.1 (random port) for the web helper tests.
// It records every request and answers from a table of routes; unknown paths
// get 404. With setSilent(true) it reads requests and never answers.
class LoopbackHttpServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;                     // path and query as sent
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    struct Response
    {
        QByteArray contentType;
        QByteArray body;
        int status = 200;
    };

    bool listen()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { acceptAll(); });
        // Port 0 lets the system choose a free one, so tests running in parallel do not collide.
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString &target) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(target);
    }
    void setRoute(const QByteArray &path, const Response &response)
    {
        m_routes.insert(path, response);
    }
    void setSilent(bool silent) { m_silent = silent; }

    QList<Request> requests() const { return m_requests; }
    int requestCount(const QByteArray &path) const
    {
        // The query is cut off before comparing, so a request for "/icon.png?v=1" counts for
        // "/icon.png".
        int count = 0;
        for (const Request &request : m_requests)
            count += request.target.split('?').first() == path ? 1 : 0;
        return count;
    }
    int connections() const { return m_connections; }
    int closedConnections() const { return m_closed; }

private:
    void acceptAll()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            // Shared with the readyRead slot and freed with it; a request may arrive in several
            // pieces, which have to be kept between reads.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                serve(socket, *buffer);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                ++m_closed;
                // Deleted later because the socket is still emitting its own signal here.
                socket->deleteLater();
            });
        }
    }

    // Takes every complete request off the front of the buffer.
    void serve(QTcpSocket *socket, QByteArray &buffer)
    {
        // Loops because one read may hold several requests; it returns when the headers or the
        // body are still incomplete, leaving the rest for the next read.
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // removes.
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            Request request;
            const QList<QByteArray> first = lines.first().trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            // The 4 is the blank line's "\r\n\r\n": with end = 100 and a body of 20 bytes, 124
            // bytes must be there.
            if (buffer.size() < end + 4 + length)
                return;
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            m_requests.append(request);
            // A silent server still records the request, and the connection stays open.
            if (m_silent)
                continue;

            const QByteArray path = request.target.split('?').first();
            Response response = m_routes.value(path, Response{"text/plain", "not here", 404});
            // Every status other than 200 gets the reason "Not Found".
            QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) +
                                (response.status == 200 ? " OK" : " Not Found") + "\r\n";
            answer += "Content-Type: " + response.contentType + "\r\n";
            answer += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            // Keeps the client from caching, so a repeated fetch reaches the server and is
            // counted.
            answer += "Cache-Control: no-store\r\n\r\n";
            answer += response.body;
            socket->write(answer);
        }
    }

    QTcpServer m_server;
    QHash<QByteArray, Response> m_routes;
    QList<Request> m_requests;
    bool m_silent = false;
    int m_connections = 0;
    int m_closed = 0;
};
