/*
 * Drives the socket backend from both ends: the test types commands into a simulator process and
 * reads the lines it prints, while it opens, reads and writes the pad through the backend's HID
 * and USB sides. The usual order is to start the simulator, build the backend on its socket path,
 * wait for the pad and then open it by vendor and product id. Socket traffic and printed lines
 * travel separately, so a line is waited for even when its report has already been read. One test
 * puts a bare local server in the simulator's place to send malformed data, and two look at the
 * simulator program alone.
 */
#include "testmain.h"

#include "padsimulatorprocess.h"
#include "padtesthelpers.h"
#include "usbmanager/hidbackend.h"
#include "usbmanager/padsocket/padsocketbackend.h"
#include "usbmanager/padsocket/padsocketprotocol.h"
#include "usbmanager/usbenumerator.h"
#include "usbmanager/usbhotplugwatcher.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>

#include <ctime>

using namespace PadTest;

// No state is kept between tests: each slot builds its own process, socket path and backend as
// locals, so one test's pad can't show up in another.
class TestPadSocketBackend : public QObject
{
    Q_OBJECT

private slots:
    void padSeenOverTheSocket();
    void keyImageAndCommandsReachTheSimulator();
    void acknowledgementsAndVersionAsTheModelDoes();
    void plugAndUnplugAreHotplugEvents();
    void simulatorStartedLaterAndLeaving();
    void brokenFramingEndsTheConnection();
    void knobEventsPrintAsKnobs();
    void endpointOutOfRangeIsRefused();
    void sendTimesComeBeforeTheHostReads();
};

void TestPadSocketBackend::padSeenOverTheSocket()
{
    PadSimulatorProcess simulator;
    QVERIFY(
        simulator.start({"--model", "Corvalinth[K19]", "--endpoint", "1024", "--serial", "SIM-1"}));
    // Declared after the simulator, so it is destroyed first, while the process object still
    // exists.
    PadSocketBackend backend(simulator.socketPath());
    QVERIFY(backend.waitForPad(5000));

    UsbEnumerator enumerator(backend.usb());
    QVERIFY(enumerator.findDevice(0x5548, 0x6668));
    QVERIFY(!enumerator.findDevice(0x0483, 0x5751));
    // The packet size follows --endpoint, not the report length: 1024 here, although this pad's
    // reports hold 512 bytes.
    QCOMPARE(enumerator.getMaxPacketSize(0x5548, 0x6668, 0x01), 1024);

    QCOMPARE(backend.hid()->enumerate(0, 0).size(), 1);
    QVERIFY(!backend.hid()->open(0x0483, 0x5751, QString()));
    std::unique_ptr<HidDevice> device = backend.hid()->open(0x5548, 0x6668, QString());
    QVERIFY(device);
    QVERIFY(simulator.waitForLine("Application opened the pad."));

    QString serial;
    QCOMPARE(device->getSerialNumberString(&serial), 0);
    QCOMPARE(serial, QStringLiteral("SIM-1"));

    // The firmware version of the models that answer a request for an input report.
    QByteArray report(513, '\0');
    // 513 is one leading byte for the report number plus 512 bytes of data, which is why the
    // version text is looked for from index 1.
    QCOMPARE(device->getInputReport(reinterpret_cast<unsigned char *>(report.data()),
                                    size_t(report.size())),
             513);
    QCOMPARE(report.mid(1, 7), QByteArray("V2.1.0\0", 7));
    QVERIFY(simulator.waitForLine("input report requested; answered \"V2.1.0\""));

    // A key press typed on the simulator's input reaches the reading host.
    simulator.command("press 5");
    // Input reports come without the leading number byte, so the size is 512 and the positions
    // count from the data itself: key at 9, state at 10.
    const QByteArray press = readReport(*device, 512, 5000);
    QCOMPARE(press.size(), 512);
    QCOMPARE(press.left(9), QByteArray("ACK\0\0OK\0\0", 9));
    QCOMPARE(int(press.at(9)), 5);
    QCOMPARE(int(press.at(10)), 1);
    simulator.command("knob J7 inc");
    QCOMPARE(int(uchar(readReport(*device, 512, 5000).at(9))), 65);
    simulator.command("heartbeat");
    QVERIFY(readReport(*device, 512, 5000).startsWith("HANLDER"));
    // An empty result means the time ran out with no report; a failed read would give "<error>"
    // instead.
    QVERIFY(readReport(*device, 512, 100).isEmpty()); // nothing else was sent

    // Destroying the device object is what closes the pad, so this has to come before the wait for
    // the closing line.
    device.reset();
    QVERIFY(simulator.waitForLine("Application closed the pad."));
}

