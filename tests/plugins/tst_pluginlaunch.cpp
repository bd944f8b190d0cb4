// Starting plugins as the application does: the fixture plugin folders
// (tests/plugins/fixtures) copied into the user plugin folder and started by
// the first user scan or by loadPlugin, against the real plugin server on
// loopback, with native plugins as child processes and the HTML plugin in a
// hidden web view. Supervision, restart, wake reload, uninstall and release
// run with shortened timings; every test ends with no plugin process left.

#include "../web/logcapture.h"
#include "pluginserverfixture.h"
#include "webengineview/zrwebview.h"
#include "zrpluginmanager/monitorpluginprogresstool.h"
#include "zrpluginmanager/pluginprocessoutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWebSocket>

#include <csignal>
#include <memory>
#include <vector>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString Native = QStringLiteral("com.tests.native.sdPlugin");
const QString Html = QStringLiteral("com.tests.html.sdPlugin");
const QString Silent = QStringLiteral("com.tests.silent.sdPlugin");
const QString Crasher = QStringLiteral("com.tests.crasher.sdPlugin");
const QString Missing = QStringLiteral("com.tests.missing.sdPlugin");
const QString Outside = QStringLiteral("com.tests.outside.sdPlugin");
const QString Spawner = QStringLiteral("com.tests.spawner.sdPlugin");
// How long a started plugin may take to register: a program or web page that
// a busy machine starts slowly (HTML plugins took 44 and 52 s at load 40).
constexpr int RegistrationWait = 120000;

QString fixturesRoot()
{
    return TestEnv::sourceDir() + QStringLiteral("/tests/plugins/fixtures");
}

// Copies a fixture folder into the user plugin folder (under another name
// when given); the copy's path.
QString installFixture(const QString &fixture, const QString &asName = {})
{
    const QString target =
        CatalogueFixture::userRoot() + QLatin1Char('/') + (asName.isEmpty() ? fixture : asName);
    QDir().mkpath(target);
    QDirIterator files(fixturesRoot() + QLatin1Char('/') + fixture, QDir::Files);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString copy = target + QLatin1Char('/') + files.fileName();
        QFile::remove(copy);
        if (!QFile::copy(source, copy))
            return {};
        if (copy.endsWith(QLatin1String(".sh")))
            QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
    }
    return QDir(target).absolutePath();
}

QStringList lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The process ids a fixture noted, one per start.
QList<qint64> notedPids(const QString &folder)
{
    QList<qint64> pids;
    for (const QString &line : lines(folder + QStringLiteral("/pids.txt")))
        pids << line.trimmed().toLongLong();
    return pids;
}

// Whether a process of that id exists, zombies included (not yet reaped).
bool processExists(qint64 pid)
{
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The helpers a fixture noted it started.
QList<qint64> notedHelpers(const QString &folder)
{
    QList<qint64> pids;
    for (const QString &line : lines(folder + QStringLiteral("/helpers.txt")))
        pids << line.trimmed().toLongLong();
    return pids;
}

// Whether a process of that id runs (a zombie left for its new parent to
// reap has ended).
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int end = text.lastIndexOf(')');
    return end > 0 && end + 2 < text.size() && text.at(end + 2) != 'Z';
}

PluginCode recordOf(const QString &folder)
{
    return ZRPluginManager::instance()->getPluginCode(QString(), folder);
}

int count(const QStringList &messages, const QString &text)
{
    int n = 0;
    for (const QString &message : messages)
        n += message.contains(text) ? 1 : 0;
    return n;
}

// Ends a flood helper: it stops when its standard input closes, or is killed.
void endFlood(QProcess &flood)
{
    flood.closeWriteChannel();
    if (!flood.waitForFinished(10000))
        flood.kill();
    flood.waitForFinished(10000);
}

} // namespace

class TestPluginLaunch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void firstScanStartsTheUserPlugins();
    void codePathResolution_data();
    void codePathResolution();
    void aFolderRunsOnce();
    void supervisionRestartsUnderANewUUID_data();
    void supervisionRestartsUnderANewUUID();
    void failedRestartIsLoggedOnce();
    void restartWaitsForNoProgram();
    void crashedPluginReturnsDuringAConnectionFlood_data();
    void crashedPluginReturnsDuringAConnectionFlood();
    void restartsRegisterDuringAReconnectingFlood_data();
    void restartsRegisterDuringAReconnectingFlood();
    void connectScriptArgumentsStayData();
    void wakeReloadRegistersUnderTheSameUUID();
    void socketClosedWhileAsleepIsNotConnected();
    void uninstallStopsExactlyThatFolder();
    void outputIsLoggedBounded();
    void versionTests_data();
    void versionTests();
    void releaseLeavesNoPluginProcess();
    void helpersEndWithTheirPlugin_data();
    void helpersEndWithTheirPlugin();
    void htmlPluginsWaitWhereTheEngineCannotStart();
    void sandboxedFrameFloodLocksNoPluginOut();

private:
    PluginServerFixture f;
    QList<qint64> m_seenPids;

    void notePids(const QString &folder) { m_seenPids << notedPids(folder); }
};

void TestPluginLaunch::initTestCase()
{
    QVERIFY(f.setUp());
    qputenv("CORVALINTH_TESTCLIENT", PluginClientProcess::program().toLocal8Bit());
    Timings::setForTesting(Timings::PluginSupervisionStart, 300);
    Timings::setForTesting(Timings::PluginSupervisionPass, 500);
    Timings::setForTesting(Timings::PluginRestartSupervised, 1500);
    Timings::setForTesting(Timings::PluginStopGrace, 2000);
    // The web engine's first start takes seconds.
    QVERIFY(ZRWebEngine::instance());
    std::unique_ptr<ZRWebView> view(ZRWebEngine::instance()->createView(nullptr));
    QSignalSpy loaded(view.get(), &ZRWebView::sigLoadFinished);
    view->setHtml(QStringLiteral("<html><body>warm</body></html>"));
    QVERIFY(loaded.wait(60000));
}

