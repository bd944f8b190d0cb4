/*
 * Each test builds a UsbLinkFixture, opens a UsbManager on a fake pad, queues ImageStruct items
 * and then compares the reports, log lines and signals that result. Opening through the fixture
 * drains the start-up items and clears the records, so counts begin at zero; tests that need a pad
 * set up before it is opened plug it by hand and do this themselves. Wait times come from the
 * global Timings, which the fixture shortens in its constructor and resets in its destructor, so a
 * test sets its own values after creating the fixture. Outcomes are often recognised by the first
 * words of a log line, so rewording such a line breaks tests here.
 */
#include "testmain.h"

#include "usblinkfixture.h"

#include <QElapsedTimer>

// The send queues and the write thread against fake pads: what goes out,
// byte for byte, and how acknowledgements, time-outs, retries, cancels and
// stops steer it.
class TstUsbWriteThread : public QObject
{
    Q_OBJECT

private:
    // Builds the expected header report of a key image: a BAT command frame with the size high
    // byte first and then the key. A size of 3000 is 0x0BB8, so bytes 10 and 11 become 0x0B and
    // 0xB8.
    static QByteArray batReport(int frameLength, int size, int key)
    {
        QByteArray frame = UsbLinkFixture::commandFrame(frameLength, "BAT");
        frame[10] = char((size >> 8) & 0xFF);
        frame[11] = char(size & 0xFF);
        frame[12] = char(key);
        // The report id goes in front last, so the offsets above count from the frame; in the
        // finished report each field sits one byte later.
        return QByteArray(1, '\0') + frame;
    }