void TestPadSocketBackend::keyImageAndCommandsReachTheSimulator()
{
    PadSimulatorProcess simulator;
    QVERIFY(simulator.start({"--model", "Corvalinth[K15V2]"}));
    PadSocketBackend backend(simulator.socketPath());
    QVERIFY(backend.waitForPad(5000));
    std::unique_ptr<HidDevice> device = backend.hid()->open(0x5500, 0x1001, QString());
    QVERIFY(device);

    QCOMPARE(writeReport(*device, commandReport(512, "LIG", {{10, 37}})), 513);
    QVERIFY(simulator.waitForLine("<- LIG (brightness): brightness 37"));

    const QByteArray jpeg = PadTest::jpeg(72, 72);
    const int size = int(jpeg.size());
    // The image size is split into a high and a low byte, followed by the key number. A JPEG of
    // 1300 bytes would give 5 and 20, since 5 * 256 + 20 = 1300.
    writeReport(*device, commandReport(512, "BAT", {{10, size >> 8}, {11, size & 0xFF}, {12, 3}}));
    for (int offset = 0; offset < size; offset += 512) {
        QByteArray chunk(513, '\0');
        // Both the replaced length and the inserted piece shrink together at the end of the image,
        // so the chunk stays 513 bytes with zeros behind the data. 1300 bytes would go out as 512,
        // 512 and 276.
        chunk.replace(1, qMin(512, size - offset), jpeg.mid(offset, 512));
        writeReport(*device, chunk);
    }
    writeReport(*device, commandReport(512, "STP"));
    QVERIFY(
        simulator.waitForLine(QStringLiteral("<- BAT (key image size): key 3, size %1").arg(size)));
    QVERIFY(simulator.waitForLine(
        QStringLiteral("<- BAT (key image): key 3, size %1; %1 bytes, JPEG 72x72").arg(size)));
    QVERIFY(simulator.waitForLine("<- STP (refresh the display)"));
    // This model does not acknowledge key images.
    QVERIFY(readReport(*device, 512, 200).isEmpty());
}

void TestPadSocketBackend::acknowledgementsAndVersionAsTheModelDoes()
{
    PadSimulatorProcess simulator;
    QVERIFY(simulator.start({"--model", "Corvalinth[K17]"}));
    PadSocketBackend backend(simulator.socketPath());
    QVERIFY(backend.waitForPad(5000));
    std::unique_ptr<HidDevice> device = backend.hid()->open(0x0483, 0x5751, QString());
    QVERIFY(device);

    writeReport(*device, commandReport(64, "DIS"));
    const QByteArray ack = readReport(*device, 64, 5000);
    QCOMPARE(ack.size(), 64);
    QCOMPARE(ack.left(10), QByteArray("ACK\0\0OK\0\0\0", 10));
    QVERIFY(simulator.waitForLine("-> acknowledgement"));

    simulator.command("ack-mode delayed:300");
    // Used as a barrier: commands and reports reach the simulator by different ways, so its answer
    // to this later command shows that the delay is in force before the next report is written.
    simulator.command("status");
    QVERIFY(simulator.waitForLine("plugged"));
    QElapsedTimer timer;
    timer.start();
    writeReport(*device, commandReport(64, "CLE", {{11, 0xFF}}));
    QVERIFY(readReport(*device, 64, 5000).startsWith("ACK"));
    // The limit sits 50 ms below the configured delay, which leaves room for timer rounding but
    // still fails if the acknowledgement comes at once.
    QVERIFY2(timer.elapsed() >= 250, qPrintable(QString::number(timer.elapsed())));

    // The first model answers its version command with an input report.
    simulator.command("plug Corvalinth[K15]");
    QVERIFY(simulator.waitForLine("Plugged Corvalinth[K15]"));
    // Repeated because the backend may learn of the change only after the simulator has printed
    // its line. The old device object must then fail to write rather than reach the newly plugged
    // pad.
    QTRY_COMPARE(writeReport(*device, commandReport(64, "DIS")), -1); // the K17 is gone
    QVERIFY(backend.waitForPad(5000));
    // The new pad is opened before the assignment destroys the old device object, so for a moment
    // both exist.
    device = backend.hid()->open(0x0483, 0x5750, QString());
    QVERIFY(device);
    writeReport(*device, commandReport(64, "VER"));
    QVERIFY(readReport(*device, 64, 5000).startsWith("V3.0.7"));
}