void TestPluginLaunch::cleanupTestCase()
{
    MonitorPluginProgressTool::release();
    ZRPluginManager::instance()->stopAllPlugins();
    f.tearDown();
    for (qint64 pid : std::as_const(m_seenPids))
        QVERIFY2(!processExists(pid), qPrintable(QString::number(pid)));
}

// Every test leaves no plugin running and no plugin folder behind.
void TestPluginLaunch::cleanup()
{
    MonitorPluginProgressTool::release();
    const QDir root(CatalogueFixture::userRoot());
    for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        notePids(root.absoluteFilePath(folder));
    ZRPluginManager::instance()->stopAllPlugins();
    for (qint64 pid : std::as_const(m_seenPids))
        QVERIFY2(!processExists(pid), qPrintable(QString::number(pid)));
    CatalogueFixture::clearUserRoot();
}

void TestPluginLaunch::firstScanStartsTheUserPlugins()
{
    const QString native = installFixture(Native);
    const QString html = installFixture(Html);
    const QString silent = installFixture(Silent);
    const QString crasher = installFixture(Crasher);
    QVERIFY(!installFixture(Missing).isEmpty());
    QVERIFY(!installFixture(Outside).isEmpty());
    const QByteArray searchPath = qgetenv("PATH");

    LogCapture log;
    ZRPluginManager *manager = CatalogueFixture::freshManager(f.builtInRoot);
    const auto listed = manager->getThirdPartyPluginsData();
    QCOMPARE(listed.size(), 6);

    // Started: four; the missing code file and the one outside start nothing.
    QCOMPARE(manager->getAllPluginCode().size(), 4);
    QVERIFY(recordOf(html).view && !recordOf(html).process);
    QVERIFY(recordOf(native).process && !recordOf(native).view);
    QVERIFY(log.all().contains(QStringLiteral("Can't find the code path file")));
    QVERIFY(log.all().contains(QStringLiteral("names a code file outside its folder")));
    QVERIFY(!QFile::exists(native + QStringLiteral("/pids.txt")) ||
            notedPids(native).size() == 1); // the outside one did not run it

    // The native plugin: its command line, working folder and PATH, and it registers.
    const PluginCode nativeRecord = recordOf(native);
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(native).isConnected, RegistrationWait);
    const QStringList arguments = lines(native + QStringLiteral("/args.txt"));
    QCOMPARE(arguments.size(), 8);
    QCOMPARE(arguments.mid(0, 7),
             QStringList({QStringLiteral("-port"), QString::number(f.port),
                          QStringLiteral("-pluginUUID"), nativeRecord.uuid,
                          QStringLiteral("-registerEvent"), QStringLiteral("registerPlugin"),
                          QStringLiteral("-info")}));
    const QJsonObject info = QJsonDocument::fromJson(arguments.at(7).toUtf8()).object();
    QCOMPARE(info.value(QLatin1String("plugin")).toObject().value(QLatin1String("uuid")),
             QStringLiteral("com.tests.native"));
    const QString executableFolder =
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    QCOMPARE(lines(native + QStringLiteral("/path.txt")),
             QStringList(searchPath.isEmpty() ? executableFolder
                                              : QString::fromLocal8Bit(searchPath) +
                                                    QLatin1Char(':') + executableFolder));
    QCOMPARE(lines(native + QStringLiteral("/cwd.txt")),
             QStringList(QFileInfo(native).canonicalFilePath()));
    QCOMPARE(nativeRecord.uuid.size(), 32);

    // The HTML plugin registers through the web engine, its page found as "index.html".
    QVERIFY(recordOf(html).codePath.endsWith(QStringLiteral("index.html")));
    // In a web profile of its own, not the one other pages share.
    auto *engineView = recordOf(html).view->findChild<QWebEngineView *>();
    QVERIFY(engineView);
    QWebEngineProfile *profile = engineView->page()->profile();
    QVERIFY(profile != QWebEngineProfile::defaultProfile());
    QCOMPARE(profile->storageName(), QStringLiteral("plugin-") + Html);
    QVERIFY(!profile->isOffTheRecord());
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(html).isConnected, RegistrationWait);
    QVERIFY(log.all().contains(QStringLiteral("fixture registered ") + recordOf(html).uuid));
    // Its own script file loaded, a file outside its folder did not.
    QTRY_VERIFY_WITH_TIMEOUT(log.all().contains(QStringLiteral("fixture outside read ")), 20000);
    QVERIFY2(!log.all().contains(QStringLiteral("fixture outside read succeeded")),
             qPrintable(log.all()));

    // The crasher is marked for the supervision; the silent one runs, unregistered.
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(crasher).isLoaded, 20000);
    QVERIFY(!recordOf(crasher).isConnected);
    QVERIFY(log.all().contains(QStringLiteral("The plugin '%1' crashed:").arg(Crasher)));
    QTRY_COMPARE_WITH_TIMEOUT(notedPids(silent).size(), 1, 20000);
    QVERIFY(processExists(notedPids(silent).first()));
    QVERIFY(!recordOf(silent).isConnected);
}

