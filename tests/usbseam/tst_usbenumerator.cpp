/*
 * Asks a UsbEnumerator for devices on a fake bus and compares its answers with what was plugged
 * in, so no hardware is needed. Each test builds a shared bus, plugs devices in the order the
 * enumerator is to meet them, and then queries by vendor and product. Errors are scripted per
 * device or for the whole bus. The bus's own counters then show whether the queries gave back the
 * contexts and device lists they took.
 */
#include "testmain.h"

#include "usbmanager/devicebackends.h"
#include "doubles/fakeusbbus.h"
#include "usbmanager/usbenumerator.h"

namespace {

constexpr int PadVid = 0x5548;
constexpr int PadPid = 0x6668;
constexpr int MouseVid = 0x046d;
constexpr int MousePid = 0xc077;

// With endpoint1Size at 0 the packet size map stays empty, so the device can be found but has no
// endpoint 0x01. A descriptorResult other than LIBUSB_SUCCESS makes it a device whose descriptor
// cannot be read.
FakeUsbDevice device(int vid, int pid, int descriptorResult = LIBUSB_SUCCESS, int endpoint1Size = 0)
{
    FakeUsbDevice d;
    d.vendorId = vid;
    d.productId = pid;
    d.descriptorResult = descriptorResult;
    if (endpoint1Size)
        d.maxPacketSizes.insert(0x01, endpoint1Size);
    return d;
}

} // namespace

class TestUsbEnumerator : public QObject
{
    Q_OBJECT

private slots:
    void findsDevicesBehindUnreadableOnes_data();
    void findsDevicesBehindUnreadableOnes();
    void failuresAnswerNotFoundAndReleaseTheBus_data();
    void failuresAnswerNotFoundAndReleaseTheBus();
    void maxPacketSize_data();
    void maxPacketSize();
    void descriptorOfFirstMatch();
    void usesTheInjectedBusByDefault();
};

// The bus: a mouse, then a device whose descriptor cannot be read, then the pad.
void TestUsbEnumerator::findsDevicesBehindUnreadableOnes_data()
{
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<bool>("found");

    QTest::newRow("first device") << MouseVid << MousePid << true;
    QTest::newRow("behind an unreadable descriptor") << PadVid << PadPid << true;
    // 0x6669 is one off the pad's 0x6668, so a search that compared only the vendor would wrongly
    // answer true here.
    QTest::newRow("vendor only matches") << PadVid << 0x6669 << false;
    QTest::newRow("product only matches") << 0x5549 << PadPid << false;
    // A search that ignored the read error and compared a zeroed descriptor would take the
    // unreadable device for the pair 0/0.
    QTest::newRow("unset pair of the unreadable device") << 0 << 0 << false;
}

void TestUsbEnumerator::findsDevicesBehindUnreadableOnes()
{
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(bool, found);

    auto bus = std::make_shared<FakeUsbBus>();
    bus->plug(device(MouseVid, MousePid));
    bus->plug(device(0x1234, 0x5678, LIBUSB_ERROR_IO));
    bus->plug(device(PadVid, PadPid));
    UsbEnumerator enumerator(bus);

    QCOMPARE(enumerator.findDevice(vid, pid), found);
    // The predicate form has to agree with the pair form in every row, as both walk the same bus.
    QCOMPARE(enumerator.findDeviceMatching([&](int v, int p) { return v == vid && p == pid; }),
             found);
    // Each query releases what it took.
    QCOMPARE(bus->openListCount(), 0);
    // Two queries ran, each with one init and one matching exit, whether or not the search ended
    // early at the first device.
    QCOMPARE(bus->initCount(), 2);
    QCOMPARE(bus->exitCount(), 2);
}

void TestUsbEnumerator::failuresAnswerNotFoundAndReleaseTheBus_data()
{
    QTest::addColumn<int>("initResult");
    QTest::addColumn<int>("listResult");
    QTest::addColumn<int>("exits");
    QTest::addColumn<QString>("message");

    // The exits column counts per query. A failed init leaves nothing to exit, hence 0; a failed
    // list comes after a successful init that must still be undone, hence 1.
    QTest::newRow("init fails") << int(LIBUSB_ERROR_NO_MEM) << int(LIBUSB_SUCCESS) << 0
                                << "Error: libusb_init(NULL) return";
    QTest::newRow("list fails") << int(LIBUSB_SUCCESS) << int(LIBUSB_ERROR_NO_MEM) << 1
                                << "Error: libusb_get_device_list(NULL, &devs) return";
}

