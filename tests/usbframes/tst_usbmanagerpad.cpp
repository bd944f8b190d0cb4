/*
 * Opens a fake pad, lets UsbManager act on it and checks the recorded reports together with the
 * manager's own state: sleep mark, current and stored brightness, signals and log lines. PadRig
 * ties the fake backend, the pad and the manager together. Most tests build a rig, call open(),
 * then pass a lambda to PadRig::reportsOf, which clears the records, runs the lambda and sends a
 * marker report behind it, so that whatever stands before the marker was caused by the lambda.
 * Expected frames are written as hex and brought to the model's report length by the free
 * reportsOf. Screen-off time and brightness are stored through Utilities and outlive a rig, so
 * tests set them before relying on them.
 */
#include "testmain.h"
#include "framebytes.h"
#include "queuedspy.h"

#include "doubles/fakepad.h"
#include "doubles/fakepadbackend.h"
#include "usbmanager/usbmanager.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"

#include <QTemporaryDir>

#include <climits>
#include <functional>
#include <memory>

// Command frames, screen-off, wake and brightness of UsbManager against the
// fake pad: every output report the pad records is compared byte for byte.
namespace {

using FrameBytes::frameOf;
using FrameBytes::reportOf;

// The heartbeat is sent without the "CRT" prefix that the other command frames here start with.
const QByteArray kHeartbeat = "48414E";
// These four bytes must stay equal to the hex in markerReport(), or flush() waits for a report
// that never comes. No command tested here may produce the same bytes.
const QList<unsigned char> kMarker = {0xA5, 0x5A, 'M', 'K'};
// "CRT", two zero bytes, then the three-letter command "DIS".
const QByteArray kWake = "4352540000"
                         "444953";
// "CRT", two zero bytes, then "HAN".
const QByteArray kScreenOff = "4352540000"
                              "48414E";

// Builds the "LIG" frame with the percentage as one byte at offset 10: 60 gives "3c", 100 gives
// "64" and 5 is padded to "05". Pass 0 to 100; the function does not clamp, and above 255 the
// number would take three hex digits and break the byte pairs.
QByteArray brightnessHex(int percent)
{
    return QByteArray("4352540000"
                      "4C4947"
                      "0000") +
           QByteArray::number(percent, 16).rightJustified(2, '0');
}

// A pad of one model plugged into the fake world, and a manager set to it.
class PadRig
{
public:
    // The fake backend is installed and the pad plugged in before the manager exists, so the
    // manager finds them from its first call on. The device is only selected here, not opened,
    // which lets a test attach spies or clear records before opening.
    explicit PadRig(const QString &model)
    {
        world.install();
        pad = world.plug(model);
        manager = std::make_unique<UsbManager>();
        manager->setUsbDevice(model);
    }

    // The order matters: the device is closed and the manager destroyed while the backend is still
    // installed, because closing still works through it. Members are destroyed only after this
    // body, which would be too late for the manager.
    ~PadRig()
    {
        manager->closeHidDevice();
        manager.reset();
        FakePadBackend::uninstall();
    }

    // Report size of the plugged model in bytes, 64, 512 or 1024 in these tests; expected frames
    // are padded to it.
    int frameLength() const { return pad->reportLength(); }

    // Opens by USB ids and waits until the write thread has queued its start-up
    // commands and sent them.
    bool open()
    {
        // The spy is connected before opening, so a start signal sent during openHidDevice() is
        // not lost.
        QueuedSpy started(manager.get(), &UsbManager::sigWriteThreadHasStarted);
        if (!manager->openHidDevice(pad->vendorId(), pad->productId()))
            return false;
        // The signal may already have been recorded by now; waiting without the isEmpty() check
        // would then sit out the time-out for a second signal.
        if (started.isEmpty() && !started.wait(30000))
            return false;
        // The marker goes in behind the start-up commands, so once it is seen they are out too and
        // cannot leak into the records of the test proper.
        return flush();
    }

    // Waits until everything queued so far went out: a lamp command of its own
    // serves as the marker, queued, or written while the queue takes nothing.
    bool flush()
    {
        // Returns false if the marker does not show up within 30 seconds. Callers have to check
        // this, since the records prove nothing without it.
        const QByteArray marker = markerReport();
        // Records may still hold markers of earlier flushes, so a new one is recognised by the
        // count going up, not by its presence. The count has to be taken before the marker is
        // sent.
        const int before = countOf(marker);
        // A closed pad, a sleeping screen or a running picture upload keeps items out of the
        // queue. A queued marker would be lost in those states and flush() would time out.
        const bool queueTakesItems = manager->isHidDeviceOpen() && !manager->isDeviceSleeping() &&
                                     !manager->isLogoUploading();
        if (queueTakesItems) {
            // Being last in the queue, this marker is written after everything queued before it.
            manager->addLampControlCommand(kMarker);
        } else {
            QTest::qWait(100); // anything wrongly queued has gone out by now
            // The direct write bypasses the queue and so says nothing about its contents, which is
            // why the wait comes first.
            manager->sendLampControlCommand(kMarker);
        }
        return QTest::qWaitFor([&] { return countOf(marker) > before; }, 30000);
    }

