/*
 * Injects key and mouse events into the recording platform, whose return value tells whether an
 * event was consumed, and reads what arrives in signal spies. Qt Test runs the slots in the order
 * they are declared, which the first test relies on because it needs a process without a Hook. The
 * later tests take Hook::instance() without asking for a new one, so a test that enables a hook
 * also leaves it off. cleanup() puts the timings and the fixture file back after each run.
 */
#include "testmain.h"

#include "hookmac/hook.h"
#include "inputfixture.h"
#include "utilities/timings.h"

#include <QSignalSpy>

// The global hooks over the recording platform: what reaches the signals from
// injected events, what is consumed, and when the keyboard is given back.
class TestHook : public QObject
{
    Q_OBJECT

    RecordingPlatformFixture *m_fixture = nullptr;

    static QList<int> ints(const QSignalSpy &spy)
    {
        QList<int> values;
        for (const auto &args : spy)
            values << args.at(0).toInt();
        return values;
    }

private slots:
    void initTestCase() { m_fixture = new RecordingPlatformFixture; }
    void cleanupTestCase()
    {
        // Deferred deletions are carried out here, while the recording platform still exists; the
        // fixture goes last.
        Hook::release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete m_fixture;
    }
    void cleanup()
    {
        Timings::resetForTesting();
        // An empty fixture restores the defaults, among them the hook permission the first test
        // takes away.
        m_fixture->write({});
    }

