#include "testmain.h"

#include "padsimulatorprocess.h"
#include "padtesthelpers.h"
#include "queuedspy.h"
#include "usbmanager/usbmanager.h"

using namespace PadTest;

// The whole device link against the pad simulator running as a separate
// process, reached through the socket backend (CORVALINTH_PAD_SOCKET).
class TestPadSimulatorLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void arrivalOpenImageKeyAndDeparture();
    void padAttachedBeforeTheManagerStarts();
    void clickSendsWhatTheModelSends_data();
    void clickSendsWhatTheModelSends();
    void silentPadClosesAtOnce();

private:
    PadSimulatorProcess m_simulator;
};

void TestPadSimulatorLink::initTestCase()
{
    QVERIFY(m_simulator.start());
    // Before anything asks for a backend: the choice is made once.
    qputenv("CORVALINTH_PAD_SOCKET", m_simulator.socketPath().toLocal8Bit());
}

void TestPadSimulatorLink::cleanup()
{
    // What the pad saw, to tell a failure's story.
    if (QTest::currentTestFailed())
        qInfo().noquote()
            << "Pad simulator:\n" +
                   m_simulator.lines().mid(m_simulator.lines().size() - 40).join('\n');
    UsbManager::release();
}

void TestPadSimulatorLink::arrivalOpenImageKeyAndDeparture()
{
    UsbManager *manager = UsbManager::instance();
    manager->setUsbDevice(QStringLiteral("Corvalinth[K19]"));
    QList<DeviceChange> changes;
    QList<QPair<int, int>> keys;
    QStringList serials;
    connect(manager, &UsbManager::sigUsbDeviceStateChanged, this,
            [&](int vid, int pid, const QString &serial, bool arrived) {
                changes.append({vid, pid, arrived});
                serials.append(serial);
            });
    connect(manager, &UsbManager::sigHandleKeyEvents, this, [&keys](int count, int event) {
        keys.append({count, event});
    });
    QueuedSpy connected(manager, &UsbManager::sigSuccessfullyConnectedToHidDevice);
    QueuedSpy writerStarted(manager, &UsbManager::sigWriteThreadHasStarted);
    QueuedSpy closed(manager, &UsbManager::sigClosedHidDeviceConnection);

    manager->startHotplugListenerThread();
    QVERIFY(m_simulator.waitForLine("Application connected."));
    QVERIFY(changes.isEmpty()); // nothing plugged yet

    // Arrival.
    m_simulator.command("plug Corvalinth[K19]");
    QTRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes.first().vid, 0x5548);
    QCOMPARE(changes.first().pid, 0x6668);
    QVERIFY(changes.first().arrived);
    QCOMPARE(serials.first(), QString());

    // Opening, as the main window does on an arrival.
    QVERIFY(manager->openHidDevice(changes.first().vid, changes.first().pid));
    QVERIFY(manager->isHidDeviceOpen());
    QCOMPARE(manager->getCurrentUsbDevice(), QStringLiteral("Corvalinth[K19]"));
    QCOMPARE(manager->getFrameLength(), 512);
    QCOMPARE(connected.count(), 1);
    QVERIFY(m_simulator.waitForLine("Application opened the pad."));
    QVERIFY(m_simulator.waitForLine("input report requested; answered \"V2.1.0\""));
    QTRY_COMPARE(writerStarted.count(), 1);
    QVERIFY(m_simulator.waitForLine("<- DIS (wake the screen)"));

    // A key image reaches the pad whole, followed by its refresh.
    const QByteArray image = jpeg(85, 85); // the key size of this model
    ImageStruct item;
    item.type = KeyImage;
    item.key = 3;
    item.data = image;
    manager->addSendData(item);
    manager->addSendData(manager->getFinishCommand());
    QVERIFY(m_simulator.waitForLine(
        QStringLiteral("<- BAT (key image size): key 3, size %1").arg(image.size())));
    QVERIFY(m_simulator.waitForLine(
        QStringLiteral("<- BAT (key image): key 3, size %1; %1 bytes, JPEG 85x85")
            .arg(image.size())));
    QVERIFY(m_simulator.waitForLine("<- STP (refresh the display)"));

    // A key press and a heartbeat on the pad.
    m_simulator.command("press 5");
    QTRY_COMPARE(keys.size(), 1);
    QCOMPARE(keys.first(), qMakePair(5, 1));
    m_simulator.command("heartbeat");
    QVERIFY(m_simulator.waitForLine("<- HAN (heartbeat reply)"));

    // Unplugging is a departure; the main window then closes the pad.
    m_simulator.command("unplug");
    QTRY_COMPARE(changes.size(), 2);
    QCOMPARE(changes.last().vid, 0x5548);
    QCOMPARE(changes.last().pid, 0x6668);
    QVERIFY(!changes.last().arrived);
    manager->sendDisconnectCommand();
    manager->closeHidDevice();
    QVERIFY(!manager->isHidDeviceOpen());
    QCOMPARE(closed.count(), 1);
    manager->stopHotplugListenerThread();
}

