/*
 * Checks a counter whose total grows by its interval at each time-out. Two cases call the time-out
 * handler by hand, which makes the expected totals plain sums. The other two run the event loop:
 * one to see that an unstarted counter stays at 0, one to hold a running count against a separate
 * clock.
 */
#include "testmain.h"

#include "usbmanager/timertool.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

class TstTimerTool : public QObject
{
    Q_OBJECT

private:
    // Fires the counter's time-out n times by hand, independent of timing.
    static void tick(TimerTool &tool, int n)
    {
        for (int i = 0; i < n; ++i)
            tool.onTimeOut();
    }

private slots:
    void newCounterIsZeroAndIdle()
    {
        TimerTool tool;
        tool.setTimerInterval(5);
        // Eight intervals of 5 pass here with the event loop running, so a counter started by
        // setTimerInterval alone would no longer read 0.
        QTest::qWait(40);
        QCOMPARE(tool.getCurrentTime(), 0ull);
    }

    void countAddsIntervalInForce()
    {
        TimerTool tool;
        tool.setTimerInterval(20);
        tick(tool, 5);
        QCOMPARE(tool.getCurrentTime(), 100ull);

        tool.setCurrentTime(200);
        QCOMPARE(tool.getCurrentTime(), 200ull);
        tick(tool, 1);
        QCOMPARE(tool.getCurrentTime(), 220ull);

        // Changing the interval keeps the count and changes later ticks.
        tool.setTimerInterval(50);
        QCOMPARE(tool.getCurrentTime(), 220ull);
        tick(tool, 1);
        QCOMPARE(tool.getCurrentTime(), 270ull);
    }

    void startRestartsFromZeroWithGivenOrCurrentInterval()
    {
        TimerTool tool;
        tool.setTimerInterval(20);
        tool.setCurrentTime(500);
        tool.startTimerTool(50);
        QCOMPARE(tool.getCurrentTime(), 0ull);
        tick(tool, 1);
        QCOMPARE(tool.getCurrentTime(), 50ull);

        tool.startTimerTool(0); // keeps 50
        QCOMPARE(tool.getCurrentTime(), 0ull);
        tick(tool, 2);
        QCOMPARE(tool.getCurrentTime(), 100ull);
    }

    void runningTimerCountsRealTimeAndStopFreezesAtZero()
    {
        TimerTool tool;
        tool.setTimerInterval(10);
        QElapsedTimer clock;
        // Started before the tool, so the clock cannot read less than the time the tool has run.
        clock.start();
        tool.startTimerTool(0);
        QTRY_VERIFY_WITH_TIMEOUT(tool.getCurrentTime() >= 50, 2000);
        // Never runs ahead of real time.
        QVERIFY(tool.getCurrentTime() <= quint64(clock.elapsed()) + 10);

        tool.stopTimerTool();
        QCOMPARE(tool.getCurrentTime(), 0ull);
        // Long enough for five time-outs, had the timer stayed active.
        QTest::qWait(50);
        QCOMPARE(tool.getCurrentTime(), 0ull);
    }
};

CORVALINTH_TEST_MAIN(TstTimerTool)
#include "tst_timertool.moc"
