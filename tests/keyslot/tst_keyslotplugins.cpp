/*
 * Runs key slots against a plugin server and checks the frames a registered test client receives.
 * The tests bind an action to a slot or grid, trigger it, wait for an event count and then inspect
 * the order, context and payload of the frames. Client, server fixture and current profile are
 * shared by the whole class, so frames are cleared before each test, and often again after binding
 * to drop the announcement. Timing checks use lower bounds for holds and gaps, and quiet waits to
 * show that nothing more was sent.
 */
#include "../plugins/pluginserverfixture.h"

#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zrkeyslotgrid.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QElapsedTimer>

// Key slots bound to plugin actions, with the real plugin server on loopback
// and the plugin test client as the plugin: what the plugin receives when an
// action appears, is pressed and released, a knob turns, and a multi-action
// runs its plugin items.
class TestKeySlotPlugins : public QObject
{
    Q_OBJECT

    PluginServerFixture f;
    PluginServerFixture::Plugin m_plugin;
    PluginClientProcess m_client;

    static constexpr const char *Action = "com.tests.keyslot.action";
    // Declared with SupportedInMultiActions false in initTestCase. The tests still place it inside
    // multi-actions to see how such an item is run and reported.
    static constexpr const char *NoMultiAction = "com.tests.keyslot.nomulti";

    // The single state gives the title frame something to report: "T" and "Bold" come back in
    // bindingAnnouncesTheAction. An empty actionID leaves it to the slot to make one.
    static ActionData bound(const QString &uuid, const QString &actionID = {},
                            const QJsonObject &settings = {})
    {
        ActionData data;
        data.UUID = uuid;
        data.ActionID = actionID;
        data.Settings = settings;
        data.States = QJsonArray{QJsonObject{{"Title", "T"}, {"FontStyle", "Bold"}}};
        return data;
    }

    // Keys count from 1, row by row. On five columns key 8 has index 7, which gives column 7 % 5 =
    // 2 and row 7 / 5 = 1; key 6 gives (0,1) and key 11 gives (0,2). The caller owns the slot,
    // which goes away at the end of the test.
    std::unique_ptr<ZRActionCanvasLabel> slotOnKey(int key, const QString &controller = "Keypad")
    {
        auto slot = std::make_unique<ZRActionCanvasLabel>();
        slot->setLocation(key);
        slot->setController(controller);
        slot->resetActionData();
        return slot;
    }

    // A missing payload or coordinates object yields an empty object, so a comparison fails
    // instead of the lookup.
    static QJsonObject coordinates(const QJsonObject &frame)
    {
        return frame.value("payload").toObject().value("coordinates").toObject();
    }

    // ActionID and MultiActionDelays are left out when empty, so the item truly lacks the key
    // instead of holding an empty value. The tests use this to make the slot create an ID.
    static QJsonObject pluginItem(const QString &uuid, const QString &actionID,
                                  const QJsonObject &delays = {})
    {
        QJsonObject item{{"UUID", uuid}, {"Settings", QJsonObject{{"n", 1}}}, {"State", 0}};
        if (!actionID.isEmpty())
            item.insert("ActionID", actionID);
        if (!delays.isEmpty())
            item.insert("MultiActionDelays", delays);
        return item;
    }

