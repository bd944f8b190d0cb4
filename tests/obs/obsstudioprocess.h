#pragma once

// Debian's OBS Studio started headless for a test: a throw-away HOME whose
// global.ini enables the WebSocket server on the given port with a password,
// software GL, no Qt settings of the test, on DISPLAY or an Xvfb of its own.
#include "testmain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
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

    QString start(quint16 port)
    {
        if (!m_home) {
            // "FirstRun=true" says the first run is done: no configuration
            // wizard, which would hold every output back while it is open.
            m_home = std::make_unique<QTemporaryDir>();
            const QString ini =
                QStringLiteral("[General]\nFirstRun=true\n"
                               "[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\n"
                               "ServerPort=%1\nAuthRequired=true\nServerPassword=%2\n"
                               "AlertsEnabled=false\n")
                    .arg(port)
                    .arg(kPassword);
            if (!TestEnv::writeFile(m_home->filePath(".config/obs-studio/global.ini"),
                                    ini.toUtf8()))
                return QStringLiteral("cannot write global.ini");
            // Recordings go to the videos folder of the user.
            QDir(m_home->path()).mkpath("Videos");
        }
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
        QDeadlineTimer deadline(45000);
        while (!deadline.hasExpired()) {
            if (m_process->state() != QProcess::Running)
                return QStringLiteral("obs ended: ") + QString::fromUtf8(log().right(2000));
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(200))
                return QString();
            QTest::qWait(200);
        }
        return QStringLiteral("the WebSocket port did not open: ") +
               QString::fromUtf8(log().right(2000));
    }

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
};

inline quint16 freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

} // namespace ObsTest
