#include "mainwindowenvironment.h"
#include "fakepadmainwindow.h"
#include "testmain.h"
#include "otherxapplication.h"
#include "xtestinput.h"

#include "corvalinth/corvalinth.h"
#include "formwidgets/listenhotkeyinputbutton.h"
#include "hookmac/hook.h"
#include "language/languageutilities.h"
#include "platform/platform.h"
#include "usbmanager/usbmanager.h"
#include "utilities/timings.h"
#include "widgets/windowplacement.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zrpropertypanel/zrpropertypanelwidget.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <QStandardPaths>
#include <QTextEdit>

#include <tuple>

// The main window on the X display with the desktop platform (X11 through
// XTest and a keyboard grab) and the fake pad: a person records a hotkey
// with the capture button, mouse and keyboard being real X input. Under a
// window manager another application (a separate X client) stands beside it.
class TestHotkeyWindow : public QObject
{
    Q_OBJECT

    FakePadMainWindow m_app;
    OtherXApplication m_other;
    bool m_otherShown = false;
    QString m_noOther; // why there is no other application

    static QJsonObject storedEntry(const ZRActionCanvasLabel *slot)
    {
        return FakePadMainWindow::storedAction(slot)
            .value("Settings")
            .toObject()
            .value("Hotkeys")
            .toArray()
            .at(0)
            .toObject();
    }

    // The main window made the active one again by a click on its title bar,
    // as the user does (without a frame: asked for directly).
    bool bringBackMainWindow()
    {
        QWidget *window = m_app.window.get();
        if (QApplication::activeWindow() == window)
            return true;
        const QRect frame = WindowPlacement::frameGeometry(window);
        const int titleBar = window->geometry().top() - frame.top();
        if (titleBar > 4)
            xtestClick(frame.center().x(), frame.top() + titleBar / 2);
        else
            window->activateWindow();
        return QTest::qWaitForWindowActive(window, 30000);
    }

    // Selects the key by a click, as the user does, and gives the inspector's
    // capture button once it shows (nullptr when it does not).
    ListenHotKeyInputButton *selectForRecording(ZRActionCanvasLabel *slot)
    {
        if (!slot)
            return nullptr;
        QTest::mouseClick(slot, Qt::LeftButton);
        auto *capture = m_app.window->propertyInspector()->findChild<ListenHotKeyInputButton *>(
            "hotkeyInputButton");
        if (!capture || !QTest::qWaitFor([capture] { return capture->isVisible(); }, 30000))
            return nullptr;
        return capture;
    }

