#include "mainwindowenvironment.h"
#include "fakepadmainwindow.h"
#include "testmain.h"
#include "xtestinput.h"

#include "corvalinth/corvalinth.h"
#include "formwidgets/listenhotkeyinputbutton.h"
#include "hookmac/hook.h"
#include "platform/platform.h"
#include "usbmanager/usbmanager.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zrpropertypanel/zrpropertypanelwidget.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextEdit>

// The main window on the X display with the desktop platform (X11 through
// XTest and a keyboard grab) and the fake pad: a person records a hotkey
// with the capture button, mouse and keyboard being real X input.
class TestHotkeyWindow : public QObject
{
    Q_OBJECT

    FakePadMainWindow m_app;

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

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (the test script runs the tests under Xvfb)");
        QVERIFY(qgetenv("CORVALINTH_PLATFORM") != "record");
        MainWindowEnvironment::prepare(nullptr); // the desktop platform
        m_app.open();
        QTRY_VERIFY_WITH_TIMEOUT(m_app.window->getUsbManager()->isHidDeviceOpen(), 10000);
        m_app.window->move(40, 40);
        m_app.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app.window.get(), 30000));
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
    }

    // A click on the capture button, then Ctrl+Shift+K a tenth of a second
    // later: the grab that takes the keyboard for the recording moves the X
    // focus away from the window, and the combination is still recorded,
    // with its modifiers (their releases come right after the key).
    void captureButtonRecordsCtrlShiftK()
    {
        ZRActionCanvasLabel *slot =
            m_app.putAction(4, "com.vostrel.corvalinth.system.hotkey", "Hotkey");
        QVERIFY(slot);
        QTest::mouseClick(slot, Qt::LeftButton);
        ZRPropertyInspectorWidget *inspector = m_app.window->propertyInspector();
        auto *capture = inspector->findChild<ListenHotKeyInputButton *>("hotkeyInputButton");
        QVERIFY(capture);
        QTRY_VERIFY(capture->isVisible());

        const QPoint centre = capture->mapToGlobal(capture->rect().center());
        QVERIFY(xtestClick(centre.x(), centre.y()));
        QTRY_VERIFY_WITH_TIMEOUT(Hook::instance()->isKeyboardHookEnabled(), 10000);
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
        const QPoint centre = capture->mapToGlobal(capture->rect().center());
        QVERIFY(xtestClick(centre.x(), centre.y()));
        QTRY_VERIFY_WITH_TIMEOUT(Hook::instance()->isKeyboardHookEnabled(), 10000);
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
};

CORVALINTH_TEST_MAIN(TestHotkeyWindow)
#include "tst_hotkeywindow.moc"
