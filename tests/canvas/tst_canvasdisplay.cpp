#include "canvasfixture.h"

#include "zractioncanvas/zrsecondaryscreenwidget.h"
#include "zrprofilewidgets/zrpages.h"

#include <QEventLoop>
#include <QRadioButton>
#include <QSignalSpy>

// What the canvas sends the pad and how it decodes the pad's key events: the
// redraw per model, the display modes of the animated-display models, folders,
// back keys and pages, and the key decoding per model family.
class TestCanvasDisplay : public QObject
{
    Q_OBJECT

    CanvasFixture f;
    std::unique_ptr<ZRActionCanvasWidget> canvas;

    // The mode buttons in their order: screensaver, keystroke, animated display.
    QRadioButton *modeButton(int index)
    {
        const QList<QRadioButton *> buttons = canvas->findChildren<QRadioButton *>();
        return index < buttons.size() ? buttons.at(index) : nullptr;
    }

    // The log lines the canvas emitted while `work` ran.
    QStringList logOf(const std::function<void()> &work)
    {
        QSignalSpy spy(canvas.get(), &ZRActionCanvasWidget::sigPrintLog);
        work();
        QStringList lines;
        for (const QList<QVariant> &args : std::as_const(spy))
            lines << args.value(0).toString();
        return lines;
    }

    // A model shown with its pad open and one action on each given position.
    void showModel(const QString &model, const QStringList &positions = {})
    {
        f.showNewProfile(model);
        QJsonObject actions;
        int n = 0;
        for (const QString &position : positions) {
            ++n;
            actions.insert(position, CanvasFixture::action("com.tests.key", QString("ID%1").arg(n),
                                                           QString("T%1").arg(n)));
        }
        if (!actions.isEmpty())
            CanvasFixture::putActions(actions);
        QVERIFY(f.openPad(model));
        if (ZRCanvasLayoutModels::animated(model))
            canvas->showWithModeWidget();
        else
            canvas->showWithoutModeWidget();
        std::ignore = f.padTags();
        f.pad->clearRecords();
    }

    struct ZRCanvasLayoutModels
    {
        static bool animated(const QString &model)
        {
            return model == QLatin1String("W4") || model == QLatin1String("Corvalinth[J05]") ||
                   model == QLatin1String("Corvalinth[J07]");
        }
    };

    // Runs `first`. When the canvas logs `line` for the first time meanwhile,
    // `second` is posted and a nested event loop runs until it has been
    // delivered: as when an action waits in a dialog and the user (or the pad)
    // asks for more. `nested` is called inside, after the loop.
    void withNestedRequest(const QString &line, const std::function<void()> &first,
                           const std::function<void()> &second,
                           const std::function<void()> &nested = {})
    {
        bool done = false;
        QObject context;
        connect(canvas.get(), &ZRActionCanvasWidget::sigPrintLog, &context,
                [&](const QString &logged) {
                    if (done || !logged.contains(line))
                        return;
                    done = true;
                    QEventLoop loop;
                    QMetaObject::invokeMethod(canvas.get(), second, Qt::QueuedConnection);
                    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
                    loop.exec();
                    if (nested)
                        nested();
                });
        first();
        QVERIFY(done);
    }

private slots:
    void initTestCase()
    {
        f.setUp();
        canvas = std::make_unique<ZRActionCanvasWidget>();
    }

    void cleanupTestCase()
    {
        canvas.reset();
        f.tearDown();
    }

