/*
 * Watches applications through the monitor and records each launch or quit signal with the time it
 * arrived. One test starts a real process and measures the delay. The others install a scripted
 * process table as the platform, so they decide what is running and can count the reads. Tests get
 * the monitor through monitor(), which connects the recorder when the tool is created, and cleanup
 * releases the tool and resets the platform. Signals may reach the recorder through the event
 * loop, so the checks wait for them.
 */
#include "testmain.h"

#include "platform/platform.h"
#include "zrpluginmanager/monitorapplicationstool.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QProcess>
#include <QUuid>

namespace {

// A process table the test writes: each read hands out the current lines, or
// fails when told to. Counts the reads. Any thread.
class ScriptedProcessTable : public Platform
{
public:
    bool openUrl(const QUrl &) override { return false; }
    // Counts the read before it can fail, so failed reads show up in reads() as well. On failure
    // the caller's list is left as it was.
    bool processCommandLines(QStringList &commandLines) override
    {
        QMutexLocker locker(&m_mutex);
        ++m_reads;
        if (m_failing)
            return false;
        commandLines = m_lines;
        return true;
    }
    // Also ends a failure set by setFailing, so the next read succeeds with these lines.
    void setLines(const QStringList &lines)
    {
        QMutexLocker locker(&m_mutex);
        m_lines = lines;
        m_failing = false;
    }
    void setFailing()
    {
        QMutexLocker locker(&m_mutex);
        m_failing = true;
    }
    int reads()
    {
        QMutexLocker locker(&m_mutex);
        return m_reads;
    }

private:
    // Guards the three fields below, since the test may change the table while the monitor reads
    // it.
    QMutex m_mutex;
    QStringList m_lines;
    bool m_failing = false;
    int m_reads = 0;
};

// One received signal. The field order matters, because the recorder fills it by position.
struct Change
{
    QString uuid;
    QString application;
    bool launched;
    // Milliseconds on the test's clock when the signal was received, not when the application
    // changed.
    qint64 atMs;
};

} // namespace

// The application monitor: launch and quit of watched applications, told once
// per change, from one read of the process table per pass.
class TestCatalogueMonitor : public QObject
{
    Q_OBJECT

private:
    // Receiver for the recorder's connection. A signal sent from another thread is queued to this
    // object's thread, so changes is touched by the test thread alone and needs no lock.
    QObject context;
    QList<Change> changes;
    QElapsedTimer clock;

    // Connects only when it has just created the tool. Connecting again on a later call would
    // record each change twice. Once the tool is released the connection is gone with it, and the
    // next call makes a new one.
    MonitorApplicationsTool *monitor()
    {
        const bool fresh = !MonitorApplicationsTool::existingInstance();
        MonitorApplicationsTool *tool = MonitorApplicationsTool::instance(nullptr);
        if (fresh)
            connect(tool, &MonitorApplicationsTool::applicationLaunchedStateChanged, &context,
                    [this](const QString &uuid, const QString &application, bool launched) {
                        changes.append({uuid, application, launched, clock.elapsed()});
                    });
        return tool;
    }

private slots:
    void init()
    {
        changes.clear();
        clock.start();
    }

    // Qt Test runs this after a failed test as well, so no monitor carries over. The monitor is
    // released before the platform it reads from is changed.
    void cleanup()
    {
        MonitorApplicationsTool::release();
        Platform::setInstance(nullptr);
    }

