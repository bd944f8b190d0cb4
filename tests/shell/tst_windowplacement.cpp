// The main window's sub-windows and dialogs as a user sees them on a desktop:
// on an X display of its own under a window manager that frames them
// (common/with-window-manager.sh), each opens inside the screen's available
// area, frame and title bar included, over the main window; the dialogs
// without a look of their own are dark like the rest of the application; the
// picture dialog of the icon well is titled for pictures, starts in the
// Pictures folder and draws its labels plainly; and a key takes its picture
// from the built-in icon pack the build lays out.
#include "mainwindowenvironment.h"
#include "fakepadmainwindow.h"
#include "testmain.h"

#include "OBSWebSocketPlugin/obspanel.h"
#include "corvalinth/corvalinth.h"
#include "imagecropper/imagecropperdialog.h"
#include "platform/recordingplatform.h"
#include "screenimages/profileuploadprogressdisplaydialog.h"
#include "screenimages/zrscreensaverupdatewindow.h"
#include "usbmanager/usbmanager.h"
#include "utilities/resourcesfolder.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zriconlibrary/zriconlibrary.h"
#include "zriconlibrary/zriconlibrarycategory.h"
#include "zriconlistwidget/zriconlistwidget.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "widgets/custommessagebox.h"
#include "zrpropertypanel/zractionpropertypanellabel.h"
#include "zrpropertypanel/zrpropertypanelwidget.h"
#include "zrsetting/zrsetting.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QLabel>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include <functional>

namespace {

// The frame as the window system has it now (the widget's own
// frameGeometry() can keep a frame from before the window manager took it).
QRect frameOf(const QWidget *window)
{
    return window->windowHandle() ? window->windowHandle()->frameGeometry()
                                  : window->frameGeometry();
}

bool framed(const QWidget *window)
{
    return frameOf(window).top() < window->geometry().top();
}

// Waits for the window manager's frame, however busy the machine.
bool waitForFrame(QWidget *window)
{
    return QTest::qWaitFor([window] { return framed(window); }, 60000);
}

int lightness(QWidget *window)
{
    return window->grab().toImage().pixelColor(3, 3).lightness();
}

// Runs a step once the modal dialog it waits for is up, then closes it.
void withModalDialog(const std::function<void(QDialog *)> &step)
{
    QTimer::singleShot(0, [step] {
        QDialog *dialog = nullptr;
        std::ignore = QTest::qWaitFor(
            [&] {
                dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                return dialog && dialog->isVisible() && framed(dialog);
            },
            10000);
        if (dialog) {
            step(dialog);
            dialog->reject();
        }
    });
}

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT

    RecordingPlatform m_platform;
    FakePadMainWindow m_app;

    ZRIconLibrary *library() const
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("iconLibrary"))
                return qobject_cast<ZRIconLibrary *>(window);
        }
        return nullptr;
    }

    QWidget *open(const QString &name)
    {
        if (name == QLatin1String("settings")) {
            QMetaObject::invokeMethod(m_app.window.get(), "showSettingWindow");
            return m_app.window->settingWindow();
        }
        if (name == QLatin1String("icon library")) {
            QMetaObject::invokeMethod(m_app.window.get(), "showIconLibraryWindow");
            return library();
        }
        if (name == QLatin1String("OBS connection")) {
            OBSPropertyInspector *obs = m_app.window->propertyInspector()->obsPanelWidget();
            obs->showConnectInformation();
            return obs->connectionWindowWidget();
        }
        QWidget *window = nullptr;
        if (name == QLatin1String("screensaver upload"))
            window = new ZRScreensaverUpdateWindow;
        else if (name == QLatin1String("upload progress"))
            window = new ProfileUploadProgressDisplayDialog;
        else if (name == QLatin1String("message box"))
            window = new CustomMessageBox(nullptr, "Title", "A message for the user.");
        if (window) {
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->show();
        }
        return window;
    }

