/*
 * Receives the browser's redirect at the end of a login on a small local HTTP server. Each
 * connection gets a timer; its request is read, answered with a page or "not found", and searched
 * for query parameters. Parameters with the right state close the server and are handed on through
 * verificationReceived, while a wrong state, too many requests without parameters or a silent
 * connection closes it as failed. Closing always goes through closeServer(), which reports it once
 * for each period of listening.
 */
#include "o2replyserver.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {
// Set on a connection once it has sent something.
constexpr char kDelivered[] = "corvalinthDelivered";
} // namespace

O2ReplyServer::O2ReplyServer(QObject *parent) : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, &O2ReplyServer::onIncomingConnection);
}

void O2ReplyServer::onIncomingConnection()
{
    QTcpSocket *socket = nextPendingConnection();
    if (!socket)
        return;
    connect(socket, &QTcpSocket::readyRead, this, &O2ReplyServer::onBytesReady,
            Qt::UniqueConnection);
    // The timer below is a child of the socket and goes with it.
    connect(socket, &QTcpSocket::disconnected, socket, &QTcpSocket::deleteLater);

    // The timer runs from the moment the connection is accepted: a connection
    // that never says anything is dropped (the login goes on), one that asked
    // without parameters and fell silent ends the login.
    auto *timer = new QTimer(socket);
    // closeServer() finds the timer by this name, so both places must agree.
    timer->setObjectName(QStringLiteral("timeoutTimer"));
    timer->setSingleShot(true);
    timer->setInterval(m_timeout * 1000);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        auto *connection = qobject_cast<QTcpSocket *>(timer->parent());
        // Another connection may have ended the login in the meantime; then there is nothing left
        // to close.
        if (!isListening() || !connection)
            return;
        if (!connection->property(kDelivered).toBool()) {
            qWarning() << "O2ReplyServer: dropping a connection that sent nothing";
            connection->abort();
            connection->deleteLater();
            return;
        }
        qWarning() << "O2ReplyServer::closeServer: Closing due to timeout";
        closeServer(connection, false);
    });
    // New data restarts the full waiting time.
    connect(socket, &QTcpSocket::readyRead, timer, qOverload<>(&QTimer::start));
    timer->start();
}

void O2ReplyServer::onBytesReady()
{
    if (!isListening())
        return;
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket) {
        qWarning() << "O2ReplyServer::onBytesReady: No socket available";
        return;
    }
    socket->setProperty(kDelivered, true);
    QByteArray data = socket->readAll();
    const bool expected = isExpectedPath(data);
    // A request for another path yields no parameters and so counts as a try further down.
    const QMap<QString, QString> parameters =
        expected ? parseQueryParams(&data) : QMap<QString, QString>();
    // Not the answer to our request, or the provider's refusal: the browser
    // is told that the login did not go through.
    const bool foreign = !parameters.isEmpty() && !m_uniqueState.isEmpty() &&
                         parameters.value(QStringLiteral("state")) != m_uniqueState;
    const bool refused = foreign || parameters.contains(QStringLiteral("error"));
    QByteArray reply;
    if (expected) {
        const QByteArray &page = refused ? m_failureReplyContent : m_replyContent;
        reply.append("HTTP/1.0 200 OK \r\n");
        reply.append("Content-Type: text/html; charset=\"utf-8\"\r\n");
        // The length counts the page's bytes, not its characters.
        reply.append(QStringLiteral("Content-Length: %1\r\n\r\n").arg(page.size()).toLatin1());
        reply.append(page);
    } else {
        reply.append("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }
    socket->write(reply);

    if (!parameters.isEmpty()) {
        if (foreign) {
            // The login ends as failed (never a silent wait), and nothing is
            // handed on.
            qWarning() << "O2ReplyServer::onBytesReady: the redirect does not carry the "
                          "expected state";
            closeServer(socket, false);
            return;
        }
        // The server stops listening before the parameters go out, so receivers get
        // serverClosed(true) first. A refusal with the right state is handed on as well: the
        // receiver must look for "error" itself.
        closeServer(socket, true);
        emit verificationReceived(parameters);
        return;
    }
    // The count runs across connections. With a maximum of 2, the first two requests without
    // parameters are let pass and the third closes the server.
    if (m_tries < m_maxtries) {
        ++m_tries;
        return;
    }
    m_tries = 0;
    qWarning() << "O2ReplyServer::onBytesReady: No query params found, maximum callbacks "
                  "received";
    closeServer(socket, false);
}

// Cuts the target out of the request line: "GET /cb?code=x HTTP/1.1" leaves "/cb?code=x". The host
// put in front only makes it a complete address that QUrl can take apart.
QUrl O2ReplyServer::requestUrl(const QByteArray &data)
{
    QString line = QString::fromUtf8(data).split(QStringLiteral("\r\n")).first();
    line.remove(QStringLiteral("GET "));
    line.remove(QStringLiteral("HTTP/1.1"));
    line.remove(QStringLiteral("\r\n"));
    return QUrl(QStringLiteral("http://localhost") + line.trimmed(), QUrl::TolerantMode);
}

bool O2ReplyServer::isExpectedPath(const QByteArray &data) const
{
    // Only the redirect path is answered (a browser also asks for
    // "/favicon.ico" and the like, which get "not found").
    return m_expectedPath.isEmpty() || requestUrl(data).path() == m_expectedPath;
}

QMap<QString, QString> O2ReplyServer::parseQueryParams(QByteArray *data)
{
    const QUrl url = requestUrl(*data);
    QMap<QString, QString> parameters;
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::PrettyDecoded);
    for (const auto &item : items) {
        const QString key = QUrl::fromPercentEncoding(item.first.trimmed().toLatin1());
        const QString value = QUrl::fromPercentEncoding(item.second.trimmed().toLatin1());
        // If a key occurs twice, the last value wins.
        parameters.insert(key, value);
    }
    return parameters;
}

// Ends the login's listening. Without a socket, the connection is looked up through the timer
// whose signal led here, if there is one.
void O2ReplyServer::closeServer(QTcpSocket *socket, bool hasparameters)
{
    // A second call does nothing, so serverClosed is not emitted again.
    if (!isListening())
        return;
    if (!socket) {
        auto *timer = qobject_cast<QTimer *>(sender());
        if (timer) {
            qWarning() << "O2ReplyServer::closeServer: Closing due to timeout";
            timer->stop();
            socket = qobject_cast<QTcpSocket *>(timer->parent());
        }
    }
    if (socket) {
        if (auto *timer = socket->findChild<QTimer *>(QStringLiteral("timeoutTimer")))
            timer->stop();
        // Unlike abort(), this lets the written page go out before the connection closes.
        socket->disconnectFromHost();
    }
    // Closed before the signal, so a receiver already finds the server no longer listening.
    close();
    emit serverClosed(hasparameters);
}
