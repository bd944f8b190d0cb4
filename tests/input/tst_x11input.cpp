#include "testmain.h"

#include "hookmac/hook.h"
#include "hookmac/simulatedkeyboardevent.h"
#include "hookmac/simulatedmouseevent.h"
#include "platform/platform.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QWidget>

// A real X client window that notes every key and mouse press it receives.
class ReceivingWindow : public QWidget
{
public:
    struct Key
    {
        bool press;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    QList<Key> keys;
    QList<QPoint> clicks;

    QString typed() const
    {
        QString text;
        for (const Key &key : keys)
            if (key.press)
                text += key.text;
        return text;
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        keys.append({true, event->key(), event->modifiers(), event->text()});
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (!event->isAutoRepeat())
            keys.append({false, event->key(), event->modifiers(), event->text()});
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            clicks << event->position().toPoint();
    }
};

// The desktop platform under Xvfb: what the application posts arrives in a
// real X client window as the right events, and the keyboard hook consumes.
class TestX11Input : public QObject
{
    Q_OBJECT

    ReceivingWindow *m_window = nullptr;

    bool keyArrived(int key, bool press) const
    {
        for (const auto &k : m_window->keys)
            if (k.key == key && k.press == press)
                return true;
        return false;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (the test script runs the tests under Xvfb)");
        QVERIFY(qgetenv("CORVALINTH_PLATFORM") != "record");
        m_window = new ReceivingWindow;
        m_window->setGeometry(100, 100, 400, 300);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window, 30000));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window, 30000));
        // The pointer over the window keeps the focus there without a window manager.
        SimulatedMouseEvent().simulateMouseMove(m_window->mapToGlobal(QPoint(200, 150)).x(),
                                                m_window->mapToGlobal(QPoint(200, 150)).y());
    }

    void cleanupTestCase() { delete m_window; }

    void init()
    {
        // Events of the previous test may still be on their way from the X
        // server under load: wait until the window has been quiet a while.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const qsizetype before = m_window->keys.size() + m_window->clicks.size();
            QTest::qWait(300);
            if (m_window->keys.size() + m_window->clicks.size() == before ||
                waited.hasExpired(10000))
                break;
        }
        m_window->keys.clear();
        m_window->clicks.clear();
    }

    void hotkeyArrivesAsKeyEvents()
    {
        // Command+Shift+V: Command is Control on this desktop.
        QList<quint16> codes{55, 56, 9};
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(codes, true);
        QTRY_VERIFY_WITH_TIMEOUT(keyArrived(Qt::Key_Control, false), 30000);
        QList<int> order;
        for (const auto &k : m_window->keys)
            order << (k.press ? k.key : -k.key);
        QCOMPARE(order, (QList<int>{Qt::Key_Control, Qt::Key_Shift, Qt::Key_V, -Qt::Key_V,
                                    -Qt::Key_Shift, -Qt::Key_Control}));
        QCOMPARE(m_window->keys[2].modifiers, Qt::ControlModifier | Qt::ShiftModifier);
    }

    void typedTextArrives()
    {
        const QString text = QStringLiteral("Hello, X11! a+b=c");
        SimulatedKeyboardEvent().sendString(text);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->typed(), text, 30000);
    }

    void clickLandsAtItsPosition()
    {
        const QPoint inside(123, 77);
        const QPoint global = m_window->mapToGlobal(inside);
        SimulatedMouseEvent().simulateMouseClick(SimulatedMouseEvent::LeftButton, global.x(),
                                                 global.y());
        QTRY_COMPARE_WITH_TIMEOUT(m_window->clicks.size(), 1, 30000);
        QCOMPARE(m_window->clicks.first(), inside);
        // A key combination ending in a click clicks at the pointer.
        QList<quint16> codes{56, 161};
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(codes, true);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->clicks.size(), 2, 30000);
        QCOMPARE(m_window->clicks.last(), inside);
    }

    void keyboardHookSeesAndConsumesTypedKeys()
    {
        Hook *hook = Hook::instance();
        QSignalSpy downs(hook, &Hook::sendKeyDownValue);
        QSignalSpy ups(hook, &Hook::sendKeyUpValue);
        QSignalSpy flags(hook, &Hook::sendFlagsValue);
        hook->enableKeyboardHook();
        QVERIFY(hook->isKeyboardHookEnabled());

        SimulatedKeyboardEvent().sendKey(0, true); // the A key
        QTRY_COMPARE_WITH_TIMEOUT(ups.size(), 1, 30000);
        QCOMPARE(downs.size(), 1);
        QCOMPARE(downs.at(0).at(0).toInt(), 0);
        QCOMPARE(ups.at(0).at(0).toInt(), 0);
        SimulatedKeyboardEvent().sendKey(56, true); // Shift is a modifier change
        QTRY_COMPARE_WITH_TIMEOUT(flags.size(), 1, 30000);
        QCOMPARE(flags.at(0).at(0).toInt(), 56);

        hook->disableHook();
        QVERIFY(!hook->isKeyboardHookEnabled());
        // Nothing reached the window while the hook held the keyboard; now it does.
        QVERIFY(m_window->keys.isEmpty());
        SimulatedKeyboardEvent().sendKey(0, true);
        QTRY_VERIFY_WITH_TIMEOUT(keyArrived(Qt::Key_A, false), 30000);
        QCOMPARE(downs.size(), 1);
        Hook::release();
    }
};

CORVALINTH_TEST_MAIN(TestX11Input)
#include "tst_x11input.moc"
