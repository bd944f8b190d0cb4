/*
 * Presses keys, turns knobs and runs multi-actions on real slots while a recording platform stands
 * in for the desktop, then compares what it recorded with the expected list of calls. A slot gets
 * its action through setActionData() and is driven through performAction(), performActionKnob()
 * or, in the last tests, a whole grid fed with pad key events. The recording is shared by the
 * tests, so it is emptied right before the step under test. Multi-actions go on after the call
 * that starts them; their tests wait for the end of the run and also compare the times of the
 * calls.
 */
#include "keyslotfixture.h"

#include "../input/inputfixture.h"
#include "shareddata/mouseactionsettings.h"
#include "utilities/timings.h"
#include "widgets/custommessagebox.h"
#include "zractioncanvas/zrkeyslotgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QThread>

using namespace KeySlotFixture;

// Built-in actions carried out by key presses, knobs and multi-actions, seen
// through the recording platform: what is pressed, typed, clicked and opened,
// in which order and when.
class TestKeySlotActions : public QObject
{
    Q_OBJECT

    QTemporaryDir m_builtIn;
    // Created in initTestCase(), once the catalogue is installed, and deleted in
    // cleanupTestCase().
    RecordingPlatformFixture *m_platform = nullptr;

    // The platform calls as short texts ("d55", "U61d", "open:<url>", ...).
    QStringList calls() const
    {
        // Opened addresses are gathered apart and put behind all input events, so the list does
        // not show whether an address was opened before or after a key press.
        QStringList out;
        for (const auto &call : m_platform->platform.calls()) {
            if (call.name == QLatin1String("openUrl"))
                out << "open:" + call.args.value("url").toString();
        }
        return m_platform->events() + out;
    }

    // The time in milliseconds of each call of the recording named so.
    QList<double> times(const QString &event) const
    {
        // Only key-down calls are looked at: "d11" finds the presses of code 11, while a name such
        // as "u11" gives an empty list. The recording counts in nanoseconds, hence the division by
        // 1e6.
        QList<double> out;
        const auto list = m_platform->platform.calls();
        for (const auto &call : list) {
            if (call.name == QLatin1String("postKey") && call.args.value("down").toBool() &&
                QString("d%1").arg(call.args.value("code").toInt()) == event)
                out << call.ns / 1e6;
        }
        return out;
    }

    // Fills the first of three entries and leaves the other two empty. The order in which
    // modifiers are passed is lost, since a QJsonObject sorts its keys; the order of the key
    // presses has to come from the executor.
    static QJsonObject hotkey(std::initializer_list<const char *> modifiers, int code)
    {
        QJsonObject entry{{"VKeyCode", code}};
        for (const char *modifier : modifiers)
            entry.insert(modifier, true);
        return {{"Coalesce", true}, {"Hotkeys", QJsonArray{entry, QJsonObject{}, QJsonObject{}}}};
    }

