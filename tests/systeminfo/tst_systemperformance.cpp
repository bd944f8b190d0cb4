/*
 * Checks CPU and memory figures from the text parsers up to the percentages that a running sampler
 * reports. Scripted tests write a JSON fixture and name it in an environment variable, and the
 * code under test then takes its ticks and memory from there instead of the machine. CPU samples
 * are used up in order, one per reading, and each share is measured against the last good reading,
 * so the order of calls decides the result. cleanup() drops the variable after each test, which
 * leaves realFigures() with the machine's own numbers.
 */
#include "platform/platformfixture.h"
#include "platform/systemfigures.h"
#include "queuedspy.h"
#include "systemperformance/qtcpuusagehelper.h"
#include "systemperformance/qtmemoryusagehelper.h"
#include "systemperformance/systemperformance.h"
#include "testmain.h"

#include <QJsonArray>
#include <array>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// The performance sampler: the /proc parsers, the CPU and memory shares from
// scripted tick sequences, the worker thread, and the real figures.
class TestSystemPerformance : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString fixturePath() const { return m_dir.filePath(QStringLiteral("fixture.json")); }

    // Writes the fixture before naming it, so the variable does not point at a file that is not
    // there yet. The tests call this before they create the helper or sampler, whose first reading
    // must already be scripted.
    void useFixture(const QJsonObject &fixture)
    {
        QVERIFY(TestEnv::writeFile(fixturePath(), QJsonDocument(fixture).toJson()));
        qputenv(PlatformFixture::EnvironmentVariable, QFile::encodeName(fixturePath()));
    }

    // Makes one scripted sample with four numbers per processor. The third is idle time and the
    // others count as busy: {40, 5, 50, 5} is 50 busy ticks of 100. A QJsonValue lets samples
    // share a list with a null, which scripts a failed read.
    static QJsonValue ticks(std::initializer_list<std::array<int, 4>> processors)
    {
        QJsonArray sample;
        for (const auto &p : processors)
            sample.append(QJsonArray{p[0], p[1], p[2], p[3]});
        return sample;
    }

    // Turns "45%" into 45. Text without the sign, or without a whole number before it, gives -1,
    // which lies below the ranges checked in realFigures().
    static int percent(const QString &text)
    {
        if (!text.endsWith(QLatin1Char('%')))
            return -1;
        bool ok = false;
        const int value = text.chopped(1).toInt(&ok);
        return ok ? value : -1;
    }

