/*
 * Tests the singleton monitor in two ways. Most tests call checkFrontApplication directly with
 * their own "last" string, so each check happens at a known point; the others start the monitor's
 * thread and wait for its signals. In both, putInFront writes the fixture file and the next check
 * sees the new program. A check ends in the scene signal, the default-scene signal or nothing. The
 * tests share one process-wide instance, so init puts it in a known state (nothing in front,
 * nothing watched, window hidden) and cleanup releases it.
 */
#include "testmain.h"

#include "frontapplicationmonitor/monitordisplayfrontapplicationtool.h"
#include "platform/platformfixture.h"
#include "platform/recordingplatform.h"
#include "queuedspy.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSignalSpy>

namespace {

// The device saved as current in initTestCase. Records for another device are not kept by the
// monitor, so scene() uses this one unless told otherwise.
const QString kDevice = QStringLiteral("Corvalinth[K15V2]");

// Fetched anew for each use: cleanup releases the instance after each test, so a pointer kept from
// one test must not be used in the next.
MonitorDisplayFrontApplicationTool *monitor()
{
    return MonitorDisplayFrontApplicationTool::instance();
}

// The environment variable set in initTestCase and the writes of putInFront must name the same
// file, so both take the path from here.
QString fixturePath()
{
    return TestEnv::homePath() + QStringLiteral("/platform-fixture.json");
}

// Puts a program in front (written whole at once: the monitor's thread may
// read the fixture at any moment). An empty name: nothing in front.
void putInFront(const QString &program)
{
    // QSaveFile writes to a temporary file beside the target, so a check that runs before commit
    // still reads the previous program. A QVERIFY that fails in here leaves just this helper: the
    // failure is recorded, but the calling test goes on to its next line.
    QSaveFile file(fixturePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QJsonObject fixture{{"frontApplication", program}};
    file.write(QJsonDocument(fixture).toJson());
    QVERIFY(file.commit());
}

// A program file the desktop could report, in the form it reports it.
QString program(const QString &name)
{
    const QString path = TestEnv::homePath() + QStringLiteral("/programs/") + name;
    // The file has to exist before the return below: canonicalFilePath gives an empty string for a
    // missing file, and an empty name in the fixture means that nothing is in front.
    if (!QFileInfo::exists(path))
        TestEnv::writeFile(path, "#!/bin/sh\n");
    return QFileInfo(path).canonicalFilePath();
}

// The record exists in memory only; no profile folder is made for it. The id "A" becomes the
// folder name "A.sdProfile", which is what the tests compare and what the monitor tells entries
// apart by.
ProfileInformation scene(const QString &id, const QString &app, const QString &device = kDevice)
{
    return ProfileInformation(id + QStringLiteral(".sdProfile"),
                              TestEnv::homePath() + QStringLiteral("/profiles/") + id +
                                  QStringLiteral(".sdProfile"),
                              device, id, app);
}

// value(0) turns an empty argument list into a default record, so a signal without arguments shows
// up as a failed comparison and not as a crash.
QString folderOf(const QList<QVariant> &signalArguments)
{
    return signalArguments.value(0).value<ProfileInformation>().FolderName;
}

} // namespace

// The front-application monitor against the recording platform, whose
// fixture file says which program is in front.
class TestFrontApplicationMonitor : public QObject
{
    Q_OBJECT

    RecordingPlatform m_platform;

private slots:
    void initTestCase()
    {
        // Set before the platform is installed and before init first touches the monitor, so that
        // the path is known by the time of the first check.
        qputenv(PlatformFixture::EnvironmentVariable, QFile::encodeName(fixturePath()));
        Platform::setInstance(&m_platform);
        Utilities::saveCurrentDevice(kDevice);
    }
    // The platform is a member of this object, so the global pointer to it is withdrawn before the
    // object is destroyed.
    void cleanupTestCase() { Platform::setInstance(nullptr); }
    void init()
    {
        // Hidden is the state in which checks do something, so tests that need a shown window say
        // so themselves. The first call of monitor() here follows a release by the previous
        // cleanup.
        putInFront(QString());
        monitor()->setMonitorApplication({});
        monitor()->updateAppVisibleState(false);
    }
    void cleanup()
    {
        // The poll time goes back to its default after each test, or the 600000 and 50 set below
        // would carry over into later ones.
        MonitorDisplayFrontApplicationTool::release();
        Timings::resetForTesting();
    }

