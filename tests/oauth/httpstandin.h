/*
 * Accepts loopback connections, cuts the incoming bytes into HTTP requests and answers them from a
 * replaceable callback. A new connection reaches onConnection, which ties the socket's readyRead
 * to onData; there bytes collect per socket until a request is complete, which is then recorded,
 * passed to the handler, signalled and answered. This runs on the event loop of the object's
 * thread, so a test in the same thread must let the loop turn before it looks at the recorded
 * requests. A key given to useTls switches both new sockets and the scheme of baseUrl.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

// A small HTTP/1.1 server on loopback standing in for a web service: it records
// every request and answers from a handler the test gives it. A handler may
// answer with status 0 to leave the request unanswered (a stalled server).
class HttpStandIn : public QTcpServer
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QByteArray rawTarget;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };
    using Handler = std::function<Response(const Request &)>;

    explicit HttpStandIn(QObject *parent = nullptr) : QTcpServer(parent)
    {
        connect(this, &QTcpServer::newConnection, this, &HttpStandIn::onConnection);
    }

    // Port 0 lets the system pick a free port. baseUrl reads that port back, so it is useful only
    // after this has succeeded.
    bool start() { return listen(QHostAddress::LocalHost, 0); }
    // Serves https with this certificate and key from now on.
    void useTls(const QSslCertificate &certificate, const QSslKey &key)
    {
        m_certificate = certificate;
        m_key = key;
    }
    QUrl baseUrl() const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                        .arg(m_key.isNull() ? QStringLiteral("http") : QStringLiteral("https"))
                        .arg(serverPort()));
    }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    QList<Request> requests;

    QList<Request> requestsTo(const QString &path) const
    {
        QList<Request> list;
        for (const Request &r : requests)
            if (r.path == path)
                list.append(r);
        return list;
    }

signals:
    void requestReceived();

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (m_key.isNull()) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        // The encrypted socket joins the same pending queue as a plain one, so onConnection and
        // onData need no TLS case of their own and read decrypted bytes.
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        socket->startServerEncryption();
        addPendingConnection(socket);
    }

private:
    void onConnection()
    {
        // One newConnection signal may stand for several waiting sockets, hence the loop.
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void onData(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // One read may hold part of a request or several requests. The loop serves the complete
        // ones and leaves the rest in the buffer for the next readyRead.
        for (;;) {
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            Request request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.rawTarget = first.value(1);
            // The target holds only path and query; the made-up host completes it so that QUrl can
            // split it.
            const QUrl url(QStringLiteral("http://x") + QString::fromLatin1(request.rawTarget));
            request.path = url.path();
            request.query = QUrlQuery(url);
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const int colon = line.indexOf(':');
                if (colon > 0)
                    request.headers.insert(line.left(colon).trimmed().toLower(),
                                           line.mid(colon + 1).trimmed());
            }
            // A missing header gives length 0, thus no body. With the blank line at offset 100 and
            // a length of 20, the request is complete at 100 + 4 + 20 = 124 bytes.
            const int length = request.headers.value("content-length").toInt();
            if (buffer.size() < end + 4 + length)
                return;
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            // Recorded before the handler runs, so a request answered with status 0 is in the list
            // too.
            requests.append(request);
            const Response response = m_handler ? m_handler(request) : Response{404, {}, {}};
            emit requestReceived();
            if (response.status == 0)
                continue;
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " " +
                             reason(response.status) + "\r\n";
            if (!response.contentType.isEmpty())
                out += "Content-Type: " + response.contentType + "\r\n";
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            out += "Connection: keep-alive\r\n\r\n" + response.body;
            socket->write(out);
        }
    }

    static QByteArray reason(int status)
    {
        switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        // Other codes, such as 503, still need some text in the status line.
        default:
            return "Status";
        }
    }

    Handler m_handler;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSslCertificate m_certificate;
    QSslKey m_key;
};
