/*
 * Cuts pictures into the pieces the pad expects, shows them on the secondary screen's pages and
 * compares what the widgets hold with what a fake pad receives. A background of 854x480 is split
 * into four JPEG pieces with keys 177 to 180, and these come back through the shared fixture as
 * data messages. The cases that send open a profile and the pad first, then build the screen,
 * select page 2 and wait, because the messages arrive later. The geometry cases need no open pad
 * and check the cut and the target rectangles directly.
 */
#include "screenfixture.h"

#include "dataformatconversion/dataformatconversion.h"
#include "screenimages/zrscreenwidget.h"
#include "screenimages/zrsecondaryscreenbackgroundeditwidget.h"
#include "screenimages/zruploadwatch.h"
#include "zractioncanvas/zrsecondaryscreenwidget.h"

#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>

// The secondary screen of the model with pages: the four background pieces
// and slot areas, the key and page views, the page backgrounds sent to a fake
// pad, and the background window with its progress.
class TestSecondaryScreen : public QObject
{
    Q_OBJECT

private:
    ScreenFixture f;

    // The fixed seed gives the same pixels on each run, so a failure can be repeated. Noise
    // compresses badly as JPEG, which forces the quality down, and it makes neighbouring regions
    // differ, so a crop shifted by one pixel is noticed.
    static QImage noise(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < size.height(); ++y) {
            // The cast holds because Format_RGB32 keeps one 32-bit QRgb per pixel; another format
            // in the line above would break it.
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            // The format expects 0xFF in the top byte, so the random number fills just the lower
            // 24 bits.
            for (int x = 0; x < size.width(); ++x)
                line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
        }
        return image;
    }

    // The region images of background pieces the pad received.
    QList<PadMessage> backgroundPiecesSent() const
    {
        QList<PadMessage> pieces;
        // Messages with the same tag but other keys are passed over, so images sent for slots do
        // not disturb the count of background pieces.
        for (const PadMessage &m : f.padData("DRA")) {
            if (m.field("key") >= 177 && m.field("key") <= 180)
                pieces.append(m);
        }
        return pieces;
    }

    // A secondary-screen widget built as the key canvas builds it.
    static std::unique_ptr<ZRSecondaryScreenWidget> makeScreen()
    {
        // The caller owns the widget, which has no parent. The sizes matter to the cases below: 3
        // by 5 gives the 15 keys, and the last 3 gives pages 1 to 3.
        auto screen = std::make_unique<ZRSecondaryScreenWidget>();
        screen->initSecondaryScreenKeyWidget(3, 5);
        screen->initSecondaryScreenDisplayWidget(3);
        return screen;
    }