    // ---- One check at a time (the thread's check, run here) ----

    void visibleWindowSkipsEveryCheck()
    {
        monitor()->setMonitorApplication({scene("A", program("editor"))});
        monitor()->updateAppVisibleState(true);
        QSignalSpy target(monitor(),
                          &MonitorDisplayFrontApplicationTool::sigTargetApplicationDisplayFront);
        QSignalSpy fallback(monitor(),
                            &MonitorDisplayFrontApplicationTool::sigSwitchToDefaultScene);
        // Holds the last program acted on, which checkFrontApplication both reads and updates.
        // Kept by the test, it shows what a check has remembered.
        QString last;
        putInFront(program("editor"));
        QVERIFY(!monitor()->checkFrontApplication(last));
        putInFront(program("browser"));
        QVERIFY(!monitor()->checkFrontApplication(last));
        QCOMPARE(target.size() + fallback.size(), 0);
        // A check made while the window is shown does not even note the program: "last" is still
        // empty after two different ones.
        QVERIFY(last.isEmpty());
    }

    // A check returns true when it acted on a change and false when there was nothing to do. Of
    // several scenes bound to one program, the one added first is chosen.
    void frontChangesChooseTheBoundScene()
    {
        monitor()->addMonitorApplication(scene("A", program("editor")));
        monitor()->addMonitorApplication(scene("B", program("browser")));
        monitor()->addMonitorApplication(scene("C", program("editor"))); // later: never chosen
        QSignalSpy target(monitor(),
                          &MonitorDisplayFrontApplicationTool::sigTargetApplicationDisplayFront);
        QSignalSpy fallback(monitor(),
                            &MonitorDisplayFrontApplicationTool::sigSwitchToDefaultScene);
        QString last;

        putInFront(program("terminal")); // bound to nothing
        // "last" is empty at first, so the first program counts as a change whatever it is. No
        // scene is bound to it, hence the default scene.
        QVERIFY(monitor()->checkFrontApplication(last));
        QCOMPARE(fallback.size(), 1);
        QVERIFY(!monitor()->checkFrontApplication(last)); // still in front: nothing more
        QCOMPARE(fallback.size(), 1);

        putInFront(program("editor"));
        QVERIFY(monitor()->checkFrontApplication(last));
        putInFront(program("browser"));
        QVERIFY(monitor()->checkFrontApplication(last));
        // The editor counts as new again because "last" now holds the browser: only the program
        // before matters, not those seen earlier. The three changes give A, B, A.
        putInFront(program("editor"));
        QVERIFY(monitor()->checkFrontApplication(last));
        QCOMPARE(target.size(), 3);
        QCOMPARE(folderOf(target.at(0)), QStringLiteral("A.sdProfile"));
        QCOMPARE(folderOf(target.at(1)), QStringLiteral("B.sdProfile"));
        QCOMPARE(folderOf(target.at(2)), QStringLiteral("A.sdProfile"));
        QCOMPARE(fallback.size(), 1);

        putInFront(QString()); // nothing in front: skipped, the last one stays
        QVERIFY(!monitor()->checkFrontApplication(last));
        QCOMPARE(last, program("editor"));
    }