    // Returns the pad's own time stamp for the first report with this tag, so a gap between two
    // reports does not depend on when the test thread wakes up.
    static qint64 firstReportNs(const FakePad &pad, const char *tag)
    {
        for (const FakePad::OutputReport &r : pad.outputReports()) {
            // The tag is at offset 6: one byte of report id, three of "CRT", then two zero bytes.
            if (r.bytes.mid(6, 3) == tag)
                return r.elapsedNs;
        }
        // A missing report gives -1 and would distort a gap, so callers first wait for the later
        // of the two messages.
        return -1;
    }

private slots:
    void keyImageInReports_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("dataReports");
        // 3000 bytes fill five reports of 512 and leave 440 for a sixth.
        QTest::newRow("512-byte model") << "Corvalinth[K15V2]" << 3000 << 6;
        // 46 full reports carry 2944 bytes; the last 56 need report 47.
        QTest::newRow("64-byte model") << "Corvalinth[K17]" << 3000 << 47;
        QTest::newRow("one byte over a frame") << "Corvalinth[K17]" << 65 << 2;
        // An image of exactly one frame must not be followed by an empty report.
        QTest::newRow("1024-byte model") << "Corvalinth[K18]" << 1024 << 1;
        // clang-format on
    }
    void keyImageInReports()
    {
        QFETCH(QString, model);
        QFETCH(int, size);
        QFETCH(int, dataReports);
        UsbLinkFixture f;
        QVERIFY(f.open(model));
        const int frame = f.manager->getFrameLength();
        const QByteArray image = UsbLinkFixture::pattern(size);
        f.manager->addSendData(UsbLinkFixture::item(KeyImage, image, 7));
        // The completion line is logged after the last report, so the record can be compared as a
        // whole. The comma closes the type number; without it the prefix would also match 50 to
        // 59.
        QTRY_VERIFY_WITH_TIMEOUT(f.logContains(QStringLiteral("数据发送完成，数据类型：5，")),
                                 3000);

        // The header travels in a report of its own, and the image starts in the next one.
        const QList<QByteArray> expected =
            QList<QByteArray>{batReport(frame, size, 7)} + UsbLinkFixture::chunked(image, frame);
        // Checks the expectation against the count given in the data row, so a mistake in
        // chunked() cannot hide behind an equal mistake in the sender.
        QCOMPARE(expected.size(), dataReports + 1);
        QCOMPARE(f.reports(), expected);
    }

    // An item that is never acknowledged goes out at most four times.
    void unacknowledgedItemIsRetriedThreeTimes_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<int>("sends");
        QTest::newRow("K17") << "Corvalinth[K17]" << "" << "" << 4;
        QTest::newRow("DV-B7701") << "DV-B7701" << "" << "" << 4;
        QTest::newRow("K15 without version") << "Corvalinth[K15]" << "" << "" << 4;
        // A known firmware version changes the outcome for the same model: the item goes out once
        // and counts as done without an acknowledgement.
        QTest::newRow("K15 that told its version") << "Corvalinth[K15]" << "" << "V3.0.7" << 1;
        // Here it is the serial number, with no firmware version, that leads to a single send.
        QTest::newRow("old K15") << "Corvalinth[K15]" << "3FFFEFD81FFF" << "" << 1;
        QTest::newRow("512-byte model") << "VXK310" << "" << "" << 1;
        // clang-format on
    }
    // Sends one key image to a pad that has stopped answering. Depending on the data row, the
    // writer either tries four times and reports a failure, or sends once and reports completion.
    void unacknowledgedItemIsRetriedThreeTimes()
    {
        QFETCH(QString, model);
        QFETCH(QString, serial);
        QFETCH(QString, firmware);
        QFETCH(int, sends);
        UsbLinkFixture f;
        // Short waits keep the test quick: even if each send runs through both, four sends wait
        // about 4 × (20 + 40) = 240 ms, well within the 700 ms allowed below.
        Timings::setForTesting(Timings::KeyImageHeaderAck, 20);
        Timings::setForTesting(Timings::ItemAck, 40);
        // The pad is set up by hand because open() plugs and opens in one step, which leaves no
        // moment to set the serial number and firmware version first.
        auto pad = std::make_shared<FakePad>(model);
        if (!serial.isEmpty())
            pad->setSerialNumber(serial);
        pad->setFirmwareVersion(firmware);
        f.world->plug(pad);
        f.pad = pad;
        f.manager->setUsbDevice(model);
        QueuedSpy started(f.manager, &UsbManager::sigWriteThreadHasStarted);
        QVERIFY(f.manager->openHidDevice(model));
        QVERIFY(started.wait(30000));
        QTest::qWait(400); // start-up items, retried on their own
        // Acknowledgements stop only after start-up, so that the silence affects just the item
        // under test.
        pad->setAcknowledgement(FakePad::Acknowledgement::Never);
        pad->clearRecords();
        f.log->clear();
        f.manager->addSendData(UsbLinkFixture::item(KeyImage, UsbLinkFixture::pattern(100), 3));
        // A single send still gets 300 ms, long enough for an unwanted second one to show up.
        QTest::qWait(sends == 1 ? 300 : 700);
        // A payload counts as one Data message however many reports it takes, so 100 bytes in two
        // 64-byte reports add one per send.
        QCOMPARE(f.messagesTagged(QStringLiteral("BAT"), PadMessage::Kind::Data), sends);
        if (sends == 4) {
            // The last try logs a time-out as well, so there are four of these lines but only one
            // final failure.
            QCOMPARE(f.logCount(QStringLiteral("数据发送超时，")), 4);
            QCOMPARE(f.logCount(QStringLiteral("数据发送失败，数据类型：5，")), 1);
        } else {
            QCOMPARE(f.logCount(QStringLiteral("数据发送完成，数据类型：5，")), 1);
        }
    }

    void picturesNeverAcknowledged_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("VXK310 refreshes at once") << "VXK310" << true;
        QTest::newRow("J07 leaves the flag") << "Corvalinth[J07]" << false;
        // clang-format on
    }
    // Lets a picture run out of tries and checks what the manager does afterwards: one model
    // refreshes the display and clears the uploading flag, the other does neither.
    void picturesNeverAcknowledged()
    {
        QFETCH(QString, model);
        QFETCH(bool, refreshes);
        UsbLinkFixture f;
        Timings::setForTesting(Timings::PictureHeaderAck, 10);
        Timings::setForTesting(Timings::PictureAck, 40);
        QVERIFY(f.open(model, FakePad::Acknowledgement::Never));
        QueuedSpy error(f.manager, &UsbManager::sigLogoUploadError);
        QueuedSpy uploaded(f.manager, &UsbManager::sigLogoUploaded);
        QueuedSpy refresh(f.manager, &UsbManager::sigRefreshDisplay);
        QueuedSpy progress(f.manager, &UsbManager::sigUpdateLogoUploadProgress);
        // Sets the uploading flag before the picture is queued; the last check of this test reads
        // it back.
        f.manager->updateUploadLogoState(true, true);
        f.manager->addBackgroundImageData(
            UsbLinkFixture::item(Screensaver, UsbLinkFixture::pattern(1500), 2));
        QVERIFY(error.wait(30000));
        // One send and three retries, as with key images.
        QCOMPARE(f.messagesTagged(QStringLiteral("LOG"), PadMessage::Kind::Data), 4);
        // The log line and the refresh are queued after the error signal.
        QTRY_COMPARE_WITH_TIMEOUT(
            f.logCount(QStringLiteral("Logo或屏保或动图发送失败，数据类型：3，")), 1, 5000);
        QCOMPARE(uploaded.size(), 0);
        // Progress counts the bytes of the current try. Added up over four tries it would end at
        // 6000 instead of 1500.
        QCOMPARE(progress.last().first().toInt(), 1500);
        if (refreshes)
            QTRY_COMPARE_WITH_TIMEOUT(refresh.size(), 1, 5000);
        QCOMPARE(refresh.size(), refreshes ? 1 : 0);
        QCOMPARE(f.manager->isLogoUploading(), !refreshes);
    }

    // After a successful animation the refresh comes only after a delay, and the uploading flag
    // stays set until then.
    void acknowledgedAnimationRefreshesLater()
    {
        UsbLinkFixture f;
        Timings::setForTesting(Timings::RefreshAfterPicture, 150);
        QVERIFY(f.open(QStringLiteral("BENO"), FakePad::Acknowledgement::None));
        QueuedSpy uploaded(f.manager, &UsbManager::sigLogoUploaded);
        QueuedSpy refresh(f.manager, &UsbManager::sigRefreshDisplay);
        f.manager->updateUploadLogoState(true, true);
        f.manager->addBackgroundImageData(
            UsbLinkFixture::item(Animation, UsbLinkFixture::pattern(5000), 1));
        QVERIFY(uploaded.wait(30000));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(f.manager->isLogoUploading());
        QVERIFY(refresh.wait(30000));
        // The bound is below the configured 150 ms because the clock starts when the test sees the
        // signal, by which time part of the delay may have passed.
        QVERIFY(clock.elapsed() >= 100);
        QVERIFY(!f.manager->isLogoUploading());
    }

    void pictureTooLargeForItsHeader()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("VXK310"), FakePad::Acknowledgement::None));
        QueuedSpy exceeded(f.manager, &UsbManager::sigExceededLogoSizeLimit);
        // 0x1000000 bytes is the first size that no longer fits into three bytes; 0xFFFFFF is the
        // largest that does.
        f.manager->addBackgroundImageData(
            UsbLinkFixture::item(Screensaver, QByteArray(0x1000000, 'x'), 1));
        QVERIFY(exceeded.wait(30000));
        // Gives a report that should not exist time to appear before the count is taken as zero.
        QTest::qWait(50);
        QCOMPARE(f.reports().size(), 0);
    }

    // A cancel ends the long wait after an animation at once, and the upload
    // is reported as cancelled, not as uploaded.
    void cancelDuringAcknowledgementWait()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("VXK310"), FakePad::Acknowledgement::Never));
        Timings::setForTesting(Timings::PictureHeaderAck, 10);
        QueuedSpy uploaded(f.manager, &UsbManager::sigLogoUploaded);
        QueuedSpy cancelled(f.manager, &UsbManager::sigUploadCancelled);
        QueuedSpy progress(f.manager, &UsbManager::sigUpdateLogoUploadProgress);
        f.manager->addBackgroundImageData(
            UsbLinkFixture::item(Animation, UsbLinkFixture::pattern(4000), 1));
        // 4000 bytes make eight reports of 512 with one progress signal for each, so the eighth
        // signal means that all the data is out and only the acknowledgement is missing.
        QTRY_COMPARE_WITH_TIMEOUT(progress.size(), 8, 3000);
        QTest::qWait(50); // now in the 300000 ms wait
        QElapsedTimer clock;
        clock.start();
        f.manager->cancelUpload();
        QVERIFY(cancelled.wait(30000));
        // One second is far below the full wait, so passing shows that the cancel cut it short.
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(uploaded.size(), 0);
        // The writer serves new items again.
        f.manager->addSendData(
            UsbLinkFixture::item(SingleCommand, UsbLinkFixture::commandFrame(512, "LIG")));
        QVERIFY(f.pad->waitForMessage(
            [](const PadMessage &m) { return m.tag == QLatin1String("LIG"); }, 2000));
    }

    // Closing has to wake the writer out of the long animation wait; otherwise the call would
    // block until that wait ran out.
    void closeDuringAcknowledgementWaitIsPrompt()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("VXK310"), FakePad::Acknowledgement::Never));
        Timings::setForTesting(Timings::PictureHeaderAck, 10);
        QueuedSpy progress(f.manager, &UsbManager::sigUpdateLogoUploadProgress);
        f.manager->addBackgroundImageData(
            UsbLinkFixture::item(Animation, UsbLinkFixture::pattern(4000), 1));
        QTRY_COMPARE_WITH_TIMEOUT(progress.size(), 8, 3000);
        QElapsedTimer clock;
        clock.start();
        f.manager->closeHidDevice();
        QVERIFY(clock.elapsed() < 1000);
        // Read before the fixture is destroyed, since its destructor calls closeHidDevice() again.
        QCOMPARE(f.world->hidExitCount(), 1);
    }

    // An item queued while the writer waits for an acknowledgement waits for
    // the end of that wait.
    void newItemDoesNotEndAcknowledgementWait()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("Corvalinth[K17]")));
        f.pad->setAcknowledgement(FakePad::Acknowledgement::Never);
        Timings::setForTesting(Timings::ItemAck, 300);
        f.manager->addSendData(
            UsbLinkFixture::item(SingleCommand, UsbLinkFixture::commandFrame(64, "MOD")));
        // Places the second item well inside the 300 ms wait that follows the first.
        QTest::qWait(50);
        f.manager->addSendData(
            UsbLinkFixture::item(SingleCommand, UsbLinkFixture::commandFrame(64, "LIG")));
        QVERIFY(f.pad->waitForMessage(
            [](const PadMessage &m) { return m.tag == QLatin1String("LIG"); }, 3000));
        const qint64 gapNs = firstReportNs(*f.pad, "LIG") - firstReportNs(*f.pad, "MOD");
        // 280 ms leaves 20 ms of slack for timer accuracy. A new item that woke the writer would
        // give a gap of only about 50 ms.
        QVERIFY2(gapNs >= 280'000'000, qPrintable(QString::number(gapNs)));
    }

    // An acknowledgement that arrives while a part is still being sent (late,
    // for something earlier) must not satisfy the wait after that part.
    void staleAcknowledgementIsIgnored()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("Corvalinth[K17]")));
        f.pad->setAcknowledgement(FakePad::Acknowledgement::Never);
        Timings::setForTesting(Timings::ItemAck, 300);
        // With a pause of 100 ms between attempts, four failing writes span about 300 ms, which
        // leaves room for the acknowledgement at 150 ms to arrive too early.
        Timings::setForTesting(Timings::WriteRetryPause, 100);
        QByteArray ack(64, '\0');
        // An acknowledgement is laid out like a command frame, with its marker at offset 0 and
        // "OK" at offset 5 where a command has its tag.
        ack.replace(0, 3, "ACK");
        ack.replace(5, 2, "OK");
        std::shared_ptr<FakePad> pad = f.pad;
        pad->setMessageListener([pad, ack](const PadMessage &m) {
            if (m.tag == QLatin1String("BAT") && m.kind == PadMessage::Kind::Header) {
                // The first acknowledgement ends the header wait; the first
                // data report then fails for about 300 ms, and the second
                // acknowledgement arrives in the middle of it.
                pad->failNextWrites(4);
                pad->sendInputReport(ack, 20);
                pad->sendInputReport(ack, 150);
            }
        });
        // The failed writes log a critical message. ignoreMessage() also requires it: the test
        // fails if no such message appears.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^发送数据失败")));
        f.manager->addSendData(UsbLinkFixture::item(KeyImage, UsbLinkFixture::pattern(64 * 3), 9));
        // The time-out after the data shows that the early acknowledgement was not kept for this
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(f.logContains(QStringLiteral("数据发送超时，")), 3000);
        // The listener holds a shared pointer to the pad that stores it; removing it breaks this
        // cycle so the pad can be freed.
        pad->setMessageListener(nullptr);
        QVERIFY(!f.logContains(QStringLiteral("数据发送完成，数据类型：5，")));
    }

    void modeChangePausesTheWriter()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("Corvalinth[K15V2]")));
        // Both items are queued in one call, so the second is already waiting and the gap measured
        // below is the writer's own pause. The pad acknowledges at once, so it is not an
        // acknowledgement wait either.
        f.manager->addSendData(
            {UsbLinkFixture::item(DisplayModeChange, UsbLinkFixture::commandFrame(512, "MOD")),
             UsbLinkFixture::item(SingleCommand, UsbLinkFixture::commandFrame(512, "LIG"))});
        QVERIFY(f.pad->waitForMessage(
            [](const PadMessage &m) { return m.tag == QLatin1String("LIG"); }, 3000));
        QVERIFY(firstReportNs(*f.pad, "LIG") - firstReportNs(*f.pad, "MOD") >= 95'000'000);
    }

    // Checks the 32-byte header of an image for part of the screen. Unlike a key image's header it
    // gets no report of its own: header and image are cut into reports as one sequence.
    void regionImageHeader()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("BENO")));
        ImageStruct it =
            UsbLinkFixture::item(SecondaryScreenImage, UsbLinkFixture::pattern(5000), 0xB2);
        // QRect takes the bottom right corner as inclusive, so these points give a width of 100
        // and a height of 50.
        it.rect = QRect(QPoint(10, 20), QPoint(109, 69));
        f.manager->addSendData(it);
        QTRY_VERIFY_WITH_TIMEOUT(f.logContains(QStringLiteral("数据发送完成，数据类型：17，")),
                                 3000);
        QByteArray header(32, '\0');
        header.replace(0, 3, "CRT");
        header.replace(5, 3, "DRA");
        // The size includes the header: 5000 + 32 = 5032, or 0x0013A8. The key follows, then
        // width, height, x and y as two bytes each, high byte first.
        const char fields[] = {0x00, 0x13, char(0xA8), char(0xB2), 0, 100, 0, 50, 0, 10, 0, 20};
        // The length is passed explicitly because the first field is zero and would otherwise end
        // the string at once.
        header.replace(9, 12, QByteArray(fields, 12));
        QCOMPARE(f.reports(), UsbLinkFixture::chunked(header + it.data, 512));
    }

    // Sends a background in four parts. The first three are logged as partly uploaded, and only
    // the part marked as last completes the upload.
    void backgroundPartsWaitOnlyAfterTheLast()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("BENO"), FakePad::Acknowledgement::None));
        QueuedSpy uploaded(f.manager, &UsbManager::sigLogoUploaded);
        f.manager->updateUploadLogoState(true, true);
        QList<ImageStruct> parts;
        for (int key = 0xB1; key <= 0xB4; ++key) {
            ImageStruct it =
                UsbLinkFixture::item(BackgroundPart, UsbLinkFixture::pattern(700, key), key);
            it.rect = QRect(0, 0, 100, 50);
            // The flag marks the end of the upload, so exactly one part, the final one, must carry
            // it.
            it.isLastPart = key == 0xB4;
            parts.append(it);
        }
        f.manager->addSecondaryScreenBackgroundImageData(parts);
        QVERIFY(uploaded.wait(30000));
        QCOMPARE(f.logCount(QStringLiteral("背景图部分上传完成，数据类型：16，")), 3);
        QCOMPARE(f.logCount(QStringLiteral("背景图发送完成，数据类型：16，")), 1);
    }

    // Queues a normal command and then a settings pack of eleven keys and one device item. The
    // pack must run through without the command slipping in between.
    void settingsPackComesBeforeMainQueue()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("Corvalinth[K17]")));
        QueuedSpy progress(f.manager, &UsbManager::sigUpdateUploadProgress);
        f.manager->addSendData(
            UsbLinkFixture::item(SingleCommand, UsbLinkFixture::commandFrame(64, "LIG")));
        QList<ImageStruct> pack;
        for (int i = 0; i < 11; ++i) {
            ImageStruct it = UsbLinkFixture::item(SettingsKeyItem, UsbLinkFixture::pattern(150, i));
            it.page = 1;
            it.position = i;
            it.settingsData = QByteArray("{\"k\":") + QByteArray::number(i) + "}";
            pack.append(it);
        }
        // The device item closes the pack, which is why the last DEV message marks its end further
        // down.
        ImageStruct device;
        device.type = SettingsDeviceData;
        device.settingsData = "{\"brightness\":50}";
        pack.append(device);
        f.manager->insertK17Settings(pack);
        QTRY_COMPARE_WITH_TIMEOUT(progress.size(), 12, 5000);
        // Progress counts finished items, not bytes or reports, and rises by one without gaps.
        for (int i = 0; i < 12; ++i)
            QCOMPARE(progress.at(i).first().toInt(), i + 1);
        QVERIFY(f.pad->waitForMessage(
            [](const PadMessage &m) { return m.tag == QLatin1String("LIG"); }, 3000));
        // The one main item may have gone out before the pack was inserted,
        // but never between its items.
        const QList<PadMessage> messages = f.pad->messages();
        QList<int> lig;
        int firstIco = -1;
        int lastDev = -1;
        for (int i = 0; i < messages.size(); ++i) {
            if (messages.at(i).tag == QLatin1String("LIG"))
                lig.append(i);
            if (messages.at(i).tag == QLatin1String("ICO") && firstIco < 0)
                firstIco = i;
            if (messages.at(i).tag == QLatin1String("DEV"))
                lastDev = i;
        }
        QCOMPARE(lig.size(), 1);
        QVERIFY(lig.first() < firstIco || lig.first() > lastDev);
        // Icon header, icon, JSON header, JSON for each key item.
        QCOMPARE(f.messagesTagged(QStringLiteral("ICO"), PadMessage::Kind::Data), 22);
    }

    // The further command of a settings-pack item is tried at most four times;
    // the item goes back to the front of the settings queue between tries.
    void unacknowledgedSettingsCommandIsRetriedThreeTimes()
    {
        UsbLinkFixture f;
        Timings::setForTesting(Timings::ItemAck, 30);
        QVERIFY(f.open(QStringLiteral("Corvalinth[K17]")));
        f.pad->setAcknowledgement(FakePad::Acknowledgement::Never);
        QueuedSpy progress(f.manager, &UsbManager::sigUpdateUploadProgress);
        ImageStruct item;
        item.type = SettingsDeviceData;
        // The item carries a command but no settings data, so the command is the only thing that
        // can time out.
        item.settingsCommand = UsbLinkFixture::commandFrame(64, "LIG");
        QList<ImageStruct> pack{item};
        f.manager->insertK17Settings(pack);
        QTRY_COMPARE_WITH_TIMEOUT(progress.size(), 1, 3000);
        // Progress moves on once when the item is given up, not on each try.
        QCOMPARE(progress.first().first().toInt(), 1);
        QCOMPARE(f.messagesTagged(QStringLiteral("LIG"), PadMessage::Kind::Command), 4);
        QCOMPARE(f.logCount(QStringLiteral("K17保存配置时其他命令发送超时，")), 4);
        QCOMPARE(f.logCount(QStringLiteral("K17保存配置时其他命令发送失败，数据类型：10，")), 1);
        QCOMPARE(f.manager->pendingItemCount(), 0);
    }

    // A pad that acknowledges the icon part of a settings-pack item and never
    // its JSON part: the item goes out four times, is reported as failed, and
    // the rest of the pack follows.
    void settingsItemWithAnUnacknowledgedPartEndsAfterFourTries()
    {
        UsbLinkFixture f;
        // Headers get a generous wait because they are answered here; the 400 ms applies to the
        // JSON part that is not, so four tries cost about 1.6 s.
        Timings::setForTesting(Timings::SettingsHeaderAck, 2000);
        Timings::setForTesting(Timings::ItemAck, 400);
        QVERIFY(f.open(QStringLiteral("Corvalinth[K17]")));
        f.pad->setAcknowledgement(FakePad::Acknowledgement::Never);
        QByteArray ack(64, '\0');
        ack.replace(0, 3, "ACK");
        ack.replace(5, 2, "OK");
        std::shared_ptr<FakePad> pad = f.pad;
        pad->setMessageListener([pad, ack](const PadMessage &m) {
            // Icon and JSON share the ICO tag; the json field tells them apart. Everything in the
            // pack except the JSON payload is acknowledged.
            const bool jsonData = m.tag == QLatin1String("ICO") &&
                                  m.kind == PadMessage::Kind::Data &&
                                  m.field(QStringLiteral("json")) == 1;
            const bool settings = m.tag == QLatin1String("ICO") || m.tag == QLatin1String("DEV");
            if (settings && !jsonData)
                pad->sendInputReport(ack);
        });
        QueuedSpy progress(f.manager, &UsbManager::sigUpdateUploadProgress);
        ImageStruct key = UsbLinkFixture::item(SettingsKeyItem, UsbLinkFixture::pattern(150));
        key.page = 1;
        key.position = 4;
        key.settingsData = "{\"k\":4}";
        ImageStruct device;
        device.type = SettingsDeviceData;
        device.settingsData = "{\"brightness\":50}";
        QList<ImageStruct> pack{key, device};
        f.manager->insertK17Settings(pack);

        QTRY_COMPARE_WITH_TIMEOUT(progress.size(), 2, 15000);
        pad->setMessageListener(nullptr);
        // The failed item still counts as step 1, so progress reaches the size of the pack even
        // when an item is lost.
        QCOMPARE(progress.at(0).first().toInt(), 1);
        QCOMPARE(progress.at(1).first().toInt(), 2);
        int iconSends = 0;
        int jsonSends = 0;
        for (const PadMessage &m : pad->messages()) {
            if (m.tag == QLatin1String("ICO") && m.kind == PadMessage::Kind::Data)
                (m.field(QStringLiteral("json")) == 1 ? jsonSends : iconSends) += 1;
        }
        // Each try repeats the whole item from the icon on. The icon's acknowledgements must not
        // restart the count, or the item would be retried forever.
        QCOMPARE(iconSends, 4);
        QCOMPARE(jsonSends, 4);
        QCOMPARE(f.messagesTagged(QStringLiteral("DEV"), PadMessage::Kind::Data), 1);
        QTRY_COMPARE(f.logCount(QStringLiteral("K17保存配置时Json数据发送失败，数据类型：7，")), 1);
        QCOMPARE(f.logCount(QStringLiteral("K17保存配置时图标数据发送失败，")), 0);
        QCOMPARE(f.manager->pendingItemCount(), 0);
    }

    // The model changes while a data report waits for its next attempt: the
    // report still goes out with the length it was built with.
    void reportKeepsItsLengthWhenTheModelChanges()
    {
        UsbLinkFixture f;
        // The long pause leaves the test time to change the model between the two attempts.
        Timings::setForTesting(Timings::WriteRetryPause, 2000);
        auto pad = std::make_shared<FakePad>(QStringLiteral("Corvalinth[K17]"));
        pad->setEndpointSize(32); // the frame length comes from the model
        pad->setAcknowledgement(FakePad::Acknowledgement::Immediate);
        f.world->plug(pad);
        f.pad = pad;
        f.manager->setUsbDevice(QStringLiteral("Corvalinth[K17]"));
        QVERIFY(f.manager->openHidDevice(QStringLiteral("Corvalinth[K17]")));
        QVERIFY(pad->waitForMessage(
            [](const PadMessage &m) { return m.tag == QLatin1String("DIS"); }, 5000));
        QTRY_COMPARE_WITH_TIMEOUT(f.manager->pendingItemCount(), 0, 5000);
        QTest::qWait(100);
        QCOMPARE(f.manager->getFrameLength(), 64);

        // The first data report fails once; the model changes in the pause
        // before its second attempt.
        auto attemptsAtHeader = std::make_shared<std::atomic<int>>(-1);
        pad->setMessageListener([pad, attemptsAtHeader](const PadMessage &m) {
            if (m.tag == QLatin1String("BAT") && m.kind == PadMessage::Kind::Header) {
                pad->failNextWrites(1);
                attemptsAtHeader->store(pad->writeAttempts());
            }
        });
        pad->clearRecords();
        const QByteArray image = UsbLinkFixture::pattern(200);
        f.manager->addSendData(UsbLinkFixture::item(KeyImage, image, 3));
        // A count above the stored one means that the first data report has been tried and has
        // failed, so the writer is now in its pause.
        QTRY_VERIFY_WITH_TIMEOUT(
            attemptsAtHeader->load() >= 0 && pad->writeAttempts() > attemptsAtHeader->load(), 5000);
        f.manager->setUsbDevice(QStringLiteral("VXK310"));
        QCOMPARE(f.manager->getFrameLength(), 512);
        QTRY_VERIFY_WITH_TIMEOUT(f.reports().size() >= 3, 10000);
        pad->setMessageListener(nullptr);

        // Header, the retried first chunk of 64 bytes, then the rest in one
        // report of the new length.
        const QList<QByteArray> sent = f.reports();
        // The retried report keeps its 64 bytes plus report id, although the frame length is
        // already 512.
        QCOMPARE(sent.at(1), UsbLinkFixture::chunked(image, 64).first());
        // The other 136 bytes fit into one report of 512; at the old length they would have needed
        // three.
        QCOMPARE(sent.at(2), UsbLinkFixture::chunked(image.mid(64), 512).first());
    }

    void queueRulesWhileLogoUploads()
    {
        UsbLinkFixture f;
        Timings::setForTesting(Timings::ItemAck, 2000);
        QVERIFY(f.open(QStringLiteral("Corvalinth[K17]")));
        f.pad->setAcknowledgement(FakePad::Acknowledgement::Never);
        // Keep the writer busy so the queue can be looked at.
        f.manager->addSendData(
            UsbLinkFixture::item(SingleCommand, UsbLinkFixture::commandFrame(64, "MOD")));
        // The queue is empty once the writer has taken the command. It then waits up to 2000 ms
        // for an acknowledgement, and items added meanwhile stay countable.
        QTRY_COMPARE_WITH_TIMEOUT(f.manager->pendingItemCount(), 0, 2000);

        f.manager->updateUploadLogoState(true, false);
        f.manager->addSendData(UsbLinkFixture::item(KeyImage, "a", 1));
        f.manager->prependSendData(UsbLinkFixture::item(KeyImage, "b", 1));
        // While a logo uploads, ordinary items are dropped, not held back, whether they are added
        // at the end or at the front.
        QCOMPARE(f.manager->pendingItemCount(), 0);
        f.manager->addBackgroundImageData(UsbLinkFixture::item(Screensaver, "c", 1));
        // Picture data is still accepted, since it belongs to the upload itself.
        QCOMPARE(f.manager->pendingItemCount(), 1);

        QueuedSpy refresh(f.manager, &UsbManager::sigRefreshDisplay);
        f.manager->updateUploadLogoState(false, true);
        // Compared without waiting, so the refresh has to be recorded by the time the call
        // returns.
        QCOMPARE(refresh.size(), 1);
        // clearAllData empties the queues but lets the current item finish.
        f.manager->clearAllData();
        QCOMPARE(f.manager->pendingItemCount(), 0);
        // Ends the wait for the first command's acknowledgement, so the next item goes out without
        // the rest of the 2000 ms.
        f.manager->cancelUpload();
        f.manager->addSendData(
            UsbLinkFixture::item(SingleCommand, UsbLinkFixture::commandFrame(64, "LIG")));
        QVERIFY(f.pad->waitForMessage(
            [](const PadMessage &m) { return m.tag == QLatin1String("LIG"); }, 2000));
        // The cancelled command is dropped and not sent a second time.
        QCOMPARE(f.messagesTagged(QStringLiteral("MOD"), PadMessage::Kind::Command), 1);
    }
};

// The class is declared in a source file, so the moc output has to be included below for its
// meta-object code to be compiled.
CORVALINTH_TEST_MAIN(TstUsbWriteThread)
#include "tst_usbwritethread.moc"