    // Runs first: no Hook exists yet.
    void withoutInputPermissionBothHooksAreAbsent()
    {
        m_fixture->write({{"hooks", false}});
        // An expected message that does not come fails the test, so both taps must be tried and
        // both must report.
        QTest::ignoreMessage(QtCriticalMsg, "Unable to create keyboard event tap.");
        QTest::ignoreMessage(QtCriticalMsg, "Unable to create mouse event tap.");
        Hook *hook = Hook::instance();
        hook->enableKeyboardHook();
        hook->enableMouseHook();
        QVERIFY(!hook->isKeyboardHookEnabled());
        QVERIFY(!hook->isMouseHookEnabled());
        QVERIFY(!m_fixture->platform.injectKeyEvent(Platform::HookListener::KeyDown, 0));
        // The object made without permission goes here, so the next test gets a Hook created after
        // cleanup() has restored the permission.
        Hook::release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!Hook::exists());
    }

    void modifierCounting_data()
    {
        QTest::addColumn<QList<int>>("flags");
        QTest::addColumn<QList<int>>("reported");
        QTest::newRow("shift twice") << QList<int>{56, 56, 56, 56} << QList<int>{56, 56};
        // One of the two 56 events adds nothing, yet the closing 55 is reported again. The result
        // is therefore not simply one report per key pressed.
        QTest::newRow("command shift") << QList<int>{55, 56, 56, 55} << QList<int>{55, 56, 55};
        QTest::newRow("one press") << QList<int>{58} << QList<int>{58};
        QTest::newRow("caps lock, fn") << QList<int>{57, 57, 63, 63} << QList<int>{57, 63};
    }

    void modifierCounting()
    {
        QFETCH(QList<int>, flags);
        QFETCH(QList<int>, reported);
        Hook *hook = Hook::instance();
        QSignalSpy spy(hook, &Hook::sendFlagsValue);
        hook->enableKeyboardHook();
        QVERIFY(hook->isKeyboardHookEnabled());
        // Each change must be consumed, even one that sends no signal.
        for (int code : flags)
            QVERIFY(m_fixture->platform.injectKeyEvent(Platform::HookListener::FlagsChanged,
                                                       quint16(code)));
        QCOMPARE(ints(spy), reported);
        hook->disableHook();
    }

    void keysAreReportedAndConsumedOnlyWhileEnabled()
    {
        Hook *hook = Hook::instance();
        QSignalSpy downs(hook, &Hook::sendKeyDownValue);
        QSignalSpy ups(hook, &Hook::sendKeyUpValue);
        QVERIFY(!m_fixture->platform.injectKeyEvent(Platform::HookListener::KeyDown, 0));
        hook->enableKeyboardHook();
        QVERIFY(m_fixture->platform.injectKeyEvent(Platform::HookListener::KeyDown, 0));
        QVERIFY(m_fixture->platform.injectKeyEvent(Platform::HookListener::KeyUp, 0));
        hook->disableKeyboardHook();
        QVERIFY(!hook->isKeyboardHookEnabled());
        QVERIFY(!m_fixture->platform.injectKeyEvent(Platform::HookListener::KeyDown, 1));
        // Four events went in, but only the pair sent while the hook was on counts. A leak before
        // or after it would make this {0, 0} or {0, 1}.
        QCOMPARE(ints(downs), QList<int>{0});
        QCOMPARE(ints(ups), QList<int>{0});
    }

    // Events from another thread are delivered on the GUI thread.
    void eventsFromAnotherThreadArriveOnTheGuiThread()
    {
        Hook *hook = Hook::instance();
        QSignalSpy downs(hook, &Hook::sendKeyDownValue);
        hook->enableKeyboardHook();
        QThread *thread = QThread::create(
            [this] { m_fixture->platform.injectKeyEvent(Platform::HookListener::KeyDown, 36); });
        thread->start();
        QVERIFY(thread->wait(30000));
        delete thread;
        // wait() above does not run this thread's event loop, while QTRY_COMPARE does, and a
        // queued delivery needs it.
        QTRY_COMPARE_WITH_TIMEOUT(downs.size(), 1, 30000);
        QCOMPARE(downs.at(0).at(0).toInt(), 36);
        hook->disableHook();
    }

    void mouseHookListens()
    {
        Hook *hook = Hook::instance();
        QSignalSpy presses(hook, &Hook::sendMousePressValue);
        QSignalSpy moves(hook, &Hook::sendCurrentMouseCoordinate);
        hook->enableMouseHook();
        QVERIFY(hook->isMouseHookEnabled());
        QVERIFY(!hook->isKeyboardHookEnabled());
        m_fixture->platform.injectMouseEvent(Platform::LeftMouseDown, {});
        m_fixture->platform.injectMouseEvent(Platform::RightMouseDown, {});
        m_fixture->platform.injectMouseEvent(Platform::OtherMouseDown, {});
        m_fixture->platform.injectMouseEvent(Platform::MouseMoved, {12.9, -3.7});
        m_fixture->platform.injectMouseEvent(Platform::MouseMoved, {1e12, 4});
        // The three buttons arrive as 161, 162 and 163, the codes the hotkey table uses for the
        // mouse.
        QCOMPARE(ints(presses), (QList<int>{161, 162, 163}));
        QCOMPARE(moves.size(), 2);
        // Fractions are cut towards zero: 12.9 becomes 12 and -3.7 becomes -3, not -4. In the
        // second move 1e12 does not fit an int and is expected as the lowest int, while y stays 4.
        QCOMPARE(moves.at(0), (QVariantList{12, -3}));
        QCOMPARE(moves.at(1), (QVariantList{std::numeric_limits<int>::min(), 4}));

        // With both hooks on, the single disableHook() call has to switch off the two together.
        hook->enableKeyboardHook();
        hook->disableHook();
        QVERIFY(!hook->isKeyboardHookEnabled());
        QVERIFY(!hook->isMouseHookEnabled());
    }

    void keyboardIsGivenBackAfterTheHoldTime()
    {
        // A short hold lets the hook run out within the test; the 30000 below is only the upper
        // limit for waiting.
        Timings::setForTesting(Timings::KeyboardHookHold, 150);
        Hook *hook = Hook::instance();
        hook->enableKeyboardHook();
        QVERIFY(hook->isKeyboardHookEnabled());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("keyboard hook held too long"));
        QTRY_VERIFY_WITH_TIMEOUT(!hook->isKeyboardHookEnabled(), 30000);
        QVERIFY(!m_fixture->platform.injectKeyEvent(Platform::HookListener::KeyDown, 0));
        // The next enable switches it on again.
        Timings::resetForTesting();
        // The timings were reset first, so this second hold is not cut to 150.
        hook->enableKeyboardHook();
        QVERIFY(hook->isKeyboardHookEnabled());
        hook->disableHook();
    }

    void releaseGivesTheKeyboardBackAndCreatesNoNewHook()
    {
        Hook *hook = Hook::instance();
        QSignalSpy destroyed(hook, &QObject::destroyed);
        hook->enableKeyboardHook();
        hook->enableMouseHook();
        Hook::release();
        // The platform is asked instead of the Hook, because the object may not be used after
        // release().
        QVERIFY(!m_fixture->platform.isKeyboardHookEnabled());
        QVERIFY(!m_fixture->platform.isMouseHookEnabled());
        QTRY_COMPARE(destroyed.size(), 1);

        // Events that still arrive reach no object and create none.
        m_fixture->platform.setMouseHookEnabled(true);
        // The platform's hook was switched on directly, so the event arrives while no Hook exists.
        // processEvents() gives a queued delivery its chance before exists() is checked.
        m_fixture->platform.injectMouseEvent(Platform::LeftMouseDown, {});
        QCoreApplication::processEvents();
        QVERIFY(!Hook::exists());
        m_fixture->platform.setMouseHookEnabled(false);

        // A new object finds the hooks in place and creates none.
        m_fixture->platform.clearCalls();
        Hook *second = Hook::instance();
        QVERIFY(second);
        // The log was cleared just before instance(), so a name starting with "create" could only
        // come from the second object.
        for (const auto &call : m_fixture->platform.calls())
            QVERIFY(!call.name.startsWith(QLatin1String("create")));
        second->enableKeyboardHook();
        QVERIFY(second->isKeyboardHookEnabled());
        second->disableHook();
    }
};

CORVALINTH_TEST_MAIN(TestHook)
#include "tst_hook.moc"
