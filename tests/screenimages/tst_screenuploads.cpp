/*
 * Follows a picture from an upload window through its stored copy in the profile and the queue of
 * UsbManager to the bytes a fake pad receives, and back again as progress signals. Tests that call
 * startUpload first show a new profile and open a pad, since the required size depends on the
 * model. Notices, stored files and the windows' own signals are checked right after the call,
 * whereas pad data is waited for because the write thread sends it later. The dialog tests emit
 * UsbManager's signals themselves or queue a logo, and the player tests need no pad.
 */
#include "hostilepng.h"
#include "screenfixture.h"

#include "../pictures/gifbuilder.h"
#include "dataformatconversion/dataformatconversion.h"
#include "imagecropper/imagecropperdialog.h"
#include "screenimages/logouploadprogressdisplaydialog.h"
#include "screenimages/profileuploadprogressdisplaydialog.h"
#include "screenimages/zrgifdisplaylabel.h"
#include "screenimages/zrgifdisplayupdatewindow.h"
#include "screenimages/zrscreenpictures.h"
#include "screenimages/zrscreensaverupdatewindow.h"
#include "screenimages/zruploadwatch.h"
#include "usbmanager/giftool.h"

#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <thread>
#include <tuple>

#include <sys/resource.h>

// Screensaver and animation uploads to a fake pad, the GIF player, and the
// progress dialogs, driven by the write thread's signals.
class TestScreenUploads : public QObject
{
    Q_OBJECT

private:
    // One fixture serves all tests: setUp and tearDown run around each, but its temporary folder
    // lives as long as the test object. QFile::copy and QFile::rename refuse an existing target,
    // so a target name must not be reused by another test, hence "still.gif" and "still2.gif".
    ScreenFixture f;

    // Writes an animation of single-coloured frames into the fixture's folder and returns its
    // path, or an empty string when encoding fails.
    QString writeGif(const QString &name, QSize size, int frames)
    {
        QList<QImage> images;
        for (int i = 0; i < frames; ++i) {
            QImage frame(size, QImage::Format_RGB32);
            // The red value makes neighbouring frames differ: 0, 8, 16 and so on up to 248 for
            // frame 31, then 0 again for frame 32. A lost or swapped frame therefore changes the
            // converted bytes.
            frame.fill(QColor(i * 8 % 256, 40, 80));
            images << frame;
        }
        const QString path = f.dir.filePath(name);
        GIFTool tool;
        return tool.encodeGif(images, path, 40) ? path : QString();
    }

    // A missing or malformed manifest gives an empty object, so the lookups of the caller end in
    // an empty string and its comparison fails instead of crashing.
    static QJsonObject manifestOf(const QString &folder)
    {
        return QJsonDocument::fromJson(TestEnv::readFile(folder + "/manifest.json")).object();
    }