    void hidingTheWindowGivesTheProgramInFrontItsSceneAgain()
    {
        monitor()->addMonitorApplication(scene("A", program("editor")));
        QSignalSpy target(monitor(),
                          &MonitorDisplayFrontApplicationTool::sigTargetApplicationDisplayFront);
        QString last;
        putInFront(program("editor"));
        QVERIFY(monitor()->checkFrontApplication(last));
        QCOMPARE(target.size(), 1);

        // The window is shown, then closed to the tray (which shows the
        // default scene on the pad) while the same program stays in front:
        // its scene is asked for again, once.
        monitor()->updateAppVisibleState(true);
        QVERIFY(!monitor()->checkFrontApplication(last));
        // "last" still holds the editor here, so the program alone would count as unchanged. The
        // monitor itself remembers the step from shown to hidden, and the next check uses that up.
        monitor()->updateAppVisibleState(false);
        QVERIFY(monitor()->checkFrontApplication(last));
        QVERIFY(!monitor()->checkFrontApplication(last));
        QCOMPARE(target.size(), 2);
        QCOMPARE(folderOf(target.at(1)), QStringLiteral("A.sdProfile"));

        // A hidden window told again that it is hidden changes nothing.
        monitor()->updateAppVisibleState(false);
        QVERIFY(!monitor()->checkFrontApplication(last));
        QCOMPARE(target.size(), 2);
    }

    void bindingChangesReplaceTheEntry()
    {
        monitor()->addMonitorApplication(scene("A", program("editor")));
        // The same folder name again replaces the program of the existing entry, so the list keeps
        // one record and the editor is no longer bound to anything.
        monitor()->addMonitorApplication(scene("A", program("browser")));
        QCOMPARE(monitor()->monitorApplications().size(), 1);
        QSignalSpy target(monitor(),
                          &MonitorDisplayFrontApplicationTool::sigTargetApplicationDisplayFront);
        QSignalSpy fallback(monitor(),
                            &MonitorDisplayFrontApplicationTool::sigSwitchToDefaultScene);
        QString last;
        // The editor now falls back to the default scene, which shows that the old binding is
        // really gone.
        putInFront(program("editor"));
        QVERIFY(monitor()->checkFrontApplication(last));
        QCOMPARE(fallback.size(), 1);
        putInFront(program("browser"));
        QVERIFY(monitor()->checkFrontApplication(last));
        QCOMPARE(target.size(), 1);

        // Bound to the program already in front: nothing until another came.
        monitor()->addMonitorApplication(scene("B", program("terminal")));
        putInFront(program("terminal"));
        QVERIFY(monitor()->checkFrontApplication(last));
        monitor()->addMonitorApplication(scene("A", program("terminal")));
        // Removal goes by the folder: this record names no program, yet it takes out the B bound
        // to the terminal. The empty list checked a few lines below depends on it.
        monitor()->removeMonitorApplication(scene("B", QString()));
        QVERIFY(!monitor()->checkFrontApplication(last));
        QCOMPARE(target.size(), 2);
        QCOMPARE(folderOf(target.at(1)), QStringLiteral("B.sdProfile"));

        // No binding, or the default mark: no longer watched.
        monitor()->addMonitorApplication(scene("A", QString()));
        QVERIFY(monitor()->monitorApplications().isEmpty());
        monitor()->addMonitorApplication(scene("D", QStringLiteral("*")));
        QVERIFY(monitor()->monitorApplications().isEmpty());
    }

    // Each row spoils one field of a record that would otherwise be kept. The last two call the
    // constructor directly, because scene() derives folder name and path from one id and cannot
    // leave out just one.
    void recordsTheMonitorDoesNotKeep_data()
    {
        QTest::addColumn<ProfileInformation>("record");
        const QString app = program("editor");
        QTest::newRow("another device") << scene("A", app, QStringLiteral("Corvalinth[K19]"));
        QTest::newRow("no folder name")
            << ProfileInformation(QString(), TestEnv::homePath() + "/p", kDevice, "A", app);
        QTest::newRow("no folder path")
            << ProfileInformation("A.sdProfile", QString(), kDevice, "A", app);
    }
    void recordsTheMonitorDoesNotKeep()
    {
        QFETCH(ProfileInformation, record);
        // Z is in the list first, so the test can see that adding and removing a refused record
        // leaves an existing entry alone.
        monitor()->setMonitorApplication({scene("Z", program("browser"))});
        monitor()->addMonitorApplication(record);
        monitor()->removeMonitorApplication(record);
        QCOMPARE(monitor()->monitorApplications().size(), 1);
        QCOMPARE(monitor()->monitorApplications().first().FolderName,
                 QStringLiteral("Z.sdProfile"));
    }

