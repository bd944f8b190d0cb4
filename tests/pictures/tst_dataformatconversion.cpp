/*
 * Checks DataFormatConversion, which turns images, pixmaps, colours, lists and strings into bytes
 * and back. Small helpers make source pictures whose pixels are predictable, and the expected
 * bytes are either written out by hand or produced by a second route, such as a direct Qt save or
 * a QImage transform. The cases go from raw pixel dumps through frame sequences and encoded
 * pictures under a byte limit to colour integers and QDataStream forms. The cases share no state
 * in the class; files go to temporary directories, except one debug dump beside the executable.
 */
#include "testmain.h"

#include "dataformatconversion/dataformatconversion.h"
#include "gifbuilder.h"
#include "usbmanager/giftool.h"

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QPainter>

namespace {

// The pixel is set from a 32-bit ARGB value whatever the format is, so a format without alpha,
// such as RGB888, drops the top byte.
QImage onePixel(QRgb rgba, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(1, 1, format);
    image.setPixel(0, 0, rgba);
    return image;
}

// Every pixel tells where it is: red = x, green = y.
QImage coordinates(int width, int height)
{
    // Positions stay distinct only up to 256 x 256, because qRgb keeps 8 bits of each channel.
    // Blue mixes both coordinates, so swapped channels show up too: pixel (99, 49) has blue (99 *
    // 7 + 49) & 0xFF = 742 - 512 = 230.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x, y, (x * 7 + y) & 0xFF));
    return image;
}

// A picture that JPEG compresses badly, used to push the encoder against a size limit. The fixed
// seed gives the same pixels on each run, so results can be compared byte for byte; the OR keeps
// the unused alpha byte of RGB32 at 0xFF.
QImage noise(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    return image;
}

// The opposite of noise: two flat colours with a smooth edge, which JPEG compresses well. The
// disc's box is 60% of the side, with a 20% margin around it.
QImage flatIcon(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(qRgb(30, 30, 30));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(230, 120, 20));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(size * 0.2, size * 0.2, size * 0.6, size * 0.6));
    return image;
}