void TestUsbEnumerator::failuresAnswerNotFoundAndReleaseTheBus()
{
    QFETCH(int, initResult);
    QFETCH(int, listResult);
    QFETCH(int, exits);
    QFETCH(QString, message);

    auto bus = std::make_shared<FakeUsbBus>();
    // The wanted device is attached and readable, so a negative answer can only come from the
    // scripted failure.
    bus->plug(device(PadVid, PadPid, LIBUSB_SUCCESS, 512));
    bus->setInitResult(initResult);
    bus->setDeviceListResult(listResult);
    UsbEnumerator enumerator(bus);

    // Escaped because the message contains parentheses, and unanchored so that text may follow it,
    // such as the returned code.
    const QRegularExpression line(QRegularExpression::escape(message));
    // One ignoreMessage covers one message, and the test fails if that message never comes, so it
    // is repeated before each of the three queries.
    QTest::ignoreMessage(QtCriticalMsg, line);
    QVERIFY(!enumerator.findDevice(PadVid, PadPid));
    QTest::ignoreMessage(QtCriticalMsg, line);
    QCOMPARE(enumerator.getMaxPacketSize(PadVid, PadPid, 0x01), -1);
    QTest::ignoreMessage(QtCriticalMsg, line);
    QCOMPARE(enumerator.getDeviceDescriptor(PadVid, PadPid).idVendor, 0);
    // Three queries ran: 3 * 0 = 0 exits when init fails, 3 * 1 = 3 when the list fails.
    QCOMPARE(bus->exitCount(), 3 * exits);
    QCOMPARE(bus->openListCount(), 0);
}

void TestUsbEnumerator::maxPacketSize_data()
{
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("endpoint");
    QTest::addColumn<int>("size");

    QTest::newRow("endpoint of the first device with the pair") << PadVid << PadPid << 0x01 << 1024;
    // The device is found but lacks the endpoint, which gives libusb's not-found code; a pair that
    // is not attached gives -1 instead.
    QTest::newRow("no such endpoint") << PadVid << PadPid << 0x81 << int(LIBUSB_ERROR_NOT_FOUND);
    QTest::newRow("pair not attached") << 0x0483 << 0x5751 << 0x01 << -1;
    QTest::newRow("device with a small endpoint") << 0x0483 << 0x5750 << 0x01 << 64;
}

void TestUsbEnumerator::maxPacketSize()
{
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(int, endpoint);
    QFETCH(int, size);

    auto bus = std::make_shared<FakeUsbBus>();
    bus->plug(device(0x1234, 0x5678, LIBUSB_ERROR_OTHER));
    bus->plug(device(0x0483, 0x5750, LIBUSB_SUCCESS, 64));
    // Two devices share the pair, 1024 before 512, so the expected 1024 shows that the first match
    // decides.
    bus->plug(device(PadVid, PadPid, LIBUSB_SUCCESS, 1024));
    bus->plug(device(PadVid, PadPid, LIBUSB_SUCCESS, 512));

    // Expected in every row: the unreadable device is plugged first, so each search passes it
    // before reaching any other.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("failed to get device descriptor"));
    QCOMPARE(UsbEnumerator(bus).getMaxPacketSize(vid, pid, static_cast<unsigned char>(endpoint)),
             size);
}

void TestUsbEnumerator::descriptorOfFirstMatch()
{
    auto bus = std::make_shared<FakeUsbBus>();
    bus->plug(device(MouseVid, MousePid));
    bus->plug(device(PadVid, PadPid));
    UsbEnumerator enumerator(bus);

    const libusb_device_descriptor found = enumerator.getDeviceDescriptor(PadVid, PadPid);
    QCOMPARE(found.idVendor, PadVid);
    QCOMPARE(found.idProduct, PadPid);
    QCOMPARE(found.bDescriptorType, LIBUSB_DT_DEVICE);

    const libusb_device_descriptor none = enumerator.getDeviceDescriptor(PadVid, 0x1);
    // Comparing the whole struct with a zeroed one shows that no field of a failed lookup is left
    // unset.
    const libusb_device_descriptor zero{};
    QCOMPARE(std::memcmp(&none, &zero, sizeof zero), 0);
}

void TestUsbEnumerator::usesTheInjectedBusByDefault()
{
    auto bus = std::make_shared<FakeUsbBus>();
    DeviceBackends::setForTesting(nullptr, bus);
    UsbEnumerator enumerator;
    // The bus is still empty here; the same enumerator finds the pad after the plug below, so each
    // query has to look at the bus anew.
    QVERIFY(!enumerator.findDevice(PadVid, PadPid));
    bus->plug(device(PadVid, PadPid));
    QVERIFY(enumerator.findDevice(PadVid, PadPid));
    // The setting is shared by the whole process, so the fake is taken out again before other code
    // asks for a bus.
    DeviceBackends::setForTesting(nullptr, nullptr);
}

CORVALINTH_TEST_MAIN(TestUsbEnumerator)
#include "tst_usbenumerator.moc"
