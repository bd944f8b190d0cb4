#include "panelfixture.h"

#include "formwidgets/hotkeyselectbutton.h"
#include "formwidgets/listenhotkeyinputbutton.h"
#include "hookmac/hook.h"
#include "hotkeykeyvaluehandler/hotkeykeyvaluehandler.h"
#include "language/languageutilities.h"

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include <thread>

namespace {

using HookEvent = Platform::HookListener::KeyEvent;

// One hook notification: "F55" a modifier change, "D0" a key down.
struct Stroke
{
    HookEvent type;
    quint16 code;
};

QList<Stroke> strokes(const QStringList &texts)
{
    QList<Stroke> out;
    for (const QString &text : texts)
        out.append({text.startsWith('F') ? Platform::HookListener::FlagsChanged
                                         : Platform::HookListener::KeyDown,
                    quint16(text.mid(1).toUInt())});
    return out;
}

QJsonObject blankEntry()
{
    return QJsonObject{{"KeyModifiers", 65536}, {"KeyCmd", false},   {"RKeyCmd", false},
                       {"KeyCtrl", false},      {"RKeyCtrl", false}, {"KeyOption", false},
                       {"RKeyOption", false},   {"KeyShift", false}, {"RKeyShift", false},
                       {"NativeCode", -1},      {"QTKeyCode", -1},   {"VKeyCode", -1}};
}

QJsonObject entryWith(const QStringList &flags, int code)
{
    QJsonObject entry = blankEntry();
    for (const QString &flag : flags)
        entry.insert(flag, true);
    entry.insert("VKeyCode", code);
    return entry;
}

QJsonObject hotkeySettings(const QJsonObject &e0, const QJsonObject &e1, const QJsonObject &e2)
{
    return {{"Coalesce", true}, {"Hotkeys", QJsonArray{e0, e1, e2}}};
}

} // namespace

// The hotkey recorder of the inspector over the recording platform: key and
// modifier codes injected into the hooks become the stored "Hotkeys" entry
// and the capture button's text; the hooks run only while recording.
class TestHotkeyRecorder : public QObject
{
    Q_OBJECT

    InspectorFixture f;

    ListenHotKeyInputButton *button(const char *name) const
    {
        return f.child<ListenHotKeyInputButton>(name);
    }

    // Injects the strokes one by one and lets each reach the inspector; false
    // when the keyboard hook did not take one.
    bool type(const QStringList &texts)
    {
        for (const Stroke &stroke : strokes(texts)) {
            if (!f.plugins.platform.injectKeyEvent(stroke.type, stroke.code))
                return false;
            QCoreApplication::processEvents();
        }
        return true;
    }