void TestPadSocketBackend::plugAndUnplugAreHotplugEvents()
{
    PadSimulatorProcess simulator;
    QVERIFY(simulator.start());
    PadSocketBackend backend(simulator.socketPath());
    UsbHotplugWatcher watcher(backend.usb());
    QList<DeviceChange> changes;
    // Recording is set up before the watcher starts, so that no early change is missed.
    recordChanges(&watcher, this, &changes);
    watcher.start();
    // Both ends must know of the connection before the plug command, so that the pad arrives as an
    // event on a running link.
    QTRY_VERIFY(backend.isConnected());
    QVERIFY(simulator.waitForLine("Application connected."));

    simulator.command("plug VXK310E");
    QTRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes.first().vid, 0x0300);
    QCOMPARE(changes.first().pid, 0x1010);
    QVERIFY(changes.first().arrived);

    std::unique_ptr<HidDevice> device = backend.hid()->open(0x0300, 0x1010, QString());
    QVERIFY(device);
    simulator.command("unplug");
    QElapsedTimer timer;
    timer.start();
    // The read may last 10 s but has to end within 5, which proves that the unplugging woke it and
    // not its own time limit.
    QCOMPARE(readReport(*device, 512, 10000), QByteArray("<error>"));
    QVERIFY(timer.elapsed() < 5000);
    QTRY_COMPARE(changes.size(), 2);
    QCOMPARE(changes.last().pid, 0x1010);
    QVERIFY(!changes.last().arrived);
    QVERIFY(!device->errorText().isEmpty());
}

void TestPadSocketBackend::simulatorStartedLaterAndLeaving()
{
    PadSimulatorProcess simulator;
    // Has to be registered before the backend is built, as that may already log the warning. Qt
    // also fails the test if the message never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be reached"));
    PadSocketBackend backend(simulator.socketPath());
    UsbHotplugWatcher watcher(backend.usb());
    QList<DeviceChange> changes;
    recordChanges(&watcher, this, &changes);
    watcher.start();
    QTest::qWait(100);
    QVERIFY(!backend.isConnected());
    QVERIFY(!UsbEnumerator(backend.usb()).findDevice(0x5548, 0x6673));

    QVERIFY(simulator.start({"--model", "BENO"}));
    // Nothing here asks for another attempt, so this passes only if the backend keeps trying to
    // connect by itself.
    QVERIFY(backend.waitForPad(5000));
    QTRY_COMPARE(changes.size(), 1);
    QVERIFY(changes.first().arrived);
    std::unique_ptr<HidDevice> device = backend.hid()->open(0x5548, 0x6673, QString());
    QVERIFY(device);

    // The simulator ends: the pad is gone with it.
    simulator.kill();
    // No unplug command was given: the departure has to follow from the lost connection alone.
    QTRY_VERIFY(!backend.isConnected());
    QTRY_COMPARE(changes.size(), 2);
    QVERIFY(!changes.last().arrived);
    QCOMPARE(readReport(*device, 512, 1000), QByteArray("<error>"));
    QVERIFY(!backend.hid()->open(0x5548, 0x6673, QString()));
}

void TestPadSocketBackend::brokenFramingEndsTheConnection()
{
    // A peer that is not the simulator: a plug message with bad JSON is ignored,
    // an impossible length ends the connection.
    QTemporaryDir folder(QStringLiteral("/tmp/padsock-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("pad.sock"));
    QLocalServer server;
    QVERIFY(server.listen(path));
    PadSocketBackend backend(path);
    QVERIFY(server.waitForNewConnection(5000));
    QLocalSocket *peer = server.nextPendingConnection();
    QTRY_VERIFY(backend.isConnected());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("described its pad wrongly"));
    // 70000 is above 65535, the largest vendor id, and the other fields are absent.
    peer->write(PadSocketProtocol::encode(PadSocketProtocol::Plug, "{\"vendorId\": 70000}"));
    peer->flush();
    // The refused message must leave the backend without a pad, so here the wait is expected to
    // run out.
    QVERIFY(!backend.waitForPad(300));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("impossible length"));
    peer->write(QByteArray("\xff\xff\xff\xff\x01", 5));
    peer->flush();
    QTRY_VERIFY(peer->state() != QLocalSocket::ConnectedState || !backend.isConnected());
    // The server still listens, so the backend may connect again before this looks and report
    // itself connected. A pending connection on the server then proves that the first one was
    // dropped.
    QTRY_VERIFY(!backend.isConnected() || server.hasPendingConnections());
}

