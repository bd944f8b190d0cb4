/*
 * Compares the slots the canvas lists for each model with tables of expected key numbers,
 * positions, controllers and widths, then binds profiles to those slots and sends mouse events to
 * them. The static mapping functions are checked against the same tables and against a
 * documentation page with its default profile. One canvas serves all tests and keeps its state
 * between them, so a test that looks at a model's slots switches to that model first.
 */
#include "canvasfixture.h"
#include <QJsonObject>
#include <QJsonDocument>
#include <QRegularExpression>

// The slot list, key numbers, position texts, controllers and sizes the canvas
// gives each model, and binding a profile's actions to them.
class TestCanvasLayout : public QObject
{
    Q_OBJECT

    CanvasFixture f;
    std::unique_ptr<ZRActionCanvasWidget> canvas;

private slots:
    void initTestCase()
    {
        f.setUp();
        // Created after the fixture is set up, and destroyed in cleanupTestCase before the fixture
        // is torn down.
        canvas = std::make_unique<ZRActionCanvasWidget>();
    }

    void cleanupTestCase()
    {
        canvas.reset();
        f.tearDown();
    }

    void slotMap_data()
    {
        // Column names and types must match the QFETCH calls in slotMap. The entry at index i of
        // "keys" is the key number of the slot at index i, and positions read "column,row".
        QTest::addColumn<QString>("model");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QStringList>("positions");   // of the first, second and last slot
        QTest::addColumn<QStringList>("controllers"); // of the same three
        QTest::addColumn<int>("size");

        QTest::newRow("K15") << "Corvalinth[K15]"
                             << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}
                             << QStringList{"0,0", "1,0", "4,2"}
                             << QStringList{"Keypad", "Keypad", "Keypad"} << 76;
        // The top and bottom rows trade numbers. Index 0 has key 11 at "0,2", since 2 * 5 + 0 + 1
        // = 11, and index 14 has key 5 at "4,0", since 0 * 5 + 4 + 1 = 5.
        QTest::newRow("Q3 renumbered")
            << "Q3" << QList<int>{11, 12, 13, 14, 15, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5}
            << QStringList{"0,2", "1,2", "4,0"} << QStringList{"Keypad", "Keypad", "Keypad"} << 76;
        // The key number is still row * 5 + column + 1, but the list runs through positions column
        // by column from the right: "4,0" gives 5, "4,1" gives 10 and the last, "0,2", gives 11.
        QTest::newRow("ZM42 turned")
            << "ZM42" << QList<int>{5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11}
            << QStringList{"4,0", "4,1", "0,2"} << QStringList{"Keypad", "Keypad", "Keypad"} << 64;
        // Three columns and five rows, so the last position "2,4" gives 4 * 3 + 2 + 1 = 15.
        QTest::newRow("K19 by rows")
            << "Corvalinth[K19]" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}
            << QStringList{"0,0", "1,0", "2,4"} << QStringList{"Keypad", "Keypad", "Keypad"} << 64;
        // Same three-column numbering as K19 but listed backwards: "2,4" is key 15, "1,4" is key
        // 14 and "0,0" is key 1.
        QTest::newRow("VXK620 reversed")
            << "VXK620" << QList<int>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}
            << QStringList{"2,4", "1,4", "0,0"} << QStringList{"Keypad", "Keypad", "Keypad"} << 64;
        QTest::newRow("K19A six keys")
            << "Corvalinth[K19A]" << QList<int>{1, 2, 3, 4, 5, 6}
            << QStringList{"0,0", "1,0", "2,1"} << QStringList{"Keypad", "Keypad", "Keypad"} << 76;
        // The first fifteen slots are not in reading order: index 0 is key 13 at "2,2" and index 1
        // is key 10 at "4,1". Keys 16 to 18 close the list, and the last of them is an
        // "Information" slot rather than a key.
        QTest::newRow("K15S information column")
            << "Corvalinth[K15S]"
            << QList<int>{13, 10, 7, 4, 1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3, 16, 17, 18}
            << QStringList{"2,2", "4,1", "5,2"} << QStringList{"Keypad", "Keypad", "Information"}
            << 64;
        // Twelve slots with keys 1 to 12 come first, then six numbered downwards from 18 to 13,
        // the last of which is a knob.
        QTest::newRow("K15M knobs")
            << "Corvalinth[K15M]"
            << QList<int>{3, 6, 9, 12, 2, 5, 8, 11, 1, 4, 7, 10, 18, 17, 16, 15, 14, 13}
            << QStringList{"2,0", "0,1", "2,2"} << QStringList{"Keypad", "Keypad", "Knob"} << 64;
        QTest::newRow("W4 animated display")
            << "W4" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}
            << QStringList{"0,0", "1,0", "3,2"} << QStringList{"Keypad", "Keypad", "Keypad"} << 76;
        // Positions are in reading order while key numbers climb each column from the bottom:
        // "0,0" is key 3, "1,0" is key 6 and "4,2" is key 13.
        QTest::newRow("BENO key page")
            << "BENO" << QList<int>{3, 6, 9, 12, 15, 2, 5, 8, 11, 14, 1, 4, 7, 10, 13}
            << QStringList{"0,0", "1,0", "4,2"} << QStringList{"Keypad", "Keypad", "Keypad"} << 76;
        // The size is not compared for this row, because slotMap returns before it when the list
        // is empty.
        QTest::newRow("K18 shows nothing")
            << "Corvalinth[K18]" << QList<int>{} << QStringList{} << QStringList{} << 0;
    }

    // The slot list of each model after binding its (empty) profile; an empty
    // model text means the current device model.
    void slotMap()
    {
        QFETCH(QString, model);
        QFETCH(QList<int>, keys);
        QFETCH(QStringList, positions);
        QFETCH(QStringList, controllers);
        QFETCH(int, size);

        // Either branch must make the model the current device, since the list for an empty model
        // text is compared with the list for the named model below.
        if (model != QLatin1String("Corvalinth[K18]"))
            f.showNewProfile(model);
        else
            Utilities::saveCurrentDevice(model);
        canvas->setActionCanvasLabelData(model, ProfileData());
        const QList<ZRActionCanvasLabel *> list = canvas->getCurrentDisplayActionCanvasLabel("");
        // The lists hold pointers, so this demands the very same slot objects in the same order,
        // not merely equal ones.
        QCOMPARE(list, canvas->getCurrentDisplayActionCanvasLabel(model));
        QList<int> numbers;
        for (ZRActionCanvasLabel *slot : list)
            numbers << slot->getLocation();
        QCOMPARE(numbers, keys);
        // The static mapping takes an index from 0 and must agree with the number each slot
        // reports for itself.
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(ZRActionCanvasWidget::mapToDeviceLocation(model, i), keys.at(i));
        if (list.isEmpty())
            return;
        // The shortest non-empty row has six keys, so the first, second and last slots are three
        // different ones.
        const QList<ZRActionCanvasLabel *> three = {list.at(0), list.at(1), list.last()};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(three.at(i)->getActionData().Coordinates, positions.at(i));
            QCOMPARE(three.at(i)->getController(), controllers.at(i));
            QCOMPARE(three.at(i)->width(), size);
        }
    }

    // docs/pad-simulator.md draws the Q3's key numbers as the window shows
    // them and names the folder key of "Favorite Web": both as the canvas
    // reads a reported key number.
    void simulatorPageMatchesTheCanvas()
    {
        const QString model = QStringLiteral("Q3");
        const QString page = QString::fromUtf8(
            TestEnv::readFile(TestEnv::sourceDir() + QStringLiteral("/docs/pad-simulator.md")));
        // The window position a reported key lands on: the slot whose key
        // number is the one the canvas reads the report as.
        const auto indexOfKey = [&model](int key) {
            // Key 1 is read as 11, and index 0 has key number 11, so key 1 lands on the top left
            // position.
            const int location = ZRActionCanvasWidget::mapToSoftwareLocation(model, key);
            for (int index = 0; index < 15; ++index) {
                if (ZRActionCanvasWidget::mapToDeviceLocation(model, index) == location)
                    return index;
            }
            // No position is negative, so an unknown key fails the comparison below.
            return -1;
        };

        // Excluding backticks between the sentence and the fence ties the match to the first code
        // block after it. That block must hold exactly three lines of digits and spaces.
        const QRegularExpression grid(
            QStringLiteral("On a \"Q3\" the keys are numbered[^`]*```\n((?:[ \\d]+\n){3})```"));
        const QRegularExpressionMatch drawn = grid.match(page);
        QVERIFY2(drawn.hasMatch(), "the page draws no Q3 layout");
        // The capture ends with a line break, and skipping empty parts keeps that from counting as
        // a fourth row.
        const QStringList rows = drawn.captured(1).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 3);
        for (int row = 0; row < 3; ++row) {
            // Skipping empty parts lets the page pad single digits with extra spaces to line up
            // the columns.
            const QStringList keys = rows.at(row).split(' ', Qt::SkipEmptyParts);
            QCOMPARE(keys.size(), 5);
            // Positions count in reading order, so row 1, column 2 must be index 7.
            for (int column = 0; column < 5; ++column)
                QCOMPARE(indexOfKey(keys.at(column).toInt()), row * 5 + column);
        }

        // The folder key named on the page is the key of the folder action
        // of the model's "Favorite Web".
        const QRegularExpressionMatch named =
            QRegularExpression(QStringLiteral("folder key of\\s+\"Favorite Web\" \\(key (\\d+)\\)"))
                .match(page);
        // Without a match the captured text would be empty and toInt would turn it into key 0.
        QVERIFY2(named.hasMatch(), "the page names no folder key");
        const QString profiles =
            TestEnv::sourceDir() +
            QStringLiteral("/defaultprofiles/Q3/en/Favorite Web/manifest.json");
        // Text that is not valid JSON gives an empty object here, so no folder action is found and
        // the check after the loop fails.
        const QJsonObject actions = QJsonDocument::fromJson(TestEnv::readFile(profiles))
                                        .object()
                                        .value("Actions")
                                        .toObject();
        QString folderCoordinates;
        // Coordinates are the keys of this object, so the action is searched by its value. If
        // several folder actions existed, the last one visited would be kept.
        for (auto it = actions.begin(); it != actions.end(); ++it) {
            if (it.value().toObject().value("UUID").toString() ==
                QLatin1String("com.vostrel.corvalinth.profile.openchild"))
                folderCoordinates = it.key();
        }
        QVERIFY(!folderCoordinates.isEmpty());
        // The text is "column,row", so "3,1" would pass 3 and then 1.
        const int location = ZRActionCanvasLabel::locationOnModel(
            model, folderCoordinates.section(',', 0, 0).toInt(),
            folderCoordinates.section(',', 1, 1).toInt());
        // The page names the key as the pad reports it, so it is converted before being compared
        // with the slot's own number.
        QCOMPARE(ZRActionCanvasWidget::mapToSoftwareLocation(model, named.captured(1).toInt()),
                 location);
    }

    void keyNumbersPastTables()
    {
        // The table has fifteen entries, indexes 0 to 14. Index 15 lies past it and gives index +
        // 1.
        QCOMPARE(ZRActionCanvasWidget::mapToDeviceLocation("VXK620", 15), 16);
        // Index 17 is the last entry of this model's table and still gives 13; index 18 is past it
        // and falls back to 19.
        QCOMPARE(ZRActionCanvasWidget::mapToDeviceLocation("Corvalinth[K15M]", 17), 13);
        QCOMPARE(ZRActionCanvasWidget::mapToDeviceLocation("Corvalinth[K15M]", 18), 19);
        // Reported keys are renumbered only where the model has a table for it: on the Q3 key 1
        // becomes 11, but key 16 is outside the fifteen keys and stays. The K15S keeps 7 although
        // its slot list is reordered.
        QCOMPARE(ZRActionCanvasWidget::mapToSoftwareLocation("Q3", 1), 11);
        QCOMPARE(ZRActionCanvasWidget::mapToSoftwareLocation("Q3", 16), 16);
        QCOMPARE(ZRActionCanvasWidget::mapToSoftwareLocation("Corvalinth[K15S]", 7), 7);
        // The renumbering is its own inverse.
        for (int key = 1; key <= 15; ++key)
            QCOMPARE(ZRActionCanvasWidget::mapToSoftwareLocation(
                         "Q3", ZRActionCanvasWidget::mapToSoftwareLocation("Q3", key)),
                     key);
    }

    // Actions on positions of no slot stay unbound; a brightness knob shows
    // the pad's brightness, a brightness key does not.
    void bindingAProfile()
    {
        f.showNewProfile("Corvalinth[K15M]");
        QJsonObject first = CanvasFixture::action("com.tests.first", "A1", "first");
        QJsonObject brightness =
            CanvasFixture::action("com.vostrel.corvalinth.device.brightness", "B1");
        QJsonObject keyBrightness =
            CanvasFixture::action("com.vostrel.corvalinth.device.brightness", "B2");
        QJsonObject nowhere = CanvasFixture::action("com.tests.nowhere", "N1");
        // Position "5,2" is a knob on this model and "1,0" a key, so the same brightness action is
        // tried on both kinds. No slot has "9,9".
        CanvasFixture::putActions(
            {{"0,0", first}, {"5,2", brightness}, {"1,0", keyBrightness}, {"9,9", nowhere}});
        ZRProfileManager *profiles = ZRProfileManager::instance();
        // Fetched again by name and path after the actions were put, so the record bound below
        // contains them.
        const ProfileData profile = profiles->getProfileData(profiles->getCurrentZRProfileName(),
                                                             profiles->getCurrentZRProfilePath());
        canvas->setActionCanvasLabelData("Corvalinth[K15M]", profile);
        const QList<ZRActionCanvasLabel *> list = canvas->getCurrentDisplayActionCanvasLabel();
        // The action at "9,9" adds no slot: the count is that of the model's table.
        QCOMPARE(list.size(), 18);
        // Slots are looked up by coordinates because this model's list is not in reading order;
        // its index 0 is "2,0".
        ZRActionCanvasLabel *keyOne = nullptr;
        ZRActionCanvasLabel *knob = nullptr;
        ZRActionCanvasLabel *keyTwo = nullptr;
        for (ZRActionCanvasLabel *slot : list) {
            if (slot->getActionData().Coordinates == QLatin1String("0,0"))
                keyOne = slot;
            if (slot->getActionData().Coordinates == QLatin1String("5,2"))
                knob = slot;
            if (slot->getActionData().Coordinates == QLatin1String("1,0"))
                keyTwo = slot;
        }
        QVERIFY(keyOne && keyTwo);
        QCOMPARE(keyOne->getActionUUID(), QString("com.tests.first"));
        // A brightness action on a key keeps its own title.
        QCOMPARE(keyTwo->getTmpDisplayString(), QString());
        // Shows that the empty title above belongs to a bound slot, not to one that was left
        // without an action.
        QVERIFY(keyTwo->haveAction());

        QVERIFY(knob);
        QCOMPARE(knob->getController(), QString("Knob"));
        const int brightnessNow = UsbManager::instance()->getCurrentBrightness();
        // The expected text is built from the current value, so a brightness of 50 must show as
        // "50%".
        QCOMPARE(knob->getTmpDisplayString(), QStringLiteral("%1%").arg(brightnessNow));
    }

    // An empty record empties every slot of the list.
    void bindingNothing()
    {
        f.showNewProfile("Corvalinth[K15]");
        CanvasFixture::putActions({{"0,0", CanvasFixture::action("com.tests.first", "A1")}});
        ZRProfileManager *profiles = ZRProfileManager::instance();
        canvas->setActionCanvasLabelData(
            "Corvalinth[K15]", profiles->getProfileData(profiles->getCurrentZRProfileName(),
                                                        profiles->getCurrentZRProfilePath()));
        // Index 0 is position "0,0" on this model. Seeing it bound first gives the emptiness check
        // below its meaning.
        QVERIFY(canvas->getCurrentDisplayActionCanvasLabel().at(0)->haveAction());
        canvas->setActionCanvasLabelData("Corvalinth[K15]", ProfileData());
        for (ZRActionCanvasLabel *slot : canvas->getCurrentDisplayActionCanvasLabel())
            QVERIFY(!slot->haveAction());
    }

    // The full list holds every slot once; the selection is cleared by a left
    // press or a right release on a slot, and by any press on the canvas.
    void allSlotsAndSelection()
    {
        const QList<ZRActionCanvasLabel *> all = canvas->getAllActionCanvasLabel();
        // The groups add up to 58 slots, far more than any single model in the table displays.
        QCOMPARE(all.size(), 25 + 3 + 3 + 15 + 3 * 4);
        // A set drops repeated pointers, so equal sizes mean that no slot is listed twice.
        QCOMPARE(QSet<ZRActionCanvasLabel *>(all.begin(), all.end()).size(), all.size());

        f.showNewProfile("Corvalinth[K15]");
        canvas->showWithoutModeWidget();
        const QList<ZRActionCanvasLabel *> list = canvas->getCurrentDisplayActionCanvasLabel();
        // Builds the event by hand and delivers it synchronously, so the selection can be checked
        // on the next line. Qt's state of held buttons no longer includes the released one, hence
        // NoButton for a release. The point (2, 2) lies inside even the smallest slots, which are
        // 64 wide.
        const auto send = [](QWidget *target, QEvent::Type type, Qt::MouseButton button) {
            QMouseEvent event(type, QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)), button,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(target, &event);
        };
        // One slot is selected and the event goes to another, so the clearing has to reach beyond
        // the slot that receives it.
        list.at(0)->changeToClickStyles();
        send(list.at(1), QEvent::MouseButtonRelease, Qt::RightButton);
        QVERIFY(!list.at(0)->isOnClickStyles());

        list.at(2)->changeToClickStyles();
        send(list.at(3), QEvent::MouseButtonPress, Qt::LeftButton);
        QVERIFY(!list.at(2)->isOnClickStyles());
        // The pressed key is the one selected now; a press beside the keys
        // clears it.
        QVERIFY(list.at(3)->isOnClickStyles());
        // Sent to the canvas itself rather than to a slot, and with the right button, which on a
        // slot is tested only as a release.
        send(canvas.get(), QEvent::MouseButtonPress, Qt::RightButton);
        QVERIFY(!list.at(3)->isOnClickStyles());
    }
};

CORVALINTH_TEST_MAIN(TestCanvasLayout)
#include "tst_canvaslayout.moc"
