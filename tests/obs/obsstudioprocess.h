#pragma once

// Debian's OBS Studio started headless for a test: a throw-away HOME whose
// global.ini enables the WebSocket server on a port of its own with a password,
// software GL, no Qt settings of the test, on DISPLAY or an Xvfb of its own.
#include "testmain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

namespace ObsTest {

inline const QString kPassword = QStringLiteral("corvalinth-obs-test");

// One OBS Studio process, ended by its process id.
class ObsStudio
{
public:
    ~ObsStudio()
    {
        stop();
        stopXvfb();
    }

    // Starts OBS on a port the system hands out and returns an empty text,
    // or why it failed. OBS cannot listen on port 0, so the port is asked of
    // the system and written into global.ini; when OBS then cannot take it
    // (another process got it in between), OBS is started again on another
    // one. The port taken is port().
    QString start()
    {
        QString failure;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const quint16 candidate = systemPort();
            if (candidate == 0)
                return QStringLiteral("the system handed out no port");
            failure = startOn(candidate);
            if (failure.isEmpty() || failure != kPortTaken)
                return failure;
        }
        return failure;
    }

    // Starts OBS again on the port of the last start (the clients under
    // test know it). While another process holds it, OBS is started again
    // until the port is free or the ceiling is reached.
    QString restart()
    {
        if (m_port == 0)
            return QStringLiteral("OBS was never started");
        QDeadlineTimer deadline(120000);
        QString failure;
        do {
            failure = startOn(m_port);
            if (failure != kPortTaken)
                return failure;
            QTest::qWait(1000);
        } while (!deadline.hasExpired());
        return failure;
    }

    quint16 port() const { return m_port; }

    void stop()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(15000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    // OBS's own log of this run (its standard output is buffered).
    QByteArray log() const
    {
        if (!m_home)
            return QByteArray();
        const QDir logs(m_home->filePath(".config/obs-studio/logs"));
        const QStringList files = logs.entryList({"*.txt"}, QDir::Files, QDir::Time);
        if (files.isEmpty())
            return TestEnv::readFile(m_home->filePath("obs.log"));
        return TestEnv::readFile(logs.filePath(files.first()));
    }
    QString homePath() const { return m_home->path(); }

private:
    static inline const QString kPortTaken =
        QStringLiteral("another process holds the WebSocket port");

    // One start of OBS on the port; kPortTaken when another process holds it.
    QString startOn(quint16 port)
    {
        stop();
        m_port = port;
        if (!m_home) {
            m_home = std::make_unique<QTemporaryDir>();
            // Recordings go to the videos folder of the user.
            QDir(m_home->path()).mkpath("Videos");
        }
        // "FirstRun=true" says the first run is done: no configuration
        // wizard, which would hold every output back while it is open.
        const QString ini = QStringLiteral("[General]\nFirstRun=true\n"
                                           "[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\n"
                                           "ServerPort=%1\nAuthRequired=true\nServerPassword=%2\n"
                                           "AlertsEnabled=false\n")
                                .arg(port)
                                .arg(kPassword);
        if (!TestEnv::writeFile(m_home->filePath(".config/obs-studio/global.ini"), ini.toUtf8()))
            return QStringLiteral("cannot write global.ini");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home->path());
        env.insert("XDG_CONFIG_HOME", m_home->filePath(".config"));
        env.insert("XDG_DATA_HOME", m_home->filePath(".local/share"));
        env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        // Qt settings of this test process are not OBS's.
        for (const QString &name : env.keys()) {
            if (name.startsWith("QT_"))
                env.remove(name);
        }
        env.insert("XDG_CACHE_HOME", m_home->filePath(".cache"));
        if (env.value("DISPLAY").isEmpty()) {
            const QString display = startXvfb();
            if (display.isEmpty())
                return QStringLiteral("no X display and no Xvfb");
            env.insert("DISPLAY", display);
        }
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(env);
        m_process->setWorkingDirectory(m_home->path());
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->setStandardOutputFile(m_home->filePath("obs.log"), QIODevice::Append);
        m_process->setStandardInputFile(QProcess::nullDevice());
        m_process->start(
            QStandardPaths::findExecutable("obs"),
            {"--minimize-to-tray", "--disable-updater", "--disable-shutdown-check", "--multi"});
        if (!m_process->waitForStarted(10000))
            return QStringLiteral("obs did not start");
        // Watched without connecting to the port: a probe would reach
        // whichever process listens there, perhaps another test's server.
        // A loaded machine starts OBS slowly: the ceiling is generous.
        QDeadlineTimer deadline(120000);
        while (!deadline.hasExpired()) {
            if (m_process->state() != QProcess::Running)
                return QStringLiteral("obs ended: ") + QString::fromUtf8(log().right(2000));
            const QSet<quint64> own = socketsOf(m_process->processId());
            bool listening = false;
            bool taken = false;
            for (const LocalSocket &socket : socketsOnPort(port)) {
                if (own.contains(socket.inode))
                    listening = listening || socket.listening;
                else
                    taken = true;
            }
            if (listening)
                return QString();
            if (taken) {
                // Another process has the port (listening, or as the local
                // end of a connection): OBS cannot listen there.
                stop();
                return kPortTaken;
            }
            QTest::qWait(200);
        }
        const QString why = QStringLiteral("the WebSocket port did not open: ") +
                            QString::fromUtf8(log().right(2000));
        stop();
        return why;
    }

    // A port the system hands out for loopback now.
    static quint16 systemPort()
    {
        QTcpServer server;
        return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
    }

    struct LocalSocket
    {
        quint64 inode = 0;
        bool listening = false;
    };

    // The TCP sockets (IPv4 and IPv6) whose local end is the port, from the
    // kernel's tables; sockets without an owner (closing ones) are left out.
    static QList<LocalSocket> socketsOnPort(quint16 port)
    {
        QList<LocalSocket> sockets;
        for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
            const QList<QByteArray> lines =
                TestEnv::readFile(QString::fromLatin1(table)).split('\n');
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
                if (fields.size() < 10)
                    continue;
                const QByteArray local = fields.at(1);
                const qsizetype colon = local.lastIndexOf(':');
                bool ok = false;
                if (colon < 0 || local.mid(colon + 1).toUInt(&ok, 16) != port || !ok)
                    continue;
                const quint64 inode = fields.at(9).toULongLong();
                if (inode != 0)
                    sockets.append({inode, fields.at(3) == "0A"});
            }
        }
        return sockets;
    }

    // The socket inodes among a process's open files.
    static QSet<quint64> socketsOf(qint64 pid)
    {
        QSet<quint64> inodes;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString name = QFileInfo(QFile::symLinkTarget(fds.filePath(fd))).fileName();
            if (name.startsWith(QLatin1String("socket:[")))
                inodes.insert(name.mid(8, name.size() - 9).toULongLong());
        }
        return inodes;
    }

    QString startXvfb()
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            return QString();
        m_xvfb = std::make_unique<QProcess>();
        m_xvfb->start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        if (!m_xvfb->waitForStarted(5000))
            return QString();
        QDeadlineTimer deadline(15000);
        while (!m_xvfb->canReadLine() && !deadline.hasExpired())
            m_xvfb->waitForReadyRead(200);
        const QByteArray number = m_xvfb->readLine().trimmed();
        return number.isEmpty() ? QString() : QStringLiteral(":") + QString::fromLatin1(number);
    }
    void stopXvfb()
    {
        if (!m_xvfb)
            return;
        m_xvfb->terminate();
        m_xvfb->waitForFinished(5000);
    }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QProcess> m_xvfb;
    quint16 m_port = 0;
};

} // namespace ObsTest