private slots:
    void cleanup() { qunsetenv(PlatformFixture::EnvironmentVariable); }

    void parseProcStat()
    {
        // The columns are user, nice, system, idle, iowait, irq, softirq, steal, guest and
        // guest_nice. The guest value 7 on cpu0 is in no expected figure: Linux already counts
        // guest time in user, so adding it would count it twice.
        const QByteArray stat = "cpu  100 5 50 1000 20 3 2 1 0 0\n"
                                "cpu0 60 5 30 400 10 2 1 1 7 0\n"
                                "cpu1 40 0 20 600 10 1 1 0 0 0\n"
                                "intr 12345 0 0\n"
                                "ctxt 999\n";
        QList<SystemFigures::ProcessorTicks> ticks;
        QVERIFY(SystemFigures::parseProcessorTicks(stat, &ticks));
        QCOMPARE(ticks.size(), 2); // the summary line is not a processor
        QCOMPARE(ticks[0].user, 60u);
        QCOMPARE(ticks[0].nice, 5u);
        QCOMPARE(ticks[0].system, 30u + 2 + 1 + 1); // with irq, softirq and steal
        QCOMPARE(ticks[0].idle, 400u + 10);         // with iowait
        QCOMPARE(ticks[1].system, 20u + 1 + 1);

        QVERIFY(!SystemFigures::parseProcessorTicks("cpu 1 2 3 4\nintr 5\n", &ticks));
        QVERIFY(!SystemFigures::parseProcessorTicks("cpu0 1 2\n", &ticks));
        QCOMPARE(ticks.size(), 2); // untouched by the failures
    }

    void parseMeminfo_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint64>("usedKiB");
        QTest::addColumn<quint64>("totalKiB");
        // Used is total less MemAvailable, 1000 - 571 = 429. Subtracting MemFree and Buffers
        // instead would give 895.
        QTest::newRow("available") << QByteArray("MemTotal:  1000 kB\nMemFree: 100 kB\n"
                                                 "MemAvailable:  571 kB\nBuffers: 5 kB\n")
                                   << true << quint64(429) << quint64(1000);
        QTest::newRow("old kernel") << QByteArray("MemTotal: 1000 kB\nMemFree: 100 kB\n"
                                                  "Buffers: 50 kB\nCached: 250 kB\n")
                                    << true << quint64(600) << quint64(1000);
        // The difference would be negative, which an unsigned type wraps to a huge number, so used
        // stops at 0.
        QTest::newRow("available above total")
            << QByteArray("MemTotal: 1000 kB\nMemAvailable: 5000 kB\n") << true << quint64(0)
            << quint64(1000);
        QTest::newRow("no total") << QByteArray("MemFree: 100 kB\n") << false << quint64(0)
                                  << quint64(0);
        QTest::newRow("empty") << QByteArray() << false << quint64(0) << quint64(0);
    }
    void parseMeminfo()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(quint64, usedKiB);
        QFETCH(quint64, totalKiB);
        // The 7s mark the struct as unwritten, so a failed parse that still stores a used figure
        // shows up.
        SystemFigures::MemoryUse use{7, 7};
        QCOMPARE(SystemFigures::parseMemoryUse(text, &use), ok);
        if (ok) {
            QCOMPARE(use.usedBytes, usedKiB * 1024);
            QCOMPARE(use.totalBytes, totalKiB * 1024);
        } else {
            QCOMPARE(use.usedBytes, quint64(7));
        }
    }

    void cpuFromTickSequences_data()
    {
        QTest::addColumn<int>("processors");
        QTest::addColumn<QJsonArray>("samples");
        QTest::addColumn<QList<int>>("expected");

        // Two processors 40% and 50% busy since start-up: 45%.
        const QJsonValue boot = ticks({{30, 10, 60, 0}, {40, 5, 50, 5}});
        QTest::newRow("first sample: since start-up")
            << 2 << QJsonArray{QJsonValue(boot)} << QList<int>{45};
        QTest::newRow("no tick change: idle") << 2 << QJsonArray{boot, boot} << QList<int>{45, 0};
        // The first processor gains 100 busy ticks and the second 100 idle ones, so 100% and 0%
        // average to 50.
        QTest::newRow("busy between samples")
            << 2 << QJsonArray{boot, ticks({{130, 10, 60, 0}, {40, 5, 150, 5}})}
            << QList<int>{45, 50};
        QTest::newRow("nice counts as busy")
            << 1 << QJsonArray{ticks({{0, 0, 75, 25}})} << QList<int>{25};
        // The null sample reports 0 but leaves the stored ticks alone, so the third reading is
        // measured against boot and gives 50 as in the row above.
        QTest::newRow("failed read: 0%, next compares with the last good one")
            << 2 << QJsonArray{boot, QJsonValue(), ticks({{130, 10, 60, 0}, {40, 5, 150, 5}})}
            << QList<int>{45, 0, 50};
        // Shares are summed over the processors read and divided by the count: (50 + 100) / 4 =
        // 37.5, rounded to 38.
        QTest::newRow("more processors counted than reported")
            << 4 << QJsonArray{ticks({{50, 0, 50, 0}, {100, 0, 0, 0}})} << QList<int>{38};
        // A count of 0 is taken as 1, so the first processor's 20% is used and the second one's
        // 100% is left out.
        QTest::newRow("unknown count: one processor")
            << 0 << QJsonArray{ticks({{20, 0, 80, 0}, {100, 0, 0, 0}})} << QList<int>{20};
        // The drop from 500 to 10 reports 0, yet the lower reading becomes the new base: the last
        // step then has 10 busy ticks and no idle ones, hence 100.
        QTest::newRow("counters going back count as idle")
            << 1
            << QJsonArray{ticks({{500, 0, 500, 0}}), ticks({{10, 0, 20, 0}}),
                          ticks({{20, 0, 20, 0}})}
            << QList<int>{50, 0, 100};
        // ticks() takes int, so these counters are written as doubles, which hold them exactly.
        // The step of 300 busy and 100 idle ticks gives 75%.
        QTest::newRow("counters past 32 bits")
            << 1
            << QJsonArray{QJsonValue(
                              QJsonArray{QJsonValue(QJsonArray{5000000000.0, 0, 5000000000.0, 0})}),
                          QJsonValue(
                              QJsonArray{QJsonValue(QJsonArray{5000000300.0, 0, 5000000100.0, 0})})}
            << QList<int>{50, 75};
    }
    void cpuFromTickSequences()
    {
        QFETCH(int, processors);
        QFETCH(QJsonArray, samples);
        QFETCH(QList<int>, expected);
        useFixture({{"processorCount", processors}, {"processorTicks", samples}});
        // The helper keeps the previous ticks between calls, so each row needs a new one, and one
        // call per expected value walks through the samples.
        QtCpuUsageHelper cpu;
        QList<int> got;
        for (qsizetype i = 0; i < expected.size(); ++i)
            got << cpu.GetSystemCurrentCPUUsage();
        QCOMPARE(got, expected);
    }

    void memoryShares_data()
    {
        QTest::addColumn<QJsonValue>("memory");
        QTest::addColumn<int>("expected");
        // The memory share is cut down to a whole number, unlike the CPU share, which is rounded.
        QTest::newRow("42.9% is 42%")
            << QJsonValue(QJsonObject{{"used", 429}, {"total", 1000}}) << 42;
        QTest::newRow("all used") << QJsonValue(QJsonObject{{"used", 1000}, {"total", 1000}})
                                  << 100;
        QTest::newRow("more used than there is")
            << QJsonValue(QJsonObject{{"used", 3000}, {"total", 1000}}) << 100;
        QTest::newRow("nothing in all") << QJsonValue(QJsonObject{{"used", 0}, {"total", 0}}) << 0;
        QTest::newRow("failed read") << QJsonValue() << 0;
    }
    void memoryShares()
    {
        QFETCH(QJsonValue, memory);
        QFETCH(int, expected);
        useFixture({{"memory", memory}});
        QtMemoryUsageHelper helper;
        QCOMPARE(helper.GetSystemCurrentMemoryUsage(), expected);
    }

    void samplerReportsTexts()
    {
        const QJsonValue boot = ticks({{30, 10, 60, 0}, {40, 5, 50, 5}});
        useFixture({{"processorCount", 2},
                    {"processorTicks", QJsonArray{boot, ticks({{130, 10, 60, 0}, {40, 5, 150, 5}}),
                                                  ticks({{130, 10, 160, 0}, {40, 5, 250, 5}})}},
                    {"memory", QJsonObject{{"used", 429}, {"total", 1000}}}});
        SystemPerformance sampler;
        QueuedSpy spy(&sampler, &SystemPerformance::sigUpdateCpuMemoryUsage);
        sampler.setTimeInterval(3600000); // only the first sample, at once
        sampler.startThread();
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 10000);
        QCOMPARE(spy[0][0].toString(), QStringLiteral("45%"));
        QCOMPARE(spy[0][1].toString(), QStringLiteral("42%"));

        // A second start that sampled would use up a scripted sample and add a report, and the
        // counts below would no longer match.
        sampler.startThread(); // running already: no new sample
        sampler.onWakeupThread();
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 10000);
        QCOMPARE(spy[1][0].toString(), QStringLiteral("50%"));

        sampler.quitThread();
        QVERIFY(sampler.isFinished());
        QTest::qWait(50);
        QCOMPARE(spy.size(), 2);

        // A restart samples at once, against the last sample before the stop.
        sampler.startThread();
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 3, 10000);
        // Both processors gain only idle ticks since the second sample, hence 0%. Had the restart
        // dropped the stored ticks, the share since start-up would be about 32%.
        QCOMPARE(spy[2][0].toString(), QStringLiteral("0%"));
        sampler.quitThread();
    }

    void timerDrivesSamples()
    {
        useFixture({{"processorCount", 1},
                    {"processorTicks", QJsonArray{ticks({{1, 0, 1, 0}})}},
                    {"memory", QJsonObject{{"used", 1}, {"total", 2}}}});
        SystemPerformance sampler;
        QueuedSpy spy(&sampler, &SystemPerformance::sigUpdateCpuMemoryUsage);
        sampler.setTimeInterval(-5); // becomes 0 at start: as fast as the timer fires
        sampler.startThread();
        // The script holds one sample but 20 reports are wanted, since only their number matters
        // here. A lower bound with a long timeout tolerates a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(spy.size() >= 20, 20000);
        sampler.quitThread();

        sampler.setTimeInterval(20);
        const qsizetype before = spy.size();
        sampler.startThread();
        QTRY_VERIFY_WITH_TIMEOUT(spy.size() >= before + 4, 20000);
        sampler.quitThread();
    }

    // A stop asked for at any moment of the worker's turn is never lost: each
    // quitThread() returns with the thread ended.
    void stopIsNeverLost()
    {
        useFixture({{"processorCount", 1},
                    {"processorTicks", QJsonArray{ticks({{1, 0, 1, 0}})}},
                    {"memory", QJsonObject{{"used", 1}, {"total", 2}}}});
        SystemPerformance sampler;
        sampler.setTimeInterval(0);
        // With no wait between start and stop, the request can arrive before the worker has begun,
        // while it samples or as it goes to sleep. Every third round adds a wake-up just before
        // the stop, which must not swallow it.
        for (int round = 0; round < 200; ++round) {
            sampler.startThread();
            if (round % 3 == 0)
                sampler.onWakeupThread();
            sampler.quitThread();
            QVERIFY(!sampler.isRunning());
        }
        // Destroying a running sampler ends its thread too.
        auto *running = new SystemPerformance;
        // No quitThread() comes before the delete, so the destructor alone has to end the worker.
        running->startThread();
        delete running;
    }

    void realFigures()
    {
        QList<SystemFigures::ProcessorTicks> ticks;
        QVERIFY(SystemFigures::readProcessorTicks(&ticks));
        QCOMPARE(ticks.size(), SystemFigures::onlineProcessors());
        SystemFigures::MemoryUse use;
        QVERIFY(SystemFigures::readMemoryUse(&use));
        QVERIFY(use.totalBytes > 0 && use.usedBytes > 0 && use.usedBytes < use.totalBytes);

        SystemPerformance sampler;
        QueuedSpy spy(&sampler, &SystemPerformance::sigUpdateCpuMemoryUsage);
        sampler.setTimeInterval(50);
        sampler.startThread();
        QTRY_VERIFY_WITH_TIMEOUT(spy.size() >= 3, 20000);
        sampler.quitThread();
        for (const QList<QVariant> &report : std::as_const(spy)) {
            const int cpu = percent(report[0].toString());
            const int memory = percent(report[1].toString());
            QVERIFY2(cpu >= 0 && cpu <= 100, qPrintable(report[0].toString()));
            // An idle CPU may show 0%, but memory in use may not. Malformed text arrives here as
            // -1 and fails as well.
            QVERIFY2(memory > 0 && memory <= 100, qPrintable(report[1].toString()));
        }
    }
};

CORVALINTH_TEST_MAIN(TestSystemPerformance)
#include "tst_systemperformance.moc"
