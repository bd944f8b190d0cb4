#include "hostilepng.h"
#include "testmain.h"

#include "utilities/picturechunks.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace {

QByteArray pngOf(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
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
        QTest::newRow("bytes after the end chunk") << whole + QByteArray(100, 'x') << true << "";
        QTest::newRow("text chunk of 1.2 GB in 277 bytes") << hostilePng() << false
            << "its tEXt chunk declares 1224736805 bytes where";
        QTest::newRow("length past 2 GB") << hostilePng(0x80000000U) << false
            << "its tEXt chunk declares 2147483648 bytes";
        QTest::newRow("picture data cut short") << whole.left(whole.size() - 20) << false
            << "its IDAT chunk declares";
        QTest::newRow("cut inside a chunk header") << whole.left(35) << true << "";
        QTest::newRow("another format") << jpeg << true << "";
        QTest::newRow("no picture") << QByteArray("hello") << true << "";
        // clang-format on
    }

    void chunksAgainstTheirBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fits);
        QFETCH(QString, reason);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QVERIFY(buffer.seek(3));
        QString said;
        QCOMPARE(PictureChunks::fitTheirData(&buffer, &said), fits);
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
};

CORVALINTH_TEST_MAIN(TestPictureChunks)
#include "tst_picturechunks.moc"
