#include "fakepadmainwindow.h"
#include "filedialoganswer.h"
#include "hostilepng.h"
#include "testmain.h"

#include "corvalinth/corvalinth.h"
#include "formwidgets/fontstylewidget.h"
#include "doubles/fakepad.h"
#include "doubles/fakepadbackend.h"
#include "doubles/fakesessionobserver.h"
#include "language/languageutilities.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "screenimages/logouploadprogressdisplaydialog.h"
#include "screenimages/profileuploadprogressdisplaydialog.h"
#include "widgets/custommessagebox.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractiontree/zractiontreewidget.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zriconlibrary/zriconlibrary.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrpropertypanel/zractionpropertypanellabel.h"
#include "zrprofilewidgets/zrprofileeditor.h"
#include "zrpropertypanel/zrpropertypanelwidget.h"
#include "zrsetting/zrsetting.h"

#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include <tuple>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The disconnect command: "CLE" with the argument bytes 'D' and 'C'.
bool isDisconnectCommand(const PadMessage &message)
{
    return message.kind == PadMessage::Kind::Command && message.tag == QLatin1String("CLE") &&
           message.bytes.contains("CLE\0\0DC");
}

int disconnectCommands(const FakePad &pad)
{
    int count = 0;
    for (const PadMessage &message : pad.messages())
        count += isDisconnectCommand(message) ? 1 : 0;
    return count;
}

QString statusText(const char *key)
{
    return LanguageUtilities::getTranslation(QLatin1String(key), QString());
}

// A stand-in for the store window: records the messages sent to its page.
class StoreWindowProbe : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE void sendMessage(const QJsonObject &message) { messages.append(message); }
    QList<QJsonObject> messages;
};

QString storeCacheFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           "/storecache/StoreCache.json";
}

QJsonObject storeEntry(const QString &title, const QString &fileName, const QStringList &devices)
{
    return {{"title", title},
            {"fileName", fileName},
            {"localFile", "local/" + fileName},
            {"serverFile", "server/" + fileName},
            {"device", QJsonArray::fromStringList(devices)}};
}

QStringList devicesOf(const QString &module, const QString &fileName)
{
    const QJsonObject root = QJsonDocument::fromJson(TestEnv::readFile(storeCacheFile())).object();
    for (const QJsonValue &entry : root.value(module).toArray()) {
        if (entry.toObject().value("fileName").toString() == fileName) {
            QStringList devices;
            for (const QJsonValue &device : entry.toObject().value("device").toArray())
                devices << device.toString();
            return devices;
        }
    }
    return {"<no entry>"};
}

} // namespace

// The main window in this process on the fake pad and a fake session
// observer: the pad follows hot-plug, screen lock, sleep and wake; the window
// hides and comes back; store removals keep the store cache in step.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    FakePadMainWindow m_app;
    QPointer<FakeSessionObserver> m_observer;

    UsbManager *usb() const { return m_app.window->getUsbManager(); }

