/*
 * Feeds hand-built frames, without a report id, to a decoder that turns them into messages. A
 * command yields its message at once. A header announces a size and opens a transfer; the frames
 * that follow are gathered silently until that many bytes are in, and then one data message
 * carries the payload without its padding. The decoder keeps this state between calls to feed, so
 * the order of frames matters and each case makes its own decoder. chunks cuts payloads into
 * frames and pattern fills them.
 */
#include "testmain.h"

#include "padtesthelpers.h"
#include "doubles/padframedecoder.h"

#include <QBuffer>
#include <QImage>

namespace {

using PadTest::commandFrame;

// Cuts data into frames of equal length and zero-fills the last: 65 bytes at 64 give one full
// frame, then one byte followed by 63 zeros. Empty data gives no frames.
QList<QByteArray> chunks(const QByteArray &data, int length)
{
    QList<QByteArray> result;
    for (int offset = 0; offset < data.size(); offset += length) {
        QByteArray c = data.mid(offset, length);
        c.append(QByteArray(length - c.size(), '\0'));
        result << c;
    }
    return result;
}

QByteArray pattern(int size)
{
    QByteArray data(size, '\0');
    // Gives 1, 8, 15 and so on, repeating after 256 bytes. Cut at multiples of 64, frames begin
    // with 1, 193, 129 or 65, never with the 'C' or 'H' that opens a tagged frame, so the decoder
    // cannot take a chunk for a command.
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + 1) & 0xFF);
    return data;
}

QList<PadMessage> feedAll(PadFrameDecoder &decoder, const QList<QByteArray> &frames)
{
    QList<PadMessage> messages;
    for (const QByteArray &f : frames)
        messages << decoder.feed(f);
    return messages;
}

} // namespace

// Needed for the Kind column in the data table; the macro must stand at global scope.
Q_DECLARE_METATYPE(PadMessage::Kind)

class TestPadFrameDecoder : public QObject
{
    Q_OBJECT

private slots:
    void singleFrames_data();
    void singleFrames();
    void transfersAcrossFrames_data();
    void transfersAcrossFrames();
    void directCommandBetweenChunks();
    void newHeaderAbandonsUnfinishedData();
    void regionImageCarriesItsHeader();
    void keyImageIsDescribedWithItsPicture();
};