private slots:
    // Qt Test runs this pair around each data row, not just around each function. Locals of a test
    // body, such as the screen, are already destroyed when tearDown() runs.
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // Keys, target rectangles (on the pad, turned) and the last flag; a plain
    // picture goes at quality 100, a noise picture at a lower one, within the limit.
    void backgroundPieces_data()
    {
        QTest::addColumn<bool>("noisy");
        QTest::newRow("plain") << false;
        QTest::newRow("noise") << true;
    }
    void backgroundPieces()
    {
        QFETCH(bool, noisy);
        QImage background(854, 480, QImage::Format_RGB32);
        background.fill(QColor(30, 60, 90));
        if (noisy)
            background = noise(background.size());
        const QList<ImageStruct> pieces = ZRScreenWidget::backgroundPieces(background);
        QCOMPARE(pieces.size(), 4);
        const int keys[] = {177, 178, 179, 180};
        // Each piece is 427x240 in the picture and 240x427 on the pad after a turn of 90 degrees.
        // The upper half of the picture lands at x 240 and the lower half at x 0, while the left
        // and right halves become the pad's upper and lower parts. The second start is 426, so
        // with 427 rows per piece the last row used is 852 and both parts cover row 426.
        const QRect targets[] = {
            {240, 0, 240, 427}, {240, 426, 240, 427}, {0, 0, 240, 427}, {0, 426, 240, 427}};
        // The same four pieces in picture coordinates, in key order: 427 is half of 854 and 240 is
        // half of 480.
        const QPoint origins[] = {{0, 0}, {427, 0}, {0, 240}, {427, 240}};
        for (int i = 0; i < 4; ++i) {
            const ImageStruct &piece = pieces.at(i);
            QCOMPARE(piece.type, BackgroundPart);
            QCOMPARE(piece.key, keys[i]);
            QCOMPARE(piece.rect, targets[i]);
            QCOMPARE(piece.isLastPart, i == 3);
            QVERIFY(piece.data.size() <= DataFormatConversion::BackgroundImageMaxBytes);
            QCOMPARE(QImage::fromData(piece.data, "JPG").size(), QSize(240, 427));
            // The reference is the same cut, turned alike and encoded at quality 100. Equal bytes
            // therefore mean that the quality was left at 100, and different bytes that another
            // one was used.
            const QByteArray best = DataFormatConversion::QImageToQByteArray(
                background.copy(QRect(origins[i], QSize(427, 240))), "JPG", 100, true, 90.0, false,
                false);
            // Noise does not fit at quality 100: the quality was lowered.
            QCOMPARE(piece.data == best, !noisy);
        }
    }

    void slotAreas()
    {
        QImage background = noise(QSize(854, 480));
        const QString path = f.dir.filePath("areas.png");
        QVERIFY(background.save(path));
        ZRScreenWidget screen;
        QVERIFY(screen.setBackgroundImage(path));
        // The crops are taken from the picture as the widget holds it, so the comparison does not
        // depend on how loading treats the pixel format.
        background = screen.getBackgroundImage();
        // The four areas are 320x240 and meet in the middle of the picture. Horizontally 107 + 320
        // = 427 and 427 + 320 = 747, which leaves 107 columns free on both sides.
        QCOMPARE(screen.getUpperLeft(), background.copy(107, 0, 320, 240));
        QCOMPARE(screen.getUpperRight(), background.copy(427, 0, 320, 240));
        QCOMPARE(screen.getLowerLeft(), background.copy(107, 240, 320, 240));
        QCOMPARE(screen.getLowerRight(), background.copy(427, 240, 320, 240));
        // The rectangles are in the pad's turned coordinates: the picture's x becomes the pad's y.
        // The lower left area at (107, 240), 320x240, becomes (0, 107), 240x320.
        QCOMPARE(screen.getUpperLeftRect(), QRect(240, 107, 240, 320));
        QCOMPARE(screen.getUpperRightRect(), QRect(240, 426, 240, 320));
        QCOMPARE(screen.getLowerLeftRect(), QRect(0, 107, 240, 320));
        QCOMPARE(screen.getLowerRightRect(), QRect(0, 426, 240, 320));
    }

    void viewsAndKeyNumbers()
    {
        auto screen = makeScreen();
        // isVisible() is true only when the parents are shown too, so without this call the
        // visibility checks on children would tell nothing.
        screen->show();
        QSignalSpy plugins(screen.get(), &ZRSecondaryScreenWidget::sigShowSecondaryScreenPlugins);
        screen->updateDisplay(0);
        QCOMPARE(plugins.count(), 1);
        // The signal carries true for the key view and false for a page. takeFirst() also empties
        // the spy, so that the later count of 0 covers the refused page alone.
        QCOMPARE(plugins.takeFirst().value(0).toBool(), true);
        const QList<ZRActionCanvasLabel *> keys = screen->getActionCanvasLabelList();
        QCOMPARE(keys.size(), 15);
        // The list runs from top left to bottom right, but locations do not. The two values fit a
        // count that climbs each column of three: 1 to 3 in the first column with 3 on top, 13 to
        // 15 in the fifth with 13 at the bottom.
        QCOMPARE(keys.first()->getLocation(), 3); // top left
        QCOMPARE(keys.last()->getLocation(), 13); // bottom right
        QVERIFY(!screen->changeBackgroundButton()->isVisible());

        // A page out of range is ignored as a whole: the current page stays 0 and no signal goes
        // out.
        screen->updateDisplay(4); // there are three pages
        QCOMPARE(screen->getCurrentDisplayPage(), 0);
        QCOMPARE(plugins.count(), 0);

        screen->updateDisplay(2);
        QCOMPARE(plugins.takeFirst().value(0).toBool(), false);
        // The same getter now returns the four slots of the page, since it follows the view shown.
        // The earlier list still points to the keys, which is how their hiding can be checked.
        const QList<ZRActionCanvasLabel *> shown = screen->getActionCanvasLabelList();
        QCOMPARE(shown.size(), 4);
        QVERIFY(!keys.first()->isVisible());
        QVERIFY(screen->changeBackgroundButton()->isVisible());
        for (int page = 1; page <= 3; ++page)
            QCOMPARE(screen->pageScreen(page)->isVisible(), page == 2);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(shown.at(i)->getLocation(), i + 1);
            QCOMPARE(shown.at(i)->parentWidget(), screen->pageScreen(2));
        }
        // Only the page shown sends images.
        for (ZRActionCanvasLabel *slot : screen->getAllActionCanvasLabel())
            QCOMPARE(slot->getSendImageState() == ZRActionCanvasLabel::SendImageOn,
                     shown.contains(slot));
    }

    // A page shows its background (the default, or the one the manifest names)
    // and sends it as four pieces; slots take the action at their position,
    // the first of two, never one at "-1,-1".
    void pageBackgroundAndActions_data()
    {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("none: page 2 is green") << QString() << QColor(0, 255, 0);
        // The name goes into the manifest but no such file is made, so the page has to fall back
        // to its default.
        QTest::newRow("deleted file: default") << "Images/gone.png" << QColor(0, 255, 0);
        QTest::newRow("own picture") << "Images/own.png" << QColor(200, 100, 50);
    }
    void pageBackgroundAndActions()
    {
        QFETCH(QString, named);
        QFETCH(QColor, expected);
        f.showNewProfile(QStringLiteral("BENO"));
        QVERIFY(f.openPad(QStringLiteral("BENO")));
        ProfileData profile = ZRProfileManager::instance()->getProfileData(
            ZRProfileManager::instance()->getCurrentZRProfileName(),
            ZRProfileManager::instance()->getCurrentZRProfilePath());
        // The manifest holds a path relative to the profile folder, so the picture is written
        // below that folder before the screen gets the data.
        if (named == QLatin1String("Images/own.png")) {
            QImage own(854, 480, QImage::Format_RGB32);
            own.fill(expected);
            QVERIFY(QDir().mkpath(profile.FolderPath + "/Images"));
            QVERIFY(own.save(profile.FolderPath + "/" + named));
        }
        QJsonObject manifest = profile.Manifest.object();
        if (!named.isEmpty())
            manifest.insert("BackgroundImage", named);
        auto screen = makeScreen();
        screen->updateDisplay(2);
        // The slot itself is asked for its position, so the test does not rely on a particular
        // coordinate text. The check below keeps it from being "-1,-1", where the second insert
        // would replace the first.
        screen->getActionCanvasLabelList().at(1)->resetActionData();
        const QString position =
            screen->getActionCanvasLabelList().at(1)->getActionData().Coordinates;
        QVERIFY(!position.isEmpty() && position != QLatin1String("-1,-1"));
        QJsonObject actions = manifest.value("Actions").toObject();
        actions.insert("-1,-1", CanvasFixture::action("com.example.none", "a0"));
        actions.insert(position, CanvasFixture::action("com.example.first", "a1"));
        manifest.insert("Actions", actions);
        // The changed manifest lives only in this copy of the profile; updateActionData() gets it
        // from there, not from the disk.
        profile.Manifest = QJsonDocument(manifest);
        screen->updateActionData(profile);

        const QImage shown = screen->pageScreen(2)->getBackgroundImage();
        QCOMPARE(shown.size(), QSize(854, 480));
        QCOMPARE(shown.pixelColor(400, 200), expected);
        const QList<ZRActionCanvasLabel *> bound = screen->getActionCanvasLabelList();
        QCOMPARE(bound.at(1)->getActionData().UUID, QStringLiteral("com.example.first"));
        for (int i : {0, 2, 3})
            QVERIFY(bound.at(i)->getActionData().UUID.isEmpty());
        QCOMPARE(bound.at(3)->size(), QSize(210, 120));

        // Waiting for at least four and then comparing with exactly four also catches a background
        // that has been sent twice by then.
        QTRY_VERIFY_WITH_TIMEOUT(backgroundPiecesSent().size() >= 4, 60000);
        const QList<PadMessage> sent = backgroundPiecesSent();
        QCOMPARE(sent.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(sent.at(i).field("key"), 177 + i);
            const QImage piece = QImage::fromData(sent.at(i).bytes, "JPG");
            QCOMPARE(piece.size(), QSize(240, 427));
            // The middle of a 240x427 piece. JPEG changes colours slightly even on a plain area,
            // hence the tolerance of less than 8 per channel.
            const QColor centre = piece.pixelColor(120, 213);
            QVERIFY2(qAbs(centre.red() - expected.red()) < 8 &&
                         qAbs(centre.green() - expected.green()) < 8 &&
                         qAbs(centre.blue() - expected.blue()) < 8,
                     qPrintable(centre.name()));
        }
    }

    // The window checks the size, copies the file into the page's profile
    // (replacing an earlier one), records it, and the page sends it; the bar
    // adds the pieces up and never runs backwards.
    void backgroundWindowUpload()
    {
        f.showNewProfile(QStringLiteral("BENO"));
        QVERIFY(f.openPad(QStringLiteral("BENO")));
        auto screen = makeScreen();
        screen->updateDisplay(2);
        screen->changeBackgroundButton()->click();
        ZRSecondaryScreenBackgroundEditWidget *window = screen->backgroundWindow();
        QVERIFY(window && window->isVisible());
        // The window works on the page that was shown when the button was clicked. The value is
        // unsigned because QCOMPARE wants both sides of one type.
        QCOMPARE(window->imageLocation(), 2u);

        // A width of 800 instead of 854 is refused with one notice that names the needed size, and
        // nothing is copied.
        window->setSourcePath(f.writePicture("narrow.png", QSize(800, 480)));
        window->startUpload();
        QCOMPARE(f.notices.size(), 1);
        QVERIFY2(f.notices.first().text.contains(QLatin1String("854*480")),
                 qPrintable(f.notices.first().text));
        const QString target =
            QDir::toNativeSeparators(ZRProfileManager::instance()->getCurrentZRProfilePath() +
                                     "/Images/SecondaryScreenPage2.png");
        QVERIFY(!QFileInfo::exists(target));

        // With other content already at the target, the byte comparison further down proves that
        // the file was replaced.
        QVERIFY(TestEnv::writeFile(target, "earlier"));
        const QImage picture = noise(QSize(854, 480));
        const QString source = f.dir.filePath("noise.png");
        QVERIFY(picture.save(source));
        QList<int> values;
        // The slot is connected before the upload starts, so the first steps are recorded too.
        // valueChanged is emitted only on a change, so the list has no repeated neighbours.
        connect(window->progressBar(), &QProgressBar::valueChanged, this,
                [&values](int v) { values.append(v); });
        window->setSourcePath(source);
        window->startUpload();
        // Still the one notice from the refused picture: a fitting one adds none.
        QCOMPARE(f.notices.size(), 1);
        QCOMPARE(TestEnv::readFile(target), TestEnv::readFile(source));
        const ProfileData stored = ZRProfileManager::instance()->getProfileData(
            ZRProfileManager::instance()->getCurrentZRProfileName(),
            ZRProfileManager::instance()->getCurrentZRProfilePath());
        QCOMPARE(stored.Manifest.object().value("BackgroundImage").toString(),
                 QStringLiteral("Images/SecondaryScreenPage2.png"));
        QCOMPARE(screen->pageScreen(2)->getBackgroundPath(), target);

        QTRY_VERIFY_WITH_TIMEOUT(backgroundPiecesSent().size() >= 4, 60000);
        // The button becoming usable again marks the end of the upload. The arrival of the fourth
        // piece alone would not show that the bar has caught up.
        QTRY_VERIFY_WITH_TIMEOUT(window->uploadButton()->isEnabled(), 60000);
        int total = 0;
        for (const PadMessage &piece : backgroundPiecesSent())
            total += int(piece.bytes.size());
        // The bar counts the encoded bytes of all four pieces together, so its maximum is known
        // from what the pad received.
        QCOMPARE(window->progressBar()->maximum(), total);
        QCOMPARE(window->progressBar()->value(), total);
        // Through the fourth piece before the end, and never backwards.
        QVERIFY(values.size() > 8);
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        // Noise pieces are about equally large, so a value above three quarters but below the
        // total must come from within the last piece.
        QVERIFY(std::any_of(values.begin(), values.end(),
                            [&](int v) { return v > total * 3 / 4 && v < total; }));
        QVERIFY(!window->uploadWatch()->isUploadRunning());
        window->close();
        QVERIFY(!UsbManager::instance()->isLogoUploading());
    }
};

CORVALINTH_TEST_MAIN(TestSecondaryScreen)
#include "tst_secondaryscreen.moc"