    void emptyWatchListFallsBackOnEveryChange()
    {
        monitor()->setMonitorApplication({scene("A", program("editor"))});
        // Setting a list replaces the one before, so the editor loses its scene A and all three
        // changes below fall back.
        monitor()->setMonitorApplication({});
        QSignalSpy fallback(monitor(),
                            &MonitorDisplayFrontApplicationTool::sigSwitchToDefaultScene);
        QString last;
        for (const char *name : {"editor", "browser", "editor"}) {
            putInFront(program(QString::fromLatin1(name)));
            QVERIFY(monitor()->checkFrontApplication(last));
        }
        QCOMPARE(fallback.size(), 3);
    }

    // ---- The thread ----

    void hiddenWindowFollowsTheFrontProgram()
    {
        monitor()->addMonitorApplication(scene("A", program("editor")));
        // Set before startThread because the first check comes at once, and the terminal has no
        // scene.
        putInFront(program("terminal"));
        QueuedSpy target(monitor(),
                         &MonitorDisplayFrontApplicationTool::sigTargetApplicationDisplayFront);
        QueuedSpy fallback(monitor(), &MonitorDisplayFrontApplicationTool::sigSwitchToDefaultScene);
        monitor()->startThread(); // the first check runs at once
        QTRY_COMPARE_WITH_TIMEOUT(fallback.size(), 1, 10000);

        // Only the timer wakes the thread from here on.
        putInFront(program("editor"));
        // The wait runs the event loop, and it has to: the monitor's timer belongs to this
        // thread's event dispatcher, so a plain sleep here would keep it from ticking.
        QTRY_COMPARE_WITH_TIMEOUT(target.size(), 1, 10000);
        QCOMPARE(folderOf(target.first()), QStringLiteral("A.sdProfile"));

        putInFront(program("browser"));
        QTRY_COMPARE_WITH_TIMEOUT(fallback.size(), 2, 10000);
        QCOMPARE(target.size(), 1);
    }

    void changedBindingWakesTheThread()
    {
        // Without a tick, each signal after the first check must come from an explicit wake-up,
        // which is what this test is about.
        Timings::setForTesting(Timings::FrontApplicationPoll, 600000); // no tick in this test
        monitor()->addMonitorApplication(scene("A", program("editor")));
        putInFront(program("terminal"));
        QueuedSpy target(monitor(),
                         &MonitorDisplayFrontApplicationTool::sigTargetApplicationDisplayFront);
        QueuedSpy fallback(monitor(), &MonitorDisplayFrontApplicationTool::sigSwitchToDefaultScene);
        monitor()->startThread();
        QTRY_COMPARE_WITH_TIMEOUT(fallback.size(), 1, 10000);

        // The fixture must name the browser before the binding changes. The other way round, the
        // woken thread could still read the terminal, see no change and sleep on, with no tick to
        // make up for it.
        putInFront(program("browser"));
        monitor()->addMonitorApplication(scene("A", program("browser"))); // found: wakes
        QTRY_COMPARE_WITH_TIMEOUT(target.size(), 1, 10000);
        QCOMPARE(fallback.size(), 1);

        putInFront(program("editor"));
        // Asks for a check without changing a binding. A has moved to the browser, so the editor
        // now has no scene and the default one is asked for.
        monitor()->onWakeupThread();
        QTRY_COMPARE_WITH_TIMEOUT(fallback.size(), 2, 10000);
    }