    // Clicks the capture button on the screen; true once the recording holds
    // the keyboard.
    bool clickCapture(ListenHotKeyInputButton *capture)
    {
        const QPoint centre = capture->mapToGlobal(capture->rect().center());
        return xtestClick(centre.x(), centre.y()) &&
               QTest::qWaitFor([] { return Hook::instance()->isKeyboardHookEnabled(); }, 30000);
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (the test script runs the tests under Xvfb)");
        QVERIFY(qgetenv("CORVALINTH_PLATFORM") != "record");
        MainWindowEnvironment::prepare(nullptr); // the desktop platform
        m_app.open();
        QTRY_VERIFY_WITH_TIMEOUT(m_app.window->getUsbManager()->isHidDeviceOpen(), 10000);
        // The keyboard stays with a recording far longer than any case here
        // takes: only the recorder itself gives it back in time.
        Timings::setForTesting(Timings::KeyboardHookHold, 600000);
        m_app.window->move(40, 40);
        m_app.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app.window.get(), 30000));
        // The display's window manager may still be starting on a busy machine.
        if (!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            std::ignore = QTest::qWaitFor(OtherXApplication::windowManagerRuns, 30000);
        if (!OtherXApplication::windowManagerRuns()) {
            m_noOther =
                QStringLiteral("needs a window manager (tests/common/with-window-manager.sh)");
        } else if (QStandardPaths::findExecutable(QStringLiteral("xev")).isEmpty()) {
            m_noOther = QStringLiteral("needs xev (x11-utils) as the other application");
        } else {
            // Right of the main window, on the same screen.
            const QRect frame = WindowPlacement::frameGeometry(m_app.window.get());
            QString reason;
            QVERIFY2(m_other.start(QRect(frame.right() + 30, frame.top() + 60, 200, 160), &reason),
                     qPrintable(reason));
            QTRY_VERIFY_WITH_TIMEOUT(m_other.area().isValid(), 30000); // mapped and placed
            const QRect screen(QPoint(0, 0), m_app.window->screen()->size());
            QVERIFY2(screen.contains(m_other.area()) && !frame.intersects(m_other.area()),
                     "the other application's window must be on the screen, beside the main one");
            m_otherShown = true;
        }
        // Without a window manager the focus follows the pointer: over the
        // window it stays there.
        const QPoint inside = m_app.window->mapToGlobal(QPoint(20, 20));
        QVERIFY(xtestMove(inside.x(), inside.y()));
        m_app.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_app.window.get(), 30000));
    }

    void cleanupTestCase()
    {
        m_app.window.reset();
        Hook::release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_app.close();
        MainWindowEnvironment::restore();
        Timings::resetForTesting();
    }

    // A case that failed leaves no recording holding the keyboard for the next.
    void cleanup() { Hook::instance()->disableHook(); }

    // A click on the capture button, then Ctrl+Shift+K a tenth of a second
    // later: the grab that takes the keyboard for the recording moves the X
    // focus away from the window, and the combination is still recorded,
    // with its modifiers (their releases come right after the key).
    void captureButtonRecordsCtrlShiftK()
    {
        ZRActionCanvasLabel *slot =
            m_app.putAction(4, "com.vostrel.corvalinth.system.hotkey", "Hotkey");
        ListenHotKeyInputButton *capture = selectForRecording(slot);
        QVERIFY(capture);
        QVERIFY(clickCapture(capture));
        QTest::qWait(100);
        // The keys come once the window has seen its focus go to the grab.
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeWindow(), 10000);
        QVERIFY(xtestChord({"Control_L", "Shift_L", "k"}));

        // Ctrl is the command flag and Super the control flag on this
        // desktop; K is the virtual code 40.
        QJsonObject expected{{"KeyModifiers", 65536}, {"KeyCmd", true},    {"RKeyCmd", false},
                             {"KeyCtrl", false},      {"RKeyCtrl", false}, {"KeyOption", false},
                             {"RKeyOption", false},   {"KeyShift", true},  {"RKeyShift", false},
                             {"NativeCode", -1},      {"QTKeyCode", -1},   {"VKeyCode", 40}};
        QTRY_COMPARE_WITH_TIMEOUT(storedEntry(slot), expected, 10000);
        QCOMPARE(capture->toolTip(), QString("LCtrl LShift K"));
        QTRY_VERIFY(!Hook::instance()->isKeyboardHookEnabled());
    }

    // A click elsewhere in the window still ends a recording: the keyboard
    // is given back and the prompt comes back.
    void clickElsewhereEndsRecording()
    {
        ZRPropertyInspectorWidget *inspector = m_app.window->propertyInspector();
        auto *capture = inspector->findChild<ListenHotKeyInputButton *>("hotkeyInputButton");
        QVERIFY(capture && capture->isVisible());
        QVERIFY(clickCapture(capture));
        QTest::qWait(100);
        QVERIFY(Hook::instance()->isKeyboardHookEnabled());
        auto *title = inspector->findChild<QTextEdit *>("titleEdit");
        QVERIFY(title && title->isVisible());
        const QPoint other = title->mapToGlobal(QPoint(10, 10));
        QVERIFY(xtestClick(other.x(), other.y()));
        QTRY_VERIFY_WITH_TIMEOUT(!Hook::instance()->isKeyboardHookEnabled(), 10000);
        QCOMPARE(inspector->listeningButton(), nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(title->hasFocus(), 10000); // once the window has the focus back
    }

    // A recording while the user moves to another application, by a click
    // into its window or by picking it in a taskbar: the recording ends at
    // once, the keyboard goes back, nothing is stored, and the key typed next
    // reaches the other application. Before the move the keyboard grab's own
    // focus loss leaves the recording going.
    void moveToAnotherApplicationEndsRecording_data()
    {
        QTest::addColumn<bool>("byClick");
        QTest::newRow("click into its window") << true;
        QTest::newRow("picked in a taskbar") << false;
    }
    void moveToAnotherApplicationEndsRecording()
    {
        QFETCH(bool, byClick);
        if (!m_otherShown)
            QSKIP(qPrintable(m_noOther));
        QVERIFY(bringBackMainWindow());
        ZRActionCanvasLabel *slot =
            m_app.putAction(5, "com.vostrel.corvalinth.system.hotkey", "Hotkey");
        ListenHotKeyInputButton *capture = selectForRecording(slot);
        QVERIFY(capture);
        ZRPropertyInspectorWidget *inspector = m_app.window->propertyInspector();
        QVERIFY(clickCapture(capture));
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeWindow(), 30000);
        QCOMPARE(inspector->listeningButton(), capture);

        if (byClick) {
            const QRect other = m_other.area();
            QVERIFY(other.isValid());
            QVERIFY(xtestClick(other.center().x(), other.center().y()));
        } else {
            QVERIFY(m_other.requestActivation());
        }
        QTRY_COMPARE_WITH_TIMEOUT(inspector->listeningButton(), nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!Hook::instance()->isKeyboardHookEnabled(), 30000);
        QCOMPARE(capture->toolTip(), LanguageUtilities::getTranslation("GetHotkeyToolTips",
                                                                       "点击通过键盘输入进行分配"));
        QTRY_COMPARE_WITH_TIMEOUT(OtherXApplication::activeWindow(), m_other.window(), 30000);

        QVERIFY(xtestChord({"q"}));
        QTRY_VERIFY_WITH_TIMEOUT(m_other.receivedKeyPress("q"), 30000);
        const QJsonObject empty{{"KeyModifiers", 65536}, {"KeyCmd", false},   {"RKeyCmd", false},
                                {"KeyCtrl", false},      {"RKeyCtrl", false}, {"KeyOption", false},
                                {"RKeyOption", false},   {"KeyShift", false}, {"RKeyShift", false},
                                {"NativeCode", -1},      {"QTKeyCode", -1},   {"VKeyCode", -1}};
        QCOMPARE(storedEntry(slot), empty);
        QCOMPARE(inspector->listeningButton(), nullptr);
    }
};

CORVALINTH_TEST_MAIN(TestHotkeyWindow)
#include "tst_hotkeywindow.moc"
