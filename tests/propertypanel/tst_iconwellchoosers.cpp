/*
 * Drives the icon well of the inspector through mouse gestures, its menu, the file cropper, a
 * screen capture and the icon library, then checks the result mainly in what the profile has
 * stored on disk. Dialogs and menus are answered by hooks installed once for the whole run, which
 * report back through counters and a replaceable cropper callback that init() resets before each
 * test. The tests share one fixture and therefore one well and one profile, so they bind their
 * action with f.show() before touching the well and restore what they change on it. Synthetic
 * mouse events are delivered synchronously, while closing a menu or pressing a cropper button is
 * queued.
 */
#include "panelfixture.h"

#include "../keypictures/iconpackfixture.h"
#include "imagecropper/imagecropperdialog.h"
#include "platform/recordingplatform.h"
#include "screenshot/screen.h"
#include "screenshot/screenshot.h"
#include "screenshot/screenshottool.h"
#include "zriconlibrary/zriconlibrary.h"
#include "zriconlibrary/zriconlibrarycategory.h"
#include "zriconlistwidget/zriconlistwidget.h"

#include <QClipboard>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Looked up at the moment a cropper opens, so a test can swap the answer without installing the
// observer again. It must hold a callable whenever a cropper can open, because calling an empty
// std::function throws.
std::function<void(ImageCropperDialogPrivate *)> s_onCropper;

