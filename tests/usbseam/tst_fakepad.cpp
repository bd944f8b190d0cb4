/*
 * Drives a simulated pad from both ends. The host end is a HidDevice opened on the backend by
 * vendor and product id, with reports written and read through the shared helpers; the pad end is
 * the FakePad object, which injects keys, delays, failures and unplugging and records what it was
 * sent. Output reports carry a report id byte before the frame, so a 512-byte frame is written as
 * 513 bytes, while reads come back without it. Time checks allow some slack, as they depend on
 * real clocks and threads.
 */
#include "testmain.h"

#include "doubles/fakepad.h"
#include "doubles/fakepadbackend.h"
#include "usbmanager/hidbackend.h"
#include "usbmanager/usbenumerator.h"
#include "padtesthelpers.h"

#include <QElapsedTimer>

#include <thread>

using namespace PadTest;

namespace {

// One report per started frame: 700 bytes in 512-byte frames give offsets 0 and 512, so two
// reports. The 0x7f in the first frame byte keeps a data frame from opening like a "CRT" or "HAN"
// frame.
QList<QByteArray> dataReports(int frameLength, int size)
{
    QList<QByteArray> reports;
    for (int offset = 0; offset < size; offset += frameLength)
        reports << QByteArray(frameLength + 1, '\0').replace(1, 1, "\x7f");
    return reports;
}

// A key event shares the "ACK" and "OK" parts and carries its key number in byte 9, so a 0 there
// marks a plain acknowledgement. The result "<error>" fails the first test, which keeps at(9) from
// reading past its end.
bool isAcknowledgement(const QByteArray &r)
{
    return r.startsWith("ACK") && r.mid(5, 2) == "OK" && r.at(9) == 0;
}

// Reads everything due now; counts acknowledgements.
int drainAcknowledgements(HidDevice &device, int length)
{
    int count = 0;
    for (;;) {
        const QByteArray r = readReport(device, length, 0);
        // With a zero time-out an empty read means nothing more is due. Reports that are not
        // acknowledgements are used up without being counted.
        if (r.isEmpty())
            return count;
        count += isAcknowledgement(r) ? 1 : 0;
    }
}

} // namespace

Q_DECLARE_METATYPE(FakePad::Acknowledgement)

class TestFakePad : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this after each row, even one that failed, so an installed backend does not
    // carry over into the next test.
    void cleanup() { FakePadBackend::uninstall(); }

    void modelTraits_data();
    void modelTraits();
    void acknowledgements_data();
    void acknowledgements();
    void delayedAcknowledgementIsDueLater();
    void answersVersionAndHeartbeatsAndKeys();
    void readsBlockUntilDueOrTimeOut();
    void injectedFailures();
    void unplugEndsReadsAndOpening();
    void recordsConcurrentWritersInOrder();
    void backendShowsPadsOnTheBus();
};

void TestFakePad::modelTraits_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("reportLength");
    QTest::addColumn<FakePad::Acknowledgement>("acknowledgement");
    QTest::addColumn<bool>("answersInputReport");

    using A = FakePad::Acknowledgement;
    QTest::newRow("K15") << "Corvalinth[K15]" << 0x0483 << 0x5750 << 64 << A::None << true;
    // Shares ids and report length with K15 but acknowledges and answers differently, so these
    // traits follow from the model name and not from the ids.
    QTest::newRow("DV-B7701") << "DV-B7701" << 0x0483 << 0x5750 << 64 << A::Immediate << false;
    QTest::newRow("K17") << "Corvalinth[K17]" << 0x0483 << 0x5751 << 64 << A::Immediate << false;
    QTest::newRow("K15V2") << "Corvalinth[K15V2]" << 0x5500 << 0x1001 << 512 << A::None << true;
    QTest::newRow("K18") << "Corvalinth[K18]" << 0x33C3 << 0x6780 << 1024 << A::None << false;
    QTest::newRow("K19A") << "Corvalinth[K19A]" << 0x5548 << 0x6669 << 512 << A::None << false;
    QTest::newRow("W4") << "W4" << 0x5548 << 0x6666 << 512 << A::None << true;
}

