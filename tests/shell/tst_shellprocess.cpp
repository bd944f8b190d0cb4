#include "hostilepng.h"
#include "testmain.h"
#include "../usbseam/padsimulatorprocess.h"
#include "x11windows.h"
#include "corvalinth/splashscreenlauncher.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

#include <tuple>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const char kTitle[] = "gorlax Pivot Reva";

QString program()
{
    return TestEnv::binaryDir() + "/bin/Corvalinth";
}

// The program with a HOME, data folders and temporary folder of its own (the
// guard's block and socket live in the temporary folder), on the X display.
class Application
{
public:
    Application(const QString &home, const QStringList &arguments = {},
                const QString &executable = program(),
                const QList<QPair<QString, QString>> &extraEnvironment = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("TMPDIR", home);
        env.insert("QT_QPA_PLATFORM", "xcb");
        for (const char *name : {"LC_ALL", "LANG", "LANGUAGE"})
            env.insert(name, "en_US.UTF-8");
        for (const auto &[name, value] : extraEnvironment)
            env.insert(name, value);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(executable, arguments);
    }
    ~Application()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000)) {
                process.kill();
                process.waitForFinished(10000);
            }
        }
    }
    int windowState() { return x11WindowState(process.processId(), kTitle); }
    QProcess process;
};

QString logsFolder(const QString &home)
{
    return home + "/.local/share/Vostrel/Corvalinth/logs";
}

QStringList logFiles(const QString &home)
{
    return QDir(logsFolder(home)).entryList(QDir::Files, QDir::Name);
}

QStringList logLines(const QString &home)
{
    const QStringList files = logFiles(home);
    if (files.isEmpty())
        return {};
    return QString::fromUtf8(TestEnv::readFile(logsFolder(home) + '/' + files.first()))
        .split("\r\n", Qt::SkipEmptyParts);
}

// A copy of the program in a bin folder of its own, beside a splash
// stand-in; the default one writes its arguments, folder and process id to
// "args.txt" and then waits.
bool bundleWithSplashStandIn(const QTemporaryDir &bundle,
                             const QByteArray &script = "#!/bin/sh\n"
                                                        "printf '%s\\n' \"$@\" > args.tmp\n"
                                                        "pwd >> args.tmp\n"
                                                        "echo $$ >> args.tmp\n"
                                                        "mv args.tmp args.txt\n"
                                                        "exec sleep 120\n")
{
    if (!QDir().mkpath(bundle.filePath("bin")) ||
        !QFile::copy(program(), bundle.filePath("bin/Corvalinth")))
        return false;
    const QString splash = bundle.filePath("bin/SplashScreen");
    return TestEnv::writeFile(splash, script) &&
           QFile::setPermissions(splash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// How many live processes (zombies waiting to be reaped have ended) have the
// text in their command line.
int processesRunning(const QString &text)
{
    int running = 0;
    const QStringList pids = QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs);
    for (const QString &pid : pids) {
        if (!TestEnv::readFile("/proc/" + pid + "/cmdline").contains(text.toUtf8()))
            continue;
        const QByteArray stat = TestEnv::readFile("/proc/" + pid + "/stat");
        const qsizetype close = stat.lastIndexOf(')');
        if (close > 0 && stat.size() > close + 2 && stat.at(close + 2) != 'Z' &&
            stat.at(close + 2) != 'X')
            ++running;
    }
    return running;
}

// The processes descending from pid, by their parents as they are now.
QList<qint64> descendantsOf(qint64 pid)
{
    QList<qint64> found;
    QList<qint64> parents{pid};
    while (!parents.isEmpty()) {
        const qint64 parent = parents.takeFirst();
        const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(parent))
                                      .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            const QByteArray children = TestEnv::readFile(
                QStringLiteral("/proc/%1/task/%2/children").arg(parent).arg(task));
            for (const QByteArray &child : children.split(' ')) {
                const qint64 id = child.trimmed().toLongLong();
                if (id > 0 && !found.contains(id)) {
                    found << id;
                    parents << id;
                }
            }
        }
    }
    return found;
}

// The ones of pids that still run (a zombie waiting to be reaped has ended).
QStringList stillRunning(const QList<qint64> &pids)
{
    QStringList running;
    for (qint64 pid : pids) {
        const QByteArray stat = TestEnv::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        if (close > 0 && stat.size() > close + 2 && stat.at(close + 2) != 'Z' &&
            stat.at(close + 2) != 'X')
            running << QStringLiteral("%1 %2").arg(pid).arg(
                QString::fromUtf8(TestEnv::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid))
                                      .replace('\0', ' ')
                                      .left(80)));
    }
    return running;
}