void TestPadSocketBackend::knobEventsPrintAsKnobs()
{
    // The knob model's turns are no key presses; its keys still are.
    PadSimulatorProcess simulator;
    // No backend is connected in this test; the simulator prints its key events all the same.
    QVERIFY(simulator.start({"--model", "Corvalinth[K15M]"}));
    simulator.command("knob J5 dec");
    QVERIFY(simulator.waitForLine("-> key 144, event 1 (knob J5 turned to decrease)", 30000));
    simulator.command("knob J10 inc");
    QVERIFY(simulator.waitForLine("-> key 81, event 1 (knob J10 turned to increase)", 30000));
    simulator.command("knob J7 press");
    QVERIFY(simulator.waitForLine("-> key 48, event 1 (knob J7 press)", 30000));
    // The model reports presses only, knobs included: no release follows.
    simulator.command("release 48");
    QVERIFY(
        simulator.waitForLine("Corvalinth[K15M] reports presses only: no release sent.", 30000));
    // A raw event is sent as given, and a knob's number still prints as the knob.
    simulator.command("event 48 0");
    QVERIFY(simulator.waitForLine("-> key 48, event 0 (knob J7 release)", 30000));
    simulator.command("press 3");
    QVERIFY(simulator.waitForLine("-> key 3, event 1 (press)", 30000));
    // On another model the same number is a key.
    simulator.command("plug Corvalinth[K15S]");
    // The key numbering belongs to the plugged model, so the change must be complete before 144 is
    // pressed again.
    QVERIFY(simulator.waitForLine("Plugged Corvalinth[K15S]", 30000));
    simulator.command("press 144");
    QVERIFY(simulator.waitForLine("-> key 144, event 1 (press)", 30000));
}

void TestPadSocketBackend::endpointOutOfRangeIsRefused()
{
    // The simulator refuses what the application would refuse.
    for (const char *size : {"0", "4097", "many"}) {
        QTemporaryDir folder(QStringLiteral("/tmp/padsock-XXXXXX"));
        QProcess process;
        process.start(PadSimulatorProcess::program(),
                      {"--socket", folder.filePath("pad.sock"), "--model", "Corvalinth[K19]",
                       "--endpoint", size});
        // The program must end by itself with code 2; one that accepted the size and kept running
        // would fail here.
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("endpoint size must be a number from 1 "
                                                        "to 4096"));
    }
}

// With --send-times a report's line names when it was written to the socket,
// on the monotonic clock the test reads too: after the command was typed and
// before the host had the report.
void TestPadSocketBackend::sendTimesComeBeforeTheHostReads()
{
    // This clock doesn't jump when the system time is set, and its readings can be compared
    // between processes on one machine.
    const auto monotonicSeconds = [] {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    PadSimulatorProcess simulator;
    QVERIFY(simulator.start({"--model", "Q3", "--send-times"}));
    PadSocketBackend backend(simulator.socketPath());
    QVERIFY(backend.waitForPad(5000));
    std::unique_ptr<HidDevice> device = backend.hid()->open(0x3142, 0x0007, QString());
    QVERIFY(device);
    QVERIFY(simulator.waitForLine("Application opened the pad."));

    const double typed = monotonicSeconds();
    simulator.command("press 7");
    // The report must be read before the second time is taken, so that the two times enclose the
    // sending.
    QCOMPARE(int(readReport(*device, 512, 5000).at(9)), 7);
    const double read = monotonicSeconds();
    const QString prefix = QStringLiteral("-> key 7, event 1 (press) at ");
    // The report may overtake the printed line, so the line has to be awaited before the search
    // below.
    QVERIFY(simulator.waitForLine(prefix));
    QString line;
    for (const QString &candidate : simulator.lines()) {
        if (candidate.contains(prefix))
            line = candidate;
    }
    bool ok = false;
    // Everything behind the prefix must be a number; any other text there leaves ok false.
    const double sent = line.mid(line.indexOf(prefix) + prefix.size()).trimmed().toDouble(&ok);
    QVERIFY2(ok, qPrintable(line));
    QVERIFY2(typed <= sent && sent <= read, qPrintable(line));
}

// The class with Q_OBJECT is declared in a .cpp file, so its generated .moc has to be included
// after it.
CORVALINTH_TEST_MAIN(TestPadSocketBackend)
#include "tst_padsocketbackend.moc"