void TestFakePad::modelTraits()
{
    QFETCH(QString, model);
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(int, reportLength);
    QFETCH(FakePad::Acknowledgement, acknowledgement);
    QFETCH(bool, answersInputReport);

    FakePad pad(model);
    QCOMPARE(pad.vendorId(), vid);
    QCOMPARE(pad.productId(), pid);
    QCOMPARE(pad.reportLength(), reportLength);
    QCOMPARE(pad.endpointSize(), reportLength);
    QCOMPARE(pad.acknowledgement(), acknowledgement);
    pad.setAttached(true);
    QByteArray buffer(reportLength + 1, '\0');
    QCOMPARE(pad.hostGetInputReport(reinterpret_cast<unsigned char *>(buffer.data()),
                                    size_t(buffer.size())),
             reportLength + 1);
    // All rows expect the full length back, so only the content tells whether the pad answered.
    // Byte 0 is the report id, byte 1 the first byte of the answer.
    QCOMPARE(buffer.at(1) != 0, answersInputReport);
}

// What a pad acknowledges of: a brightness command, a key image (header and
// 700 bytes), a picture (header and 600 bytes), a heartbeat reply, a version query.
void TestFakePad::acknowledgements_data()
{
    QTest::addColumn<FakePad::Acknowledgement>("mode");
    QTest::addColumn<int>("acknowledgements");

    QTest::newRow("none: pictures only") << FakePad::Acknowledgement::None << 2;
    QTest::newRow("immediate: everything") << FakePad::Acknowledgement::Immediate << 5;
    QTest::newRow("never") << FakePad::Acknowledgement::Never << 0;
}

void TestFakePad::acknowledgements()
{
    QFETCH(FakePad::Acknowledgement, mode);
    QFETCH(int, acknowledgements);

    FakePadBackend backend;
    auto pad = std::make_shared<FakePad>("Corvalinth[K19]");
    pad->setFirmwareVersion(QString());
    pad->setAcknowledgement(mode);
    backend.plug(pad);
    std::unique_ptr<HidDevice> device = backend.hid()->open(0x5548, 0x6668, QString());
    QVERIFY(device);

    writeReport(*device, commandReport(512, "LIG", {{10, 50}}));
    // Positions count within the frame, without the report id. 700 is split into 2 and 188, since
    // 2 * 256 + 188 = 700; position 12 is the key.
    writeReport(*device, commandReport(512, "BAT", {{10, 700 >> 8}, {11, 700 & 0xFF}, {12, 1}}));
    for (const QByteArray &r : dataReports(512, 700))
        writeReport(*device, r);
    writeReport(*device, commandReport(512, "LOG", {{10, 600 >> 8}, {11, 600 & 0xFF}}));
    for (const QByteArray &r : dataReports(512, 600))
        writeReport(*device, r);
    // "HAN" right behind the report id makes this a heartbeat reply; behind the "CRT" prefix the
    // same letters would be a command.
    QByteArray heartbeatReply(513, '\0');
    heartbeatReply.replace(1, 3, "HAN");
    writeReport(*device, heartbeatReply);
    writeReport(*device, commandReport(512, "VER"));

    // Nine reports were written. Each image's header and two data reports earn one acknowledgement
    // together, so the immediate mode gives 5: brightness, key image, picture, heartbeat reply and
    // version query. Mode None still gives 2, one for each image.
    QCOMPARE(drainAcknowledgements(*device, 512), acknowledgements);
    QCOMPARE(pad->messages().size(), 7); // LIG, BAT + data, LOG + data, HAN, VER
}

void TestFakePad::delayedAcknowledgementIsDueLater()
{
    FakePadBackend backend;
    auto pad = backend.plug("Corvalinth[K17]");
    pad->setAcknowledgement(FakePad::Acknowledgement::Delayed, 150);
    std::unique_ptr<HidDevice> device = backend.hid()->open(0x0483, 0x5751, QString());

    QElapsedTimer timer;
    timer.start();
    writeReport(*device, commandReport(64, "DIS"));
    pad->pressKey(4); // due at once, so it overtakes the acknowledgement
    QCOMPARE(readReport(*device, 64, 1000).at(9), char(4));
    QVERIFY(readReport(*device, 64, 50).isEmpty());
    const QByteArray ack = readReport(*device, 64, 1000);
    QVERIFY(isAcknowledgement(ack));
    QVERIFY2(timer.elapsed() >= 140, qPrintable(QString::number(timer.elapsed())));
}