void TestPluginLaunch::codePathResolution_data()
{
    QTest::addColumn<QString>("codePath");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("resolved"); // empty: nothing started
    QTest::addColumn<bool>("html");

    QTest::newRow("CodePathMac first")
        << QStringLiteral("mac:page") << QStringList{QStringLiteral("page.html")}
        << QStringLiteral("page.html") << true;
    QTest::newRow(".html before .app")
        << QStringLiteral("page")
        << QStringList{QStringLiteral("page.html"), QStringLiteral("page.app")}
        << QStringLiteral("page.html") << true;
    QTest::newRow("as written, even .app")
        << QStringLiteral("tool.app")
        << QStringList{QStringLiteral("tool.app"), QStringLiteral("tool.app.html")}
        << QStringLiteral("tool.app") << false;
    QTest::newRow(".app probe") << QStringLiteral("tool") << QStringList{QStringLiteral("tool.app")}
                                << QStringLiteral("tool.app") << false;
    QTest::newRow("missing") << QStringLiteral("nothing") << QStringList{} << QString() << false;
    QTest::newRow("no code file named") << QString() << QStringList{} << QString() << false;
    QTest::newRow("outside the folder")
        << QStringLiteral("../elsewhere/tool") << QStringList{} << QString() << false;
    QTest::newRow("link to outside")
        << QStringLiteral("link") << QStringList{QStringLiteral("->link")} << QString() << false;
    QTest::newRow("absolute path")
        << QStringLiteral("/bin/true") << QStringList{} << QString() << false;
}

void TestPluginLaunch::codePathResolution()
{
    QFETCH(QString, codePath);
    QFETCH(QStringList, files);
    QFETCH(QString, resolved);
    QFETCH(bool, html);

    const QString folder =
        CatalogueFixture::userRoot() + QStringLiteral("/com.tests.code.sdPlugin");
    const QString elsewhere = CatalogueFixture::userRoot() + QStringLiteral("/elsewhere");
    QVERIFY(TestEnv::writeFile(elsewhere + QStringLiteral("/tool"), "#!/bin/sh\nexit 0\n"));
    QFile::setPermissions(elsewhere + QStringLiteral("/tool"),
                          QFile::permissions(elsewhere + QStringLiteral("/tool")) |
                              QFileDevice::ExeOwner);
    QVERIFY(QDir().mkpath(folder));
    for (const QString &file : std::as_const(files)) {
        if (file.startsWith(QLatin1String("->"))) {
            QVERIFY(QFile::link(elsewhere + QStringLiteral("/tool"),
                                folder + QLatin1Char('/') + file.mid(2)));
        } else {
            QVERIFY(TestEnv::writeFile(folder + QLatin1Char('/') + file,
                                       "<html><body>code</body></html>"));
        }
    }
    QJsonObject extra;
    if (codePath.startsWith(QLatin1String("mac:"))) {
        extra.insert(QStringLiteral("CodePathMac"), codePath.mid(4));
        extra.insert(QStringLiteral("CodePath"), QStringLiteral("elsewhere-not-used"));
    } else {
        extra.insert(QStringLiteral("CodePath"), codePath);
    }
    const QString path = CatalogueFixture::writePlugin(
        CatalogueFixture::userRoot(), QStringLiteral("com.tests.code.sdPlugin"),
        CatalogueFixture::manifest({QStringLiteral("com.tests.code.action")}, extra));
    QVERIFY(!path.isEmpty());

    ZRPluginManager *manager = ZRPluginManager::instance();
    const auto entry = manager->loadPlugin(path);
    // Listed whatever happens to its code.
    QCOMPARE(entry.first, QStringLiteral("com.tests.code.sdPlugin"));
    QCOMPARE(manager->getThirdPartyPluginData(entry.first).value(QLatin1String("CodePath")),
             extra.value(QLatin1String("CodePath")));
    const PluginCode record = recordOf(path);
    if (resolved.isEmpty()) {
        QVERIFY(record.isEmpty());
        return;
    }
    QCOMPARE(record.codePath, QDir::toNativeSeparators(path + QLatin1Char('/') + resolved));
    QCOMPARE(record.view != nullptr, html);
    QCOMPARE(record.process != nullptr, !html);
    QCOMPARE(record.path, path);
    QCOMPARE(record.name, entry.first);
    QVERIFY(!record.isLoaded && !record.isConnected && record.id == -1);
}

void TestPluginLaunch::aFolderRunsOnce()
{
    const QString native = installFixture(Native);
    ZRPluginManager *manager = ZRPluginManager::instance();
    const auto listed = [manager] {
        int n = 0;
        for (const auto &entry : manager->getThirdPartyPluginsData())
            n += entry.first == Native ? 1 : 0;
        return n;
    };
    QCOMPARE(manager->loadPlugin(native).first, Native);
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(native).isConnected, RegistrationWait);
    const QString uuid = recordOf(native).uuid;

    // Launched again: same instance, one catalogue entry, one process.
    QCOMPARE(manager->loadPlugin(native).first, Native);
    QCOMPARE(recordOf(native).uuid, uuid);
    QCOMPARE(listed(), 1);
    QCOMPARE(manager->getAllPluginCode().size(), 1);
    QCOMPARE(notedPids(native).size(), 1);
}

void TestPluginLaunch::supervisionRestartsUnderANewUUID_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("crashAfterRegistering");
    QTest::newRow("never registers") << Silent << false;
    QTest::newRow("crashes before registering") << Crasher << false;
    QTest::newRow("crashes after registering") << Native << true;
    QTest::newRow("HTML page never registers") << Html << false;
    QTest::newRow("HTML page closes its socket after registering") << Html << true;
}

