#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Debian's nginx in the foreground on a loopback port, serving one folder,
// with a configuration of its own in a temporary folder. With a certificate
// and key it serves https. The port is the system's choice and stays taken:
// the listening socket is made here and handed to nginx, which takes over
// the sockets named in its NGINX environment variable.
class NginxServer
{
public:
    ~NginxServer() { stop(); }

    static bool available() { return !program().isEmpty(); }

    bool start(const QString &root, const QString &certificate = QString(),
               const QString &key = QString())
    {
        if (!m_dir.isValid() || program().isEmpty())
            return false;
        if (!listenOnLoopback())
            return false;
        const QString prefix = m_dir.path();
        QDir().mkpath(prefix + QStringLiteral("/logs"));
        const bool tls = !certificate.isEmpty();
        // The workers read the test's private folders: as root they run as root.
        QByteArray conf = QByteArray(::geteuid() == 0 ? "user root;\n" : "") +
                          "worker_processes 1;\n"
                          "error_log " +
                          (prefix + QStringLiteral("/logs/error.log")).toUtf8() +
                          ";\n"
                          "pid " +
                          (prefix + QStringLiteral("/nginx.pid")).toUtf8() +
                          ";\n"
                          "events { worker_connections 64; }\n"
                          "http {\n"
                          " access_log off;\n"
                          " client_body_temp_path " +
                          prefix.toUtf8() + "/body;\n proxy_temp_path " + prefix.toUtf8() +
                          "/proxy;\n fastcgi_temp_path " + prefix.toUtf8() +
                          "/fastcgi;\n uwsgi_temp_path " + prefix.toUtf8() +
                          "/uwsgi;\n scgi_temp_path " + prefix.toUtf8() +
                          "/scgi;\n"
                          " types { text/html html; application/json json; "
                          "application/zip zip; }\n"
                          " default_type application/octet-stream;\n"
                          " sendfile on;\n"
                          " server {\n  listen 127.0.0.1:" +
                          QByteArray::number(m_port) + (tls ? " ssl" : "") + ";\n";
        if (tls)
            conf += "  ssl_certificate " + certificate.toUtf8() + ";\n  ssl_certificate_key " +
                    key.toUtf8() + ";\n";
        conf += "  root " + root.toUtf8() + ";\n" + m_extra + " }\n}\n";
        QFile file(prefix + QStringLiteral("/nginx.conf"));
        if (!file.open(QIODevice::WriteOnly) || file.write(conf) != conf.size())
            return false;
        file.close();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NGINX"), QStringLiteral("%1;").arg(m_listener));
        m_process.setProcessEnvironment(environment);
        m_process.start(program(),
                        {QStringLiteral("-g"), QStringLiteral("daemon off;"), QStringLiteral("-p"),
                         prefix, QStringLiteral("-c"), file.fileName()});
        if (!m_process.waitForStarted(10000))
            return false;
        // The socket listens from the start: a request waits in its queue until
        // nginx has taken the socket over and answers.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (!socket.waitForConnected(30000))
            return false;
        socket.write("HEAD / HTTP/1.0\r\n\r\n");
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000 && m_process.state() == QProcess::Running) {
            if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(100))
                return true;
            if (socket.state() != QAbstractSocket::ConnectedState)
                return true; // answered and closed
        }
        return false;
    }

    // Extra lines inside the server block (before start).
    void setServerLines(const QByteArray &lines) { m_extra = lines; }

    void stop()
    {
        if (m_listener >= 0) {
            ::close(m_listener);
            m_listener = -1;
        }
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    quint16 port() const { return m_port; }
    QString baseUrl(bool tls = false) const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_port);
    }

private:
    // A listening socket on 127.0.0.1 at a port the system picks, left open
    // across exec for nginx.
    bool listenOnLoopback()
    {
        if (m_listener >= 0)
            return true;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd, 511) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            ::close(fd);
            return false;
        }
        m_listener = fd;
        m_port = ntohs(address.sin_port);
        return true;
    }

    static QString program()
    {
        QString found = QStandardPaths::findExecutable(QStringLiteral("nginx"));
        if (found.isEmpty())
            found = QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                                   {QStringLiteral("/usr/sbin")});
        return found;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_extra;
    quint16 m_port = 0;
    int m_listener = -1;
};