void TestFakePad::answersVersionAndHeartbeatsAndKeys()
{
    FakePadBackend backend;
    auto pad = backend.plug("Corvalinth[K15]");
    std::unique_ptr<HidDevice> device = backend.hid()->open(0x0483, 0x5750, QString());

    writeReport(*device, commandReport(64, "VER"));
    const QByteArray version = readReport(*device, 64, 100);
    QCOMPARE(version.size(), 64);
    // The length is passed because a QByteArray made from the bare literal would stop at the first
    // zero and lose the terminator that is compared here.
    QCOMPARE(version.left(7), QByteArray("V3.0.7\0", 7));

    pad->sendHeartbeat();
    QCOMPARE(readReport(*device, 64, 100).left(8), QByteArray("HANLDER\0", 8));

    pad->sendKeyEvent(0x31, 0x02);
    const QByteArray key = readReport(*device, 64, 100);
    QCOMPARE(key.left(9), QByteArray("ACK\0\0OK\0\0", 9));
    // Byte 9 is the key number and byte 10 the state, which a release sets to 0. Going through
    // uchar keeps values from 0x80 up from turning negative where char is signed.
    QCOMPARE(int(uchar(key.at(9))), 0x31);
    QCOMPARE(int(uchar(key.at(10))), 0x02);
    pad->releaseKey(0x31);
    QCOMPARE(readReport(*device, 64, 100).at(10), char(0));

    pad->sendResendNotice();
    QCOMPARE(readReport(*device, 64, 100).left(5), QByteArray("error"));

    // Reads shorter than a report get its beginning.
    pad->pressKey(9);
    QCOMPARE(readReport(*device, 10, 100).size(), 10);

    QString serial;
    QCOMPARE(device->getSerialNumberString(&serial), 0);
    QCOMPARE(serial, pad->serialNumber());
    pad->setSerialNumber("3FFFEFD81FFF");
    // The device already open reports the new serial number, so it is looked up at each call and
    // not kept from opening.
    device->getSerialNumberString(&serial);
    QCOMPARE(serial, QStringLiteral("3FFFEFD81FFF"));
}

void TestFakePad::readsBlockUntilDueOrTimeOut()
{
    FakePadBackend backend;
    auto pad = backend.plug("Corvalinth[K19]");
    std::unique_ptr<HidDevice> device = backend.hid()->open(0x5548, 0x6668, QString());

    QElapsedTimer timer;
    timer.start();
    QVERIFY(readReport(*device, 512, 120).isEmpty());
    QVERIFY(timer.elapsed() >= 110);

    // A report sent from another thread ends a long wait at once.
    std::thread presser([pad] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pad->pressKey(2);
    });
    timer.restart();
    QCOMPARE(readReport(*device, 512, 5000).at(9), char(2));
    QVERIFY(timer.elapsed() < 2000);
    presser.join();

    // A report sent with a delay is not read before it is due.
    pad->sendInputReport("late", 100);
    QVERIFY(readReport(*device, 512, 30).isEmpty());
    QCOMPARE(readReport(*device, 512, 500).left(4), QByteArray("late"));
}

void TestFakePad::injectedFailures()
{
    FakePadBackend backend;
    auto pad = backend.plug("Corvalinth[K15V2]");
    std::unique_ptr<HidDevice> device = backend.hid()->open(0x5500, 0x1001, QString());

    pad->pressKey(1);
    // The key press is already queued. The two failing reads leave it there, and the third read
    // returns it.
    pad->failNextReads(2);
    QCOMPARE(readReport(*device, 512, 100), QByteArray("<error>"));
    QVERIFY(!device->errorText().isEmpty());
    QCOMPARE(readReport(*device, 512, 100), QByteArray("<error>"));
    QCOMPARE(readReport(*device, 512, 100).at(9), char(1)); // nothing lost

    pad->failNextWrites(3);
    const QByteArray lig = commandReport(512, "LIG", {{10, 10}});
    for (int i = 0; i < 3; ++i)
        QCOMPARE(writeReport(*device, lig), -1);
    QCOMPARE(writeReport(*device, lig), 513);
    QCOMPARE(pad->writeAttempts(), 4);
    QCOMPARE(pad->outputReports().size(), 1); // failed writes never reached the pad

    // Stays in force until switched off, unlike the counted failures above.
    pad->setWritesFailing(true);
    QCOMPARE(writeReport(*device, lig), -1);
    pad->setWritesFailing(false);
    QCOMPARE(writeReport(*device, lig), 513);
}