// Reference encoder that goes straight to Qt and not through the class under test. Quality runs
// from 0 to 100, and -1 asks Qt for its default.
QByteArray jpegAt(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

// Reads the size from the decoded picture. Bytes that fail to decode give a null image, whose size
// is 0 x 0, so a comparison with a real size fails as well.
QSize decodedSize(const QByteArray &bytes)
{
    QByteArray copy(bytes);
    return DataFormatConversion::QByteArrayToQImage(copy, "JPG").size();
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once for each row.
class TestDataFormatConversion : public QObject
{
    Q_OBJECT

private slots:
    void rawDumpBytes_data()
    {
        // clang-format off
        QTest::addColumn<QImage>("image");
        // The format travels as an int and is cast back to QImage::Format in rawDumpBytes.
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("bytes");
        const QImage red = onePixel(qRgb(255, 0, 0));
        // Red in RGB16 is the word 0xF800, dumped low byte first as 00 F8. RGB32 pixels are words
        // as well, 0xFFRRGGBB, and so come out as blue, green, red, FF. RGB888 and BGR888 are
        // defined by byte order instead.
        QTest::newRow("red RGB16") << red << int(QImage::Format_RGB16) << QByteArray("\x00\xF8", 2);
        QTest::newRow("green RGB16") << onePixel(qRgb(0, 255, 0)) << int(QImage::Format_RGB16) << QByteArray("\xE0\x07", 2);
        QTest::newRow("blue RGB16") << onePixel(qRgb(0, 0, 255)) << int(QImage::Format_RGB16) << QByteArray("\x1F\x00", 2);
        QTest::newRow("red RGB888") << red << int(QImage::Format_RGB888) << QByteArray("\xFF\x00\x00", 3);
        QTest::newRow("red BGR888") << red << int(QImage::Format_BGR888) << QByteArray("\x00\x00\xFF", 3);
        QTest::newRow("red RGB32") << red << int(QImage::Format_RGB32) << QByteArray("\x00\x00\xFF\xFF", 4);
        // The colour bytes come out as they went in, 30 20 10, not multiplied by the alpha of
        // 0x80.
        QTest::newRow("half-transparent ARGB32")
            << onePixel(qRgba(0x10, 0x20, 0x30, 0x80)) << int(QImage::Format_ARGB32) << QByteArray("\x30\x20\x10\x80", 4);
        QTest::newRow("opaque RGB32 from RGB888 source")
            << onePixel(qRgb(1, 2, 3), QImage::Format_RGB888) << int(QImage::Format_RGB32) << QByteArray("\x03\x02\x01\xFF", 4);

        // Scan lines of these are padded to 4 bytes; the dump has no gaps.
        QImage wide(3, 2, QImage::Format_RGB32);
        for (int i = 0; i < 6; ++i)
            wide.setPixel(i % 3, i / 3, qRgb(i, 10 + i, 20 + i));
        QByteArray bgr, rgb16;
        for (int i = 0; i < 6; ++i)
            bgr.append(char(20 + i)).append(char(10 + i)).append(char(i));
        QTest::newRow("3x2 BGR888") << wide << int(QImage::Format_BGR888) << bgr;
        // Three RGB16 pixels take 6 bytes in a scan line of 8, so padding after the last row would
        // show here as well.
        QImage rgb16Row(3, 1, QImage::Format_RGB32);
        rgb16Row.setPixel(0, 0, qRgb(255, 0, 0));
        rgb16Row.setPixel(1, 0, qRgb(0, 255, 0));
        rgb16Row.setPixel(2, 0, qRgb(0, 0, 255));
        QTest::newRow("3x1 RGB16") << rgb16Row << int(QImage::Format_RGB16) << QByteArray("\x00\xF8\xE0\x07\x1F\x00", 6);
        // clang-format on
    }

    void rawDumpBytes()
    {
        QFETCH(QImage, image);
        QFETCH(int, format);
        QFETCH(QByteArray, bytes);
        // Both sides are compared as spaced hex so that a failure prints readable bytes.
        QCOMPARE(
            DataFormatConversion::imageToBin(image, QImage::Format(format), false, 0, false, false)
                .toHex(' '),
            bytes.toHex(' '));
    }

    void rawDumpGeometry()
    {
        const QImage source = coordinates(100, 50);
        const QByteArray rotated =
            DataFormatConversion::imageToBin(source, QImage::Format_RGB888, true, 90, false, false);
        // The turned picture is 50 wide, 150 bytes a row in a scan line of 152. The exact size
        // therefore also proves that the padding is left out.
        QCOMPARE(rotated.size(), 50 * 100 * 3);
        // Turned clockwise: the first pixel is the source's bottom-left one.
        QCOMPARE(rotated.left(3), QByteArray("\x00\x31\x31", 3));
        // Mirroring on both axes equals half a turn, so two separate paths must give the same
        // bytes.
        const QByteArray mirroredBoth =
            DataFormatConversion::imageToBin(source, QImage::Format_RGB888, false, 0, true, true);
        const QByteArray turned = DataFormatConversion::imageToBin(source, QImage::Format_RGB888,
                                                                   true, 180, false, false);
        QCOMPARE(mirroredBoth, turned);
        QCOMPARE(mirroredBoth.left(3), QByteArray("\x63\x31\xE6", 3)); // pixel (99, 49)
        // The first mirror flag swaps left and right, the second top and bottom. With only the
        // first set, the dump starts at the right end of the top row.
        const QByteArray leftRight =
            DataFormatConversion::imageToBin(source, QImage::Format_RGB888, false, 0, true, false);
        QCOMPARE(leftRight.left(3), QByteArray("\x63\x00\xB5", 3)); // pixel (99, 0)
    }

    void rawDumpRefusals()
    {
        QCOMPARE(DataFormatConversion::imageToBin(QImage(), QImage::Format_RGB16, false, 0, false,
                                                  false),
                 QByteArray());
        // The expected message has to be registered before the call that logs it, and the test
        // fails if it never comes. Mono packs several pixels into a byte; the dump is refused with
        // a warning and empty bytes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not dumped"));
        QCOMPARE(DataFormatConversion::imageToBin(onePixel(qRgb(1, 2, 3)), QImage::Format_Mono,
                                                  false, 0, false, false),
                 QByteArray());
    }

    void rawDumpOfFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        const QImage source = coordinates(7, 5);
        QVERIFY(source.save(path));
        // PNG is lossless, so loading from the path must give the same dump as the image in
        // memory, with the turn and the mirroring applied alike. A path that can't be loaded gives
        // empty bytes.
        QCOMPARE(
            DataFormatConversion::imageToBin(path, QImage::Format_BGR888, true, 270, false, true),
            DataFormatConversion::imageToBin(source, QImage::Format_BGR888, true, 270, false,
                                             true));
        QCOMPARE(DataFormatConversion::imageToBin(dir.filePath(QStringLiteral("none.png")),
                                                  QImage::Format_BGR888, false, 0, false, false),
                 QByteArray());
    }

    void frameSequenceDumps()
    {
        const QList<QImage> frames = {onePixel(qRgb(255, 0, 0)), onePixel(qRgb(0, 255, 0))};
        const QString debugPath =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tmpGifBin.bin"));
        // A file left by an earlier run would make the check below fail, which expects that a
        // count of 0 writes no debug file even with the flag set.
        QFile::remove(debugPath);

        int count = 0;
        QCOMPARE(DataFormatConversion::gifToBin(frames, count, QImage::Format_RGB16, true, false, 0,
                                                false, false),
                 QByteArray());
        QVERIFY(!QFile::exists(debugPath));

        count = 2;
        const QByteArray two = DataFormatConversion::gifToBin(frames, count, QImage::Format_RGB16,
                                                              true, false, 0, false, false);
        // The frames follow each other without any header or separator: two bytes of red, then two
        // of green.
        QCOMPARE(two, QByteArray("\x00\xF8\xE0\x07", 4));
        QFile debug(debugPath);
        QVERIFY(debug.open(QIODevice::ReadOnly));
        QCOMPARE(debug.readAll(), two);
        debug.close();
        QFile::remove(debugPath);

        // Asking for more frames than there are never reads past the list.
        count = 5;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("asked for 5 frames of 2"));
        QCOMPARE(DataFormatConversion::gifToBin(frames, count, QImage::Format_RGB16, false, false,
                                                0, false, false),
                 two);
        // A count below the list's length takes frames from the front.
        count = 1;
        QCOMPARE(DataFormatConversion::gifToBin(frames, count, QImage::Format_RGB16, false, false,
                                                0, false, false),
                 QByteArray("\x00\xF8", 2));
    }

    void frameSequenceOfGifFile()
    {
        QTemporaryDir dir;
        const QList<QRgb> map = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0, 0, 0)};
        GifBuilder builder(10, 10, map);
        // Only the first frame covers the whole 10 x 10 screen; the others paint a 2 x 2 corner
        // each, so a dump of bare frames would differ in size and content from one of composited
        // frames.
        builder.frame(GifBuilder::solid(QRect(0, 0, 10, 10), 0))
            .frame(GifBuilder::solid(QRect(0, 0, 2, 2), 1))
            .frame(GifBuilder::solid(QRect(8, 8, 2, 2), 2));
        const QString path = dir.filePath(QStringLiteral("three.gif"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(builder.bytes());
        // Closing flushes the buffered bytes, so the reader finds the whole GIF on disk.
        file.close();

        // Unlike in the list form, the count is an output here: 0 goes in, yet all three frames
        // are dumped and it comes back as 3.
        int count = 0;
        const QByteArray dump = DataFormatConversion::gifToBin(path, count, QImage::Format_RGB16,
                                                               false, false, 0, false, false);
        QCOMPARE(count, 3);
        // One frame is 10 * 10 pixels of 2 bytes, 200 bytes, so the third starts at 400. Within it
        // pixel (x, y) lies at 2 * (y * 10 + x), which puts (9, 9) at 2 * 99.
        QCOMPARE(dump.size(), 600);
        // The frames are composited: the last keeps the second frame's corner.
        const QByteArray last = dump.mid(400);
        QCOMPARE(last.mid(0, 2), QByteArray("\xE0\x07", 2));      // (0,0) green from frame 2
        QCOMPARE(last.mid(2 * 5, 2), QByteArray("\x00\xF8", 2));  // (5,0) red from frame 1
        QCOMPARE(last.mid(2 * 99, 2), QByteArray("\x1F\x00", 2)); // (9,9) blue

        // A value that no frame count here matches, so that any write to it on failure would be
        // noticed.
        count = 42;
        QCOMPARE(DataFormatConversion::gifToBin(dir.filePath(QStringLiteral("none.gif")), count,
                                                QImage::Format_RGB16, false, false, 0, false,
                                                false),
                 QByteArray());
        QCOMPARE(count, 42);
    }

    void encodedImages()
    {
        QCOMPARE(
            DataFormatConversion::QImageToQByteArray(QImage(), "JPG", 100, false, 0, false, false),
            QByteArray());
        QCOMPARE(
            DataFormatConversion::QPixmapToQByteArrayUseQBuffer(QPixmap(), "png", 100, false, 0),
            QByteArray());
        // A plain string must match the whole message, unlike the regular expressions used
        // elsewhere.
        QTest::ignoreMessage(QtCriticalMsg, "QImageToQByteArray Can't convert QImage to XYZ");
        QCOMPARE(DataFormatConversion::QImageToQByteArray(flatIcon(8), "XYZ", 100, false, 0, false,
                                                          false),
                 QByteArray());

        const QImage source = coordinates(20, 10);
        QByteArray png =
            DataFormatConversion::QImageToQByteArray(source, "png", 100, true, 90, true, false);
        // Fixes the order: first turn, then mirror. Swapping the two steps would give a different
        // picture for a quarter turn. The conversion to RGB32 is needed because images of
        // different formats do not compare equal, and the decoder chooses its own.
        QCOMPARE(DataFormatConversion::QByteArrayToQImage(png, "png")
                     .convertToFormat(QImage::Format_RGB32),
                 source.transformed(QTransform().rotate(90)).mirrored(true, false));

        const QPixmap pixmap = QPixmap::fromImage(source);
        const QByteArray pixmapPng =
            DataFormatConversion::QPixmapToQByteArrayUseQBuffer(pixmap, "png", 100, true, 180);
        QCOMPARE(DataFormatConversion::QByteArrayToQPixmapUseQBuffer(pixmapPng, "png")
                     .toImage()
                     .convertToFormat(QImage::Format_RGB32),
                 source.mirrored(true, true));

        QByteArray garbage("not an image");
        QVERIFY(DataFormatConversion::QByteArrayToQImage(garbage, "png").isNull());
        QVERIFY(DataFormatConversion::QByteArrayToQPixmapUseQBuffer(garbage, "JPG").isNull());
    }

    void keyImageWithinLimit_data()
    {
        // clang-format off
        QTest::addColumn<QImage>("image");
        QTest::newRow("flat icon 126") << flatIcon(126);
        QTest::newRow("noise 100") << noise(100, 7);
        QTest::newRow("noise 126") << noise(126, 11);
        // clang-format on
    }

    void keyImageWithinLimit()
    {
        QFETCH(QImage, image);
        const QByteArray jpeg = DataFormatConversion::QImageToQByteArrayWithinSize(
            image, "JPG", DataFormatConversion::KeyImageMaxBytes, true, 90, false, false);
        QVERIFY(jpeg.size() <= DataFormatConversion::KeyImageMaxBytes);
        // Bytes may be saved by lowering the quality but not by shrinking the picture. Width and
        // height are swapped because of the quarter turn.
        QCOMPARE(decodedSize(jpeg), QSize(image.height(), image.width()));

        // It is the best quality of the 100, 96, 92 ... sequence that fits.
        const QImage turned = image.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
        // Repeats the search independently, from the top down; 25 steps of 4 lead from 100 exactly
        // to 0. Comparing the bytes with the first quality that fits also rejects a result that
        // fits but was compressed more than needed.
        int quality = 100;
        while (jpegAt(turned, quality).size() > DataFormatConversion::KeyImageMaxBytes)
            quality -= 4;
        QCOMPARE(jpeg, jpegAt(turned, quality));
        if (quality == 100)
            QCOMPARE(jpeg, DataFormatConversion::QImageToQByteArray(image, "JPG", 100, true, 90,
                                                                    false, false));
    }

    // When not even quality 0 fits, the caller still gets a picture, larger than the limit,
    // together with a warning. Empty bytes are kept for a null image.
    void keyImageOverLimitKeepsSmallest()
    {
        const QImage image = noise(64, 3);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("above the limit of 100"));
        const QByteArray jpeg = DataFormatConversion::QImageToQByteArrayWithinSize(
            image, "JPG", 100, false, 0, false, false);
        QCOMPARE(jpeg, jpegAt(image, 0));
        // A negative quality means Qt's default, not something below 0. Stepping from 0 on to -4
        // would therefore make the result larger again, and this shows the difference.
        QVERIFY(jpeg.size() < jpegAt(image, -1).size());
        QCOMPARE(DataFormatConversion::QImageToQByteArrayWithinSize(QImage(), "JPG", 100, false, 0,
                                                                    false, false),
                 QByteArray());

        const QByteArray background = DataFormatConversion::QPixmapToQByteArrayWithinSize(
            QPixmap::fromImage(noise(300, 5)), "JPG", DataFormatConversion::BackgroundImageMaxBytes,
            true, 90);
        // Checked on its own, since empty bytes would pass the size check below.
        QVERIFY(!background.isEmpty());
        QVERIFY(background.size() <= DataFormatConversion::BackgroundImageMaxBytes);
    }

    void keyImageDataUri()
    {
        // The three bytes split into the 6-bit groups 63, 61, 35 and 63, which base64 writes as
        // /9j/ with no padding.
        QCOMPARE(DataFormatConversion::toKeyImageDataUri(QByteArray("\xFF\xD8\xFF", 3)),
                 QByteArray("data:image/jpg;base64,/9j/"));
    }

    void colourIntegers_data()
    {
        // clang-format off
        QTest::addColumn<int>("value");
        QTest::addColumn<QColor>("color");
        // Red is the highest byte and blue the lowest: 0 * 65536 + 1 * 256 + 2 = 258.
        QTest::newRow("0,1,2") << 258 << QColor(0, 1, 2);
        QTest::newRow("white") << 0xFFFFFF << QColor(255, 255, 255);
        QTest::newRow("mixed") << 0x345678 << QColor(0x34, 0x56, 0x78);
        // clang-format on
    }

    void colourIntegers()
    {
        QFETCH(int, value);
        QFETCH(QColor, color);
        QCOMPARE(DataFormatConversion::QColorToInt(color), value);
        QCOMPARE(DataFormatConversion::IntToQColor(value), color);
        // Alpha is not carried; higher bits are ignored.
        QCOMPARE(
            DataFormatConversion::QColorToInt(QColor(color.red(), color.green(), color.blue(), 10)),
            value);
        // Bits 24 to 30 are set here, which keeps the int positive; the case with the sign bit set
        // is the -1 of the next test.
        QCOMPARE(DataFormatConversion::IntToQColor(value | 0x7F000000), color);
    }

    void colourIntegerOfMinusOneIsWhite()
    {
        const QColor c = DataFormatConversion::IntToQColor(-1);
        QCOMPARE(c, QColor(255, 255, 255));
        QCOMPARE(c.alpha(), 255);
    }

    void dataStreamForms()
    {
        QList<quint8> bytes{1, 2};
        QByteArray u8 = DataFormatConversion::convertDataToBinaryFormat(bytes);
        // QDataStream writes big-endian: a 32-bit element count, then the elements. Two bytes give
        // 00 00 00 02 01 02, and a 16-bit 1 gives 00 01 after its count.
        QCOMPARE(u8, QByteArray("\x00\x00\x00\x02\x01\x02", 6));
        QCOMPARE(DataFormatConversion::convertBinaryFormatToQList_U8(u8), bytes);
        QList<quint16> words{1};
        QByteArray u16 = DataFormatConversion::convertDataToBinaryFormat(words);
        QCOMPARE(u16, QByteArray("\x00\x00\x00\x01\x00\x01", 6));
        QCOMPARE(DataFormatConversion::convertBinaryFormatToQList_U16(u16), words);

        // Alpha survives in the stream form, while the integer form above drops it.
        QColor color(10, 20, 30, 40);
        QByteArray colorBytes = DataFormatConversion::convertDataToBinaryFormat(color);
        QCOMPARE(DataFormatConversion::convertBinaryFormatToQColor(colorBytes), color);
        QString text = QStringLiteral("按键 key");
        QByteArray textBytes = DataFormatConversion::convertDataToBinaryFormat(text);
        QCOMPARE(DataFormatConversion::convertBinaryFormatToQString(textBytes), text);
        const QImage image = coordinates(5, 4);
        QByteArray imageBytes = DataFormatConversion::convertDataToBinaryFormat(image);
        QCOMPARE(DataFormatConversion::convertBinaryFormatToQImage(imageBytes)
                     .convertToFormat(QImage::Format_RGB32),
                 image);

        QByteArray pixmapBytes = DataFormatConversion::QPixmapToQByteArrayUseQDataStream(
            QPixmap::fromImage(image), true, 90);
        // The 5 x 4 picture was turned a quarter before it was written, so it reads back as 4 x 5.
        QCOMPARE(DataFormatConversion::QByteArrayToQPixmapUseQDataStream(pixmapBytes).size(),
                 QSize(4, 5));
        QCOMPARE(DataFormatConversion::QPixmapToQByteArrayUseQDataStream(QPixmap(), false, 0),
                 QByteArray());

        // Reads of truncated or empty bytes give empty values.
        QByteArray cut = u8.left(5);
        QVERIFY(DataFormatConversion::convertBinaryFormatToQList_U8(cut).isEmpty());
        QByteArray empty;
        QVERIFY(DataFormatConversion::convertBinaryFormatToQString(empty).isEmpty());
        QVERIFY(!DataFormatConversion::convertBinaryFormatToQColor(empty).isValid());
        QVERIFY(DataFormatConversion::convertBinaryFormatToQImage(empty).isNull());
    }
};

// The .moc include has to stay below: the class with Q_OBJECT is declared in a .cpp file, so its
// meta-object code must be compiled in here.
CORVALINTH_TEST_MAIN(TestDataFormatConversion)
#include "tst_dataformatconversion.moc"