void TestPluginLaunch::supervisionRestartsUnderANewUUID()
{
    QFETCH(QString, fixture);
    QFETCH(bool, crashAfterRegistering);
    ZRPluginManager *manager = ZRPluginManager::instance();
    manager->startSupervision();
    QTRY_VERIFY_WITH_TIMEOUT(MonitorPluginProgressTool::existingInstance() &&
                                 MonitorPluginProgressTool::existingInstance()->isRunning(),
                             20000);

    const QString folder = installFixture(fixture);
    if (fixture == Html && !crashAfterRegistering)
        QVERIFY(TestEnv::writeFile(folder + QStringLiteral("/app.js"),
                                   "function connectCorvalinthSocket() {}\n"));
    LogCapture log;
    std::ignore = manager->loadPlugin(folder);
    QString first = recordOf(folder).uuid;
    QVERIFY(!first.isEmpty());
    // On a busy machine the supervision may have started a slow first start
    // again before it registered: the one that registered is followed.
    if (crashAfterRegistering) {
        QTRY_VERIFY_WITH_TIMEOUT(recordOf(folder).isConnected, RegistrationWait);
        first = recordOf(folder).uuid;
    }
    qint64 crashed = 0;
    if (crashAfterRegistering && fixture == Html) {
        recordOf(folder).view->runJavaScript(QStringLiteral("fixtureSocket.close()"));
    } else if (crashAfterRegistering) {
        QTRY_VERIFY_WITH_TIMEOUT(!notedPids(folder).isEmpty(), 20000);
        crashed = notedPids(folder).last();
        QCOMPARE(::kill(pid_t(crashed), SIGSEGV), 0);
    }

    // Restarted under a new UUID, in a new process.
    QTRY_VERIFY_WITH_TIMEOUT(!recordOf(folder).uuid.isEmpty() && recordOf(folder).uuid != first,
                             30000);
    QVERIFY(!manager->getAllPluginCode().contains(first));
    // A plugin that never registered is said to be started again for that.
    QCOMPARE(count(log.messages(QtWarningMsg), QStringLiteral("did not register under ") + first),
             crashAfterRegistering ? 0 : 1);
    if (fixture != Html) {
        QTRY_VERIFY_WITH_TIMEOUT(
            notedPids(folder).size() >= 2 && notedPids(folder).last() != crashed, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!processExists(notedPids(folder).first()), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!crashed || !processExists(crashed), 20000);
    }
    if (crashAfterRegistering) {
        QTRY_VERIFY_WITH_TIMEOUT(recordOf(folder).isConnected, RegistrationWait);
        return;
    }
    // The restarted instance is supervised in its turn, and restarted again.
    const QString second = recordOf(folder).uuid;
    QTRY_VERIFY_WITH_TIMEOUT(!recordOf(folder).uuid.isEmpty() && recordOf(folder).uuid != second &&
                                 recordOf(folder).uuid != first,
                             30000);
}

// A restart that fails is logged once and leaves the folder waiting, with
// no program, for the next supervision pass, which starts it once it can.
void TestPluginLaunch::failedRestartIsLoggedOnce()
{
    ZRPluginManager *manager = ZRPluginManager::instance();
    const QString folder = installFixture(Silent);
    std::ignore = manager->loadPlugin(folder);
    QString uuid = recordOf(folder).uuid;
    QVERIFY(!uuid.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(notedPids(folder).size(), 1, 20000);
    const auto waitsForNextPass = [&folder] {
        const PluginCode record = recordOf(folder);
        return !record.isEmpty() && !record.process && !record.view && record.isLoaded &&
               !record.isConnected;
    };

    // Broken afterwards: a missing code file, then a broken manifest.
    LogCapture log;
    QVERIFY(QFile::remove(folder + QStringLiteral("/plugin.sh")));
    manager->restartPlugin(uuid);
    QVERIFY(waitsForNextPass());
    QCOMPARE(count(log.messages(QtCriticalMsg), QStringLiteral("Can't find the code path file")),
             1);

    // Again with the file back, then the manifest broken: one line for each kind.
    QVERIFY(!installFixture(Silent).isEmpty());
    std::ignore = manager->loadPlugin(folder);
    uuid = recordOf(folder).uuid;
    QVERIFY(recordOf(folder).process);
    QTRY_COMPARE_WITH_TIMEOUT(notedPids(folder).size(), 2, 20000);
    // The start is seen as such (it is not waited for).
    QTRY_COMPARE_WITH_TIMEOUT(recordOf(folder).process->state(), QProcess::Running, 20000);
    QVERIFY(TestEnv::writeFile(folder + QStringLiteral("/manifest.json"), "{ broken"));
    manager->restartPlugin(uuid);
    QVERIFY(QFile::remove(folder + QStringLiteral("/plugin.sh")));
    for (int i = 0; i < 3; ++i) {
        manager->restartPlugin(recordOf(folder).uuid); // as each supervision pass does
        QVERIFY(waitsForNextPass());
    }
    QCOMPARE(count(log.messages(QtCriticalMsg), QStringLiteral("Can't find the code path file")),
             1);
    QCOMPARE(count(log.messages(QtCriticalMsg), QStringLiteral("was not restarted")), 1);

    // Mended: the next pass starts it.
    QVERIFY(!installFixture(Silent).isEmpty());
    manager->restartPlugin(recordOf(folder).uuid);
    QVERIFY(recordOf(folder).process);
    QTRY_COMPARE_WITH_TIMEOUT(notedPids(folder).size(), 3, 20000);
}

// The supervision restarts a plugin on the GUI thread, between key presses:
// the restart returns without waiting for the old program to end or for the
// new one to run (on a busy system either may take long); both happen all
// the same, and the new program registers.
void TestPluginLaunch::restartWaitsForNoProgram()
{
    ZRPluginManager *manager = ZRPluginManager::instance();
    const QString folder = installFixture(Native);
    std::ignore = manager->loadPlugin(folder);
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(folder).isConnected, RegistrationWait);
    QTRY_COMPARE_WITH_TIMEOUT(notedPids(folder).size(), 1, 20000);
    const qint64 first = notedPids(folder).constFirst();

    manager->restartPlugin(recordOf(folder).uuid);
    // Killed, not waited for: it is reaped on a later turn of the event loop.
    QVERIFY(processExists(first));
    const PluginCode restarted = recordOf(folder);
    QVERIFY(restarted.process);
    // Started, not waited for: it is seen running on a later turn of the event loop.
    QCOMPARE(restarted.process->state(), QProcess::Starting);
    QTRY_COMPARE_WITH_TIMEOUT(restarted.process->state(), QProcess::Running, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(first), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->getPluginCode(restarted.uuid).isConnected, RegistrationWait);
    QCOMPARE(notedPids(folder).size(), 2);
}