    // Queues key images that stay queued behind a boot logo the pad never
    // acknowledges; the write thread holds the logo meanwhile.
    int queueHeldKeyImages()
    {
        // Both settings must be in place before the logo is queued. Otherwise the write thread
        // could get its acknowledgement, or give up waiting, and go on to the key images.
        Timings::setForTesting(Timings::PictureHeaderAck, 60000);
        f.pad->setAcknowledgement(FakePad::Acknowledgement::Never);
        UsbManager *usb = UsbManager::instance();
        ImageStruct logo;
        logo.type = BootLogo;
        logo.key = 1;
        logo.data = QByteArray(1000, 'L');
        usb->addSendData(logo);
        // An empty queue means that the write thread has taken the logo. Queued any earlier, the
        // key images would be counted together with it. The result -1 can't be mistaken for a
        // count, so the caller's comparison with 4 fails.
        if (!QTest::qWaitFor([usb] { return usb->pendingItemCount() == 0; }, 10000))
            return -1;
        QList<ImageStruct> items;
        for (int key = 1; key <= 4; ++key) {
            ImageStruct item;
            item.type = KeyImage;
            item.key = key;
            item.data = QByteArray(100, char(key));
            items.append(item);
        }
        usb->addSendData(items);
        return usb->pendingItemCount();
    }

private slots:
    // Runs before every test function and every data row, so notices and pad messages of one row
    // are not counted in the next.
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // The exact pixels turned for the pad: the first pixel sent is the
    // picture's bottom-left one (a clockwise turn), red in RGB565 is 0xF800,
    // sent low byte first. The PNG and its manifest entry are in the profile.
    void screensaverQueuesTurnedPixels()
    {
        f.showNewProfile(QStringLiteral("W4"));
        QVERIFY(f.openPad(QStringLiteral("W4")));
        // In a picture 320 pixels high, (0, 319) is the bottom-left pixel. It is the only red one,
        // so its place in the sent data tells which way the picture was turned.
        const QString source = f.writePicture("saver.png", QSize(480, 320), QColor(0, 0, 255),
                                              QPoint(0, 319), QColor(255, 0, 0));
        ZRScreensaverUpdateWindow window;
        window.show();
        window.setSourcePath(source);
        // The location has to turn up in four places: the signal's first argument, the folder of
        // the stored PNG, the key in the manifest's "Actions" and the "position" field of the pad
        // header.
        window.setLocation(3);
        // The spy has to be connected before startUpload, which emits the signal before it
        // returns; the count is checked without waiting.
        QSignalSpy stored(&window, &ZRScreensaverUpdateWindow::sigUpdateScreensaver);
        window.startUpload();
        QVERIFY2(f.notices.isEmpty(), qPrintable(f.notices.value(0).text));
        QCOMPARE(stored.count(), 1);
        QCOMPARE(stored.first().value(0).toInt(), 3);
        const QString png = stored.first().value(1).toString();
        QCOMPARE(png, ZRScreensaverUpdateWindow::storedPicturePath(3));
        QVERIFY(png.endsWith(
            QDir::toNativeSeparators("Screensaver.sdProfile/3/CustomImages/state0.png")));
        QCOMPARE(QImage(png).size(), QSize(480, 320));
        const QJsonObject manifest =
            manifestOf(ZRProfileManager::instance()->getScreensaverProfilePath());
        QCOMPARE(
            manifest.value("Actions").toObject().value("3").toObject().value("Image").toString(),
            QStringLiteral("CustomImages/state0.png"));

        QTRY_COMPARE_WITH_TIMEOUT(f.padData("LOG").size(), 1, 20000);
        QCOMPARE(f.padHeaders("LOG").first().field("position"), 3);
        const QByteArray sent = f.padData("LOG").first().bytes;
        // 480 * 320 pixels of two bytes each.
        QCOMPARE(sent.size(), 307200);
        QCOMPARE(quint8(sent.at(0)), quint8(0x00));
        QCOMPARE(quint8(sent.at(1)), quint8(0xF8));
        // Blue (0x001F) everywhere else.
        QCOMPARE(quint8(sent.at(2)), quint8(0x1F));
        QCOMPARE(quint8(sent.at(3)), quint8(0x00));
        // The four bytes above fix direction and byte order independently of the converter; this
        // comparison then covers the rest of the picture.
        QCOMPARE(sent, DataFormatConversion::imageToBin(source, QImage::Format_RGB16, true, 90.0,
                                                        false, false));
        QTRY_VERIFY_WITH_TIMEOUT(
            f.pad->waitForMessage([](const PadMessage &m) { return m.tag == "STP"; }, 0), 10000);
        // The bar counts bytes, not queue items, so its end value equals the size of the data
        // sent.
        QTRY_COMPARE_WITH_TIMEOUT(window.progressBar()->value(), 307200, 20000);
        QVERIFY(window.uploadButton()->isEnabled());
    }

