/*
 * Exercises one key slot at a time against a stored profile, checking what the slot reports and
 * what reaches the store. A typical test takes a slot from slotOnKey, loads an action with
 * setActionData, calls a setter or reader, and then compares the getters or the entry that
 * storedAction reads by column and row. Loading an action does not write it to the store, so an
 * empty stored entry shows that a later call was refused. The tests share the built-in catalogue,
 * installed once, while init shows a new profile before each test and each data row.
 */
#include "keyslotfixture.h"
#include "shareddata/mouseactionsettings.h"

#include <QSignalSpy>

using namespace KeySlotFixture;

// The key slot's own model against the real profile store: key-number maps,
// styles, context, write-through of the action, multi-action items, state
// appearance and the readers of built-in settings.
class TestKeySlotModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_builtIn;

private slots:
    // The catalogue has to be in place before the first slot is made. Its temporary directory is a
    // member, not a local, because QTemporaryDir deletes its folder on destruction and the tests
    // run after this method returns.
    void initTestCase()
    {
        QVERIFY(m_builtIn.isValid());
        installBuiltInCatalogue(m_builtIn.path());
    }

    // Qt Test calls this before each test function and before each row of a data-driven one. Tests
    // that name no model depend on it for the five-column K15 layout, and tests that expect an
    // empty stored entry depend on the new profile.
    void init() { showNewProfile("Corvalinth[K15]"); }

    // Each row gives a model, a position and the key number expected there, with -1 where the
    // model has no key. K15 counts along rows of five from the top left, so column 4, row 2 gives
    // 2 * 5 + 4 + 1 = 15. The S and M models continue with 16 to 18 down column 5.
    void keyNumbers_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("key");
        QTest::newRow("K15 first") << "Corvalinth[K15]" << 0 << 0 << 1;
        QTest::newRow("K15 last of grid") << "Corvalinth[K15]" << 4 << 2 << 15;
        QTest::newRow("K15S side column") << "Corvalinth[K15S]" << 5 << 0 << 16;
        QTest::newRow("K15M side column bottom") << "Corvalinth[K15M]" << 5 << 2 << 18;
        QTest::newRow("K15 no side column") << "Corvalinth[K15]" << 5 << 0 << -1;
        QTest::newRow("Q3 no side column") << "Q3" << 5 << 1 << -1;
        // BENO counts up each column from the bottom, three keys per column. Column 0, row 2 is
        // therefore key 1, row 0 above it is key 3, and column 4, row 0 gives 4 * 3 + 2 + 1 = 15.
        QTest::newRow("BENO key 1") << "BENO" << 0 << 2 << 1;
        QTest::newRow("BENO key 3") << "BENO" << 0 << 0 << 3;
        QTest::newRow("BENO key 15") << "BENO" << 4 << 0 << 15;
        // K19 counts along rows of three: column 2, row 4 gives 4 * 3 + 2 + 1 = 15. K19A counts
        // the same way but ends after two rows, so row 2 has no key.
        QTest::newRow("K19 key 4") << "Corvalinth[K19]" << 0 << 1 << 4;
        QTest::newRow("K19 key 15") << "Corvalinth[K19]" << 2 << 4 << 15;
        QTest::newRow("K19A key 6") << "Corvalinth[K19A]" << 2 << 1 << 6;
        QTest::newRow("K19A outside") << "Corvalinth[K19A]" << 0 << 2 << -1;
        QTest::newRow("J05 key 12") << "Corvalinth[J05]" << 3 << 2 << 12;
        QTest::newRow("unknown model") << "UnknownDevice" << 0 << 0 << -1;
        QTest::newRow("negative column") << "Corvalinth[K15]" << -1 << 0 << -1;
    }

    // Both directions of the map, on the model saved as the current device.
    void keyNumbers()
    {
        QFETCH(QString, model);
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(int, key);
        // The two lookups below take no model argument and answer for the saved current device, so
        // the model must be saved first.
        Utilities::saveCurrentDevice(model);
        QCOMPARE(ZRActionCanvasLabel::getLocationByCoordinates(column, row), key);
        // Rows that expect -1 have no key to convert back, so the reverse lookup is checked for
        // real keys only.
        if (key > 0)
            QCOMPARE(ZRActionCanvasLabel::getCoordinatesByLocation(key), QPoint(column, row));
    }

    // Goes from key to position and back on every known model. The explicit model is passed to
    // both calls, so the current device plays no part.
    void keyNumbersAreInverse()
    {
        for (const QString &model : Utilities::getAllDevices()) {
            // The range runs past both ends of the numbering, so keys that a model lacks are tried
            // as well. Those must give (-1, -1), which is the one result the loop skips; any other
            // position has to lead back to the same key.
            for (int key = -2; key <= 20; ++key) {
                const QPoint position = ZRActionCanvasLabel::coordinatesOnModel(model, key);
                if (position == QPoint(-1, -1))
                    continue;
                QCOMPARE(ZRActionCanvasLabel::locationOnModel(model, position.x(), position.y()),
                         key);
            }
        }
        // Fixed points at the edges, since the loop above accepts a model that maps no key at all.
        // Key 16 exists only with a side column, where 17 is its middle key at (5, 1), and key 0
        // is no key because numbering starts at 1.
        QCOMPARE(ZRActionCanvasLabel::coordinatesOnModel("Corvalinth[K15]", 16), QPoint(-1, -1));
        QCOMPARE(ZRActionCanvasLabel::coordinatesOnModel("Corvalinth[K15S]", 17), QPoint(5, 1));
        QCOMPARE(ZRActionCanvasLabel::coordinatesOnModel("Corvalinth[K15]", 0), QPoint(-1, -1));
    }

    // Text must split at commas into exactly two parts, or the result is -1. A part that is not a
    // number counts as 0 instead of failing: "x,1" is read as column 0, row 1, which gives 1 * 5 +
    // 0 + 1 = 6, and "," is read as (0, 0), which is key 1.
    void coordinatesText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::newRow("column 3 row 1") << "3,1" << 9;
        QTest::newRow("one number") << "3" << -1;
        QTest::newRow("three numbers") << "1,2,3" << -1;
        QTest::newRow("column not a number") << "x,1" << 6;
        QTest::newRow("empty parts") << "," << 1;
    }

    void coordinatesText()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        QCOMPARE(ZRActionCanvasLabel::getLocationByCoordinates(text), key);
    }

    // Selection is held both as a flag and in the style sheet, and the two can differ for a while.
    // The style sheet also depends on the controller.
    void styles()
    {
        auto slot = slotOnKey(1);
        QVERIFY(slot->styleSheet().contains("border-width: 3px"));
        QVERIFY(slot->styleSheet().contains("rgb(71,71,71)"));
        slot->changeToClickStyles();
        QVERIFY(slot->isOnClickStyles());
        QVERIFY(slot->styleSheet().contains("rgb(0,120,255)"));
        // Changing the controller replaces the style sheet with the unselected knob look but
        // leaves the flag set. The selected knob look appears only after changeToClickStyles is
        // called again.
        slot->setController("Knob");
        QVERIFY(slot->isOnClickStyles()); // the selection flag is kept
        QCOMPARE(slot->styleSheet(),
                 QString("QLabel { border: none; background-color: rgb(20, 20, 20); }"));
        slot->changeToClickStyles();
        QCOMPARE(slot->styleSheet(),
                 QString("QLabel { border: none; background-color: rgb(0, 0, 0); }"));
    }

    // A slot with no action still carries a position and one complete title state, so code that
    // reads the first state needs no special case for an empty key. Key 9 lies at column 3, row 1.
    // Its context stays empty because there is no action to identify.
    void resetGivesOneDefaultState()
    {
        auto slot = slotOnKey(9);
        QCOMPARE(slot->getColumn(), 3);
        QCOMPARE(slot->getRow(), 1);
        const ActionData data = slot->getActionData();
        QCOMPARE(data.Coordinates, QString("3,1"));
        QCOMPARE(data.States.size(), 1);
        const QJsonObject state = data.States.at(0).toObject();
        QCOMPARE(state.value("TitleColor").toString(), QString("#ffffff"));
        QCOMPARE(state.value("FontSize").toInt(), 8);
        QCOMPARE(state.value("FontStyle").toString(), QString("Regular"));
        QVERIFY(!slot->haveAction());
        QVERIFY(slot->getContext().isEmpty());
    }

    // The context is the ActionID with its dashes removed. An action that arrives without an ID is
    // given one on the first getContext call.
    void contextTakesAndStoresAnActionID()
    {
        auto slot = slotOnKey(7); // (1,1)
        slot->setActionData(action("com.example.plugin.action", "ab-cd-ef"));
        QCOMPARE(slot->getContext(), QString("abcdef"));

        slot->setActionData(action("com.example.plugin.action"));
        // This read has a side effect: it creates the ID and stores it in the profile. The second
        // call must return the same text, and the stored ID must match once its dashes are
        // removed, or the context would no longer lead back to the action.
        const QString context = slot->getContext();
        QCOMPARE(context.size(), 32);
        QVERIFY(!context.contains('-'));
        QCOMPARE(slot->getContext(), context);
        QCOMPARE(storedAction(1, 1).value("ActionID").toString().remove('-'), context);
    }

    // Reads never add a multi-action item: not the context, not an ActionID
    // written to an index past the items.
    void readsNeverAppendItems()
    {
        auto slot = slotOnKey(2);
        ActionData multi = action(kMultiActionRoutineUUID, "multi-id");
        multi.Actions = QJsonArray{QJsonObject{{"UUID", "com.example.one"}}};
        slot->setActionData(multi);
        // With one item the only valid index is 0, so index 1 is the nearest value out of range.
        // Reads there give empty or zero results, and the ID written there is dropped.
        slot->setMultiActionCurrentItemIndex(1); // at the item count
        QVERIFY(slot->getContext().isEmpty());
        slot->setActionID("new-id");
        QCOMPARE(slot->getMultiActionData().size(), 1);
        QCOMPARE(slot->getState(), 0);
        QVERIFY(slot->getActionID().isEmpty());

        slot->setMultiActionCurrentItemIndex(0);
        QVERIFY(!slot->getContext().isEmpty()); // an existing item gets one
        QCOMPARE(slot->getMultiActionData().size(), 1);
        QCOMPARE(storedAction(1, 0).value("Actions").toArray().at(0).toObject().value("ActionID"),
                 QJsonValue(slot->getActionID()));
    }

    // The current item index decides what the general accessors address: from 0 upwards it is that
    // item, and at -1 it is the multi-action itself.
    void itemAwareAccessors()
    {
        auto slot = slotOnKey(3);
        ActionData multi = action(kMultiActionRoutineUUID, "multi-id", {{"own", 1}});
        multi.Actions = QJsonArray{QJsonObject{{"UUID", "com.vostrel.corvalinth.system.website"},
                                               {"Settings", QJsonObject{{"path", "item.test"}}}}};
        slot->setActionData(multi);
        slot->setMultiActionCurrentItemIndex(0);
        QCOMPARE(slot->getActionUUID(), QString("com.vostrel.corvalinth.system.website"));
        QCOMPARE(slot->getWebActionUrl(), QString("item.test"));
        // With item 0 current, this changes the item's settings and leaves those of the
        // multi-action alone. The check of "own" further down relies on that.
        slot->setSettings({{"path", "changed.test"}});
        QCOMPARE(slot->getMultiActionItemSettingsData(0).value("path").toString(),
                 QString("changed.test"));
        slot->setMultiActionItemDelaysData({{"Delay1", 5}}, 0);
        QCOMPARE(storedAction(2, 0)
                     .value("Actions")
                     .toArray()
                     .at(0)
                     .toObject()
                     .value("MultiActionDelays")
                     .toObject()
                     .value("Delay1")
                     .toInt(),
                 5);
        // Back on the outer action, its own settings answer again. They hold no PageIndex, and the
        // reader then gives 1. The slot still counts as being in a multi-action, because that does
        // not depend on the index.
        slot->setMultiActionCurrentItemIndex(-1);
        QCOMPARE(slot->getSettings().value("own").toInt(), 1);
        QCOMPARE(slot->getPageIndex(), 1);
        QVERIFY(slot->isInMultiAction());
    }

    // Every title style setter writes every state of the manifest on disk.
    void styleSettersWriteTheManifest_data()
    {
        // The first column is a lookup name for one of the calls in the test body, not a method
        // name. The other two are the state key that the call must write and the exact JSON value,
        // so a number stored as text would fail.
        QTest::addColumn<QString>("setter");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("colour") << "color"
                                << "TitleColor" << QJsonValue("#102030");
        QTest::newRow("alignment flags") << "alignment36"
                                         << "TitleAlignment" << QJsonValue("top");
        QTest::newRow("alignment other flags") << "alignment1"
                                               << "TitleAlignment" << QJsonValue("middle");
        QTest::newRow("alignment text") << "alignmentBottom"
                                        << "TitleAlignment" << QJsonValue("bottom");
        // 6 and 42 are the smallest and largest sizes accepted; 5 and 43 are refused in
        // rejectedStyleValuesStoreNothing.
        QTest::newRow("font size 6") << "size6"
                                     << "FontSize" << QJsonValue(6);
        QTest::newRow("font size 42") << "size42"
                                      << "FontSize" << QJsonValue(42);
        QTest::newRow("font family") << "family"
                                     << "FontFamily" << QJsonValue("Serif");
        QTest::newRow("bold") << "bold"
                              << "FontStyle" << QJsonValue("Bold");
        // Removing bold leaves an empty style text, not "Regular", even though the states start
        // out as "Regular".
        QTest::newRow("not bold") << "notBold"
                                  << "FontStyle" << QJsonValue("");
        QTest::newRow("underline") << "underline"
                                   << "FontUnderline" << QJsonValue(true);
        // The check box means "do not show", so its sense is opposite to that of the stored
        // ShowTitle. Only a full check hides the title; a partial check still stores true.
        QTest::newRow("do not show, partially") << "partially"
                                                << "ShowTitle" << QJsonValue(true);
        QTest::newRow("do not show") << "checked"
                                     << "ShowTitle" << QJsonValue(false);
        QTest::newRow("title") << "title"
                               << "Title" << QJsonValue("Hello");
    }

    void styleSettersWriteTheManifest()
    {
        QFETCH(QString, setter);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        auto slot = slotOnKey(4); // (3,0)
        ActionData data = action("com.example.plugin.action", "style-id");
        // Two states are needed to tell a write to every state from a write to the current one.
        data.States = QJsonArray{QJsonObject{{"FontStyle", "Regular"}},
                                 QJsonObject{{"FontStyle", "Regular"}}};
        slot->setActionData(data);
        const QMap<QString, std::function<void()>> setters = {
            {"color", [&] { slot->setTitleColor(QColor(16, 32, 48)); }},
            {"alignment36", [&] { slot->setTitleAlignment(36); }},
            {"alignment1", [&] { slot->setTitleAlignment(1); }},
            {"alignmentBottom", [&] { slot->setTitleAlignment(QString("bottom")); }},
            {"size6", [&] { slot->setTitleFontSize(6); }},
            {"size42", [&] { slot->setTitleFontSize(42); }},
            {"family", [&] { slot->setTitleFontFramily("Serif"); }},
            {"bold", [&] { slot->setTitleBoldState(true); }},
            {"notBold", [&] { slot->setTitleBoldState(false); }},
            {"underline", [&] { slot->setTitleUnderlineState(true); }},
            {"partially", [&] { slot->setShowTitleState(Qt::PartiallyChecked); }},
            {"checked", [&] { slot->setShowTitleState(Qt::Checked); }},
            {"title", [&] { slot->setTitle("Hello"); }},
        };
        // The name must exist in the map. For an unknown name value() returns an empty
        // std::function, and calling that throws std::bad_function_call.
        setters.value(setter)();
        const QJsonArray states = storedAction(3, 0).value("States").toArray();
        QCOMPARE(states.size(), 2);
        for (const QJsonValue &state : states)
            QCOMPARE(state.toObject().value(key), value);
    }

    // The loaded action is not in the store yet, so a single accepted setter would create the
    // entry and be noticed. Refused are sizes just outside 6 to 42, an alignment word in the wrong
    // case and a null font family.
    void rejectedStyleValuesStoreNothing()
    {
        auto slot = slotOnKey(5); // (4,0)
        slot->setActionData(action("com.example.plugin.action", "reject-id"));
        slot->setTitleFontSize(5);
        slot->setTitleFontSize(43);
        slot->setTitleAlignment(QString("Top"));
        slot->setTitleFontFramily(QString());
        QVERIFY(storedAction(4, 0).isEmpty());

        ActionData noTitle = action("com.example.plugin.action", "no-title");
        // With user titles disabled for the action, setTitle has no effect. The entry is still
        // empty from the first half, so the same check works again.
        noTitle.UserTitleEnabled = false;
        slot->setActionData(noTitle);
        slot->setTitle("ignored");
        QVERIFY(storedAction(4, 0).isEmpty());
    }

    void boldAndItalicShareTheFontStyle()
    {
        auto slot = slotOnKey(6);
        ActionData data = action("com.example.plugin.action", "font-id");
        // The second state has no italic, yet both must end as "Bold Italic". One combined style
        // is worked out and written to all states; the states are not merged one by one.
        data.States =
            QJsonArray{QJsonObject{{"FontStyle", "Italic"}}, QJsonObject{{"FontStyle", "Bold"}}};
        slot->setActionData(data);
        slot->setTitleBoldState(true);
        for (const QJsonValue &state : slot->getActionData().States)
            QCOMPARE(state.toObject().value("FontStyle").toString(), QString("Bold Italic"));
    }

    // Getters must cope with values of the wrong type, unusable values and missing states by
    // falling back to the defaults of a title.
    void stateGettersAndDefaults()
    {
        auto slot = slotOnKey(8);
        ActionData data = action("com.example.plugin.action", "get-id");
        data.States = QJsonArray{QJsonObject{{"FontSize", "12"}, {"TitleColor", "nonsense"}},
                                 QJsonObject{{"FontSize", 12}, {"TitleAlignment", ""}},
                                 QJsonObject{{"FontSize", "twelve"}}, QJsonObject{{"FontSize", 0}}};
        slot->setActionData(data);
        // The size may be stored as text or as a number, so "12" and 12 both read as 12. Text that
        // is no number, a size of 0 and index 4, which is past the four states, all give the
        // default 8.
        QCOMPARE(slot->getTitleFontSize(0), 12);
        QCOMPARE(slot->getTitleFontSize(1), 12);
        QCOMPARE(slot->getTitleFontSize(2), 8);
        QCOMPARE(slot->getTitleFontSize(3), 8);
        QCOMPARE(slot->getTitleFontSize(4), 8);
        QCOMPARE(slot->getTitleColor(0), QColor("#ffffff"));
        QCOMPARE(slot->getTitleAlignment(1), QString("bottom"));
        QVERIFY(slot->getShowTitleState(1));
        // The image depends on the index and the controller: index 0 is the previous-track button
        // on a key but the volume image on a knob. An index without an image, such as 20, gives an
        // empty text.
        QCOMPARE(slot->getMultimediaActionImage(0), QString("Images/btn_media_prev_track"));
        QCOMPARE(slot->getMultimediaActionImage(20), QString());
        QCOMPARE(slot->getMultimediaActionImage(22), QString("Images/btn_media_play_pause"));
        slot->setController("Knob");
        QCOMPARE(slot->getMultimediaActionImage(0), QString("Images/btn_media_volume"));

        // The converted list keeps one entry per state, even for an empty object, which is filled
        // with defaults. The size becomes text here, so the number 14 turns into "14".
        const QList<StatesData> list = ZRActionCanvasLabel::StatesJsonArrayToStatesData(
            QJsonArray{QJsonObject{{"FontSize", 14}}, QJsonObject{}});
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).FontSize, QString("14"));
        QVERIFY(list.at(1).ShowTitle);
        QCOMPARE(list.at(1).FontSize, QString("8"));
    }

    // A state image text removes a file only when it is a generated name (27
    // letters and digits) in the profile's "Images" folder.
    void replacedImagesOnlyInsideTheImagesFolder()
    {
        auto slot = slotOnKey(11); // (0,2)
        const QString images = ZRProfileManager::instance()->getCurrentZRProfilePath() + "/Images";
        const QString outside =
            ZRProfileManager::instance()->getCurrentZRProfilePath() + "/keep.png";
        const QString oldName = "Aa3456789012345678901234567.png";
        const QString newName = "Bb3456789012345678901234567.png";
        QVERIFY(TestEnv::writeFile(images + "/" + oldName, "png"));
        QVERIFY(TestEnv::writeFile(images + "/mine.png", "png"));
        QVERIFY(TestEnv::writeFile(outside, "png"));
        QVERIFY(QDir().mkpath(images + "/folder.png"));

        slot->setActionData(action("com.example.plugin.action", "img-id"));
        // The order matters, because each call replaces the name set before it and may remove that
        // file. These four calls therefore offer the outside file, the folder and the hand-named
        // file for removal, and leave the generated name as the current image.
        slot->setImage("../keep.png");
        slot->setImage("folder.png");
        slot->setImage("mine.png");
        slot->setImage(oldName);
        QVERIFY(QFile::exists(outside));
        QVERIFY(QFileInfo(images + "/folder.png").isDir());
        // A name the application did not generate is never removed.
        QVERIFY(QFile::exists(images + "/mine.png"));
        QCOMPARE(storedAction(0, 2).value("States").toArray().at(0).toObject().value("Image"),
                 QJsonValue(oldName));
        slot->setImage(newName);
        QVERIFY(!QFile::exists(images + "/" + oldName));

        // A state beyond the states: nothing stored, nothing removed.
        QVERIFY(TestEnv::writeFile(images + "/" + newName, "png"));
        ActionData beyond = action("com.example.plugin.action", "img-id");
        beyond.Settings = {{"State", 3}};
        beyond.States = QJsonArray{QJsonObject{{"Image", newName}}};
        slot->setActionData(beyond);
        slot->setImage("other.png");
        QVERIFY(QFile::exists(images + "/" + newName));
    }

    // A State equal to the number of states is out of range: resetImage
    // brings it back to 0 and takes the manifest's images.
    void resetImageWithStateAtTheCount()
    {
        auto slot = slotOnKey(12); // (1,2)
        ActionData data = action(kTwoStateAction, "reset-id");
        data.States =
            QJsonArray{QJsonObject{{"Image", "custom.png"}}, QJsonObject{{"Image", "custom2.png"}}};
        // Two states make 0 and 1 the valid values, so 2 is the first one out of range.
        data.State = 2;
        slot->setActionData(data);
        QVERIFY(slot->canResetImage());
        // The spy is attached after the setup so that it counts only the redraw request made by
        // resetImage.
        QSignalSpy redraw(slot.get(), &ZRActionCanvasLabel::tryToUpdateChoosingLabelPixmap);
        slot->resetImage();
        QCOMPARE(redraw.count(), 1);
        const QJsonObject stored = storedAction(1, 2);
        QCOMPARE(stored.value("State").toInt(), 0);
        QCOMPARE(stored.value("States").toArray().at(0).toObject().value("Image"),
                 QJsonValue("Images/next"));
        QCOMPARE(stored.value("States").toArray().at(1).toObject().value("Image"),
                 QJsonValue("Images/next2"));
        QVERIFY(!slot->canResetImage());
    }

    // The readers look at the settings without checking which action they belong to, so one mouse
    // action can serve for web, sound and page values too. Missing keys give each reader's own
    // default, and a value of the wrong type does not stop the read.
    void settingsReaderDefaults()
    {
        auto slot = slotOnKey(13);
        slot->setActionData(action("com.vostrel.corvalinth.mouse.event", "r-id",
                                   {{"openInBrowser", "yes"}, {"PageIndex", "two"}}));
        QVERIFY(slot->getWebActionIsOpenInBrowser());
        QCOMPARE(slot->getSoundboardActionVolume(), 50);
        QCOMPARE(slot->getMouseEventActionEventIndex(), -1);
        QCOMPARE(slot->getMouseEventActionButtonIndex(), -1);
        QCOMPARE(slot->getMouseEventActionXCoordinate(), kMouseActionEmptyCoordinate);
        QCOMPARE(slot->getMouseEventActionYCoordinate(), kMouseActionEmptyCoordinate);
        QCOMPARE(slot->getMouseEventActionAmountOfWheelMovement(), 0);
        // A PageIndex that is present but not numeric gives 0, whereas a missing one gives 1, as
        // itemAwareAccessors shows.
        QCOMPARE(slot->getPageIndex(), 0); // present but no number
        QCOMPARE(slot->getDeviceBrightnessActionIndex(), 0);
        QVERIFY(!slot->getTextActionUseCopyAndPaste());

        // setActionProfileUUID with the same value stores nothing.
        slot->setActionData(
            action("com.vostrel.corvalinth.page.next", "p-id", {{"ProfileUUID", "P"}}));
        slot->setActionProfileUUID("P");
        QVERIFY(storedAction(2, 2).isEmpty());
        slot->setActionProfileUUID("Q");
        QCOMPARE(storedAction(2, 2).value("Settings").toObject().value("ProfileUUID"),
                 QJsonValue("Q"));
    }

    // A hotkey action stores either a list of recordings, addressed by index, or a single
    // recording directly in its settings.
    void hotkeyGlyphsAndValues()
    {
        auto slot = slotOnKey(14);
        // Key code 0 is a real key and -1 means no key, so a test for zero would lose the first
        // recording's key.
        QJsonObject entry1{{"KeyCmd", true}, {"KeyShift", true}, {"VKeyCode", 0}};
        QJsonObject entry2{{"KeyOption", true}, {"KeyShift", true}, {"VKeyCode", -1}};
        slot->setActionData(
            action("com.vostrel.corvalinth.system.hotkey", "hk-id",
                   {{"Coalesce", true}, {"Hotkeys", QJsonArray{QJsonObject{}, entry1, entry2}}}));
        const QString keyA = HotkeyKeyValueHandlerName();
        QCOMPARE(slot->getHotkeyActionDisplayString(1), (QStringList{"LCtrl", "LShift", keyA}));
        QCOMPARE(slot->getHotkeyActionValues(1), (QList<quint16>{55, 56, 0}));
        // Without a key only the modifiers remain. The -1 must be left out, since it would become
        // 65535 as a quint16. The two lists also differ in order: the text puts LAlt before
        // LShift, while the values put shift (56) before option (58).
        QCOMPARE(slot->getHotkeyActionDisplayString(2), (QStringList{"LAlt", "LShift"}));
        QCOMPARE(slot->getHotkeyActionValues(2), (QList<quint16>{56, 58}));
        QVERIFY(slot->getHotkeyActionValues(0).isEmpty());
        // Three recordings are stored, so index 3 is past the end and gives the code for no key.
        QCOMPARE(slot->getHotkeyActionCode("VKeyCode", 3), -1);

        // Flat form: the top level answers for every index.
        slot->setActionData(action("com.vostrel.corvalinth.system.hotkey", "hk-id",
                                   {{"VKeyCode", 12}, {"KeyCtrl", true}}));
        QCOMPARE(slot->getHotkeyActionCode("VKeyCode", 2), 12);
        QVERIFY(slot->getHotkeyActionModifierKey("KeyCtrl", 5));
    }

    // On a knob the index selects a single recording to clear, while on a key the whole list is
    // cleared whatever the index.
    void resetHotkeysOnKnobAndKey()
    {
        auto knob = slotOnKey(15, "Knob");
        const QJsonObject recorded{{"KeyCmd", true}, {"VKeyCode", 3}};
        knob->setActionData(
            action("com.vostrel.corvalinth.system.hotkey", "knob-id",
                   {{"Coalesce", true}, {"Hotkeys", QJsonArray{recorded, recorded, recorded}}}));
        knob->resetHotkeyActionSettings(1);
        QJsonArray hotkeys = knob->getSettings().value("Hotkeys").toArray();
        QCOMPARE(hotkeys.at(0).toObject(), recorded);
        QCOMPARE(hotkeys.at(1).toObject().value("VKeyCode").toInt(), -1);
        QCOMPARE(hotkeys.at(2).toObject(), recorded);

        auto key = slotOnKey(1);
        // The copied data still holds recordings at positions 0 and 2, so clearing them shows that
        // the key ignored the index. The list keeps its length of three and the Coalesce setting
        // survives.
        key->setActionData(knob->getActionData());
        key->resetHotkeyActionSettings(1);
        hotkeys = key->getSettings().value("Hotkeys").toArray();
        QCOMPARE(hotkeys.size(), 3);
        for (const QJsonValue &value : hotkeys)
            QCOMPARE(value.toObject().value("VKeyCode").toInt(), -1);
        QVERIFY(key->getSettings().value("Coalesce").toBool());
    }

    // An empty count is shown as "0" instead of a blank key. The count is accepted only by a slot
    // that holds the viewers action; on another action it leaves the display text empty.
    void viewerCount()
    {
        auto viewers = slotOnKey(1);
        viewers->setActionData(action("com.vostrel.corvalinth.youtube.viewers", "yt-id"));
        viewers->setYouTubeViewersCounts(QString());
        QCOMPARE(viewers->getTmpDisplayString(), QString("0"));
        auto other = slotOnKey(2);
        other->setActionData(action("com.vostrel.corvalinth.page.next", "n-id"));
        other->setYouTubeViewersCounts("12");
        QVERIFY(other->getTmpDisplayString().isEmpty());
    }

    // sendThisPixmap passes the picture on through a signal whose first argument is the ActionID
    // with its dashes kept, unlike the context. The fourth argument is the picture as a data URL.
    void imageHandOverSignal()
    {
        auto slot = slotOnKey(1);
        slot->setActionData(action("com.vostrel.corvalinth.page.next", "send-id"));
        QSignalSpy sent(slot.get(), &ZRActionCanvasLabel::sigSendImageData);
        slot->sendThisPixmap();
        QCOMPARE(sent.count(), 1);
        QVERIFY(sent.at(0).at(3).toByteArray().startsWith("data:image/jpg;base64,"));
        QCOMPARE(sent.at(0).at(0).toString(), QString("send-id"));
        // Once sending is off the call emits nothing. The spy's count is cumulative, so it has to
        // stay at 1.
        slot->setSendImageState(ZRActionCanvasLabel::SendImageOff);
        slot->sendThisPixmap();
        QCOMPARE(sent.count(), 1);
    }

private:
    static QString HotkeyKeyValueHandlerName();
};

#include "hotkeykeyvaluehandler/hotkeykeyvaluehandler.h"

// Asks the handler for the name of key code 0, so the expected text in the hotkey test follows the
// handler's table and is not repeated there.
QString TestKeySlotModel::HotkeyKeyValueHandlerName()
{
    return HotkeyKeyValueHandler::instance()->getKey_Show(0);
}

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header; without it the class's meta-object code would be missing at link time.
CORVALINTH_TEST_MAIN(TestKeySlotModel)
#include "tst_keyslotmodel.moc"
