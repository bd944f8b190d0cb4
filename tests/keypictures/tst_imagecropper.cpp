/*
 * Checks a picture cropping label and the dialog built around it by comparing rectangles, sizes
 * and pixels with expected values. Label tests set the cropper's shape, then the picture, and only
 * then zoom, drag or cut, so that every row begins from a known crop rectangle. Pictures from
 * positionPicture() let a crop be traced back to its source. The call that opens the dialog
 * returns only once it has closed, so dialog tests store a callback in s_onDialog beforehand,
 * which queues the clicks and measurements.
 */
#include "testmain.h"

#include "imagecropper/imagecropperdialog.h"
#include "imagecropper/imagecropperlabel.h"

#include <QBitmap>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>

#include <tuple>

namespace {

// A picture whose every pixel tells its own position, so that a crop shows
// where it was cut from.
QPixmap positionPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Red and green hold x and y modulo 256; blue holds the quotients, x / 256 in its high four
    // bits and y / 256 in its low four. Pixel (549, 449) becomes red 37, green 193 and blue 2 * 16
    // + 1 = 33. The code is unique only while both coordinates stay below 4096.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
    return QPixmap::fromImage(image);
}

// Reverses the colour code of positionPicture(): red 37, green 193 and blue 33 give (549, 449)
// again. It needs exact colours, so it suits only crops that were not smoothed.
QPoint positionOf(const QImage &image, int x, int y)
{
    const QRgb pixel = image.pixel(x, y);
    return QPoint(qRed(pixel) + (qBlue(pixel) / 16) * 256,
                  qGreen(pixel) + (qBlue(pixel) % 16) * 256);
}

// Builds the event by hand because QTest::mouseMove() takes no button state, and a drag has to
// report the left button as held. The event's own button is Qt::NoButton, as for every move in Qt;
// only `buttons` tells hovering from dragging. sendEvent() delivers at once, so the widget has
// handled the move on return.
void moveMouse(QWidget *widget, QPoint point, Qt::MouseButtons buttons)
{
    QMouseEvent event(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Presses at `from` after hovering there, moves through `path` and releases.
void drag(ImageCropperLabel *label, QPoint from, const QList<QPoint> &path)
{
    moveMouse(label, from, Qt::NoButton);
    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint &point : path)
        moveMouse(label, point, Qt::LeftButton);
    QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, path.isEmpty() ? from : path.last());
}

// Holds the running test's callback. The observer given to the dialog is a lambda without captures
// that forwards here, while the callback itself can capture the test's locals. Fill it before a
// dialog opens: calling an empty std::function throws std::bad_function_call.
std::function<void(ImageCropperDialogPrivate *)> s_onDialog;

} // namespace

