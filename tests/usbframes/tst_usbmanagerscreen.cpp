#include "testmain.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"

#include <QTimer>

#include <climits>

// Screen-off time handling that needs no pad: what the timer saves and when it
// runs. Behaviour against a pad is in tst_usbmanagerpad.
class TestUsbManagerScreen : public QObject
{
    Q_OBJECT

private slots:
    void freshManagerSleepsAtDefaultBrightness()
    {
        UsbManager manager;
        QVERIFY(manager.isDeviceSleeping());
        QCOMPARE(manager.getCurrentBrightness(), 25);
    }

    void resetSavesTheNewTime_data()
    {
        // clang-format off
        QTest::addColumn<qint64>("interval");
        QTest::newRow("never") << qint64(0);
        QTest::newRow("follow the system") << qint64(-10087);
        QTest::newRow("five minutes") << qint64(300000);
        QTest::newRow("beyond 32 bits") << qint64(5000000000LL);
        // clang-format on
    }

    void resetSavesTheNewTime()
    {
        QFETCH(qint64, interval);
        Utilities::saveScreenOffTime(60000);
        UsbManager manager;
        manager.resetScreenOffTimer(interval);
        QCOMPARE(Utilities::getScreenOffTime(), interval);
    }

    void restartingTheCountdownSavesNothing_data()
    {
        // clang-format off
        QTest::addColumn<qint64>("saved");
        QTest::newRow("never") << qint64(0);
        QTest::newRow("follow the system") << qint64(-10087);
        QTest::newRow("one minute") << qint64(60000);
        // clang-format on
    }

    void restartingTheCountdownSavesNothing()
    {
        QFETCH(qint64, saved);
        Utilities::saveScreenOffTime(saved);
        UsbManager manager;
        // Another writer changes the stored time; a restart must not overwrite it.
        Utilities::saveScreenOffTime(900000);
        manager.resetScreenOffTimer(-1);
        QCOMPARE(Utilities::getScreenOffTime(), qint64(900000));
    }

    // The stored time runs the timer at start as resetScreenOffTimer runs it:
    // a time beyond QTimer's range is clamped, never cut to its low bits.
    void storedTimeRunsTheTimerAtStart_data()
    {
        // clang-format off
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<int>("interval"); // 0: the timer does not run
        QTest::newRow("one minute") << qint64(60000) << 60000;
        QTest::newRow("2^32 + 1") << qint64(4294967297LL) << INT_MAX;
        QTest::newRow("beyond 32 bits") << qint64(5000000000LL) << INT_MAX;
        QTest::newRow("never") << qint64(0) << 0;
        QTest::newRow("follow the system") << qint64(-10087) << 0;
        QTest::newRow("meaningless") << qint64(-5) << 0;
        // clang-format on
    }

    void storedTimeRunsTheTimerAtStart()
    {
        QFETCH(qint64, stored);
        QFETCH(int, interval);
        Utilities::saveScreenOffTime(stored);
        UsbManager manager;
        const auto *timer = manager.findChild<QTimer *>(QStringLiteral("screenOffTimer"));
        QVERIFY(timer);
        QCOMPARE(timer->isActive(), interval > 0);
        if (interval > 0)
            QCOMPARE(timer->interval(), interval);
        QCOMPARE(Utilities::getScreenOffTime(), stored);
    }

    void meaninglessTimeIsRefused()
    {
        Utilities::saveScreenOffTime(60000);
        UsbManager manager;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("-5")));
        manager.resetScreenOffTimer(-5);
        QCOMPARE(Utilities::getScreenOffTime(), qint64(60000));
    }
};

CORVALINTH_TEST_MAIN(TestUsbManagerScreen)
#include "tst_usbmanagerscreen.moc"
