/*
 * Builds device commands through static functions and checks the finished frames against hex
 * written out by hand. Apart from the heartbeat reply and the lamp commands, the frames share a
 * layout: "CRT", two zero bytes, a tag from offset 5, then fields at fixed offsets. Sizes and
 * region fields are big-endian, and the caller passes both their hex digits and their value. The
 * data functions hold the layouts, and the other tests check the edges: a value too wide for its
 * field, a payload longer than the frame, and a frame shorter than its header.
 */
#include "testmain.h"
#include "framebytes.h"
#include "usbmanager/usbcommandframes.h"

// Frames are compared whole against literal bytes: the hex prefix given in each
// row, then zeros up to the frame length.
namespace {

using FrameBytes::frameOf;
using RF = UsbCommandFrames::RegionField;
using F = UsbCommandFrames;

} // namespace

class TestUsbCommandFrames : public QObject
{
    Q_OBJECT

private slots:
    void hexDigits_data()
    {
        // clang-format off
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // Zero is written as no digits at all, not as "0", which is why the size-0 row for BAT
        // passes an empty string.
        QTest::newRow("zero has no digits") << qint64(0) << "" << "";
        QTest::newRow("zero keeps the text") << qint64(0) << "AB" << "AB";
        QTest::newRow("one digit") << qint64(15) << "" << "F";
        QTest::newRow("carry into two digits") << qint64(16) << "" << "10";
        QTest::newRow("upper-case, no leading zeros") << qint64(0x0abcdef) << "" << "ABCDEF";
        QTest::newRow("prepended to the text") << qint64(0x1f) << "X" << "1FX";
        QTest::newRow("beyond 32 bits") << qint64(0x123456789) << "" << "123456789";
        // clang-format on
    }

    void hexDigits()
    {
        QFETCH(qint64, value);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QString text = before;
        F::prependHexDigits(value, text);
        QCOMPARE(text, after);
    }

    void commandFrames_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("LIG 37 on 512") << F::brightness(512, 37)
                                       << frameOf("4352540000" "4C4947" "0000" "25", 512);
        // Values are held to 0..100: 150 is sent as 0x64, which is 100, and -3 in the next row as
        // 0, which the zero fill already supplies.
        QTest::newRow("LIG clamps above 100") << F::brightness(64, 150)
                                              << frameOf("4352540000" "4C4947" "0000" "64", 64);
        QTest::newRow("LIG clamps below 0") << F::brightness(64, -3)
                                            << frameOf("4352540000" "4C4947", 64);
        QTest::newRow("HAN screen off") << F::screenOff(64) << frameOf("4352540000" "48414E", 64);
        QTest::newRow("DIS wake on 1024") << F::wakeUpScreen(1024)
                                          << frameOf("4352540000" "444953", 1024);
        // The key goes out unchanged at offset 11, and 0xFF in the same place stands for all keys.
        QTest::newRow("CLE one key") << F::clearKey(512, 7)
                                     << frameOf("4352540000" "434C45" "000000" "07", 512);
        QTest::newRow("CLE all keys") << F::clearAllKeys(512)
                                      << frameOf("4352540000" "434C45" "000000" "FF", 512);
        QTest::newRow("CLE disconnect") << F::disconnect(64)
                                        << frameOf("4352540000" "434C45" "0000" "4443", 64);
        // The mode is sent as the character passed in: '2' is 0x32, not 0x02.
        QTest::newRow("MOD mode '2'") << F::modeChange(512, '2')
                                      << frameOf("4352540000" "4D4F44" "0000" "32", 512);
        QTest::newRow("SET left") << F::direction(512, 0, 1)
                                  << frameOf("4352540000" "534554" "0000" "0001", 512);
        QTest::newRow("SET arbitrary bytes") << F::direction(64, 0xAB, 0xCD)
                                             << frameOf("4352540000" "534554" "0000" "ABCD", 64);
        QTest::newRow("VER") << F::firmwareVersionQuery(64) << frameOf("4352540000" "564552", 64);
        QTest::newRow("UPD") << F::firmwareUpdateOld(64) << frameOf("4352540000" "555044", 64);
        QTest::newRow("APPNEW") << F::firmwareUpdate(512)
                                << frameOf("4352540000" "4150504E4557", 512);
        QTest::newRow("ULEND") << F::uploadFinished(64) << frameOf("4352540000" "554C454E44", 64);
        QTest::newRow("heartbeat reply has no CRT") << F::heartbeatReply(512)
                                                    << frameOf("48414E", 512);