    QByteArray markerReport() const
    {
        // Seven bytes of content, then zeros up to the report length, 505 of them on a 512-byte
        // model.
        QByteArray frame = QByteArray("CRT") + QByteArray::fromHex("A55A4D4B");
        return reportOf(frame.append(QByteArray(frameLength() - frame.size(), '\0')));
    }

    // The reports recorded before the last marker.
    QList<QByteArray> reportsBeforeMarker() const
    {
        QList<QByteArray> reports;
        for (const FakePad::OutputReport &report : pad->outputReports())
            reports << report.bytes;
        // Searching from the end picks the marker of the latest flush. Without any marker the
        // whole list is returned.
        const qsizetype last = reports.lastIndexOf(markerReport());
        return last >= 0 ? reports.mid(0, last) : reports;
    }

    // Runs an action and returns the reports it caused.
    QList<QByteArray> reportsOf(const std::function<void(UsbManager &)> &action)
    {
        // Clearing first drops the start-up reports and the marker that open() left behind.
        pad->clearRecords();
        action(*manager);
        // A missing marker returns a list that matches no expected one. An empty list would let
        // the tests that expect no reports pass although nothing was proven.
        if (!flush())
            return {QByteArray("<no marker>")};
        return reportsBeforeMarker();
    }

    // Counts exact matches over the full report, padding included.
    int countOf(const QByteArray &report) const
    {
        int count = 0;
        for (const FakePad::OutputReport &recorded : pad->outputReports())
            count += recorded.bytes == report ? 1 : 0;
        return count;
    }

    FakePadBackend world;
    std::shared_ptr<FakePad> pad;
    std::unique_ptr<UsbManager> manager;
};

// Builds the expected side of a comparison, one padded report for each hex frame; the member of
// the same name in PadRig collects the actual side.
QList<QByteArray> reportsOf(const QList<QByteArray> &hexFrames, int frameLength)
{
    QList<QByteArray> reports;
    for (const QByteArray &hex : hexFrames)
        reports << reportOf(frameOf(hex, frameLength));
    return reports;
}

// Test data that starts 3, 10, 17 and wraps at 256, so index 37 gives 262 & 0xFF = 6. Since 7 is
// odd, each run of 256 bytes holds every byte value once, zero included, so code that stopped at a
// zero byte would be noticed.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xFF);
    return bytes;
}

ImageStruct keyImage(const QByteArray &data, int key)
{
    ImageStruct item;
    item.type = KeyImage;
    item.key = key;
    item.data = data;
    return item;
}

} // namespace

using Action = std::function<void(UsbManager &)>;
// Makes the std::function usable as a data column for addColumn and QFETCH. Columns are matched by
// exact type, so a bare lambda cannot be streamed into a row; it has to become an Action first.
Q_DECLARE_METATYPE(Action)