void TestPadSimulatorLink::padAttachedBeforeTheManagerStarts()
{
    m_simulator.command("plug QuillRevaOne");
    QVERIFY(m_simulator.waitForLine("Plugged QuillRevaOne"));

    UsbManager *manager = UsbManager::instance();
    manager->setUsbDevice(QStringLiteral("QuillRevaOne"));
    QTRY_VERIFY(manager->findDevice(QStringLiteral("QuillRevaOne")));
    QVERIFY(!manager->findDevice(QStringLiteral("Corvalinth[K19]")));

    QVERIFY(manager->openHidDevice(QStringLiteral("QuillRevaOne")));
    // A model that takes a brightness command gets it right after the wake command.
    QVERIFY(m_simulator.waitForLine("<- DIS (wake the screen)"));
    QVERIFY(m_simulator.waitForLine("<- LIG (brightness)"));

    manager->sendDisconnectCommand();
    QVERIFY(m_simulator.waitForLine("<- CLE (disconnect)"));
    manager->closeHidDevice();
    QVERIFY(m_simulator.waitForLine("Application closed the pad."));
    m_simulator.command("unplug");
    QTRY_VERIFY(!manager->findDevice(QStringLiteral("QuillRevaOne")));
}

void TestPadSimulatorLink::clickSendsWhatTheModelSends_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("releases");
    QTest::newRow("Q3 reports releases") << "Q3" << true;
    QTest::newRow("K15M reports presses only") << "Corvalinth[K15M]" << false;
    QTest::newRow("K19 reports presses only") << "Corvalinth[K19]" << false;
}

void TestPadSimulatorLink::clickSendsWhatTheModelSends()
{
    QFETCH(QString, model);
    QFETCH(bool, releases);
    m_simulator.command(QStringLiteral("plug ") + model);
    QVERIFY(m_simulator.waitForLine(QStringLiteral("Plugged ") + model));
    UsbManager *manager = UsbManager::instance();
    manager->setUsbDevice(model);
    QList<QPair<int, int>> keys;
    connect(manager, &UsbManager::sigHandleKeyEvents, this, [&keys](int count, int event) {
        keys.append({count, event});
    });
    QTRY_VERIFY(manager->findDevice(model));
    QVERIFY(manager->openHidDevice(model));
    QVERIFY(m_simulator.waitForLine("<- DIS (wake the screen)"));

    m_simulator.command("click 3");
    QTRY_COMPARE(keys.value(0), qMakePair(3, 1));
    if (releases) {
        QTRY_COMPARE(keys.size(), 2);
        QCOMPARE(keys.at(1), qMakePair(3, 0));
    } else {
        // A release would follow the press within the click's 250 ms:
        // four times that without one shows there is none.
        QTest::qWait(1000);
        QCOMPARE(keys.size(), 1);
        m_simulator.command("release 3");
        QVERIFY(m_simulator.waitForLine("reports presses only: no release sent."));
    }
    // A press still arrives after it.
    m_simulator.command("press 4");
    QTRY_COMPARE(keys.last(), qMakePair(4, 1));
    QCOMPARE(keys.size(), releases ? 3 : 2);

    manager->closeHidDevice();
    m_simulator.command("unplug");
    QVERIFY(m_simulator.waitForLine("Application closed the pad."));
    // Gone for the application too, before the next test plugs the same model:
    // else it may open the pad that was unplugged.
    QTRY_VERIFY(!manager->findDevice(model));
}

// The read thread waits for the next report without a time limit; a close
// wakes it, whether it is waiting already or about to.
void TestPadSimulatorLink::silentPadClosesAtOnce()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("has not ended in time")));
    m_simulator.command("plug Corvalinth[K19]");
    QVERIFY(m_simulator.waitForLine("Plugged Corvalinth[K19]"));
    UsbManager *manager = UsbManager::instance();
    manager->setUsbDevice(QStringLiteral("Corvalinth[K19]"));
    QTRY_VERIFY(manager->findDevice(QStringLiteral("Corvalinth[K19]")));
    QList<QPair<int, int>> keys;
    connect(manager, &UsbManager::sigHandleKeyEvents, this, [&keys](int count, int event) {
        keys.append({count, event});
    });

    for (int round = 0; round < 3; ++round) {
        QVERIFY(manager->openHidDevice(QStringLiteral("Corvalinth[K19]")));
        QVERIFY(m_simulator.waitForLine("<- DIS (wake the screen)"));
        if (round > 0) { // the reader is in its loop: a report reaches it, then it waits
            m_simulator.command("press 2");
            QTRY_COMPARE(keys.size(), round);
        }
        QElapsedTimer closing;
        closing.start();
        manager->closeHidDevice();
        QVERIFY2(closing.elapsed() < 500, qPrintable(QString::number(closing.elapsed())));
        QVERIFY(!manager->isHidDeviceOpen());
        QVERIFY(m_simulator.waitForLine("Application closed the pad."));
    }
    m_simulator.command("unplug");
    QTRY_VERIFY(!manager->findDevice(QStringLiteral("Corvalinth[K19]")));
}

CORVALINTH_TEST_MAIN(TestPadSimulatorLink)
#include "tst_padsimulatorlink.moc"
