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

#include <unistd.h>

// Debian's nginx in the foreground on a free loopback port, serving one
// folder, with a configuration of its own in a temporary folder. With a
// certificate and key it serves https.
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
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return false;
            m_port = probe.serverPort();
        }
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
        m_process.start(program(),
                        {QStringLiteral("-g"), QStringLiteral("daemon off;"), QStringLiteral("-p"),
                         prefix, QStringLiteral("-c"), file.fileName()});
        if (!m_process.waitForStarted(10000))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 15000 && m_process.state() == QProcess::Running) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(500))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // Extra lines inside the server block (before start).
    void setServerLines(const QByteArray &lines) { m_extra = lines; }

    void stop()
    {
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
};