// The native fixture plugin installed in the data folder, as a user
// installs one; false when it could not be copied.
bool installNativePlugin(const QString &data)
{
    const QString plugin = data + "/plugins/com.tests.native.sdPlugin";
    const QString fixture =
        TestEnv::sourceDir() + "/tests/plugins/fixtures/com.tests.native.sdPlugin";
    if (!QDir().mkpath(plugin))
        return false;
    for (const char *file : {"manifest.json", "plugin.sh"}) {
        if (!QFile::copy(fixture + '/' + QLatin1String(file), plugin + '/' + QLatin1String(file)))
            return false;
    }
    return QFile::setPermissions(plugin + "/plugin.sh",
                                 QFile::permissions(plugin + "/plugin.sh") | QFile::ExeOwner);
}

// Every key of every scene a first start made bound to the native fixture
// plugin's action, with that one state; false when no scene was there.
bool bindEveryKeyToNativePlugin(const QString &data, const QJsonObject &state)
{
    const QDir profiles(data + "/profiles");
    const QStringList folders = profiles.entryList({"*.sdProfile"}, QDir::Dirs);
    int bound = 0;
    for (const QString &folder : folders) {
        const QString manifestPath = profiles.filePath(folder + "/manifest.json");
        QJsonObject manifest = QJsonDocument::fromJson(TestEnv::readFile(manifestPath)).object();
        QJsonObject actions;
        for (int column = 0; column < 5; ++column) {
            for (int row = 0; row < 3; ++row) {
                const QString id =
                    QStringLiteral("0000%1%2-test-key-%3").arg(column).arg(row).arg(++bound);
                actions.insert(QStringLiteral("%1,%2").arg(column).arg(row),
                               QJsonObject{{"ActionID", id},
                                           {"Name", "Native"},
                                           {"Settings", QJsonObject{}},
                                           {"State", 0},
                                           {"States", QJsonArray{state}},
                                           {"Controller", "Keypad"},
                                           {"UUID", "com.tests.native.action"}});
            }
        }
        manifest.insert("Actions", actions);
        if (!TestEnv::writeFile(manifestPath, QJsonDocument(manifest).toJson()))
            return false;
    }
    return !folders.isEmpty();
}

// The frames of that event a plugin test client recorded.
QList<QJsonObject> recordedFrames(const QString &record, const QString &event)
{
    QList<QJsonObject> frames;
    for (const QByteArray &line : TestEnv::readFile(record).split('\n')) {
        const QJsonObject frame = QJsonDocument::fromJson(line).object();
        if (frame.value("event").toString() == event)
            frames << frame;
    }
    return frames;
}

// The most memory the process has held so far (VmHWM), in kB; -1 when it
// cannot be read.
qint64 peakMemoryKb(qint64 pid)
{
    const QString status =
        QString::fromLatin1(TestEnv::readFile(QStringLiteral("/proc/%1/status").arg(pid)));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+) kB")).match(status);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// A first start against the pad simulator, which makes the model's scenes;
// true once it opened the pad (the start is ended again on return).
bool firstStartOpensThePad(const QString &home, QList<QPair<QString, QString>> environment,
                           PadSimulatorProcess &pad)
{
    environment.append({"CORVALINTH_PAD_SOCKET", pad.socketPath()});
    Application first(home, {}, program(), environment);
    return pad.waitForLine("Application opened the pad.", 60000);
}

} // namespace

