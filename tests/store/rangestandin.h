/*
 * Serves one in-memory body over HTTP on loopback and breaks a chosen rule while doing so. New
 * connections are wired to onData(), which gathers bytes per socket until a request's header is
 * complete, records it in seen and hands it to answer(), where good and faulty replies alike are
 * built. The current fault is looked up for each request, so a test may change it between
 * downloads. Replies go out when the owner's thread runs its event loop, so a client in the same
 * thread must not block it.
 */
#pragma once

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

// A small HTTP/1.1 server on loopback serving one body with byte ranges, and
// breaking the rules on request: ignoring Range, failing one range, dropping
// the connection half-way, answering a range short, leaving out
// Content-Length, or going silent with the connection held open (the probe
// unanswered, or half of one range or of the whole body sent). Every request's
// method and Range header are recorded.
class RangeStandIn : public QTcpServer
{
    Q_OBJECT

public:
    // The two SecondPart faults compare a range's start with size / 8, so they strike only a
    // client that splits the body into 8 parts. StallProbe touches HEAD alone, ShortPart just
    // ranged GETs, while DropHalfway and StallBody hit plain and ranged GETs.
    enum Fault {
        None,
        IgnoreRange,
        FailSecondPart,
        DropHalfway,
        ShortPart,
        NoContentLength,
        WrongContentRange,
        RedirectTo,
        StallProbe,
        StallSecondPart,
        StallBody
    };
    struct Seen
    {
        QByteArray method;
        QByteArray path;
        QByteArray range;
    };

    explicit RangeStandIn(QByteArray body, QObject *parent = nullptr)
        : QTcpServer(parent), m_body(std::move(body))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // Port 0 lets the system choose, so url() is right only after this has succeeded.
    bool start() { return listen(QHostAddress::LocalHost, 0); }
    QString url(const QString &path = QStringLiteral("/file.bin")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
    void setFault(Fault fault) { m_fault = fault; }
    void setRedirectTarget(const QByteArray &target) { m_redirect = target; }
    QList<Seen> seen;

private:
    void onData(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        Seen request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        // Header names are matched in lower case; mid(6) cuts the six characters of name and
        // colon, so "Range: bytes=0-124" is kept as "bytes=0-124".
        for (const QByteArray &line : lines)
            if (line.toLower().startsWith("range:"))
                request.range = line.mid(6).trimmed();
        // Recorded before the reply, so requests that are failed or left hanging count too.
        seen.append(request);
        answer(socket, request);
    }

    void answer(QTcpSocket *socket, const Seen &request)
    {
        const bool head = request.method == "HEAD";
        if (m_fault == StallProbe && head)
            return;
        if (m_fault == RedirectTo && request.path == "/redirect") {
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + m_redirect +
                          "\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        QByteArray headers = "Accept-Ranges: bytes\r\n";
        QByteArray status = "200 OK";
        QByteArray body = m_body;
        static const QRegularExpression rx(QStringLiteral("bytes=(\\d+)-(\\d+)"));
        const QRegularExpressionMatch match = rx.match(QString::fromLatin1(request.range));
        if (match.hasMatch() && m_fault != IgnoreRange) {
            const qint64 from = match.captured(1).toLongLong();
            // The end is cut to the last byte: bytes=875-2000 of a 1003-byte body gives to = 1002
            // and 128 bytes.
            const qint64 to = qMin<qint64>(match.captured(2).toLongLong(), m_body.size() - 1);
            // from > 0 keeps the first part out when the body is under 8 bytes and size / 8 is 0.
            if (m_fault == FailSecondPart && from > 0 && from == rangeStartOfSecondPart()) {
                socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            status = "206 Partial Content";
            body = m_body.mid(from, to - from + 1);
            const qint64 shownFrom = m_fault == WrongContentRange ? from + 1 : from;
            headers += "Content-Range: bytes " + QByteArray::number(shownFrom) + "-" +
                       QByteArray::number(to) + "/" + QByteArray::number(m_body.size()) + "\r\n";
        }
        // Without a length, closing the connection is the sole mark of the body's end, hence the
        // disconnects below.
        const bool noLength = m_fault == NoContentLength;
        if (!noLength)
            headers += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        else
            headers += "Connection: close\r\n";
        socket->write("HTTP/1.1 " + status + "\r\n" + headers + "\r\n");
        if (head) {
            if (noLength)
                socket->disconnectFromHost();
            return;
        }
        // The header has already promised the full length, so the client is left waiting for the
        // other half on an open connection.
        const bool stalls =
            m_fault == StallBody || (m_fault == StallSecondPart && match.hasMatch() &&
                                     match.captured(1).toLongLong() == rangeStartOfSecondPart());
        if (stalls) {
            socket->write(body.left(body.size() / 2));
            return;
        }
        // Same half as a stall, but the close lets the client notice: 62 of the 125 bytes of
        // bytes=0-124.
        if (m_fault == DropHalfway || (m_fault == ShortPart && match.hasMatch())) {
            socket->write(body.left(body.size() / 2));
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        socket->write(body);
        if (noLength)
            socket->disconnectFromHost();
    }

    // With 8 parts, the second part starts at size / 8.
    qint64 rangeStartOfSecondPart() const { return m_body.size() / 8; }

    QByteArray m_body;
    Fault m_fault = None;
    QByteArray m_redirect;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