void TestPadFrameDecoder::singleFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PadMessage::Kind>("kind");
    QTest::addColumn<QString>("tag");
    // An empty field name skips the field check, and its -1 is not compared.
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<int>("fieldValue");
    QTest::addColumn<QString>("meaning");

    using K = PadMessage::Kind;
    QTest::newRow("brightness") << commandFrame(512, "LIG", {{10, 37}}) << K::Command << "LIG"
                                << "brightness" << 37 << "brightness";
    QTest::newRow("screen off") << commandFrame(512, "HAN") << K::Command << "HAN"
                                << "" << -1 << "screen off";
    QTest::newRow("wake") << commandFrame(64, "DIS") << K::Command << "DIS"
                          << "" << -1 << "wake the screen";
    QTest::newRow("clear key") << commandFrame(512, "CLE", {{11, 7}}) << K::Command << "CLE"
                               << "key" << 7 << "clear key";
    QTest::newRow("clear all") << commandFrame(512, "CLE", {{11, 0xFF}}) << K::Command << "CLE"
                               << "key" << 0xFF << "clear all keys";
    // Byte 11 holds 'C' where the rows above hold the key, so the 'D' in byte 10 is what sets this
    // apart from clearing key 67.
    QTest::newRow("disconnect") << commandFrame(512, "CLE", {{10, 'D'}, {11, 'C'}}) << K::Command
                                << "CLE"
                                << "disconnect" << 1 << "disconnect";
    QTest::newRow("refresh page code")
        << commandFrame(512, "STP", {{9, 0x22}}) << K::Command << "STP"
        << "page code" << 0x22 << "refresh the display";
    // The field is the character code of '2', 50, and not the number 2.
    QTest::newRow("mode") << commandFrame(512, "MOD", {{10, '2'}}) << K::Command << "MOD"
                          << "mode" << int('2') << "display mode";
    QTest::newRow("direction") << commandFrame(512, "SET", {{10, 0}, {11, 1}}) << K::Command
                               << "SET"
                               << "second" << 1 << "display direction";
    QTest::newRow("version query") << commandFrame(64, "VER") << K::Command << "VER"
                                   << "" << -1 << "firmware version query";
    QTest::newRow("firmware update") << commandFrame(512, "APPNEW") << K::Command << "APPNEW"
                                     << "" << -1 << "firmware update";
    QTest::newRow("upload finished") << commandFrame(64, "ULEND") << K::Command << "ULEND"
                                     << "" << -1 << "upload finished";
    // Size high byte first in 10 and 11; the unequal digits of 0x1234 would show a swapped order.
    QTest::newRow("key image size")
        << commandFrame(512, "BAT", {{10, 0x12}, {11, 0x34}, {12, 9}}) << K::Header << "BAT"
        << "size" << 0x1234 << "key image size";
    QTest::newRow("picture size") << commandFrame(512, "LOG",
                                                  {{9, 0x01}, {10, 0x23}, {11, 0x45}, {12, 2}})
                                  << K::Header << "LOG"
                                  << "size" << 0x012345 << "picture size";
    QTest::newRow("settings json size")
        << commandFrame(64, "ICO", {{8, 0x0F}, {9, 0x01}, {10, 0x00}, {11, 3}, {12, 4}})
        << K::Header << "ICO"
        << "json" << 1 << "settings item size";
    // Read as a pair like the key image size, bytes 10 and 11 would give 0x2001; the expected 0x20
    // leaves byte 11 out.
    QTest::newRow("settings device size")
        << commandFrame(64, "DEV", {{10, 0x20}, {11, 1}}) << K::Header << "DEV"
        << "size" << 0x20 << "settings device data size";

    // Zeros stand where a tag would be, yet the frame still counts as a header with its key in
    // byte 12.
    QByteArray untagged(64, '\0');
    untagged.replace(0, 3, "CRT");
    untagged[10] = 0x10;
    untagged[12] = 5;
    QTest::newRow("untagged settings size") << untagged << K::Header << ""
                                            << "key" << 5 << "settings data size";

    // Bytes 3 and 4, zero in a tagged frame, are set here. The frame holds no tag text, so the
    // name "lamp" comes from the decoder.
    QByteArray lamp(64, '\0');
    lamp.replace(0, 6, QByteArray("CRT\x01\x02\x03", 6));
    QTest::newRow("lamp bytes") << lamp << K::Command << "lamp"
                                << "" << -1 << "lamp command";

    QByteArray heartbeat(512, '\0');
    heartbeat.replace(0, 3, "HAN");
    QTest::newRow("heartbeat reply") << heartbeat << K::HeartbeatReply << "HAN"
                                     << "" << -1 << "heartbeat reply";
    QTest::newRow("noise") << QByteArray(64, 'x') << K::Unknown << ""
                           << "" << -1 << "unknown report";
}

void TestPadFrameDecoder::singleFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(PadMessage::Kind, kind);
    QFETCH(QString, tag);
    QFETCH(QString, fieldName);
    QFETCH(int, fieldValue);
    QFETCH(QString, meaning);

    PadFrameDecoder decoder(bytes.size());
    const QList<PadMessage> messages = decoder.feed(bytes);
    QCOMPARE(messages.size(), 1);
    const PadMessage &message = messages.first();
    QCOMPARE(message.kind, kind);
    QCOMPARE(message.tag, tag);
    if (!fieldName.isEmpty())
        QCOMPARE(message.field(fieldName), fieldValue);
    QVERIFY2(message.describe().contains(meaning), qPrintable(message.describe()));
    // The header rows all announce a size above 0, so each leaves a transfer open; no other kind
    // in the table does.
    QCOMPARE(decoder.inTransfer(), kind == PadMessage::Kind::Header);
}