private slots:
    void initTestCase()
    {
        MainWindowEnvironment::prepare(&m_platform);
        // What the build lays out: the built-in plugins and the icon pack.
        ResourcesFolder::setPathForTesting(TestEnv::binaryDir() + QStringLiteral("/Resources"));
        m_app.open();
        m_app.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app.window.get()));
        if (!QTest::qWaitFor([this] { return framed(m_app.window.get()); }, 30000))
            QSKIP("no window manager frames the windows on this display");
    }

    void cleanupTestCase()
    {
        m_app.close();
        MainWindowEnvironment::restore();
    }

    void windowsOpenInsideTheScreenOverTheMainWindow_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"settings", "icon library", "OBS connection", "screensaver upload",
                                 "upload progress", "message box"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void windowsOpenInsideTheScreenOverTheMainWindow()
    {
        QFETCH(QString, name);
        QWidget *window = open(name);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The window manager frames the window and may move it once more after
        // drawing the frame: wait for where it settles, however busy the machine.
        QVERIFY(waitForFrame(window));
        const QRect available = window->screen()->availableGeometry();
        const auto offset = [this, window] {
            return frameOf(window).center() - frameOf(m_app.window.get()).center();
        };
        const auto placed = [&] {
            return available.contains(frameOf(window)) && qAbs(offset().x()) <= 30 &&
                   qAbs(offset().y()) <= 30;
        };
        std::ignore = QTest::qWaitFor(placed, 30000);
        const QRect frame = frameOf(window);
        QVERIFY2(available.contains(frame),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside %6x%7")
                                .arg(name)
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(available.width())
                                .arg(available.height())));
        QVERIFY2(qAbs(offset().x()) <= 30 && qAbs(offset().y()) <= 30,
                 qPrintable(QStringLiteral("%1 is %2,%3 off the main window's centre")
                                .arg(name)
                                .arg(offset().x())
                                .arg(offset().y())));
        window->close();
    }

    // Dialogs with no look of their own are dark.
    void dialogsAreDark_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("message box") << "message box";
        QTest::newRow("upload progress") << "upload progress";
    }

    void dialogsAreDark()
    {
        QFETCH(QString, name);
        QWidget *window = open(name);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY2(lightness(window) < 100, qPrintable(name));
        window->close();
    }

    // Qt's own dialogs, opened anywhere in the application, are dark too.
    void standardDialogsAreDark_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("file dialog") << "file dialog";
        QTest::newRow("colour dialog") << "colour dialog";
    }

    void standardDialogsAreDark()
    {
        QFETCH(QString, name);
        int ground = 255;
        withModalDialog([&ground](QDialog *dialog) { ground = lightness(dialog); });
        if (name == QLatin1String("file dialog"))
            std::ignore = QFileDialog::getOpenFileName(nullptr, "Open", QDir::homePath());
        else
            std::ignore = QColorDialog::getColor(Qt::white, nullptr, "Colour");
        QVERIFY2(ground < 100, qPrintable(QString::number(ground)));
    }

    void cropperIsDark()
    {
        int ground = 255;
        withModalDialog([&ground](QDialog *dialog) { ground = lightness(dialog); });
        QPixmap picture(200, 100);
        picture.fill(Qt::white);
        std::ignore = ImageCropperDialog::cropPixmap(picture, 100, 50, CropperShape::Rect);
        QVERIFY2(ground < 100, qPrintable(QString::number(ground)));
    }

    void pictureDialogForPictures()
    {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QVERIFY(QDir().mkpath(pictures));
        QString title;
        QString folder;
        QList<int> labelEdges;
        int ground = -1;
        withModalDialog([&](QDialog *dialog) {
            title = dialog->windowTitle();
            if (auto *files = qobject_cast<QFileDialog *>(dialog))
                folder = files->directory().absolutePath();
            const QImage shown = dialog->grab().toImage();
            ground = shown.pixelColor(3, 3).lightness();
            for (const QLabel *label : dialog->findChildren<QLabel *>()) {
                if (!label->isVisible() || label->width() < 8)
                    continue;
                // The middle of its top edge: above its text, where a framed
                // label would draw its border.
                const QPoint edge = label->mapTo(dialog, QPoint(label->width() / 2, 1));
                labelEdges << shown.pixelColor(edge).lightness();
            }
        });
        m_app.window->propertyInspector()->getActionPropertyInspectorLabel()->selectIconFromFile();
        QCOMPARE(title, QStringLiteral("Select a Picture"));
        QCOMPARE(folder, QDir(pictures).absolutePath());
        QVERIFY(ground < 100);
        QVERIFY(!labelEdges.isEmpty());
        for (int edge : std::as_const(labelEdges))
            QVERIFY2(
                qAbs(edge - ground) <= 8,
                qPrintable(QStringLiteral("label edge %1 on ground %2").arg(edge).arg(ground)));
    }

    // A user selects a key, opens the icon library from the icon well, opens
    // the built-in pack and clicks an icon: the key shows it and keeps it.
    void pickAPictureFromTheBuiltInPack()
    {
        QVERIFY(QTest::qWaitFor([this] { return m_app.window->getUsbManager()->isHidDeviceOpen(); },
                                10000));
        ZRActionCanvasLabel *slot =
            m_app.putAction(3, "com.vostrel.corvalinth.system.website", "Website");
        QVERIFY(slot);
        QTest::mouseClick(slot, Qt::LeftButton);
        ZRActionPropertyInspectorLabel *well =
            m_app.window->propertyInspector()->getActionPropertyInspectorLabel();
        QCOMPARE(well->getActionCanvasLabel(), slot);
        well->showCorvalinthIconLibrary();
        ZRIconLibrary *icons = library();
        QVERIFY(icons);
        QVERIFY(QTest::qWaitForWindowExposed(icons));
        QCOMPARE(icons->iconLists().size(), 1);
        ZRIconListWidget *pack = icons->iconLists().constFirst();
        QVERIFY(pack->isPrivateIconPack());
        QTest::mouseClick(icons->categories().constFirst(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([pack] { return pack->isVisible(); }, 30000));
        QListWidgetItem *icon = pack->getItemsList().at(1);
        QTest::mouseClick(pack->viewport(), Qt::LeftButton, {},
                          pack->visualItemRect(icon).center());

        const QString image =
            slot->getActionData().States.at(0).toObject().value("Image").toString();
        QVERIFY(image.endsWith(QLatin1String(".png")));
        const QString stored = ZRProfileManager::instance()->getCurrentZRProfilePath() +
                               QStringLiteral("/Images/") + image;
        const QImage kept(stored);
        QVERIFY2(!kept.isNull(), qPrintable(stored));
        const QImage chosen(icon->data(Qt::UserRole).toString());
        QCOMPARE(kept.convertToFormat(QImage::Format_ARGB32),
                 chosen.convertToFormat(QImage::Format_ARGB32));
        icons->close();
    }
};

CORVALINTH_TEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