    // Waits until the client has received `count` frames of the event.
    bool waitForCount(const QString &event, int count, int timeoutMs = 30000)
    {
        // More frames than asked for also satisfy the wait, so tests that need an exact number
        // compare the size afterwards. The count starts at the last clearFrames, and events are
        // processed while waiting.
        return QTest::qWaitFor([&] { return m_client.frames(event).size() >= count; }, timeoutMs);
    }

private slots:
    void initTestCase()
    {
        // The multi-action type is declared by a built-in plugin.
        QVERIFY(!CatalogueFixture::writePlugin(
                     TestEnv::homePath() + "/builtin-plugins",
                     "com.vostrel.corvalinth.multiactions.sdPlugin",
                     CatalogueFixture::manifest({kMultiActionRoutineUUID}, {{"PrivateAPI", true}}))
                     .isEmpty());
        QVERIFY(f.setUp());
        const ProfileData profile =
            ZRProfileManager::instance()->createProfile(QLatin1String(PluginServerFixture::Model));
        ZRProfileManager::instance()->setCurrentProfile(profile.FolderName, profile.FolderPath);
        m_plugin =
            f.addPlugin("com.tests.keyslot",
                        QJsonArray{PluginServerFixture::action(Action),
                                   PluginServerFixture::action(
                                       NoMultiAction, {{"SupportedInMultiActions", false}})});
        QVERIFY(!m_plugin.uuid.isEmpty());
        // The client registers under the uuid that addPlugin returned, so the plugin has to be
        // added first.
        QVERIFY(f.registerClient(m_client, m_plugin.uuid));
    }

    void cleanupTestCase()
    {
        // The client stops before the server fixture it registered with is torn down.
        m_client.stop();
        f.tearDown();
    }

    void init() { m_client.clearFrames(); }

