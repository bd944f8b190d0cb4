/*
 * Uploads boot logos to a fake pad and compares the received bytes, the returned outcome and the
 * upload flag for several models. Each upload case opens its own link, saves the current model,
 * writes a picture or GIF and hands its path to ZRBootLogo::uploadFile(). Still pictures are
 * queued at once, animations are prepared first and queued later, and refused files leave the flag
 * clear. Since the data reaches the pad later, the cases poll logoData() until it is no longer
 * empty.
 */
#include "testmain.h"

#include "../usblink/usblinkfixture.h"
#include "dataformatconversion/dataformatconversion.h"
#include "language/languageutilities.h"
#include "usbmanager/giftool.h"
#include "utilities/utilities.h"
#include "zrsetting/zrbootlogo.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// An empty path reports that saving failed.
QString writeImage(const QTemporaryDir &dir, const QString &name, QSize size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    image.setPixelColor(0, 0, QColor(250, 0, 0)); // one marked corner shows turns and mirrors
    const QString path = dir.filePath(name);
    return image.save(path, format, 100) ? path : QString();
}

QString writeGif(const QTemporaryDir &dir, QSize size, int frames)
{
    QList<QImage> images;
    for (int i = 0; i < frames; ++i) {
        QImage frame(size, QImage::Format_RGB32);
        // The red value grows by 4 per frame, so 60 frames run from 0 to 236 and all differ. From
        // frame 64 on the colours would repeat.
        frame.fill(QColor(i * 4 % 256, 0, 0));
        images << frame;
    }
    const QString path = dir.filePath(QStringLiteral("anim.gif"));
    GIFTool tool;
    return tool.encodeGif(images, path, 40) ? path : QString();
}

struct Notice
{
    QString kind;
    QString text;
};

} // namespace

// The boot-logo upload: per-model checks and encodings, queued with the refresh
// on a fake pad, the upload flag, and what happens when the pad goes away.
class TestBootLogo : public QObject
{
    Q_OBJECT

private:
    // Shared by all cases and removed with the test object. writeGif() uses one fixed name, so the
    // second animation case overwrites the file of the first.
    QTemporaryDir m_dir;