// With the soft limit of open files at the usual desktop value and a
// thousand local clients connecting without registering, a plugin that
// crashed is back after one supervision pass.
void TestPluginLaunch::crashedPluginReturnsDuringAConnectionFlood_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("native plugin crashes") << Native;
    QTest::newRow("HTML plugin closes its connection") << Html;
}

void TestPluginLaunch::crashedPluginReturnsDuringAConnectionFlood()
{
    QFETCH(QString, fixture);
    struct rlimit saved = {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit desktop = saved;
    desktop.rlim_cur = qMin<rlim_t>(1024, saved.rlim_max);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &desktop), 0);
    const auto restore = qScopeGuard([&saved] { ::setrlimit(RLIMIT_NOFILE, &saved); });

    ZRPluginManager *manager = ZRPluginManager::instance();
    manager->startSupervision();
    QTRY_VERIFY_WITH_TIMEOUT(MonitorPluginProgressTool::existingInstance() &&
                                 MonitorPluginProgressTool::existingInstance()->isRunning(),
                             20000);
    const QString folder = installFixture(fixture);
    std::ignore = manager->loadPlugin(folder);
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(folder).isConnected, RegistrationWait);
    const QString first = recordOf(folder).uuid;

    // Each client, under an Origin of its own, asks for the upgrade and then
    // says nothing for as long as it is let wait.
    Timings::setForTesting(Timings::PluginRegister, 60000);
    const auto restoreRegister =
        qScopeGuard([] { Timings::setForTesting(Timings::PluginRegister, 5000); });
    const QString flooder = QStringLiteral(
        "import resource, socket, sys\n"
        "soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)\n"
        "resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))\n"
        "port, count = int(sys.argv[1]), int(sys.argv[2])\n"
        "request = ('GET / HTTP/1.1\\r\\nHost: 127.0.0.1:%d\\r\\nUpgrade: websocket\\r\\n'\n"
        "           'Connection: Upgrade\\r\\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\\r\\n'\n"
        "           'Origin: file:///flood/%d\\r\\nSec-WebSocket-Version: 13\\r\\n\\r\\n')\n"
        "held = []\n"
        "for i in range(count):\n"
        "    s = socket.create_connection(('127.0.0.1', port), timeout=30)\n"
        "    s.sendall((request % (port, i)).encode())\n"
        "    held.append(s)\n"
        "print('flooded', flush=True)\n"
        "sys.stdin.read()\n");
    QProcess flood;
    flood.start(QStringLiteral("python3"),
                {QStringLiteral("-c"), flooder, QString::number(f.port), QStringLiteral("1000")});
    QVERIFY(flood.waitForStarted(10000));
    const auto stopFlood = qScopeGuard([&flood] { endFlood(flood); });
    QByteArray floodOutput;
    QTRY_VERIFY_WITH_TIMEOUT((floodOutput += flood.readAllStandardOutput()).contains("flooded"),
                             120000);
    QVERIFY(f.server->unboundConnectionCount() <= 128);

    LogCapture log;
    if (fixture == Html) {
        recordOf(folder).view->runJavaScript(QStringLiteral("fixtureSocket.close()"));
    } else {
        QCOMPARE(::kill(pid_t(notedPids(folder).constLast()), SIGSEGV), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(folder).uuid != first && recordOf(folder).isConnected,
                             RegistrationWait);
    // No restart failed on the way.
    QCOMPARE(log.messages(QtCriticalMsg).filter(QStringLiteral("started")), QStringList());
}

// A thousand local clients keep reconnecting (tests/plugins/connectionflood)
// while a plugin is restarted again and again: every restart registers under
// the UUID it was given, however many newcomers crowd the server meanwhile.
void TestPluginLaunch::restartsRegisterDuringAReconnectingFlood_data()
{
    QTest::addColumn<int>("fileLimit");
    QTest::newRow("1,024 open files") << 1024;
    QTest::newRow("20,000 open files") << 20000;
}

void TestPluginLaunch::restartsRegisterDuringAReconnectingFlood()
{
    QFETCH(int, fileLimit);
    struct rlimit saved = {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < rlim_t(fileLimit))
        QSKIP("the hard limit of open files is lower");
    struct rlimit limited = saved;
    limited.rlim_cur = rlim_t(fileLimit);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limited), 0);
    const auto restore = qScopeGuard([&saved] { ::setrlimit(RLIMIT_NOFILE, &saved); });

    ZRPluginManager *manager = ZRPluginManager::instance();
    const QString folder = installFixture(Native);
    std::ignore = manager->loadPlugin(folder);
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(folder).isConnected, RegistrationWait);

    QProcess flood;
    flood.start(TestEnv::binaryDir() + QStringLiteral("/bin/corvalinth-connectionflood"),
                {QString::number(f.port), QStringLiteral("1024"), QStringLiteral("20"),
                 QStringLiteral("600")});
    QVERIFY(flood.waitForStarted(10000));
    const auto stopFlood = qScopeGuard([&flood] { endFlood(flood); });
    QByteArray floodOutput;
    // The connections the crowd had opened and the upgrades answered to it,
    // from its last report line.
    const auto report = [&flood, &floodOutput](int field) {
        floodOutput += flood.readAllStandardOutput();
        const QList<QByteArray> reports = floodOutput.split('\n');
        for (auto it = reports.crbegin(); it != reports.crend(); ++it) {
            if (it->startsWith("opened "))
                return it->split(' ').value(field).toLongLong();
        }
        return 0LL;
    };
    const auto opened = [&report] { return report(1); };
    const auto answered = [&report] { return report(3); };
    // Waits by the clock: under the crowd one turn of the event loop takes
    // far longer than the turns QTRY_* counts.
    QVERIFY(QTest::qWaitFor([&] { return answered() > 0 && floodOutput.contains("flooding"); },
                            300000));
    // Crowded: newcomers keep arriving while connections wait to register.
    QVERIFY(QTest::qWaitFor([this] { return f.server->unboundConnectionCount() >= 100; }, 120000));

    LogCapture log;
    const qint64 answeredBefore = answered();
    for (int restart = 1; restart <= 15; ++restart) {
        const QString previous = recordOf(folder).uuid;
        manager->restartPlugin(previous);
        const QString uuid = recordOf(folder).uuid;
        QVERIFY(!uuid.isEmpty() && uuid != previous);
        // Under the crowd a connection may take seconds to be accepted.
        QVERIFY2(QTest::qWaitFor([&] { return manager->getPluginCode(uuid).isConnected; }, 90000),
                 qPrintable(QStringLiteral("restart %1 of 15 did not register under %2:\n%3")
                                .arg(restart)
                                .arg(uuid, log.all().right(4000))));
    }
    // The crowd kept reconnecting all along, every client served at least
    // once more (a busy machine may have served it only slowly meanwhile).
    QCOMPARE(flood.state(), QProcess::Running);
    QVERIFY2(QTest::qWaitFor([&] { return answered() > answeredBefore + 1024; }, 120000),
             qPrintable(QStringLiteral("opened %1, answered %2, %3 before the restarts")
                            .arg(opened())
                            .arg(answered())
                            .arg(answeredBefore)));
    QCOMPARE(log.messages(QtCriticalMsg).filter(QStringLiteral("started")), QStringList());
}

