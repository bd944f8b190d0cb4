/*
 * Runs the hot-plug watcher's thread on a fake bus and checks what it reports, how it fails and
 * how fast it stops; the last test uses libusb itself. Reports leave the watcher on its own
 * thread, and the Recorder posts them to the GUI thread, so they show up only while the event loop
 * runs, as it does in the QTRY macros and qWait. A Recorder is connected before start(), so that
 * devices attached beforehand are not missed. Tests that need a running watch first wait for the
 * registered callback before they plug or stop.
 */
#include "testmain.h"

#include "doubles/fakeusbbus.h"
#include "usbmanager/libusbbus.h"
#include "usbmanager/usbhotplugwatcher.h"

#include <QElapsedTimer>

namespace {

struct Event
{
    int vid;
    int pid;
    QString serialNumber;
    bool arrived;
    // True if the signal was emitted outside the thread the Recorder lives in.
    bool onOtherThread;
};

FakeUsbDevice device(int vid, int pid, int descriptorResult = LIBUSB_SUCCESS)
{
    FakeUsbDevice d;
    d.vendorId = vid;
    d.productId = pid;
    d.descriptorResult = descriptorResult;
    return d;
}

// Collects the watcher's reports on the GUI thread, as the main window receives them.
class Recorder : public QObject
{
public:
    // The slot runs directly on the emitting thread and only posts a call, so the list itself is
    // touched by one thread and needs no lock.
    explicit Recorder(UsbHotplugWatcher *watcher)
    {
        QThread *gui = thread();
        connect(
            watcher, &UsbHotplugWatcher::sigUsbDeviceStateChanged, watcher,
            [this, gui](int vid, int pid, const QString &serial, bool arrived) {
                // Direct: runs on the emitting thread; hand over to the GUI thread.
                const bool other = QThread::currentThread() != gui;
                // The inner lambda copies its values, since the serial reference may be gone when
                // the queued call runs. Calls posted to one receiver run in posting order, so the
                // list keeps the order of emission.
                QMetaObject::invokeMethod(
                    this,
                    [=] {
                        events.append({vid, pid, serial, arrived, other});
                    },
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }
    QList<Event> events;
};

} // namespace

class TestUsbHotplugWatcher : public QObject
{
    Q_OBJECT

private slots:
    void reportsAttachedDevicesThenChanges();
    void unreadableDescriptorIsNotReported();
    void unknownEventIsNotReported();
    void setupFailureEndsTheWatch_data();
    void setupFailureEndsTheWatch();
    void stopIsPromptAndFinal();
    void waitsWithoutSpinning();
    void idleWatchSleepsUntilAnEvent();
    void realBusStopsPromptly();
};

void TestUsbHotplugWatcher::reportsAttachedDevicesThenChanges()
{
    auto bus = std::make_shared<FakeUsbBus>();
    // These two are attached before the start and must be reported as arrivals, in the order they
    // were plugged.
    bus->plug(device(0x046d, 0xc077));
    bus->plug(device(0x5548, 0x6668));
    UsbHotplugWatcher watcher(bus);
    Recorder recorder(&watcher);

    QTest::ignoreMessage(QtInfoMsg, "启动热拔插监听线程。");
    watcher.start();
    QVERIFY(watcher.isRunning());
    QTRY_COMPARE(recorder.events.size(), 2);
    QCOMPARE(recorder.events.at(0).vid, 0x046d);
    QCOMPARE(recorder.events.at(1).pid, 0x6668);
    QVERIFY(recorder.events.at(1).arrived);

    const int id = bus->plug(device(0x0483, 0x5751));
    QTRY_COMPARE(recorder.events.size(), 3);
    // Unplugged only once the arrival has been recorded, which fixes the arrival at index 2 and
    // the departure at index 3.
    bus->unplug(id);
    QTRY_COMPARE(recorder.events.size(), 4);

    const Event arrival = recorder.events.at(2);
    const Event departure = recorder.events.at(3);
    QCOMPARE(arrival.vid, 0x0483);
    QCOMPARE(arrival.pid, 0x5751);
    QVERIFY(arrival.arrived);
    QCOMPARE(departure.vid, 0x0483);
    QCOMPARE(departure.pid, 0x5751);
    QVERIFY(!departure.arrived);
    for (const Event &event : std::as_const(recorder.events)) {
        // No serial number was set on these devices, and both arrivals and the departure carry an
        // empty one.
        QVERIFY(event.serialNumber.isEmpty());
        QVERIFY(event.onOtherThread);
    }

    // Set before stop() because the message is logged during the call; an expected message that
    // never comes fails the test.
    QTest::ignoreMessage(QtInfoMsg, "停止热拔插监听线程。");
    watcher.stop();
}

void TestUsbHotplugWatcher::unreadableDescriptorIsNotReported()
{
    auto bus = std::make_shared<FakeUsbBus>();
    bus->plug(device(0x1111, 0x2222, LIBUSB_ERROR_IO)); // attached before the start
    UsbHotplugWatcher watcher(bus);
    Recorder recorder(&watcher);
    watcher.start();
    // Waiting for the callback makes the plugs below take the hot-plug path instead of the listing
    // of attached devices.
    QTRY_COMPARE(bus->registeredCallbackCount(), 1);

    // Only the plug between the two settings is meant to have an unreadable descriptor.
    bus->setHotplugDescriptorResult(LIBUSB_ERROR_NO_DEVICE);
    bus->plug(device(0x3333, 0x4444));
    bus->setHotplugDescriptorResult(LIBUSB_SUCCESS);
    bus->plug(device(0x5548, 0x6668));

    QTRY_COMPARE(recorder.events.size(), 1);
    // QTRY_COMPARE returns as soon as one event is there; the extra 50 ms give an unwanted second
    // report time to show up.
    QTest::qWait(50);
    QCOMPARE(recorder.events.size(), 1);
    QCOMPARE(recorder.events.first().vid, 0x5548);
    QCOMPARE(recorder.events.first().pid, 0x6668);
    // An unreadable device is skipped and must not end the watch.
    QVERIFY(watcher.isRunning());
}

void TestUsbHotplugWatcher::unknownEventIsNotReported()
{
    auto bus = std::make_shared<FakeUsbBus>();
    UsbHotplugWatcher watcher(bus);
    Recorder recorder(&watcher);
    watcher.start();
    QTRY_COMPARE(bus->registeredCallbackCount(), 1);

    QTest::ignoreMessage(QtCriticalMsg, "错误：不支持热拔插事件");
    bus->sendUnknownHotplugEvent(0x5548, 0x6668);
    // This plug serves as a marker: had the unknown event been reported, the first entry would
    // carry 0x6668 instead of 0x6669.
    bus->plug(device(0x5548, 0x6669));
    QTRY_COMPARE(recorder.events.size(), 1);
    QCOMPARE(recorder.events.first().pid, 0x6669);
}

void TestUsbHotplugWatcher::setupFailureEndsTheWatch_data()
{
    QTest::addColumn<int>("initResult");
    QTest::addColumn<bool>("capability");
    QTest::addColumn<int>("registerResult");
    QTest::addColumn<QString>("message");

    // Each row lets the setup steps before its own succeed, so the message shows which step ended
    // the watch.
    QTest::newRow("context") << int(LIBUSB_ERROR_NO_MEM) << true << int(LIBUSB_SUCCESS)
                             << "Failed to initialize libusb: LIBUSB_ERROR_NO_MEM";
    QTest::newRow("no hot-plug") << int(LIBUSB_SUCCESS) << false << int(LIBUSB_SUCCESS)
                                 << "Hotplug capabilites are not support on this is platform.";
    QTest::newRow("callback refused")
        << int(LIBUSB_SUCCESS) << true << int(LIBUSB_ERROR_NOT_SUPPORTED)
        << "Failed to resigter hotplug callback: LIBUSB_ERROR_NOT_SUPPORTED";
}

void TestUsbHotplugWatcher::setupFailureEndsTheWatch()
{
    QFETCH(int, initResult);
    QFETCH(bool, capability);
    QFETCH(int, registerResult);
    QFETCH(QString, message);

    auto bus = std::make_shared<FakeUsbBus>();
    // Attached before the start, so the empty event list also shows that a failed setup reports no
    // attached device.
    bus->plug(device(0x5548, 0x6668));
    bus->setHotplugInitResult(initResult);
    bus->setHotplugCapability(capability);
    bus->setRegisterResult(registerResult);
    UsbHotplugWatcher watcher(bus);
    Recorder recorder(&watcher);

    QTest::ignoreMessage(QtCriticalMsg, qPrintable(message));
    watcher.start();
    // The thread has to end by itself here, as stop() has not been called yet.
    QTRY_VERIFY(!watcher.isRunning());
    bus->plug(device(0x5548, 0x6669));
    QTest::qWait(50);
    QVERIFY(recorder.events.isEmpty());
    // Zero waits: the thread gave up before it reached its event loop.
    QCOMPARE(bus->handleEventsCount(), 0);
    // Stopping a watch that has already ended must return, and so must doing it again.
    watcher.stop();
    watcher.stop();
}

void TestUsbHotplugWatcher::stopIsPromptAndFinal()
{
    auto bus = std::make_shared<FakeUsbBus>();
    UsbHotplugWatcher watcher(bus);
    Recorder recorder(&watcher);
    watcher.start();
    QTRY_COMPARE(bus->registeredCallbackCount(), 1);
    QTest::qWait(20); // let it block in the event wait

    QElapsedTimer timer;
    timer.start();
    watcher.stop();
    QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!watcher.isRunning());
    // The callback is gone once stop() returns, so the plug below has nobody left to tell.
    QCOMPARE(bus->registeredCallbackCount(), 0);

    bus->plug(device(0x5548, 0x6668));
    QTest::qWait(50);
    QVERIFY(recorder.events.isEmpty());
    watcher.stop(); // a second stop does nothing

    // A stop right after the start is not lost either.
    UsbHotplugWatcher quick(bus);
    // Nothing waits for the callback this time, so stop() may come before the thread has reached
    // its event wait. The request must still be seen, within a wider limit of 2000 ms.
    quick.start();
    timer.restart();
    quick.stop();
    QVERIFY(!quick.isRunning());
    QVERIFY(timer.elapsed() < 2000);
}

void TestUsbHotplugWatcher::waitsWithoutSpinning()
{
    auto bus = std::make_shared<FakeUsbBus>();
    UsbHotplugWatcher watcher(bus);
    watcher.start();
    QTRY_COMPARE(bus->registeredCallbackCount(), 1);
    QTest::qWait(300);
    // An idle bus costs one blocking wait, not a loop of polls.
    QVERIFY2(bus->handleEventsCount() <= 2, qPrintable(QString::number(bus->handleEventsCount())));
}

// The watching thread blocks until something happens: it does not wake up
// on its own while the bus is idle, and an event still arrives at once.
void TestUsbHotplugWatcher::idleWatchSleepsUntilAnEvent()
{
    auto bus = std::make_shared<FakeUsbBus>();
    UsbHotplugWatcher watcher(bus);
    Recorder recorder(&watcher);
    watcher.start();
    QTRY_COMPARE(bus->registeredCallbackCount(), 1);
    // The count is taken only after the first wait has begun, otherwise that wait would itself
    // look like a wake-up.
    QTRY_VERIFY(bus->handleEventsCount() >= 1);
    const int waits = bus->handleEventsCount();
    // In 2500 ms a thread waking every second would add two waits, and the exact comparison below
    // would fail.
    QTest::qWait(2500); // the old watch woke up every second
    QCOMPARE(bus->handleEventsCount(), waits);

    bus->plug(device(0x5548, 0x6668));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 1, 2000);
    QCOMPARE(recorder.events.first().vid, 0x5548);
    QVERIFY(recorder.events.first().arrived);
    QElapsedTimer timer;
    timer.start();
    watcher.stop();
    QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
}

// On libusb itself (whatever this machine has attached): the watch blocks in
// libusb and a stop still ends it at once.
void TestUsbHotplugWatcher::realBusStopsPromptly()
{
    // There is no Recorder and no expected message, because what the machine has attached is
    // unknown; only the stop is checked.
    UsbHotplugWatcher watcher(std::make_shared<LibusbBus>());
    watcher.start();
    // Gives the thread time to enter libusb, so that stop() has a blocked wait to interrupt.
    QTest::qWait(200);
    QElapsedTimer timer;
    timer.start();
    watcher.stop();
    QVERIFY(!watcher.isRunning());
    QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
}

// The moc output is included below because the Q_OBJECT class is defined in this source file.
CORVALINTH_TEST_MAIN(TestUsbHotplugWatcher)
#include "tst_usbhotplugwatcher.moc"