void TestPadFrameDecoder::transfersAcrossFrames_data()
{
    QTest::addColumn<int>("frameLength");
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("dataFrames");

    // The frame count is the size divided by the frame length, rounded up: 3000 / 512 is 5.9, so
    // 6.
    QTest::newRow("3000-byte key image, 512") << 512 << QByteArray("BAT") << 3000 << 6;
    QTest::newRow("3000-byte key image, 64") << 64 << QByteArray("BAT") << 3000 << 47;
    QTest::newRow("65 bytes on 64") << 64 << QByteArray("BAT") << 65 << 2;
    QTest::newRow("exactly one frame") << 1024 << QByteArray("BAT") << 1024 << 1;
    // 70000 is 0x11170 and does not fit in two bytes, so this row also exercises the third size
    // byte of a picture header.
    QTest::newRow("picture") << 512 << QByteArray("LOG") << 70000 << 137;
    QTest::newRow("settings icon") << 64 << QByteArray("ICO") << 200 << 4;
}

void TestPadFrameDecoder::transfersAcrossFrames()
{
    QFETCH(int, frameLength);
    QFETCH(QByteArray, tag);
    QFETCH(int, size);
    QFETCH(int, dataFrames);

    QByteArray header = commandFrame(frameLength, tag, {{12, 4}});
    // Each tag keeps its size elsewhere, high byte first: four bytes from 8 for a picture, two
    // from 9 for a settings icon, two from 10 for a key image, where 3000 becomes 0x0B, 0xB8.
    if (tag == "LOG") {
        header[8] = char(size >> 24);
        header[9] = char(size >> 16);
        header[10] = char(size >> 8);
        header[11] = char(size);
    } else if (tag == "ICO") {
        header[9] = char(size >> 8);
        header[10] = char(size);
    } else {
        header[10] = char(size >> 8);
        header[11] = char(size);
    }
    const QByteArray data = pattern(size);
    const QList<QByteArray> parts = chunks(data, frameLength);
    QCOMPARE(parts.size(), dataFrames);

    PadFrameDecoder decoder(frameLength);
    QCOMPARE(decoder.feed(header).size(), 1);
    for (int i = 0; i < parts.size() - 1; ++i)
        QVERIFY(decoder.feed(parts.at(i)).isEmpty());
    const QList<PadMessage> last = decoder.feed(parts.last());
    QCOMPARE(last.size(), 1);
    QCOMPARE(last.first().kind, PadMessage::Kind::Data);
    QCOMPARE(last.first().tag, QString::fromLatin1(tag));
    QCOMPARE(last.first().bytes, data); // the zero padding of the last frame is not data
    QVERIFY(!decoder.inTransfer());

    // The next frame is a command again.
    QCOMPARE(decoder.feed(commandFrame(frameLength, "STP")).first().tag, QStringLiteral("STP"));
}

void TestPadFrameDecoder::directCommandBetweenChunks()
{
    PadFrameDecoder decoder(512);
    const QByteArray data = pattern(1500);
    const QList<QByteArray> parts = chunks(data, 512);
    decoder.feed(commandFrame(512, "BAT", {{10, 1500 >> 8}, {11, 1500 & 0xFF}, {12, 3}}));
    decoder.feed(parts.at(0));
    // A frame that opens like a command is passed on in the middle of a transfer and is not
    // counted as data: the 1500 bytes still complete with the third chunk, 512 + 512 + 476.
    const QList<PadMessage> between = decoder.feed(commandFrame(512, "DIS"));
    QCOMPARE(between.size(), 1);
    QCOMPARE(between.first().tag, QStringLiteral("DIS"));
    QVERIFY(decoder.inTransfer());
    decoder.feed(parts.at(1));
    const QList<PadMessage> done = decoder.feed(parts.at(2));
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().bytes, data);
    QCOMPARE(done.first().field("key"), 3);
}