void TestPluginLaunch::connectScriptArgumentsStayData()
{
    // A version text that would end a quoted argument and run script.
    const QString hostile = QStringLiteral("1'); fixtureSocket = 'owned'; ('\n\"</script>\u2028");
    const QString folder = installFixture(Html);
    QJsonObject manifest =
        QJsonDocument::fromJson(TestEnv::readFile(folder + QStringLiteral("/manifest.json")))
            .object();
    manifest.insert(QStringLiteral("Version"), hostile);
    QVERIFY(TestEnv::writeFile(folder + QStringLiteral("/manifest.json"),
                               QJsonDocument(manifest).toJson()));

    LogCapture log;
    std::ignore = ZRPluginManager::instance()->loadPlugin(folder);
    // It registers (nothing broke the call), and the page got the text as it stands.
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(folder).isConnected, RegistrationWait);
    const QString expected =
        QStringLiteral("fixture info ") +
        QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("uuid"), QStringLiteral("com.tests.html")},
                                      {QStringLiteral("version"), hostile}})
                .toJson(QJsonDocument::Compact));
    QVERIFY2(log.all().contains(QStringLiteral("fixture info ")), qPrintable(log.all()));
    // The console line has its line breaks escaped by the log.
    QString logged = expected;
    logged.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    QVERIFY2(log.all().contains(logged) || log.all().contains(expected), qPrintable(log.all()));
}

void TestPluginLaunch::wakeReloadRegistersUnderTheSameUUID()
{
    const QString folder = installFixture(Html);
    ZRPluginManager *manager = ZRPluginManager::instance();
    LogCapture log;
    std::ignore = manager->loadPlugin(folder);
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(folder).isConnected, RegistrationWait);
    const QString uuid = recordOf(folder).uuid;
    // The page's console line comes after its registration reached the server.
    QTRY_COMPARE_WITH_TIMEOUT(
        count(log.all().split(QLatin1Char('\n')), QStringLiteral("fixture registered ")), 1, 20000);

    // As the main window does on wake: the flag is clear, the pages reload.
    f.server->setIsSleeping(false);
    manager->reloadJSPlugins(true);
    QVERIFY(!recordOf(folder).isConnected);
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(folder).isConnected, RegistrationWait);
    QTRY_VERIFY_WITH_TIMEOUT(log.all().contains(QStringLiteral("fixture received systemDidWakeUp")),
                             20000);
    QCOMPARE(recordOf(folder).uuid, uuid);
    QTRY_COMPARE_WITH_TIMEOUT(
        count(log.all().split(QLatin1Char('\n')), QStringLiteral("fixture registered ") + uuid), 2,
        20000);
    // Told once: the flag is cleared with it, a later reload without wake tells nothing.
    QVERIFY(!recordOf(folder).isWakeUp);
    manager->reloadJSPlugins(false);
    QTRY_COMPARE_WITH_TIMEOUT(
        count(log.all().split(QLatin1Char('\n')), QStringLiteral("fixture registered ") + uuid), 3,
        30000);
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(folder).isConnected, RegistrationWait);
    QCOMPARE(count(log.all().split(QLatin1Char('\n')),
                   QStringLiteral("fixture received systemDidWakeUp")),
             1);
}

void TestPluginLaunch::socketClosedWhileAsleepIsNotConnected()
{
    const QString folder = installFixture(Native);
    ZRPluginManager *manager = ZRPluginManager::instance();
    std::ignore = manager->loadPlugin(folder);
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(folder).isConnected, RegistrationWait);
    QTRY_COMPARE_WITH_TIMEOUT(notedPids(folder).size(), 1, 20000);
    const QString uuid = recordOf(folder).uuid;

    f.server->setIsSleeping(true);
    const auto awake = qScopeGuard([this] { f.server->setIsSleeping(false); });
    // The plugin closes its connection and keeps running (a script line of the test client).
    QProcess *process = manager->getPluginCode(uuid).process;
    QVERIFY(process);
    process->write("{\"close\": 1001}\n");
    QTRY_VERIFY_WITH_TIMEOUT(!manager->getPluginCode(uuid).socket, 20000);
    QCOMPARE(process->state(), QProcess::Running);
    // Kept for the wake, and counted as not connected: supervised, it is restarted.
    QCOMPARE(manager->getPluginCode(uuid).name, Native);
    QVERIFY(!manager->getPluginCode(uuid).isConnected);
}

