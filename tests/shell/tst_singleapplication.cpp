#include "testmain.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <signal.h>

namespace {

QString probeProgram()
{
    return qEnvironmentVariable("SINGLEAPP_PROBE");
}

// One run of the probe program with its output gathered line by line.
class Probe
{
public:
    Probe(const QString &tmpDir, const QStringList &arguments, const QString &recordFile = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The guard's block and socket live in the temporary folder: each
        // test has a world of its own, whatever else runs beside it.
        env.insert("TMPDIR", tmpDir);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (!recordFile.isEmpty())
            env.insert("PROBE_RECORD", recordFile);
        process.setProcessEnvironment(env);
        process.start(probeProgram(), arguments.first() == "guard"
                                          ? arguments + QStringList{"--stdin-quit"}
                                          : arguments);
    }
    ~Probe()
    {
        if (process.state() != QProcess::NotRunning) {
            // An orderly end first, so the guard leaves no block behind.
            ::kill(pid_t(process.processId()), SIGCONT);
            process.closeWriteChannel();
            if (!process.waitForFinished(10000)) {
                process.kill();
                process.waitForFinished(10000);
            }
        }
    }

    QStringList lines()
    {
        output += QString::fromUtf8(process.readAllStandardOutput());
        return output.split('\n', Qt::SkipEmptyParts);
    }
    QString errors()
    {
        errorOutput += QString::fromUtf8(process.readAllStandardError());
        return errorOutput;
    }
    bool waitForLine(const QString &prefix, int timeout = 20000)
    {
        return QTest::qWaitFor(
            [&] {
                for (const QString &line : lines()) {
                    if (line.startsWith(prefix))
                        return true;
                }
                return false;
            },
            timeout);
    }
    int count(const QString &line) { return int(lines().count(line)); }
    bool waitForExit(int timeout = 20000)
    {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeout);
    }
    QProcess process;

private:
    QString output;
    QString errorOutput;
};

// Whether the process runs (a zombie waiting for its parent does not).
bool processAlive(qint64 pid)
{
    const QByteArray stat = TestEnv::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat == "<missing>")
        return false;
    const int end = stat.lastIndexOf(')');
    return end > 0 && stat.size() > end + 2 && stat.at(end + 2) != 'Z';
}

// The server's socket path: the block name in the probe's temporary folder.
QString serverPath(const QString &tmpDir)
{
    const QStringList entries = QDir(tmpDir).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.size() == 44)
            return tmpDir + '/' + entry;
    }
    return QString();
}

// A folder inside the temporary one whose path is that many characters long.
QString folderOfLength(const QTemporaryDir &tmp, int length)
{
    const int padding = length - int(tmp.path().size()) - 1;
    if (padding < 1)
        return QString();
    const QString folder = tmp.path() + '/' + QString(padding, QLatin1Char('d'));
    return QDir().mkpath(folder) ? folder : QString();
}

QByteArray lengthFrame(qint64 length)
{
    QByteArray frame;
    QDataStream stream(&frame, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << length;
    return frame;
}

// The init message as a later launch writes it, checksum included.
QByteArray buildInitMessage(const QByteArray &name, qint8 type, quint32 instance)
{
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << name << type << instance;
    stream << qChecksum(QByteArrayView(message), Qt::ChecksumIso3309);
    return message;
}

// Writes a frame and waits for one acknowledgement byte (0x0A).
bool confirmed(QLocalSocket &socket, const QByteArray &frame)
{
    socket.write(frame);
    socket.flush();
    if (!socket.waitForReadyRead(10000))
        return false;
    return socket.read(1) == QByteArray("\n");
}

} // namespace