    void timerOnlyWhileHidden()
    {
        // A shown window needs no check: nothing wakes the application for
        // one. Hiding the window (from any thread) starts the timer again,
        // whether or not a profile is bound to a program.
        const auto timers = [] {
            return QAbstractEventDispatcher::instance()->registeredTimers(monitor()).size();
        };
        monitor()->addMonitorApplication(scene("A", program("editor")));
        monitor()->updateAppVisibleState(true);
        monitor()->startThread();
        QCOMPARE(timers(), 0);
        monitor()->updateAppVisibleState(false);
        QCOMPARE(timers(), 1);
        monitor()->updateAppVisibleState(true);
        QCOMPARE(timers(), 0);

        // A Qt timer can be started only from the thread its object lives in. The request made in
        // the other thread therefore takes effect later, in this thread's event loop, which is why
        // the count below is waited for and not compared at once.
        QThread *other = QThread::create([] { monitor()->updateAppVisibleState(false); });
        other->start();
        // The thread must have finished before the delete, since destroying a running QThread
        // aborts the program.
        QVERIFY(other->wait(20000));
        delete other;
        QTRY_COMPARE_WITH_TIMEOUT(timers(), 1, 20000);

        // An empty list keeps the timer going: later programs must still bring the default scene
        // back.
        monitor()->setMonitorApplication({});
        QCOMPARE(timers(), 1);
        monitor()->addMonitorApplication(scene("B", program("browser")));
        monitor()->removeMonitorApplication(scene("B", QString()));
        QCOMPARE(timers(), 1);
        // Compared directly afterwards, so the timer has to be gone by the time quitThread
        // returns.
        monitor()->quitThread();
        QCOMPARE(timers(), 0);
    }

    void hiddenWindowWithoutBoundScenesFallsBackOnEachChange()
    {
        // Nothing bound: each later program in front brings the default
        // scene back (the user may have switched scenes on the pad), and only
        // the timer wakes the thread for it.
        Timings::setForTesting(Timings::FrontApplicationPoll, 50);
        putInFront(program("editor"));
        QueuedSpy fallback(monitor(), &MonitorDisplayFrontApplicationTool::sigSwitchToDefaultScene);
        monitor()->startThread();
        // Each change is waited for before the next is written. Two changes between ticks would be
        // seen as one, and editor, browser, editor could pass for no change at all.
        QTRY_COMPARE_WITH_TIMEOUT(fallback.size(), 1, 10000);
        putInFront(program("browser"));
        QTRY_COMPARE_WITH_TIMEOUT(fallback.size(), 2, 10000);
        putInFront(program("editor"));
        QTRY_COMPARE_WITH_TIMEOUT(fallback.size(), 3, 10000);
    }

    void restartsAfterAQuit()
    {
        putInFront(program("editor"));
        QueuedSpy fallback(monitor(), &MonitorDisplayFrontApplicationTool::sigSwitchToDefaultScene);
        monitor()->startThread();
        QTRY_COMPARE_WITH_TIMEOUT(fallback.size(), 1, 10000);
        // There is no wait between quit and start, so the old thread may still be ending when the
        // new start is asked for.
        monitor()->quitThread();
        monitor()->startThread(); // the stopping thread ends, a new one runs
        putInFront(program("browser"));
        QTRY_COMPARE_WITH_TIMEOUT(fallback.size(), 2, 10000);
        // The earlier quit must not end the newly started thread as well.
        QVERIFY(monitor()->isRunning());
    }

    void releaseReturnsPromptly()
    {
        Timings::setForTesting(Timings::FrontApplicationPoll, 600000);
        putInFront(program("editor"));
        QueuedSpy fallback(monitor(), &MonitorDisplayFrontApplicationTool::sigSwitchToDefaultScene);
        monitor()->startThread();
        // The signal shows that the first check is done. Releasing sooner could meet a thread that
        // is still busy, which would not test waking it from its long sleep.
        QTRY_COMPARE_WITH_TIMEOUT(fallback.size(), 1, 10000); // now asleep
        QElapsedTimer clock;
        clock.start();
        // cleanup calls release() once more after this, so a second call without an instance in
        // between must do no harm.
        MonitorDisplayFrontApplicationTool::release();
        // Five seconds leave room for a slow machine and are still far below the poll time set
        // above.
        QVERIFY2(clock.elapsed() < 5000, "release waited for the next tick");
    }
};

CORVALINTH_TEST_MAIN(TestFrontApplicationMonitor)
#include "tst_frontapplicationmonitor.moc"
