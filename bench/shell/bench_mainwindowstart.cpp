// From constructing the main window to its being shown, with 20 profiles of
// 6 pages on disk and no HTML plugins, on the fake pad world (nothing
// plugged). Each round builds a new window on the same data and ends it.

#include "corvalinth/corvalinth.h"
#include "doubles/fakepadbackend.h"
#include "platform/systemsessionobserver.h"
#include "utilities/utilities.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A session observer that listens to nothing: the benchmark has no session bus.
class QuietSessionObserver : public SystemSessionObserver
{
public:
    explicit QuietSessionObserver(QObject *parent) : SystemSessionObserver(parent) {}
    // Reports success without connecting to anything.
    bool start() override { return true; }
    void allowSleep() override {}
};

} // namespace

class BenchMainWindowStart : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the benchmark. The observer factory and the fake pad world
    // have to be in place before the first window is constructed.
    void initTestCase()
    {
        SystemSessionObserver::setFactoryForTesting(
            [](QObject *parent) { return new QuietSessionObserver(parent); });
        m_world = std::make_unique<FakePadBackend>();
        m_world->install();
        const QString model = QStringLiteral("Corvalinth[K15]");
        Utilities::saveCurrentDevice(model);
        // A first window makes the data folders and the default profiles.
        delete new Corvalinth;
        // No event loop is running here to carry out deleteLater calls, so they are delivered by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZRProfileManager *profiles = ZRProfileManager::instance();
        int made = 0;
        for (const QList<ProfileInformation> &list : profiles->getManifestProfileNameList())
            made += list.size();
        // Tops up whatever the first window created: if it left 2 profiles, 18 more are made. Each
        // new profile also gets its pages, and a failure ends the setup.
        while (made < 20) {
            const ProfileData profile = profiles->createProfile(model);
            QVERIFY(!profile.FolderName.isEmpty());
            QVERIFY(!profiles->createProfilePages(model, profile.FolderName, profile.FolderPath)
                         .isEmpty());
            ++made;
        }
        // The manager used for the setup is released, and pending deletions carried out, before
        // any round is timed.
        ZRProfileManager::release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase()
    {
        SystemSessionObserver::setFactoryForTesting({});
        FakePadBackend::uninstall();
    }

    // Each round is timed from the constructor until the window is exposed, not just until show
    // returns. Times are kept in whole microseconds and divided by 1000 for printing.
    void startToShown()
    {
        std::vector<qint64> rounds;
        for (int round = 0; round < 10; ++round) {
            QElapsedTimer timer;
            timer.start();
            auto window = std::make_unique<Corvalinth>();
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            rounds.push_back(timer.nsecsElapsed() / 1000);
            // Teardown happens after the time is taken. Delivering the deferred deletions as well
            // keeps leftovers of this window out of the next round's figure.
            window.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // After sorting, index 5 of the 10 rounds is the sixth smallest, reported as the median,
        // and the last element is the maximum.
        std::sort(rounds.begin(), rounds.end());
        qInfo("start to main window shown, 20 profiles of 6 pages: median %.1f ms, max %.1f ms "
              "(10 rounds)",
              rounds[rounds.size() / 2] / 1000.0, rounds.back() / 1000.0);
        // One more start, for Qt Test's own result output. The window is destroyed inside the
        // measured block, so unlike the rounds above this figure includes its teardown.
        QBENCHMARK_ONCE
        {
            Corvalinth window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
    }

private:
    // Created in initTestCase and kept as a member so that it outlives every window of the
    // benchmark.
    std::unique_ptr<FakePadBackend> m_world;
};

int main(int argc, char *argv[])
{
    // All three variables are set before the application object exists, so that settings and data
    // go to a throwaway home and each start begins without earlier profiles.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/.local/share"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    BenchMainWindowStart bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_mainwindowstart.moc"