    static QJsonObject storedEntry(const ZRActionCanvasLabel *slot, int index)
    {
        return InspectorFixture::storedAction(slot)
            .value("Settings")
            .toObject()
            .value("Hotkeys")
            .toArray()
            .at(index)
            .toObject();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.setUp());
        f.inspector->resize(600, 288);
        f.inspector->show();
    }

    void cleanupTestCase()
    {
        f.tearDown();
        Hook::release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void init() { f.inspector->showSelectActionTipsWidget(); }

    void recordsCombination_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("shown");
        const QString a = HotkeyKeyValueHandler::instance()->getKey_Show(0);
        QTest::newRow("left command, left shift, A")
            << QStringList{"F55", "F56", "D0"} << entryWith({"KeyCmd", "KeyShift"}, 0)
            << "LCtrl LShift " + a;
        QTest::newRow("right-hand modifiers in the stored order")
            << QStringList{"F62", "F61", "F60", "F54", "D0"}
            << entryWith({"RKeyCmd", "RKeyCtrl", "RKeyOption", "RKeyShift"}, 0)
            << "RCtrl RSuper RAlt RShift " + a;
        QTest::newRow("caps lock completes")
            << QStringList{"D57"} << entryWith({}, 57) << QString();
        QTest::newRow("code 179 is ignored") << QStringList{"D179", "F59", "D179", "D0"}
                                             << entryWith({"KeyCtrl"}, 0) << "LSuper " + a;
        // A modifier pressed and released reports once; pressed again it
        // reports again and so is toggled off.
        QTest::newRow("option pressed twice toggles off")
            << QStringList{"F58", "F58", "F58", "F58", "D0"} << entryWith({}, 0) << a;
    }

    void recordsCombination()
    {
        QFETCH(QStringList, typed);
        QFETCH(QJsonObject, entry);
        QFETCH(QString, shown);
        ZRActionCanvasLabel *slot = f.show(
            1, InspectorFixture::builtIn("system.hotkey"),
            hotkeySettings(entryWith({"KeyCtrl"}, 12), entryWith({}, 13), entryWith({}, 14)));
        QVERIFY(slot);
        QVERIFY(!Hook::instance()->isKeyboardHookEnabled());
        button("hotkeyInputButton")->click();
        QVERIFY(Hook::instance()->isKeyboardHookEnabled());
        // A key's capture button empties all three entries.
        QCOMPARE(InspectorFixture::storedAction(slot).value("Settings").toObject(),
                 hotkeySettings(blankEntry(), blankEntry(), blankEntry()));
        QVERIFY(type(typed));

        QCOMPARE(storedEntry(slot, 0), entry);
        if (!shown.isEmpty())
            QCOMPARE(button("hotkeyInputButton")->toolTip(), shown);
        // The first key that is no modifier ends the recording: the keyboard
        // is given back and further keys change nothing.
        QVERIFY(!Hook::instance()->isKeyboardHookEnabled());
        QVERIFY(!type({"D1"}));
        QCOMPARE(storedEntry(slot, 0), entry);
        QCOMPARE(slot->getTitle(0), QString());
    }

    // On a knob each row records into its own entry; the others stay.
    void knobRowsWriteOnlyTheirEntry()
    {
        const QJsonObject ccw = entryWith({"KeyCmd"}, 1);
        ZRActionCanvasLabel *slot = f.show(
            2, InspectorFixture::builtIn("system.hotkey"),
            hotkeySettings(ccw, entryWith({}, 2), entryWith({"KeyShift"}, 3)), QString(), "Knob");
        QVERIFY(slot);
        QVERIFY(!button("rotateCWInputButton")->isHidden());
        // Going from one capture button straight to another records in the second.
        button("hotkeyInputButton")->click();
        button("rotateCWInputButton")->click();
        QCOMPARE(f.inspector->listeningButton(), button("rotateCWInputButton"));
        QCOMPARE(storedEntry(slot, 2), blankEntry());
        const QJsonObject press = blankEntry();
        QCOMPARE(storedEntry(slot, 1), blankEntry());
        QVERIFY(type({"F59", "D5"}));
        QCOMPARE(storedEntry(slot, 0), ccw);
        QCOMPARE(storedEntry(slot, 1), entryWith({"KeyCtrl"}, 5));
        QCOMPARE(storedEntry(slot, 2), press);
    }

    // Losing the focus ends the recording: without a key the prompt comes
    // back and the entry stays empty; modifiers recorded so far stay.
    void focusOutEndsRecording_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("shown");
        const QString prompt =
            LanguageUtilities::getTranslation("GetHotkeyToolTips", "点击通过键盘输入进行分配");
        QTest::newRow("nothing typed, a click elsewhere")
            << QStringList{} << Qt::MouseFocusReason << blankEntry() << prompt;
        QTest::newRow("nothing typed, tab")
            << QStringList{} << Qt::TabFocusReason << blankEntry() << prompt;
        QTest::newRow("left option only") << QStringList{"F58", "F58"} << Qt::MouseFocusReason
                                          << entryWith({"KeyOption"}, -1) << "LAlt";
    }

    void focusOutEndsRecording()
    {
        QFETCH(QStringList, typed);
        QFETCH(Qt::FocusReason, reason);
        QFETCH(QJsonObject, entry);
        QFETCH(QString, shown);
        ZRActionCanvasLabel *slot =
            f.show(1, InspectorFixture::builtIn("system.hotkey"),
                   hotkeySettings(entryWith({}, 9), blankEntry(), blankEntry()));
        ListenHotKeyInputButton *capture = button("hotkeyInputButton");
        capture->click();
        QVERIFY(type(typed));
        emit capture->listenHotKeyFocusOut(reason);
        QVERIFY(!Hook::instance()->isKeyboardHookEnabled());
        QCOMPARE(f.inspector->listeningButton(), nullptr);
        QCOMPARE(capture->toolTip(), shown);
        QCOMPARE(storedEntry(slot, 0), entry);
    }

    // The keyboard taken for the recording takes the focus from the window
    // (an X11 grab does): that focus-out leaves the recording on, and the
    // combination typed then is stored.
    void windowLosingTheFocusToTheHookKeepsRecording()
    {
        ZRActionCanvasLabel *slot = f.show(1, InspectorFixture::builtIn("system.hotkey"));
        ListenHotKeyInputButton *capture = button("hotkeyInputButton");
        capture->click();
        emit capture->listenHotKeyFocusOut(Qt::ActiveWindowFocusReason);
        QVERIFY(Hook::instance()->isKeyboardHookEnabled());
        QCOMPARE(f.inspector->listeningButton(), capture);
        QVERIFY(type({"F55", "F56", "D40"}));
        QCOMPARE(storedEntry(slot, 0), entryWith({"KeyCmd", "KeyShift"}, 40));
        QVERIFY(!Hook::instance()->isKeyboardHookEnabled());
    }

    // Notifications still on their way when the combination completed (the
    // modifiers' releases right after the key) change nothing.
    void releasesAfterTheKeyChangeNothing()
    {
        ZRActionCanvasLabel *slot = f.show(1, InspectorFixture::builtIn("system.hotkey"));
        button("hotkeyInputButton")->click();
        // From another thread, as the hook's events come: all five are
        // queued before the first is handled.
        bool taken = true;
        std::thread hookThread([this, &taken] {
            for (const Stroke &stroke : strokes({"F55", "F56", "D40", "F56", "F55"}))
                taken = f.plugins.platform.injectKeyEvent(stroke.type, stroke.code) && taken;
        });
        hookThread.join();
        QVERIFY(taken);
        QCoreApplication::processEvents();
        QCOMPARE(storedEntry(slot, 0), entryWith({"KeyCmd", "KeyShift"}, 40));
        QVERIFY(!Hook::instance()->isKeyboardHookEnabled());
    }

    // After the click, a mouse press anywhere else in the application ends the
    // recording, also when the window lost the keyboard focus to the hook and
    // so has none to move.
    void pressElsewhereEndsRecording()
    {
        ZRActionCanvasLabel *slot = f.show(1, InspectorFixture::builtIn("system.hotkey"));
        ListenHotKeyInputButton *capture = button("hotkeyInputButton");
        capture->click();
        QVERIFY(type({"F58"}));
        QTest::mousePress(f.child<QTextEdit>("titleEdit")->viewport(), Qt::LeftButton);
        QVERIFY(!Hook::instance()->isKeyboardHookEnabled());
        QCOMPARE(f.inspector->listeningButton(), nullptr);
        QCOMPARE(storedEntry(slot, 0), entryWith({"KeyOption"}, -1));
        // A press on the button itself is the click that records.
        capture->click();
        QTest::mousePress(capture, Qt::LeftButton);
        QVERIFY(Hook::instance()->isKeyboardHookEnabled());
        QTest::mouseRelease(capture, Qt::LeftButton);
        f.inspector->showSelectActionTipsWidget();
    }

    // The hotkey form offers nothing that works only on macOS: no hint about
    // the accessibility permission, no button to open its preferences.
    void hotkeyFormHasNoMacOnlyHint()
    {
        f.show(1, InspectorFixture::builtIn("system.hotkey"));
        QWidget *form = f.child<QWidget>("hotkeyWidget");
        QVERIFY(form);
        const QString hint = LanguageUtilities::getTranslation(
            "AccessibilityTips", "需要辅助功能权限才能正常使用快捷键功能。");
        const QString open = LanguageUtilities::getTranslation("Accessibility", "打开系统偏好设置");
        for (const QLabel *label : form->findChildren<QLabel *>())
            QVERIFY2(!label->text().contains(hint), qPrintable(label->text()));
        for (const QPushButton *pushButton : form->findChildren<QPushButton *>())
            QVERIFY2(pushButton->text() != open, qPrintable(pushButton->text()));
    }

    // The picker stores the named key's code in the row's entry (modifiers
    // stay) and titles the key; a name the key tables do not know is refused.
    void pickerStoresNamedKey()
    {
        ZRActionCanvasLabel *slot =
            f.show(1, InspectorFixture::builtIn("system.hotkey"),
                   hotkeySettings(entryWith({"KeyCmd"}, 7), blankEntry(), blankEntry()));
        auto *picker = f.inspector->findChildren<HotkeySelectButton *>().value(2);
        QVERIFY(picker);
        const int f5 = HotkeyKeyValueHandler::instance()->findValue("F5").value();
        emit picker->selectHotKey("F5");
        QCOMPARE(storedEntry(slot, 0), entryWith({"KeyCmd"}, f5));
        QCOMPARE(slot->getTitle(0), QString("F5"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unknown key name"));
        emit picker->selectHotKey("NoSuchKey");
        QCOMPARE(storedEntry(slot, 0), entryWith({"KeyCmd"}, f5));
        QCOMPARE(slot->getTitle(0), QString("F5"));
        QVERIFY(!Hook::instance()->isKeyboardHookEnabled());
    }

    // A recording ends when the inspector shows something else: the keyboard
    // hook never stays on behind another form.
    void hookOffWhenAnotherKeyIsShown()
    {
        f.show(1, InspectorFixture::builtIn("system.hotkey"));
        button("hotkeyInputButton")->click();
        QVERIFY(Hook::instance()->isKeyboardHookEnabled());
        f.show(3, InspectorFixture::builtIn("system.website"));
        QVERIFY(!Hook::instance()->isKeyboardHookEnabled());
        QCOMPARE(f.inspector->listeningButton(), nullptr);
        button("hotkeyInputButton")->click();
        f.inspector->showSelectActionTipsWidget();
        QVERIFY(!Hook::instance()->isKeyboardHookEnabled());
    }
};

CORVALINTH_TEST_MAIN(TestHotkeyRecorder)
#include "tst_hotkeyrecorder.moc"