void TestPluginLaunch::uninstallStopsExactlyThatFolder()
{
    // A sibling whose name begins with the whole folder name.
    const QString silent = installFixture(Silent);
    const QString sibling = installFixture(Silent, Silent + QStringLiteral(".old"));
    ZRPluginManager *manager = ZRPluginManager::instance();
    std::ignore = manager->loadPlugin(sibling);
    std::ignore = manager->loadPlugin(silent);
    QTRY_COMPARE_WITH_TIMEOUT(notedPids(silent).size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(notedPids(sibling).size(), 1, 20000);
    QCOMPARE(recordOf(silent).name, Silent);
    QCOMPARE(recordOf(sibling).name, Silent + QStringLiteral(".old"));

    manager->onUninstallPlugin(Silent, CatalogueFixture::userRoot());
    QVERIFY(recordOf(silent).isEmpty());
    QVERIFY(!processExists(notedPids(silent).first())); // reaped before the call returned
    QVERIFY(!recordOf(sibling).isEmpty());
    QVERIFY(processExists(notedPids(sibling).first()));

    // Not running, or no name: nothing changes.
    manager->onUninstallPlugin(Silent, CatalogueFixture::userRoot());
    manager->onUninstallPlugin(QString(), CatalogueFixture::userRoot());
    manager->onUninstallPlugin(QStringLiteral(".."), CatalogueFixture::userRoot() + "/x");
    QCOMPARE(manager->getAllPluginCode().size(), 1);
}

void TestPluginLaunch::outputIsLoggedBounded()
{
    LogCapture log;
    QProcess process;
    auto *output = new PluginProcessOutput(&process, QStringLiteral("com.tests.noisy.sdPlugin"));
    // A very long line, many short ones, and an unfinished last line on stderr.
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("head -c 300000 /dev/zero | tr '\\0' a; echo; "
                                  "i=0; while [ $i -lt 1000 ]; do echo line$i; i=$((i+1)); done; "
                                  "printf 'tail' >&2")});
    QVERIFY(process.waitForStarted(20000));
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 30000);
    QCoreApplication::processEvents();
    QCOMPARE(output->loggedLines(), qint64(PluginProcessOutput::MaxLinesPerWindow));
    QVERIFY(output->droppedLines() > 0);
    const QStringList logged = log.messages(QtInfoMsg);
    QVERIFY(!logged.isEmpty());
    for (const QString &line : logged)
        QVERIFY(line.size() < PluginProcessOutput::MaxLineBytes + 200);
    QCOMPARE(count(log.messages(QtWarningMsg), QStringLiteral("writes too much")), 1);
}

void TestPluginLaunch::versionTests_data()
{
    QTest::addColumn<bool>("software");
    QTest::addColumn<QString>("version"); // the system's, for the system test
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<bool>("meets");

    QTest::newRow("software: empty") << true << QString() << QString() << true;
    QTest::newRow("software: 2.10") << true << QString() << QStringLiteral("2.10") << false;
    QTest::newRow("software: 2.9.200") << true << QString() << QStringLiteral("2.9.200") << false;
    QTest::newRow("software: 3.-1") << true << QString() << QStringLiteral("3.-1") << false;
    QTest::newRow("software: fourth part")
        << true << QString() << QStringLiteral("2.9.176.999") << true;
    QTest::newRow("software: -1.5") << true << QString() << QStringLiteral("-1.5") << true;
    QTest::newRow("software: not a number") << true << QString() << QStringLiteral("abc") << true;
    QTest::newRow("software: 2.9.-1") << true << QString() << QStringLiteral("2.9.-1") << true;
    QTest::newRow("software: 2.8.999") << true << QString() << QStringLiteral("2.8.999") << true;
    QTest::newRow("system: 10.15")
        << false << QStringLiteral("13.4.1") << QStringLiteral("10.15") << true;
    QTest::newRow("system: 14") << false << QStringLiteral("13.4.1") << QStringLiteral("14")
                                << false;
    QTest::newRow("system: 13.4.2")
        << false << QStringLiteral("13.4.1") << QStringLiteral("13.4.2") << false;
    QTest::newRow("system: equal")
        << false << QStringLiteral("13.4.1") << QStringLiteral("13.4.1") << true;
    QTest::newRow("system: four parts")
        << false << QStringLiteral("13.4.1.7") << QStringLiteral("99.0.0.1") << true;
}

void TestPluginLaunch::versionTests()
{
    QFETCH(bool, software);
    QFETCH(QString, version);
    QFETCH(QString, minimum);
    QFETCH(bool, meets);
    if (software)
        QCOMPARE(ZRPluginManager::isSoftwareVersionMeetRequirements(minimum), meets);
    else
        QCOMPARE(ZRPluginManager::isVersionMeetRequirements(version, minimum), meets);
}

