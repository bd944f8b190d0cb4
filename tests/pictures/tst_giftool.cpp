/*
 * Checks GIF decoding and encoding against Qt's own reader, against fixed pixel values and between
 * two decoding paths, one working on the whole file and one going record by record. Test files are
 * assembled in memory with GifBuilder, then decoded from bytes or written to a shared temporary
 * folder when a path is needed. Slots ending in _data fill the rows for the slot of the same name,
 * which runs once per row. The later tests cover the encoder, the signals and worker of GIFTool,
 * the file dialog and a replay of stored inputs.
 */
#include "testmain.h"

#include "filedialoganswer.h"
#include "gifbuilder.h"
#include "queuedspy.h"
#include "usbmanager/gifdecoder.h"
#include "usbmanager/gifstructure.h"
#include "usbmanager/giftool.h"
#include "utilities/utilities.h"

#include <QBuffer>
#include <QFileDialog>
#include <QImageReader>
#include <QTemporaryDir>
#include <tuple>

namespace {

// Tests refer to colours by position here, so the order matters: index 2 is blue, 5 yellow, 6 cyan
// and 7 magenta. Expressions such as i % 8 rely on there being exactly eight entries.
const QList<QRgb> kPalette = {qRgb(255, 0, 0),     qRgb(0, 255, 0),  qRgb(0, 0, 255),
                              qRgb(255, 255, 255), qRgb(0, 0, 0),    qRgb(255, 255, 0),
                              qRgb(0, 255, 255),   qRgb(255, 0, 255)};

// Takes the spec by value and returns the changed copy, so one spec can be reused with different
// settings. The delay is in hundredths of a second, the unit GIF stores: a delay of 5 is expected
// back as 50 ms.
GifFrameSpec withControl(GifFrameSpec spec, int disposal, int delay = 0, int transparent = -1)
{
    spec.graphicsControl = true;
    spec.disposal = disposal;
    spec.delay = delay;
    spec.transparent = transparent;
    return spec;
}

// Gives the reference frames. A null image ends the loop, so a file Qt gives up on halfway yields
// the frames read so far, and callers have to check that the list is not empty.
QList<QImage> decodeWithQt(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    QList<QImage> frames;
    while (reader.canRead()) {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        // ARGB32 keeps the alpha channel, which compareWithQt needs to tell painted pixels from
        // undrawn ones.
        frames.append(image.convertToFormat(QImage::Format_ARGB32));
    }
    return frames;
}

// Compares our frames with Qt's wherever Qt gives an opaque pixel (Qt keeps
// undrawn and disposed areas transparent, where we show the background colour).
QString compareWithQt(const QList<QImage> &ours, const QList<QImage> &qt)
{
    // The result is empty when all frames agree, otherwise it describes the first difference. The
    // count is compared first because the loop indexes both lists with the same i.
    if (ours.size() != qt.size())
        return QStringLiteral("%1 frames, Qt %2").arg(ours.size()).arg(qt.size());
    for (int i = 0; i < ours.size(); ++i) {
        if (ours[i].size() != qt[i].size())
            return QStringLiteral("frame %1 has another size").arg(i);
        for (int y = 0; y < qt[i].height(); ++y)
            for (int x = 0; x < qt[i].width(); ++x) {
                const QRgb q = qt[i].pixel(x, y);
                const QRgb o = ours[i].pixel(x, y);
                // Alpha is masked off on both sides, so just the colour counts. Pixels that are
                // not opaque in Qt's frame are skipped, which is why disposalLeavesBackground
                // checks the background colour separately.
                if (qAlpha(q) == 255 && (q & 0xFFFFFF) != (o & 0xFFFFFF))
                    return QStringLiteral("frame %1 pixel %2,%3: %4, Qt %5")
                        .arg(i)
                        .arg(x)
                        .arg(y)
                        .arg(o & 0xFFFFFF, 6, 16)
                        .arg(q & 0xFFFFFF, 6, 16);
            }
    }
    return {};
}

// The record-by-record decoder reading the bytes from a device.
GifDecoder::Result decodeByRecords(const QByteArray &gif, const GifLimits &limits = GifLimits())
{
    QBuffer buffer;
    buffer.setData(gif);
    buffer.open(QIODevice::ReadOnly);
    return GifDecoder::decodeDeviceByRecords(&buffer, limits);
}

// How often the public decoders (whole file, then stream) report the file as decoded.
int publicDecoderReports(const QString &path)
{
    // Both calls go to the same tool, so the count covers the two together: 0 means neither
    // reported the file. The count is read right after the calls, without waiting.
    GIFTool tool;
    QueuedSpy finished(&tool, &GIFTool::sigGifDecodeFinished);
    tool.decodeGif(path);
    tool.decodeGifStream(path);
    return finished.count();
}

// Stricter than compareWithQt: QImage's comparison also fails on a different size or format, and
// background areas are compared too.
bool sameFrames(const QList<QImage> &a, const QList<QImage> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Drops the alpha byte, so expected values need the same 0xFFFFFF mask or have to be written
// without alpha.
QRgb rgbAt(const GifInfo &info, int frame, int x, int y)
{
    return info.frames.at(frame).pixel(x, y) & 0xFFFFFF;
}

} // namespace

class TestGifTool : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and deleted with the test object. Data rows of one test reuse the same
    // file name, each row overwriting the file of the row before.
    QTemporaryDir m_dir;