    // Binding a plugin action to (2,1) of a five-column model: willAppear,
    // then titleParametersDidChange, with that position and a 32-character context.
    void bindingAnnouncesTheAction()
    {
        auto slot = slotOnKey(8); // column 2, row 1
        slot->setActionData(bound(Action));
        // The title frame is the later of the two, so once it is here willAppear must have arrived
        // as well, and the exact count below can be checked.
        QVERIFY(waitForCount("titleParametersDidChange", 1));
        const QList<QJsonObject> frames = m_client.frames();
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames.at(0).value("event").toString(), QString("willAppear"));
        QCOMPARE(frames.at(1).value("event").toString(), QString("titleParametersDidChange"));
        for (const QJsonObject &frame : frames) {
            QCOMPARE(frame.value("action").toString(), QString(Action));
            QCOMPARE(coordinates(frame), (QJsonObject{{"column", 2}, {"row", 1}}));
            const QString context = frame.value("context").toString();
            // No ActionID was given, so the slot made one. The context of a plain key drops the
            // dashes: a UUID of 36 characters loses four and leaves 32, just as "press-id" arrives
            // as "pressid" in the press test.
            QCOMPARE(context.size(), 32);
            QCOMPARE(context, slot->getContext());
        }
        const QJsonObject parameters =
            frames.at(1).value("payload").toObject().value("titleParameters").toObject();
        QCOMPARE(parameters.value("fontStyle").toString(), QString("Bold"));
        // The bound state sets no colour, so this is the default.
        QCOMPARE(parameters.value("titleColor").toString(), QString("#ffffff"));
        QCOMPARE(frames.at(1).value("payload").toObject().value("title").toString(), QString("T"));
    }

    void pressSendsKeyDownThenKeyUp_data()
    {
        QTest::addColumn<bool>("longPress");
        QTest::addColumn<int>("atLeast");
        // The limit of 45 lies a little under the 50 passed to performAction, so a timer that
        // fires slightly early does not fail the row. The long press ignores that 50 and holds for
        // at least 3000 ms.
        QTest::newRow("plain press") << false << 45;
        QTest::newRow("longpress") << true << 3000;
    }

    void pressSendsKeyDownThenKeyUp()
    {
        QFETCH(bool, longPress);
        QFETCH(int, atLeast);
        auto slot = slotOnKey(1);
        slot->setActionData(bound(Action, "press-id", {{"longpress", longPress}}));
        QVERIFY(waitForCount("titleParametersDidChange", 1));
        m_client.clearFrames();
        QElapsedTimer clock;
        // Started before the press, so the measured time includes the hold plus delivery to the
        // client. That makes it fit for a lower bound only.
        clock.start();
        slot->performAction(true, true, 50);
        QVERIFY(waitForCount("keyDown", 1));
        QVERIFY(waitForCount("keyUp", 1, 20000));
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= atLeast, qPrintable(QString::number(elapsed)));
        const QList<QJsonObject> frames = m_client.frames();
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames.at(0).value("event").toString(), QString("keyDown"));
        QCOMPARE(frames.at(0).value("context").toString(), QString("pressid"));
        const QJsonObject payload = frames.at(0).value("payload").toObject();
        QCOMPARE(payload.value("controller").toString(), QString("Keypad"));
        QCOMPARE(payload.value("isInMultiAction").toBool(), false);
    }

    // On a model that reports releases the keyUp waits for the release,
    // whatever "longpress" says.
    void releaseModelSendsKeyUpAtTheRelease()
    {
        Utilities::saveCurrentDevice("Corvalinth[K15V2]");
        ActionData data = bound(Action, "release-id", {{"longpress", true}});
        data.Coordinates = "1,0";
        // The action goes into the profile before the grid shows it, because here the grid does
        // the binding from the profile. Coordinates "1,0" mean column 1, row 0, which is key 2 in
        // the pad events below.
        QVERIFY(ZRProfileManager::instance()->onInsertAction(data));
        ZRKeySlotGrid grid;
        grid.showCurrentProfile();
        QVERIFY(waitForCount("titleParametersDidChange", 1));
        m_client.clearFrames();
        grid.onPadKeyEvent(2, 1);
        QVERIFY(waitForCount("keyDown", 1));
        // Six times the 50 used for a plain press elsewhere, so a keyUp sent on such a timer would
        // have arrived by now.
        QTest::qWait(300);
        QCOMPARE(m_client.frames("keyUp").size(), 0);
        grid.onPadKeyEvent(2, 0);
        QVERIFY(waitForCount("keyUp", 1));
        QCOMPARE(m_client.frames("keyUp").at(0).value("context").toString(), QString("releaseid"));
        QVERIFY(ZRProfileManager::instance()->onRemoveAction(1, 0));
    }

    // A virtual-pad key down sends keyDown only, the key up keyUp only.
    void virtualPadHalves()
    {
        auto slot = slotOnKey(3);
        slot->setActionData(bound(Action, "virtual-id"));
        QVERIFY(waitForCount("titleParametersDidChange", 1));
        m_client.clearFrames();
        // The first flag asks for the down half and the second for the up half. With both set, as
        // in the other tests, one call sends the pair with the hold between them.
        slot->performAction(true, false, 50);
        QVERIFY(waitForCount("keyDown", 1));
        QTest::qWait(200);
        QCOMPARE(m_client.frames("keyUp").size(), 0);
        slot->performAction(false, true, 50);
        QVERIFY(waitForCount("keyUp", 1));
        // Frames were not cleared after the down half, so a count of one shows that the release
        // added no second keyDown.
        QCOMPARE(m_client.frames("keyDown").size(), 1);
    }

    void knobTurnsAndPresses()
    {
        auto knob = slotOnKey(4, "Knob");
        knob->setActionData(bound(Action, "knob-id"));
        QVERIFY(waitForCount("titleParametersDidChange", 1));
        m_client.clearFrames();
        knob->performActionKnob(KnobTurnLeft);
        knob->performActionKnob(KnobTurnRight);
        knob->performActionKnob(KnobPress);
        // dialUp ends the press, which is the last of the three actions, so the two rotations and
        // dialDown are expected to be here too.
        QVERIFY(waitForCount("dialUp", 1));
        const QList<QJsonObject> frames = m_client.frames();
        QCOMPARE(frames.size(), 4);
        QCOMPARE(frames.at(0).value("event").toString(), QString("dialRotate"));
        QCOMPARE(frames.at(0).value("payload").toObject().value("ticks").toInt(), -1);
        // The default of true makes a missing "pressed" fail, since the field must be present and
        // false. Rotation frames carry no controller, while dialDown does.
        QCOMPARE(frames.at(0).value("payload").toObject().value("pressed").toBool(true), false);
        QVERIFY(!frames.at(0).value("payload").toObject().contains("controller"));
        QCOMPARE(frames.at(1).value("payload").toObject().value("ticks").toInt(), 1);
        QCOMPARE(frames.at(2).value("event").toString(), QString("dialDown"));
        QCOMPARE(frames.at(2).value("payload").toObject().value("controller").toString(),
                 QString("Knob"));
        QCOMPARE(frames.at(3).value("event").toString(), QString("dialUp"));
    }

    // Two plugin items without delays: keyDown and keyUp of each, 100 ms
    // between the first's keyUp and the second's keyDown, contexts with
    // dashes; an item without ActionID gets one, stored, and kept for the
    // next run.
    void multiActionPluginItems()
    {
        auto slot = slotOnKey(6); // (0,1)
        ActionData multi = bound(kMultiActionRoutineUUID, "multi-plugins");
        multi.Actions =
            QJsonArray{pluginItem(Action, "item-one-id"), pluginItem(NoMultiAction, {})};
        slot->setActionData(multi);
        QElapsedTimer clock;
        clock.start();
        slot->performAction(true, true, 50);
        QVERIFY(waitForCount("keyUp", 2));
        const qint64 elapsed = clock.elapsed();
        // The limit leaves 5 ms of slack under the 100 ms gap. The clock also covers the holds and
        // delivery, so the real value is higher.
        QVERIFY2(elapsed >= 95, qPrintable(QString::number(elapsed)));
        // The client can see the last keyUp before the slot has finished the run, so the end is
        // awaited separately.
        QTRY_VERIFY(!slot->isMultiActionRunning());

        const QList<QJsonObject> frames = m_client.frames();
        // Frames were not cleared after binding, so exactly four also shows that binding a
        // multi-action announced none of its items with willAppear or titleParametersDidChange.
        QCOMPARE(frames.size(), 4);
        QStringList events;
        for (const QJsonObject &frame : frames)
            events << frame.value("event").toString();
        QCOMPARE(events, (QStringList{"keyDown", "keyUp", "keyDown", "keyUp"}));
        QCOMPARE(frames.at(0).value("context").toString(), QString("item-one-id"));
        const QJsonObject payload = frames.at(0).value("payload").toObject();
        QCOMPARE(payload.value("isInMultiAction").toBool(), true);
        QCOMPARE(payload.value("userDesiredState").toInt(), 0);
        QVERIFY(!payload.contains("controller"));
        QCOMPARE(coordinates(frames.at(0)), (QJsonObject{{"column", 0}, {"row", 1}}));
        // Both items were built with State 0, yet the second, bound to NoMultiAction, reports 1
        // where the first reports 0.
        QCOMPARE(frames.at(2).value("payload").toObject().value("userDesiredState").toInt(), 1);

        // Frames 2 and 3 belong to the second item, which was bound without an ActionID. Four
        // dashes show a UUID in its full form, and the same value must turn up in keyUp, in the
        // slot and in the stored profile.
        const QString made = frames.at(2).value("context").toString();
        QCOMPARE(made.count('-'), 4);
        QCOMPARE(frames.at(3).value("context").toString(), made);
        QCOMPARE(slot->getMultiActionItemData(1).value("ActionID").toString(), made);
        // The manifest keys its actions by "column,row", so key 6 is found under "0,1", with the
        // items in run order in its own Actions array.
        const QJsonObject stored =
            ZRProfileManager::instance()
                ->getProfileData(ZRProfileManager::instance()->getCurrentZRProfileName(),
                                 ZRProfileManager::instance()->getCurrentZRProfilePath())
                .Manifest.object()
                .value("Actions")
                .toObject()
                .value("0,1")
                .toObject();
        QCOMPARE(stored.value("Actions").toArray().at(1).toObject().value("ActionID").toString(),
                 made);

        m_client.clearFrames();
        slot->performAction(true, true, 50);
        QVERIFY(waitForCount("keyUp", 2));
        // Each item gives two frames, so index 2 is again the second item's keyDown. A different
        // value here would mean that the ID was made anew for each run.
        QCOMPARE(m_client.frames().at(2).value("context").toString(), made);
    }

    // A new ActionID is written back only while the slot still holds the
    // same item: an item edited meanwhile keeps what the editor gave it.
    void writeBackOnlyToTheSameItem()
    {
        auto slot = slotOnKey(11); // (0,2)
        ActionData multi = bound(kMultiActionRoutineUUID, "multi-edit");
        multi.Actions =
            QJsonArray{pluginItem(Action, "edit-one", {{"Delay1", 400}}), pluginItem(Action, {})};
        slot->setActionData(multi);
        slot->performAction(true, true, 50);
        // Delay1 of 400 keeps the first item held after its keyDown, which leaves time for the
        // edit below to land before the run moves on.
        QVERIFY(waitForCount("keyDown", 1));
        // The editor replaces the second item while the first is held.
        slot->setMultiActionData(
            QJsonArray{pluginItem(Action, "edit-one"), pluginItem(NoMultiAction, {})});
        QVERIFY(waitForCount("keyUp", 2));
        QTRY_VERIFY(!slot->isMultiActionRunning());
        // The run goes on after the edit and its second item is still sent with a context,
        // although that ID must not reach the slot.
        QVERIFY(!m_client.frames("keyDown").at(1).value("context").toString().isEmpty());
        // The replacement has another UUID and no ActionID. Writing the run's ID into it would
        // give the new action an identity made for the old one.
        QVERIFY(slot->getMultiActionItemData(1).value("ActionID").toString().isEmpty());
        QCOMPARE(slot->getMultiActionItemData(1).value("UUID").toString(), QString(NoMultiAction));
    }

    // A stop during a long hold sends the item's keyUp at once and ends the run.
    void stopMidHoldSendsKeyUp()
    {
        auto slot = slotOnKey(7);
        ActionData multi = bound(kMultiActionRoutineUUID, "multi-hold");
        // Delay1 is the hold and Delay2 the gap after it. A hold of 60000 ms cannot run out during
        // the test, so a keyUp can only come from the stop.
        multi.Actions =
            QJsonArray{pluginItem(Action, "hold-one", {{"Delay1", 60000}, {"Delay2", 100}}),
                       pluginItem(Action, "hold-two")};
        slot->setActionData(multi);
        slot->performAction(true, true, 50);
        QVERIFY(waitForCount("keyDown", 1));
        QElapsedTimer clock;
        clock.start();
        // The same call that started the run ends it, because a press on a running multi-action
        // counts as a stop.
        slot->performAction(true, true, 50); // stop
        QVERIFY(waitForCount("keyUp", 1, 5000));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // Longer than the 100 ms gap, so "hold-two" would have sent its keyDown by now if the run
        // had gone on.
        QTest::qWait(400);
        QCOMPARE(m_client.frames("keyDown").size(), 1);
        QVERIFY(!slot->isMultiActionRunning());
    }

    // A press in the gap stops the run; nothing of it happens afterwards.
    void pressInTheGapDoesNotReviveTheRun()
    {
        auto slot = slotOnKey(9);
        ActionData multi = bound(kMultiActionRoutineUUID, "multi-gap");
        // A hold of 1 brings the keyUp almost at once, and the gap of 800 then leaves room for the
        // second press before "gap-two" is due.
        multi.Actions = QJsonArray{pluginItem(Action, "gap-one", {{"Delay1", 1}, {"Delay2", 800}}),
                                   pluginItem(Action, "gap-two")};
        slot->setActionData(multi);
        slot->performAction(true, true, 50);
        QVERIFY(waitForCount("keyUp", 1));
        slot->performAction(true, true, 50); // stop in the gap
        // Checked without waiting: a stop in the gap has no key to release, and the run must be
        // over when performAction returns.
        QVERIFY(!slot->isMultiActionRunning());
        // Outlasts the 800 ms gap, so a timer left over from the stopped run would have fired and
        // sent the keyDown of "gap-two".
        QTest::qWait(1200);
        QCOMPARE(m_client.frames("keyDown").size(), 1);
        QCOMPARE(m_client.frames("keyDown").at(0).value("context").toString(), QString("gap-one"));
    }
};

CORVALINTH_TEST_MAIN(TestKeySlotPlugins)
#include "tst_keyslotplugins.moc"