class TestImageCropper : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each data row, also a failed one. The callbacks capture locals of
    // the finished test by reference, so none may stay reachable for a later dialog.
    void cleanup()
    {
        ImageCropperDialog::setDialogObserverForTesting(nullptr);
        s_onDialog = nullptr;
    }

    // Fitting, the first cropper, zoom steps and their refusals, one table.
    void geometry_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("label");
        QTest::addColumn<int>("enlarge"); // negative: zoom out
        QTest::addColumn<QRect>("imageRect");
        QTest::addColumn<QRect>("cropper");
        QTest::addColumn<int>("step");
        QTest::addColumn<QSize>("labelAfter");

        // The first cropper is a square of half the fitted picture's shorter side, centred on it:
        // 300 gives 150, placed at ((400 - 150) / 2, (300 - 150) / 2) = (125, 75).
        QTest::newRow("fits exactly")
            << QSize(400, 300) << QSize(400, 300) << 0 << QRect(0, 0, 400, 300)
            << QRect(125, 75, 150, 150) << 0 << QSize(400, 300);
        QTest::newRow("taller picture is centred across")
            << QSize(100, 400) << QSize(400, 400) << 0 << QRect(150, 0, 100, 400)
            << QRect(175, 175, 50, 50) << 0 << QSize(400, 400);
        QTest::newRow("wider picture is centred down")
            << QSize(800, 200) << QSize(400, 400) << 0 << QRect(0, 150, 400, 100)
            << QRect(175, 175, 50, 50) << 0 << QSize(400, 400);
        // A step adds 5% of the fitted size and scales the cropper alike around its fixed top-left
        // corner: 150 * 1.05 = 157.5, cut to 157.
        QTest::newRow("one enlargement keeps the corner")
            << QSize(400, 300) << QSize(400, 300) << 1 << QRect(0, 0, 420, 315)
            << QRect(125, 75, 157, 157) << 1 << QSize(420, 315);
        QTest::newRow("zoom out once")
            << QSize(400, 300) << QSize(400, 300) << -1 << QRect(0, 0, 380, 285)
            << QRect(125, 75, 142, 142) << -1 << QSize(380, 285);
        QTest::newRow("small picture refuses zoom out")
            << QSize(60, 60) << QSize(60, 60) << -1 << QRect(0, 0, 60, 60) << QRect(15, 15, 30, 30)
            << 0 << QSize(60, 60);
        // Steps add up and do not compound: 21 of them give 1 + 21 * 0.05 = 2.05, so 205 pixels,
        // and the cropper's 50 becomes 102.5, cut to 102. The nine further requests change
        // nothing.
        QTest::newRow("enlargement stops after 21 steps")
            << QSize(100, 100) << QSize(100, 100) << 30 << QRect(0, 0, 205, 205)
            << QRect(25, 25, 102, 102) << 21 << QSize(205, 205);
        // Six steps leave 70% of the size, 140 x 70. A seventh would bring the shorter side to 65
        // and is refused.
        QTest::newRow("zoom out stops at 70 pixels")
            << QSize(200, 100) << QSize(200, 100) << -30 << QRect(0, 0, 140, 70)
            << QRect(75, 25, 35, 35) << -6 << QSize(140, 70);
    }
    void geometry()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, label);
        QFETCH(int, enlarge);
        QFETCH(QRect, imageRect);
        QFETCH(QRect, cropper);
        QFETCH(int, step);
        QFETCH(QSize, labelAfter);

        ImageCropperLabel cropperLabel(label.width(), label.height());
        cropperLabel.setCropper(CropperShape::Rect, QSize(-1, -1));
        cropperLabel.setOriginalImage(positionPicture(picture.width(), picture.height()));
        QSignalSpy changes(&cropperLabel, &ImageCropperLabel::croppedImageChanged);
        for (int i = 0; i < qAbs(enlarge); ++i) {
            if (enlarge > 0)
                cropperLabel.enlargeTheImage();
            else
                cropperLabel.zoomOutTheImage();
        }
        QCOMPARE(cropperLabel.imageRect(), imageRect);
        QCOMPARE(cropperLabel.cropperRect(), cropper);
        QCOMPARE(cropperLabel.zoomStep(), step);
        QCOMPARE(cropperLabel.size(), labelAfter);
        // One signal for each accepted step and none for a refused one: 30 requests that end at
        // step 21 give 21 signals. The spy is created after the picture is set, so it counts
        // zooming alone.
        QCOMPARE(changes.count(), qAbs(step));
    }

    // The crop comes from the right place of the (zoomed) picture.
    void croppedPictureComesFromTheCropper()
    {
        ImageCropperLabel label(400, 300);
        label.setCropper(CropperShape::Rect, QSize(-1, -1));
        label.setOriginalImage(positionPicture(800, 600)); // rate 0.5
        QCOMPARE(label.scaleRate(), 0.5);
        // The cropper is mapped back to picture pixels by dividing by the rate: (125, 75) 150 x
        // 150 at rate 0.5 stands for (250, 150) 300 x 300, whose last pixel is (549, 449).
        const QImage crop = label.getCroppedImage(OutputShape::Rect).toImage();
        QCOMPARE(crop.size(), QSize(300, 300));
        QCOMPARE(positionOf(crop, 0, 0), QPoint(250, 150));
        QCOMPARE(positionOf(crop, 299, 299), QPoint(549, 449));
    }

    // The ellipse mask: small crops become ellipses, large ones keep rounded
    // corners of radius 99.
    void ellipseMask_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<bool>("opaque");
        QTest::newRow("100: corner is cut") << 100 << QPoint(10, 10) << false;
        QTest::newRow("100: centre stays") << 100 << QPoint(50, 50) << true;
        QTest::newRow("100: edge middle stays") << 100 << QPoint(2, 50) << true;
        QTest::newRow("300: corner is cut") << 300 << QPoint(5, 5) << false;
        // The corner arc of radius 99 ends above y = 105, so the left side is straight there and
        // the point stays. An ellipse of radius 150 would cut it, as (5, 105) is about 151.8 from
        // the centre (150, 150).
        QTest::newRow("300: point an ellipse would cut stays") << 300 << QPoint(5, 105) << true;
    }
    void ellipseMask()
    {
        QFETCH(int, side);
        QFETCH(QPoint, probe);
        QFETCH(bool, opaque);
        ImageCropperLabel label(side * 2, side * 2);
        label.setCropper(CropperShape::Rect, QSize(-1, -1));
        label.setOriginalImage(positionPicture(side * 2, side * 2));
        QCOMPARE(label.cropperRect().size(), QSize(side, side));
        const QImage crop = label.getCroppedImage(OutputShape::Ellipse)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(crop.size(), QSize(side, side));
        QCOMPARE(qAlpha(crop.pixel(probe)) > 0, opaque);
    }

    void hitTest_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("code");
        // The cropper is (125, 75) to (274, 224); its middles are 199 and 149.
        QTest::newRow("top left") << QPoint(125, 75) << int(ImageCropperLabel::TopLeft);
        // Handles reach four pixels on each axis: (129, 79) is 4 away from the corner and still
        // hits it, while (130, 80) is 5 away and counts as inside.
        QTest::newRow("top left within tolerance")
            << QPoint(129, 79) << int(ImageCropperLabel::TopLeft);
        QTest::newRow("just beyond tolerance") << QPoint(130, 80) << int(ImageCropperLabel::Inside);
        QTest::newRow("top middle") << QPoint(199, 75) << int(ImageCropperLabel::Top);
        QTest::newRow("top right") << QPoint(274, 75) << int(ImageCropperLabel::TopRight);
        QTest::newRow("right middle") << QPoint(274, 149) << int(ImageCropperLabel::Right);
        QTest::newRow("bottom right") << QPoint(274, 224) << int(ImageCropperLabel::BottomRight);
        QTest::newRow("bottom middle") << QPoint(199, 224) << int(ImageCropperLabel::Bottom);
        QTest::newRow("bottom left") << QPoint(125, 224) << int(ImageCropperLabel::BottomLeft);
        QTest::newRow("left middle") << QPoint(125, 149) << int(ImageCropperLabel::Left);
        QTest::newRow("outline is not inside")
            << QPoint(160, 75) << int(ImageCropperLabel::Outside);
        QTest::newRow("outside") << QPoint(10, 10) << int(ImageCropperLabel::Outside);
    }
    void hitTest()
    {
        QFETCH(QPoint, point);
        QFETCH(int, code);
        ImageCropperLabel label(400, 300);
        label.setCropper(CropperShape::Rect, QSize(-1, -1));
        label.setOriginalImage(positionPicture(400, 300));
        QCOMPARE(label.getPosInCropperRect(point), code);
    }

    // Drag rules per shape: start at a handle or inside, drag along a path.
    void dragRules_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QList<QPoint>>("path");
        QTest::addColumn<QRect>("expected");
        // Every case starts from a 400 x 300 picture in a 400 x 300 label:
        // the cropper is (125, 75) 150 x 150, right 274, bottom 224.
        const int rect = int(CropperShape::Rect);
        const int square = int(CropperShape::Square);
        // Only this shape takes its size from the QSize(90, 90) that dragRules() passes, centred
        // at ((400 - 90) / 2, (300 - 90) / 2) = (155, 105). The other two start at 150 x 150.
        const int fixed = int(CropperShape::FixedRect);
        QTest::newRow("free: move inside")
            << rect << QPoint(200, 150) << QList<QPoint>{QPoint(210, 140)}
            << QRect(135, 65, 150, 150);
        // The first point asks for x = 125 - 140 = -15. The step across is refused, not clamped to
        // 0, so x stays 125, while the later 10 pixels down still count.
        QTest::newRow("free: move stops at the left edge, goes on down")
            << rect << QPoint(200, 150) << QList<QPoint>{QPoint(60, 150), QPoint(60, 160)}
            << QRect(125, 85, 150, 150);
        QTest::newRow("free: top-left handle")
            << rect << QPoint(125, 75) << QList<QPoint>{QPoint(100, 50)}
            << QRect(QPoint(100, 50), QPoint(274, 224));
        // Each axis is judged alone: left 250 leaves a width of 25 and is taken, left 264 would
        // leave 11 and is refused, yet the top follows to 110 in that same move.
        QTest::newRow("free: top-left towards the right edge stops at the minimum")
            << rect << QPoint(125, 75) << QList<QPoint>{QPoint(250, 100), QPoint(264, 110)}
            << QRect(QPoint(250, 110), QPoint(274, 224));
        QTest::newRow("free: right edge")
            << rect << QPoint(274, 149) << QList<QPoint>{QPoint(300, 160)}
            << QRect(QPoint(125, 75), QPoint(300, 224));
        QTest::newRow("free: bottom edge follows the motion")
            << rect << QPoint(199, 224) << QList<QPoint>{QPoint(199, 250)}
            << QRect(QPoint(125, 75), QPoint(274, 250));
        QTest::newRow("free: bottom-right handle")
            << rect << QPoint(274, 224) << QList<QPoint>{QPoint(350, 260)}
            << QRect(QPoint(125, 75), QPoint(350, 260));
        QTest::newRow("free: a drag outside the picture pauses")
            << rect << QPoint(274, 224) << QList<QPoint>{QPoint(450, 260)}
            << QRect(125, 75, 150, 150);
        // The larger movement sets both sides: 26 across and 56 down give 56 for each, so right is
        // 274 + 56 = 330 and bottom is 224 + 56 = 280.
        QTest::newRow("square: bottom-right keeps it square")
            << square << QPoint(274, 224) << QList<QPoint>{QPoint(300, 280)}
            << QRect(QPoint(125, 75), QPoint(330, 280));
        // The larger movement, 125 across, would put the bottom at 224 + 125 = 349, past the
        // picture's last row 299. The square then stays as it was and is not shrunk to fit.
        QTest::newRow("square: refused beyond the picture's bottom")
            << square << QPoint(274, 224) << QList<QPoint>{QPoint(399, 240)}
            << QRect(125, 75, 150, 150);
        QTest::newRow("square: edge middles do nothing")
            << square << QPoint(274, 149) << QList<QPoint>{QPoint(300, 149)}
            << QRect(125, 75, 150, 150);
        QTest::newRow("square: top-left")
            << square << QPoint(125, 75) << QList<QPoint>{QPoint(105, 65)}
            << QRect(QPoint(105, 55), QPoint(274, 224));
        QTest::newRow("fixed: handles do nothing")
            << fixed << QPoint(155, 105) << QList<QPoint>{QPoint(100, 50)}
            << QRect(155, 105, 90, 90);
        QTest::newRow("fixed: moves") << fixed << QPoint(200, 150)
                                      << QList<QPoint>{QPoint(190, 150)} << QRect(145, 105, 90, 90);
    }
    void dragRules()
    {
        QFETCH(int, shape);
        QFETCH(QPoint, from);
        QFETCH(QList<QPoint>, path);
        QFETCH(QRect, expected);
        ImageCropperLabel label(400, 300);
        label.setCropper(CropperShape(shape), QSize(90, 90));
        label.setOriginalImage(positionPicture(400, 300));
        drag(&label, from, path);
        QCOMPARE(label.cropperRect(), expected);
    }

    // The dialog's ways out and its information line.
    void dialogResults_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("enlargements");
        QTest::addColumn<QSize>("result");
        QTest::newRow("ok gives the crop") << "okButton" << 0 << QSize(150, 150);
        QTest::newRow("ok after zooming gives zoomed pixels") << "okButton" << 1 << QSize(157, 157);
        QTest::newRow("original ignores zoom") << "originalButton" << 2 << QSize(400, 300);
        QTest::newRow("cancel gives nothing") << "cancelButton" << 0 << QSize();
        QTest::newRow("closing gives nothing") << "" << 0 << QSize();
    }
    void dialogResults()
    {
        QFETCH(QString, button);
        QFETCH(int, enlargements);
        QFETCH(QSize, result);
        QString information;
        s_onDialog = [&](ImageCropperDialogPrivate *dialog) {
            // Queued, so that it runs in the dialog's event loop once that has started. `dialog`
            // is copied because the outer parameter is gone by then; the other captures refer to
            // locals of the test, which live until cropPixmap() returns.
            QTimer::singleShot(0, dialog, [&, dialog] {
                for (int i = 0; i < enlargements; ++i)
                    dialog->findChild<QPushButton *>(QStringLiteral("enlargeButton"))->click();
                information = dialog->informationLabel()->text();
                if (button.isEmpty())
                    dialog->close();
                else
                    dialog->findChild<QPushButton *>(button)->click();
            });
        };
        ImageCropperDialog::setDialogObserverForTesting(
            [](ImageCropperDialogPrivate *dialog) { s_onDialog(dialog); });
        const QPixmap picture =
            ImageCropperDialog::cropPixmap(positionPicture(400, 300), 400, 300, CropperShape::Rect);
        QCOMPARE(picture.isNull(), !result.isValid());
        if (result.isValid())
            QCOMPARE(picture.size(), result);
        // Each step adds 5%, rounded down: 150 * 1.05 gives 157 and 150 * 1.10 gives 165. The line
        // describes the zoomed cropper even in the row that then returns the original picture.
        const int side = enlargements == 1 ? 157 : enlargements == 2 ? 165 : 150;
        QCOMPARE(information, QStringLiteral("%1*%2").arg(side).arg(side));
    }

    // The dialog opens showing the whole picture, scaled down to fit the
    // screen's available area where needed (never up), with the crop square
    // in view.
    void dialogOpensShowingTheWholePicture_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::newRow("1200 x 800, wider than the screen allows") << QSize(1200, 800);
        QTest::newRow("300 x 1000, taller than the screen") << QSize(300, 1000);
        QTest::newRow("400 x 300 fits as it is") << QSize(400, 300);
    }

    void dialogOpensShowingTheWholePicture()
    {
        QFETCH(QSize, picture);
        QRect area;
        QRect dialogPlace;
        QSize shown;
        QRect visible;
        QRect crop;
        s_onDialog = [&](ImageCropperDialogPrivate *dialog) {
            // Only measures here and leaves the checks until the dialog has closed: a failing
            // QVERIFY returns from the function it stands in, here the lambda, so close() would
            // not be reached.
            QTimer::singleShot(0, dialog, [&, dialog] {
                area = dialog->screen()->availableGeometry();
                dialogPlace = dialog->frameGeometry();
                ImageCropperLabel *cropper = dialog->cropperLabel();
                shown = cropper->size();
                auto *scroll = dialog->findChild<QScrollArea *>();
                visible = QRect(cropper->mapTo(scroll->viewport(), QPoint(0, 0)), shown)
                              .intersected(scroll->viewport()->rect());
                crop = cropper->cropperRect().translated(
                    cropper->mapTo(scroll->viewport(), QPoint(0, 0)));
                dialog->close();
            });
        };
        ImageCropperDialog::setDialogObserverForTesting(
            [](ImageCropperDialogPrivate *dialog) { s_onDialog(dialog); });
        std::ignore =
            ImageCropperDialog::cropPixmap(positionPicture(picture.width(), picture.height()),
                                           picture.width(), picture.height(), CropperShape::Rect);
        // The rectangle is still default-constructed, and so invalid, if the queued lambda never
        // ran.
        QVERIFY(area.isValid());
        QVERIFY(dialogPlace.width() <= area.width() && dialogPlace.height() <= area.height());
        // A picture that leaves 100 pixels free across and 150 down must appear unscaled. For
        // larger ones no exact size is demanded, only proportions and visibility, so the test does
        // not depend on one screen size.
        const bool fits =
            picture.width() <= area.width() - 100 && picture.height() <= area.height() - 150;
        if (fits)
            QCOMPARE(shown, picture);
        // The same proportions, the whole of it in view.
        QVERIFY(qAbs(shown.width() * picture.height() - shown.height() * picture.width()) <=
                qMax(picture.width(), picture.height()));
        QCOMPARE(visible.size(), shown);
        QVERIFY(visible.contains(crop));
        QVERIFY(!crop.isEmpty());
    }

    // A photograph far larger than the screen is worked on within the bound,
    // and a file that is no picture is refused without a dialog.
    void workingPictureIsBounded()
    {
        QTemporaryDir dir;
        const QString big = dir.filePath(QStringLiteral("big.jpg"));
        QImage photo(6000, 4500, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        QVERIFY(photo.save(big, "JPG", 50));
        const QImage working = ImageCropperDialog::loadWorkingImage(big);
        const QSize bound = ImageCropperDialog::maximumWorkingSize();
        QVERIFY(!working.isNull());
        QVERIFY2(working.width() <= bound.width() && working.height() <= bound.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(working.width()).arg(working.height())));
        QCOMPARE(working.width() * 3, working.height() * 4);

        const QString broken = dir.filePath(QStringLiteral("broken.png"));
        QVERIFY(TestEnv::writeFile(broken, "not a picture"));
        bool dialogOpened = false;
        s_onDialog = [&](ImageCropperDialogPrivate *) { dialogOpened = true; };
        ImageCropperDialog::setDialogObserverForTesting(
            [](ImageCropperDialogPrivate *dialog) { s_onDialog(dialog); });
        // Queued before the call, because a modal message box would hold cropImageFile() until
        // somebody closes it. If no box is open, the lambda does nothing.
        QTimer::singleShot(0, [] {
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
        QVERIFY(ImageCropperDialog::cropImageFile(broken, 100, 100, CropperShape::Rect).isNull());
        QVERIFY(!dialogOpened);
    }
};

CORVALINTH_TEST_MAIN(TestImageCropper)
#include "tst_imagecropper.moc"