    // Hold and gap are milliseconds: the time an item is held and the pause before the next one. A
    // hold of -1 lasts until the run is stopped.
    static QJsonObject item(const QString &uuid, const QJsonObject &settings, int hold = 1,
                            int gap = 100)
    {
        return {{"UUID", uuid},
                {"Settings", settings},
                {"MultiActionDelays", QJsonObject{{"Delay1", hold}, {"Delay2", gap}}}};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_builtIn.isValid());
        installBuiltInCatalogue(m_builtIn.path());
        m_platform = new RecordingPlatformFixture;
        // A fixed pointer position gives the mouse rows without a usable point a known place, (5,
        // 6), to expect.
        m_platform->write({{"pointer", QJsonObject{{"x", 5}, {"y", 6}}}});
        showNewProfile("Corvalinth[K15]");
    }

    void cleanupTestCase() { delete m_platform; }

    // Qt Test calls this before each data row too, so no row sees the calls of the one before.
    void init() { m_platform->platform.clearCalls(); }

    void presses_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QStringList>("expected");
        const QString openFile =
            m_builtIn.path() + "/com.vostrel.corvalinth.system.hotkey.sdPlugin/manifest.json";
        // Passed as Option, Shift, Command, yet expected as 55, 56, 58 in rising order, with the
        // releases running backwards. The key itself has code 0, which must count as a real key
        // and not as an empty entry.
        QTest::newRow("hotkey: modifiers in value order, then the key")
            << "com.vostrel.corvalinth.system.hotkey"
            << hotkey({"KeyOption", "KeyShift", "KeyCmd"}, 0)
            << QStringList{"d55", "d56", "d58", "d0", "u0", "u58", "u56", "u55"};
        QTest::newRow("hardware hotkey")
            << "com.vostrel.corvalinth.hardware.system.hotkey" << hotkey({"KeyCtrl"}, 8)
            << QStringList{"d59", "d8", "u8", "u59"};
        // The plain KeyCmd is false and there is no plain VKeyCode, so the expected 55 and 46 can
        // only come from the keys with the suffix.
        QTest::newRow("predefined hotkey reads the _Mac keys")
            << "com.vostrel.corvalinth.hotkey.quickcontrol.mute"
            << QJsonObject{{"KeyCmd_Mac", true}, {"VKeyCode_Mac", 46}, {"KeyCmd", false}}
            << QStringList{"d55", "d46", "u46", "u55"};
        QTest::newRow("nothing recorded")
            << "com.vostrel.corvalinth.system.hotkey" << QJsonObject{} << QStringList{};
        QTest::newRow("multimedia 0")
            << "com.vostrel.corvalinth.system.multimedia" << QJsonObject{{"actionIdx", 0}}
            << QStringList{"d177", "u177"};
        // Index 6 is still carried out and index 7 in the next row is not, which marks the upper
        // end for key presses.
        QTest::newRow("multimedia 6")
            << "com.vostrel.corvalinth.system.multimedia" << QJsonObject{{"actionIdx", 6}}
            << QStringList{"d174", "u174"};
        QTest::newRow("multimedia 7 does nothing")
            << "com.vostrel.corvalinth.system.multimedia" << QJsonObject{{"actionIdx", 7}}
            << QStringList{};
        QTest::newRow("website in the browser")
            << "com.vostrel.corvalinth.system.website" << QJsonObject{{"path", "example.test"}}
            << QStringList{"open:http://example.test"};
        QTest::newRow("open a file")
            << "com.vostrel.corvalinth.system.open" << QJsonObject{{"path", openFile}}
            << QStringList{"open:" + QUrl::fromLocalFile(openFile).toString()};
        // Typed characters are recorded by their hexadecimal code, H as 48 and i as 69, each down
        // and up. Return follows as an ordinary key, code 36, after the whole text.
        QTest::newRow("text typed with Return")
            << "com.vostrel.corvalinth.system.text"
            << QJsonObject{{"pastedText", "Hi"}, {"isSendingEnter", true}}
            << QStringList{"U48d", "U48u", "U69d", "U69u", "d36", "u36"};
        // Only the paste shortcut reaches the platform, no characters. That the right text was
        // pasted is checked through the clipboard in presses().
        QTest::newRow("text pasted")
            << "com.vostrel.corvalinth.system.text"
            << QJsonObject{{"pastedText", "Pasted"}, {"useCopyAndPaste", true}}
            << QStringList{"d55", "d9", "u9", "u55"};
        // A mouse entry reads type, button, position and click count: "m3:1@30,40#1" is type 3
        // with button 1 at (30, 40), first click. Button 1 gives the types 3 and 4, button 0 in
        // later rows 1 and 2.
        QTest::newRow("mouse click at a point") << "com.vostrel.corvalinth.mouse.event"
                                                << QJsonObject{{"mouseEventIndex", 0},
                                                               {"mouseButtonIndex", 1},
                                                               {"xCoordinate", 30},
                                                               {"yCoordinate", 40}}
                                                << QStringList{"m3:1@30,40#1", "m4:1@30,40#1"};
        // With this event the button index picks the wheel's direction: 1 puts the amount of 4
        // into the second number and leaves the first at 0.
        QTest::newRow("mouse wheel horizontal") << "com.vostrel.corvalinth.mouse.event"
                                                << QJsonObject{{"mouseEventIndex", 3},
                                                               {"mouseButtonIndex", 1},
                                                               {"amountOfWheelMovement", 4}}
                                                << QStringList{"w0,4"};
        QTest::newRow("mouse move needs a point")
            << "com.vostrel.corvalinth.mouse.event" << QJsonObject{{"mouseEventIndex", 2}}
            << QStringList{};
        // Screens left of or above the primary one lie at negative positions;
        // only an empty field (or none stored) is no position.
        QTest::newRow("mouse move to a screen on the left")
            << "com.vostrel.corvalinth.mouse.event"
            << QJsonObject{{"mouseEventIndex", 2}, {"xCoordinate", -1}, {"yCoordinate", 40}}
            << QStringList{"m5:0@-1,40#1"};
        // Zero is a position like any other; a test for "not zero" in place of the empty marker
        // would lose this move.
        QTest::newRow("mouse move to the origin")
            << "com.vostrel.corvalinth.mouse.event"
            << QJsonObject{{"mouseEventIndex", 2}, {"xCoordinate", 0}, {"yCoordinate", 0}}
            << QStringList{"m5:0@0,0#1"};
        // One empty field is enough to leave the move without a point, even though the other holds
        // 40.
        QTest::newRow("mouse move with an empty field")
            << "com.vostrel.corvalinth.mouse.event"
            << QJsonObject{{"mouseEventIndex", 2},
                           {"xCoordinate", kMouseActionEmptyCoordinate},
                           {"yCoordinate", 40}}
            << QStringList{};
        QTest::newRow("mouse click on a screen above")
            << "com.vostrel.corvalinth.mouse.event"
            << QJsonObject{{"mouseEventIndex", 0},
                           {"mouseButtonIndex", 0},
                           {"xCoordinate", 300},
                           {"yCoordinate", -900}}
            << QStringList{"m1:0@300,-900#1", "m2:0@300,-900#1"};
        // Unlike a move, a click has a place to fall back on. The stored 300 is not mixed with the
        // pointer's y: both numbers come from the pointer, (5, 6). The second click carries count
        // 2, which is what makes it a double click.
        QTest::newRow("mouse double click with an empty field is at the pointer")
            << "com.vostrel.corvalinth.mouse.event"
            << QJsonObject{{"mouseEventIndex", 1},
                           {"mouseButtonIndex", 0},
                           {"xCoordinate", 300},
                           {"yCoordinate", kMouseActionEmptyCoordinate}}
            << QStringList{"m1:0@5,6#1", "m2:0@5,6#1", "m1:0@5,6#2", "m2:0@5,6#2"};
        QTest::newRow("brightness 2 does nothing")
            << "com.vostrel.corvalinth.device.brightness" << QJsonObject{{"actionIdx", 2}}
            << QStringList{};
    }

    void presses()
    {
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, settings);
        QFETCH(QStringList, expected);
        auto slot = slotOnKey(1);
        slot->setActionData(action(uuid, "press-id", settings));
        // Cleared after the binding, so that only what the press causes is compared.
        m_platform->platform.clearCalls();
        slot->performAction(true, true, 50);
        // Web addresses and files are opened on the next turn of the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(calls(), expected, 10000);
        // The comparison above ends at the first match, and for rows that expect nothing that is
        // at once. The pause and the second comparison catch calls that come late or twice.
        QTest::qWait(50);
        QCOMPARE(calls(), expected);
        if (settings.value("useCopyAndPaste").toBool())
            QCOMPARE(QGuiApplication::clipboard()->text(), settings.value("pastedText").toString());
    }

    // A key whose action lacks what it acts on does nothing at all (no
    // default address, no first scene) and says why in one log line, however
    // often it is pressed.
    void unconfiguredKeyDoesNothingAndSaysWhyOnce_data()
    {
        // The reason column holds only a part of the warning; the test looks for it within the
        // logged text.
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("reason");
        QTest::newRow("web site without address")
            << "com.vostrel.corvalinth.system.website" << QJsonObject{} << "has no address";
        // Blanks count as no address, also when the page is not meant for the browser.
        QTest::newRow("web site with blanks only")
            << "com.vostrel.corvalinth.system.website"
            << QJsonObject{{"path", "  "}, {"openInBrowser", false}} << "has no address";
        QTest::newRow("open without a file")
            << "com.vostrel.corvalinth.system.open" << QJsonObject{} << "names no file";
        QTest::newRow("switch scene without a scene")
            << "com.vostrel.corvalinth.profile.rotate" << QJsonObject{} << "names no scene";
        // The Return key belongs to the text: without a text it is not sent either.
        QTest::newRow("text without text")
            << "com.vostrel.corvalinth.system.text" << QJsonObject{{"isSendingEnter", true}}
            << "has no text";
        QTest::newRow("hotkey without keys")
            << "com.vostrel.corvalinth.system.hotkey" << QJsonObject{{"Coalesce", true}}
            << "has no key combination";
        // Event index 0 is a click, but without a button index there is nothing to click with, and
        // no default button steps in.
        QTest::newRow("mouse click without a button")
            << "com.vostrel.corvalinth.mouse.event" << QJsonObject{{"mouseEventIndex", 0}}
            << "has no mouse event";
    }

    void unconfiguredKeyDoesNothingAndSaysWhyOnce()
    {
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, settings);
        QFETCH(QString, reason);
        // Static, because a message handler is a plain function pointer and its lambda cannot
        // capture. It therefore outlives a row and is emptied at the start of the next.
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (type == QtWarningMsg)
                    warnings << text;
            });
        auto slot = slotOnKey(1);
        // Catches a scene switch, which leaves the slot as a signal and would not show among the
        // platform calls.
        QSignalSpy switched(slot.get(), &ZRActionCanvasLabel::sigSwitchProfile);
        slot->setActionData(action(uuid, "unconfigured-id", settings));
        m_platform->platform.clearCalls();
        // All three ways of pressing are used on one slot; together they may log the reason only
        // once.
        slot->performAction(true, true, 50);
        slot->performActionKeyDown();
        slot->performActionKeyUp();
        QTest::qWait(100); // web addresses would open on a later turn
        // Put back before the comparisons, since a failing one leaves the function at once and the
        // handler would stay installed for the tests that follow.
        qInstallMessageHandler(previous);
        QCOMPARE(calls(), QStringList());
        QCOMPARE(switched.count(), 0);
        // Filtering by the reason keeps unrelated warnings from spoiling the count.
        QCOMPARE(warnings.filter(reason).size(), 1);
        QVERIFY2(warnings.filter(reason).first().contains(uuid), qPrintable(warnings.join('\n')));
    }

    // Launchpad and Screenshot open this desktop's launcher and screenshot
    // tool; where there is none, and for Siri, Dictation and Mission Control,
    // which have no counterpart, the press is told in the log and by the tray,
    // never by a box that takes the focus in the middle of a stream.
    void systemActionsOfAnotherDesktop_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("desktopHasTools");
        // Filled in also for the rows where the desktop lacks the tool: the platform is asked
        // first, and only its refusal leads to the notice. Siri, Dictation and Mission Control ask
        // for nothing.
        QTest::addColumn<QString>("tool");   // the desktop tool asked for, or empty
        QTest::addColumn<QString>("notice"); // a part of the notice, or empty
        QTest::newRow("launchpad") << "launchpad" << true << "applicationLauncher"
                                   << "";
        QTest::newRow("screenshot") << "screenshot" << true << "screenshot"
                                    << "";
        QTest::newRow("launchpad without launcher") << "launchpad" << false << "applicationLauncher"
                                                    << "Launchpad";
        QTest::newRow("screenshot without tool") << "screenshot" << false << "screenshot"
                                                 << "Screenshot";
        QTest::newRow("siri") << "siri" << true << ""
                              << "Siri";
        QTest::newRow("dictation") << "dictation" << true << ""
                                   << "Dictation";
        QTest::newRow("mission control") << "dispatchcenter" << true << ""
                                         << "Mission Control";
    }

    void systemActionsOfAnotherDesktop()
    {
        QFETCH(QString, name);
        QFETCH(bool, desktopHasTools);
        QFETCH(QString, tool);
        QFETCH(QString, notice);
        m_platform->write(
            {{"pointer", QJsonObject{{"x", 5}, {"y", 6}}}, {"desktopTools", desktopHasTools}});
        QStringList notices;
        QStringList boxes;
        // Two separate ways of telling the user: a message box ends up in boxes, a passing notice
        // of the tray in notices. The first has to stay empty in every row.
        CustomMessageBox::setNoticeHookForTesting([&boxes](const QString &text) { boxes << text; });
        CustomMessageBox::setPassingNoticePresenter(
            [&notices](const QString &text) { notices << text; });
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &text) {
                // These presses are logged as information, not as warnings like those of an
                // unconfigured key.
                if (type == QtInfoMsg)
                    logged << text;
            });
        auto slot = slotOnKey(1);
        // Counted once the slot exists, so that the slot itself is not taken for a new window. A
        // box that went past the hook would raise the number.
        const qsizetype topLevelsBefore = QApplication::topLevelWidgets().size();
        slot->setActionData(action("com.vostrel.corvalinth.touchbar." + name, "sys-id"));
        m_platform->platform.clearCalls();
        slot->performAction(true, true, 50);
        // The notice may come on a later turn of the event loop. Rows without one have nothing to
        // wait for and rely on the short pause below.
        if (!notice.isEmpty())
            QTRY_COMPARE(notices.size(), 1);
        QTest::qWait(50);
        CustomMessageBox::setNoticeHookForTesting(nullptr);
        CustomMessageBox::setPassingNoticePresenter(nullptr);
        qInstallMessageHandler(previous);
        // No box of any kind; one log line.
        QCOMPARE(boxes, QStringList());
        QCOMPARE(QApplication::topLevelWidgets().size(), topLevelsBefore);
        if (!notice.isEmpty())
            QCOMPARE(logged.filter(notice).size(), 1);
        // Back to the plain description, so that the desktopTools entry of this row does not reach
        // later tests.
        m_platform->write({{"pointer", QJsonObject{{"x", 5}, {"y", 6}}}});

        QStringList tools;
        for (const auto &call : m_platform->platform.calls()) {
            if (call.name == QLatin1String("openDesktopTool"))
                tools << call.args.value("tool").toString();
        }
        // Compares the whole list, so a second request for the same tool fails as well.
        QCOMPARE(tools, tool.isEmpty() ? QStringList() : QStringList{tool});
        QCOMPARE(m_platform->events(), QStringList()); // no keys pressed instead
        if (notice.isEmpty()) {
            QCOMPARE(notices, QStringList());
        } else {
            QCOMPARE(notices.size(), 1);
            QVERIFY2(notices.first().contains(notice), qPrintable(notices.first()));
        }
    }

    // A virtual-pad key up of a built-in action carries out nothing.
    void releaseAloneRunsNothing()
    {
        // The first argument of performAction() tells a press from a release. The action bound
        // here does press keys on a press, as the grid tests show with the same index, so the
        // silence comes from the release.
        auto slot = slotOnKey(1);
        slot->setActionData(
            action("com.vostrel.corvalinth.system.multimedia", "up-id", {{"actionIdx", 1}}));
        m_platform->platform.clearCalls();
        slot->performAction(false, true, 50);
        QTest::qWait(20);
        QVERIFY(calls().isEmpty());
    }

    // The slot does not turn the page itself but reports the wish by a signal. There is no wait,
    // so the signal has to come before performAction() returns.
    void navigationSignals()
    {
        auto slot = slotOnKey(1);
        QSignalSpy next(slot.get(), &ZRActionCanvasLabel::sigNextPage);
        slot->setActionData(action("com.vostrel.corvalinth.page.next", "nav-id"));
        slot->performAction(true, true, 50);
        QCOMPARE(next.count(), 1);
    }

    void knobs_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("expected");
        // Each entry's code is its index plus one, so the code pressed names the entry chosen:
        // turning left takes entry 0 and presses 1, right takes entry 1 and presses 2, pressing
        // takes entry 2 and presses 3.
        const QJsonObject three{
            {"Coalesce", true},
            {"Hotkeys", QJsonArray{QJsonObject{{"VKeyCode", 1}}, QJsonObject{{"VKeyCode", 2}},
                                   QJsonObject{{"VKeyCode", 3}}}}};
        QTest::newRow("hotkey press: entry 2") << "Knob"
                                               << "com.vostrel.corvalinth.system.hotkey" << three
                                               << int(KnobPress) << QStringList{"d3", "u3"};
        QTest::newRow("hotkey right: entry 1") << "Knob"
                                               << "com.vostrel.corvalinth.system.hotkey" << three
                                               << int(KnobTurnRight) << QStringList{"d2", "u2"};
        QTest::newRow("hotkey left: entry 0") << "Knob"
                                              << "com.vostrel.corvalinth.system.hotkey" << three
                                              << int(KnobTurnLeft) << QStringList{"d1", "u1"};
        QTest::newRow("volume press mutes")
            << "Knob"
            << "com.vostrel.corvalinth.system.multimedia" << QJsonObject{{"actionIdx", 18}}
            << int(KnobPress) << QStringList{"d173", "u173"};
        // Knobs read the index differently from keys: 0 turned right gives 175 here, while the
        // same index on a key gives 177.
        QTest::newRow("volume right")
            << "Knob"
            << "com.vostrel.corvalinth.system.multimedia" << QJsonObject{{"actionIdx", 0}}
            << int(KnobTurnRight) << QStringList{"d175", "u175"};
        QTest::newRow("track left")
            << "Knob"
            << "com.vostrel.corvalinth.system.multimedia" << QJsonObject{{"actionIdx", 22}}
            << int(KnobTurnLeft) << QStringList{"d177", "u177"};
        // Index 3 is within the range that keys accept, but means nothing to a knob.
        QTest::newRow("other index")
            << "Knob"
            << "com.vostrel.corvalinth.system.multimedia" << QJsonObject{{"actionIdx", 3}}
            << int(KnobPress) << QStringList{};
        // The same hotkeys as above on a keypad slot: the controller decides, and a knob event
        // sent to a key is dropped.
        QTest::newRow("not a knob")
            << "Keypad"
            << "com.vostrel.corvalinth.system.hotkey" << three << int(KnobPress) << QStringList{};
    }

    void knobs()
    {
        QFETCH(QString, controller);
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, settings);
        QFETCH(int, kind);
        QFETCH(QStringList, expected);
        auto slot = slotOnKey(2, controller);
        slot->setActionData(action(uuid, "knob-id", settings));
        m_platform->platform.clearCalls();
        slot->performActionKnob(KnobActionType(kind));
        // Compared at once, without the event loop running: a knob's calls have to be made before
        // performActionKnob() returns.
        QCOMPARE(calls(), expected);
    }

    void brightnessKnobAlwaysUpdatesTheDisplay()
    {
        // A press and a turn each ask for the display once, two in all, although the action has no
        // settings.
        auto slot = slotOnKey(3, "Knob");
        slot->setActionData(action("com.vostrel.corvalinth.device.brightness", "b-id"));
        QSignalSpy display(slot.get(), &ZRActionCanvasLabel::sigUpdateDeviceBrightnessDisplay);
        slot->performActionKnob(KnobPress);
        slot->performActionKnob(KnobTurnLeft);
        QCOMPARE(display.count(), 2);
    }

    // The multi-action's items one after another with their hold and gap, and
    // a delay item without hold or gap.
    void multiActionTiming()
    {
        auto slot = slotOnKey(4);
        ActionData multi = action(kMultiActionRoutineUUID, "multi-time");
        // From the first hotkey to the second pass its gap of 150 ms and the delay item's 200 ms,
        // hence the lower bound of 350 ms. The delay item adds no calls of its own.
        multi.Actions =
            QJsonArray{item("com.vostrel.corvalinth.system.hotkey", hotkey({}, 11), 0, 150),
                       item("com.vostrel.corvalinth.multiactions.delay", {{"delay", 200}}),
                       item("com.vostrel.corvalinth.system.hotkey", hotkey({}, 12), 0, 5000)};
        slot->setActionData(multi);
        m_platform->platform.clearCalls();
        slot->performAction(true, true, 50);
        // performAction() only starts the run and returns while it is still going, so the calls
        // may be compared only after its end.
        QVERIFY(slot->isMultiActionRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!slot->isMultiActionRunning(), 20000);
        QCOMPARE(calls(), (QStringList{"d11", "u11", "d12", "u12"}));
        const double between = times("d12").at(0) - times("d11").at(0);
        QVERIFY2(between >= 350, qPrintable(QString::number(between)));
        // No gap after the last item: the 5000 ms never ran.
        QVERIFY2(between < 4000, qPrintable(QString::number(between)));
    }

    // A pasted text item is over before the next item types, also when the
    // GUI thread (which owns the clipboard) is busy as the run reaches it.
    void pastedItemIsOverBeforeTheNextItem()
    {
        auto slot = slotOnKey(8);
        ActionData multi = action(kMultiActionRoutineUUID, "multi-paste");
        multi.Actions =
            QJsonArray{item("com.vostrel.corvalinth.system.text",
                            {{"pastedText", "Pasted"}, {"useCopyAndPaste", true}}, 0, 0),
                       item("com.vostrel.corvalinth.system.hotkey", hotkey({}, 41), 0, 0)};
        slot->setActionData(multi);
        m_platform->platform.clearCalls();
        slot->performAction(true, true, 50);
        // Sleeping blocks this thread without running its event loop, so the run comes to the
        // paste while the clipboard's owner cannot answer. Events are handled again only in the
        // wait below.
        QThread::msleep(300);
        QTRY_VERIFY_WITH_TIMEOUT(!slot->isMultiActionRunning(), 10000);
        // The paste shortcut has to be released in full before 41 goes down; an overlap would turn
        // the next key into a shortcut with a held modifier.
        QCOMPARE(calls(), (QStringList{"d55", "d9", "u9", "u55", "d41", "u41"}));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Pasted"));
    }

    // A stop ends every wait of its run, also an endless one, and a start
    // right after it begins from the first item; the stopped run never
    // carries out another item.
    void stopEndsTheRunAndNeverRevivesIt()
    {
        auto slot = slotOnKey(5);
        ActionData multi = action(kMultiActionRoutineUUID, "multi-stop");
        // The first item leaves a gap of 600 ms to stop in, the second holds without end. Together
        // they cover both kinds of wait a stop has to break.
        multi.Actions =
            QJsonArray{item("com.vostrel.corvalinth.system.hotkey", hotkey({}, 21), 0, 600),
                       item("com.vostrel.corvalinth.system.hotkey", hotkey({}, 22), -1, 0)};
        slot->setActionData(multi);
        m_platform->platform.clearCalls();

        slot->performAction(true, true, 50); // start
        // Waits until the key is down, so that the next press finds the run past its first key and
        // before the second.
        QTRY_COMPARE_WITH_TIMEOUT(times("d21").size(), 1, 10000);
        // The same call that starts a run stops it while one is going. The flag has to be down on
        // return, or the press after this one would count as another stop.
        slot->performAction(true, true, 50); // stop, in the gap
        QVERIFY(!slot->isMultiActionRunning());
        slot->performAction(true, true, 50); // a new run
        QTRY_COMPARE_WITH_TIMEOUT(times("d22").size(), 1, 10000);
        // One press of 21 belongs to the stopped run and one to the new run. A new run that went
        // on from where the old one stopped would show just one.
        QCOMPARE(times("d21").size(), 2);
        // The new run began at once, not after the stopped run's gap.
        QVERIFY(times("d21").at(1) - times("d21").at(0) < 500);
        // The new run keeps its own gap of 600 ms in full; 10 ms are allowed for the timers.
        QVERIFY(times("d22").at(0) - times("d21").at(1) >= 590);
        // Item 22 now holds without end; the stop ends it at once.
        QVERIFY(slot->isMultiActionRunning());
        QElapsedTimer stopping;
        stopping.start();
        slot->performAction(true, true, 50);
        QVERIFY(stopping.elapsed() < 900);
        QVERIFY(!slot->isMultiActionRunning());
        // Longer than the gap of 600 ms, so a stopped run that came back to life would have
        // pressed a key by now and raised one of the counts.
        QTest::qWait(700);
        QCOMPARE(times("d22").size(), 1);
        QCOMPARE(times("d21").size(), 2);
    }

    // Destroying a slot whose run waits without end does not wait for it.
    void destructorDoesNotWaitWithoutBound()
    {
        auto slot = slotOnKey(6);
        ActionData multi = action(kMultiActionRoutineUUID, "multi-delete");
        // A delay of 600000 ms is ten minutes, so a destructor that waited for the run to finish
        // by itself would be far beyond the bound of two seconds.
        multi.Actions =
            QJsonArray{item("com.vostrel.corvalinth.multiactions.delay", {{"delay", 600000}})};
        slot->setActionData(multi);
        slot->performAction(true, true, 50);
        QVERIFY(slot->isMultiActionRunning());
        // Gives the run time to get into its wait before the slot is destroyed.
        QTest::qWait(50);
        QElapsedTimer deleting;
        deleting.start();
        slot.reset();
        QVERIFY2(deleting.elapsed() < 2000, qPrintable(QString::number(deleting.elapsed())));
    }

    // Items the executor does not carry out cost only their waits; an empty
    // list ends at once.
    void unknownAndEmptyItems()
    {
        auto slot = slotOnKey(7);
        ActionData multi = action(kMultiActionRoutineUUID, "multi-empty");
        slot->setActionData(multi);
        slot->performAction(true, true, 50);
        // With no items the run has nothing to press and nothing to wait for, yet it has to end in
        // the regular way and clear its flag.
        QTRY_VERIFY_WITH_TIMEOUT(!slot->isMultiActionRunning(), 5000);

        // The first two do work when bound to a key directly: one emits sigNextPage, the other
        // presses 177. Inside a multi-action neither is carried out, and the run still goes on to
        // the hotkey behind them.
        multi.Actions =
            QJsonArray{item("com.vostrel.corvalinth.page.next", {}, 0, 0),
                       item("com.vostrel.corvalinth.system.multimedia", {{"actionIdx", 0}}, 0, 0),
                       item("com.vostrel.corvalinth.system.hotkey", hotkey({}, 31))};
        slot->setActionData(multi);
        m_platform->platform.clearCalls();
        QSignalSpy next(slot.get(), &ZRActionCanvasLabel::sigNextPage);
        slot->performAction(true, true, 50);
        QTRY_VERIFY_WITH_TIMEOUT(!slot->isMultiActionRunning(), 5000);
        QCOMPARE(calls(), (QStringList{"d31", "u31"}));
        QCOMPARE(next.count(), 0);
    }

    // The grid of slots: one per key of the model, bound from the profile shown.
    void gridBindsTheProfileShown()
    {
        // Pad keys count from 1 along rows of five: column 3 in row 1 is 1 * 5 + 3 + 1 = 9.
        auto source = slotOnKey(9); // (3,1)
        source->setActionData(
            action("com.vostrel.corvalinth.system.multimedia", "grid-id", {{"actionIdx", 1}}));
        // The grid reads the profile and knows nothing of this slot, so the action has to be
        // stored before showCurrentProfile().
        source->setSettings({{"actionIdx", 1}}); // stores it
        ZRKeySlotGrid grid;
        grid.showCurrentProfile();
        QCOMPARE(grid.keySlots().size(), 15);
        QCOMPARE(grid.slotAt(3, 1)->getActionID(), QString("grid-id"));
        m_platform->platform.clearCalls();
        // The second argument is 1 for a press and 0 for a release.
        grid.onPadKeyEvent(9, 1);
        QCOMPARE(calls(), (QStringList{"d179", "u179"}));
    }

    // On a model that reports releases, a press runs the action before the
    // key's pressed look is composed and queued for the pad; the release
    // queues the look at rest.
    void gridRunsTheActionBeforeDrawingThePress()
    {
        auto source = slotOnKey(9);
        source->setActionData(
            action("com.vostrel.corvalinth.system.multimedia", "order-id", {{"actionIdx", 1}}));
        source->setSettings({{"actionIdx", 1}});
        ZRKeySlotGrid grid;
        grid.showCurrentProfile();
        ZRActionCanvasLabel *slot = nullptr;
        // Finds the grid's own slot by the stored action. The one made above is a different object
        // and is not connected to the grid's events.
        for (ZRActionCanvasLabel *candidate : grid.keySlots()) {
            if (candidate->getActionID() == QLatin1String("order-id"))
                slot = candidate;
        }
        QVERIFY(slot);
        QList<qsizetype> callsAtImage;
        // Notes how many platform calls were already made each time an image is handed over, which
        // turns the order of two unrelated recordings into a number.
        connect(slot, &ZRActionCanvasLabel::sigSendImageData, this,
                [&] { callsAtImage.append(calls().size()); });
        m_platform->platform.clearCalls();
        const QString model = Utilities::getCurrentDevice();
        // The model changes only for the two key events. The grid was built for the earlier one,
        // which is put back before the comparisons so that a failure does not leave the wrong
        // model behind.
        Utilities::saveCurrentDevice("Corvalinth[K15V2]");
        grid.onPadKeyEvent(slot->getLocation(), 1);
        grid.onPadKeyEvent(slot->getLocation(), 0);
        Utilities::saveCurrentDevice(model);
        QCOMPARE(calls(), (QStringList{"d179", "u179"}));
        QCOMPARE(callsAtImage.size(), 2);
        // Both calls, 179 down and up, were made before the first image left. Had the pressed look
        // been sent first, the number here would be 0.
        QCOMPARE(callsAtImage.first(), 2);
    }
};

CORVALINTH_TEST_MAIN(TestKeySlotActions)
#include "tst_keyslotactions.moc"