class TestUsbManagerPad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Closing waits for the read thread's blocking read.
        Timings::setForTesting(Timings::ReadTimeout, 50);
    }

    // Runs before each data row. resetScreenOffTimer() stores its value, so without this the 150
    // or 1000 ms of one test would still be stored for the next.
    void init() { Utilities::saveScreenOffTime(0); }

    void openingWakesThePadAndSetsItsBrightness_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        // The value stored before the pad is opened; it may lie outside 0 to 100.
        QTest::addColumn<int>("savedBrightness");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("Q3 with brightness 60") << "Q3" << 60 << QList<QByteArray>{kWake, brightnessHex(60)};
        QTest::newRow("stored value above 100 is clamped")
            << "Corvalinth[K15M]" << 140 << QList<QByteArray>{kWake, brightnessHex(100)};
        // A model without brightness control gets the wake command alone, whatever value is stored
        // for it.
        QTest::newRow("model without brightness") << "Corvalinth[K19]" << 60 << QList<QByteArray>{kWake};
        QTest::newRow("1024-byte model") << "Corvalinth[K18]" << 60 << QList<QByteArray>{kWake};
        // clang-format on
    }

    void openingWakesThePadAndSetsItsBrightness()
    {
        QFETCH(QString, model);
        QFETCH(int, savedBrightness);
        QFETCH(QList<QByteArray>, expected);
        // Stored before the rig is built, so the manager finds it no matter when it reads the
        // setting.
        Utilities::saveDeviceBrightness(model, savedBrightness);
        PadRig rig(model);
        rig.pad->clearRecords();
        QueuedSpy brightnessShown(rig.manager.get(), &UsbManager::sigUpdateDeviceBrightnessDisplay);

        // Opens directly instead of through PadRig::open(), whose marker would end up among the
        // reports compared below.
        QVERIFY(rig.manager->openHidDevice(rig.pad->vendorId(), rig.pad->productId()));
        QVERIFY(QTest::qWaitFor([&] { return rig.pad->outputReports().size() >= expected.size(); },
                                5000));
        // The wait above ends as soon as enough reports are there; this pause gives a surplus one
        // time to appear and fail the comparison.
        QTest::qWait(50);
        QList<QByteArray> sent;
        for (const FakePad::OutputReport &report : rig.pad->outputReports())
            sent << report.bytes;
        QCOMPARE(sent, reportsOf(expected, rig.frameLength()));
        QVERIFY(!rig.manager->isDeviceSleeping());
        // A second expected report means the model has brightness control. The clamped value must
        // be in use, stored and shown: a stored 140 is replaced by 100.
        if (expected.size() > 1) {
            const int shown = qBound(0, savedBrightness, 100);
            QCOMPARE(rig.manager->getCurrentBrightness(), shown);
            QCOMPARE(Utilities::getDeviceBrightness(model), shown);
            QTRY_COMPARE(brightnessShown.size(), 1);
            QCOMPARE(brightnessShown.first().first().toInt(), shown);
        }
    }

    void keyImageWithItsRefresh_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        // 3000 bytes divided by the report length, rounded up: 5 * 512 = 2560 leaves 440 for a
        // sixth report, 46 * 64 = 2944 leaves 56 for a 47th, and 2 * 1024 = 2048 leaves 952 for a
        // third.
        QTest::addColumn<int>("dataReports");
        QTest::newRow("512-byte model") << "Q3" << 6;
        QTest::newRow("64-byte acknowledging model") << "Corvalinth[K17]" << 47;
        QTest::newRow("1024-byte model") << "Corvalinth[K18]" << 3;
        // clang-format on
    }

    void keyImageWithItsRefresh()
    {
        QFETCH(QString, model);
        QFETCH(int, dataReports);
        PadRig rig(model);
        QVERIFY(rig.open());
        const int length = rig.frameLength();
        const QByteArray image = pattern(3000);

        const QList<QByteArray> sent = rig.reportsOf([&](UsbManager &m) {
            // Image and refresh are handed over as one list, so the refresh has to follow the last
            // data report.
            m.addSendData(QList<ImageStruct>{keyImage(image, 4), m.getFinishCommand()});
        });

        QList<QByteArray> expected;
        // The "BAT" header carries the image size as two bytes, high byte first, then the key:
        // 0x0BB8 is 3000 and 04 is key 4.
        expected << reportOf(frameOf("4352540000"
                                     "424154"
                                     "0000"
                                     "0BB8"
                                     "04",
                                     length));
        // Data reports carry raw image bytes without a prefix. The last one is filled with zeros,
        // on a 512-byte model 440 bytes of data and 72 zeros.
        for (int offset = 0; offset < image.size(); offset += length) {
            QByteArray chunk = image.mid(offset, length);
            chunk.append(QByteArray(length - chunk.size(), '\0'));
            expected << reportOf(chunk);
        }
        expected << reportOf(frameOf("4352540000"
                                     "535450",
                                     length));
        // Header and refresh are the two extra reports. This checks the expected list itself
        // against the table, so a slip in the loop above cannot go unnoticed.
        QCOMPARE(expected.size(), dataReports + 2);
        QCOMPARE(sent.size(), expected.size());
        // Compared one by one so that a failure names the report; the sizes are known to be equal
        // here, which keeps at(i) in range.
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(sent.at(i) == expected.at(i),
                     qPrintable(QStringLiteral("report %1 differs").arg(i)));
    }

    void keyImageTooLargeForItsHeaderIsRefused()
    {
        PadRig rig(QStringLiteral("Q3"));
        QVERIFY(rig.open());
        QueuedSpy log(rig.manager.get(), &UsbManager::sigPrintLog);
        // The size field holds at most 65535, and 0x10000 is 65536, the first size that does not
        // fit. The expected warning must be announced before the action, and the test fails if it
        // never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("65536")));

        const QList<QByteArray> sent = rig.reportsOf([](UsbManager &m) {
            m.addSendData(QList<ImageStruct>{keyImage(pattern(0x10000), 2), m.getFinishCommand()});
        });

        // No "BAT" with a zero size and no data: only the refresh goes out.
        QCOMPARE(sent, reportsOf({"4352540000"
                                  "535450"},
                                 512));
        // The refusal's log line comes queued from the write thread: it may
        // arrive after the marker.
        const auto logged = [&log] {
            // The log line must name both the size and the key, here key 2, so that a user can
            // tell which image was refused.
            for (const QList<QVariant> &line : log) {
                if (line.first().toString().contains(QStringLiteral("65536")) &&
                    line.first().toString().contains(QStringLiteral("位号：2")))
                    return true;
            }
            return false;
        };
        // The lambda is evaluated again on each try while events are processed, which lets the
        // queued line arrive in between.
        QTRY_VERIFY_WITH_TIMEOUT(logged(), 5000);
    }

    void commands_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QList<QByteArray>>("expected");

        // The typed parameters turn each lambda into an Action and each brace list into a list of
        // frames. An empty list means that the command must send nothing.
        const auto row = [](const char *name, const char *model, Action action, QList<QByteArray> expected) {
            QTest::newRow(name) << QString::fromLatin1(model) << action << expected;
        };
        row("sendClearCommand", "Q3", [](UsbManager &m) { m.sendClearCommand(5); },
            {"4352540000" "434C45" "000000" "05"});
        // Key number 0xFF stands for all keys, so this frame equals the one of addClearAllCommand.
        row("addClearCommand 0xFF equals clear all", "Q3", [](UsbManager &m) { m.addClearCommand(0xFF); },
            {"4352540000" "434C45" "000000" "FF"});
        row("addClearAllCommand", "Corvalinth[K17]", [](UsbManager &m) { m.addClearAllCommand(); },
            {"4352540000" "434C45" "000000" "FF"});
        row("sendClearAllCommand", "Q3", [](UsbManager &m) { m.sendClearAllCommand(); },
            {"4352540000" "434C45" "000000" "FF"});
        // Disconnecting uses the same "CLE" command as clearing, with "DC" in the last two places
        // instead of a key number.
        row("sendDisconnectCommand", "Q3", [](UsbManager &m) { m.sendDisconnectCommand(); },
            {"4352540000" "434C45" "0000" "4443"});
        // The page is changed first in this row and the next, because the refresh depends on the
        // current page: J07 appends a zero byte and a page code, 0x23 for page 3, while Q3 sends
        // the plain frame.
        row("addFinishCommand Q3 has no page code", "Q3",
            [](UsbManager &m) { m.onCurrentPageChanged(2); m.addFinishCommand(); },
            {"4352540000" "535450"});
        row("addFinishCommand J07 page 3", "Corvalinth[J07]",
            [](UsbManager &m) { m.onCurrentPageChanged(3); m.addFinishCommand(); },
            {"4352540000" "535450" "00" "23"});
        row("getUploadFinishedCommand", "Corvalinth[K17]",
            [](UsbManager &m) { m.addSendData(m.getUploadFinishedCommand()); },
            {"4352540000" "554C454E44"});
        row("addModeChangedCommand", "Q3", [](UsbManager &m) { m.addModeChangedCommand('3'); },
            {"4352540000" "4D4F44" "0000" "33"});
        row("sendChangeDirectionCommand left", "Q3", [](UsbManager &m) { m.sendChangeDirectionCommand(0, 1); },
            {"4352540000" "534554" "0000" "0001"});
        row("sendUpdateFirmwareCommand", "Q3", [](UsbManager &m) { m.sendUpdateFirmwareCommand(); },
            {"4352540000" "4150504E4557"});
        // On other models the call must stay silent; the same holds for the version query in the
        // next row.
        row("old firmware update only on K15", "Q3", [](UsbManager &m) { m.sendUpdateFirmwareCommandOld(); }, {});
        row("version query only on K15", "Q3", [](UsbManager &m) { m.sendGetHardwareFirmwareVersion(); }, {});
        row("sendHeartbeatPack", "Q3", [](UsbManager &m) { m.sendHeartbeatPack(); }, {kHeartbeat});
        // Lamp bytes follow "CRT" directly. The two zero bytes in this frame come from the
        // caller's list, not from the manager.
        row("addLampControlCommand list", "Q3",
            [](UsbManager &m) { m.addLampControlCommand(QList<unsigned char>{0, 0, 'L', 'M', 'P', 0xFE}); },
            {"435254" "00004C4D50FE"});
        row("sendLampControlCommand list", "Corvalinth[K17]",
            [](UsbManager &m) { m.sendLampControlCommand(QList<unsigned char>{1, 2, 3}); },
            {"435254" "010203"});
        row("empty lamp list", "Q3", [](UsbManager &m) { m.addLampControlCommand(QList<unsigned char>{}); }, {});
        row("missing lamp file", "Q3",
            [](UsbManager &m) { m.addLampControlCommand(QStringLiteral("/nonexistent/lamp.bin")); }, {});
        // clang-format on
    }

    void commands()
    {
        QFETCH(QString, model);
        QFETCH(Action, action);
        QFETCH(QList<QByteArray>, expected);
        PadRig rig(model);
        QVERIFY(rig.open());
        // Works for queued and direct commands alike, as the marker is sent after either kind.
        QCOMPARE(rig.reportsOf(action), reportsOf(expected, rig.frameLength()));
    }

    void lampCommandFromFile_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<bool>("queued");
        // The file has to fit in one report behind the three bytes of "CRT": of 70 bytes 61 are
        // sent and 9 dropped, and of 600 bytes on a 512-byte model 509 are sent and 91 dropped.
        QTest::newRow("70 bytes on a 64-byte model") << "Corvalinth[K17]" << 70 << true;
        QTest::newRow("70 bytes written at once") << "Corvalinth[K17]" << 70 << false;
        QTest::newRow("600 bytes on a 512-byte model") << "Q3" << 600 << true;
        QTest::newRow("short file") << "Q3" << 5 << false;
        // An empty file still sends a report, "CRT" followed by zeros, whereas an empty list sends
        // none.
        QTest::newRow("empty file") << "Q3" << 0 << true;
        // clang-format on
    }

    void lampCommandFromFile()
    {
        QFETCH(QString, model);
        QFETCH(int, fileSize);
        QFETCH(bool, queued);
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("lamp.bin"));
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray bytes = pattern(fileSize);
        file.write(bytes);
        // Closing writes out the buffered bytes before the manager reads the file.
        file.close();
        PadRig rig(model);
        QVERIFY(rig.open());

        const QList<QByteArray> sent = rig.reportsOf([&](UsbManager &m) {
            if (queued)
                m.addLampControlCommand(fileName);
            else
                m.sendLampControlCommand(fileName);
        });

        const int length = rig.frameLength();
        // left() returns the whole content if the file is shorter, and the zeros below fill the
        // rest: 5 bytes leave 504 zeros on Q3.
        QByteArray frame = QByteArray("CRT") + bytes.left(length - 3);
        frame.append(QByteArray(length - frame.size(), '\0'));
        QCOMPARE(sent, QList<QByteArray>{reportOf(frame)});
    }

    void unreadableLampFileSendsNothing()
    {
        // A folder exists but cannot be read as a file.
        QTemporaryDir dir;
        PadRig rig(QStringLiteral("Q3"));
        QVERIFY(rig.open());
        QueuedSpy log(rig.manager.get(), &UsbManager::sigPrintLog);
        // Each call to ignoreMessage covers one message, so the two attempts need two. The path is
        // escaped because it may contain characters with a meaning in a regular expression.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QRegularExpression::escape(dir.path())));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QRegularExpression::escape(dir.path())));

        const QList<QByteArray> sent = rig.reportsOf([&](UsbManager &m) {
            m.addLampControlCommand(dir.path());
            m.sendLampControlCommand(dir.path());
        });

        QCOMPARE(sent, QList<QByteArray>{});
        int refusals = 0;
        for (const QList<QVariant> &line : log)
            refusals += line.first().toString().contains(dir.path()) ? 1 : 0;
        // One log line for the queued attempt and one for the direct one.
        QCOMPARE(refusals, 2);
    }

    void displayCommandsWaitForTheScreen_data()
    {
        // clang-format off
        QTest::addColumn<bool>("sleeping");
        QTest::addColumn<Action>("action");
        const QList<QPair<const char *, Action>> actions = {
            {"addClearCommand", [](UsbManager &m) { m.addClearCommand(1); }},
            {"sendClearCommand", [](UsbManager &m) { m.sendClearCommand(1); }},
            {"addClearAllCommand", [](UsbManager &m) { m.addClearAllCommand(); }},
            {"sendClearAllCommand", [](UsbManager &m) { m.sendClearAllCommand(); }},
            {"addFinishCommand", [](UsbManager &m) { m.addFinishCommand(); }},
            {"addModeChangedCommand", [](UsbManager &m) { m.addModeChangedCommand('1'); }},
            {"sendChangeDirectionCommand", [](UsbManager &m) { m.sendChangeDirectionCommand(0, 0); }},
            {"addAdjustBrightnessPack", [](UsbManager &m) { m.addAdjustBrightnessPack(80, true); }},
            {"increaseBrightness", [](UsbManager &m) { m.increaseBrightness(10); }},
            {"queued finish command", [](UsbManager &m) { m.addSendData(m.getFinishCommand()); }},
        };
        for (const auto &action : actions) {
            QTest::newRow(qPrintable(QStringLiteral("%1 while sleeping").arg(action.first))) << true << action.second;
            QTest::newRow(qPrintable(QStringLiteral("%1 during a picture upload").arg(action.first)))
                << false << action.second;
        }
        // clang-format on
    }

    void displayCommandsWaitForTheScreen()
    {
        QFETCH(bool, sleeping);
        QFETCH(Action, action);
        PadRig rig(QStringLiteral("Q3"));
        QVERIFY(rig.open());
        // Taken before the state is set up, to show that a dropped brightness command changes
        // neither the value nor the display.
        const int brightness = rig.manager->getCurrentBrightness();
        QueuedSpy brightnessShown(rig.manager.get(), &UsbManager::sigUpdateDeviceBrightnessDisplay);
        if (sleeping) {
            // The direct form writes before it returns, so the sleep mark can be checked on the
            // next line without a flush.
            rig.manager->sendScreenOffPack();
            QVERIFY(rig.manager->isDeviceSleeping());
        } else {
            rig.manager->updateUploadLogoState(true, false);
        }

        // In both states flush() takes its direct branch, including the pause in which a wrongly
        // queued command would still go out.
        QCOMPARE(rig.reportsOf(action), QList<QByteArray>{});
        QCOMPARE(rig.manager->getCurrentBrightness(), brightness);
        QCOMPARE(brightnessShown.size(), 0);
        // Building the refresh frame still works; it is the sending that is held back.
        QCOMPARE(rig.manager->getFinishCommand().data, frameOf("4352540000"
                                                               "535450",
                                                               512));
        // A display command must not wake the screen as a side effect.
        QCOMPARE(rig.manager->isDeviceSleeping(), sleeping);
    }

    void brightness_data()
    {
        // clang-format off
        QTest::addColumn<int>("start");
        QTest::addColumn<Action>("action");
        // The percentage expected in the frame, which must also become the current and the stored
        // value.
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("shown"); // -1: no signal
        QTest::newRow("add 150 is clamped") << 30 << Action([](UsbManager &m) { m.addAdjustBrightnessPack(150, true); })
                                            << 100 << 100;
        QTest::newRow("add -3 without display") << 30 << Action([](UsbManager &m) { m.addAdjustBrightnessPack(-3, false); })
                                                << 0 << -1;
        QTest::newRow("decrease below 0") << 5 << Action([](UsbManager &m) { m.decreaseBrightness(10); }) << 0 << 0;
        QTest::newRow("increase above 100") << 95 << Action([](UsbManager &m) { m.increaseBrightness(10); }) << 100 << 100;
        // The step is unsigned, so a plain sum would wrap: 50 + UINT_MAX gives 49. The row demands
        // 100; the matching decrease would wrap to 51 and must give 0.
        QTest::newRow("increase by a huge step") << 50 << Action([](UsbManager &m) { m.increaseBrightness(UINT_MAX); })
                                                 << 100 << 100;
        QTest::newRow("decrease by a huge step") << 50 << Action([](UsbManager &m) { m.decreaseBrightness(UINT_MAX); })
                                                 << 0 << 0;
        QTest::newRow("send writes at once") << 30 << Action([](UsbManager &m) { m.sendAdjustBrightnessPack(37, true); })
                                             << 37 << 37;
        // clang-format on
    }

    void brightness()
    {
        QFETCH(int, start);
        QFETCH(Action, action);
        QFETCH(int, sent);
        QFETCH(int, shown);
        PadRig rig(QStringLiteral("Q3"));
        QVERIFY(rig.open());
        // Brings the pad to a known start value without a display signal. The flush ensures it is
        // written before the action computes from it, and the spy is attached afterwards.
        rig.manager->addAdjustBrightnessPack(start, false);
        QVERIFY(rig.flush());
        QueuedSpy brightnessShown(rig.manager.get(), &UsbManager::sigUpdateDeviceBrightnessDisplay);

        QCOMPARE(rig.reportsOf(action), reportsOf({brightnessHex(sent)}, 512));
        QCOMPARE(rig.manager->getCurrentBrightness(), sent);
        QCOMPARE(Utilities::getDeviceBrightness(QStringLiteral("Q3")), sent);
        // Brightness is stored per model. No test here stores a value for this one, so it must
        // still read 25 after Q3 was changed.
        QCOMPARE(Utilities::getDeviceBrightness(QStringLiteral("VXK310")), 25);
        if (shown < 0) {
            QCOMPARE(brightnessShown.size(), 0);
        } else {
            QCOMPARE(brightnessShown.size(), 1);
            QCOMPARE(brightnessShown.first().first().toInt(), shown);
        }
    }

    void failedWriteLeavesTheScreenStateAlone_data()
    {
        // clang-format off
        QTest::addColumn<bool>("sleepingBefore");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QByteArray>("frame");
        // The brightness expected after the retry succeeds; 40 means that the command does not
        // touch it.
        QTest::addColumn<int>("brightnessAfter");
        QTest::newRow("HAN") << false << Action([](UsbManager &m) { m.sendScreenOffPack(); }) << kScreenOff << 40;
        QTest::newRow("DIS") << true << Action([](UsbManager &m) { m.sendWakeUpScreenPack(); }) << kWake << 40;
        QTest::newRow("LIG") << false << Action([](UsbManager &m) { m.sendAdjustBrightnessPack(70, true); })
                             << brightnessHex(70) << 70;
        // clang-format on
    }

    void failedWriteLeavesTheScreenStateAlone()
    {
        QFETCH(bool, sleepingBefore);
        QFETCH(Action, action);
        QFETCH(QByteArray, frame);
        QFETCH(int, brightnessAfter);
        PadRig rig(QStringLiteral("Q3"));
        QVERIFY(rig.open());
        // 40 differs from the 70 of the "LIG" row, so both an unwanted change and a missing one
        // show up.
        rig.manager->addAdjustBrightnessPack(40, false);
        QVERIFY(rig.flush());
        // Waking changes the state only if the screen is off beforehand.
        if (sleepingBefore)
            rig.manager->sendScreenOffPack();
        QCOMPARE(rig.manager->isDeviceSleeping(), sleepingBefore);
        QueuedSpy brightnessShown(rig.manager.get(), &UsbManager::sigUpdateDeviceBrightnessDisplay);

        rig.pad->clearRecords();
        rig.pad->setWritesFailing(true);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("发送数据失败")));
        action(*rig.manager);
        // A failing write is tried four times in all before the command gives up. The direct forms
        // do this before returning, so no wait is needed.
        QCOMPARE(rig.pad->writeAttempts(), 4);
        // Sleep mark, brightness, stored value and display follow a successful write, so after the
        // failure they must all match the pad, which received nothing.
        QCOMPARE(rig.manager->isDeviceSleeping(), sleepingBefore);
        QCOMPARE(rig.manager->getCurrentBrightness(), 40);
        QCOMPARE(Utilities::getDeviceBrightness(QStringLiteral("Q3")), 40);
        QCOMPARE(brightnessShown.size(), 0);

        // The same command once the pad takes writes again changes the state.
        rig.pad->setWritesFailing(false);
        rig.pad->clearRecords();
        action(*rig.manager);
        QCOMPARE(rig.pad->outputReports().size(), 1);
        QCOMPARE(rig.pad->outputReports().first().bytes, reportOf(frameOf(frame, 512)));
        QCOMPARE(rig.manager->getCurrentBrightness(), brightnessAfter);
        QCOMPARE(Utilities::getDeviceBrightness(QStringLiteral("Q3")), brightnessAfter);
        // The brightness command leaves the sleep mark alone; the other two must have flipped it.
        if (frame != brightnessHex(70))
            QCOMPARE(rig.manager->isDeviceSleeping(), !sleepingBefore);
    }

    void queuedScreenCommandsFollowTheQueue()
    {
        PadRig rig(QStringLiteral("Q3"));
        QVERIFY(rig.open());
        // A picture upload holds the queue: the screen-off command is not queued,
        // so the screen is still on.
        rig.manager->updateUploadLogoState(true, false);
        QCOMPARE(rig.reportsOf([](UsbManager &m) { m.addScreenOffPack(); }), QList<QByteArray>{});
        QVERIFY(!rig.manager->isDeviceSleeping());
        rig.manager->updateUploadLogoState(false, false);

        // With the queue free again the same call goes out and sets the mark.
        QCOMPARE(rig.reportsOf([](UsbManager &m) { m.addScreenOffPack(); }),
                 reportsOf({kScreenOff}, 512));
        QVERIFY(rig.manager->isDeviceSleeping());

        // Waking while the upload holds the queue keeps the mark set.
        rig.manager->updateUploadLogoState(true, false);
        QCOMPARE(rig.reportsOf([](UsbManager &m) { m.addWakeUpScreenPack(); }),
                 QList<QByteArray>{});
        QVERIFY(rig.manager->isDeviceSleeping());
        rig.manager->updateUploadLogoState(false, false);
        // The wake command has to be accepted while the screen is asleep, unlike the display
        // commands tested above, or a queued wake could never end the sleep.
        QCOMPARE(rig.reportsOf([](UsbManager &m) { m.addWakeUpScreenPack(); }),
                 reportsOf({kWake}, 512));
        QVERIFY(!rig.manager->isDeviceSleeping());
    }

    void screenGoesOffAndAKeyPressWakesIt()
    {
        PadRig rig(QStringLiteral("Q3"));
        QVERIFY(rig.open());
        // What the key canvas does on every key event.
        QObject::connect(rig.manager.get(), &UsbManager::sigHandleKeyEvents, rig.manager.get(),
                         [&] {
                             // -1 restarts the countdown with the time set last, here 150 ms,
                             // instead of setting a new one.
                             rig.manager->resetScreenOffTimer(-1);
                             rig.manager->sendWakeUpScreenPack();
                         });
        const QByteArray off = reportOf(frameOf(kScreenOff, 512));
        const QByteArray wake = reportOf(frameOf(kWake, 512));
        rig.pad->clearRecords();

        rig.manager->resetScreenOffTimer(150);
        QCOMPARE(Utilities::getScreenOffTime(), qint64(150));
        QTRY_COMPARE_WITH_TIMEOUT(rig.countOf(off), 1, 5000);
        QVERIFY(rig.manager->isDeviceSleeping());
        // Later time-outs find the screen off and write nothing.
        QTest::qWait(500);
        QCOMPARE(rig.countOf(off), 1);

        // The key event travels from the pad through the manager's signal to the lambda above,
        // which restarts the countdown and wakes the screen.
        rig.pad->pressKey(3);
        QTRY_COMPARE_WITH_TIMEOUT(rig.countOf(wake), 1, 5000);
        QVERIFY(!rig.manager->isDeviceSleeping());
        // The countdown runs again and switches the screen off once more.
        QTRY_COMPARE_WITH_TIMEOUT(rig.countOf(off), 2, 5000);

        // 0 stops the timer: a woken screen stays on.
        rig.manager->resetScreenOffTimer(0);
        rig.manager->sendWakeUpScreenPack();
        QTest::qWait(500);
        QCOMPARE(rig.countOf(off), 2);
        QVERIFY(!rig.manager->isDeviceSleeping());
    }

    void restartingTheCountdownPostponesTheScreenOff()
    {
        PadRig rig(QStringLiteral("Q3"));
        QVERIFY(rig.open());
        const QByteArray off = reportOf(frameOf(kScreenOff, 512));
        QElapsedTimer clock;
        rig.manager->resetScreenOffTimer(1000);
        clock.start();
        QTest::qWait(600);
        rig.manager->resetScreenOffTimer(-1);
        const qint64 restartedAt = clock.elapsed();
        // A restart close to the first deadline of 1000 ms could lose the race against it, so the
        // test is skipped rather than left to fail at random.
        if (restartedAt > 900)
            QSKIP("the machine is too busy to restart the countdown in time");
        // Without the restart the screen would go off at 1000 ms.
        QTest::qWait(int(1400 - restartedAt));
        QCOMPARE(rig.countOf(off), 0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.countOf(off), 1, 5000);
    }

    void commandsNeedAnOpenPad()
    {
        // Built without a PadRig, so there is no fake pad and the device is selected but never
        // opened.
        UsbManager manager;
        manager.setUsbDevice(QStringLiteral("Q3"));
        QueuedSpy log(&manager, &UsbManager::sigPrintLog);
        manager.sendScreenOffPack();
        manager.addWakeUpScreenPack();
        manager.sendWakeUpScreenPack();
        manager.addAdjustBrightnessPack(80, true);
        manager.sendDisconnectCommand();
        // Commands without an open pad are dropped silently, without a log line.
        QCOMPARE(log.size(), 0);
        // Without an open pad the screen counts as asleep, and the 80 requested above must not
        // replace the current brightness of 25.
        QVERIFY(manager.isDeviceSleeping());
        QCOMPARE(manager.getCurrentBrightness(), 25);
        // The three report calls signal failure by returning -1.
        QCOMPARE(manager.sendHidFeatureReport(), -1);
        QCOMPARE(manager.getHidFeatureReport(), -1);
        QCOMPARE(manager.getHidInputReport(), -1);
        // The returned forms need no pad.
        QCOMPARE(manager.getUploadFinishedCommand().type, RefreshDisplay);
        // The frame is already 512 bytes long, so its length follows from the model set above and
        // not from an open device.
        QCOMPARE(manager.getFinishCommand().data, frameOf("4352540000"
                                                          "535450",
                                                          512));
    }
};

// The test class has Q_OBJECT and is defined in a .cpp file, so the moc output must be included at
// the end, where the class is already complete.
CORVALINTH_TEST_MAIN(TestUsbManagerPad)
#include "tst_usbmanagerpad.moc"