private slots:
    void initTestCase()
    {
        LanguageUtilities::initLanguage();
        LanguageUtilities::setLanguageString("en");
        SystemSessionObserver::setFactoryForTesting([this](QObject *parent) {
            auto *observer = new FakeSessionObserver(parent);
            m_observer = observer;
            return observer;
        });
        m_app.open();
        QVERIFY(m_observer);
        QVERIFY(m_observer->started);
        QVERIFY(!usb()->isHidDeviceOpen());
        QCOMPARE(m_app.window->windowTitle(), ZRCoreConfiguration::getSoftwareName());
    }

    void cleanupTestCase()
    {
        m_app.close();
        SystemSessionObserver::setFactoryForTesting({});
    }

    void startConnectsThePlugged()
    {
        QTRY_VERIFY_WITH_TIMEOUT(usb()->isHidDeviceOpen(), 10000);
        QCOMPARE(m_app.window->connectionStatusText(), QStringLiteral("Device is Connected"));
        QCOMPARE(m_app.window->windowTitle(),
                 ZRCoreConfiguration::getSoftwareName() + " - Device is Connected");
        // An arrival of the pad that is open already changes nothing.
        const quint64 serial = usb()->connectionSerial();
        m_app.window->connectToDevice(QString());
        QCOMPARE(usb()->connectionSerial(), serial);
    }

    // Lock, sleep and unplug close the pad with the disconnect command;
    // unlock, wake and plug open it again.
    // A profile that exists but cannot be read is refused by the store: the
    // device keeps its profile, also for the next start.
    void unreadableProfileStaysOutOfTheSettings()
    {
        const QString device = Utilities::getCurrentDevice();
        const QString shown = ZRProfileManager::getCurrentMainZRProfileName();
        QVERIFY(!shown.isEmpty());
        const QString broken = Utilities::getCorvalinthProfilePath() + "/B.sdProfile";
        QVERIFY(TestEnv::writeFile(broken + "/manifest.json", "{ not json"));
        std::ignore = ZRProfileManager::instance()->loadProfile("B.sdProfile");
        m_app.window->onProfileChanged(ProfileInformation("B.sdProfile",
                                                          QDir::toNativeSeparators(broken), device,
                                                          "B", QString()),
                                       false);
        QCOMPARE(ZRProfileManager::getCurrentMainZRProfileName(), shown);
        QCOMPARE(ZRProfileManager::instance()->getCurrentZRProfileName(), shown);
        QVERIFY(QDir(broken).removeRecursively());
    }

    void padFollowsLockSleepAndHotplug()
    {
        QTRY_VERIFY_WITH_TIMEOUT(usb()->isHidDeviceOpen(), 10000);
        const QString connected = statusText("DeviceConnected");
        const QString gone = statusText("DeviceNotDetected");
        QCOMPARE(gone, QStringLiteral("Device Not Detected！"));

        int disconnects = disconnectCommands(*m_app.pad);
        m_observer->lock();
        QVERIFY(!usb()->isHidDeviceOpen()); // at once, inside the notice
        QCOMPARE(disconnectCommands(*m_app.pad), disconnects + 1);
        QCOMPARE(m_app.window->connectionStatusText(), gone);
        m_observer->unlock();
        QVERIFY(!usb()->isHidDeviceOpen()); // on the next turn of the event loop
        QTRY_VERIFY_WITH_TIMEOUT(usb()->isHidDeviceOpen(), 10000);
        QCOMPARE(m_app.window->connectionStatusText(), connected);

        // The sleep is allowed only once the pad has its disconnect command.
        disconnects = disconnectCommands(*m_app.pad);
        bool closedWhenAllowed = false;
        int commandsWhenAllowed = -1;
        m_observer->whenSleepAllowed = [&] {
            closedWhenAllowed = !usb()->isHidDeviceOpen();
            commandsWhenAllowed = disconnectCommands(*m_app.pad);
        };
        m_observer->sleep();
        QCOMPARE(m_observer->sleepsAllowed, 1);
        QVERIFY(closedWhenAllowed);
        QCOMPARE(commandsWhenAllowed, disconnects + 1);
        m_observer->whenSleepAllowed = nullptr;
        m_observer->wake();
        QTRY_VERIFY_WITH_TIMEOUT(usb()->isHidDeviceOpen(), 10000);

        // Locking with no pad open leaves the title as it was.
        m_app.world->unplug(m_app.pad);
        QTRY_VERIFY_WITH_TIMEOUT(!usb()->isHidDeviceOpen(), 10000);
        QCOMPARE(m_app.window->connectionStatusText(), gone);
        m_app.window->setWindowTitle("untouched");
        m_observer->lock();
        QCOMPARE(m_app.window->windowTitle(), QStringLiteral("untouched"));
        m_observer->unlock();
        QTRY_COMPARE_WITH_TIMEOUT(m_app.window->connectionStatusText(), gone, 5000);
        m_app.world->plug(m_app.pad);
        QTRY_VERIFY_WITH_TIMEOUT(usb()->isHidDeviceOpen(), 10000);
        QCOMPARE(m_app.window->connectionStatusText(), connected);
    }

    // Events read from an opening of the pad that was closed since are not
    // passed on: only the current opening's serial is accepted.
    void keyEventsCarryTheirConnection()
    {
        QTRY_VERIFY_WITH_TIMEOUT(usb()->isHidDeviceOpen(), 10000);
        const quint64 before = usb()->connectionSerial();
        QVERIFY(before != 0);
        QList<quint64> seen;
        auto connection = connect(usb(), &UsbManager::sigKeyEventOfConnection, this,
                                  [&](quint64 serial, int, int) { seen << serial; });
        m_app.pad->pressKey(1);
        m_app.pad->releaseKey(1);
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 5000);
        QCOMPARE(seen, QList<quint64>({before, before}));
        m_app.window->disconnectFromDevice();
        QCOMPARE(usb()->connectionSerial(), quint64(0));
        m_app.window->connectToDevice(QString());
        QVERIFY(usb()->isHidDeviceOpen());
        QVERIFY(usb()->connectionSerial() != before);
        disconnect(connection);
    }

    // Closing the window keeps the application: hidden with a tray to come
    // back from, minimised without one; the tray's Show brings it back where it was.
    void closeKeepsTheWindowReachable()
    {
        m_app.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app.window.get()));
        const QRect before = m_app.window->geometry();
        QVERIFY(!m_app.window->close());
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QVERIFY(m_app.window->isHidden());
        else
            QTRY_VERIFY(m_app.window->isMinimized() || !m_app.window->isVisible());
        m_app.window->showCorvalinth();
        QTRY_VERIFY(m_app.window->isVisible() && !m_app.window->isMinimized());
        QCOMPARE(m_app.window->geometry().size(), before.size());
    }

    void exitAsksFirst()
    {
        Utilities::setShowQueryExitApplicationDialogFlag(true);
        int asked = 0;
        m_app.window->setExitAnswerForTesting([&](bool *askNoMore) {
            ++asked;
            *askNoMore = true;
            return false; // Cancel, with the box ticked: nothing is stored
        });
        m_app.window->exitCorvalinth();
        QCOMPARE(asked, 1);
        QVERIFY(Utilities::getShowQueryExitApplicationDialogFlag());
        QVERIFY(!m_app.window->needsRestart());
    }

    // A removal from the palette: the current device leaves the cache entry;
    // the folder stays while another device uses the plugin and goes with the
    // last; the visible store page hears of it once, a hidden one not at all.
    void uninstallKeepsStoreCacheInStep()
    {
        const QString device = Utilities::getCurrentDevice();
        const QString plugins = Utilities::getCorvalinthPluginsPath();
        const QString shared = "com.test.shared.sdPlugin";
        const QString own = "com.test.own.sdPlugin";
        for (const QString &name : {shared, own})
            QVERIFY(TestEnv::writeFile(
                plugins + "/" + name + "/manifest.json",
                QJsonDocument(
                    QJsonObject{{"Name", name},
                                {"Version", "1.0"},
                                {"Actions", QJsonArray{QJsonObject{{"UUID", name + ".action"},
                                                                   {"Name", "Action"}}}}})
                    .toJson()));
        const QJsonObject cache{
            {"plugins", QJsonArray{storeEntry("Shared", shared, {device, "Corvalinth[K15]"}),
                                   storeEntry("Own", own, {device})}},
            {"icons", QJsonArray{storeEntry("Pack", "pack.sdIconPack", {"Corvalinth[K15]"})}},
            {"music", QJsonArray{}},
            {"sounds", QJsonArray{}}};
        QVERIFY(TestEnv::writeFile(storeCacheFile(), QJsonDocument(cache).toJson()));

        StoreWindowProbe store;
        m_app.window->setStoreWindowForTesting(&store);
        store.show();
        // Installed: the palette lists both (the path is the folder holding them).
        m_app.window->loadPlugin(shared, plugins);
        m_app.window->loadPlugin(own, plugins);
        m_app.window->uninstallPlugin(shared, plugins);
        QCOMPARE(devicesOf("plugins", shared), QStringList({"Corvalinth[K15]"}));
        QVERIFY(QFileInfo::exists(plugins + "/" + shared + "/manifest.json"));
        QCOMPARE(store.messages.size(), 1);
        QCOMPARE(store.messages.constFirst(),
                 QJsonObject({{"corvalinthStoreModule", "plugins"},
                              {"corvalinthStoreEvent", "uninstall"},
                              {"payload", QJsonObject{{"title", "Shared"}}}}));

        m_app.window->uninstallPlugin(own, plugins);
        QCOMPARE(devicesOf("plugins", own).contains(device), false);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(plugins + "/" + own), 10000);
        QCOMPARE(store.messages.size(), 2);

        // Icon packs are found whatever devices they list; a hidden store hears nothing.
        store.hide();
        m_app.window->onUninstallUpdateCorvalinthStoreDownloadedData("icons", "pack.sdIconPack");
        QCOMPARE(store.messages.size(), 2);
        m_app.window->setStoreWindowForTesting(nullptr);
    }

    // Where the web engine cannot start (as root with its sandbox on) there is
    // no store: its button says so instead of doing nothing.
    void storeButtonSaysThereIsNoStore()
    {
        if (::geteuid() != 0)
            QSKIP("The web engine refuses to start only for the root user.");
        const QByteArray sandbox = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        const auto restore = qScopeGuard([&] {
            if (!sandbox.isNull())
                qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandbox);
            if (!flags.isNull())
                qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
            CustomMessageBox::setNoticeHookForTesting(nullptr);
        });
        QStringList notices;
        CustomMessageBox::setNoticeHookForTesting(
            [&notices](const QString &text) { notices << text; });
        m_app.window->setStoreWindowForTesting(nullptr);
        m_app.window->showStoreWindow(QStringLiteral("discover"));
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.first(),
                 LanguageUtilities::getTranslation(QStringLiteral("StoreNotAvailable"), QString()));
        QVERIFY(!notices.first().isEmpty());
    }

    // On a laptop screen smaller than the window's minimum (1366 x 768 less a
    // panel) the window fits the screen's available area and the panels
    // scroll; on a large screen the full minimum stays.
    void smallScreenFitsAndPanelsScroll()
    {
        m_app.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app.window.get()));
        const QRect laptop(0, 27, 1366, 741);
        m_app.window->fitToScreenArea(laptop);
        QVERIFY(m_app.window->minimumWidth() <= laptop.width());
        QVERIFY(m_app.window->minimumHeight() <= laptop.height() - 20);
        QVERIFY(m_app.window->height() <= laptop.height());
        m_app.window->resize(m_app.window->minimumSize());
        auto *scroll =
            m_app.window->findChild<QScrollArea *>(QStringLiteral("mainPanelScrollArea"));
        QVERIFY(scroll);
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QVERIFY(scroll->widget()->height() >= Corvalinth::FullMinimumSize.height());

        m_app.window->fitToScreenArea(QRect(0, 0, 1920, 1080));
        QCOMPARE(m_app.window->minimumSize(), Corvalinth::FullMinimumSize);
        m_app.window->resize(m_app.window->minimumSize());
        QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);
    }

    // The icon well minimises the window itself during a screen capture, not
    // the panel page the inspector stands in.
    void iconWellIsHandedTheWindow()
    {
        QWidget *handed = m_app.window->propertyInspector()
                              ->getActionPropertyInspectorLabel()
                              ->getCorvalinthWidget();
        QVERIFY(handed);
        QVERIFY(handed->isWindow());
        QCOMPARE(handed, m_app.window.get());
    }

    // Every way the palette changes its plugins (installed, shown again from
    // the store, hidden, uninstalled) returns the inspector to "select an
    // action": the key it showed may belong to that plugin.
    void pluginChangesReturnTheInspectorToSelectAction_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("installed in the palette") << "install";
        QTest::newRow("shown again by the store") << "store show";
        QTest::newRow("hidden in the palette") << "hide";
        QTest::newRow("uninstalled in the palette") << "uninstall";
    }

    void pluginChangesReturnTheInspectorToSelectAction()
    {
        QFETCH(QString, change);
        const QString plugins = Utilities::getCorvalinthPluginsPath();
        const QString name = "com.test.shownagain.sdPlugin";
        QVERIFY(TestEnv::writeFile(
            plugins + "/" + name + "/manifest.json",
            QJsonDocument(QJsonObject{{"Name", "Shown again"},
                                      {"Version", "1.0"},
                                      {"Actions", QJsonArray{QJsonObject{
                                                      {"UUID", "com.test.shownagain.action"},
                                                      {"Name", "Action"}}}}})
                .toJson()));
        ZRActionCanvasLabel *slot =
            m_app.putAction(5, "com.vostrel.corvalinth.system.website", "Website");
        QVERIFY(slot);
        ZRPropertyInspectorWidget *inspector = m_app.window->propertyInspector();
        emit slot->sigShowActionPropertyInspectorWidget(slot);
        QCOMPARE(inspector->displayState(), 2);

        ZRActionTreeWidget *palette = m_app.window->actionPalette();
        if (change == "install")
            emit palette->sigInstallPlugin(name, plugins);
        else if (change == "store show")
            m_app.window->loadPlugin(name, plugins);
        else if (change == "hide")
            palette->requestHidePlugin(name, plugins);
        else
            emit palette->sigUninstallPlugin(name, plugins, false);
        QCOMPARE(inspector->displayState(), 0);
        QCOMPARE(inspector->shownSlot(), nullptr);
    }

    // The palette's and the icon library's removals keep the store cache in
    // step; the library's chosen icon goes to the key shown in the inspector.
    void paletteAndIconLibraryRows()
    {
        const QString device = Utilities::getCurrentDevice();
        const QJsonObject cache{
            {"plugins", QJsonArray{storeEntry("Clicked", "com.test.clicked.sdPlugin", {device}),
                                   storeEntry("Listed", "com.test.listed.sdPlugin", {device})}},
            {"icons", QJsonArray{storeEntry("Pack", "pack.sdIconPack", {device})}},
            {"music", QJsonArray{}},
            {"sounds", QJsonArray{}}};
        QVERIFY(TestEnv::writeFile(storeCacheFile(), QJsonDocument(cache).toJson()));
        const QString plugins = Utilities::getCorvalinthPluginsPath();

        ZRActionTreeWidget *palette = m_app.window->actionPalette();
        emit palette->sigClickUninstallPlugin("com.test.clicked.sdPlugin", plugins);
        QVERIFY(!devicesOf("plugins", "com.test.clicked.sdPlugin").contains(device));
        emit palette->sigUpdateCorvalinthStoreDownloadedData("plugins", "com.test.listed.sdPlugin");
        QVERIFY(!devicesOf("plugins", "com.test.listed.sdPlugin").contains(device));

        m_app.window->showIconLibraryWindow();
        ZRIconLibrary *library = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            library = library ? library : qobject_cast<ZRIconLibrary *>(top);
        QVERIFY(library);
        emit library->sigUninstallIconLibrary("icons", "pack.sdIconPack");
        QVERIFY(!devicesOf("icons", "pack.sdIconPack").contains(device));

        ZRActionCanvasLabel *slot =
            m_app.putAction(6, "com.vostrel.corvalinth.system.website", "Website");
        QVERIFY(slot);
        emit slot->sigShowActionPropertyInspectorWidget(slot);
        const QString before = slot->getImage(0);
        QImage icon(72, 72, QImage::Format_RGB32);
        icon.fill(Qt::darkCyan);
        const QString iconPath =
            QDir::temp().filePath(QStringLiteral("corvalinth-mainwindow-icon-%1.png")
                                      .arg(QCoreApplication::applicationPid()));
        QVERIFY(icon.save(iconPath));
        const auto removeIcon = qScopeGuard([&iconPath] { QFile::remove(iconPath); });
        emit library->sigUpdateActionIcon(iconPath);
        QVERIFY(slot->getImage(0) != before);
        QVERIFY(!slot->getImage(0).isEmpty());
        library->hide();
    }

    // The settings window's boot-logo upload and the canvas's profile upload
    // open their progress dialogs, the profile's with the number of items.
    void uploadDialogRows()
    {
        LogoUploadProgressDisplayDialog *logo = nullptr;
        ProfileUploadProgressDisplayDialog *profile = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            logo = logo ? logo : qobject_cast<LogoUploadProgressDisplayDialog *>(top);
            profile = profile ? profile : qobject_cast<ProfileUploadProgressDisplayDialog *>(top);
        }
        QVERIFY(logo && profile);
        QVERIFY(!logo->isVisible() && !profile->isVisible());
        emit m_app.window->settingWindow()->sigShowUploadProgressDialog();
        QVERIFY(logo->isVisible());
        emit m_app.window->keyCanvas()->sigShowUploadProgressDialog(7);
        QVERIFY(profile->isVisible());
        QCOMPARE(profile->progressBar()->maximum(), 7);
        QCOMPARE(profile->progressBar()->value(), 0);
        logo->hide();
        profile->hide();
    }

    // The title style popup opens at its button (under it, or above it where
    // the screen has no room below), inside the screen's available area, and
    // never over the icon well.
    void titleStylePopupOpensAtItsButton_data()
    {
        QTest::addColumn<bool>("nearTheCorner");
        QTest::newRow("button mid-screen") << false;
        QTest::newRow("button at the bottom right") << true;
    }

    void titleStylePopupOpensAtItsButton()
    {
        QFETCH(bool, nearTheCorner);
        ZRActionCanvasLabel *slot =
            m_app.putAction(7, "com.vostrel.corvalinth.system.website", "Website");
        QVERIFY(slot);
        m_app.window->fitToScreenArea(QRect(0, 0, 1920, 1080));
        m_app.window->resize(m_app.window->minimumSize());
        m_app.window->move(310, 107);
        m_app.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app.window.get()));
        ZRPropertyInspectorWidget *inspector = m_app.window->propertyInspector();
        emit slot->sigShowActionPropertyInspectorWidget(slot);
        auto *button = inspector->findChild<QPushButton *>("titleStyleButton");
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        QTRY_COMPARE(m_app.window->pos(), QPoint(310, 107));
        // The window is moved so that the button stands where the row says.
        const QRect area = button->screen()->availableGeometry();
        const QPoint target = nearTheCorner ? QPoint(area.right() - 60, area.bottom() - 20)
                                            : area.center() - QPoint(0, 120);
        const QPoint shift = target - button->mapToGlobal(QPoint(0, 0));
        m_app.window->move(m_app.window->pos() + shift);
        // (within the few pixels a window frame may add)
        QTRY_VERIFY((button->mapToGlobal(QPoint(0, 0)) - target).manhattanLength() <= 4);

        QTest::mouseClick(button, Qt::LeftButton);
        auto *popup = inspector->findChild<FontStyleWidget *>();
        QVERIFY(popup);
        QTRY_VERIFY(popup->isVisible());
        const QRect placed = popup->frameGeometry();
        const QRect buttonPlace(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY(area.contains(placed));
        const bool roomBelow = buttonPlace.bottom() + placed.height() <= area.bottom();
        QVERIFY(nearTheCorner != roomBelow);
        if (roomBelow)
            QCOMPARE(placed.top(), buttonPlace.bottom() + 1);
        else
            QCOMPARE(placed.bottom() + 1, buttonPlace.top());
        QCOMPARE(placed.left(), std::min(buttonPlace.left(), area.right() + 1 - placed.width()));
        QWidget *well = inspector->getActionPropertyInspectorLabel();
        QVERIFY(!placed.intersects(QRect(well->mapToGlobal(QPoint(0, 0)), well->size())));
        popup->hide();
        inspector->showSelectActionTipsWidget();
    }

    // A scene package whose key picture is an icon around a PNG that declares
    // 1.2 GB of text, imported with the settings window's Import button and
    // its file dialog: the scene is shown, the picture is refused with one log
    // line, and this process's memory does not rise.
    void importedScenePictureRefused()
    {
        const QString source = TestEnv::homePath() + "/hostile-scene";
        const QJsonObject key{{"ActionID", "HOSTILE-KEY-0000"},
                              {"Controller", "Keypad"},
                              {"Name", "Hotkey"},
                              {"Settings", QJsonObject{}},
                              {"State", 0},
                              {"States", QJsonArray{QJsonObject{{"Image", "HOSTILE.ico"}}}},
                              {"UUID", "com.vostrel.corvalinth.system.hotkey"}};
        const QJsonObject manifest{{"Actions", QJsonObject{{"0,0", key}}},
                                   {"DeviceModel", "20GBA9901"},
                                   {"DeviceUUID", "Q3"},
                                   {"Name", "Hostile"},
                                   {"Version", "1.0"}};
        QVERIFY(TestEnv::writeFile(source + "/manifest.json", QJsonDocument(manifest).toJson()));
        QVERIFY(TestEnv::writeFile(source + "/Images/HOSTILE.ico", hostileIcon()));
        const QString package =
            TestEnv::homePath() + "/Hostile." +
            QFileInfo(ZRProfileEditor::suggestedExportFilePath("Hostile")).suffix();
        QProcess zip;
        zip.setWorkingDirectory(source);
        zip.start("python3", {"-c",
                              "import sys, zipfile\n"
                              "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                              "    for name in sys.argv[2:]:\n"
                              "        z.write(name)\n",
                              package, "manifest.json", "Images/HOSTILE.ico"});
        QVERIFY(zip.waitForFinished(60000));
        QCOMPARE(zip.exitCode(), 0);

        static QStringList warnings;
        warnings.clear();
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                if (text.contains("tEXt chunk declares 1224736805 bytes"))
                    warnings << text;
                previous(type, context, text);
            });
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });

        ZRSetting *settings = m_app.window->settingWindow();
        settings->show();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        const QString sceneText = LanguageUtilities::getTranslation("Scene", "场景");
        QToolButton *sceneTab = nullptr;
        for (QToolButton *tab : settings->findChildren<QToolButton *>())
            sceneTab = tab->text() == sceneText ? tab : sceneTab;
        QVERIFY(sceneTab);
        QTest::mouseClick(sceneTab, Qt::LeftButton);
        auto *editor = settings->findChild<ZRProfileEditor *>();
        QVERIFY(editor);
        QTRY_VERIFY(editor->importButton()->isVisible());

        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        // The file dialog the button opens is answered as a user types a path.
        auto *answer = new QTimer(this);
        answer->setInterval(10);
        connect(answer, &QTimer::timeout, this, [answer, package] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            answer->stop();
            answer->deleteLater();
            QVERIFY(FileDialogAnswer::typeAndAccept(dialog, package));
        });
        answer->start();
        QTest::mouseClick(editor->importButton(), Qt::LeftButton);
        const auto shownName = [] {
            return QJsonDocument::fromJson(
                       TestEnv::readFile(ZRProfileManager::getCurrentMainZRProfilePath() +
                                         "/manifest.json"))
                .object()
                .value("Name")
                .toString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownName(), QStringLiteral("Hostile"), 60000);
        const auto hostileKey = [this]() -> ZRActionCanvasLabel * {
            for (ZRActionCanvasLabel *slot :
                 m_app.window->keyCanvas()->getCurrentDisplayActionCanvasLabel()) {
                if (slot->getImage(0) == QLatin1String("HOSTILE.ico"))
                    return slot;
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(hostileKey(), 30000);
        // Drawn again, as any change of the key does: read no more than once.
        hostileKey()->updateThisPixmap();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        QVERIFY2(after.ru_maxrss - before.ru_maxrss < 256 * 1024,
                 qPrintable(QStringLiteral("peak memory grew by %1 kB")
                                .arg(after.ru_maxrss - before.ru_maxrss)));
        QTRY_COMPARE_WITH_TIMEOUT(warnings.size(), 1, 30000);
        QVERIFY2(warnings.constFirst().contains("the PNG of its icon entry 1"),
                 qPrintable(warnings.constFirst()));
        settings->hide();
    }

    // Ends last: the window's destruction releases every manager, and none is
    // made anew while the panels go.
    void destructionReleasesManagers()
    {
        QPointer<UsbManager> usbManager = usb();
        m_app.window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!usbManager);
        QCOMPARE(disconnectCommands(*m_app.pad) > 0, true);
    }
};

CORVALINTH_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