// The single-instance guard between real processes of a small program that
// links it: the primary, later launches, left-over and damaged blocks, and
// the confirmed-message protocol spoken by hand over the local socket.
class TestSingleApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFileInfo(probeProgram()).isExecutable(), "no probe program"); }

    void secondLaunchHandsOverAndEnds_data()
    {
        QTest::addColumn<int>("tmpDirLength"); // 0: the temporary folder as made
        QTest::newRow("usual temporary folder") << 0;
        // Too long for the socket's path inside it to fit a socket address.
        QTest::newRow("temporary folder of 100 characters") << 100;
    }

    // A second launch ends with status 0 and the primary hears of it once
    // per launch; the block stays the primary's.
    void secondLaunchHandsOverAndEnds()
    {
        QFETCH(int, tmpDirLength);
        QTemporaryDir tmp;
        const QString tmpDir = tmpDirLength > 0 ? folderOfLength(tmp, tmpDirLength) : tmp.path();
        QVERIFY(!tmpDir.isEmpty());
        Probe primary(tmpDir, {"guard"});
        QVERIFY(primary.waitForLine("primary "));
        for (int launch = 1; launch <= 2; ++launch) {
            Probe second(tmpDir, {"guard"});
            QVERIFY(second.waitForExit());
            QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.process.exitCode(), 0);
            QVERIFY(second.lines().isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(primary.count("instanceStarted"), launch, 20000);
        }
        // A secondary announces itself only when the primary asks for that.
        Probe secondary(tmpDir, {"guard", "--secondary"});
        QVERIFY(secondary.waitForLine("secondary 1"));
        QTest::qWait(200);
        QCOMPARE(primary.count("instanceStarted"), 2);
        QVERIFY2(!primary.errors().contains("cannot listen"), qPrintable(primary.errors()));
    }

    // A primary that does not answer: the launch gives up after the time-out
    // and still ends with status 0.
    void hungPrimary()
    {
        QTemporaryDir tmp;
        Probe primary(tmp.path(), {"guard"});
        QVERIFY(primary.waitForLine("primary "));
        QCOMPARE(::kill(pid_t(primary.process.processId()), SIGSTOP), 0);
        QElapsedTimer clock;
        clock.start();
        Probe second(tmp.path(), {"guard"});
        QVERIFY(second.waitForExit(30000));
        QCOMPARE(second.process.exitCode(), 0);
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(::kill(pid_t(primary.process.processId()), SIGCONT), 0);
    }

    // A primary killed without clean-up leaves its block marked; the next
    // launch discards it and becomes the primary at once.
    void orphanedBlock()
    {
        QTemporaryDir tmp;
        {
            Probe killed(tmp.path(), {"guard"});
            QVERIFY(killed.waitForLine("primary "));
            QCOMPARE(::kill(pid_t(killed.process.processId()), SIGKILL), 0);
            QVERIFY(killed.waitForExit());
        }
        Probe next(tmp.path(), {"guard"});
        QVERIFY2(next.waitForLine("primary ", 20000), qPrintable(next.errors()));
        QVERIFY2(!next.errors().contains("inconsistent"), qPrintable(next.errors()));
    }

    // A block whose checksum stays wrong (held by another process so that it
    // is not discarded): after the inconsistency time the launch warns,
    // resets the block and becomes the primary.
    void corruptedBlock()
    {
        QTemporaryDir tmp;
        Probe holder(tmp.path(), {"hold-corrupt"});
        QVERIFY2(holder.waitForLine("held"), qPrintable(holder.lines().join('\n')));
        QElapsedTimer clock;
        clock.start();
        Probe next(tmp.path(), {"guard", "--inconsistent-ms", "400"});
        QVERIFY2(next.waitForLine("primary ", 30000), qPrintable(next.errors()));
        QVERIFY(clock.elapsed() >= 400);
        QTRY_VERIFY_WITH_TIMEOUT(
            next.errors().contains("SingleApplication: Shared memory block has been in an "
                                   "inconsistent state from more than 5s. Assuming primary "
                                   "instance failure."),
            10000);
        // The reset block is the new primary's: a later launch hands over.
        Probe later(tmp.path(), {"guard"});
        QVERIFY(later.waitForExit());
        QCOMPARE(later.process.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(next.count("instanceStarted"), 1, 20000);
    }

    void initMessage_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("valid launch request") << "" << true;
        QTest::newRow("other block name") << "name" << false;
        QTest::newRow("flipped name byte") << "flip-name" << false;
        QTest::newRow("flipped checksum byte") << "flip-checksum" << false;
        QTest::newRow("truncated") << "truncate" << false;
    }

    // An invalid init message is closed without acknowledgement and without
    // a signal; a valid launch request is acknowledged and announced.
    void initMessage()
    {
        QFETCH(QString, change);
        QFETCH(bool, accepted);
        QTemporaryDir tmp;
        Probe primary(tmp.path(), {"guard"});
        QVERIFY(primary.waitForLine("primary "));
        const QString path = serverPath(tmp.path());
        QVERIFY(!path.isEmpty());
        QByteArray name = QFileInfo(path).fileName().toLatin1();
        if (change == "name")
            name[0] = name[0] == 'A' ? 'B' : 'A';
        QByteArray message = buildInitMessage(name, 1, 0);
        if (change == "flip-name")
            message[10] = char(message[10] ^ 0x01);
        if (change == "flip-checksum")
            message[message.size() - 1] = char(message[message.size() - 1] ^ 0x01);
        if (change == "truncate")
            message.chop(3);
        QCOMPARE(message.size(), change == "truncate" ? 52 : 55);

        QLocalSocket socket;
        socket.connectToServer(path);
        QVERIFY(socket.waitForConnected(10000));
        QVERIFY(confirmed(socket, lengthFrame(message.size())));
        if (accepted) {
            QVERIFY(confirmed(socket, message));
            QTRY_COMPARE_WITH_TIMEOUT(primary.count("instanceStarted"), 1, 20000);
        } else {
            socket.write(message);
            socket.flush();
            QVERIFY(socket.state() == QLocalSocket::UnconnectedState ||
                    socket.waitForDisconnected(20000));
            QCOMPARE(socket.bytesAvailable(), 0);
            QTest::qWait(200);
            QCOMPARE(primary.count("instanceStarted"), 0);
        }
    }

    void announcedLength_data()
    {
        QTest::addColumn<bool>("afterInit");
        QTest::addColumn<qint64>("length");
        QTest::newRow("init over its limit") << false << qint64(1025);
        QTest::newRow("init of a terabyte") << false << (qint64(1) << 40);
        QTest::newRow("negative init length") << false << qint64(-55);
        QTest::newRow("message over its limit") << true << qint64(1024 * 1024 + 1);
        QTest::newRow("message of a terabyte") << true << (qint64(1) << 40);
    }

    // A peer announcing more than the primary accepts is disconnected at
    // once, without an acknowledgement, so nothing is buffered for it.
    void announcedLength()
    {
        QFETCH(bool, afterInit);
        QFETCH(qint64, length);
        QTemporaryDir tmp;
        Probe primary(tmp.path(), {"guard"});
        QVERIFY(primary.waitForLine("primary "));
        const QString path = serverPath(tmp.path());
        QLocalSocket socket;
        socket.connectToServer(path);
        QVERIFY(socket.waitForConnected(10000));
        if (afterInit) {
            const QByteArray init = buildInitMessage(QFileInfo(path).fileName().toLatin1(), 3, 9);
            QVERIFY(confirmed(socket, lengthFrame(init.size())));
            QVERIFY(confirmed(socket, init));
        }
        socket.write(lengthFrame(length));
        socket.flush();
        QVERIFY(socket.state() == QLocalSocket::UnconnectedState ||
                socket.waitForDisconnected(20000));
        QCOMPARE(socket.bytesAvailable(), 0);
        // The primary goes on serving others.
        Probe second(tmp.path(), {"guard"});
        QVERIFY(second.waitForExit());
        QTRY_COMPARE_WITH_TIMEOUT(primary.count("instanceStarted"), 1, 20000);
    }

    // Messages after the init message: each is acknowledged and delivered
    // with the init message's instance id; a message session announces no
    // start.
    void messagesOnOneConnection()
    {
        QTemporaryDir tmp;
        Probe primary(tmp.path(), {"guard"});
        QVERIFY(primary.waitForLine("primary "));
        const QString path = serverPath(tmp.path());
        QLocalSocket socket;
        socket.connectToServer(path);
        QVERIFY(socket.waitForConnected(10000));
        const QByteArray init = buildInitMessage(QFileInfo(path).fileName().toLatin1(), 3, 7);
        QVERIFY(confirmed(socket, lengthFrame(init.size())));
        QVERIFY(confirmed(socket, init));
        for (const QByteArray &message : {QByteArray("first"), QByteArray("second %1")}) {
            QVERIFY(confirmed(socket, lengthFrame(message.size())));
            QVERIFY(confirmed(socket, message));
        }
        QVERIFY(primary.waitForLine("message 7 " + QByteArray("second %1").toHex()));
        QCOMPARE(primary.lines().filter("message ").join('|'),
                 "message 7 " + QByteArray("first").toHex() + "|message 7 " +
                     QByteArray("second %1").toHex());
        QCOMPARE(primary.count("instanceStarted"), 0);

        // sendMessage of an allowed secondary: its own connection and number.
        Probe sender(tmp.path(), {"send", "hello"});
        QVERIFY(sender.waitForLine("sent 1"));
        QVERIFY(primary.waitForLine("message 1 " + QByteArray("hello").toHex()));
    }

    // A restart starts the program again only once the guard is gone: the
    // new process becomes the primary, and exactly one comes up.
    void restartBringsUpOneProcess()
    {
        QTemporaryDir tmp;
        const QString recordFile = tmp.filePath("record.txt");
        qint64 firstPid = 0;
        {
            Probe primary(tmp.path(), {"guard"}, recordFile);
            QVERIFY(primary.waitForLine("primary "));
            firstPid = primary.process.processId();
            const QString path = serverPath(tmp.path());
            QLocalSocket socket;
            socket.connectToServer(path);
            QVERIFY(socket.waitForConnected(10000));
            const QByteArray init = buildInitMessage(QFileInfo(path).fileName().toLatin1(), 3, 0);
            QVERIFY(confirmed(socket, lengthFrame(init.size())));
            QVERIFY(confirmed(socket, init));
            QVERIFY(confirmed(socket, lengthFrame(7)));
            QVERIFY(confirmed(socket, "restart"));
            QVERIFY(primary.waitForExit());
            QCOMPARE(primary.process.exitCode(), 0);
        }
        const auto primaries = [&] {
            return QString::fromUtf8(TestEnv::readFile(recordFile))
                .split('\n', Qt::SkipEmptyParts)
                .filter("primary ");
        };
        QTRY_COMPARE_WITH_TIMEOUT(primaries().size(), 2, 30000);
        const qint64 secondPid = primaries().at(1).section(' ', 1).toLongLong();
        QVERIFY(secondPid != firstPid);
        QVERIFY(processAlive(secondPid));
        const QStringList lines =
            QString::fromUtf8(TestEnv::readFile(recordFile)).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.filter("starting ").size(), 2);

        // End it through the guard like any other: a quit message.
        QLocalSocket socket;
        socket.connectToServer(serverPath(tmp.path()));
        QVERIFY(socket.waitForConnected(10000));
        const QByteArray init =
            buildInitMessage(QFileInfo(serverPath(tmp.path())).fileName().toLatin1(), 3, 0);
        QVERIFY(confirmed(socket, lengthFrame(init.size())));
        QVERIFY(confirmed(socket, init));
        QVERIFY(confirmed(socket, lengthFrame(4)));
        QVERIFY(confirmed(socket, "quit"));
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(secondPid), 20000);
        QTest::qWait(300);
        QCOMPARE(primaries().size(), 2);
    }
};

CORVALINTH_TEST_MAIN(TestSingleApplication)
#include "tst_singleapplication.moc"