void TestPadFrameDecoder::newHeaderAbandonsUnfinishedData()
{
    PadFrameDecoder decoder(64);
    decoder.feed(commandFrame(64, "BAT", {{11, 200}, {12, 1}}));
    decoder.feed(pattern(64));
    // The host starts over (a chunk was lost): the first image is reported incomplete.
    const QList<PadMessage> restart = decoder.feed(commandFrame(64, "BAT", {{11, 100}, {12, 1}}));
    // One frame gives two messages here: the report on the broken-off image, with 200 - 64 = 136
    // bytes missing, then the new header.
    QCOMPARE(restart.size(), 2);
    QCOMPARE(restart.at(0).kind, PadMessage::Kind::Unknown);
    QCOMPARE(restart.at(0).field("missing"), 136);
    QVERIFY(restart.at(0).describe().contains("incomplete"));
    QCOMPARE(restart.at(1).kind, PadMessage::Kind::Header);
    decoder.feed(pattern(64));
    QCOMPARE(decoder.feed(pattern(64)).first().bytes.size(), 100);

    // A size too large for its field arrives as 0: nothing is gathered.
    QVERIFY(!decoder.inTransfer());
    decoder.feed(commandFrame(64, "BAT", {{12, 1}}));
    QVERIFY(!decoder.inTransfer());
}

void TestPadFrameDecoder::regionImageCarriesItsHeader()
{
    // 5000 bytes of picture behind a 32-byte region header: 5032 in all.
    const QByteArray picture = pattern(5000);
    // The region header is 32 bytes with the picture right behind it, so the first 512-byte frame
    // holds the header and 480 picture bytes. The size counts both: 5032 is 0x13A8.
    QByteArray all = commandFrame(32, "DRA",
                                  {{9, 0},
                                   {10, 5032 >> 8},
                                   {11, 5032 & 0xFF},
                                   {12, 0xB1},
                                   {13, 0},
                                   {14, 100},
                                   {15, 0},
                                   {16, 50},
                                   {17, 0},
                                   {18, 10},
                                   {19, 0},
                                   {20, 20}});
    all += picture;
    PadFrameDecoder decoder(512);
    const QList<PadMessage> messages = feedAll(decoder, chunks(all, 512));
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).kind, PadMessage::Kind::Header);
    QCOMPARE(messages.at(0).field("width"), 100);
    QCOMPARE(messages.at(0).field("height"), 50);
    QCOMPARE(messages.at(0).field("x"), 10);
    QCOMPARE(messages.at(0).field("y"), 20);
    QCOMPARE(messages.at(1).kind, PadMessage::Kind::Data);
    QCOMPARE(messages.at(1).bytes, picture);

    // A region image smaller than one frame completes at once.
    QByteArray small = commandFrame(512, "DRA", {{11, 40}, {12, 0xB2}});
    const QList<PadMessage> one = decoder.feed(small);
    QCOMPARE(one.size(), 2);
    // 40 announced bytes less the 32-byte header leave 8, and they sit in the same frame as the
    // header.
    QCOMPARE(one.at(1).bytes.size(), 8);
}

void TestPadFrameDecoder::keyImageIsDescribedWithItsPicture()
{
    const QByteArray jpeg = PadTest::jpeg(72, 72);

    PadFrameDecoder decoder(512);
    // The encoder decides the length, so the size bytes and the text expected below come from
    // jpeg.size(); it must fit in two bytes.
    decoder.feed(commandFrame(
        512, "BAT", {{10, int(jpeg.size()) >> 8}, {11, int(jpeg.size()) & 0xFF}, {12, 6}}));
    const QList<PadMessage> done = feedAll(decoder, chunks(jpeg, 512));
    QCOMPARE(done.size(), 1);
    const QString line = done.first().describe();
    QVERIFY2(line.startsWith("BAT (key image)"), qPrintable(line));
    QVERIFY2(line.contains("key 6"), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("%1 bytes").arg(jpeg.size())), qPrintable(line));
    // The format and dimensions are read from the gathered picture, as the header carries only
    // size and key.
    QVERIFY2(line.contains("JPEG 72x72"), qPrintable(line));
}

CORVALINTH_TEST_MAIN(TestPadFrameDecoder)
#include "tst_padframedecoder.moc"