        // Refresh: the page code only on the three paged models.
        const char *stp = "4352540000" "535450" "00";
        // The page code sits at offset 9 and is 0x20 plus the page, so page 2 gives 0x22. Page 5
        // in the J05 row gives 0x21, the code of page 1.
        QTest::newRow("STP J07 page 2") << F::refresh(512, "Corvalinth[J07]", 2)
                                        << frameOf(QByteArray(stp).append("22"), 512);
        QTest::newRow("STP W4 page 3") << F::refresh(512, "W4", 3)
                                       << frameOf(QByteArray(stp).append("23"), 512);
        QTest::newRow("STP J05 page 5") << F::refresh(512, "Corvalinth[J05]", 5)
                                        << frameOf(QByteArray(stp).append("21"), 512);
        QTest::newRow("STP J07 page 1") << F::refresh(512, "Corvalinth[J07]", 1)
                                        << frameOf(QByteArray(stp).append("21"), 512);
        // For this model offset 9 stays zero. The match is also case-sensitive, so "w4" below does
        // not count as W4.
        QTest::newRow("STP K15S ignores the page") << F::refresh(512, "Corvalinth[K15S]", 2)
                                                   << frameOf(stp, 512);
        QTest::newRow("STP model compared exactly") << F::refresh(512, "w4", 2)
                                                    << frameOf(stp, 512);

        // Size headers.
        QTest::newRow("BAT 0x1234 key 3") << F::keyImageSize(512, "1234", 0x1234, 3)
                                          << frameOf("4352540000" "424154" "0000" "1234" "03", 512);
        QTest::newRow("BAT one digit") << F::keyImageSize(64, "A", 0xA, 1)
                                       << frameOf("4352540000" "424154" "0000" "000A" "01", 64);
        QTest::newRow("BAT size 0") << F::keyImageSize(64, "", 0, 9)
                                    << frameOf("4352540000" "424154" "0000" "0000" "09", 64);
        // 0x10000 needs five digits and the field has room for four. It stays zero instead of
        // being cut to a wrong size, and the key behind it is still written.
        QTest::newRow("BAT 0x10000 leaves the field zero") << F::keyImageSize(64, "10000", 0x10000, 2)
                                                           << frameOf("4352540000" "424154" "0000" "0000" "02", 64);
        // The picture size has four bytes, at 8 to 11, so the key again lands at 12.
        QTest::newRow("LOG 0x012345") << F::pictureSize(512, "12345", 0x012345, 4)
                                      << frameOf("4352540000" "4C4F47" "00012345" "04", 512);
        QTest::newRow("LOG 8 digits") << F::pictureSize(512, "FEDCBA98", 0xFEDCBA98LL, 1)
                                      << frameOf("4352540000" "4C4F47" "FEDCBA98" "01", 512);
        QTest::newRow("LOG 9 digits leaves the field zero")
            << F::pictureSize(512, "123456789", 0x123456789LL, 1)
            << frameOf("4352540000" "4C4F47" "00000000" "01", 512);
        // The size takes three bytes at 9 to 11, then comes one byte at 12 and four two-byte
        // fields up to offset 20. Each RegionField pairs digits with their value: "1E0" and 480
        // become 01 E0.
        QTest::newRow("DRA all fields")
            << F::regionHeader(512, "123456", 0x123456, 0xB1, RF{"1E0", 480}, RF{"10", 16},
                               RF{"140", 320}, RF{"", 0})
            << frameOf("4352540000" "445241" "00" "123456" "B1" "01E0" "0010" "0140" "0000", 512);
        QTest::newRow("DRA 32-byte region header")
            << F::regionHeader(32, "20", 0x20, 0xB4, RF{"64", 100}, RF{"C8", 200}, RF{"A", 10},
                               RF{"B", 11})
            << frameOf("4352540000" "445241" "00" "000020" "B4" "0064" "00C8" "000A" "000B", 32);
        // Only the field that overflows is zeroed; its neighbours keep their values and places.
        // 0xFFFFFF is the largest size that fits.
        QTest::newRow("DRA y too large")
            << F::regionHeader(64, "FFFFFF", 0xFFFFFF, 1, RF{"1", 1}, RF{"1", 1}, RF{"1", 1},
                               RF{"10000", 0x10000})
            << frameOf("4352540000" "445241" "00" "FFFFFF" "01" "0001" "0001" "0001" "0000", 64);
        // Kinds 9 and 7 both get the ICO tag. Offset 8 is 05 with the flag false here and 0F with
        // it true in the next row; the two-byte size follows at 9.
        QTest::newRow("ICO icon part") << F::settingsPackHead(64, "3E8", 1000, 2, 5, 9, false)
                                       << frameOf("4352540000" "49434F" "05" "03E8" "02" "05", 64);
        QTest::newRow("ICO json part") << F::settingsPackHead(64, "7F", 0x7F, 1, 0, 7, true)
                                       << frameOf("4352540000" "49434F" "0F" "007F" "01" "00", 64);
        QTest::newRow("DEV ignores the flag") << F::settingsPackHead(64, "100", 256, 0, 1, 10, true)
                                              << frameOf("4352540000" "444556" "00" "0100" "00" "01", 64);
        // A kind with no tag still yields a frame with its size and both bytes filled in, and
        // zeros where the tag would be.
        QTest::newRow("no tag for other kinds") << F::settingsPackHead(64, "1", 1, 3, 4, 5, true)
                                                << frameOf("4352540000" "000000" "00" "0001" "03" "04", 64);
        QTest::newRow("settings head too large") << F::settingsPackHead(64, "10000", 0x10000, 3, 4, 10, false)
                                                 << frameOf("4352540000" "444556" "00" "0000" "03" "04", 64);

