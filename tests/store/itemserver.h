/*
 * A small HTTP server for download tests, where the path alone decides how a request is answered.
 * Tests call listen(), register items with setItem() and give the address from url() to the
 * client. Each connection collects its request until the header is complete, then serve() looks up
 * the path and plays out the item's mode. Everything runs on the event loop of the server's
 * thread, so that loop has to turn while a client waits.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

// Serves store items on 127.0.0.1 (a free port), each path with the way its
// server behaves: whole, or stalling, dropping or streaming without end
// after the first half of the file, or redirecting.
class ItemServer : public QObject
{
public:
    enum class Mode { Whole, Stall, Drop, Endless, Redirect, Missing };

    // address: another loopback address stands for another computer.
    bool listen(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] { acceptAll(); });
        // Port 0 lets the system choose a free one. url() reads it back, so it is useful only
        // after this has succeeded.
        return m_server.listen(address, 0);
    }
    QString url(const QString &path) const
    {
        // QUrl puts an IPv6 address in brackets.
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(m_server.serverAddress().toString());
        url.setPort(m_server.serverPort());
        url.setPath(path);
        return url.toString();
    }
    // location: the redirect's target for Mode::Redirect.
    void setItem(const QByteArray &path, const QByteArray &body, Mode mode,
                 const QByteArray &location = QByteArray())
    {
        // Setting a path again replaces its item, so a test can change the behaviour between two
        // requests. The path must be written as it stands in the request line, percent-encoding
        // and query included.
        m_items.insert(path, Item{body, mode, location});
    }
    // Counts requests answered with 404 too; a path nobody asked for gives 0.
    int requestCount(const QByteArray &path) const { return m_requests.value(path); }
    // Bytes of body written to every connection together.
    qint64 bodyBytesSent() const { return m_bodyBytes; }

private:
    struct Item
    {
        QByteArray body;
        Mode mode = Mode::Whole;
        QByteArray location;
    };

    void acceptAll()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // A request may arrive in pieces. The buffer is shared with the lambda and lives as
            // long as the connection's handler.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // The blank line ends the request header. Until it is there, wait for more data.
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                // "GET /a.zip HTTP/1.1" split at the spaces gives "/a.zip" as its second part. A
                // line without a space gives an empty path.
                const QByteArray path = buffer->left(buffer->indexOf('\n')).split(' ').value(1);
                buffer->clear();
                serve(socket, path);
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void serve(QTcpSocket *socket, const QByteArray &path)
    {
        ++m_requests[path];
        const auto found = m_items.constFind(path);
        // An unregistered path is answered like one set to Missing.
        if (found == m_items.constEnd() || found->mode == Mode::Missing) {
            socket->write(
                "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const Item item = found.value();
        // Rounded down: a body of 5 bytes gives 2.
        const QByteArray half = item.body.left(item.body.size() / 2);
        switch (item.mode) {
        case Mode::Whole:
            socket->write(header(item.body.size()) + item.body);
            m_bodyBytes += item.body.size();
            // Closes only after the waiting data has been written, so the client gets the whole
            // body.
            socket->disconnectFromHost();
            break;
        case Mode::Stall:
            // The header promises the full length, but half of it comes and the connection stays
            // open. The client has to give up by itself.
            socket->write(header(item.body.size()) + half);
            m_bodyBytes += half.size();
            break;
        case Mode::Drop:
            socket->write(header(item.body.size()) + half);
            m_bodyBytes += half.size();
            socket->flush();
            // abort() discards what is still unsent, hence the flush and the pause before it. With
            // the socket as context, the call is dropped if the socket is deleted sooner.
            QTimer::singleShot(100, socket, [socket] { socket->abort(); });
            break;
        case Mode::Endless: {
            // No length: the body ends only when the client goes.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\n"
                          "Connection: close\r\n\r\n");
            // A child of the socket, so the stream stops when the disconnected socket is deleted.
            auto *pump = new QTimer(socket);
            pump->setInterval(5);
            const QByteArray chunk(64 * 1024, 'z');
            connect(pump, &QTimer::timeout, socket, [this, socket, chunk] {
                // Keeps a slow client from filling memory: a new chunk is added only while less
                // than 1 MiB waits, so the backlog stays below 1 MiB plus 64 KiB.
                if (socket->bytesToWrite() < 1024 * 1024) {
                    socket->write(chunk);
                    m_bodyBytes += chunk.size();
                }
            });
            pump->start();
            break;
        }
        case Mode::Redirect:
            // Readable by any page, so that a page follows it.
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + item.location +
                          "\r\nAccess-Control-Allow-Origin: *\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n");
            socket->disconnectFromHost();
            break;
        // Already answered before the switch; listed so that the switch names every mode.
        case Mode::Missing:
            break;
        }
    }

    static QByteArray header(qint64 length)
    {
        // Any page may read it, the store's local page included.
        return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
               "Access-Control-Allow-Origin: *\r\nContent-Length: " +
               QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
    }

    QTcpServer m_server;
    QHash<QByteArray, Item> m_items;
    QHash<QByteArray, int> m_requests;
    // Counted when handed to the socket, so it can run ahead of what the client has received.
    qint64 m_bodyBytes = 0;
};