    // The logo bytes the pad received for the last "LOG" header.
    static QByteArray logoData(const FakePad &pad)
    {
        // The messages are walked in order of arrival, and the first data message after a "LOG"
        // header is returned. An empty result means that it has not come yet, which is what the
        // polling callers test for.
        bool afterHeader = false;
        for (const PadMessage &m : pad.messages()) {
            if (m.kind == PadMessage::Kind::Header && m.tag == QLatin1String("LOG"))
                afterHeader = true;
            else if (afterHeader && m.kind == PadMessage::Kind::Data)
                return m.bytes;
        }
        return {};
    }

private slots:
    void buttonTextPerModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("text");
        QTest::newRow("800x480") << "Q3"
                                 << "Replace the boot logo(Resolution 800*480)";
        QTest::newRow("ZM42 is narrow") << "ZM42"
                                        << "Replace the boot logo(Resolution 272*480)";
        QTest::newRow("no logo") << "Corvalinth[K18]"
                                 << "";
    }
    void buttonTextPerModel()
    {
        QFETCH(QString, model);
        QFETCH(QString, text);
        LanguageUtilities::initLanguage();
        // The expected texts are English, so the language is set here and not left to the
        // system's.
        LanguageUtilities::setLanguageString(QStringLiteral("en"));
        QCOMPARE(ZRBootLogo::buttonText(model), text);
    }

    // The still logo as the pad receives it, against the dump made the same way.
    void stillLogoPerModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("jpeg");
        QTest::addColumn<double>("angle");
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("K15S turned 270")
            << "Corvalinth[K15S]" << QSize(854, 480) << false << 270.0 << false << true;
        QTest::newRow("Q3 mirrored") << "Q3" << QSize(800, 480) << false << 0.0 << true << true;
        // The one row that expects the flag to stay clear after queuing, and the one whose logo
        // travels as JPEG instead of raw pixels.
        QTest::newRow("K15 JPEG") << "Corvalinth[K15]" << QSize(800, 480) << true << 0.0 << false
                                  << false;
    }
    void stillLogoPerModel()
    {
        QFETCH(QString, model);
        QFETCH(QSize, size);
        QFETCH(bool, jpeg);
        QFETCH(double, angle);
        QFETCH(bool, mirrored);
        QFETCH(bool, flagged);
        UsbLinkFixture f;
        QVERIFY(f.open(model));
        // ZRBootLogo receives just the manager and a path, so the model is saved as the current
        // device before the upload.
        Utilities::saveCurrentDevice(model);
        const QString path = writeImage(m_dir, model + QStringLiteral(".png"), size, "PNG");
        ZRBootLogo logo(f.manager);
        // The spy has to exist before uploadFile(), because the signal comes during that call: the
        // count is checked without running the event loop.
        QSignalSpy progress(&logo, &ZRBootLogo::sigShowUploadProgressDialog);
        QCOMPARE(logo.uploadFile(path), ZRBootLogo::Outcome::Queued);
        QCOMPARE(progress.count(), 1);
        QCOMPARE(f.manager->isLogoUploading(), flagged);

        QTRY_VERIFY_WITH_TIMEOUT(!logoData(*f.pad).isEmpty(), 20000);
        const QByteArray sent = logoData(*f.pad);
        if (jpeg) {
            // FF D8 opens a JPEG stream. JPEG is lossy, so only the decoded size is compared here,
            // while raw data is compared byte by byte.
            QVERIFY(sent.startsWith("\xFF\xD8"));
            QCOMPARE(QImage::fromData(sent).size(), size);
        } else {
            // Three bytes per pixel: 854 * 480 * 3 = 1229760. A turn swaps width and height but
            // leaves this number as it is.
            QCOMPARE(sent.size(), size.width() * size.height() * 3);
            // The expected bytes come from the same converter, so this checks which turn,
            // mirroring and byte order the upload picks for the model, not the conversion itself.
            QCOMPARE(sent, DataFormatConversion::imageToBin(path, QImage::Format_BGR888, angle != 0,
                                                            angle, mirrored, mirrored));
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            f.messagesTagged(QStringLiteral("STP"), PadMessage::Kind::Command) > 0, 10000);
    }

    void wrongSizeIsRefused()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("ZM42")));
        Utilities::saveCurrentDevice(QStringLiteral("ZM42"));
        ZRBootLogo logo(f.manager);
        QList<Notice> notices;
        // The lambda keeps a reference to the local list, so notices must not arrive after the
        // case has ended.
        logo.setNotifier([&](const QString &kind, const QString &text) {
            notices.append({kind, text});
        });
        // The right two numbers in the wrong order: a picture lying on its side is refused, not
        // turned to fit.
        const QString path = writeImage(m_dir, QStringLiteral("wide.png"), QSize(480, 272), "PNG");
        QCOMPARE(logo.uploadFile(path), ZRBootLogo::Outcome::WrongSize);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().text.contains(QLatin1String("272*480")),
                 qPrintable(notices.first().text));
        QVERIFY(!f.manager->isLogoUploading());
        // A refusal must come before anything is queued, or the pad would still get part of a job.
        QCOMPARE(f.manager->pendingItemCount(), 0);
    }

    void noPadNoUpload()
    {
        // This manager has no open device. The picture has the right size for the model, which
        // leaves the missing pad as the reason for the outcome.
        UsbManager manager;
        Utilities::saveCurrentDevice(QStringLiteral("Q3"));
        ZRBootLogo logo(&manager);
        QList<Notice> notices;
        logo.setNotifier([&](const QString &kind, const QString &text) {
            notices.append({kind, text});
        });
        QCOMPARE(
            logo.uploadFile(writeImage(m_dir, QStringLiteral("q3.png"), QSize(800, 480), "PNG")),
            ZRBootLogo::Outcome::NoPad);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().kind, QStringLiteral("error"));
        QVERIFY(!manager.isLogoUploading());
    }

    // 60 small frames: a notice, then 50 frames centred on black, prepared
    // off the GUI thread.
    void animationKeepsFiftyFrames()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("VXK620")));
        Utilities::saveCurrentDevice(QStringLiteral("VXK620"));
        // Half the screen's 480x854 in both directions, so the frames pass the size check and need
        // a black border.
        const QString path = writeGif(m_dir, QSize(240, 427), 60);
        QVERIFY(!path.isEmpty());
        ZRBootLogo logo(f.manager);
        QList<Notice> notices;
        logo.setNotifier([&](const QString &kind, const QString &text) {
            notices.append({kind, text});
        });
        QSignalSpy queued(&logo, &ZRBootLogo::sigQueued);
        QCOMPARE(logo.uploadFile(path), ZRBootLogo::Outcome::Preparing);
        // The flag is already set while the frames are still being prepared, well before
        // sigQueued.
        QVERIFY(f.manager->isLogoUploading());
        QVERIFY(queued.wait(60000));
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().text.contains(QLatin1String("50")));
        QTRY_VERIFY_WITH_TIMEOUT(!logoData(*f.pad).isEmpty(), 60000);
        // Each frame is sent at full screen size whatever the GIF's own size: 480 * 854 * 3 =
        // 1229760 bytes, times 50 gives 61488000.
        QCOMPARE(logoData(*f.pad).size(), 50 * 480 * 854 * 3);
    }

    void animationTooLargeIsRefused()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("VXK620")));
        Utilities::saveCurrentDevice(QStringLiteral("VXK620"));
        // One row more than the 854 allowed, and just two frames, so that the limit of 50 plays no
        // part.
        const QString path = writeGif(m_dir, QSize(480, 855), 2);
        ZRBootLogo logo(f.manager);
        QList<Notice> notices;
        logo.setNotifier([&](const QString &kind, const QString &text) {
            notices.append({kind, text});
        });
        // The size is judged within the call itself, so the outcome is WrongSize and not
        // Preparing.
        QCOMPARE(logo.uploadFile(path), ZRBootLogo::Outcome::WrongSize);
        QVERIFY(notices.first().text.contains(QLatin1String("480*854")));
        QVERIFY(!f.manager->isLogoUploading());
    }

    // A pad unplugged during the upload: the flag and the progress dialog do
    // not wait for a job that the device link dropped.
    void droppedUploadClearsTheFlag()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("Corvalinth[K15S]")));
        Utilities::saveCurrentDevice(QStringLiteral("Corvalinth[K15S]"));
        // Without acknowledgements the job cannot finish by itself, so it is still under way when
        // the device is closed.
        f.pad->setAcknowledgement(FakePad::Acknowledgement::Never);
        ZRBootLogo logo(f.manager);
        QSignalSpy cancelled(f.manager, &UsbManager::sigUploadCancelled);
        QCOMPARE(
            logo.uploadFile(writeImage(m_dir, QStringLiteral("k15s.png"), QSize(854, 480), "PNG")),
            ZRBootLogo::Outcome::Queued);
        QVERIFY(f.manager->isLogoUploading());
        f.manager->closeHidDevice();
        QVERIFY(!f.manager->isLogoUploading());
        // The flag must be clear as soon as closeHidDevice() returns, but the signal may come
        // during that call or later. wait() reports only a new emission, so the count is looked at
        // first.
        QVERIFY(cancelled.count() >= 1 || cancelled.wait(30000));
    }
};

CORVALINTH_TEST_MAIN(TestBootLogo)
#include "tst_bootlogo.moc"
