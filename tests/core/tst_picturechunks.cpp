/*
 * Checks what happens to picture bytes before Qt decodes them. PictureChunks compares the lengths
 * declared in PNG chunks with the bytes at hand, also for a PNG held in an icon, cursor or ICNS
 * container; PictureGate adds the format and the number of pixels and then lets a QImageReader go
 * on. Both tests are tables: the _data slot builds the bytes in memory with the expected verdict
 * and the start of the expected reason, and the slot of the same name runs once per row. An empty
 * reason in a row means that no message may be given.
 */
#include "hostilepng.h"
#include "testmain.h"

#include "utilities/picturechunks.h"
#include "utilities/picturegate.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

namespace {

// The bytes can be returned while the buffer is still open, because QBuffer writes straight into
// the array and holds nothing back.
QByteArray pngOf(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// A red picture of that size in the format; empty when Qt does not write it.
QByteArray encoded(const QSize &size, const char *format)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The writer gets the format by name, as a buffer has no file suffix to take it from.
    QImageWriter writer(&buffer, format);
    return writer.write(picture) ? bytes : QByteArray();
}

} // namespace

// Pictures whose PNG chunks declare more bytes than they hold are refused
// before a decoder allocates for them; every other picture is left to the
// decoder.
class TestPictureChunks : public QObject
{
    Q_OBJECT

private slots:
    void chunksAgainstTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<QString>("reason");
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QByteArray whole = pngOf(picture);
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "JPG");
        }
        // clang-format off
        QTest::newRow("whole") << whole << true << "";
        // The walk has to stop at the end chunk: read as a length, "xxxx" would be 0x78787878,
        // that is 2021161080 bytes, and a whole picture would be refused.
        QTest::newRow("bytes after the end chunk") << whole + QByteArray(100, 'x') << true << "";
        QTest::newRow("text chunk of 1.2 GB in 277 bytes") << hostilePng() << false
            << "its tEXt chunk declares 1224736805 bytes where";
        // 2147483648 is one more than a signed 32-bit integer holds, so a length read as signed
        // would turn negative and could pass a plain "larger than" test.
        QTest::newRow("length past 2 GB") << hostilePng(0x80000000U) << false
            << "its tEXt chunk declares 2147483648 bytes";
        // The end chunk takes 12 bytes, so cutting 20 also removes the 4 checksum bytes and the
        // last 4 data bytes of the IDAT chunk before it.
        QTest::newRow("picture data cut short") << whole.left(whole.size() - 20) << false
            << "its IDAT chunk declares";
        // The signature takes 8 bytes and the IHDR chunk 25, so 35 leaves 2 bytes of the next
        // chunk's header. No length can be read from them, and nothing is declared that could be
        // too long.
        QTest::newRow("cut inside a chunk header") << whole.left(35) << true << "";
        QTest::newRow("another format") << jpeg << true << "";
        // Written as a QByteArray because QTest stores a bare literal as a QString, which does not
        // match the column's type.
        QTest::newRow("no picture") << QByteArray("hello") << true << "";
        QTest::newRow("icon around the 1.2 GB text") << hostileIcon() << false
            << "the PNG of its icon entry 1: its tEXt chunk declares 1224736805 bytes";
        // In the ICO format type 1 is an icon and type 2 a cursor. The check must go into both,
        // and the reason speaks of an icon entry either way.
        QTest::newRow("cursor around it") << iconAround(hostilePng(), 2) << false
            << "the PNG of its icon entry 1: its tEXt chunk";
        QTest::newRow("icns around it") << icnsAround(hostilePng()) << false
            << "the PNG of its icon element \"ic07\": its tEXt chunk";
        // The reason names the containers from the outside in, so the search has to descend into
        // an ICNS that is itself an element.
        QTest::newRow("icns inside icns around it") << icnsAround(icnsAround(hostilePng())) << false
            << "its icon element \"ic07\": the PNG of its icon element \"ic07\"";
        QTest::newRow("icon around a whole PNG") << iconAround(whole) << true << "";
        // The 6-byte ICO header and one 16-byte entry make 22 bytes: the entry is there, the PNG
        // it points to is not. With no PNG to measure, the file is left to the decoder.
        QTest::newRow("icon entry past the end") << iconAround(whole).left(22) << true << "";
        QTest::newRow("icns around a whole PNG") << icnsAround(whole) << true << "";
        // clang-format on
    }

    // Asks for the verdict by three routes, an open buffer, a path and a reader's device, which
    // must agree for the same bytes.
    void chunksAgainstTheirBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fits);
        QFETCH(QString, reason);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // Starting at 3 shows that the check looks from the beginning of the device by itself:
        // from here on no PNG signature would be found, and the hostile rows would pass.
        QVERIFY(buffer.seek(3));
        QString said;
        QCOMPARE(PictureChunks::fitTheirData(&buffer, &said), fits);
        // Comparing the start is enough for the rows to leave out the end of the message, such as
        // how many bytes are really there.
        QVERIFY2(reason.isEmpty() ? said.isEmpty() : said.startsWith(reason), qPrintable(said));
        QCOMPARE(buffer.pos(), qint64(3)); // the reader's position is kept

        const QString path = TestEnv::homePath() + QStringLiteral("/picture.png");
        QVERIFY(TestEnv::writeFile(path, bytes));
        QCOMPARE(PictureChunks::fileFits(path), fits);
        // A reader's own file, not yet opened by it, is checked as well.
        QImageReader reader(path);
        QCOMPARE(PictureChunks::fitTheirData(reader.device()), fits);
        // The check leaves the reader able to decode what it may.
        if (QByteArray(QTest::currentDataTag()) == "whole")
            QCOMPARE(reader.read().size(), QSize(8, 8));
    }

    // What a reader is let decode: the format its bytes are in (whatever a
    // file's name says), among those read here, with every PNG it would
    // decode whole, and at most so many pixels (more only from readers that
    // decode straight to a smaller size, when the caller asks for one).
    void gateAdmitsByBytesAndSize_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("maxPixels");
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<QSize>("decoded"); // invalid: refused
        QTest::addColumn<QString>("reason");
        // The bound is 4194304 pixels; the 3000 x 3000 pictures below have 9000000 and lie above
        // it.
        const qint64 key = qint64(2048) * 2048;
        const QSize none;
        const QByteArray png = encoded(QSize(8, 8), "png");
        const QByteArray large = encoded(QSize(3000, 3000), "png");
        const QByteArray jpeg = encoded(QSize(3000, 3000), "jpeg");
        // The size is passed because the literal contains zero bytes, at the first of which a
        // QByteArray made without a size would end.
        const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!"
                             "\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
                             "\x00\x02\x02D\x01\x00;",
                             43);
        // The byte order mark and the line break come before the tag on purpose: recognising an
        // SVG must not depend on "<svg" being the very first bytes.
        const QByteArray svg("\xef\xbb\xbf\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" "
                             "height=\"10\"><rect width=\"20\" height=\"10\" fill=\"red\"/></svg>");
        // A format that Qt cannot write here gives an empty array. Failing at this point names the
        // cause, where the rows below would show a puzzling refusal.
        for (const QByteArray &bytes : {png, large, jpeg, encoded(QSize(5, 4), "bmp"),
                                        encoded(QSize(5, 4), "webp"), encoded(QSize(5, 4), "tiff"),
                                        encoded(QSize(5, 4), "xpm"), encoded(QSize(32, 32), "icns"),
                                        encoded(QSize(5, 4), "ppm"), encoded(QSize(5, 4), "xbm")})
            QVERIFY(!bytes.isEmpty());
        // clang-format off
        QTest::newRow("PNG") << png << key << false << QSize(8, 8) << "";
        QTest::newRow("ICO around a whole PNG") << iconAround(png) << key << false << QSize(8, 8) << "";
        QTest::newRow("ICO around the 1.2 GB text") << hostileIcon() << key << false << none
            << "the PNG of its icon entry 1: its tEXt chunk declares 1224736805 bytes";
        QTest::newRow("CUR around the 1.2 GB text") << iconAround(hostilePng(), 2) << key << false
            << none << "the PNG of its icon entry 1: its tEXt chunk";
        QTest::newRow("ICNS around the 1.2 GB text") << icnsAround(hostilePng()) << key << false
            << none << "the PNG of its icon element";
        // The width and height of an ICO entry are one byte each and cannot say 3000, so the gate
        // has to take the size from the PNG inside.
        QTest::newRow("ICO whose PNG is larger than its entry says") << iconAround(large) << key
            << false << none << "it has 3000 x 3000 pixels, more than the 4194304";
        QTest::newRow("large PNG") << large << key << false << none << "it has 3000 x 3000";
        QTest::newRow("large PNG, reduced") << large << key << true << none << "it has 3000 x 3000";
        // The bound equals the picture's 9000000 pixels, so a picture of exactly the allowed count
        // is let in.
        QTest::newRow("large PNG, bound of its own") << large << qint64(3000) * 3000 << false
            << QSize(3000, 3000) << "";
        QTest::newRow("large JPEG") << jpeg << key << false << none << "it has 3000 x 3000";
        // Admitted above the bound, unlike the PNG, because the JPEG reader can decode straight to
        // a smaller size.
        QTest::newRow("large JPEG, reduced") << jpeg << key << true << QSize(3000, 3000) << "";
        QTest::newRow("GIF") << gif << key << false << QSize(1, 1) << "";
        QTest::newRow("BMP") << encoded(QSize(5, 4), "bmp") << key << false << QSize(5, 4) << "";
        QTest::newRow("WebP") << encoded(QSize(5, 4), "webp") << key << false << QSize(5, 4) << "";
        QTest::newRow("TIFF") << encoded(QSize(5, 4), "tiff") << key << false << QSize(5, 4) << "";
        QTest::newRow("XPM") << encoded(QSize(5, 4), "xpm") << key << false << QSize(5, 4) << "";
        QTest::newRow("ICNS") << encoded(QSize(32, 32), "icns") << key << false << QSize(32, 32) << "";
        QTest::newRow("SVG") << svg << key << false << QSize(20, 10) << "";
        // Its 200 pixels exceed the bound of 1, yet a vector picture is drawn at whatever size is
        // asked for.
        QTest::newRow("SVG, reduced") << svg << qint64(1) << true << QSize(20, 10) << "";
        // Qt wrote this picture and the XBM below itself, as checked above, so the refusal comes
        // from the gate's choice of formats and not from an absent plugin.
        QTest::newRow("PPM") << encoded(QSize(5, 4), "ppm") << key << false << none
            << "its bytes are in no picture format read here";
        QTest::newRow("XBM") << encoded(QSize(5, 4), "xbm") << key << false << none
            << "its bytes are in no picture format read here";
        // The 8-byte PNG signature is exchanged for another one while the PNG chunks stay, so the
        // signature alone must decide.
        QTest::newRow("MNG") << QByteArray("\x8aMNG\r\n\x1a\n") + png.mid(8) << key << false
            << none << "its bytes are in no picture format read here";
        QTest::newRow("nothing") << QByteArray() << key << false << none
            << "its bytes are in no picture format read here";
        // clang-format on
    }

    void gateAdmitsByBytesAndSize()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, maxPixels);
        QFETCH(bool, reduced);
        QFETCH(QSize, decoded);
        QFETCH(QString, reason);
        const PictureGate::Scaling scaling =
            reduced ? PictureGate::Scaling::Reduced : PictureGate::Scaling::Whole;
        QBuffer buffer;
        buffer.setData(bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QImageReader reader(&buffer);
        QString said;
        QSize size;
        // The size reported for an admitted picture is its full size, also for Reduced. For a
        // refused one it has to stay invalid, as the comparison with the row's invalid size shows.
        const bool admitted = PictureGate::admit(reader, maxPixels, scaling, &said, &size);
        QVERIFY2(admitted == decoded.isValid(), qPrintable(said));
        QVERIFY2(reason.isEmpty() ? said.isEmpty() : said.startsWith(reason), qPrintable(said));
        QCOMPARE(size, decoded);
        // Qt's readers are bound to the largest picture let in.
        QCOMPARE(QImageReader::allocationLimit(), 256);
        if (admitted) {
            // The gate does not scale by itself: the caller that asked for Reduced sets the
            // smaller size between admit and read.
            const QSize smaller(4, 2);
            if (reduced)
                reader.setScaledSize(smaller);
            QCOMPARE(reader.read().size(), reduced ? smaller : decoded);
        }

        // A file is read by its bytes, whatever its name says; a refused
        // picture reads as a null image.
        const QSize whole = !reduced && admitted ? decoded : QSize(0, 0);
        const QString path = TestEnv::homePath() + QStringLiteral("/picture.jpg");
        QVERIFY(TestEnv::writeFile(path, bytes));
        // These two calls take just the pixel bound, so the reduced rows expect a null image here:
        // the JPEG with 9000000 pixels is over 4194304, and the SVG with 200 is over 1.
        QCOMPARE(PictureGate::readFile(path, maxPixels).size(), whole);
        QCOMPARE(PictureGate::readBytes(bytes, maxPixels).size(), whole);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it for the
// slots to be found.
CORVALINTH_TEST_MAIN(TestPictureChunks)
#include "tst_picturechunks.moc"