        // Lamp commands: the caller's bytes right behind "CRT".
        QTest::newRow("lamp list") << F::lampCommand(64, QList<unsigned char>{0, 0, 'L', 'M', 'P', 0xFE})
                                   << frameOf("435254" "00004C4D50FE", 64);
        QTest::newRow("lamp bytes") << F::lampCommand(512, QByteArray("\x01\x02", 2))
                                    << frameOf("435254" "0102", 512);
        // clang-format on
    }

    void commandFrames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        QCOMPARE(frame.size(), expected.size());
        // Hex keeps zero bytes visible in a failure message, where raw bytes would be hard to
        // read.
        QCOMPARE(frame.toHex(), expected.toHex());
    }

    void lampCommandIsCutToTheFrame_data()
    {
        // clang-format off
        QTest::addColumn<int>("frameLength");
        QTest::addColumn<int>("callerBytes");
        QTest::addColumn<int>("kept");
        // Three bytes go to "CRT", which leaves 64 - 3 = 61 and 512 - 3 = 509 for the caller;
        // bytes beyond that are dropped.
        QTest::newRow("70 bytes on 64") << 64 << 70 << 61;
        QTest::newRow("exactly 61 on 64") << 64 << 61 << 61;
        QTest::newRow("600 bytes on 512") << 512 << 600 << 509;
        QTest::newRow("short list on 1024") << 1024 << 10 << 10;
        // clang-format on
    }

    void lampCommandIsCutToTheFrame()
    {
        QFETCH(int, frameLength);
        QFETCH(int, callerBytes);
        QFETCH(int, kept);
        QByteArray bytes;
        QList<unsigned char> list;
        for (int i = 0; i < callerBytes; ++i) {
            // The pattern runs from 0x80 to 0xFF and repeats after 128 bytes. It never contains a
            // zero, so a caller byte cannot pass for padding.
            bytes.append(char(0x80 | (i & 0x7F)));
            list.append(static_cast<unsigned char>(0x80 | (i & 0x7F)));
        }
        const QByteArray fromBytes = F::lampCommand(frameLength, bytes);
        QCOMPARE(fromBytes, F::lampCommand(frameLength, list));
        QCOMPARE(fromBytes.size(), frameLength);
        QCOMPARE(fromBytes.left(3), QByteArray("CRT"));
        QCOMPARE(fromBytes.mid(3, kept), bytes.left(kept));
        QCOMPARE(fromBytes.mid(3 + kept), QByteArray(frameLength - 3 - kept, '\0'));
    }

    void sizeFieldsReportWhetherTheValueFit_data()
    {
        // clang-format off
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("keyImageFits");
        QTest::addColumn<bool>("regionFits");
        QTest::newRow("0") << 0 << true << true;
        QTest::newRow("0xFFFF") << 0xFFFF << true << true;
        // A two-byte field ends at 0xFFFF and a three-byte one at 0xFFFFFF, so 0x10000 fails the
        // first and fits the second.
        QTest::newRow("0x10000") << 0x10000 << false << true;
        QTest::newRow("0xFFFFFF") << 0xFFFFFF << false << true;
        QTest::newRow("0x1000000") << 0x1000000 << false << false;
        // clang-format on
    }

    void sizeFieldsReportWhetherTheValueFit()
    {
        QFETCH(int, size);
        QFETCH(bool, keyImageFits);
        QFETCH(bool, regionFits);
        const QString digits = F::hexDigits(size);
        // Starting from the opposite of the expected answer makes a call that never writes the
        // flag fail the comparison.
        bool fits = !keyImageFits;
        F::keyImageSize(64, digits, size, 0, &fits);
        QCOMPARE(fits, keyImageFits);
        fits = !keyImageFits;
        // The settings size is also two bytes wide, so it shares the key image's expectation.
        F::settingsPackHead(64, digits, size, 0, 0, 7, false, &fits);
        QCOMPARE(fits, keyImageFits);
        fits = !regionFits;
        // The four region fields hold values that fit, so the size alone decides the flag.
        F::regionHeader(64, digits, size, 0, RF{"1", 1}, RF{"1", 1}, RF{"", 0}, RF{"", 0}, &fits);
        QCOMPARE(fits, regionFits);
        fits = false;
        F::pictureSize(64, digits, size, 0, &fits);
        QVERIFY(fits);
    }

    // On 16 bytes the 21-byte region header loses its last five. The cut also reaches the fixed
    // part: two bytes leave "CR" of "CRT", and length 0 gives an empty frame.
    void shortFrameKeepsItsLength()
    {
        // A frame shorter than a command's fields never grows past its length.
        QCOMPARE(
            F::regionHeader(16, "1", 1, 1, RF{"1", 1}, RF{"1", 1}, RF{"1", 1}, RF{"1", 1}).size(),
            16);
        QCOMPARE(F::brightness(0, 50), QByteArray());
        QCOMPARE(F::lampCommand(2, QByteArray("abc")), QByteArray("CR"));
    }
};

CORVALINTH_TEST_MAIN(TestUsbCommandFrames)
#include "tst_usbcommandframes.moc"