    // Returns the full path, or an empty string if the file could not be opened or was written
    // short. The file is closed when the function returns, so callers can open it at once.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

private slots:
    void decodersMatchQt_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("gif");
        const QRect screen(0, 0, 20, 16);
        QTest::newRow("full frames")
            << GifBuilder(20, 16, kPalette).frame(GifBuilder::pattern(screen, 0)).frame(GifBuilder::pattern(screen, 3)).bytes();
        // The patch ends exactly on the right and bottom edges (10 + 10 = 20, 6 + 10 = 16), the
        // largest position that still fits the screen.
        QTest::newRow("partial second frame")
            << GifBuilder(20, 16, kPalette).frame(GifBuilder::pattern(screen, 0)).frame(GifBuilder::solid(QRect(10, 6, 10, 10), 2)).bytes();
        QTest::newRow("partial first frame")
            << GifBuilder(20, 16, kPalette, 5).frame(GifBuilder::pattern(QRect(3, 2, 9, 7), 1)).frame(GifBuilder::pattern(QRect(8, 8, 12, 8), 4)).bytes();
        // Neither height is a multiple of 8, so the interlace passes have uneven lengths. With 13
        // rows they are 0 and 8, then 4 and 12, then 2, 6 and 10, then the six odd rows.
        GifFrameSpec interlacedFull = GifBuilder::pattern(QRect(0, 0, 20, 13), 2);
        interlacedFull.interlaced = true;
        GifFrameSpec interlacedPart = GifBuilder::pattern(QRect(4, 1, 11, 11), 6);
        interlacedPart.interlaced = true;
        QTest::newRow("interlaced")
            << GifBuilder(20, 13, kPalette).frame(interlacedFull).frame(interlacedPart).bytes();
        // Index 7 is transparent in the second frame, so the first frame has to show through
        // wherever the pattern uses it.
        QTest::newRow("transparent overlay")
            << GifBuilder(20, 16, kPalette)
                   .frame(GifBuilder::pattern(screen, 0))
                   .frame(withControl(GifBuilder::pattern(screen, 1, 8), 1, 10, 7))
                   .bytes();
        // The two patches do not overlap, so the third frame must still show the blue one from the
        // second.
        QTest::newRow("disposal none and keep")
            << GifBuilder(20, 16, kPalette)
                   .frame(withControl(GifBuilder::pattern(screen, 0), 0))
                   .frame(withControl(GifBuilder::solid(QRect(2, 2, 6, 6), 2), 1))
                   .frame(withControl(GifBuilder::solid(QRect(12, 8, 6, 6), 5), 1))
                   .bytes();
        // The square at (2, 2) is cleared before the third frame is drawn. Qt leaves it
        // transparent there, so this row checks the pixels around it and not the colour it is
        // cleared to.
        QTest::newRow("disposal to background")
            << GifBuilder(20, 16, kPalette, 6)
                   .frame(GifBuilder::pattern(screen, 0))
                   .frame(withControl(GifBuilder::solid(QRect(2, 2, 6, 6), 2), 2))
                   .frame(withControl(GifBuilder::solid(QRect(12, 8, 6, 6), 5), 0))
                   .bytes();
        // Here the square must give way to the first frame's pattern again, which a decoder can do
        // only if it kept the picture from before the second frame.
        QTest::newRow("disposal to previous")
            << GifBuilder(20, 16, kPalette)
                   .frame(GifBuilder::pattern(screen, 0))
                   .frame(withControl(GifBuilder::solid(QRect(2, 2, 6, 6), 2), 3))
                   .frame(withControl(GifBuilder::solid(QRect(12, 8, 6, 6), 5), 0))
                   .bytes();
        // The last argument matches the four entries of the local map. Its colours do not occur in
        // kPalette, so looking an index up in the wrong map shows as a difference.
        GifFrameSpec local = GifBuilder::pattern(QRect(5, 5, 10, 10), 1, 4);
        local.localMap = {qRgb(10, 20, 30), qRgb(40, 50, 60), qRgb(70, 80, 90), qRgb(200, 100, 0)};
        QTest::newRow("local colour map")
            << GifBuilder(20, 16, kPalette).frame(GifBuilder::pattern(screen, 0)).frame(local).bytes();
        // clang-format on
        // Enough frames to fill several blocks of picture memory, with every disposal.
        const QRect large(0, 0, 120, 90);
        // Patches always stay on the screen: x is at most 99 and y at most 69, so with 20 x 20
        // pixels they end within 119 and 89. As 5 and 4 share no factor, the full frames also go
        // through all four disposals: frames 0, 5, 10 and 15 use 0, 1, 2 and 3.
        GifBuilder many(120, 90, kPalette, 4);
        for (int i = 0; i < 90; ++i) {
            if (i % 5 == 0)
                many.frame(withControl(GifBuilder::pattern(large, i % 7), i % 4));
            else
                many.frame(withControl(
                    GifBuilder::solid(QRect((i * 7) % 100, (i * 3) % 70, 20, 20), i % 8), i % 4));
        }
        QTest::newRow("many frames, every disposal") << many.bytes();
    }

    void decodersMatchQt()
    {
        // The whole-file decoder is compared with Qt, then the record decoder with the whole-file
        // one, so a failure tells which of them went astray.
        QFETCH(QByteArray, gif);
        const QString path = write(QStringLiteral("match.gif"), gif);
        const QList<QImage> qt = decodeWithQt(gif);
        // Without this check, a file Qt can't read would be compared with an empty list.
        QVERIFY(!qt.isEmpty());

        GifDecoder::Result whole = GifDecoder::decodeFile(path);
        QVERIFY2(whole.complete, qPrintable(whole.problem));
        const QString wholeDiff = compareWithQt(whole.info.frames, qt);
        QVERIFY2(wholeDiff.isEmpty(), qPrintable(wholeDiff));

        GifDecoder::Result records = GifDecoder::decodeFileByRecords(path);
        QVERIFY2(records.complete, qPrintable(records.problem));
        // Compared exactly, which also covers the undrawn and disposed areas the comparison with
        // Qt leaves out.
        QVERIFY(sameFrames(records.info.frames, whole.info.frames));
        for (const QImage &frame : whole.info.frames) {
            QCOMPARE(frame.format(), QImage::Format_RGB32);
            QCOMPARE(frame.size(), QSize(whole.info.width, whole.info.height));
        }

        // Every frame is a picture of its own, also once the others are gone.
        QList<QImage> frames = whole.info.frames;
        // Painting over the first frame must leave the later ones unchanged, so they are compared
        // with Qt once more.
        frames.first().fill(Qt::magenta);
        const QString laterDiff = compareWithQt(frames.mid(1), qt.mid(1));
        QVERIFY2(laterDiff.isEmpty(), qPrintable(laterDiff));
        // Both copies are taken before the lists are emptied. If the frame's pixels lived in
        // memory that belonged to another frame, they would be gone by the time of the last
        // comparison.
        const QImage last = records.info.frames.constLast();
        const QImage expected = qt.constLast();
        frames.clear();
        whole.info.frames.clear();
        records.info.frames.clear();
        QCOMPARE(compareWithQt({last}, {expected}), QString());
    }

    // Behaviour Qt's reader does not show: what a disposed or undrawn area becomes.
    void disposalLeavesBackground()
    {
        // Four frames are traced at fixed points. The first paints columns 0 to 9, so (15, 3)
        // stays background. The second covers (3, 3) with blue and asks for disposal to
        // background, so that point turns cyan, index 6, in the third frame. The fourth consists
        // of its transparent index alone and changes nothing.
        const QRect screen(0, 0, 20, 16);
        const QByteArray gif =
            GifBuilder(20, 16, kPalette, 6)
                .frame(withControl(GifBuilder::pattern(QRect(0, 0, 10, 16), 0), 0, 0, 7))
                .frame(withControl(GifBuilder::solid(QRect(2, 2, 6, 6), 2), 2))
                .frame(GifBuilder::solid(QRect(12, 8, 6, 6), 5))
                .frame(withControl(GifBuilder::solid(screen, 7), 0, 0, 7))
                .bytes();
        const GifDecoder::Result result = GifDecoder::decodeData(gif);
        QVERIFY(result.complete);
        const GifInfo &info = result.info;
        QCOMPARE(info.frames.size(), 4);
        const QRgb background = kPalette.at(6) & 0xFFFFFF;
        QCOMPARE(rgbAt(info, 0, 15, 3), background);               // never painted
        QCOMPARE(rgbAt(info, 1, 3, 3), kPalette.at(2) & 0xFFFFFF); // the frame itself shows
        QCOMPARE(rgbAt(info, 2, 3, 3), background);                // disposed after it was shown
        QCOMPARE(rgbAt(info, 2, 1, 1), rgbAt(info, 0, 1, 1));      // outside the disposed area
        // A frame that is transparent everywhere repeats the picture before it.
        QVERIFY(info.frames.at(3) == info.frames.at(2));
    }

    void timingAndLoop_data()
    {
        // clang-format off
        QTest::addColumn<QList<int>>("delays"); // -1: frame without graphics control
        QTest::addColumn<int>("loop");          // -1: no NETSCAPE2.0 block
        QTest::addColumn<int>("wholeInterval");
        QTest::addColumn<int>("recordsInterval");
        QTest::addColumn<int>("wholeLoop");
        QTest::newRow("shortest positive delay") << QList<int>{10, 5, 8} << -1 << 50 << 80 << 0;
        // A zero forgets the minimum found so far: 5 gives 50, 0 sets it back, 7 gives 70. Without
        // the reset the whole-file result would be 50.
        QTest::newRow("zero delay resets") << QList<int>{5, 0, 7} << -1 << 70 << 70 << 0;
        QTest::newRow("single zero delay") << QList<int>{0} << -1 << 0 << 0 << 0;
        QTest::newRow("no graphics control") << QList<int>{-1, -1} << -1 << 0 << 0 << 0;
        QTest::newRow("loop count 3") << QList<int>{4, 4} << 3 << 40 << 40 << 3;
        // An endless loop and a missing loop block both come back as 0, so loopCount can't tell
        // them apart.
        QTest::newRow("loop forever") << QList<int>{4} << 0 << 40 << 40 << 0;
        // clang-format on
    }

    void timingAndLoop()
    {
        QFETCH(QList<int>, delays);
        QFETCH(int, loop);
        GifBuilder builder(8, 8, kPalette);
        // A count of 0 still writes the block; a negative value leaves it out.
        if (loop >= 0)
            builder.loop(loop);
        for (int i = 0; i < delays.size(); ++i) {
            GifFrameSpec spec = GifBuilder::pattern(QRect(0, 0, 8, 8), i);
            if (delays[i] >= 0)
                spec = withControl(spec, 0, delays[i]);
            builder.frame(spec);
        }
        const QString path = write(QStringLiteral("timing.gif"), builder.bytes());
        const GifInfo whole = GIFTool::decodeGifInRealTime(path);
        QTEST(whole.interval, "wholeInterval");
        QTEST(whole.loopCount, "wholeLoop");
        QCOMPARE(whole.frames.size(), delays.size());
        // The reported colour count is 256 although kPalette has eight entries, so it is not the
        // length of the file's colour map.
        QCOMPARE(whole.colorCount, 256);
        const GifDecoder::Result records = GifDecoder::decodeFileByRecords(path);
        QTEST(records.info.interval, "recordsInterval");
        // The record decoder leaves the loop count at 0 in all rows, even where the file says 3
        // and the whole-file decoder reports it.
        QCOMPARE(records.info.loopCount, 0);
    }

    void colourIndexBeyondMapIsBlack()
    {
        // A code size of 2 allows indexes 0 to 3, but the map has two colours, so indexes 2 and 3
        // point past its end. They must come out black without making the file fail.
        GifFrameSpec spec;
        spec.rect = QRect(0, 0, 4, 1);
        // The length is given explicitly because the data starts with a zero byte, which would
        // otherwise end the string.
        spec.indexes = QByteArray("\x00\x01\x02\x03", 4);
        spec.codeSize = 2;
        const QByteArray gif =
            GifBuilder(4, 1, {qRgb(255, 0, 0), qRgb(0, 255, 0)}).frame(spec).bytes();
        for (const GifDecoder::Result &r : {GifDecoder::decodeData(gif), decodeByRecords(gif)}) {
            QVERIFY(r.complete);
            QCOMPARE(rgbAt(r.info, 0, 0, 0), QRgb(0xFF0000));
            QCOMPARE(rgbAt(r.info, 0, 1, 0), QRgb(0x00FF00));
            QCOMPARE(rgbAt(r.info, 0, 2, 0), QRgb(0));
            QCOMPARE(rgbAt(r.info, 0, 3, 0), QRgb(0));
        }
    }

    void hostileFiles_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("gif");
        QTest::addColumn<int>("width");  // 0: refused as a whole
        QTest::addColumn<int>("frames"); // frames kept by both decoders

        const QRect screen(0, 0, 10, 10);
        const GifFrameSpec good = GifBuilder::pattern(screen, 0);
        // The second frame would end at 15 on a screen 10 wide. Decoding stops there, so the good
        // third frame is not kept either and the expected count is 1.
        QTest::newRow("frame beyond the right edge")
            << GifBuilder(10, 10, kPalette).frame(good).frame(GifBuilder::solid(QRect(5, 5, 10, 10), 1)).frame(good).bytes()
            << 10 << 1;
        // The screen itself is valid, so the width is still reported as 10 while no frame is kept.
        QTest::newRow("frame far outside")
            << GifBuilder(10, 10, kPalette).frame(GifBuilder::solid(QRect(65000, 65000, 500, 500), 1)).bytes()
            << 10 << 0;
        QTest::newRow("empty frame")
            << GifBuilder(10, 10, kPalette).frame(good).frame(GifBuilder::solid(QRect(2, 2, 0, 0), 1)).bytes()
            << 10 << 1;
        // One full frame would take 65535 * 65535 * 4 bytes, about 17 GB, so the file is refused
        // whatever the size of its frames.
        QTest::newRow("absurd screen")
            << GifBuilder(65535, 65535, kPalette).frame(GifBuilder::solid(QRect(0, 0, 4, 4), 1)).bytes() << 0 << 0;
        QTest::newRow("empty screen") << GifBuilder(0, 0, kPalette).bytes() << 0 << 0;
        // Neither the file nor the frame brings a colour map, so the indexes have no colours to
        // stand for.
        QTest::newRow("no colour map") << GifBuilder(10, 10).frame(GifBuilder::solid(screen, 1)).bytes() << 10 << 0;
        // GIF codes are at most 12 bits wide and start one bit wider than the code size, so a size
        // of 12 would need 13 bits from the start.
        GifFrameSpec hugeCode = good;
        hugeCode.codeSize = 12;
        QTest::newRow("LZW code size 12")
            << GifBuilder(10, 10, kPalette).frame(good).frame(hugeCode).bytes() << 10 << 1;
        // The cut takes the end of the file and the tail of the second frame's data. That frame is
        // dropped altogether and not kept half painted.
        QByteArray cut = GifBuilder(10, 10, kPalette).frame(good).frame(GifBuilder::pattern(screen, 4)).bytes();
        cut.chop(20);
        QTest::newRow("cut inside the second frame") << cut << 10 << 1;
        // The header announces 4000 * 4000 * 4 = 64,000,000 bytes of picture with no data to fill
        // them. This is below the default memory cap, so the missing data has to be noticed by
        // itself.
        GifFrameSpec noData = GifBuilder::pattern(QRect(0, 0, 4000, 4000), 0);
        noData.noImageData = true;
        QTest::newRow("large frame without data")
            << GifBuilder(4000, 4000, kPalette).frame(noData).bytes() << 4000 << 0;
        // Passing false leaves out the end marker, so the appended bytes stand where the next
        // record should begin.
        QByteArray garbage = GifBuilder(10, 10, kPalette).frame(good).bytes(false);
        garbage.append("\x99\x01\x02", 3);
        QTest::newRow("unknown record") << garbage << 10 << 1;
        QTest::newRow("not a GIF") << QByteArray("PNG\r\nthis is not a gif") << 0 << 0;
        QTest::newRow("header only") << QByteArray("GIF89a") << 0 << 0;
        // clang-format on
    }

    void hostileFiles()
    {
        QFETCH(QByteArray, gif);
        QFETCH(int, frames);
        // An unfinished file still returns the frames decoded before the problem, together with a
        // text describing it. Width 0 marks the rows where not even the screen size was accepted.
        const GifDecoder::Result whole = GifDecoder::decodeData(gif);
        QVERIFY(!whole.complete);
        QVERIFY(!whole.problem.isEmpty());
        QTEST(whole.info.width, "width");
        QCOMPARE(whole.info.frames.size(), frames);

        const GifDecoder::Result records = decodeByRecords(gif);
        QVERIFY(!records.complete);
        QCOMPARE(records.info.frames.size(), frames);
        // Frames that were kept are full screens, also when their file went wrong later.
        for (const QImage &frame : whole.info.frames + records.info.frames)
            QCOMPARE(frame.size(), QSize(whole.info.width, whole.info.height));

        // The public decoders report nothing for a picture they could not finish.
        const QString path = write(QStringLiteral("hostile.gif"), gif);
        QCOMPARE(publicDecoderReports(path), 0);
    }

    void limitsCapFramesAndMemory_data()
    {
        // clang-format off
        QTest::addColumn<int>("maxFrames");
        QTest::addColumn<qint64>("maxDecodedBytes");
        QTest::addColumn<int>("frames");
        // The 1 is a marker and not a real limit: the test leaves the default memory cap in place
        // when it sees it, so just the frame count applies.
        QTest::newRow("frame count") << 3 << qint64(1) << 3;
        // A 16 x 16 frame takes 1024 bytes, so the limit is 2148: two frames need 2048 and fit, a
        // third would need 3072.
        QTest::newRow("decoded memory") << 100 << qint64(2 * 16 * 16 * 4 + 100) << 2;
        // clang-format on
    }

    void limitsCapFramesAndMemory()
    {
        QFETCH(int, maxFrames);
        QFETCH(qint64, maxDecodedBytes);
        QFETCH(int, frames);
        GifLimits limits;
        limits.maxFrames = maxFrames;
        limits.maxDecodedBytes = maxDecodedBytes == 1 ? limits.maxDecodedBytes : maxDecodedBytes;
        GifBuilder builder(16, 16, kPalette);
        // Six frames exceed both limits. Each paints a single pixel but counts as a whole screen
        // against the memory limit.
        for (int i = 0; i < 6; ++i)
            builder.frame(GifBuilder::solid(QRect(i, i, 1, 1), i % 8));
        const QByteArray gif = builder.bytes();
        const GifDecoder::Result whole = GifDecoder::decodeData(gif, limits);
        QCOMPARE(whole.info.frames.size(), frames);
        QVERIFY(!whole.complete);
        const GifDecoder::Result records = decodeByRecords(gif, limits);
        QCOMPARE(records.info.frames.size(), frames);
        QVERIFY(!records.complete);
    }

    // A few hundred bytes of one-pixel frames on a large screen: every frame
    // is kept as a whole screen, so the default cap decides how many there are.
    void decodedFramesStayWithinTheDefaultCap()
    {
        const int side = 2048;
        // A frame takes 2048 * 2048 * 4 bytes = 16 MiB, so the cap of 256 MiB holds 16 of the 20
        // frames. The product starts as qint64, so a larger side would not overflow int.
        const qint64 frameBytes = qint64(side) * side * 4;
        GifBuilder builder(side, side, kPalette);
        for (int i = 0; i < 20; ++i)
            builder.frame(GifBuilder::solid(QRect(i, i, 1, 1), i % 8));
        const QByteArray gif = builder.bytes();
        QVERIFY(gif.size() < 1000);
        const qint64 cap = qint64(256) * 1024 * 1024;
        QCOMPARE(GifLimits().maxDecodedBytes, cap);
        {
            // The inner block releases these 256 MiB of frames before the record decoder fills as
            // much again.
            const GifDecoder::Result whole = GifDecoder::decodeData(gif);
            QVERIFY(!whole.complete);
            // The wording is part of the test, so changing the decoder's message means changing it
            // here too.
            QVERIFY(whole.problem.contains(QLatin1String("exceed the decoding limits")));
            QCOMPARE(whole.info.frames.size(), cap / frameBytes);
        }
        const GifDecoder::Result records = decodeByRecords(gif);
        QVERIFY(!records.complete);
        QCOMPARE(records.info.frames.size(), cap / frameBytes);
    }

    // Comments, plain text, foreign application data and extra sub-blocks
    // change nothing in what is decoded.
    void extensionsTheDecoderDoesNotReadAreSkipped()
    {
        // The same three frames are built twice, once plain and once with extra blocks around
        // them, and must decode to equal pictures.
        const QRect screen(0, 0, 12, 10);
        GifBuilder clean(12, 10, kPalette);
        clean.loop(3)
            .frame(withControl(GifBuilder::pattern(screen, 0), 0, 7))
            .frame(withControl(GifBuilder::solid(QRect(2, 2, 5, 5), 2), 2, 4, 7))
            .frame(withControl(GifBuilder::pattern(QRect(6, 1, 6, 8), 5), 0, 9, 3));

        const QByteArray comment = GifBuilder::extension(0xFE, {"made by hand", "second part"});
        const QByteArray plainText =
            GifBuilder::extension(0x01, {QByteArray(12, '\1'), QByteArray("shown as text")});
        const QByteArray foreign =
            GifBuilder::extension(0xFF, {"XMP DataXMP", QByteArray(200, 'x'), "<end/>"});
        // The loop count with a second data sub-block after it.
        const QByteArray loop = GifBuilder::extension(
            0xFF, {"NETSCAPE2.0", QByteArray("\x01\x03\x00", 3), QByteArray("\x02\x00\x10", 3)});
        // A graphics control block with a sub-block too many.
        const QByteArray control =
            GifBuilder::extension(0xF9, {QByteArray("\x09\x04\x00\x07", 4), QByteArray("junk", 4)});

        GifFrameSpec first = withControl(GifBuilder::pattern(screen, 0), 0, 7);
        first.rawBefore = comment + loop + foreign;
        first.rawAfterControl = plainText;
        // This spec has no withControl because its control block is among the raw bytes. The
        // comment after that block must not separate it from the image.
        GifFrameSpec second = GifBuilder::solid(QRect(2, 2, 5, 5), 2);
        second.rawBefore = comment + control + comment;
        GifFrameSpec third = withControl(GifBuilder::pattern(QRect(6, 1, 6, 8), 5), 0, 9, 3);
        third.rawAfterControl = foreign + comment;
        // The end marker is held back so that extensions can follow the last image; 0x3B then
        // closes the file.
        QByteArray noisy =
            GifBuilder(12, 10, kPalette).frame(first).frame(second).frame(third).bytes(false);
        noisy.append(comment + foreign);
        noisy.append(char(0x3B));

        const GifDecoder::Result expected = GifDecoder::decodeData(clean.bytes());
        // Checked first, so that two decodes failing in the same way can't pass as equal.
        QVERIFY2(expected.complete, qPrintable(expected.problem));
        QCOMPARE(expected.info.frames.size(), 3);
        const GifDecoder::Result whole = GifDecoder::decodeData(noisy);
        QVERIFY2(whole.complete, qPrintable(whole.problem));
        QVERIFY(sameFrames(whole.info.frames, expected.info.frames));
        // The delays are 7, 4 and 9, so the shortest is 40 ms. The 4 comes from the raw control
        // block, which shows that it was read despite its surplus sub-block.
        QCOMPARE(whole.info.interval, 40);
        QCOMPARE(whole.info.loopCount, 3);
        const GifDecoder::Result records = decodeByRecords(noisy);
        QVERIFY2(records.complete, qPrintable(records.problem));
        QVERIFY(sameFrames(records.info.frames, expected.info.frames));
    }

    // giflib keeps every sub-block of every extension of a file it reads as a
    // whole: extensions built of many small sub-blocks never reach it.
    void bulkyExtensionsAreNotHandedToGiflib()
    {
        // Each one-byte sub-block takes two bytes in the file, so an extension built from this
        // list adds about 400,000 bytes. Four of them are used.
        const QList<QByteArray> bytesOneByOne(200000, QByteArray("c"));
        QList<QByteArray> loopBlocks{"NETSCAPE2.0", QByteArray("\x01\x05\x00", 3)};
        loopBlocks += bytesOneByOne;
        QList<QByteArray> controlBlocks{QByteArray("\x00\x02\x00\x00", 4)};
        controlBlocks += bytesOneByOne;
        // A control block is 8 bytes long, so these add another 400,000 bytes, this time as many
        // small extensions instead of a few long ones.
        QByteArray manyControls;
        for (int i = 0; i < 50000; ++i)
            manyControls += GifBuilder::extension(0xF9, {QByteArray("\x00\x02\x00\x00", 4)});

        GifFrameSpec first = GifBuilder::pattern(QRect(0, 0, 8, 8), 1);
        first.rawBefore = GifBuilder::extension(0xFE, bytesOneByOne) +
                          GifBuilder::extension(0xFF, loopBlocks) + manyControls;
        GifFrameSpec second = GifBuilder::solid(QRect(1, 1, 3, 3), 4);
        second.rawBefore =
            GifBuilder::extension(0xF9, controlBlocks) + GifBuilder::extension(0x01, bytesOneByOne);
        const QByteArray gif = GifBuilder(8, 8, kPalette).frame(first).frame(second).bytes();
        QVERIFY(gif.size() > 1000000);

        const GifStructure::Result scan = GifStructure::scan(gif, GifLimits());
        QVERIFY(scan.complete);
        QCOMPARE(scan.frameCount, 2);
        // Under 1000 bytes for two frames means that both the long extensions and the repeated
        // control blocks were left out of the usable data.
        QVERIFY2(scan.usable.size() < 1000, qPrintable(QString::number(scan.usable.size())));

        const GifDecoder::Result whole = GifDecoder::decodeData(gif);
        QVERIFY2(whole.complete, qPrintable(whole.problem));
        QCOMPARE(whole.info.frames.size(), 2);
        // The loop count 5 and the delay of 2 hundredths sit at the front of the bulky extensions,
        // so dropping the bulk must not lose them.
        QCOMPARE(whole.info.loopCount, 5);
        QCOMPARE(whole.info.interval, 20);
        const GifDecoder::Result records = decodeByRecords(gif);
        QVERIFY2(records.complete, qPrintable(records.problem));
        QVERIFY(sameFrames(records.info.frames, whole.info.frames));
    }

    void missingFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("missing.gif"));
        // A file that can't be opened gives an empty GifInfo with zero values, and the public
        // decoders emit no signal for it.
        const GifInfo info = GIFTool::decodeGifInRealTime(path);
        QCOMPARE(info.width, 0);
        QCOMPARE(info.interval, 0);
        QVERIFY(info.frames.isEmpty());
        QCOMPARE(publicDecoderReports(path), 0);
    }

    void fileWithoutFramesIsReported()
    {
        const QString path = write(QStringLiteral("empty.gif"), GifBuilder(7, 5, kPalette).bytes());
        GIFTool tool;
        QueuedSpy finished(&tool, &GIFTool::sigGifDecodeFinished);
        // A valid file without frames counts as decoded: the signal comes once and carries the
        // screen size. This differs from the files in hostileFiles, which are not reported.
        tool.decodeGif(path);
        QCOMPARE(finished.count(), 1);
        const GifInfo info = finished.at(0).at(0).value<GifInfo>();
        QCOMPARE(info.width, 7);
        QCOMPARE(info.height, 5);
        QVERIFY(info.frames.isEmpty());
    }

    void encodedFileReadBackByQt()
    {
        // The first image sets the size. The smaller second one is left out and the larger third
        // one is cut to 32 x 32, so two frames are expected from three images.
        QImage first(32, 32, QImage::Format_RGB32);
        first.fill(qRgb(200, 30, 40));
        QImage small(16, 16, QImage::Format_RGB32);
        small.fill(Qt::white);
        QImage last(40, 36, QImage::Format_ARGB32);
        last.fill(qRgba(20, 90, 220, 128));
        const QString path = m_dir.filePath(QStringLiteral("encoded.gif"));
        QFile::remove(path);

        GIFTool tool;
        QueuedSpy finished(&tool, &GIFTool::sigGifEncodeFinished);
        // GIF stores delays in whole hundredths of a second, so 105 ms becomes 10 and is read back
        // as 100 ms.
        QVERIFY(tool.encodeGif(QList<QImage>{first, small, last}, path, 105));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);

        QImageReader reader(path, "gif");
        QVERIFY(reader.canRead());
        QCOMPARE(reader.imageCount(), 2);
        QCOMPARE(reader.loopCount(), -1); // endless
        QList<QImage> frames;
        QList<int> delays;
        while (reader.canRead()) {
            frames.append(reader.read());
            delays.append(reader.nextImageDelay());
        }
        QCOMPARE(frames.size(), 2);
        QCOMPARE(delays, (QList<int>{100, 100}));
        QCOMPARE(frames[0].size(), QSize(32, 32));
        // The encoder has to fit the colours into a map of at most 256 entries, so each channel
        // may be off by up to 8.
        auto near = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) <= 8 && qAbs(qGreen(a) - qGreen(b)) <= 8 &&
                   qAbs(qBlue(a) - qBlue(b)) <= 8;
        };
        QVERIFY(near(frames[0].pixel(5, 5), qRgb(200, 30, 40)));
        QVERIFY(near(frames[1].pixel(31, 31), qRgb(20, 90, 220))); // alpha ignored, cut to 32 x 32

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // After the name come the length 3, the id 1, a count of 0 for endless and the closing
        // zero: 11 + 5 = 16 bytes. The length is explicit because of the zeros inside.
        QVERIFY(file.readAll().contains(QByteArray("NETSCAPE2.0\x03\x01\x00\x00\x00", 16)));

        const GifInfo info = GIFTool::decodeGifInRealTime(path);
        QCOMPARE(info.interval, 100);
        QCOMPARE(info.loopCount, 0);
        QCOMPARE(info.frames.size(), 2);
    }

    void encoderRefusals()
    {
        GIFTool tool;
        // One spy serves all cases, so the counts add up: an empty list emits nothing, and the
        // failed write then brings the count to 1.
        QueuedSpy finished(&tool, &GIFTool::sigGifEncodeFinished);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);

        const QString nothing = m_dir.filePath(QStringLiteral("nothing.gif"));
        QVERIFY(!tool.encodeGif(QList<QImage>{}, nothing, 100));
        QCOMPARE(finished.count(), 0);
        QVERIFY(!QFile::exists(nothing));

        // A failed write is reported and leaves nothing behind.
        const QString blocked = m_dir.filePath(QStringLiteral("plainfile"));
        QVERIFY(!write(QStringLiteral("plainfile"), "x").isEmpty());
        const QString unwritable = blocked + QStringLiteral("/out.gif");
        QVERIFY(!tool.encodeGif(QList<QImage>{image}, unwritable, 100));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);

        // The first image can't be null, as it sets the size of the file. A null image further on
        // is skipped, as the file list below shows.
        const QString nullFirst = m_dir.filePath(QStringLiteral("nullfirst.gif"));
        QVERIFY(!tool.encodeGif(QList<QImage>{QImage(), image}, nullFirst, 100));
        QVERIFY(!QFile::exists(nullFirst));

        // Files that can't be read give null images; the list is encoded as such.
        const QString fromFiles = m_dir.filePath(QStringLiteral("fromfiles.gif"));
        const QString png = m_dir.filePath(QStringLiteral("frame.png"));
        QVERIFY(image.save(png));
        // The missing middle file is left out, so three names give two frames.
        QVERIFY(tool.encodeGif(QList<QString>{png, m_dir.filePath(QStringLiteral("none.png")), png},
                               fromFiles, 50));
        QCOMPARE(GIFTool::decodeGifInRealTime(fromFiles).frames.size(), 2);
    }

    void encodeReplacesExistingFile()
    {
        // The old content is much longer than the new file and has no GIF header, so finding one
        // at the start shows that the encoder did not append to it.
        const QString path = write(QStringLiteral("replace.gif"), QByteArray(5000, 'z'));
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        GIFTool tool;
        QVERIFY(tool.encodeGif(QList<QImage>{image}, path, 0));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("GIF89a"));
    }

    void oneWorkerAtATime()
    {
        // Big enough that decoding is still running when the second request comes.
        GifBuilder builder(480, 320, kPalette);
        for (int i = 0; i < 12; ++i)
            builder.frame(GifBuilder::pattern(QRect(0, 0, 480, 320), i));
        const QString path = write(QStringLiteral("busy.gif"), builder.bytes());

        GIFTool tool;
        QueuedSpy finished(&tool, &GIFTool::sigGifDecodeFinished);
        tool.getWorkThreadDecodeGif(path);
        // The tool must count as busy as soon as the call returns, since the next request depends
        // on that to be turned away.
        QVERIFY(tool.isBusy());
        tool.getWorkThreadDecodeGifStream(path); // dropped
        QVERIFY(finished.wait(20000));
        // The signal can arrive before the tool is free again, so the test waits for both. The
        // pause after it gives a wrongly started second worker time to report and spoil the count.
        QTRY_VERIFY(!tool.isBusy());
        QTest::qWait(200);
        QCOMPARE(finished.count(), 1);
        const GifInfo info = finished.at(0).at(0).value<GifInfo>();
        QCOMPARE(info.frames.size(), 12);
        QCOMPARE(info.width, 480);

        tool.getWorkThreadDecodeGifStream(path); // accepted again
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.count(), 2);

        // Destroying a busy tool waits for its worker.
        auto *busy = new GIFTool;
        // No event loop runs between the start and the delete, so the worker is normally still at
        // work when the destructor is called.
        busy->getWorkThreadDecodeGif(path);
        delete busy;
    }

    void openDialogPicksFileAndRemembersFolder()
    {
        const QString path = write(
            QStringLiteral("picked.gif"),
            GifBuilder(4, 4, kPalette).frame(GifBuilder::pattern(QRect(0, 0, 4, 4), 1)).bytes());
        // Answers the file dialog once it is up (the dialog runs its own event
        // loop), with the name typed into its name field.
        QTimer answer;
        // The timer has to run before the dialog opens, because the call that opens it does not
        // return until the dialog is closed. It ticks every 50 ms until a file dialog is the
        // active modal widget.
        answer.setInterval(50);
        connect(&answer, &QTimer::timeout, &answer, [path] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (dialog)
                std::ignore = FileDialogAnswer::typeAndAccept(dialog, path);
        });
        answer.start();
        GIFTool tool;
        QueuedSpy decoded(&tool, &GIFTool::sigGifDecodeFinished);
        tool.getWorkThreadDecodeGif();
        answer.stop();
        // The worker may already be done by now.
        QTRY_COMPARE_WITH_TIMEOUT(decoded.count(), 1, 10000);
        // The remembered folder ends with a separator and uses the platform's own kind, so the
        // expected text is built the same way.
        QCOMPARE(Utilities::getOpenFilePath(),
                 QDir::toNativeSeparators(m_dir.path() + QStringLiteral("/")));

        QTRY_VERIFY(!tool.isBusy());
    }

    // Inputs the fuzzer kept for the paths they reach (and any input that
    // ever crashed it) are replayed here: both decoders stay within the
    // limits and give whole-screen frames.
    void fuzzInputsReplay_data()
    {
        // clang-format off
        QTest::addColumn<QString>("path");
        const QDir dir(TestEnv::sourceDir() + QStringLiteral("/tests/pictures/data/fuzz"));
        const QStringList names = dir.entryList(QDir::Files, QDir::Name);
        // An empty or missing folder would leave the test without rows, and it would then check
        // nothing.
        QVERIFY(!names.isEmpty());
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << dir.filePath(name);
        // clang-format on
    }

    void fuzzInputsReplay()
    {
        QFETCH(QString, path);
        const GifLimits limits;
        const GifDecoder::Result whole = GifDecoder::decodeFile(path);
        const GifDecoder::Result records = GifDecoder::decodeFileByRecords(path);
        // Pointers avoid copying the results, as a braced list of values would.
        for (const GifDecoder::Result *r : {&whole, &records}) {
            QVERIFY(r->info.frames.size() <= limits.maxFrames);
            for (const QImage &frame : r->info.frames) {
                QCOMPARE(frame.size(), QSize(r->info.width, r->info.height));
                QCOMPARE(frame.format(), QImage::Format_RGB32);
            }
        }
        // The decoders may give up at different points in a damaged file, so the counts have to
        // agree only when both finished.
        if (whole.complete && records.complete)
            QCOMPARE(records.info.frames.size(), whole.info.frames.size());
    }

    void versionText()
    {
        // The text names an exact library version, so a giflib update has to change it here as
        // well.
        QCOMPARE(GIFTool::GIFLIBVersion(), QStringLiteral("GIFLIB version: 5.2.1"));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included after it, or
// its meta-object code would be missing at link time.
CORVALINTH_TEST_MAIN(TestGifTool)
#include "tst_giftool.moc"