    void redraw_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("positions");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<int>("mirrored");
        QTest::newRow("K15S empty: no refresh")
            << "Corvalinth[K15S]" << QStringList{} << QStringList{"CLE"} << 18;
        QTest::newRow("Q3 empty: refresh always")
            << "Q3" << QStringList{} << QStringList{"CLE", "STP"} << 15;
        QTest::newRow("K15 one key")
            << "Corvalinth[K15]" << QStringList{"0,0"} << QStringList{"CLE", "BAT", "STP"} << 15;
        QTest::newRow("K19A two keys") << "Corvalinth[K19A]" << QStringList{"0,0", "2,1"}
                                       << QStringList{"CLE", "BAT", "BAT", "STP"} << 6;
    }

    // The pad gets the clear-all command, the images of the keys with actions
    // and the refresh command by the model's rule; every slot is mirrored.
    void redraw()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, positions);
        QFETCH(QStringList, tags);
        QFETCH(int, mirrored);
        showModel(model, positions);
        QSignalSpy mirror(canvas.get(), &ZRActionCanvasWidget::sigSendImageData);
        canvas->refreshDisplay();
        QCOMPARE(f.padTags(), tags);
        QCOMPARE(mirror.size(), mirrored);
        int withImage = 0;
        for (const QList<QVariant> &args : std::as_const(mirror)) {
            const bool hasID = !args.value(0).toString().isEmpty();
            QCOMPARE(args.value(3).toByteArray().startsWith("data:image/jpg;base64,"), hasID);
            withImage += hasID ? 1 : 0;
        }
        QCOMPARE(withImage, positions.size());
    }

    // On the secondary-screen model a screen page is redrawn without the
    // clear-all and refresh commands; key 50 brings back the key page and
    // the main profile, key 49 twice reuses the page's sub-profile.
    void secondaryScreen()
    {
        showModel("BENO");
        const QString mainName = ZRProfileManager::getCurrentMainZRProfileName();
        canvas->handleKeyEvents(49, 1);
        QCOMPARE(canvas->secondaryScreenWidget()->getCurrentDisplayPage(), 1);
        ZRProfileManager *profiles = ZRProfileManager::instance();
        QCOMPARE(profiles->getCurrentZRProfileName(), QString("SecondaryScreenPage1.sdProfile"));
        const QString pagePath = profiles->getCurrentZRProfilePath();
        QVERIFY(QFileInfo(pagePath).isDir());
        f.pad->clearRecords();
        canvas->refreshDisplay();
        const QStringList tags = f.padTags();
        QVERIFY2(!tags.contains("CLE") && !tags.contains("STP"), qPrintable(tags.join(' ')));
        QCOMPARE(canvas->getCurrentDisplayActionCanvasLabel().size(), 4);

        canvas->handleKeyEvents(50, 1);
        QCOMPARE(canvas->secondaryScreenWidget()->getCurrentDisplayPage(), 0);
        QCOMPARE(profiles->getCurrentZRProfileName(), mainName);
        QCOMPARE(canvas->getCurrentDisplayActionCanvasLabel().size(), 15);

        canvas->handleKeyEvents(49, 1);
        QCOMPARE(profiles->getCurrentZRProfilePath(), pagePath);
        canvas->handleKeyEvents(50, 1);
    }

    void keyDecoding_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("log");
        const auto pressed = [](int key) {
            return QStringList{QStringLiteral("按键%1被按下，对应的动作UUID:''").arg(key)};
        };
        QTest::newRow("K15 key 1") << "Corvalinth[K15]" << 1 << 1 << pressed(1);
        QTest::newRow("K15V2 key 1 renumbered") << "Corvalinth[K15V2]" << 1 << 2 << pressed(11);
        QTest::newRow("K15 key 16 ignored") << "Corvalinth[K15]" << 16 << 1 << QStringList{};
        QTest::newRow("K15S information key") << "Corvalinth[K15S]" << 18 << 1 << pressed(18);
        QTest::newRow("K19 key 15") << "Corvalinth[K19]" << 15 << 1 << pressed(15);
        QTest::newRow("K19 key 49 ignored") << "Corvalinth[K19]" << 49 << 1 << QStringList{};
        QTest::newRow("K19A key 6") << "Corvalinth[K19A]" << 6 << 1 << pressed(6);
        QTest::newRow("K19A key 7 ignored") << "Corvalinth[K19A]" << 7 << 1 << QStringList{};
        QTest::newRow("J07 key 12") << "Corvalinth[J07]" << 12 << 1 << pressed(12);
        QTest::newRow("K15M key 1") << "Corvalinth[K15M]" << 1 << 1 << pressed(1);
        QTest::newRow("K15M knob J7 up")
            << "Corvalinth[K15M]" << 65 << 0 << QStringList{"J7旋钮加"};
        QTest::newRow("K15M knob J7 down")
            << "Corvalinth[K15M]" << 64 << 0 << QStringList{"J7旋钮减"};
        QTest::newRow("K15M knob J5 press")
            << "Corvalinth[K15M]" << 51 << 0 << QStringList{"J5旋钮被按下"};
        QTest::newRow("K15M function key 1")
            << "Corvalinth[K15M]" << 32 << 0 << QStringList{"第一个按键被按下"};
        QTest::newRow("K15M reserved")
            << "Corvalinth[K15M]" << 37 << 0 << QStringList{"预留按键被按下"};
        QTest::newRow("K15M out of range") << "Corvalinth[K15M]" << 146 << 0 << QStringList{};
    }

    // Which slot a reported key reaches on each family (the log names the key
    // number used to find the slot), and the canvas's own keys.
    void keyDecoding()
    {
        QFETCH(QString, model);
        QFETCH(int, key);
        QFETCH(int, code);
        QFETCH(QStringList, log);
        showModel(model);
        QCOMPARE(logOf([&] { canvas->handleKeyEvents(key, code); }), log);
    }

    // Q3 reports press and release apart: the held look reaches the pad with
    // the press, the normal look with the release; another code is a whole
    // press.
    void pressAndRelease()
    {
        showModel("Q3", {"2,0"});
        ZRActionCanvasLabel *slot = CanvasFixture::slotOfKey(canvas.get(), 3);
        QVERIFY(slot && slot->haveAction());
        canvas->handleKeyEvents(ZRActionCanvasWidget::mapToSoftwareLocation("Q3", 3), 1);
        QVERIFY(slot->keyIsDown());
        QCOMPARE(f.padTags(), (QStringList{"BAT", "STP"}));
        f.pad->clearRecords();
        canvas->handleKeyEvents(ZRActionCanvasWidget::mapToSoftwareLocation("Q3", 3), 0);
        QVERIFY(!slot->keyIsDown());
        QCOMPARE(f.padTags(), (QStringList{"BAT", "STP"}));
    }

    // An event while the pad sleeps only wakes it.
    void wakeFirst()
    {
        showModel("Corvalinth[K15]");
        UsbManager::instance()->sendScreenOffPack();
        QVERIFY(UsbManager::instance()->isDeviceSleeping());
        f.pad->clearRecords();
        QCOMPARE(logOf([&] { canvas->handleKeyEvents(1, 1); }), QStringList{});
        QVERIFY(!UsbManager::instance()->isDeviceSleeping());
        QVERIFY(f.padTags().contains("DIS"));
        f.pad->clearRecords();
        QCOMPARE(logOf([&] { canvas->handleKeyEvents(1, 1); }).size(), 1);
        QVERIFY(!f.padTags().contains("DIS"));
    }

    // The pad's own mode keys switch the canvas without a mode command back;
    // the next switch made in the application sends its command.
    void padModeKeys()
    {
        showModel("W4");
        QCOMPARE(canvas->getDisplayMode(), int(ZRActionCanvasWidget::KeystrokeDisplay));
        canvas->handleKeyEvents(50, 1); // keystroke mode shown already
        QCOMPARE(f.padTags(), QStringList{});

        canvas->handleKeyEvents(49, 1);
        QCOMPARE(canvas->getDisplayMode(), int(ZRActionCanvasWidget::ScreensaverDisplay));
        QVERIFY(!canvas->isKeyPageShown());
        QVERIFY(!f.padTags().contains("MOD"));

        QRadioButton *keystroke = modeButton(1);
        QVERIFY(keystroke);
        keystroke->setChecked(true);
        QCOMPARE(canvas->getDisplayMode(), int(ZRActionCanvasWidget::KeystrokeDisplay));
        const QStringList tags = f.padTags();
        QVERIFY2(tags.contains("MOD") && tags.indexOf("MOD") < tags.indexOf("CLE"),
                 qPrintable(tags.join(' ')));

        // A click on the mode already shown does nothing.
        f.pad->clearRecords();
        keystroke->setChecked(true);
        QCOMPARE(f.padTags(), QStringList{});
    }

    // The screensaver panel names the model's picture size; going back to the
    // key page from a redraw request sends the keystroke command first.
    void screensaverMode()
    {
        showModel("W4");
        QRadioButton *screensaver = modeButton(0);
        QVERIFY(screensaver);
        screensaver->setChecked(true);
        bool found = false;
        for (QLabel *label : canvas->findChildren<QLabel *>())
            found = found || label->text().contains("480*320");
        QVERIFY(found);
        f.pad->clearRecords();
        canvas->displayCurrentScreen();
        QCOMPARE(canvas->getDisplayMode(), int(ZRActionCanvasWidget::KeystrokeDisplay));
        const QStringList tags = f.padTags();
        QVERIFY2(tags.startsWith("MOD") && tags.contains("CLE"), qPrintable(tags.join(' ')));
        f.pad->clearRecords();
        canvas->displayCurrentScreen();
        QVERIFY(!f.padTags().contains("MOD"));
    }

    // A folder key opens its folder, the back key returns; a folder name that
    // is not a plain sub-profile name is refused and the slots stay.
    void foldersAndBack()
    {
        showModel("Corvalinth[K15]", {"0,0"});
        ZRProfileManager *profiles = ZRProfileManager::instance();
        const QString mainName = profiles->getCurrentZRProfileName();
        const ProfileData folder = profiles->createFolderActionProfile("Corvalinth[K15]", mainName);
        QVERIFY(!folder.FolderName.isEmpty());
        ActionData open;
        open.UUID = "com.vostrel.corvalinth.profile.openchild";
        open.Settings = QJsonObject{{"ProfileUUID", folder.FolderName}};
        CanvasFixture::putActions(
            {{"1,0",
              QJsonObject{{"UUID", open.UUID}, {"ActionID", "F1"}, {"Settings", open.Settings}}}});
        canvas->setActionCanvasLabelData(
            "Corvalinth[K15]",
            profiles->getProfileData(mainName, profiles->getCurrentZRProfilePath()));

        for (const QString &bad : {QString("../%1").arg(mainName), QString("..")}) {
            ActionData escape = open;
            escape.Settings = QJsonObject{{"ProfileUUID", bad}};
            canvas->displayChildWidget(escape);
            QCOMPARE(profiles->getCurrentZRProfileName(), mainName);
            QVERIFY(CanvasFixture::slotOfKey(canvas.get(), 1)->haveAction());
        }

        f.pad->clearRecords();
        canvas->displayChildWidget(open);
        QCOMPARE(profiles->getCurrentZRProfileName(), folder.FolderName);
        QVERIFY(CanvasFixture::slotOfKey(canvas.get(), 2)->getActionUUID() != open.UUID);
        const QStringList folderTags = f.padTags();
        QVERIFY2(folderTags.contains("CLE"), qPrintable(folderTags.join(" ")));

        ActionData back;
        back.UUID = "com.vostrel.corvalinth.profile.backtoparent";
        canvas->displayParentWidget(back);
        QCOMPARE(profiles->getCurrentZRProfileName(), mainName);
        QVERIFY(CanvasFixture::slotOfKey(canvas.get(), 1)->haveAction());

        // The main profile has no parent: going back again changes nothing.
        const QString mainPath = profiles->getCurrentZRProfilePath();
        canvas->displayParentWidget(back);
        QCOMPARE(profiles->getCurrentZRProfileName(), mainName);
        QCOMPARE(profiles->getCurrentZRProfilePath(), mainPath);
        QVERIFY(CanvasFixture::slotOfKey(canvas.get(), 1)->haveAction());
    }

    // A pad key event that arrives while an earlier key's action waits in a
    // nested event loop is handled once that action has finished, in order.
    void keyEventDuringANestedLoopWaits()
    {
        showModel("Corvalinth[K15]", {"0,0", "1,0"});
        QStringList pressed;
        QObject context;
        connect(canvas.get(), &ZRActionCanvasWidget::sigPrintLog, &context,
                [&pressed](const QString &line) {
                    if (line.startsWith(QStringLiteral("按键")))
                        pressed << line;
                });
        int pressedWhileNested = -1;
        withNestedRequest(
            QStringLiteral("按键"), [&] { canvas->handleKeyEvents(1, 1); },
            [&] { canvas->handleKeyEvents(2, 1); },
            [&] { pressedWhileNested = int(pressed.size()); });
        QCOMPARE(pressedWhileNested, 1);
        QCOMPARE(pressed.size(), 2);
        QCOMPARE(pressed.at(1), logOf([&] { canvas->handleKeyEvents(2, 1); }).value(0));
    }

    // A folder, back, page or layout request that comes in through a nested
    // event loop while another one holds its lock runs on a later turn.
    void requestsDuringANestedLoopAreDeferred()
    {
        showModel("Corvalinth[K15]", {"0,0"});
        ZRProfileManager *profiles = ZRProfileManager::instance();
        const QString mainName = profiles->getCurrentZRProfileName();
        const ProfileData folder = profiles->createFolderActionProfile("Corvalinth[K15]", mainName);
        QVERIFY(!folder.FolderName.isEmpty());
        ActionData open;
        open.UUID = "com.vostrel.corvalinth.profile.openchild";
        open.Settings = QJsonObject{{"ProfileUUID", folder.FolderName}};
        CanvasFixture::putActions(
            {{"1,0",
              QJsonObject{{"UUID", open.UUID}, {"ActionID", "F1"}, {"Settings", open.Settings}}}});
        canvas->setActionCanvasLabelData(
            "Corvalinth[K15]",
            profiles->getProfileData(mainName, profiles->getCurrentZRProfilePath()));
        ActionData back;
        back.UUID = "com.vostrel.corvalinth.profile.backtoparent";
        QString shownWhileNested;
        withNestedRequest(
            QStringLiteral("displayCurrentScreen"), [&] { canvas->displayChildWidget(open); },
            [&] { canvas->displayParentWidget(back); },
            [&] { shownWhileNested = profiles->getCurrentZRProfileName(); });
        QCOMPARE(shownWhileNested, folder.FolderName);
        QTRY_COMPARE_WITH_TIMEOUT(profiles->getCurrentZRProfileName(), mainName, 10000);

        // The page bar: a page asked for while another page is being bound.
        showModel("Corvalinth[K19A]", {"0,0"});
        const QString pagesMain = ZRProfileManager::getCurrentMainZRProfileName();
        QString pageWhileNested;
        withNestedRequest(
            QStringLiteral("displayCurrentScreen"), [&] { canvas->handleKeyEvents(20, 0); },
            [&] { canvas->onPageChanged(pagesMain); },
            [&] { pageWhileNested = profiles->getCurrentZRProfileName(); });
        QVERIFY(pageWhileNested != pagesMain);
        QTRY_COMPARE_WITH_TIMEOUT(profiles->getCurrentZRProfileName(), pagesMain, 10000);
        QVERIFY(CanvasFixture::slotOfKey(canvas.get(), 1)->haveAction());

        // A layout asked for while one runs: the slots are laid out twice.
        int layouts = 0;
        QObject context;
        connect(canvas.get(), &ZRActionCanvasWidget::sigPrintLog, &context,
                [&layouts](const QString &line) {
                    layouts += line == QLatin1String("displayCurrentScreen");
                });
        canvas->showWithoutModeWidget();
        QCoreApplication::processEvents();
        const int once = layouts;
        QVERIFY(once > 0);
        layouts = 0;
        withNestedRequest(
            QStringLiteral("displayCurrentScreen"), [&] { canvas->showWithoutModeWidget(); },
            [&] { canvas->showWithoutModeWidget(); });
        QTRY_COMPARE_WITH_TIMEOUT(layouts, 2 * once, 10000);
        QCoreApplication::processEvents();
        QCOMPARE(layouts, 2 * once);
    }

    // The switching requests of every slot reach the canvas's own signals.
    void slotsRelayProfileSwitches()
    {
        const QList<ZRActionCanvasLabel *> keySlots = canvas->findChildren<ZRActionCanvasLabel *>();
        QVERIFY(!keySlots.isEmpty());
        QSignalSpy toDefault(canvas.get(), &ZRActionCanvasWidget::sigSwitchToDefaultProfile);
        QSignalSpy toPrevious(canvas.get(), &ZRActionCanvasWidget::sigSwitchToPreviousProfile);
        QSignalSpy toNext(canvas.get(), &ZRActionCanvasWidget::sigSwitchToNextProfile);
        for (ZRActionCanvasLabel *slot : keySlots) {
            emit slot->sigSwitchToDefaultProfile();
            emit slot->sigSwitchToPreviousProfile();
            emit slot->sigSwitchToNextProfile();
        }
        QCOMPARE(toDefault.count(), keySlots.size());
        QCOMPARE(toPrevious.count(), keySlots.size());
        QCOMPARE(toNext.count(), keySlots.size());
    }

    // The page bar's pages bind their sub-profiles; the main profile's own
    // name binds the main profile; the K19A page keys turn the pages.
    void pages()
    {
        showModel("Corvalinth[K19A]", {"0,0"});
        ZRProfileManager *profiles = ZRProfileManager::instance();
        const QString mainName = ZRProfileManager::getCurrentMainZRProfileName();
        QCOMPARE(canvas->pages()->currentPageID(), mainName);
        QVERIFY(CanvasFixture::slotOfKey(canvas.get(), 1)->haveAction());

        canvas->handleKeyEvents(20, 0);
        QVERIFY(canvas->pages()->currentPageID() != mainName);
        QCOMPARE(profiles->getCurrentZRProfileName(), canvas->pages()->currentPageID());
        QVERIFY(!CanvasFixture::slotOfKey(canvas.get(), 1)->haveAction());

        canvas->handleKeyEvents(21, 0);
        QCOMPARE(profiles->getCurrentZRProfileName(), mainName);
        QVERIFY(CanvasFixture::slotOfKey(canvas.get(), 1)->haveAction());

        canvas->onPageChanged("..");
        QCOMPARE(profiles->getCurrentZRProfileName(), mainName);
    }
};

CORVALINTH_TEST_MAIN(TestCanvasDisplay)
#include "tst_canvasdisplay.moc"