    // An animation of the wrong size is refused with the model's size.
    void wrongSizeShowsModelSize_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("expected");
        // Each row uses the size that the other model takes, so a check against one fixed size
        // would let one of the two rows through.
        QTest::newRow("W4 takes 480x320") << "W4" << QSize(320, 240) << "480*320";
        QTest::newRow("J07 takes 320x240") << "Corvalinth[J07]" << QSize(480, 320) << "320*240";
    }
    void wrongSizeShowsModelSize()
    {
        QFETCH(QString, model);
        QFETCH(QSize, size);
        QFETCH(QString, expected);
        f.showNewProfile(model);
        QVERIFY(f.openPad(model));
        ZRGifDisplayUpdateWindow gif;
        gif.setSourcePath(writeGif("wrong.gif", size, 2));
        gif.startUpload();
        // The fixture's hook takes the notice in place of a message box, so nothing blocks and the
        // text can be read as soon as startUpload returns.
        QCOMPARE(f.notices.size(), 1);
        QVERIFY2(f.notices.first().text.contains(expected), qPrintable(f.notices.first().text));
        QVERIFY(!QFileInfo::exists(ZRGifDisplayUpdateWindow::storedAnimationPath()));
        QCOMPARE(UsbManager::instance()->pendingItemCount(), 0);
    }

    // A screensaver picture of another size is offered in the cropper, its
    // square fixed to the screen's size: the crop (or the whole picture, cut
    // around its middle) is stored and sent at that size; cancelling stores
    // and sends nothing and says nothing. A file that is no picture is
    // refused with the model's size.
    void wrongSizedScreensaverIsOfferedTheCropper_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("button");
        // An invalid QSize carries meaning in this table: in "size" it stands for a file that is
        // no picture, in "stored" for a row in which nothing may be stored or sent.
        QTest::addColumn<QSize>("stored");
        QTest::newRow("larger, cropped")
            << "W4" << QSize(800, 600) << "okButton" << QSize(480, 320);
        QTest::newRow("smaller, cropped")
            << "W4" << QSize(200, 100) << "okButton" << QSize(480, 320);
        QTest::newRow("larger, whole picture")
            << "Corvalinth[J07]" << QSize(640, 600) << "originalButton" << QSize(320, 240);
        // 480x320 would fit the W4 but not this model, so the cropper is offered and there is
        // something to cancel.
        QTest::newRow("cancelled")
            << "Corvalinth[J07]" << QSize(480, 320) << "cancelButton" << QSize();
        QTest::newRow("no picture") << "W4" << QSize() << "" << QSize();
    }
    void wrongSizedScreensaverIsOfferedTheCropper()
    {
        QFETCH(QString, model);
        QFETCH(QSize, size);
        QFETCH(QString, button);
        QFETCH(QSize, stored);
        f.showNewProfile(model);
        QVERIFY(f.openPad(model));
        // The observer below captures nothing, so it shares its results with the test through
        // static variables. These outlive a data row and are therefore set anew each time.
        static QSize s_crop;
        static QString s_button;
        static bool s_offered;
        s_crop = QSize();
        s_button = button;
        s_offered = false;
        ImageCropperDialog::setDialogObserverForTesting([](ImageCropperDialogPrivate *dialog) {
            s_offered = true;
            // The zero timer puts the click off until the observer has returned and the event loop
            // runs again. With the dialog as context, the timer is dropped if the dialog is
            // destroyed first.
            QTimer::singleShot(0, dialog, [dialog] {
                // The square in the picture's own pixels.
                const ImageCropperLabel *cropper = dialog->cropperLabel();
                QVERIFY(cropper->cropperShape() == CropperShape::FixedRect);
                // The square is measured as displayed, so dividing by the scale gives picture
                // pixels: at a scale of 0.5, a square of 240x160 on screen covers 480x320 in the
                // picture.
                s_crop =
                    QSizeF(QSizeF(cropper->cropperRect().size()) / cropper->scaleRate()).toSize();
                dialog->findChild<QPushButton *>(s_button)->click();
            });
        });
        // The observer is set for the whole process. The guard removes it on every way out,
        // including the early return of a failed check, so that it doesn't press buttons in a
        // later test.
        const auto restore =
            qScopeGuard([] { ImageCropperDialog::setDialogObserverForTesting(nullptr); });
        const QString source =
            size.isValid() ? f.writePicture("other.png", size) : f.dir.filePath("broken.png");
        // The name still ends in ".png", so it is the content and not the extension that gets the
        // file refused.
        if (!size.isValid())
            QVERIFY(TestEnv::writeFile(source, "no picture"));
        ZRScreensaverUpdateWindow saver;
        saver.setSourcePath(source);
        QSignalSpy updated(&saver, &ZRScreensaverUpdateWindow::sigUpdateScreensaver);
        saver.startUpload();

        QCOMPARE(s_offered, size.isValid());
        const QSize required = ZRScreenPictures::pictureSize(model);
        // Two pixels of tolerance allow for rounding between displayed and picture pixels. The
        // 200x100 picture has to meet this too: its square measures about 480x320 although the
        // picture is smaller.
        if (s_offered)
            QVERIFY2(qAbs(s_crop.width() - required.width()) <= 2 &&
                         qAbs(s_crop.height() - required.height()) <= 2,
                     qPrintable(QStringLiteral("%1x%2").arg(s_crop.width()).arg(s_crop.height())));
        // Only the unreadable file gives a notice. Cancelling is the user's own choice and stays
        // silent.
        QCOMPARE(f.notices.size(), size.isValid() ? 0 : 1);
        QCOMPARE(updated.count(), stored.isValid() ? 1 : 0);
        // No location was set on this window, so the picture is expected under 1.
        const QString png = ZRScreensaverUpdateWindow::storedPicturePath(1);
        QCOMPARE(QFileInfo::exists(png), stored.isValid());
        if (!stored.isValid()) {
            QCOMPARE(UsbManager::instance()->pendingItemCount(), 0);
            return;
        }
        QCOMPARE(QImage(png).size(), stored);
        QTRY_COMPARE_WITH_TIMEOUT(f.padData("LOG").size(), 1, 20000);
        // Two bytes per pixel: 307200 for 480x320 and 153600 for 320x240. The size of the source
        // picture no longer matters here.
        QCOMPARE(f.padData("LOG").first().bytes.size(), stored.width() * stored.height() * 2);
    }

    // A screensaver picture of the right size whose text chunk declares
    // 1.2 GB is refused before it is decoded: the peak memory stays, nothing
    // is stored or queued.
    void pictureDeclaringMoreThanItHoldsIsRefused()
    {
        f.showNewProfile(QStringLiteral("W4"));
        QVERIFY(f.openPad(QStringLiteral("W4")));
        const QString source = TestEnv::homePath() + QStringLiteral("/hostile.png");
        QVERIFY(TestEnv::writeFile(source, hostilePng(1224736805U, QSize(480, 320))));
        ZRScreensaverUpdateWindow saver;
        saver.setSourcePath(source);
        // ru_maxrss is the highest memory use of the process so far, in kilobytes on Linux.
        // Reading it right before and after the call shows how far the upload raised that peak.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        saver.startUpload();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // 256 * 1024 kB are 256 MB, which leaves room for ordinary decoding and is far below the
        // 1.2 GB declared.
        QVERIFY2(after.ru_maxrss - before.ru_maxrss < 256 * 1024,
                 qPrintable(QStringLiteral("peak memory grew by %1 kB")
                                .arg(after.ru_maxrss - before.ru_maxrss)));
        QCOMPARE(f.notices.size(), 1);
        QVERIFY(!QFileInfo::exists(ZRScreensaverUpdateWindow::storedPicturePath(1)));
        QCOMPARE(UsbManager::instance()->pendingItemCount(), 0);
    }

    // 31 frames: the frame message with 30, and 30 frames queued; 30 frames:
    // no message. The GIF itself is copied into the profile.
    void animationKeepsThirtyFrames_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("kept");
        // The two rows stand on either side of the limit: 31 is the first count that is cut, 30
        // the last that passes whole.
        QTest::newRow("31 frames") << 31 << 30;
        QTest::newRow("30 frames") << 30 << 30;
    }
    void animationKeepsThirtyFrames()
    {
        QFETCH(int, frames);
        QFETCH(int, kept);
        f.showNewProfile(QStringLiteral("Corvalinth[J05]"));
        QVERIFY(f.openPad(QStringLiteral("Corvalinth[J05]")));
        const QString source = writeGif("anim.gif", QSize(320, 240), frames);
        QVERIFY(!source.isEmpty());
        ZRGifDisplayUpdateWindow window;
        window.show();
        window.setSourcePath(source);
        QSignalSpy stored(&window, &ZRGifDisplayUpdateWindow::sigUpdateGifDisplay);
        window.startUpload();
        // Too many frames give a notice but don't stop the upload: the checks that follow expect a
        // stored file and sent data in both rows.
        QCOMPARE(f.notices.size(), frames > 30 ? 1 : 0);
        if (frames > 30)
            QVERIFY(f.notices.first().text.contains(QLatin1String("30")));
        QCOMPARE(stored.count(), 1);
        QCOMPARE(stored.first().value(0).toInt(), 1);
        const QString copy = ZRGifDisplayUpdateWindow::storedAnimationPath();
        // The limit applies only to what is sent. The stored copy is byte for byte the source, so
        // it still holds the 31st frame.
        QCOMPARE(TestEnv::readFile(copy), TestEnv::readFile(source));
        QTRY_COMPARE_WITH_TIMEOUT(f.padData("LOG").size(), 1, 30000);
        // A frame takes 320 * 240 * 2 = 153600 bytes, so both rows send 30 * 153600 = 4608000
        // bytes in a single data message.
        QCOMPARE(f.padData("LOG").first().bytes.size(), kept * 153600);
        const GifInfo info = GIFTool::decodeGifInRealTime(source);
        int count = kept;
        // The expected bytes come from the source decoded anew and limited to the kept count,
        // which shows that the first 30 frames were sent, in their order.
        QCOMPARE(f.padData("LOG").first().bytes,
                 DataFormatConversion::gifToBin(info.frames, count, QImage::Format_RGB16, false,
                                                true, 90.0, false, false));
        QTRY_COMPARE_WITH_TIMEOUT(window.progressBar()->value(), kept * 153600, 30000);
    }

    // A file that passes the size check but is no GIF is refused: nothing is
    // stored or sent, and an earlier animation stays.
    void renamedPictureIsNoAnimation()
    {
        f.showNewProfile(QStringLiteral("Corvalinth[J05]"));
        QVERIFY(f.openPad(QStringLiteral("Corvalinth[J05]")));
        const QString copy = ZRGifDisplayUpdateWindow::storedAnimationPath();
        // Recognisable content is put in place beforehand, so that both overwriting and deleting
        // the earlier animation would show in the comparison at the end.
        QVERIFY(TestEnv::writeFile(copy, "earlier"));
        const QString png = f.writePicture("still.png", QSize(320, 240));
        const QString renamed = f.dir.filePath("still.gif");
        QVERIFY(QFile::rename(png, renamed));
        ZRGifDisplayUpdateWindow window;
        window.show();
        window.setSourcePath(renamed);
        QSignalSpy stored(&window, &ZRGifDisplayUpdateWindow::sigUpdateGifDisplay);
        window.startUpload();
        QCOMPARE(f.notices.size(), 1);
        QCOMPARE(f.notices.first().kind, ZRUploadNotice::Kind::Error);
        QCOMPARE(stored.count(), 0);
        QCOMPARE(TestEnv::readFile(copy), QByteArray("earlier"));
        // The watch must not be left running after a refusal, or closing the window would count as
        // cancelling an upload and clear the queue.
        QVERIFY(!window.uploadWatch()->isUploadRunning());
        QCOMPARE(UsbManager::instance()->pendingItemCount(), 0);
    }

    // Opening and closing a window that never uploaded, or whose upload
    // failed, leaves what others queued; closing during its own upload cancels.
    void closingCancelsOnlyOwnUpload()
    {
        f.showNewProfile(QStringLiteral("W4"));
        QVERIFY(f.openPad(QStringLiteral("W4")));
        // With the write thread held by the logo, nothing leaves the queue by itself, so the
        // counts below are exact and change only through the windows.
        const int held = queueHeldKeyImages();
        QCOMPARE(held, 4);
        ZRScreensaverUpdateWindow saver;
        LogoUploadProgressDisplayDialog logo;
        // Neither window has started an upload, so closing them must leave all four key images
        // queued.
        for (QWidget *window : {static_cast<QWidget *>(&saver), static_cast<QWidget *>(&logo)}) {
            window->show();
            window->close();
        }
        QCOMPARE(UsbManager::instance()->pendingItemCount(), held);

        saver.show();
        saver.setSourcePath(f.writePicture("own.png", QSize(480, 320)));
        saver.startUpload();
        QVERIFY(saver.uploadWatch()->isUploadRunning());
        // The window's own upload adds two items, which makes six with the four held ones.
        QCOMPARE(UsbManager::instance()->pendingItemCount(), held + 2);
        saver.close();
        // Cancelling empties the whole queue, the four foreign key images included. This is why a
        // window may cancel only while its own upload runs.
        QCOMPARE(UsbManager::instance()->pendingItemCount(), 0);
        QVERIFY(!saver.uploadWatch()->isAttached());
    }

    // Reports that reach a window for an upload it did not start are dropped.
    void foreignReportsAreIgnored()
    {
        // startUpload is never called here, so the window has no upload to which the reports could
        // belong.
        ZRScreensaverUpdateWindow window;
        window.show();
        UsbManager *usb = UsbManager::instance();
        // Each report would leave its own trace if it were taken: progress in the bar, the error
        // in the status label and the button.
        emit usb->sigSetUploadProgressMaxSize(1000);
        emit usb->sigUpdateLogoUploadProgress(500);
        emit usb->sigLogoUploadError();
        QCOMPARE(window.progressBar()->value(), 0);
        QVERIFY(window.statusLabel()->isHidden());
        QVERIFY(window.uploadButton()->isEnabled());
    }

    // The logo dialog follows a boot-logo upload through the write thread's
    // signals and ends on the pad's confirmation.
    void logoDialogFollowsWriteThread()
    {
        f.showNewProfile(QStringLiteral("W4"));
        QVERIFY(f.openPad(QStringLiteral("W4")));
        // The dialog has to exist before the logo is queued; created later, it could miss the
        // first signals of the write thread.
        LogoUploadProgressDisplayDialog dialog;
        dialog.show();
        QVERIFY(!dialog.closeButton()->isEnabled());
        QList<int> values;
        // Collects each change of the bar, since the end value alone would not show whether the
        // progress came in steps.
        connect(dialog.progressBar(), &QProgressBar::valueChanged, this,
                [&values](int v) { values.append(v); });
        ImageStruct logo;
        logo.type = BootLogo;
        logo.key = 1;
        logo.data = QByteArray(40000, '\x5A');
        UsbManager::instance()->addSendData(logo);
        // The close button is locked while the upload runs, so its release marks the end, and the
        // values can be checked from here on.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.closeButton()->isEnabled(), 20000);
        QCOMPARE(dialog.progressBar()->maximum(), 40000);
        QCOMPARE(dialog.progressBar()->value(), 40000);
        // More than two values mean that the bar moved in steps instead of jumping to the end, and
        // the sorted order that it never went back.
        QVERIFY(values.size() > 2);
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        QCOMPARE(dialog.statusLabel()->text(), QStringLiteral("Upload Successful"));
    }

    // The profile dialog counts settings items reported from another thread,
    // ends with a message when the pad goes away, and cancels only a running upload.
    void profileDialog()
    {
        ProfileUploadProgressDisplayDialog dialog;
        dialog.setMaxProgressSize(3);
        dialog.updateUploadProgress(0);
        dialog.show();
        UsbManager *usb = UsbManager::instance();
        // Signals emitted in another thread are posted to the dialog's thread. They wait there
        // during the join and are handled once the check below runs the event loop.
        std::thread writer([usb] {
            for (int i = 1; i <= 3; ++i)
                emit usb->sigUpdateUploadProgress(i);
        });
        writer.join();
        // The third report reaches the maximum of 3, which ends the upload without any further
        // signal.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.closeButton()->isEnabled(), 10000);
        QCOMPARE(dialog.statusLabel()->text(),
                 QStringLiteral("Configuration File Has Been Uploaded"));
        QVERIFY(!dialog.isUploadRunning());
        dialog.close();

        // The same dialog is used again: the new maximum begins a second upload, of which only 2
        // of 5 items are reported before the connection closes.
        dialog.setMaxProgressSize(5);
        dialog.show();
        emit usb->sigUpdateUploadProgress(2);
        emit usb->sigClosedHidDeviceConnection();
        // Both signals came from the dialog's own thread, so they have already been handled and no
        // waiting is needed.
        QVERIFY(dialog.closeButton()->isEnabled());
        QCOMPARE(dialog.statusLabel()->text(),
                 QStringLiteral("The configuration could not be uploaded to the pad."));
        // A report after the end changes nothing.
        emit usb->sigUpdateUploadProgress(5);
        // The late report equals the maximum of 5. If it were taken, the bar would be full and the
        // failed upload would look like a successful one.
        QCOMPARE(dialog.progressBar()->value(), 2);
    }

    // Each frame is shown for its own delay, a frame without delay for 100 ms.
    void playerFrameDelays()
    {
        const QList<QRgb> map = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0, 0, 0)};
        GifBuilder builder(8, 8, map);
        // GIF delays are given in hundredths of a second: 5 becomes 50 ms and 20 becomes 200 ms,
        // while 0 is replaced by 100 ms.
        const int delays[] = {5, 20, 0};
        for (int i = 0; i < 3; ++i) {
            GifFrameSpec spec = GifBuilder::solid(QRect(0, 0, 8, 8), i);
            spec.graphicsControl = true;
            spec.delay = delays[i];
            builder.frame(spec);
        }
        const QString path = f.dir.filePath("delays.gif");
        QVERIFY(TestEnv::writeFile(path, builder.bytes()));
        ZRGifDisplayLabel label;
        // Decoding runs in the background and its result arrives through the event loop, so a spy
        // connected before the source is set can't miss it.
        QSignalSpy decoded(&label, &ZRGifDisplayLabel::sigDecoded);
        QVERIFY(label.setGifSource(path));
        QVERIFY(decoded.wait(10000));
        QCOMPARE(decoded.first().value(0).toInt(), 3);
        QVERIFY(label.isPlaying());
        GifInfo info = GIFTool::decodeGifInRealTime(path);
        QCOMPARE(ZRGifDisplayLabel::frameDelay(info, 0), 50);
        QCOMPARE(ZRGifDisplayLabel::frameDelay(info, 1), 200);
        QCOMPARE(ZRGifDisplayLabel::frameDelay(info, 2), 100);
        QSignalSpy shown(&label, &ZRGifDisplayLabel::sigFrameShown);
        // Four shown frames of a three-frame animation include at least one step from the last
        // frame back to the first.
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 4, 10000);
        // Playback began before this spy was connected, so the first frame seen may be any of the
        // three. Starting from 1, the expected order is 1, 2, 0, 1.
        for (int i = 0; i < shown.count(); ++i)
            QCOMPARE(shown.at(i).value(0).toInt(), (shown.first().value(0).toInt() + i) % 3);
    }

    // A source set while an earlier decode runs: only the new file's frames
    // are ever shown. Upper-case extensions and non-GIF files are refused.
    void playerSources()
    {
        // Forty large frames keep the decoder busy long enough for the next source to be set, or
        // the label to be deleted, while it still works.
        const QString big = writeGif("big.gif", QSize(480, 320), 40);
        const QString small = writeGif("small.gif", QSize(16, 16), 3);
        ZRGifDisplayLabel label;
        QSignalSpy decoded(&label, &ZRGifDisplayLabel::sigDecoded);
        QVERIFY(label.setGifSource(big));
        QVERIFY(label.setGifSource(small));
        QTRY_COMPARE_WITH_TIMEOUT(decoded.count(), 1, 20000);
        // The result of the replaced file would report 40 frames here.
        QCOMPARE(decoded.first().value(0).toInt(), 3);
        QCOMPARE(label.frameCount(), 3);

        const QString upper = f.dir.filePath("SMALL.GIF");
        // The content is that of a file accepted above, so only the extension can be the reason
        // for the refusal.
        QVERIFY(QFile::copy(small, upper));
        QVERIFY(!label.setGifSource(upper));
        const QString png = f.writePicture("still2.png", QSize(16, 16));
        const QString renamed = f.dir.filePath("still2.gif");
        QVERIFY(QFile::rename(png, renamed));
        // Here the extension is right and the content is a PNG, so the check has to look into the
        // file.
        QVERIFY(!label.setGifSource(renamed));
        // A refused source leaves the accepted one in place.
        QCOMPARE(label.gifSource(), small);

        // Destroyed while its decode runs: the late result finds no label.
        auto *doomed = new ZRGifDisplayLabel;
        QVERIFY(doomed->setGifSource(big));
        delete doomed;
        // A second label decodes the same file after the first is gone. Waiting for it keeps the
        // event loop running, which gives the late result of the deleted label time to arrive.
        ZRGifDisplayLabel witness;
        QSignalSpy witnessed(&witness, &ZRGifDisplayLabel::sigDecoded);
        QVERIFY(witness.setGifSource(big));
        QVERIFY(witnessed.wait(30000));
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included after
// it; without that, its meta-object code would be missing at link time.
CORVALINTH_TEST_MAIN(TestScreenUploads)
#include "tst_screenuploads.moc"
