/*
 * Drives a screen capture window with synthetic mouse events and checks the region it selects,
 * what it hands over and how it ends. A substitute platform supplies the screen's picture, whose
 * pixels encode their own position. Before each row init() installs that picture, marks the
 * clipboard and opens a window; afterwards cleanup() closes what is left, waits until it is gone
 * and looks for the mark. A closed window is deleted through the event loop, which is why
 * `capture` is a QPointer and tests wait for it to turn null.
 */
#include "testmain.h"

#include "platform/recordingplatform.h"
#include "screenshot/amplifier.h"
#include "screenshot/modelview.h"
#include "screenshot/rect.h"
#include "screenshot/screen.h"
#include "screenshot/screenshot.h"
#include "screenshot/screenshottool.h"

#include <QClipboard>
#include <QImageReader>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Red and green carry the coordinates modulo 256 and blue the two quotients, so no two pixels are
// alike while both sides are at most 4096. A region cut one pixel off therefore fails the
// comparison.
QImage positionPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
    return image;
}

void send(QWidget *widget, QEvent::Type type, QPoint point, Qt::MouseButton button,
          Qt::MouseButtons buttons)
{
    QMouseEvent event(type, point, widget->mapToGlobal(point), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void press(QWidget *w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    send(w, QEvent::MouseButtonPress, p, b, b);
}
// The held set is empty, because in Qt buttons() gives the state after the event, without the
// button just released. A press, in contrast, includes its own button.
void release(QWidget *w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    send(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton);
}
void move(QWidget *w, QPoint p, Qt::MouseButtons buttons = Qt::LeftButton)
{
    send(w, QEvent::MouseMove, p, Qt::NoButton, buttons);
}

} // namespace

class TestScreenCapture : public QObject
{
    Q_OBJECT

    RecordingPlatform platform;
    QImage screenPicture;
    QPointer<Screenshot> capture;

    QSize screenSize() const { return QGuiApplication::primaryScreen()->geometry().size(); }

    // Draws a region from `from` to `to` on the capture window.
    void drawRegion(QPoint from, QPoint to)
    {
        press(capture, from);
        move(capture, to);
        release(capture, to);
    }

    // The slot runs directly within click(), so `taken` is filled by the time it is returned. A
    // null pixmap means that the signal did not come.
    QPixmap completeAndTake()
    {
        QPixmap taken;
        connect(capture, &Screenshot::sigCaptureCompleted, this,
                [&taken](const QPixmap &pixmap) { taken = pixmap; });
        capture->toolBar()->findChild<QPushButton *>(QStringLiteral("complete_button"))->click();
        return taken;
    }

    // The macro keeps processing events for up to ten seconds, which lets the deletion happen. On
    // failure the macros return from this helper only: the test is marked as failed, but the
    // caller's remaining lines still run.
    void waitForCaptureGone()
    {
        QTRY_VERIFY_WITH_TIMEOUT(capture.isNull(), 10000);
        QVERIFY(!Screenshot::isActive());
    }

private slots:
    void initTestCase()
    {
        Platform::setInstance(&platform);
        Screenshot::setQuietForTesting(true);
        screenPicture = positionPicture(screenSize());
    }
    void cleanupTestCase() { Platform::setInstance(nullptr); }

    void init()
    {
        // Has to come before instance(): the window already holds the screen's picture when that
        // call returns, as the size check below relies on.
        platform.setScreenImage(screenPicture);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        capture = Screenshot::instance();
        QVERIFY(capture);
        QVERIFY(capture->isVisible());
        QCOMPARE(capture->originalPicture().size(), screenSize());
    }
    void cleanup()
    {
        Screen::setSaveFileNameProviderForTesting(nullptr);
        if (capture)
            capture->close();
        QTRY_VERIFY_WITH_TIMEOUT(capture.isNull(), 10000);
        // Completing never uses the clipboard.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // A drawn region spans from the press point to the pointer; completing
    // hands exactly that part of the screen over and closes the capture.
    void regionOfADrag_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("region");
        // The end point is excluded: 150 - 50 = 100 columns, 50 to 149, so the region's right() is
        // one less than the pointer's x.
        QTest::newRow("down and right")
            << QPoint(50, 60) << QPoint(150, 100) << QRect(50, 60, 100, 40);
        QTest::newRow("up and left") << QPoint(100, 100) << QPoint(50, 60) << QRect(50, 60, 50, 40);
        QTest::newRow("click selects the whole screen")
            << QPoint(30, 30) << QPoint(30, 30) << QRect(QPoint(0, 0), QSize());
    }
    void regionOfADrag()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QRect, region);
        if (region.size().isEmpty())
            region.setSize(screenSize());
        drawRegion(from, to);
        QVERIFY(capture->region());
        QCOMPARE(capture->region()->geometry(), region);
        QCOMPARE(capture->region()->currentRect(), region);
        QVERIFY(capture->toolBar()->isVisible());
        QVERIFY(!capture->amplifier()->isVisible());
        const QPixmap taken = completeAndTake();
        // QImage's comparison demands equal formats, and the way through QPixmap may change the
        // format, hence the conversion to that of screenPicture.
        QCOMPARE(taken.toImage().convertToFormat(QImage::Format_RGB32), screenPicture.copy(region));
        waitForCaptureGone();
    }

    // Resizing by a handle keeps the opposite corner; moving keeps the size.
    void adjustingTheRegion_data()
    {
        QTest::addColumn<QPoint>("grab");   // in the region
        QTest::addColumn<QPoint>("target"); // in the capture window
        QTest::addColumn<int>("code");
        QTest::addColumn<QRect>("region");
        // The region is (100, 100) 200 x 100: right 299, bottom 199.
        QTest::newRow("top-left corner")
            << QPoint(3, 3) << QPoint(80, 90) << 4 << QRect(QPoint(80, 90), QPoint(299, 199));
        // The corner goes to the pointer itself and not by the distance dragged: x = 350 gives a
        // width of 350 - 100 = 250, although the grab at x = 297 moved by only 53.
        QTest::newRow("bottom-right corner")
            << QPoint(197, 97) << QPoint(350, 250) << 6 << QRect(100, 100, 250, 150);
        QTest::newRow("top edge") << QPoint(100, 2) << QPoint(150, 50) << 0
                                  << QRect(100, 50, 200, 150);
        QTest::newRow("right edge")
            << QPoint(198, 50) << QPoint(400, 50) << 3 << QRect(100, 100, 300, 100);
        // The side that stays is at x = 300, one past the old right column 299. With the pointer
        // at 350 the two sides swap roles, which gives columns 300 to 349 and a width of 50.
        QTest::newRow("left edge past the right flips")
            << QPoint(1, 50) << QPoint(350, 50) << 2 << QRect(300, 100, 50, 100);
        QTest::newRow("negative coordinates are ignored")
            << QPoint(3, 3) << QPoint(-5, 90) << 4 << QRect(100, 100, 200, 100);
    }
    void adjustingTheRegion()
    {
        QFETCH(QPoint, grab);
        QFETCH(QPoint, target);
        QFETCH(int, code);
        QFETCH(QRect, region);
        drawRegion(QPoint(100, 100), QPoint(300, 200));
        Screen *screen = capture->region();
        QCOMPARE(screen->geometry(), QRect(100, 100, 200, 100));
        move(screen, grab, Qt::NoButton);
        QCOMPARE(screen->regionCode(), code);
        press(screen, grab);
        // The region's own origin shifts when its top or left side moves, so the same target is
        // mapped again for the release. From a region at (100, 100) the target (80, 90) is (-20,
        // -10); once the corner has arrived there it is (0, 0).
        move(screen, screen->mapFromParent(target));
        release(screen, screen->mapFromParent(target));
        QCOMPARE(screen->geometry(), region);
    }

    void movingTheRegion()
    {
        drawRegion(QPoint(100, 100), QPoint(300, 200));
        Screen *screen = capture->region();
        move(screen, QPoint(100, 50), Qt::NoButton);
        // Code 8 stands for the interior, where a drag moves the region: 30 across and 20 down
        // take (100, 100) to (130, 120).
        QCOMPARE(screen->regionCode(), 8);
        QSignalSpy placed(screen, &Screen::referRectChanged);
        press(screen, QPoint(100, 50));
        move(screen, QPoint(130, 70));
        release(screen, QPoint(130, 70));
        QCOMPARE(screen->geometry(), QRect(130, 120, 200, 100));
        QVERIFY(!placed.isEmpty());
        QCOMPARE(placed.last().at(0).toRect(), QRect(130, 120, 200, 100));
    }

    // Right clicks: the first removes the region, the second closes.
    void rightClicks()
    {
        drawRegion(QPoint(100, 100), QPoint(300, 200));
        QPointer<Screen> screen = capture->region();
        press(capture, QPoint(500, 400), Qt::RightButton);
        release(capture, QPoint(500, 400), Qt::RightButton);
        QVERIFY(!capture->region());
        QVERIFY(!capture->toolBar()->isVisible());
        QVERIFY(!capture->sizeLabel()->isVisible());
        QTRY_VERIFY(screen.isNull());
        QVERIFY(capture->isVisible());
        press(capture, QPoint(500, 400), Qt::RightButton);
        release(capture, QPoint(500, 400), Qt::RightButton);
        waitForCaptureGone();
    }

    // The tool bar sits under the region, right-aligned; above it at the
    // bottom of the screen, and against the screen's right edge.
    void toolBarPlacement_data()
    {
        QTest::addColumn<QRect>("region");
        QTest::addColumn<bool>("above");
        QTest::addColumn<bool>("atRightEdge");
        QTest::newRow("room below") << QRect(100, 100, 200, 100) << false << false;
        // A negative extent marks a region that toolBarPlacement() places by the real screen size:
        // here y becomes the screen's height minus 100, with a height of 100.
        QTest::newRow("touching the bottom") << QRect(100, 0, 200, -1) << true << false;
        QTest::newRow("touching the right") << QRect(0, 100, -1, 100) << false << true;
    }
    void toolBarPlacement()
    {
        QFETCH(QRect, region);
        QFETCH(bool, above);
        QFETCH(bool, atRightEdge);
        const QSize screen = screenSize();
        if (region.height() < 0)
            region = QRect(region.x(), screen.height() - 100, region.width(), 100);
        if (region.width() < 0)
            region = QRect(screen.width() - 200, region.y(), 200, region.height());
        drawRegion(region.topLeft(), region.topLeft() + QPoint(region.width(), region.height()));
        QCOMPARE(capture->region()->geometry(), region);
        const QRect bar = capture->toolBar()->geometry();
        QCOMPARE(bar.right(), region.right());
        // QRect::bottom() is the last row inside: a region at 100 with height 100 ends at 199, so
        // the bar starts at 202 and two rows stay free. Above the region the gap is the same.
        if (above)
            QCOMPARE(bar.bottom(), region.top() - 3);
        else
            QCOMPARE(bar.top(), region.bottom() + 3);
        if (atRightEdge)
            QCOMPARE(bar.right(), screen.width() - 1);
    }

    // The size label sits just above the region, or over it at the top.
    void sizeLabel_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("labelTop");
        QTest::newRow("room above") << 100 << -1;
        QTest::newRow("at the top") << 10 << 10;
    }
    void sizeLabel()
    {
        QFETCH(int, top);
        QFETCH(int, labelTop);
        drawRegion(QPoint(50, top), QPoint(250, top + 80));
        Rect *label = capture->sizeLabel();
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("200 × 80"));
        // The -1 means just above the region and is worked out only now, because it depends on the
        // label's height; one row stays free between them. With the region at 10 the label takes
        // the region's own top instead.
        if (labelTop < 0)
            labelTop = top - label->height() - 1;
        QCOMPARE(label->pos(), QPoint(50, labelTop));
    }

    // Save: the format follows the name; a cancelled dialog keeps the capture
    // open; a failed write is reported and keeps it open too.
    void save_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format"); // empty: nothing written, capture stays
        QTest::newRow("capital JPG") << "shot.JPG" << QByteArray("jpeg");
        QTest::newRow("jpeg") << "shot.jpeg" << QByteArray("jpeg");
        // Without an extension the file is written as PNG under the very name given; the reader
        // opens the unchanged path.
        QTest::newRow("no extension") << "shot" << QByteArray("png");
        QTest::newRow("cancelled") << "" << QByteArray();
        QTest::newRow("unwritable") << "missing/folder/shot.png" << QByteArray();
    }
    void save()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QTemporaryDir dir;
        const QString path = name.isEmpty() ? QString() : dir.filePath(name);
        Screen::setSaveFileNameProviderForTesting([path] { return path; });
        drawRegion(QPoint(10, 20), QPoint(60, 50));
        bool completed = false;
        connect(capture, &Screenshot::sigCaptureCompleted, this, [&] { completed = true; });
        // The failed write brings up a modal box that would hold the click below until it is
        // closed, so the closing is queued first.
        if (name.startsWith(QLatin1String("missing")))
            QTimer::singleShot(0, this, [] {
                if (QWidget *box = QApplication::activeModalWidget())
                    box->close();
            });
        capture->toolBar()->findChild<QPushButton *>(QStringLiteral("save_button"))->click();
        // Saving is an ending of its own: sigCaptureCompleted stays silent even in the rows where
        // the file is written and the window goes.
        QVERIFY(!completed);
        if (format.isEmpty()) {
            QVERIFY(capture && capture->isVisible());
            if (!path.isEmpty())
                QVERIFY(!QFileInfo::exists(path));
            return;
        }
        waitForCaptureGone();
        QImageReader reader(path);
        QCOMPARE(reader.format(), format);
        QCOMPARE(reader.size(), QSize(50, 30));
    }

    // Escape cancels without handing anything over.
    void escapeCancels()
    {
        drawRegion(QPoint(10, 20), QPoint(60, 50));
        bool completed = false;
        connect(capture, &Screenshot::sigCaptureCompleted, this, [&] { completed = true; });
        QTest::keyClick(capture, Qt::Key_Escape);
        waitForCaptureGone();
        QVERIFY(!completed);
    }

    // Without a picture of the screen (a desktop that gives none) the capture
    // window goes at once, so that whoever waits for it carries on.
    void unavailableScreenClosesAtOnce()
    {
        // init() has already opened a window with a picture. It has to be gone before instance()
        // is asked for one that finds the null image.
        capture->close();
        QTRY_VERIFY_WITH_TIMEOUT(capture.isNull(), 10000);
        platform.setScreenImage(QImage());
        capture = Screenshot::instance();
        QVERIFY(!capture->isVisible());
        QVERIFY(!capture->unavailableReason().isEmpty());
        waitForCaptureGone();
    }

    // The magnifier: placed beside the pointer, on the other side near the
    // edges; its size text shows -1 before a region exists.
    void magnifierPlacement()
    {
        Amplifier *amplifier = capture->amplifier();
        const QSize screen = screenSize();
        // Emitting the signal stands in for a real pointer. The offset is 4 across and 26 down, so
        // (100, 100) gives (104, 126); near the far corner it is subtracted instead, together with
        // the magnifier's own size.
        emit capture->cursorPosChange(100, 100);
        QCOMPARE(amplifier->pos(), QPoint(104, 126));
        emit capture->cursorPosChange(screen.width() - 10, screen.height() - 10);
        QCOMPARE(amplifier->pos(), QPoint(screen.width() - 10 - amplifier->width() - 4,
                                          screen.height() - 10 - amplifier->height() - 26));
        QImage painted(amplifier->size(), QImage::Format_ARGB32);
        amplifier->render(&painted);
        QVERIFY(!painted.isNull());
    }

    // The shape widget draws its shape from its bottom-right corner to its
    // top-left one in its colour (red until changed): the arrow's head sits
    // at the top-left corner and its shaft runs along the diagonal; a model
    // other than rectangle or ellipse draws the arrow.
    void shapesAcrossTheWidget_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QList<QPoint>>("inked");
        QTest::addColumn<QList<QPoint>>("blank");
        // The widget is 200 x 100, so its diagonal follows y = x / 2: (8, 4) lies close to the
        // top-left corner and (100, 50) halfway along.
        const QList<QPoint> head = {{8, 4}, {100, 50}};
        // A one-pixel outline on whole coordinates lies right of and below them.
        const QList<QPoint> outline = {{100, 1}, {1, 50}};
        QTest::newRow("arrow, red")
            << 0 << QColor(Qt::red) << head << QList<QPoint>{{100, 5}, {150, 20}, {0, 50}};
        QTest::newRow("other model, blue")
            << 7 << QColor(Qt::blue) << head << QList<QPoint>{{100, 5}, {150, 20}};
        // Both blank points lie on the arrow's diagonal, so they show that neither an arrow nor a
        // filled rectangle was drawn.
        QTest::newRow("rectangle")
            << 1 << QColor(Qt::blue) << outline << QList<QPoint>{{100, 50}, {8, 4}};
        QTest::newRow("ellipse") << 2 << QColor(Qt::blue) << outline
                                 << QList<QPoint>{{100, 50}, {2, 2}, {8, 4}};
    }

    void shapesAcrossTheWidget()
    {
        QFETCH(int, model);
        QFETCH(QColor, colour);
        QFETCH(QList<QPoint>, inked);
        QFETCH(QList<QPoint>, blank);
        ModelView view{static_cast<ModelView::MODEL>(model)};
        view.resize(200, 100);
        // The setter is skipped for red, so that row checks the initial colour.
        if (colour != Qt::red)
            view.onColorChanged(colour);
        QCOMPARE(view.color(), colour);
        QImage painted(view.size(), QImage::Format_ARGB32);
        painted.fill(Qt::white);
        // DrawChildren alone leaves out DrawWindowBackground, which render() includes by default;
        // with it the widget's background could cover the white that the blank points are compared
        // with.
        view.render(&painted, {}, {}, QWidget::DrawChildren);
        for (const QPoint &point : inked)
            QVERIFY2(painted.pixelColor(point) == colour,
                     qPrintable(QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y())));
        for (const QPoint &point : blank)
            QVERIFY2(painted.pixelColor(point) == QColor(Qt::white),
                     qPrintable(QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y())));
    }
};

CORVALINTH_TEST_MAIN(TestScreenCapture)
#include "tst_screencapture.moc"
