#include "testmain.h"

#include "usblinkfixture.h"

#include <QRandomGenerator>

// Thousands of queued commands against fake pads with random acknowledgement
// delays, producer bursts, cancels, heartbeats, key presses and open/close
// cycles. Whatever happens, items keep their order, every item queued after
// the last cancel goes out, and the writer never sleeps through a wake-up.
class TstUsbLinkStress : public QObject
{
    Q_OBJECT

private:
    static ImageStruct numbered(int frameLength, int seq)
    {
        QByteArray frame = UsbLinkFixture::commandFrame(frameLength, "LIG");
        for (int i = 0; i < 4; ++i)
            frame[20 + i] = char((seq >> (24 - 8 * i)) & 0xFF);
        return UsbLinkFixture::item(SingleCommand, frame);
    }

    // The numbers of the numbered frames written, in order.
    static QList<int> written(const FakePad &pad)
    {
        QList<int> out;
        for (const FakePad::OutputReport &r : pad.outputReports()) {
            if (r.bytes.size() < 25 || r.bytes.mid(6, 3) != "LIG" || r.bytes.at(11) != 0)
                continue;
            int seq = 0;
            for (int i = 0; i < 4; ++i)
                seq = (seq << 8) | quint8(r.bytes.at(21 + i));
            if (seq > 0)
                out.append(seq);
        }
        return out;
    }

private slots:
    void burstsCancelsAndCycles_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("acknowledging");
        QTest::newRow("acknowledging 64-byte pad") << "Corvalinth[K17]" << true;
        QTest::newRow("pad without acknowledgements") << "VXK310" << false;
        // clang-format on
    }
    void burstsCancelsAndCycles()
    {
        QFETCH(QString, model);
        QFETCH(bool, acknowledging);
        UsbLinkFixture f;
        Timings::setForTesting(Timings::ItemAck, 12);
        QRandomGenerator rng(20261216);
        int seq = 0;
        int total = 0;
        const int cycles = 4;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            if (cycle == 0) {
                QVERIFY(f.open(model));
            } else {
                f.pad->clearRecords();
                QueuedSpy started(f.manager, &UsbManager::sigWriteThreadHasStarted);
                QVERIFY(f.manager->openHidDevice(model));
                QVERIFY(started.wait(30000));
                QTRY_COMPARE_WITH_TIMEOUT(f.manager->pendingItemCount(), 0, 3000);
            }
            const int frame = f.manager->getFrameLength();
            int keepFrom = seq + 1; // items from here on must all go out
            for (int burst = 0; burst < 40; ++burst) {
                if (acknowledging && rng.bounded(4) == 0) {
                    // Now and then slower than the acknowledgement time-out.
                    const int delay = rng.bounded(10) == 0 ? 20 : int(rng.bounded(4));
                    f.pad->setAcknowledgement(FakePad::Acknowledgement::Delayed, delay);
                }
                const int n = 1 + int(rng.bounded(40));
                QList<ImageStruct> items;
                for (int i = 0; i < n; ++i)
                    items.append(numbered(frame, ++seq));
                if (rng.bounded(2))
                    f.manager->addSendData(items);
                else
                    for (const ImageStruct &it : std::as_const(items))
                        f.manager->addSendData(it);
                total += n;
                switch (rng.bounded(10)) {
                case 0:
                    f.manager->cancelUpload();
                    keepFrom = seq + 1;
                    break;
                case 1:
                    f.pad->sendHeartbeat();
                    break;
                case 2:
                    f.pad->pressKey(int(rng.bounded(15)));
                    break;
                case 3:
                    // Let the writer run dry: the next burst finds it idle.
                    QTRY_COMPARE_WITH_TIMEOUT(f.manager->pendingItemCount(), 0, 10000);
                    QTest::qWait(int(rng.bounded(5)));
                    break;
                default:
                    QTest::qWait(int(rng.bounded(3)));
                    break;
                }
            }
            // One last item after the last cancel; it and every item since
            // that cancel go out, in order.
            f.manager->addSendData(numbered(frame, ++seq));
            ++total;
            QTRY_COMPARE_WITH_TIMEOUT(f.manager->pendingItemCount(), 0, 30000);
            QList<int> out;
            QTRY_VERIFY_WITH_TIMEOUT((out = written(*f.pad), !out.isEmpty() && out.last() == seq),
                                     10000);
            QList<int> distinct;
            for (int s : std::as_const(out)) {
                if (!distinct.isEmpty() && s == distinct.last())
                    continue; // a retry
                if (!distinct.isEmpty() && s < distinct.last())
                    QFAIL(qPrintable(QStringLiteral("%1 after %2").arg(s).arg(distinct.last())));
                distinct.append(s);
            }
            for (int s = keepFrom; s <= seq; ++s) {
                if (!distinct.contains(s))
                    QFAIL(qPrintable(QStringLiteral("item %1 was lost").arg(s)));
            }
            f.manager->closeHidDevice();
            QVERIFY(!f.manager->isHidDeviceOpen());
        }
        QVERIFY(total > 1000);
        qInfo() << model << "items queued:" << total;
    }

    // Open and close in quick succession, with items queued in between and a
    // transfer under way at each close.
    void rapidOpenCloseCycles()
    {
        UsbLinkFixture f;
        f.pad = f.world->plug(QStringLiteral("Corvalinth[K17]"));
        f.manager->setUsbDevice(QStringLiteral("Corvalinth[K17]"));
        QRandomGenerator rng(7);
        for (int cycle = 0; cycle < 40; ++cycle) {
            QVERIFY(f.manager->openHidDevice(QStringLiteral("Corvalinth[K17]")));
            if (rng.bounded(2))
                QTest::qWait(int(rng.bounded(20)));
            for (int i = 0; i < 5; ++i)
                f.manager->addSendData(
                    UsbLinkFixture::item(KeyImage, UsbLinkFixture::pattern(3000), i));
            if (rng.bounded(3) == 0)
                f.pad->sendHeartbeat();
            f.manager->closeHidDevice();
            QVERIFY(!f.manager->isHidDeviceOpen());
        }
        QCOMPARE(f.world->hidExitCount(), 40);
    }
};

CORVALINTH_TEST_MAIN(TstUsbLinkStress)
#include "tst_usblinkstress.moc"