void sendMouse(QWidget *widget, QEvent::Type type, QPoint point, Qt::MouseButton button)
{
    // Qt reports in buttons() what is still held after the event, so a release carries no button
    // there while button() still names the one let go.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
    QMouseEvent event(type, point, widget->mapToGlobal(point), button, buttons, Qt::NoModifier);
    // sendEvent() runs the handlers before it returns, so callers can check the outcome on the
    // next line.
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

// The icon well's ways of giving a key a picture, against a real profile and
// key canvas: its mouse rules and menu, a file through the cropper, a screen
// capture and a pick in the icon library.
class TestIconWellChoosers : public QObject
{
    Q_OBJECT

    InspectorFixture f;
    // Counts the calls for a file name; the well gets fileAnswer in place of a real dialog.
    int fileDialogs = 0;
    QString fileAnswer;
    // Number of actions in the last menu opened, or -1 when none has opened since init();
    // mouseRules() relies on that difference.
    int menuLines = -1;

    ZRActionPropertyInspectorLabel *well() const
    {
        return f.inspector->getActionPropertyInspectorLabel();
    }
    // The image's file name in the key's first state, read from the manifest. A missing entry at
    // any level gives an empty string instead of an error.
    QString storedImage(const ZRActionCanvasLabel *slot) const
    {
        return InspectorFixture::storedAction(slot)
            .value("States")
            .toArray()
            .at(0)
            .toObject()
            .value("Image")
            .toString();
    }
    // Decodes the stored file instead of asking the slot for its pixmap, so a picture that was
    // shown but never saved fails the test as a null image.
    QImage storedPicture(const ZRActionCanvasLabel *slot) const
    {
        return QImage(ZRProfileManager::instance()->getCurrentZRProfilePath() + "/Images/" +
                      storedImage(slot));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.setUp());
        f.inspector->resize(600, 288);
        f.inspector->show();
        ZRActionPropertyInspectorLabel::setOpenFileNameProviderForTesting([this] {
            ++fileDialogs;
            return fileAnswer;
        });
        ZRActionPropertyInspectorLabel::setMenuObserverForTesting([this](QMenu *menu) {
            menuLines = int(menu->actions().size());
            // Queued, so the menu closes once events are processed after the observer returns and
            // nobody has to dismiss it. With the menu as context, the call is dropped if the menu
            // is destroyed first.
            QTimer::singleShot(0, menu, &QMenu::close);
        });
        ImageCropperDialog::setDialogObserverForTesting(
            [](ImageCropperDialogPrivate *dialog) { s_onCropper(dialog); });
        Screenshot::setQuietForTesting(true);
        // Takes away the wait before a capture starts.
        Timings::setForTesting(Timings::ScreenCaptureStart, 0);
    }
    void cleanupTestCase()
    {
        // The first two hooks capture this test object, so they are removed before the fixture and
        // the object go away.
        ZRActionPropertyInspectorLabel::setOpenFileNameProviderForTesting(nullptr);
        ZRActionPropertyInspectorLabel::setMenuObserverForTesting(nullptr);
        ImageCropperDialog::setDialogObserverForTesting(nullptr);
        f.tearDown();
    }
    void init()
    {
        fileDialogs = 0;
        fileAnswer.clear();
        menuLines = -1;
        // Default answer: press Ok. The click is queued so that it arrives after the observer has
        // returned, when the dialog is processing events.
        s_onCropper = [](ImageCropperDialogPrivate *dialog) {
            QTimer::singleShot(0, dialog, [dialog] {
                dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
            });
        };
    }

    // Single click selects, double click opens the file dialog, right click
    // the menu; a secondary-screen key and an unclickable well open nothing.
    void mouseRules_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<bool>("clickable");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<bool>("menu");
        QTest::newRow("left click") << "Keypad" << true << "left" << true << 0 << false;
        QTest::newRow("double click") << "Keypad" << true << "double" << true << 1 << false;
        QTest::newRow("right click") << "Keypad" << true << "right" << true << 0 << true;
        QTest::newRow("secondary screen: double click")
            << "SecondaryScreen" << true << "double" << true << 0 << false;
        QTest::newRow("secondary screen: right click")
            << "SecondaryScreen" << true << "right" << true << 0 << false;
        QTest::newRow("unclickable: right click")
            << "Keypad" << false << "right" << false << 0 << false;
        QTest::newRow("unclickable: double click")
            << "Keypad" << false << "double" << false << 0 << false;
    }
    void mouseRules()
    {
        QFETCH(QString, controller);
        QFETCH(bool, clickable);
        QFETCH(QString, gesture);
        QFETCH(bool, selected);
        QFETCH(int, dialogs);
        QFETCH(bool, menu);
        f.show(3, InspectorFixture::builtIn("page.next"), {}, {}, controller);
        ZRActionPropertyInspectorLabel *w = well();
        // The previous row may have left the well selected; binding the action again has to clear
        // that, or the selection check below would prove nothing.
        QVERIFY(!w->isOnClickStyles());
        w->setClickable(clickable);
        const QPoint centre = w->rect().center();
        const Qt::MouseButton button = gesture == "right" ? Qt::RightButton : Qt::LeftButton;
        sendMouse(w, QEvent::MouseButtonPress, centre, button);
        sendMouse(w, QEvent::MouseButtonRelease, centre, button);
        // The double click follows a complete single click, which is why its clickable rows expect
        // the well to be selected as well as one dialog.
        if (gesture == "double") {
            sendMouse(w, QEvent::MouseButtonPress, centre, button);
            sendMouse(w, QEvent::MouseButtonDblClick, centre, button);
            sendMouse(w, QEvent::MouseButtonRelease, centre, button);
        }
        // Restored before the checks, since a failing QCOMPARE leaves the function at once and the
        // next row would inherit an unclickable well.
        w->setClickable(true);
        QCOMPARE(w->isOnClickStyles(), selected);
        QCOMPARE(fileDialogs, dialogs);
        QCOMPARE(menuLines >= 0, menu);
        // The style sheet must agree with the flag in both directions: highlighted when selected,
        // plain when not.
        QCOMPARE(w->styleSheet().contains("rgb(0,120,255)"), w->isOnClickStyles());
    }

    // Header and three entries; a fourth ("reset") once the key shows a
    // picture of its own.
    void menuOffersResetOnlyForACustomPicture()
    {
        ZRActionCanvasLabel *slot = f.show(4, InspectorFixture::builtIn("page.next"));
        well()->showMenu();
        // The header is an action too, so header plus three entries makes 4, and the reset entry
        // makes 5 below.
        QCOMPARE(menuLines, 4);
        QPixmap red(72, 72);
        red.fill(Qt::red);
        QVERIFY(well()->loadPixmap(red));
        QVERIFY(slot->canResetImage());
        well()->showMenu();
        QCOMPARE(menuLines, 5);
    }

    // A file goes through the cropper: Ok stores the crop, Cancel stores
    // nothing; the folder is remembered either way.
    void fileThroughTheCropper()
    {
        QTemporaryDir dir;
        fileAnswer = dir.filePath("picture.png");
        // Twice the stored edge length: 512 by 512 goes in and 256 by 256 comes out, so the size
        // check shows that the picture was scaled.
        QImage picture(512, 512, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QVERIFY(picture.save(fileAnswer));
        ZRActionCanvasLabel *slot = f.show(5, InspectorFixture::builtIn("page.next"));
        well()->selectIconFromFile();
        const QImage stored = storedPicture(slot);
        QCOMPARE(stored.size(), QSize(256, 256));
        QCOMPARE(stored.pixelColor(10, 10), QColor(Qt::green));
        QCOMPARE(QDir(Utilities::getOpenFilePath()).absolutePath(),
                 QDir(dir.path()).absolutePath());

        const QString before = storedImage(slot);
        s_onCropper = [](ImageCropperDialogPrivate *dialog) {
            QTimer::singleShot(0, dialog, [dialog] {
                dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
            });
        };
        // The first pass already left the remembered folder at dir, so it is moved elsewhere
        // first; otherwise the last check would pass even if Cancel did not save it.
        Utilities::saveOpenFilePath(QDir::tempPath());
        well()->selectIconFromFile();
        QCOMPARE(storedImage(slot), before);
        QCOMPARE(QDir(Utilities::getOpenFilePath()).absolutePath(),
                 QDir(dir.path()).absolutePath());
    }

    // A completed capture becomes the key's picture without the clipboard;
    // a cancelled one changes nothing; the main window comes back each time.
    void screenCapture_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::newRow("completed") << true;
        QTest::newRow("cancelled") << false;
    }
    void screenCapture()
    {
        QFETCH(bool, complete);
        QImage screenPicture(QGuiApplication::primaryScreen()->geometry().size(),
                             QImage::Format_RGB32);
        screenPicture.fill(Qt::darkCyan);
        // The temporary painter ends with this statement, so the image is no longer being painted
        // on when it is handed to the platform. The magenta patch is exactly the area dragged over
        // below.
        QPainter(&screenPicture).fillRect(QRect(40, 50, 30, 20), Qt::magenta);
        f.plugins.platform.setScreenImage(screenPicture);
        QGuiApplication::clipboard()->setText(QStringLiteral("unrelated"));
        ZRActionCanvasLabel *slot = f.show(6, InspectorFixture::builtIn("page.next"));
        const QString before = storedImage(slot);
        // Created before the capture starts so that the signal cannot be missed; it is expected
        // once for a cancelled capture too.
        QSignalSpy back(well(), &ZRActionPropertyInspectorLabel::sigScreenshotCompleted);

        well()->startScreenCapture();
        QTRY_VERIFY_WITH_TIMEOUT(Screenshot::isActive(), 10000);
        // A guarded pointer, because it becomes null if the capture window is deleted.
        QPointer<Screenshot> capture = Screenshot::instance();
        QTRY_VERIFY(capture->isVisible());
        sendMouse(capture, QEvent::MouseButtonPress, QPoint(40, 50), Qt::LeftButton);
        // Built by hand because a move has no button of its own but the left one held, a pairing
        // sendMouse() cannot express.
        QMouseEvent drag(QEvent::MouseMove, QPoint(70, 70), capture->mapToGlobal(QPoint(70, 70)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(capture, &drag);
        sendMouse(capture, QEvent::MouseButtonRelease, QPoint(70, 70), Qt::LeftButton);
        // The end point is exclusive: dragging from (40, 50) to (70, 70) gives a width of 70 - 40
        // = 30 and a height of 70 - 50 = 20.
        QCOMPARE(capture->region()->geometry(), QRect(40, 50, 30, 20));
        capture->toolBar()
            ->findChild<QPushButton *>(complete ? "complete_button" : "cancel_button")
            ->click();
        QTRY_COMPARE_WITH_TIMEOUT(back.count(), 1, 10000);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("unrelated"));
        if (!complete) {
            QCOMPARE(storedImage(slot), before);
            return;
        }
        const QImage stored = storedPicture(slot);
        QCOMPARE(stored.size(), QSize(30, 20));
        // Opposite corners of the 30 by 20 picture: a region shifted by even one pixel would bring
        // dark cyan into at least one of them.
        QCOMPARE(stored.pixelColor(0, 0), QColor(Qt::magenta));
        QCOMPARE(stored.pixelColor(29, 19), QColor(Qt::magenta));
    }

    // A pick in the icon library becomes the key's picture.
    void libraryPickBecomesTheKeyPicture()
    {
        const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                             QStringLiteral("/icons");
        // The pack is written before the library is constructed, so its icons are already on disk
        // by then.
        QVERIFY(IconPackFixture::writePack(user, "Picks.sdIconPack", "Picks",
                                           {{QStringLiteral("red.png"), {QStringLiteral("r")}}}));
        ZRIconLibrary library;
        // The fixture does not wire the library to the well, so the test makes this connection
        // itself.
        connect(&library, &ZRIconLibrary::sigUpdateActionIcon, well(),
                &ZRActionPropertyInspectorLabel::loadCustomImage);
        library.resize(480, 500);
        library.show();
        ZRActionCanvasLabel *slot = f.show(7, InspectorFixture::builtIn("page.next"));
        // The last list and the last category are taken as a pair belonging to the pack just
        // written; the visibility check after the click confirms that they match.
        ZRIconListWidget *grid = library.iconLists().last();
        library.categories().last()->click();
        QVERIFY(grid->isVisible());
        // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not
        // to the list widget.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualItemRect(grid->getItemsList().at(0)).center());
        QCOMPARE(storedPicture(slot).pixelColor(2, 2), QColor(Qt::red));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
CORVALINTH_TEST_MAIN(TestIconWellChoosers)
#include "tst_iconwellchoosers.moc"