    void spawnedProcessIsReportedWhenItStartsAndEnds()
    {
        // A command line no other process has: the program's name as it runs.
        const QString marker =
            QStringLiteral("corvalinth-watched-") + QUuid::createUuid().toString(QUuid::Id128);
        MonitorApplicationsTool *tool = monitor();
        // The false is the starting state, not running, so the first change told must be a launch.
        tool->addMonitorApplication(QStringLiteral("REG"), {ApplicationToMonitor{marker, false}});
        tool->startThread();

        QProcess watched;
        // With exec -a, bash is replaced by sleep under the marker name, so the command line
        // becomes the marker followed by 60. The process ID stays the same, so kill() below ends
        // the watched program itself.
        watched.start(QStringLiteral("bash"),
                      {QStringLiteral("-c"), QStringLiteral("exec -a %1 sleep 60").arg(marker)});
        QVERIFY(watched.waitForStarted(20000));
        const qint64 started = clock.elapsed();
        // The long wait keeps a slow report from ending the test here. The real limit is the 1500
        // ms checked below, which then prints the measured delay.
        QTRY_VERIFY_WITH_TIMEOUT(!changes.isEmpty(), 20000);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).uuid, QStringLiteral("REG"));
        QCOMPARE(changes.at(0).application, marker);
        QVERIFY(changes.at(0).launched);
        const qint64 launchDelay = changes.at(0).atMs - started;
        QVERIFY2(launchDelay <= 1500,
                 qPrintable(QStringLiteral("launch told after %1 ms").arg(launchDelay)));

        watched.kill();
        QVERIFY(watched.waitForFinished(20000));
        // Taken once the process has surely ended, so the delay covers the monitor's part and not
        // the time the kill took.
        const qint64 ended = clock.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(changes.size() == 2, 20000);
        QVERIFY(!changes.at(1).launched);
        QCOMPARE(changes.at(1).application, marker);
        const qint64 endDelay = changes.at(1).atMs - ended;
        qInfo("launch told after %lld ms, quit after %lld ms", launchDelay, endDelay);
        QVERIFY2(endDelay <= 1500,
                 qPrintable(QStringLiteral("quit told after %1 ms").arg(endDelay)));
        // The stored state has to follow the signal, not just the signal be sent.
        QCOMPARE(tool->isPluginMonitorApplicationLaunched(QStringLiteral("REG")).at(0).isLaunched,
                 false);
    }

    // The thread is never started, so the reads counted here come from the direct monitorPass
    // calls.
    void onePassReadsTheTableOnceAndTellsChangesOnly()
    {
        ScriptedProcessTable table;
        Platform::setInstance(&table);
        MonitorApplicationsTool *tool = monitor();
        // Editor starts as not running and Player as running, so the first pass has one change in
        // each direction to tell.
        tool->addMonitorApplication(QStringLiteral("A"),
                                    {ApplicationToMonitor{QStringLiteral("/Apps/Editor"), false},
                                     ApplicationToMonitor{QStringLiteral("Player"), true}});
        // The same application under a second registration: it gets its own signal, but no second
        // read of the table.
        tool->addMonitorApplication(QStringLiteral("B"),
                                    {ApplicationToMonitor{QStringLiteral("/Apps/Editor"), false}});

        // Editor matches although its command line goes on with arguments. Player is missing, so
        // it counts as ended.
        table.setLines({QStringLiteral("/Apps/Editor --file x"), QStringLiteral("/usr/bin/other")});
        tool->monitorPass();
        QCOMPARE(table.reads(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 3, 20000);
        // Collected in a set, as the order of signals within a pass is not part of the check.
        QSet<QString> told;
        for (const Change &change : std::as_const(changes))
            told.insert(QStringLiteral("%1 %2 %3")
                            .arg(change.uuid, change.application, change.launched ? "up" : "down"));
        QCOMPARE(told, (QSet<QString>{QStringLiteral("A /Apps/Editor up"),
                                      QStringLiteral("A Player down"),
                                      QStringLiteral("B /Apps/Editor up")}));

        // Nothing changed: nothing told.
        tool->monitorPass();
        QCOMPARE(table.reads(), 2);

        // A table that cannot be read tells nothing and keeps the states.
        table.setFailing();
        tool->monitorPass();
        // The failed read was tried and counted, but an unreadable table must not look like one
        // where nothing runs. Editor therefore stays launched.
        QCOMPARE(table.reads(), 3);
        QCOMPARE(tool->isPluginMonitorApplicationLaunched(QStringLiteral("A")).at(0).isLaunched,
                 true);

        // Case matters.
        table.setLines({QStringLiteral("/apps/editor"), QStringLiteral("Player")});
        tool->monitorPass();
        // Editor goes down for A and for B, and Player comes up for A: 3 + 3 = 6. If case were
        // ignored, Editor would still count as running and the total would be 4.
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 6, 20000);
        // Delivers anything still queued, so a surplus signal would show in the count.
        QCoreApplication::processEvents();
        QCOMPARE(changes.size(), 6);
    }

    void sleepsWhileNothingIsWatched()
    {
        // No timer wakes the application while no application is watched;
        // the passes come back with the first one and stop with the last.
        ScriptedProcessTable table;
        Platform::setInstance(&table);
        MonitorApplicationsTool *tool = monitor();
        // Counts the timers that belong to the tool and run on the calling thread's event
        // dispatcher, so it has to be called from the test's thread.
        const auto timers = [tool] {
            return QAbstractEventDispatcher::instance()->registeredTimers(tool).size();
        };
        tool->startThread();
        QCOMPARE(timers(), 0);

        tool->addMonitorApplication(QStringLiteral("A"),
                                    {ApplicationToMonitor{QStringLiteral("Editor"), false}});
        tool->addMonitorApplication(QStringLiteral("B"),
                                    {ApplicationToMonitor{QStringLiteral("Player"), false}});
        // Both registrations share a single timer. They ask for two passes at once between them,
        // so the four reads awaited below need timed ones.
        QCOMPARE(timers(), 1);
        // Timed passes, past the one each registration asks for at once.
        QTRY_VERIFY_WITH_TIMEOUT(table.reads() >= 4, 20000);

        // B is still watched, so the timer must outlive this removal.
        tool->removeMonitorApplication(QStringLiteral("A"));
        QCOMPARE(timers(), 1);
        tool->removeMonitorApplication(QStringLiteral("B"));
        QCOMPARE(timers(), 0);

        // A registration from another thread starts them again.
        QThread *other = QThread::create([tool] {
            tool->addMonitorApplication(QStringLiteral("C"),
                                        {ApplicationToMonitor{QStringLiteral("Editor"), false}});
        });
        other->start();
        // Waiting first is required, because deleting a QThread that still runs aborts the
        // program.
        QVERIFY(other->wait(20000));
        delete other;
        // The other thread has finished, but a timer has to be started on its own object's thread.
        // The test therefore lets events run here, where the earlier counts could be compared
        // directly.
        QTRY_COMPARE_WITH_TIMEOUT(timers(), 1, 20000);
    }

    void listsAreKeptPerRegistration()
    {
        ScriptedProcessTable table;
        Platform::setInstance(&table);
        MonitorApplicationsTool *tool = monitor();
        // The starting state is true, so the later check can tell this entry from the second
        // list's, which starts as false.
        tool->addMonitorApplication(QStringLiteral("A"),
                                    {ApplicationToMonitor{QStringLiteral("x"), true}});
        // A second list for the same registration leaves the first and its states.
        tool->addMonitorApplication(QStringLiteral("A"),
                                    {ApplicationToMonitor{QStringLiteral("y"), false}});
        // Neither replaced nor merged: the single entry is still x with its state.
        QCOMPARE(tool->isPluginMonitorApplicationLaunched(QStringLiteral("A")).size(), 1);
        QCOMPARE(tool->isPluginMonitorApplicationLaunched(QStringLiteral("A")).at(0).application,
                 QStringLiteral("x"));
        QVERIFY(tool->isPluginMonitorApplicationLaunched(QStringLiteral("A")).at(0).isLaunched);
        // Empty lists and UUIDs keep nothing.
        tool->addMonitorApplication(QStringLiteral("E"), {});
        // The list is valid here and the UUID is empty, the opposite of the line above.
        tool->addMonitorApplication(QString(), {ApplicationToMonitor{QStringLiteral("x"), false}});
        QVERIFY(tool->isPluginMonitorApplicationLaunched(QStringLiteral("E")).isEmpty());
        QVERIFY(tool->isPluginMonitorApplicationLaunched(QString()).isEmpty());

        tool->removeMonitorApplication(QStringLiteral("A"));
        QVERIFY(tool->isPluginMonitorApplicationLaunched(QStringLiteral("A")).isEmpty());
        // Nothing watched: no read of the process table at all.
        tool->monitorPass();
        // Covers the whole test: without startThread, the registrations above did not read the
        // table either.
        QCOMPARE(table.reads(), 0);
    }

    void releaseEndsTheThread()
    {
        ScriptedProcessTable table;
        Platform::setInstance(&table);
        MonitorApplicationsTool *tool = monitor();
        // Turns null when the tool is deleted, which shows that release() has destroyed it by the
        // time it returns.
        QPointer<MonitorApplicationsTool> guard(tool);
        tool->addMonitorApplication(QStringLiteral("A"),
                                    {ApplicationToMonitor{QStringLiteral("x"), false}});
        tool->startThread();
        // Waits for one read, so that release() meets a monitor that is already at work.
        QTRY_VERIFY_WITH_TIMEOUT(table.reads() >= 1, 20000);
        MonitorApplicationsTool::release();
        QVERIFY(!guard);
        QVERIFY(!MonitorApplicationsTool::existingInstance());
        // A monitor never started is released without waiting.
        MonitorApplicationsTool::instance(nullptr);
        // This instance was created without startThread, so there is no running work to wait for.
        MonitorApplicationsTool::release();
        QVERIFY(!MonitorApplicationsTool::existingInstance());
    }
};

CORVALINTH_TEST_MAIN(TestCatalogueMonitor)
#include "tst_cataloguemonitor.moc"
