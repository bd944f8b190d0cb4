#include "testmain.h"
#include "../usbseam/padsimulatorprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>

namespace {

// An X server of the test's own, on the display number it picks and reports.
class XServer
{
public:
    ~XServer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    bool start()
    {
        process.start(QStandardPaths::findExecutable("Xvfb"),
                      {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        if (!process.waitForStarted(30000))
            return false;
        const QDeadlineTimer deadline(30000);
        while (!process.canReadLine() && !deadline.hasExpired() &&
               process.state() == QProcess::Running)
            process.waitForReadyRead(200);
        const QByteArray number = process.readLine().trimmed();
        if (number.isEmpty())
            return false;
        display = QStringLiteral(":") + QString::fromLatin1(number);
        return true;
    }
    QProcess process;
    QString display;
};

// The program on that display with a HOME and temporary folder of its own,
// on the pad simulator's socket.
class Application
{
public:
    Application(const QString &home, const QString &display, const QString &padSocket)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("WAYLAND_DISPLAY");
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("TMPDIR", home);
        env.insert("CORVALINTH_PAD_SOCKET", padSocket);
        env.insert("CORVALINTH_PLATFORM", "record");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(TestEnv::binaryDir() + "/bin/Corvalinth");
    }
    ~Application()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    QProcess process;
};

// Whether the process has ended, waiting up to the time given for it.
bool ended(QProcess &process, int timeoutMs)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
}

QString lastLogLines(const QString &home)
{
    const QDir logs(home + "/.local/share/Vostrel/Corvalinth/logs");
    const QStringList files = logs.entryList({"log-*.txt"}, QDir::Files, QDir::Time);
    if (files.isEmpty())
        return QString();
    const QStringList lines =
        QString::fromUtf8(TestEnv::readFile(logs.filePath(files.first()))).split("\r\n");
    return lines.mid(qMax(0, int(lines.size()) - 15)).join('\n');
}

} // namespace

// The program losing its display while it drives the pad: the X server ends
// with it (Ctrl+C in the terminal of a manual xvfb-run start reaches both at
// once) or alone. Each time the pad is told to disconnect before the process
// ends, and the process ends without crashing.
class TestDisplayLoss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            QSKIP("needs Xvfb");
    }

    void displayLossReleasesPad_data()
    {
        QTest::addColumn<bool>("interruptApplication");
        QTest::addColumn<int>("runs");
        // Which of the two gets the signal first alternates from run to run.
        QTest::newRow("interrupt to the program and its X server") << true << 10;
        QTest::newRow("X server ends alone") << false << 3;
    }

    void displayLossReleasesPad()
    {
        QFETCH(bool, interruptApplication);
        QFETCH(int, runs);
        QTemporaryDir home;
        PadSimulatorProcess pad;
        QVERIFY(pad.start({"--model", "Q3"}));
        for (int run = 1; run <= runs; ++run) {
            const QByteArray which = "run " + QByteArray::number(run);
            XServer server;
            QVERIFY2(server.start(), which.constData());
            Application app(home.path(), server.display, pad.socketPath());
            QVERIFY2(app.process.waitForStarted(30000), which.constData());
            // The pad opened and the current page's keys sent.
            QVERIFY2(pad.waitForLine("Application opened the pad.", 60000), which.constData());
            QVERIFY2(pad.waitForLine("<- STP (refresh the display)", 60000), which.constData());

            const pid_t application = pid_t(app.process.processId());
            const pid_t display = pid_t(server.process.processId());
            if (!interruptApplication) {
                QCOMPARE(::kill(display, SIGTERM), 0);
            } else if (run % 2 == 1) {
                QCOMPARE(::kill(application, SIGINT), 0);
                QCOMPARE(::kill(display, SIGINT), 0);
            } else {
                QCOMPARE(::kill(display, SIGINT), 0);
                QCOMPARE(::kill(application, SIGINT), 0);
            }
            const bool released = pad.waitForLine("<- CLE (disconnect)", 30000);
            QVERIFY2(ended(app.process, 30000), which.constData());
            const QByteArray output = app.process.readAll();
            QVERIFY2(released, (which + ": the pad was not told to disconnect\n" + output + '\n' +
                                lastLogLines(home.path()).toUtf8())
                                   .constData());
            QVERIFY2(app.process.exitStatus() == QProcess::NormalExit,
                     (which + ": crashed\n" + output).constData());
            // 0 when the request to end ran the shut-down, 1 when the display
            // went first (the X11 platform's status).
            QVERIFY2(
                app.process.exitCode() == 0 || app.process.exitCode() == 1,
                (which + ": status " + QByteArray::number(app.process.exitCode()) + '\n' + output)
                    .constData());
            QVERIFY2(pad.waitForLine("Application disconnected.", 30000), which.constData());
            QVERIFY2(ended(server.process, 30000), which.constData());
        }
    }
};

CORVALINTH_TEST_MAIN(TestDisplayLoss)
#include "tst_displayloss.moc"