void TestPluginLaunch::releaseLeavesNoPluginProcess()
{
    const QString native = installFixture(Native);
    const QString silent = installFixture(Silent);
    const QString html = installFixture(Html);
    ZRPluginManager *manager = CatalogueFixture::freshManager(f.builtInRoot);
    QCOMPARE(manager->getThirdPartyPluginsData().size(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(native).isConnected, RegistrationWait);
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(html).isConnected, RegistrationWait);
    QTRY_COMPARE_WITH_TIMEOUT(notedPids(silent).size(), 1, 20000);
    const QList<qint64> pids = notedPids(native) + notedPids(silent);
    QPointer<ZRWebView> view(recordOf(html).view);
    QVERIFY(view);

    // No event loop turn after the release: the processes are gone (reaped) already.
    ZRPluginManager::release();
    for (qint64 pid : pids)
        QVERIFY2(!processExists(pid), qPrintable(QString::number(pid)));
    QVERIFY(!view);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A plugin and the helpers it started end together, at a restart and at
// the stop of every plugin, also when they ignore the request to end, and
// also when the plugin itself has ended (crashed) before.
void TestPluginLaunch::helpersEndWithTheirPlugin_data()
{
    QTest::addColumn<bool>("crashedBefore");
    QTest::addColumn<bool>("restart");
    QTest::newRow("running, restarted") << false << true;
    QTest::newRow("running, all stopped") << false << false;
    QTest::newRow("crashed, restarted") << true << true;
    QTest::newRow("crashed, all stopped") << true << false;
}

void TestPluginLaunch::helpersEndWithTheirPlugin()
{
    QFETCH(bool, crashedBefore);
    QFETCH(bool, restart);
    ZRPluginManager *manager = ZRPluginManager::instance();
    const QString folder = installFixture(Spawner);
    std::ignore = manager->loadPlugin(folder);
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(folder).isConnected, RegistrationWait);
    QTRY_COMPARE_WITH_TIMEOUT(notedHelpers(folder).size(), 1, 20000);
    const qint64 firstPlugin = notedPids(folder).value(0);
    const qint64 firstHelper = notedHelpers(folder).value(0);
    QVERIFY(processRuns(firstPlugin) && processRuns(firstHelper));
    // Should the application be killed, the plugin gets a signal it cannot ignore.
    QCOMPARE(lines(folder + QStringLiteral("/deathsignal.txt")),
             QStringList{QString::number(SIGKILL)});

    if (crashedBefore) {
        QCOMPARE(::kill(pid_t(firstPlugin), SIGSEGV), 0);
        QTRY_COMPARE_WITH_TIMEOUT(recordOf(folder).process->state(), QProcess::NotRunning, 20000);
        QVERIFY(processRuns(firstHelper));
    }
    if (!restart) {
        manager->stopAllPlugins();
        QVERIFY(!processRuns(firstPlugin));
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(firstHelper), 10000);
        return;
    }
    // A restart does not wait for the old program's end; it ends all the same.
    manager->restartPlugin(recordOf(folder).uuid);
    QTRY_VERIFY_WITH_TIMEOUT(!processRuns(firstPlugin), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!processRuns(firstHelper), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(notedHelpers(folder).size(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(folder).isConnected, RegistrationWait);

    const qint64 secondPlugin = notedPids(folder).value(1);
    const qint64 secondHelper = notedHelpers(folder).value(1);
    QVERIFY(processRuns(secondPlugin) && processRuns(secondHelper));
    manager->stopAllPlugins();
    QVERIFY(!processRuns(secondPlugin));
    QTRY_VERIFY_WITH_TIMEOUT(!processRuns(secondHelper), 10000);
}

// Run as root with the engine's sandbox on, the web engine would end the
// whole application: HTML plugins are not started, one line says why, and
// native plugins start as before.
void TestPluginLaunch::htmlPluginsWaitWhereTheEngineCannotStart()
{
    if (::geteuid() != 0)
        QSKIP("the web engine refuses to start only as root");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray disable = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const auto restore = qScopeGuard([&] {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", disable);
    });
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");

    const QString html = installFixture(Html);
    const QString native = installFixture(Native);
    LogCapture log;
    ZRPluginManager *manager = CatalogueFixture::freshManager(f.builtInRoot);
    QCOMPARE(manager->getThirdPartyPluginsData().size(), 2);
    std::ignore = manager->loadPlugin(html);
    QVERIFY(recordOf(html).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(native).isConnected, RegistrationWait);
    QCOMPARE(count(log.messages(QtCriticalMsg), QStringLiteral("does not run as root")), 1);
}

// A web page opens connection after connection from a sandboxed frame (its
// Origin "null", as local pages have) and keeps them open, until its peer's
// waiting slots are taken; plugins started meanwhile, native and HTML,
// register all the same.
void TestPluginLaunch::sandboxedFrameFloodLocksNoPluginOut()
{
    Timings::setForTesting(Timings::PluginRegister, 60000);
    const auto restore = qScopeGuard([] { Timings::setForTesting(Timings::PluginRegister, 5000); });
    const QString frame =
        QStringLiteral("<script>var open = 0;"
                       "function flood() { if (open >= 150) return; ++open;"
                       "  var s = new WebSocket('ws://127.0.0.1:%1');"
                       "  s.onclose = function () { --open; setTimeout(flood, 10); };"
                       "  setTimeout(flood, 1); }"
                       "flood();</script>")
            .arg(f.port);
    QString escaped = frame.toHtmlEscaped();
    std::unique_ptr<ZRWebView> flood(ZRWebEngine::instance()->createView(nullptr));
    flood->setHtml(QStringLiteral("<html><body><iframe sandbox=\"allow-scripts\" srcdoc=\"%1\">"
                                  "</iframe></body></html>")
                       .arg(escaped),
                   QUrl::fromLocalFile(TestEnv::homePath() + QStringLiteral("/flood.html")));
    // The engine paces a page's new connections; connections of the same
    // Origin from here fill the rest of the peer's waiting slots quickly.
    QTRY_VERIFY_WITH_TIMEOUT(f.server->unboundConnectionCount() >= 3, 60000);
    std::vector<std::unique_ptr<QWebSocket>> sameOrigin;
    for (int i = 0; i < 64; ++i) {
        sameOrigin.push_back(std::make_unique<QWebSocket>(QStringLiteral("null")));
        sameOrigin.back()->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(f.port)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(f.server->unboundConnectionCount() >= 64, 60000);

    ZRPluginManager *manager = ZRPluginManager::instance();
    const QString native = installFixture(Native);
    const QString html = installFixture(Html);
    std::ignore = manager->loadPlugin(native);
    std::ignore = manager->loadPlugin(html);
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(native).isConnected, RegistrationWait);
    QTRY_VERIFY_WITH_TIMEOUT(recordOf(html).isConnected, RegistrationWait);
    flood.reset();
    sameOrigin.clear();
    QTRY_COMPARE_WITH_TIMEOUT(f.server->unboundConnectionCount(), 0, 30000);
}

CORVALINTH_TEST_MAIN(TestPluginLaunch)
#include "tst_pluginlaunch.moc"