void TestFakePad::unplugEndsReadsAndOpening()
{
    FakePadBackend backend;
    auto pad = backend.plug("BENO");
    std::unique_ptr<HidDevice> device = backend.hid()->open(0x5548, 0x6673, QString());
    QVERIFY(device);
    QCOMPARE(pad->timesOpened(), 1);

    // Starts at a value other than the expected -1, so the check proves the read returned it.
    // Reading it after join needs no lock.
    int result = 1;
    std::thread reader([&] {
        unsigned char buffer[512];
        result = device->readTimeout(buffer, sizeof buffer, 10000);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QElapsedTimer timer;
    timer.start();
    backend.unplug(pad);
    reader.join();
    QCOMPARE(result, -1);
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(writeReport(*device, commandReport(512, "DIS")), -1);
    QVERIFY(!backend.hid()->open(0x5548, 0x6673, QString()));
    QVERIFY(!backend.hid()->errorText().isEmpty());

    // Plugged again, it opens again.
    backend.plug(pad);
    QVERIFY(backend.hid()->open(0x5548, 0x6673, QString()));
    backend.setOpenFails(true);
    QVERIFY(!backend.hid()->open(0x5548, 0x6673, QString()));
}

void TestFakePad::recordsConcurrentWritersInOrder()
{
    FakePadBackend backend;
    auto pad = backend.plug("Corvalinth[K19]");
    std::unique_ptr<HidDevice> device = backend.hid()->open(0x5548, 0x6668, QString());

    std::vector<std::thread> writers;
    const QByteArray tags[] = {"DIS", "STP", "LIG"};
    for (const QByteArray &tag : tags) {
        // The tag is copied into each thread; the device is shared by reference, so all three
        // write to one handle at once.
        writers.emplace_back([&device, tag] {
            const QByteArray r = commandReport(512, tag);
            for (int i = 0; i < 200; ++i)
                writeReport(*device, r);
        });
    }
    for (std::thread &writer : writers)
        writer.join();

    const QList<FakePad::OutputReport> reports = pad->outputReports();
    // Three threads with 200 writes each. Time stamps may be equal but may not fall, so the
    // records are in time order; which thread comes first is left open.
    QCOMPARE(reports.size(), 600);
    for (int i = 1; i < reports.size(); ++i)
        QVERIFY(reports.at(i).elapsedNs >= reports.at(i - 1).elapsedNs);
    QCOMPARE(pad->messages().size(), 600);
    pad->clearRecords();
    QVERIFY(pad->outputReports().isEmpty());
}

void TestFakePad::backendShowsPadsOnTheBus()
{
    FakePadBackend backend;
    auto k18 = std::make_shared<FakePad>("Corvalinth[K18]");
    auto k15 = std::make_shared<FakePad>("Corvalinth[K15]");
    // Set apart from the 64-byte report length, so the 32 found below can only come from the
    // endpoint size.
    k15->setEndpointSize(32);
    backend.plug(k18);
    backend.plug(k15);
    backend.install();

    UsbEnumerator enumerator;
    QCOMPARE(enumerator.getMaxPacketSize(0x33C3, 0x6780, 0x01), 1024);
    QCOMPARE(enumerator.getMaxPacketSize(0x0483, 0x5750, 0x01), 32);
    QVERIFY(enumerator.findDevice(0x0483, 0x5750));

    const QList<HidDeviceInfo> all = backend.hid()->enumerate(0, 0);
    QCOMPARE(all.size(), 2);
    // A 0 acts as a wildcard for an id: (0, 0) lists both pads, (0x0483, 0) only the K15.
    QCOMPARE(backend.hid()->enumerate(0x0483, 0).size(), 1);
    std::unique_ptr<HidDevice> byPath = backend.hid()->openPath(all.at(1).path);
    QVERIFY(byPath);
    QString product;
    byPath->getProductString(&product);
    QCOMPARE(product, QStringLiteral("Corvalinth[K15]"));
    QVERIFY(!backend.hid()->open(0x0483, 0x5750, QStringLiteral("other serial")));

    backend.unplug(k18);
    QVERIFY(!enumerator.findDevice(0x33C3, 0x6780));
    QCOMPARE(backend.pads().size(), 1);
}

CORVALINTH_TEST_MAIN(TestFakePad)
#include "tst_fakepad.moc"
