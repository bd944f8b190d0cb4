/*
 * Runs a UsbManager against simulated pads and checks its getters, its signals, its log and the
 * reports the pad received. Most tests build a UsbLinkFixture, which holds the manager, the world
 * that pads are plugged into and the log, then open a pad by model or USB ids and act on either
 * end. The manager reads and writes on threads of its own, so effects that cross them are awaited
 * with spies, QTRY_ macros or waitForMessage, whereas the state after closeHidDevice is checked as
 * soon as it returns. Timings overrides are set just before the step whose waiting they shape.
 */
#include "testmain.h"

#include "usblinkfixture.h"

#include "utilities/utilities.h"

#include <QElapsedTimer>
#include <QThread>

#include <libusb.h>

// Model selection, writing one report, opening and closing, and the read
// thread's handling of input reports, against fake pads.
class TstUsbManager : public QObject
{
    Q_OBJECT

private slots:
    // No pad is plugged in for these rows, so the 64, 512 and 1024 byte lengths follow from the
    // chosen model alone.
    void frameLengthByModel_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("frameLength");
        QTest::newRow("K17") << "Corvalinth[K17]" << 64;
        QTest::newRow("K15") << "Corvalinth[K15]" << 64;
        QTest::newRow("VXK310E") << "VXK310E" << 512;
        QTest::newRow("W4") << "W4" << 512;
        QTest::newRow("K18") << "Corvalinth[K18]" << 1024;
        // clang-format on
    }
    void frameLengthByModel()
    {
        QFETCH(QString, model);
        QFETCH(int, frameLength);
        UsbLinkFixture f;
        // Before a model is set there is no frame length; code that divides by it or sizes a
        // buffer from it has to expect 0.
        QCOMPARE(f.manager->getFrameLength(), 0);
        f.manager->setUsbDevice(model);
        QCOMPARE(f.manager->getCurrentUsbDevice(), model);
        QCOMPARE(f.manager->getFrameLength(), frameLength);
        // A report is one byte longer than a frame, because hidapi wants the report number in byte
        // 0: 64 gives 65, 512 gives 513.
        QCOMPARE(f.manager->getOutputBufferLength(), frameLength + 1);
    }

    void unknownModelFallsBackToEditionDefault()
    {
        UsbLinkFixture f;
        f.manager->setUsbDevice(QStringLiteral("VXK310E"));
        // Has to be registered before the call that logs. It also acts as a check, since Qt Test
        // fails the test if the message never comes.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("不支持此设备")));
        f.manager->setUsbDevice(QStringLiteral("UnknownDevice"));
        // The expected model is looked up from the configuration instead of being written out, so
        // the test holds for whichever default the edition has. The check for an empty name keeps
        // two empty strings from passing as a match.
        const QString fallback =
            Utilities::getDeviceByDeviceInfoName(ZRCoreConfiguration::getSupportedDefaultDevice());
        QVERIFY(!fallback.isEmpty());
        QCOMPARE(f.manager->getCurrentUsbDevice(), fallback);
        QVERIFY(f.manager->getFrameLength() > 0);
    }

    // Covers release() before any instance exists and twice in a row, and checks that an instance
    // made after a release starts from the defaults: asleep, frame length 0, brightness 25.
    void freshSingletonAfterRelease()
    {
        UsbManager::release(); // nothing to release
        UsbManager *first = UsbManager::instance();
        QCOMPARE(UsbManager::instance(), first);
        QVERIFY(first->isDeviceSleeping());
        QCOMPARE(first->getFrameLength(), 0);
        QCOMPARE(first->getCurrentBrightness(), 25);
        UsbManager::release();
        UsbManager::release();
    }

    void writeDataRefusesWhenClosedOrStopped()
    {
        UsbLinkFixture f;
        f.manager->setUsbDevice(QStringLiteral("Corvalinth[K15V2]"));
        // writeData gets a pointer and no length, so the buffer must hold at least as many bytes
        // as the manager reads from it; 513 is a 512 byte frame plus the report number.
        const QByteArray report(513, '\0');
        const auto *bytes = reinterpret_cast<const unsigned char *>(report.constData());
        QVERIFY(!f.manager->writeData(bytes));
        // A write refused because no pad is open leaves no trace in the log either.
        QVERIFY(f.log->isEmpty());

        QVERIFY(f.open(QStringLiteral("Corvalinth[K15V2]")));
        QVERIFY(f.manager->writeData(bytes));
        QCOMPARE(f.pad->writeAttempts(), 1);
        f.manager->stopHidWriteThread();
        QVERIFY(!f.manager->writeData(bytes));
        // The count stays at 1, so after the stop the refusal happens before anything reaches the
        // pad.
        QCOMPARE(f.pad->writeAttempts(), 1);
    }

    void writeDataGivesUpAfterFourAttempts()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("Corvalinth[K15V2]")));
        // Writes start to fail only once the pad is open, so the opening itself is not disturbed.
        // The attempts are then counted as a difference from this point.
        f.pad->setWritesFailing(true);
        const int before = f.pad->writeAttempts();
        const QByteArray report(513, '\0');
        QElapsedTimer clock;
        clock.start();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^发送数据失败：")));
        QVERIFY(!f.manager->writeData(reinterpret_cast<const unsigned char *>(report.constData())));
        // Four attempts made back to back would finish much sooner, so the lower bound shows that
        // retries are spaced out. There is no upper bound, which keeps a slow machine from failing
        // the test.
        QVERIFY(clock.elapsed() >= 28);
        QCOMPARE(f.pad->writeAttempts() - before, 4);
        // One log line for the whole call, not one for each of the four attempts.
        QCOMPARE(f.logCount(QStringLiteral("发送数据失败：")), 1);
    }

    void openByModelFailures()
    {
        UsbLinkFixture f;
        f.manager->setUsbDevice(QStringLiteral("VXK310"));
        // A name that is no known model is refused before the selection changes, so VXK310 stays.
        // The known model below is selected even though no such pad is attached and the opening
        // fails.
        QVERIFY(!f.manager->openHidDevice(QStringLiteral("UnknownDevice")));
        QCOMPARE(f.manager->getCurrentUsbDevice(), QStringLiteral("VXK310"));

        QTest::ignoreMessage(QtCriticalMsg, "未找到设备！！！");
        QVERIFY(!f.manager->openHidDevice(QStringLiteral("Corvalinth[K19]")));
        QCOMPARE(f.manager->getCurrentUsbDevice(), QStringLiteral("Corvalinth[K19]"));
        QVERIFY(!f.manager->isHidDeviceOpen());

        // A pad that cannot be opened over HID: hidapi is shut down again.
        f.world->plug(QStringLiteral("VXK310"));
        f.world->setOpenFails(true);
        QVERIFY(!f.manager->openHidDevice(QStringLiteral("VXK310")));
        // Comparing the two running totals also covers the failed openings earlier in this test:
        // each start of hidapi must have its shutdown.
        QCOMPARE(f.world->hidExitCount(), f.world->hidInitCount());
        QVERIFY(!f.manager->isHidDeviceOpen());
    }

    void openByUsbIds_data()
    {
        // clang-format off
        QTest::addColumn<QString>("edition");
        QTest::addColumn<QString>("plugged");
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QString>("opened"); // empty: refused
        QTest::newRow("plain pair") << "" << "Q3" << 0x3142 << 0x0007 << "Q3";
        // Two models share the ids 0x0483 and 0x5750, so the ids alone do not settle the model.
        // This row and the next use the same pair with another edition and another pad, and each
        // expects the plugged model back.
        QTest::newRow("shared pair, second model") << "Pivot_Central" << "DV-B7701" << 0x0483
                                                   << 0x5750 << "DV-B7701";
        QTest::newRow("shared pair, first model") << "Wendik_Dock" << "Corvalinth[K15]" << 0x0483 << 0x5750
                                                  << "Corvalinth[K15]";
        QTest::newRow("pair of no model") << "" << "" << 0x1234 << 0xabcd << "";
        // clang-format on
    }
    void openByUsbIds()
    {
        QFETCH(QString, edition);
        QFETCH(QString, plugged);
        QFETCH(int, vid);
        QFETCH(int, pid);
        QFETCH(QString, opened);
        UsbLinkFixture f;
        // Set before the opening, so that the ids are resolved under the edition of the row.
        ZRCoreConfiguration::setEditionCodeForTesting(edition);
        if (!plugged.isEmpty())
            f.world->plug(plugged);
        // A model that no row opens is selected first. A refused opening must leave it in place
        // and a successful one must replace it, so both outcomes show in the getter.
        f.manager->setUsbDevice(QStringLiteral("VXK310"));
        QCOMPARE(f.manager->openHidDevice(vid, pid), !opened.isEmpty());
        QCOMPARE(f.manager->getCurrentUsbDevice(),
                 opened.isEmpty() ? QStringLiteral("VXK310") : opened);
    }

    void openWhileOpen()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("Q3")));
        // The second pad really is attached, so the refusals below cannot come from a missing
        // device.
        f.world->plug(QStringLiteral("VXK310"));
        // The pad that is open: success, nothing changes.
        QVERIFY(f.manager->openHidDevice(QStringLiteral("Q3")));
        QVERIFY(f.manager->openHidDevice(0x3142, 0x0007));
        // Another model: not opened, so not reported as opened.
        QVERIFY(!f.manager->openHidDevice(QStringLiteral("VXK310")));
        QVERIFY(!f.manager->openHidDevice(0x5548, 0x6674));
        QCOMPARE(f.manager->getCurrentUsbDevice(), QStringLiteral("Q3"));
        QCOMPARE(f.manager->getFrameLength(), 512);
        // Still 1: the repeated openings reported success without opening the device again.
        QCOMPARE(f.pad->timesOpened(), 1);
    }

    // The endpoint size replaces the model's length where it is plausible: 1024 on a 512 byte
    // model gives 1024. Sizes below the smallest frame are ignored in favour of the model's own
    // length, so 32 gives 512, and 63, just under the limit, gives 1024 on the K18.
    void frameLengthFromEndpoint_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("endpoint");
        QTest::addColumn<int>("frameLength");
        QTest::newRow("K15 endpoint 64") << "Corvalinth[K15]" << 64 << 64;
        QTest::newRow("512 model, endpoint 1024") << "VXK310" << 1024 << 1024;
        QTest::newRow("endpoint 32: table") << "VXK310" << 32 << 512;
        QTest::newRow("endpoint 63: table") << "Corvalinth[K18]" << 63 << 1024;
        // clang-format on
    }
    void frameLengthFromEndpoint()
    {
        QFETCH(QString, model);
        QFETCH(int, endpoint);
        QFETCH(int, frameLength);
        UsbLinkFixture f;
        auto pad = std::make_shared<FakePad>(model);
        // The length is settled while the pad is being opened, so the endpoint size has to be in
        // place before that.
        pad->setEndpointSize(endpoint);
        f.world->plug(pad);
        f.manager->setUsbDevice(model);
        QVERIFY(f.manager->openHidDevice(model));
        QCOMPARE(f.manager->getFrameLength(), frameLength);
        QCOMPARE(f.manager->getOutputBufferLength(), frameLength + 1);

        // The main window sets the model again while the pad is open: the
        // length the pad's endpoint gave stays.
        f.manager->setUsbDevice(model);
        QCOMPARE(f.manager->getFrameLength(), frameLength);
    }

    void closeResetsStateButKeepsModel()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("Corvalinth[K19]")));
        QVERIFY(!f.manager->getHardwareFirmwareVersion().isEmpty());
        const QString serial = f.manager->getSerialNumber();
        QVERIFY(!serial.isEmpty());
        QueuedSpy closed(f.manager, &UsbManager::sigClosedHidDeviceConnection);
        // Two large images make it likely that work is still pending when the close comes, so the
        // count of 0 below stands for dropped items rather than sent ones.
        f.manager->addSendData(UsbLinkFixture::item(KeyImage, QByteArray(40000, 'x'), 1));
        f.manager->addSendData(UsbLinkFixture::item(KeyImage, QByteArray(40000, 'y'), 2));

        f.manager->closeHidDevice();
        QVERIFY(!f.manager->isHidDeviceOpen());
        QVERIFY(!f.manager->isHidReadThreadStart());
        QVERIFY(!f.manager->isHidWriteThreadStart());
        QCOMPARE(f.manager->pendingItemCount(), 0);
        // The firmware version is forgotten on close, while the model and the serial number stay
        // readable.
        QCOMPARE(f.manager->getFirmwareVersion(), QString());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(f.manager->getCurrentUsbDevice(), QStringLiteral("Corvalinth[K19]"));
        QCOMPARE(f.manager->getSerialNumber(), serial);
        QCOMPARE(f.world->hidExitCount(), 1);

        // A second close does nothing: no further signal is emitted.
        f.manager->closeHidDevice();
        QCOMPARE(closed.size(), 1);
        // Closed: the queues refuse items.
        f.manager->addSendData(UsbLinkFixture::item(KeyImage, QByteArray(10, 'x'), 1));
        QCOMPARE(f.manager->pendingItemCount(), 0);
    }

    // A read thread still inside the HID library when its stop times out must
    // not lose its device: the device is closed only when the thread lets go.
    void closeNeverFreesDeviceUnderARunningThread()
    {
        UsbLinkFixture f;
        // The read time-out has to be set before the opening that starts the read thread. The join
        // time is cut to 20 ms only afterwards, so that the close gives up long before the 600 ms
        // read returns.
        Timings::setForTesting(Timings::ReadTimeout, 600);
        QVERIFY(f.open(QStringLiteral("VXK310")));
        Timings::setForTesting(Timings::ThreadJoin, 20);
        QTest::qWait(50); // the read thread is now blocked in a read
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("still running")));
        f.manager->closeHidDevice();
        // No shutdown of hidapi yet, because the stranded thread is still inside the library.
        QCOMPARE(f.world->hidExitCount(), 0);
        // The stranded thread ends at its read time-out without touching
        // the next opening.
        Timings::setForTesting(Timings::ThreadJoin, 5000);
        QVERIFY(f.manager->openHidDevice(QStringLiteral("VXK310")));
        // Longer than the 600 ms read, so the old thread has come back and let go of its device by
        // now.
        QTest::qWait(700);
        // The old thread's clean-up must not shut hidapi down, since the new opening is using it.
        QCOMPARE(f.world->hidExitCount(), 0);
        QueuedSpy keys(f.manager, &UsbManager::sigHandleKeyEvents);
        f.pad->pressKey(4);
        QVERIFY(keys.wait(30000));
        QTest::qWait(100);
        // Exactly one event for one key press; a second would mean that the old thread is
        // delivering reports as well.
        QCOMPARE(keys.size(), 1);
    }

    // A close while the write thread is still starting (a K15 waiting for the
    // answer to its version query) leaves nothing queued.
    void closeDuringWriterStartupLeavesQueuesEmpty()
    {
        UsbLinkFixture f;
        // A pause of 5 s holds the writer in its start-up long enough for the close to fall inside
        // it.
        Timings::setForTesting(Timings::VersionQueryPause, 5000);
        auto pad = std::make_shared<FakePad>(QStringLiteral("Corvalinth[K15]"));
        pad->setFirmwareVersion(QString()); // never answers the query
        f.world->plug(pad);
        f.pad = pad;
        f.manager->setUsbDevice(QStringLiteral("Corvalinth[K15]"));
        QVERIFY(f.manager->openHidDevice(QStringLiteral("Corvalinth[K15]")));
        // The arrival of the VER query proves that the writer has reached the wait this test is
        // about.
        QVERIFY(pad->waitForMessage(
            [](const PadMessage &m) { return m.tag == QLatin1String("VER"); }, 5000));
        f.manager->closeHidDevice();
        QCOMPARE(f.manager->pendingItemCount(), 0);
        QVERIFY(!f.manager->isHidWriteThreadStart());
        // Gives a writer that outlived the close time to queue something before the count is read
        // again.
        QTest::qWait(100);
        QCOMPARE(f.manager->pendingItemCount(), 0);
        // DIS is the first command a started writer sends, so none of them means that the start-up
        // was abandoned.
        QCOMPARE(f.messagesTagged(QStringLiteral("DIS"), PadMessage::Kind::Command), 0);
    }

    // Closing a pad that is attached and silent: the read thread is in a read
    // when the close comes, and the close does not wait that read out.
    void closeOfAnAttachedPadIsPrompt()
    {
        UsbLinkFixture f;
        // The read thread's own read length, not the fixture's.
        Timings::resetForTesting();
        Timings::setForTesting(Timings::VersionQueryPause, 20);
        const QString model = QStringLiteral("VXK310");
        QVERIFY(f.open(model));
        for (int round = 0; round < 3; ++round) {
            if (round > 0) {
                f.pad->clearRecords();
                QVERIFY(f.manager->openHidDevice(model));
                // The records were cleared before reopening, so this waits for the DIS of the
                // present round and cannot be satisfied by an earlier one.
                QVERIFY(f.pad->waitForMessage(
                    [](const PadMessage &m) { return m.tag == QLatin1String("DIS"); }, 5000));
            }
            // Pauses of 100, 500 and 900 ms let the close meet the read at different points.
            QTest::qWait(100 + round * 400); // the read thread waits in a read
            QVERIFY(f.manager->isHidReadThreadStart());
            QElapsedTimer clock;
            clock.start();
            f.manager->closeHidDevice();
            const qint64 took = clock.elapsed();
            QVERIFY2(took < 1000,
                     qPrintable(QStringLiteral("round %1: %2 ms").arg(round).arg(took)));
            QVERIFY(!f.manager->isHidDeviceOpen());
        }
        // Every device was closed by the close itself, none left to a thread.
        QCOMPARE(f.world->hidExitCount(), 3);
    }

    void deviceDescriptorOfAnAttachedPad()
    {
        UsbLinkFixture f;
        const std::shared_ptr<FakePad> pad = f.world->plug(QStringLiteral("Q3"));
        const libusb_device_descriptor found =
            f.manager->getDeviceDescriptor(pad->vendorId(), pad->productId());
        QCOMPARE(int(found.idVendor), pad->vendorId());
        QCOMPARE(int(found.idProduct), pad->productId());

        const libusb_device_descriptor none = f.manager->getDeviceDescriptor(0x1234, 0xabcd);
        // The whole structure is compared byte by byte, so each field of a descriptor that was not
        // found must be zero.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&none), int(sizeof none)),
                 QByteArray(int(sizeof none), '\0'));
        // The pad is still plugged in, so the zeroed result below comes from the failed listing
        // and not from a missing device.
        f.world->usb()->setDeviceListResult(LIBUSB_ERROR_NO_MEM);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("get_device_list")));
        const libusb_device_descriptor failed =
            f.manager->getDeviceDescriptor(pad->vendorId(), pad->productId());
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&failed), int(sizeof failed)),
                 QByteArray(int(sizeof failed), '\0'));
    }

    void writeThreadStartsOnceAndSendsWakeFirst()
    {
        UsbLinkFixture f;
        f.pad = f.world->plug(QStringLiteral("VXK310"));
        f.manager->setUsbDevice(QStringLiteral("VXK310"));
        QueuedSpy started(f.manager, &UsbManager::sigWriteThreadHasStarted);
        QVERIFY(f.manager->openHidDevice(QStringLiteral("VXK310")));
        // Opening already starts the writer, so both calls are surplus and must not start another
        // one.
        f.manager->startHidWriteThread();
        f.manager->startHidWriteThread();
        QVERIFY(started.wait(30000));
        QVERIFY(f.pad->waitForMessage(
            [](const PadMessage &m) { return m.tag == QLatin1String("LIG"); }, 3000));
        // A second writer would announce itself within this time; the count below can only be
        // trusted after such a wait.
        QTest::qWait(100);
        QCOMPARE(started.size(), 1);
        const QList<PadMessage> messages = f.pad->messages();
        QVERIFY(messages.size() >= 2);
        QCOMPARE(messages.at(0).tag, QStringLiteral("DIS"));
        QCOMPARE(messages.at(1).tag, QStringLiteral("LIG"));
    }

    // ---- Input reports ----

    void keyReportReachesGuiThread_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("event");
        // Layout of a key report: byte 9 holds the key number and byte 10 the event, here 3 and 1.
        // The rows that follow show that reports with other leading text are read the same way.
        QByteArray press(512, '\0');
        press.replace(0, 3, "ACK");
        press.replace(5, 2, "OK");
        press[9] = 3;
        press[10] = 1;
        QTest::newRow("ACK..OK with a key number") << press << 3 << 1;
        QByteArray handler(512, '\0');
        handler.replace(0, 7, "HANDLER");
        // 200 and 255 do not fit a signed char. The expected values show that the bytes are read
        // as unsigned; otherwise 200 would arrive as -56.
        handler[9] = char(200);
        handler[10] = char(255);
        QTest::newRow("misspelt heartbeat is a key event") << handler << 200 << 255;
        QByteArray other(512, '\0');
        other[9] = 17;
        QTest::newRow("unknown report") << other << 17 << 0;
        // clang-format on
    }
    void keyReportReachesGuiThread()
    {
        QFETCH(QByteArray, report);
        QFETCH(int, count);
        QFETCH(int, event);
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("Corvalinth[K15V2]")));
        QList<QPair<int, int>> seen;
        bool onGuiThread = true;
        // With the manager as context object the lambda runs in the manager's thread, even if the
        // signal is emitted from another one. The flag stays true only if each call ran in the
        // application's thread.
        QObject::connect(f.manager, &UsbManager::sigHandleKeyEvents, f.manager, [&](int c, int e) {
            seen.append({c, e});
            onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        });
        f.pad->sendInputReport(report);
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 2000);
        QCOMPARE(seen.first(), qMakePair(count, event));
        QVERIFY(onGuiThread);
        // Every report read is dumped to the debug window.
        QVERIFY(f.logContains(QStringLiteral("读取数据：")));
    }

    void heartbeatIsAnsweredWithHan()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("VXK310E")));
        QueuedSpy keys(f.manager, &UsbManager::sigHandleKeyEvents);
        f.pad->sendHeartbeat();
        QTRY_COMPARE_WITH_TIMEOUT(f.reports().size(), 1, 2000);
        // Byte 0 is the report number 0, HAN starts at byte 1 and the rest of the 512 byte frame
        // is zero.
        QByteArray expected(513, '\0');
        expected.replace(1, 3, "HAN");
        QCOMPARE(f.reports().first(), expected);
        QCOMPARE(keys.size(), 0);
    }

    void resendNoticeIsOnlyLogged()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("VXK310E")));
        QueuedSpy keys(f.manager, &UsbManager::sigHandleKeyEvents);
        f.pad->sendResendNotice();
        QTRY_VERIFY_WITH_TIMEOUT(f.logContains(QStringLiteral("接收到重发命令")), 2000);
        QCOMPARE(keys.size(), 0);
        // The notice alone must not cause a write; resending is not triggered from here.
        QCOMPARE(f.reports().size(), 0);
    }

    void acknowledgementWhileIdleDoesNothing()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("Corvalinth[K17]")));
        QueuedSpy keys(f.manager, &UsbManager::sigHandleKeyEvents);
        f.pad->sendAcknowledgementReport();
        // Nothing is expected to happen, so there is no event to wait for and a fixed time has to
        // pass before the checks mean anything.
        QTest::qWait(300);
        QCOMPARE(keys.size(), 0);
        QVERIFY(!f.logContains(QStringLiteral("唤醒发送数据线程")));
    }

    void debounceOnSixtyFourByteModels_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("events");
        QTest::newRow("K15 filters") << "Corvalinth[K15]" << 1;
        QTest::newRow("K17 filters") << "Corvalinth[K17]" << 1;
        QTest::newRow("K15V2 passes both") << "Corvalinth[K15V2]" << 2;
        // clang-format on
    }
    void debounceOnSixtyFourByteModels()
    {
        QFETCH(QString, model);
        QFETCH(int, events);
        UsbLinkFixture f;
        QVERIFY(f.open(model));
        QTest::qWait(250); // the counter restarted at the thread's start
        QueuedSpy keys(f.manager, &UsbManager::sigHandleKeyEvents);
        f.pad->pressKey(2);
        // Press and release are 100 ms apart: the filtering models deliver one of the two, the
        // K15V2 both.
        QTest::qWait(100);
        f.pad->releaseKey(2);
        QTest::qWait(150);
        QCOMPARE(keys.size(), events);
        // After a quiet spell the next event passes again.
        QTest::qWait(300);
        f.pad->pressKey(5);
        // One more than before, so 2 events on a filtering model and 3 on the K15V2.
        QTRY_COMPARE_WITH_TIMEOUT(keys.size(), events + 1, 2000);
    }

    void keyDroppedWhileWriterBusyOnFilteredModel()
    {
        UsbLinkFixture f;
        // The acknowledgement wait must outlast the rest of the test: the key is pressed after 100
        // ms and the count is read 150 ms later, 250 of the 400 ms.
        Timings::setForTesting(Timings::ItemAck, 400);
        QVERIFY(f.open(QStringLiteral("Corvalinth[K17]")));
        f.pad->setAcknowledgement(FakePad::Acknowledgement::Never);
        // A quiet spell first, so that the debounce filter would let the key through and only the
        // busy writer can be the reason for dropping it.
        QTest::qWait(250);
        QueuedSpy keys(f.manager, &UsbManager::sigHandleKeyEvents);
        f.manager->addSendData(
            UsbLinkFixture::item(SingleCommand, UsbLinkFixture::commandFrame(64, "LIG")));
        QTest::qWait(100); // the writer waits for an acknowledgement
        f.pad->pressKey(1);
        QTest::qWait(150);
        QCOMPARE(keys.size(), 0);
    }

    void firmwareVersionFromReports_data()
    {
        // clang-format off
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QString>("stored"); // empty: not a version answer
        QTest::newRow("V3 answer") << "ABC" << QByteArray("V3.0.7") << "V3.0.7";
        QTest::newRow("lower-case v") << "ABC" << QByteArray("v3.0.7") << "";
        // A capital V is not enough: with this serial number the text is treated as a key event.
        QTest::newRow("old K15 serial") << "3FFFEFD81FFF" << QByteArray("V2.1.5") << "";
        // clang-format on
    }
    void firmwareVersionFromReports()
    {
        QFETCH(QString, serial);
        QFETCH(QByteArray, report);
        QFETCH(QString, stored);
        UsbLinkFixture f;
        auto pad = std::make_shared<FakePad>(QStringLiteral("Corvalinth[K15]"));
        pad->setSerialNumber(serial);
        pad->setFirmwareVersion(QString()); // does not answer the query itself
        // Acknowledges the start-up items, so the writer is idle and key
        // events pass the filter.
        pad->setAcknowledgement(FakePad::Acknowledgement::Immediate);
        f.world->plug(pad);
        f.manager->setUsbDevice(QStringLiteral("Corvalinth[K15]"));
        QVERIFY(f.manager->openHidDevice(QStringLiteral("Corvalinth[K15]")));
        QTest::qWait(1000); // the start-up items are written and acknowledged
        // The spies are attached after the start-up, so signals from that phase are not counted.
        QueuedSpy shown(f.manager, &UsbManager::sigUpdateFirmwareVersionDisplay);
        QueuedSpy keys(f.manager, &UsbManager::sigHandleKeyEvents);
        pad->sendInputReport(report);
        if (stored.isEmpty()) {
            // taken as a key event (bytes 9 and 10)
            QTRY_COMPARE_WITH_TIMEOUT(keys.size(), 1, 5000);
            // Checked only once the key event has arrived, when the report is known to have been
            // handled.
            QCOMPARE(shown.size(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 5000);
            QCOMPARE(shown.first().first().toString(), stored);
            QCOMPARE(f.manager->getFirmwareVersion(), stored);
        }
    }

    void firmwareVersionQueries()
    {
        UsbLinkFixture f;
        auto pad = std::make_shared<FakePad>(QStringLiteral("Corvalinth[K15]"));
        pad->setSerialNumber(QStringLiteral("3FFFEFD81FFF"));
        f.world->plug(pad);
        f.manager->setUsbDevice(QStringLiteral("Corvalinth[K15]"));
        QVERIFY(f.manager->openHidDevice(QStringLiteral("Corvalinth[K15]")));
        // For this serial number the version is V1.K15. followed by the serial number itself.
        QCOMPARE(f.manager->getFirmwareVersion(), QStringLiteral("V1.K15.3FFFEFD81FFF"));

        // The answer of an input report is kept; an empty one ("0") is asked again.
        pad->setFirmwareVersion(QString());
        QCOMPARE(f.manager->getHardwareFirmwareVersion(), QStringLiteral("0"));
        // Asked twice on purpose: the 0 is returned again but not kept, which is why V2.0.1 can be
        // picked up next.
        QCOMPARE(f.manager->getHardwareFirmwareVersion(), QStringLiteral("0"));
        pad->setFirmwareVersion(QStringLiteral("V2.0.1"));
        QCOMPARE(f.manager->getHardwareFirmwareVersion(), QStringLiteral("V2.0.1"));
        pad->setFirmwareVersion(QStringLiteral("V9.9.9"));
        // The pad would now answer V9.9.9, but a real answer has been stored and is returned
        // unchanged.
        QCOMPARE(f.manager->getHardwareFirmwareVersion(), QStringLiteral("V2.0.1"));
        // The serial number is still the one of the old K15 row, yet with V2.0.1 stored the pad
        // does not count as old.
        QVERIFY(!f.manager->isOldK15Version());
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included after
// it; without that include the meta-object code would be missing at link time.
CORVALINTH_TEST_MAIN(TstUsbManager)
#include "tst_usbmanager.moc"