// The program itself as a child process on the test session's X display.
class TestShellProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (scripts/test.sh runs the tests under Xvfb)");
    }

    // A first run on an empty HOME: the first three lines are kept although
    // the data location does not exist yet when they are logged.
    void firstRunLogFile()
    {
        QTemporaryDir home;
        Application app(home.path());
        QTRY_VERIFY_WITH_TIMEOUT(logLines(home.path()).size() >= 3, 30000);
        const QStringList files = logFiles(home.path());
        QCOMPARE(files.size(), 1);
        QVERIFY2(QRegularExpression(R"(^log-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.txt$)")
                     .match(files.first())
                     .hasMatch(),
                 qPrintable(files.first()));
        const QStringList lines = logLines(home.path());
        const QString time = QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] )");
        QVERIFY2(QRegularExpression(time + "Info: \"[^\"]+\"$").match(lines.at(0)).hasMatch(),
                 qPrintable(lines.at(0)));
        QVERIFY2(QRegularExpression(
                     time + "Info: " +
                     QRegularExpression::escape('"' + QSysInfo::kernelVersion() + '"') + "$")
                     .match(lines.at(1))
                     .hasMatch(),
                 qPrintable(lines.at(1)));
        QVERIFY2(QRegularExpression(time + "Info: \"English\"$").match(lines.at(2)).hasMatch(),
                 qPrintable(lines.at(2)));
    }

    void runInBackgroundThenSecondLaunch_data()
    {
        QTest::addColumn<int>("tmpDirLength"); // 0: the temporary folder is HOME
        QTest::newRow("usual temporary folder") << 0;
        // Too long for the guard's socket inside it to fit a socket address.
        QTest::newRow("temporary folder of 100 characters") << 100;
    }

    // "--RunInBackground" hides the window shortly after start-up; a second
    // launch ends with status 0 and brings the first one's window back.
    void runInBackgroundThenSecondLaunch()
    {
        QFETCH(int, tmpDirLength);
        QTemporaryDir home;
        QList<QPair<QString, QString>> environment;
        if (tmpDirLength > 0) {
            const QString tmpDir =
                home.filePath(QString(tmpDirLength - int(home.path().size()) - 1, 'd'));
            QCOMPARE(tmpDir.size(), tmpDirLength);
            QVERIFY(QDir().mkpath(tmpDir));
            environment.append({"TMPDIR", tmpDir});
        }
        Application first(home.path(), {"--RunInBackground"}, program(), environment);
        QVERIFY(first.process.waitForStarted(30000));
        {
            // The window is shown, then hidden (its native window is unmapped),
            // also without a tray on the desktop.
            X11WindowWatcher watcher(first.process.processId(), kTitle);
            QTRY_VERIFY_WITH_TIMEOUT(watcher.wasViewable(), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(watcher.state() != 1, 30000);
            QTest::qWait(300);
            QVERIFY(watcher.state() != 1);
        }
        QCOMPARE(first.process.state(), QProcess::Running);

        Application second(home.path(), {}, program(), environment);
        QVERIFY(second.process.waitForFinished(30000));
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(first.windowState(), 1, 30000);
        QCOMPARE(first.process.state(), QProcess::Running);
        // The second launch ended before writing a log of its own, saying in
        // one line what it did; the running one logged the request.
        QCOMPARE(logFiles(home.path()).size(), 1);
        QCOMPARE(
            QString::fromLocal8Bit(second.process.readAll()).split('\n').filter("running"),
            QStringList{"Already running: the running instance was asked to show its window."});
        QTRY_COMPARE_WITH_TIMEOUT(
            logLines(home.path()).filter("Info: Another start of the application asked").size(), 1,
            30000);
    }

    // A user without a pad: the pad simulator plugs a "Q3", the application
    // started with CORVALINTH_PAD_SOCKET opens it, shows the connection in its
    // title and draws the current profile's keys; a key typed into the
    // simulator runs its built-in action; an unplug shows that the pad is gone.
    void padSimulatorEndToEnd()
    {
        QTemporaryDir home;
        PadSimulatorProcess pad;
        QVERIFY(pad.start({"--model", "Q3"}));
        const QString journal = home.filePath("journal.jsonl");
        Application app(home.path(), {}, program(),
                        {{"CORVALINTH_PAD_SOCKET", pad.socketPath()},
                         {"CORVALINTH_PLATFORM", "record"},
                         {"CORVALINTH_PLATFORM_JOURNAL", journal}});
        QVERIFY(app.process.waitForStarted(30000));
        const std::string product = kTitle;
        QTRY_COMPARE_WITH_TIMEOUT(x11WindowTitle(app.process.processId()),
                                  product + " - Device is Connected", 60000);
        QVERIFY(pad.waitForLine("Application opened the pad.", 30000));
        // The start-up frames, then the key images of the profile and the refresh.
        QVERIFY(pad.waitForLine("<- DIS (wake the screen)", 30000));
        QVERIFY(pad.waitForLine("<- BAT (key image)", 30000));
        QVERIFY(pad.waitForLine("<- STP (refresh the display)", 30000));

        // Which default profile is current differs from run to run: the keys
        // are pressed one after another until one runs a built-in action.
        const auto actionsRun = [&journal] {
            static const QStringList actionCalls = {"openUrl", "postKey", "postAuxKey",
                                                    "postUnicodeUnit", "postMouseEvent"};
            int count = 0;
            const QList<QByteArray> lines = TestEnv::readFile(journal).split('\n');
            for (const QByteArray &line : lines) {
                const QString call =
                    QJsonDocument::fromJson(line).object().value("call").toString();
                count += actionCalls.contains(call) ? 1 : 0;
            }
            return count;
        };
        QCOMPARE(actionsRun(), 0);
        for (int key = 1; key <= 15 && actionsRun() == 0; ++key) {
            pad.command(QStringLiteral("press %1").arg(key));
            pad.command(QStringLiteral("release %1").arg(key));
            QVERIFY(pad.waitForLine(QStringLiteral("-> key %1, event 0").arg(key), 10000));
            std::ignore = QTest::qWaitFor([&] { return actionsRun() > 0; }, 1500);
        }
        QVERIFY(actionsRun() > 0);

        pad.command("unplug");
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(x11WindowTitle(app.process.processId())),
                                  QString::fromUtf8(kTitle) + " - Device Not Detected！", 30000);
        pad.command("plug Q3");
        QTRY_COMPARE_WITH_TIMEOUT(x11WindowTitle(app.process.processId()),
                                  product + " - Device is Connected", 30000);
    }

    // A key bound to a user plugin's action: the plugin, started by the
    // application as an installed plugin, receives keyDown for the key typed
    // into the simulator, with the pad's device id.
    void padKeyReachesPlugin()
    {
        QTemporaryDir home;
        const QString data = home.filePath(".local/share/Vostrel/Corvalinth");
        QVERIFY(installNativePlugin(data));
        const QString record = home.filePath("plugin-frames.jsonl");
        const QList<QPair<QString, QString>> environment = {
            {"CORVALINTH_PLATFORM", "record"},
            {"CORVALINTH_TESTCLIENT", TestEnv::binaryDir() + "/bin/corvalinth-plugintestclient"},
            {"CORVALINTH_TESTCLIENT_RECORD", record}};

        // A first start makes the model's scenes; they are then bound to the
        // plugin's action on every key.
        PadSimulatorProcess pad;
        QVERIFY(pad.start({"--model", "Q3"}));
        QVERIFY(firstStartOpensThePad(home.path(), environment, pad));
        QVERIFY(bindEveryKeyToNativePlugin(data, QJsonObject{}));

        QFile::remove(record);
        Application app(home.path(), {}, program(),
                        environment + QList<QPair<QString, QString>>{
                                          {"CORVALINTH_PAD_SOCKET", pad.socketPath()}});
        QVERIFY(app.process.waitForStarted(30000));
        QVERIFY(pad.waitForLine("Application opened the pad.", 60000));
        const auto framesOf = [&record](const QString &event) {
            return recordedFrames(record, event);
        };
        // The plugin is told that the pad connected once it has registered.
        QTRY_VERIFY_WITH_TIMEOUT(
            !framesOf("deviceDidConnect").isEmpty() || !framesOf("willAppear").isEmpty(), 60000);
        pad.command("click 11");
        QTRY_VERIFY_WITH_TIMEOUT(!framesOf("keyDown").isEmpty(), 30000);
        const QJsonObject keyDown = framesOf("keyDown").constFirst();
        QCOMPARE(keyDown.value("action").toString(), QStringLiteral("com.tests.native.action"));
        QVERIFY(!keyDown.value("context").toString().isEmpty());
        QVERIFY(!keyDown.value("device").toString().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!framesOf("keyUp").isEmpty(), 30000);
    }

    // A picture whose PNG, wrapped in an icon, declares 1.2 GB of text in 299
    // bytes, as a key's picture file or sent by a plugin's setImage: refused
    // with one log line, while the application starts, answers the pad's
    // keys and ends on SIGTERM as always, its memory nowhere near what the
    // picture declares.
    void iconWrappedPictureRefused_data()
    {
        QTest::addColumn<bool>("fromPlugin");
        QTest::newRow("key picture file") << false;
        QTest::newRow("plugin setImage") << true;
    }

    void iconWrappedPictureRefused()
    {
        QFETCH(bool, fromPlugin);
        QTemporaryDir home;
        const QString data = home.filePath(".local/share/Vostrel/Corvalinth");
        QVERIFY(installNativePlugin(data));
        const QString record = home.filePath("plugin-frames.jsonl");
        const QString script = home.filePath("plugin-script.jsonl");
        const QList<QPair<QString, QString>> environment = {
            {"CORVALINTH_PLATFORM", "record"},
            {"CORVALINTH_TESTCLIENT", TestEnv::binaryDir() + "/bin/corvalinth-plugintestclient"},
            {"CORVALINTH_TESTCLIENT_RECORD", record},
            {"CORVALINTH_TESTCLIENT_SCRIPT", script}};
        QVERIFY(TestEnv::writeFile(script, QByteArray()));
        PadSimulatorProcess pad;
        QVERIFY(pad.start({"--model", "Q3"}));
        QVERIFY(firstStartOpensThePad(home.path(), environment, pad));
        // What the pad sees from here on is the second start's.
        QVERIFY(pad.waitForLine("Application closed the pad.", 30000));

        const QByteArray icon = hostileIcon();
        QCOMPARE(icon.size(), 299);
        if (fromPlugin) {
            QVERIFY(bindEveryKeyToNativePlugin(data, QJsonObject{}));
            // The plugin's settings asked after the picture come back once the
            // application has handled the picture: its frames are handled in order.
            const QJsonObject setImage{
                {"event", "setImage"},
                {"context", "$CONTEXT"},
                {"payload", QJsonObject{{"image", "data:image/png;base64," +
                                                      QString::fromLatin1(icon.toBase64())}}}};
            const QJsonObject getSettings{{"event", "getSettings"}, {"context", "$CONTEXT"}};
            QByteArray lines = "{\"waitFor\": \"willAppear\", \"timeout\": 120000}\n";
            for (const QJsonObject &frame : {setImage, getSettings})
                lines +=
                    QJsonDocument(QJsonObject{{"send", frame}}).toJson(QJsonDocument::Compact) +
                    '\n';
            QVERIFY(TestEnv::writeFile(script, lines));
        } else {
            QVERIFY(bindEveryKeyToNativePlugin(data, QJsonObject{{"Image", "HOSTILE.ico"}}));
            const QStringList folders =
                QDir(data + "/profiles").entryList({"*.sdProfile"}, QDir::Dirs);
            for (const QString &folder : folders)
                QVERIFY(
                    TestEnv::writeFile(data + "/profiles/" + folder + "/Images/HOSTILE.ico", icon));
        }
        QDir(data + "/logs").removeRecursively();
        QFile::remove(record);

        Application app(home.path(), {}, program(),
                        environment + QList<QPair<QString, QString>>{
                                          {"CORVALINTH_PAD_SOCKET", pad.socketPath()}});
        QVERIFY(app.process.waitForStarted(30000));
        const qint64 pid = app.process.processId();
        QVERIFY(pad.waitForLine("Application opened the pad.", 60000));
        // The keys are drawn (with the picture file) and the picture the
        // plugin sent is handled; a press still reaches the plugin.
        QVERIFY(pad.waitForLine("<- BAT (key image)", 60000));
        QVERIFY(pad.waitForLine("<- STP (refresh the display)", 60000));
        if (fromPlugin)
            QTRY_VERIFY_WITH_TIMEOUT(!recordedFrames(record, "didReceiveSettings").isEmpty(),
                                     60000);
        // A press before the plugin registered reaches nobody: the press comes
        // once its keys appeared to it.
        QTRY_VERIFY_WITH_TIMEOUT(!recordedFrames(record, "willAppear").isEmpty(), 60000);
        const qint64 peak = peakMemoryKb(pid);
        QVERIFY(peak > 0);
        QVERIFY2(peak < 512 * 1024, qPrintable(QStringLiteral("peak memory %1 kB").arg(peak)));
        pad.command("click 11");
        QTRY_VERIFY_WITH_TIMEOUT(!recordedFrames(record, "keyDown").isEmpty(), 60000);

        const auto refusals = [&home] {
            return logLines(home.path())
                .filter(QStringLiteral(
                    "the PNG of its icon entry 1: its tEXt chunk declares 1224736805 "
                    "bytes"));
        };
        QTRY_COMPARE_WITH_TIMEOUT(refusals().size(), 1, 30000);
        QCOMPARE(logLines(home.path()).filter(QStringLiteral("libpng")), QStringList());
        QVERIFY(peakMemoryKb(pid) < 512 * 1024);
        app.process.terminate();
        QVERIFY(app.process.waitForFinished(30000));
    }

    // The application killed outright (SIGKILL) leaves nothing of its
    // plugins behind: not a native plugin's helpers, not the web engine's
    // processes, also when a plugin started after the web engine. Started
    // with the usual desktop soft limit of open files, it raises it.
    void killedApplicationLeavesNoPluginProcess()
    {
        QTemporaryDir home;
        const QString plugins = home.filePath(".local/share/Vostrel/Corvalinth/plugins");
        const QString fixtures = TestEnv::sourceDir() + "/tests/plugins/fixtures/";
        // The HTML plugin's folder is the older one: it starts first.
        for (const char *name : {"com.tests.html.sdPlugin", "com.tests.spawner.sdPlugin"}) {
            const QString folder = plugins + '/' + QLatin1String(name);
            QVERIFY(QDir().mkpath(folder));
            for (const QString &file : QDir(fixtures + QLatin1String(name)).entryList(QDir::Files))
                QVERIFY(
                    QFile::copy(fixtures + QLatin1String(name) + '/' + file, folder + '/' + file));
            QTest::qWait(1100);
        }
        const QString spawner = plugins + "/com.tests.spawner.sdPlugin";
        QVERIFY(QFile::setPermissions(
            spawner + "/plugin.sh", QFile::permissions(spawner + "/plugin.sh") | QFile::ExeOwner));

        struct rlimit saved = {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        struct rlimit desktop = saved;
        desktop.rlim_cur = qMin<rlim_t>(1024, saved.rlim_max);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &desktop), 0);
        Application app(
            home.path(), {}, program(),
            {{"CORVALINTH_PLATFORM", "record"},
             {"CORVALINTH_TESTCLIENT", TestEnv::binaryDir() + "/bin/corvalinth-plugintestclient"}});
        ::setrlimit(RLIMIT_NOFILE, &saved);
        QVERIFY(app.process.waitForStarted(30000));
        const qint64 pid = app.process.processId();

        // The helper runs, and so does the web engine.
        QTRY_VERIFY_WITH_TIMEOUT(!TestEnv::readFile(spawner + "/helpers.txt").isEmpty(), 60000);
        const auto engineProcesses = [pid] {
            int count = 0;
            for (qint64 child : descendantsOf(pid))
                count += TestEnv::readFile(QStringLiteral("/proc/%1/cmdline").arg(child))
                             .contains("QtWebEngineProcess");
            return count;
        };
        QTRY_VERIFY_WITH_TIMEOUT(engineProcesses() > 0, 60000);
        QTest::qWait(1000);
        const QByteArray limits = TestEnv::readFile(QStringLiteral("/proc/%1/limits").arg(pid));
        const QRegularExpression openFiles(QStringLiteral("Max open files\\s+(\\d+)\\s+(\\d+)"));
        const QRegularExpressionMatch limit = openFiles.match(QString::fromUtf8(limits));
        QVERIFY(limit.hasMatch());
        QCOMPARE(limit.captured(1), limit.captured(2));

        // Every helper a start of the plugin noted (a busy machine may see the
        // plugin restarted), the newest among the application's descendants.
        const auto helpers = [&spawner] {
            QList<qint64> found;
            for (const QByteArray &line : TestEnv::readFile(spawner + "/helpers.txt").split('\n')) {
                if (line.trimmed().toLongLong() > 0)
                    found << line.trimmed().toLongLong();
            }
            return found;
        };
        // The file may be read while a restarted plugin writes it anew.
        const auto newestHelperRuns = [&helpers, pid](QList<qint64> *descendants) {
            const QList<qint64> noted = helpers();
            return !noted.isEmpty() &&
                   (*descendants = descendantsOf(pid)).contains(noted.constLast());
        };
        QList<qint64> descendants;
        QTRY_VERIFY_WITH_TIMEOUT(newestHelperRuns(&descendants), 60000);
        for (qint64 helper : helpers()) {
            if (!descendants.contains(helper))
                descendants << helper;
        }
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QVERIFY(app.process.waitForFinished(30000));
        QTRY_COMPARE_WITH_TIMEOUT(stillRunning(descendants), QStringList(), 30000);
    }

    // A pad of the catalogue that this edition does not serve is named in
    // one log line, with the edition that serves it, and the window's title
    // says the same.
    void padOfAnotherEditionIsNamed()
    {
        QTemporaryDir home;
        PadSimulatorProcess pad;
        QVERIFY(pad.start({"--model", "Corvalinth[K19]"}));
        Application app(
            home.path(), {}, program(),
            {{"CORVALINTH_PAD_SOCKET", pad.socketPath()}, {"CORVALINTH_PLATFORM", "record"}});
        QVERIFY(app.process.waitForStarted(30000));
        const auto notices = [&home] {
            return logLines(home.path()).filter(QStringLiteral("Corvalinth[K19], USB 5548:6668"));
        };
        QTRY_COMPARE_WITH_TIMEOUT(notices().size(), 1, 60000);
        const QString notice = notices().constFirst();
        QVERIFY2(notice.contains(QStringLiteral("Warning: The pad plugged in")),
                 qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral("this edition (gorlax_Pivot_Reva)")),
                 qPrintable(notice));
        QVERIFY2(
            notice.contains(QStringLiteral("CORVALINTH_EDITION=CORVALINTH bash scripts/run.sh")),
            qPrintable(notice));
        // No pad was connected: the title names the pad and the edition to run.
        const QString shown =
            QString::fromUtf8(kTitle) +
            " - The pad plugged in (Corvalinth[K19], USB 5548:6668) is served by the edition "
            "CORVALINTH, not by this one (gorlax_Pivot_Reva): run it with "
            "\"CORVALINTH_EDITION=CORVALINTH bash scripts/run.sh\".";
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(x11WindowTitle(app.process.processId())),
                                  shown, 30000);

        // Unplugged, the title no longer names it; a second plug is named again;
        // a served pad is not named at all.
        pad.command("unplug");
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(x11WindowTitle(app.process.processId())),
                                  QString::fromUtf8(kTitle) + " - Device Not Detected！", 30000);
        pad.command("plug Corvalinth[K19]");
        QTRY_COMPARE_WITH_TIMEOUT(notices().size(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(x11WindowTitle(app.process.processId())),
                                  shown, 30000);
        pad.command("plug Q3");
        QTRY_COMPARE_WITH_TIMEOUT(x11WindowTitle(app.process.processId()),
                                  std::string(kTitle) + " - Device is Connected", 60000);
        QCOMPARE(logLines(home.path()).filter(QStringLiteral("The pad plugged in")).size(), 2);
    }

    // The program says where its log file is, in the terminal and in the log.
    void tellsWhereItsLogIs()
    {
        QTemporaryDir home;
        Application app(home.path());
        QVERIFY(app.process.waitForStarted(30000));
        QByteArray output;
        const QRegularExpression line(QStringLiteral("Log file: (\\S+)\n"));
        QRegularExpressionMatch match;
        QTRY_VERIFY_WITH_TIMEOUT((output += app.process.readAll(),
                                  match = line.match(QString::fromLocal8Bit(output)),
                                  match.hasMatch()),
                                 30000);
        const QString path = match.captured(1);
        QVERIFY2(path.startsWith(logsFolder(home.path()) + "/log-"), qPrintable(path));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            logLines(home.path()).filter(QStringLiteral("Info: Log file: ") + path).size() == 1,
            30000);
    }

    // Started without arguments, the window stays.
    void plainStartKeepsWindow()
    {
        QTemporaryDir home;
        Application app(home.path());
        QTRY_COMPARE_WITH_TIMEOUT(app.windowState(), 1, 30000);
        QTest::qWait(800);
        QCOMPARE(app.windowState(), 1);
    }

    void quitDuringStart_data()
    {
        QTest::addColumn<bool>("waitForWindow");
        QTest::addColumn<int>("signal");
        // The log file is named right after the application object exists,
        // while the window is still being built.
        QTest::newRow("while the window is built") << false << int(SIGTERM);
        QTest::newRow("window shown") << true << int(SIGTERM);
        // Ctrl+C in its terminal, and the terminal closed.
        QTest::newRow("interrupt") << true << int(SIGINT);
        QTest::newRow("hang-up") << true << int(SIGHUP);
    }

    // The system's request to end, soon after a start, ends it cleanly: the
    // shut-down runs and no thread is left running behind the application
    // object.
    void quitDuringStart()
    {
        QFETCH(bool, waitForWindow);
        QFETCH(int, signal);
        QTemporaryDir home;
        Application app(home.path());
        if (waitForWindow)
            QTRY_COMPARE_WITH_TIMEOUT(app.windowState(), 1, 30000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(!logFiles(home.path()).isEmpty(), 30000);
        QCOMPARE(::kill(pid_t(app.process.processId()), signal), 0);
        QVERIFY(app.process.waitForFinished(30000));
        const QString output = QString::fromUtf8(app.process.readAll());
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process.exitCode(), 0);
        QVERIFY2(!output.contains("QThread"), qPrintable(output));
    }

    // Ctrl+C in the terminal of scripts/run.sh without a display: the
    // interrupt reaches the script's whole process group, and the application
    // still shuts down with its display (the pad is told to disconnect and
    // cleared) before its Xvfb ends. The script runs from a copy of the tree
    // with stand-ins for installing and building.
    void ctrlCUnderRunScriptReleasesPad()
    {
        if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
            QSKIP("needs xvfb-run");
        QTemporaryDir home;
        QTemporaryDir tree;
        QVERIFY(QDir().mkpath(tree.filePath("scripts")) &&
                QDir().mkpath(tree.filePath("build/bin")));
        QVERIFY(
            QFile::copy(TestEnv::sourceDir() + "/scripts/run.sh", tree.filePath("scripts/run.sh")));
        for (const char *standIn : {"install-deps.sh", "install-udev-rules.sh", "build.sh"}) {
            const QString path = tree.filePath("scripts/") + standIn;
            QVERIFY(TestEnv::writeFile(path, "#!/bin/sh\nexit 0\n"));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
        }
        QVERIFY(QFile::link(program(), tree.filePath("build/bin/Corvalinth")));

        PadSimulatorProcess pad;
        QVERIFY(pad.start({"--model", "Q3"}));
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        env.insert("XDG_CACHE_HOME", home.path() + "/.cache");
        env.insert("TMPDIR", home.path());
        env.insert("CORVALINTH_PAD_SOCKET", pad.socketPath());
        env.insert("CORVALINTH_PLATFORM", "record");
        script.setProcessEnvironment(env);
        script.setProcessChannelMode(QProcess::MergedChannels);
        // A process group of its own, as a terminal's foreground job has.
        script.setChildProcessModifier([] { ::setpgid(0, 0); });
        script.start(QStandardPaths::findExecutable("bash"), {tree.filePath("scripts/run.sh")});
        QVERIFY(script.waitForStarted(30000));
        QVERIFY2(pad.waitForLine("Application opened the pad.", 60000),
                 script.readAll().constData());
        QVERIFY(pad.waitForLine("<- STP (refresh the display)", 60000));
        QVERIFY(processesRunning(home.path()) > 0); // Xvfb, its auth file in TMPDIR

        QCOMPARE(::kill(-script.processId(), SIGINT), 0);
        QVERIFY(script.waitForFinished(30000));
        const QString output = QString::fromUtf8(script.readAll());
        QVERIFY2(pad.waitForLine("<- CLE (disconnect)", 10000), qPrintable(output));
        QVERIFY(pad.waitForLine("Application disconnected.", 10000));
        QVERIFY2(!output.contains("X11 connection"), qPrintable(output));
        QCOMPARE(script.exitStatus(), QProcess::NormalExit);
        QVERIFY2(script.exitCode() == 0, qPrintable(output));
        QTRY_COMPARE_WITH_TIMEOUT(processesRunning(home.path()), 0, 10000);
    }

    // The splash program beside the executable gets the six arguments in its
    // folder and is ended once the main window exists.
    void splashProgram()
    {
        QTemporaryDir bundle;
        QVERIFY(bundleWithSplashStandIn(bundle));
        const QString executable = bundle.filePath("bin/Corvalinth");
        QTemporaryDir home;
        Application app(home.path(), {}, executable);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(bundle.filePath("bin/args.txt")), 60000);
        const QStringList lines =
            QString::fromUtf8(TestEnv::readFile(bundle.filePath("bin/args.txt"))).split('\n');
        QCOMPARE(lines.size(), 9); // six arguments, folder, process id, end of text
        QCOMPARE(lines.mid(0, 6), QStringList({"../Resources/CoreConfiguration/splash.gif", "0",
                                               kTitle, "Version: 2.9.176.112", "Loading", ""}));
        QCOMPARE(QFileInfo(lines.at(6)).canonicalFilePath(),
                 QFileInfo(bundle.filePath("bin")).canonicalFilePath());
        const QString procFolder = "/proc/" + lines.at(7);
        QTRY_COMPARE_WITH_TIMEOUT(app.windowState(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(procFolder), 30000);
    }

    // Killed during its start, the application takes the splash program with it.
    void splashEndsWithTheApplication()
    {
        QTemporaryDir bundle;
        QVERIFY(bundleWithSplashStandIn(bundle, "#!/bin/sh\nwhile :; do sleep 1; done\n"));
        const QString splash = bundle.filePath("bin/SplashScreen");
        QTemporaryDir home;
        Application app(home.path(), {}, bundle.filePath("bin/Corvalinth"),
                        {{"CORVALINTH_CRASH_AT", "splash-started"}});
        QVERIFY(app.process.waitForFinished(60000));
        QCOMPARE(app.process.exitStatus(), QProcess::CrashExit);
        QTRY_COMPARE_WITH_TIMEOUT(processesRunning(splash), 0, 10000);
    }

    void splashArguments_data()
    {
        QTest::addColumn<QString>("edition"); // an edition code, or a JSON file's edition id
        QTest::addColumn<QStringList>("arguments");
        const QString image = "../Resources/CoreConfiguration/splash.gif";
        QTest::newRow("gorlax") << "gorlax_Pivot_Reva"
                                << QStringList{image,     "0", kTitle, "Version: 2.9.176.112",
                                               "Loading", ""};
        QTest::newRow("Dromvale edition")
            << "Quintaveld_Streaming_Reva" << QStringList{image, "1", "", "", "QUINTAVELD", ""};
        QTest::newRow("other letter case")
            << "file:dromvale-Test"
            << QStringList{"splash.png", "1", "Test Name", "Version: 2.9.176.112", "Hi", ""};
    }

    void splashArguments()
    {
        QFETCH(QString, edition);
        QTemporaryDir folder;
        if (edition.startsWith("file:")) {
            const QString id = edition.mid(5);
            const QString file = folder.filePath("edition.json");
            QVERIFY(TestEnv::writeFile(
                file, QStringLiteral("{\"SoftwareUUID\": \"%1\", \"Software\": {\"%1\": {"
                                     "\"SoftwareName\": \"Test Name\", "
                                     "\"SplashImage_Mac\": \"splash.png\", "
                                     "\"SplashDrawTextEnableFlags\": true, "
                                     "\"SplashCentreText\": \"Hi\"}}}")
                          .arg(id)
                          .toUtf8()));
            ZRCoreConfiguration::setConfigurationFileForTesting(file);
        } else {
            ZRCoreConfiguration::setEditionCodeForTesting(edition);
        }
        const QStringList arguments = SplashScreenLauncher::arguments();
        ZRCoreConfiguration::setEditionCodeForTesting(QString());
        ZRCoreConfiguration::setConfigurationFileForTesting(QString());
        QTEST(arguments, "arguments");
    }
};

CORVALINTH_TEST_MAIN(TestShellProcess)
#include "tst_shellprocess.moc"
