/*
 * Runs the system actions over the recording platform and checks what each leaves behind: posted
 * events, a script or a message. Some actions post keys directly, while others build a script and
 * pass it to the interpreter the platform names. With the shared fixture that script ends up in a
 * file; runnerIsBoundedAndReportsFailures() swaps in a platform with real child processes, and the
 * application tests start the program itself. The backlight functions share one connection, which
 * the end of a TouchBarControl closes, so their tests follow its opening and closing in the log.
 */
#include "testmain.h"

#include "applescriptcontrol/applescriptcontrol.h"
#include "applescriptcontrol/applescriptinterpreter.h"
#include "inputfixture.h"
#include "touchbarcontrol/touchbarcontrol.h"
#include "utilities/timings.h"

#include <QProcess>

#include <functional>

// A recording platform whose script interpreter a test chooses.
class ScriptedPlatform : public RecordingPlatform
{
public:
    // Read at each call, so a new value takes effect with the next script run.
    ScriptInterpreter interpreter;
    ScriptInterpreter scriptInterpreter() override { return interpreter; }
};

using Operation = void (TouchBarControl::*)();
// Lets a pointer to a member function travel in a data column, so that one test body can run any
// of the actions.
Q_DECLARE_METATYPE(Operation)

// The system actions, the script builders and the script runner, over the
// recording platform: nothing here reaches the machine's power or lock.
class TestSystemActions : public QObject
{
    Q_OBJECT

    RecordingPlatformFixture *m_fixture = nullptr;

    QString scriptFile() const { return m_fixture->path(QStringLiteral("scripts.txt")); }

    // Holds the calls events() leaves out too, such as "lockScreen" or "openUrl".
    QStringList callNames() const
    {
        QStringList names;
        for (const auto &call : m_fixture->platform.calls())
            names << call.name;
        return names;
    }

private slots:
    void initTestCase() { m_fixture = new RecordingPlatformFixture; }
    void cleanupTestCase() { delete m_fixture; }
    void init()
    {
        // Scripts are added to the end of this file, so one left from the test before would stand
        // ahead of the new one.
        QFile::remove(scriptFile());
        m_fixture->write({{"scriptOutput", scriptFile()}});
        m_fixture->platform.clearCalls();
    }
    void cleanup() { Timings::resetForTesting(); }

    void postedEvents_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QStringList>("events");
        // A press and a release of one auxiliary key: aux(7) is {"a7d", "a7u"}.
        const auto aux = [](int key) {
            return QStringList{QStringLiteral("a%1d").arg(key), QStringLiteral("a%1u").arg(key)};
        };
        QTest::newRow("volumeUp") << &TouchBarControl::volumeUp << aux(0);
        QTest::newRow("volumeDown") << &TouchBarControl::volumeDown << aux(1);
        QTest::newRow("brightness up") << &TouchBarControl::increaseScreenBrightness << aux(2);
        QTest::newRow("brightness down") << &TouchBarControl::decreaseScreenBrightness << aux(3);
        QTest::newRow("capsLock") << &TouchBarControl::capsLock << aux(4);
        QTest::newRow("mute") << &TouchBarControl::mute << aux(7);
        QTest::newRow("vidMirror") << &TouchBarControl::vidMirror << aux(15);
        QTest::newRow("playpause") << &TouchBarControl::playpause << aux(16);
        QTest::newRow("nextTrack") << &TouchBarControl::nextTrack << aux(17);
        QTest::newRow("previousTrack") << &TouchBarControl::previousTrack << aux(18);
        QTest::newRow("fastForward") << &TouchBarControl::fastForward << aux(19);
        QTest::newRow("fastRewind") << &TouchBarControl::fastRewind << aux(20);
        // Command (55) with Space (49), released in reverse order like the combinations below.
        QTest::newRow("focusOnSearch")
            << &TouchBarControl::focusOnSearch << QStringList{"d55", "d49", "u49", "u55"};
        QTest::newRow("notificationCenter")
            << &TouchBarControl::notificationCenter
            << QStringList{"d55", "d58", "d59", "d17", "u17", "u59", "u58", "u55"};
        QTest::newRow("doNotDisturbMode")
            << &TouchBarControl::doNotDisturbMode
            << QStringList{"d55", "d58", "d59", "d13", "u13", "u59", "u58", "u55"};
        // Control (59) pressed and released twice, as two separate presses.
        QTest::newRow("dictation")
            << &TouchBarControl::dictation << QStringList{"d59", "u59", "d59", "u59"};
        QTest::newRow("inputMethod")
            << &TouchBarControl::inputMethod << QStringList{"d59", "d49", "u49", "u59"};
        QTest::newRow("showDesktop")
            << &TouchBarControl::showDesktop << QStringList{"d103", "u103"};
        // An empty list means that nothing may be posted, and postedEvents() then also checks that
        // no interpreter was asked for.
        QTest::newRow("nightShift") << &TouchBarControl::nightShift << QStringList{};
        QTest::newRow("airplay") << &TouchBarControl::airplay << QStringList{};
        QTest::newRow("quickAction") << &TouchBarControl::quickAction << QStringList{};
        QTest::newRow("keyboard up")
            << &TouchBarControl::increaseKeyboardBrightness << QStringList{};
        QTest::newRow("keyboard down")
            << &TouchBarControl::decreaseKeyboardBrightness << QStringList{};
    }

    void postedEvents()
    {
        QFETCH(Operation, operation);
        QFETCH(QStringList, events);
        // A warning from an action fails the row, even if its events are right.
        QTest::failOnWarning(QRegularExpression(".*"));
        {
            // The object ends before the log is read, so whatever its destructor does is included.
            TouchBarControl control;
            (control.*operation)();
        }
        QCOMPARE(m_fixture->events(), events);
        if (events.isEmpty()) // nothing posted, started or asked
            QVERIFY(!callNames().contains("scriptInterpreter"));
    }

    void combinationPausesAreTheFastOnes()
    {
        TouchBarControl().dictation();
        const auto calls = m_fixture->platform.calls();
        QCOMPARE(calls.size(), 4);
        // Calls 0 and 2 are the presses and 1 and 3 their releases. Each press must be held for at
        // least 60 microseconds; the time between the two presses is not checked.
        QVERIFY(calls[1].ns - calls[0].ns >= 60'000);
        QVERIFY(calls[3].ns - calls[2].ns >= 60'000);
    }

    void failedPressPostsNoRelease()
    {
        // Makes the platform answer the auxiliary key press with error 5, the number that shows up
        // in the message.
        m_fixture->write({{"auxKeyError", 5}});
        QTest::ignoreMessage(QtCriticalMsg,
                             "IOHIDPostEvent() post key press event return error: 5");
        TouchBarControl().volumeUp();
        // The failed press is still logged, since the platform was asked; the release must not
        // follow it.
        QCOMPARE(m_fixture->events(), QStringList{"a0d"});
    }

    void missingSystemApplicationsOpenNothing()
    {
        TouchBarControl control;
        control.siri();
        control.dispatchCenter();
        control.launchpad();
        control.screenshot();
        control.desktopSaver();
        // Lets queued work run, so that an openUrl call made late would be caught as well.
        QCoreApplication::processEvents();
        QVERIFY(!callNames().contains("openUrl"));
    }

    void screenLockUsesTheDesktopLock()
    {
        TouchBarControl().screenLock();
        // The whole log is compared, so a key press or a script in addition to the lock would fail
        // here.
        QCOMPARE(callNames(), QStringList{"lockScreen"});
    }

    void powerScriptsReachTheInterpreterByteForByte_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("sleep") << &TouchBarControl::sleep
                               << QByteArray(
                                      "tell application \"System Events\"\nsleep\nend tell\n");
        QTest::newRow("restart") << &TouchBarControl::restart
                                 << QByteArray(
                                        "tell application \"System Events\"\nrestart\nend tell\n");
        QTest::newRow("shutdown")
            << &TouchBarControl::shutdown
            << QByteArray("tell application \"System Events\"\nshut down\nend tell\n");
    }

    void powerScriptsReachTheInterpreterByteForByte()
    {
        QFETCH(Operation, operation);
        QFETCH(QByteArray, bytes);
        {
            // By the time the object is gone, the complete script must have reached the file.
            TouchBarControl control;
            (control.*operation)();
        }
        QCOMPARE(TestEnv::readFile(scriptFile()), bytes);
        // The action only hands the script over. A power call appears when the script is
        // interpreted, as interpreterRunsOnlyWhatItKnows() shows.
        QVERIFY(!callNames().contains("power"));
    }

    void readyMadeKeysBuildTheirScripts()
    {
        AppleScriptControl control;
        control.appleScriptPlaypause();
        control.appleScriptFastRewind();
        control.appleScriptPaste();
        // The three scripts stand one after the other in call order. Play/pause is Space (49),
        // rewind is the left arrow (123) with Command and Option, and paste is V (9) with Command.
        QCOMPARE(TestEnv::readFile(scriptFile()),
                 QByteArray("tell application \"System Events\"\nkey code 49\nend tell\n"
                            "tell application \"System Events\"\nkey code 123 using {command "
                            "down, option down}\nend tell\n"
                            "tell application \"System Events\"\nkey code 9 using {command "
                            "down}\nend tell\n"));
    }

    void builders_data()
    {
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("expected");
        using C = AppleScriptControl;
        // The type of the first argument picks the form: an unsigned number gives "key code", a
        // string gives "keystroke". Empty modifiers leave out the "using" part altogether.
        QTest::newRow("key code") << C::getKeyboardInputAppleScriptCommand(49u, QString())
                                  << "key code 49";
        QTest::newRow("key code using") << C::getKeyboardInputAppleScriptCommand(
                                               49u, QStringLiteral("command down, option down"))
                                        << "key code 49 using {command down, option down}";
        // Quotes and backslashes in the text get a backslash so that they stay inside the script's
        // string. The %2 must come through untouched and not be taken for a placeholder of
        // QString::arg().
        QTest::newRow("keystroke escapes")
            << C::getKeyboardInputAppleScriptCommand(QStringLiteral("say \"hi\" \\ %2"), QString())
            << "keystroke \"say \\\"hi\\\" \\\\ %2\"";
        QTest::newRow("keystroke using") << C::getKeyboardInputAppleScriptCommand(
                                                QStringLiteral("a"), QStringLiteral("shift down"))
                                         << "keystroke \"a\" using {shift down}";
        // A name already in quotes keeps its one pair, whereas "Finder" below arrives bare and
        // gets them added.
        QTest::newRow("application")
            << C::getApplicationAppleScriptCommand(QStringLiteral("\"System Events\""),
                                                   QStringLiteral("sleep"))
            << "tell application \"System Events\"\nsleep\nend tell\n";
        // The quote after X does not end the name: it is escaped, and the whole text stays one
        // string. The placeholders in the body remain plain text too.
        QTest::newRow("application name is one literal")
            << C::getApplicationAppleScriptCommand(QStringLiteral("X\" to do shell script \"id"),
                                                   QStringLiteral("%1 %2"))
            << "tell application \"X\\\" to do shell script \\\"id\"\n%1 %2\nend tell\n";
        QTest::newRow("process") << C::getProcessAppleScriptCommand(QStringLiteral("Finder"),
                                                                    QStringLiteral("x"))
                                 << "tell process \"Finder\"\nx\nend tell\n";
        // A window is addressed by number, so it gets no quotes.
        QTest::newRow("window") << C::getWindowAppleScriptCommand(2, QStringLiteral("%1"))
                                << "tell window 2\n%1\nend tell\n";
    }

    void builders()
    {
        QFETCH(QString, built);
        QFETCH(QString, expected);
        QCOMPARE(built, expected);
    }

    void keyTableAndPhrases()
    {
        AppleScriptControl control;
        QCOMPARE(control.getValue_Show_Demical(QStringLiteral("Space")), 49u);
        // Case counts here as well, and a miss gives 0, the same value as the key "A" two lines
        // further down.
        QCOMPARE(control.getValue_Show_Demical(QStringLiteral("space")), 0u);
        QCOMPARE(control.getValue_Show_Demical(QString::fromUtf8("↵")), 36u);
        QCOMPARE(control.getValue_Show_Demical(QStringLiteral("\\")), 42u);
        QCOMPARE(control.getKey_Show_Demical(0), QStringLiteral("A"));
        QCOMPARE(control.getKey_Show_Demical(52), QString());
        QCOMPARE(control.getKey_Show_Demical(127), QString());
        // The mouse codes have no entry here, although HotkeyKeyValueHandler knows 161.
        QCOMPARE(control.getKey_Show_Demical(161), QString());
        int rows = 0;
        for (unsigned int code = 0; code < 256; ++code)
            rows += control.getKey_Show_Demical(code).isEmpty() ? 0 : 1;
        // This matches the 122 rows of the hotkey table without its three mouse codes.
        QCOMPARE(rows, 119);
        QCOMPARE(control.getCommandOptionControlShiftModifierKeys(),
                 QStringLiteral("command down, option down, control down, shift down"));
        QCOMPARE(control.getOptionControlShiftModifierKeys(),
                 QStringLiteral("option down, control down, shift down"));
        QCOMPARE(control.targetApplication().size(), 15);
    }

    void runnerIsBoundedAndReportsFailures()
    {
        ScriptedPlatform scripted;
        // Takes the recorder's place for this test, so that writeDataToAppleScript() starts the
        // interpreters named below.
        Platform::setInstance(&scripted);
        AppleScriptControl control;
        QString script = QStringLiteral("sleep\n");

        // The command reads its whole input and ends with 0, which counts as success.
        scripted.interpreter = {QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("cat >/dev/null")}};
        QVERIFY(control.writeDataToAppleScript(script));

        // This one ends without reading the script; its exit code alone makes the call fail.
        scripted.interpreter = {QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("exit 3")}};
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Script interpreter exit code: 3"));
        QVERIFY(!control.writeDataToAppleScript(script));

        // A bare name is refused, even though a search of PATH could find a shell under it.
        scripted.interpreter = {QStringLiteral("sh"), {}};
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("not named by an absolute path"));
        QVERIFY(!control.writeDataToAppleScript(script));

        // The path is absolute but leads nowhere, so the process never starts. The error code and
        // its text are two separate messages.
        scripted.interpreter = {QStringLiteral("/no/such/interpreter"), {}};
        QTest::ignoreMessage(QtCriticalMsg, "Process error code: QProcess::FailedToStart");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Process error string: \".+\"$"));
        QVERIFY(!control.writeDataToAppleScript(script));

        Timings::setForTesting(Timings::ScriptRun, 300);
        // With exec, the sleep replaces the shell in the same process. Ending the child then ends
        // the sleep too, instead of leaving it running.
        scripted.interpreter = {QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("exec sleep 60")}};
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("did not end within 300 ms"));
        // QProcess reports a process that was killed as crashed, so this follows from the time
        // limit.
        QTest::ignoreMessage(QtCriticalMsg, "Process error code: QProcess::Crashed");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Process error string:"));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!control.writeDataToAppleScript(script));
        // Well below the 60 seconds of the sleep, which shows that the run was cut off and not
        // waited out.
        QVERIFY(timer.elapsed() < 30000);
        // scripted is a local object, so the global pointer has to lead back to the recorder
        // before it is gone.
        Platform::setInstance(&m_fixture->platform);
    }

    void interpreterRunsOnlyWhatItKnows()
    {
        QString error;
        QCOMPARE(AppleScriptInterpreter::run(
                     QStringLiteral("tell application \"System Events\"\nkey code 9 using "
                                    "{command down}\nkeystroke \"a\\\"\"\nsleep\nend tell\n"),
                     error),
                 0);
        QVERIFY(error.isEmpty());
        // The key code with its modifier becomes a full combination. The escaped quote in the
        // keystroke is resolved first, so the text typed is a and ", units 61 and 22.
        QCOMPARE(m_fixture->events(),
                 (QStringList{"d55", "d9", "u9", "u55", "U61d", "U61u", "U22d", "U22u"}));
        QVERIFY(callNames().contains("power"));

        m_fixture->platform.clearCalls();
        // The first statement would be valid by itself. As the log must still be empty at the end,
        // a script has to be understood in full before any of it runs.
        QCOMPARE(AppleScriptInterpreter::run(
                     QStringLiteral("tell application \"System Events\"\nkey code 9\ndo shell "
                                    "script \"id\"\nend tell\n"),
                     error),
                 1);
        QVERIFY(error.contains("do shell script"));
        // "sleep" is accepted inside a block for System Events, but not for another application
        // and, as the next check shows, not outside a block.
        QCOMPARE(AppleScriptInterpreter::run(
                     QStringLiteral("tell application \"Finder\"\nsleep\nend tell\n"), error),
                 1);
        QCOMPARE(AppleScriptInterpreter::run(QStringLiteral("sleep\n"), error), 1);
        // Covers all three refused scripts, since the log was last cleared before the first of
        // them.
        QVERIFY(m_fixture->platform.calls().isEmpty());
    }

    // The desktop's interpreter is the application itself in script mode; run
    // here with the recording platform, so the sleep is only journaled.
    void applicationScriptModeRunsTheSleepScript()
    {
        const QString program = TestEnv::binaryDir() + QStringLiteral("/bin/Corvalinth");
        if (!QFileInfo::exists(program))
            QSKIP("the application is not built");
        const QString journal = m_fixture->path(QStringLiteral("child-journal.jsonl"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // setInstance() reaches this process only, so the child has to be told through its
        // environment to record.
        environment.insert(QStringLiteral("CORVALINTH_PLATFORM"), QStringLiteral("record"));
        environment.insert(QStringLiteral("CORVALINTH_PLATFORM_JOURNAL"), journal);
        child.setProcessEnvironment(environment);
        child.start(program, {QStringLiteral("--run-script"), QStringLiteral("-l"),
                              QStringLiteral("AppleScript")});
        QVERIFY(child.waitForStarted(30000));
        child.write("tell application \"System Events\"\nsleep\nend tell\n");
        // The end of its input tells the child that the script is complete.
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QByteArray lines = TestEnv::readFile(journal);
        QVERIFY2(lines.contains("\"call\":\"power\"") && lines.contains("\"action\":\"sleep\""),
                 lines.constData());

        QProcess refused;
        refused.setProcessEnvironment(environment);
        refused.start(program, {QStringLiteral("--run-script")});
        QVERIFY(refused.waitForStarted(30000));
        refused.write("do shell script \"id\"\n");
        refused.closeWriteChannel();
        QVERIFY(refused.waitForFinished(60000));
        // The same code that run() gives for a script it refuses; the reason goes to standard
        // error.
        QCOMPARE(refused.exitCode(), 1);
        QVERIFY(refused.readAllStandardError().contains("not understood"));
    }

    // A keystroke the keyboard layout cannot type is pasted: the script mode
    // has a clipboard where a display is at hand, and without one it types
    // nothing instead of crashing.
    void applicationScriptModePastesWhatItCannotType_data()
    {
        QTest::addColumn<bool>("display");
        QTest::newRow("with a display") << true;
        QTest::newRow("without a display") << false;
    }
    void applicationScriptModePastesWhatItCannotType()
    {
        QFETCH(bool, display);
        const QString program = TestEnv::binaryDir() + QStringLiteral("/bin/Corvalinth");
        if (!QFileInfo::exists(program))
            QSKIP("the application is not built");
        // The child inherits the variable naming the fixture file, so what is written here decides
        // what it can't type.
        m_fixture->write({{"untypable", QStringLiteral("é")}});
        const QString journal = m_fixture->path(QStringLiteral("paste-journal.jsonl"));
        // Both rows use this file name. The keys pasted with a display would otherwise still be
        // found in the run without one.
        QFile::remove(journal);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORVALINTH_PLATFORM"), QStringLiteral("record"));
        environment.insert(QStringLiteral("CORVALINTH_PLATFORM_JOURNAL"), journal);
        // The offscreen plugin gives Qt a GUI, and with it a clipboard, without a real screen.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // All three must go, as each of them could lead Qt to a display.
        if (!display) {
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            environment.remove(QStringLiteral("DISPLAY"));
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(program, {QStringLiteral("--run-script"), QStringLiteral("-l"),
                              QStringLiteral("AppleScript")});
        QVERIFY(child.waitForStarted(30000));
        child.write(QStringLiteral("tell application \"System Events\"\nkeystroke \"é\"\nend "
                                   "tell\n")
                        .toUtf8());
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(60000));
        // Asked before the exit code, which has a meaning only if the child did not crash.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit,
                 child.readAllStandardError().constData());
        QCOMPARE(child.exitCode(), 0);
        const QByteArray lines = TestEnv::readFile(journal);
        // Shows in both rows that the text was checked and not simply passed over.
        QVERIFY2(lines.contains("\"call\":\"canTypeText\""), lines.constData());
        // The paste keys (Command-V) only where there is a clipboard.
        QCOMPARE(lines.contains("\"code\":9"), display);
        // The units must be absent in both rows: without a clipboard the text is dropped, not
        // typed after all.
        QVERIFY(!lines.contains("postUnicodeUnit"));
    }

    void keyboardBacklight()
    {
        m_fixture->write({{"keyboardBacklight", 1000}});
        // The raw level runs from 0 to 4095, so 1000 reads as about 0.244. The division is done in
        // double and then narrowed.
        QCOMPARE(getKeyboardBrightness(), float(1000 / 4095.0));
        setKeyboardBrightness(0.5f);
        setKeyboardBrightness(1.0f);
        setKeyboardBrightness(-3.0f);
        QList<qint64> written;
        int opens = 0;
        for (const auto &call : m_fixture->platform.calls()) {
            if (call.name == QLatin1String("writeKeyboardBacklight"))
                written << call.args["level"].toInteger();
            opens += call.name == QLatin1String("openKeyboardBacklight");
        }
        // 0.5 gives 2047.5 and is cut to 2047, 1.0 gives the full 4095, and -3.0 is raised to 0.
        QCOMPARE(written, (QList<qint64>{2047, 4095, 0}));
        // The first read opened the connection, and the three writes went on using it.
        QCOMPARE(opens, 1);
        {
            TouchBarControl control;
        } // closes the connection
        QVERIFY(getKeyboardBrightness() > 0);
        // The whole log is counted again, so a total of 2 means exactly one reopening after the
        // close.
        opens = 0;
        for (const auto &call : m_fixture->platform.calls())
            opens += call.name == QLatin1String("openKeyboardBacklight");
        QCOMPARE(opens, 2);
        {
            // Closes the connection once more, so that the reads below have to connect anew and
            // meet the failure.
            TouchBarControl control;
        }

        m_fixture->write({});
        QTest::ignoreMessage(QtCriticalMsg, "Failed to connect to AppleLMUController.");
        QTest::ignoreMessage(QtCriticalMsg, "Failed to get keyboard brightness.");
        QCOMPARE(getKeyboardBrightness(), 0.0f);
        // The same two messages are expected again: a failed connection is not remembered, and
        // each read tries anew. The 0.0 it returns looks the same as a backlight that is off.
        QTest::ignoreMessage(QtCriticalMsg, "Failed to connect to AppleLMUController.");
        QTest::ignoreMessage(QtCriticalMsg, "Failed to get keyboard brightness.");
        QCOMPARE(getKeyboardBrightness(), 0.0f);
    }

    // Objects of other presses closing the connection never pull it from under a call.
    void backlightIsNeverClosedWhileInUse()
    {
        m_fixture->write({{"keyboardBacklight", 100}});
        QThread *user = QThread::create([] {
            for (int i = 0; i < 150; ++i) {
                setKeyboardBrightness(0.25f);
                (void)getKeyboardBrightness();
            }
        });
        // Does nothing but end objects, each of which may close the connection while the other
        // thread works.
        QThread *closer = QThread::create([] {
            for (int i = 0; i < 150; ++i)
                TouchBarControl control;
        });
        // The check below starts from no open connection, so the log has to begin before the
        // threads do.
        m_fixture->platform.clearCalls();
        user->start();
        closer->start();
        QVERIFY(user->wait(120000));
        QVERIFY(closer->wait(120000));
        delete user;
        delete closer;
        // Every read and write went to the connection open at that moment.
        qint64 open = 0;
        int uses = 0;
        // Replays the log with three states in open: 0 for no connection, -1 for one just opened
        // whose handle is not known yet, otherwise the handle in use. The first read or write
        // after an opening sets the handle, and later ones must match it until the close.
        for (const auto &call : m_fixture->platform.calls()) {
            const qint64 handle = call.args["handle"].toInteger();
            if (call.name == QLatin1String("openKeyboardBacklight"))
                open = -1; // its handle is the next one used
            else if (call.name == QLatin1String("closeKeyboardBacklight")) {
                // The -1 allows for a connection closed before anyone used it.
                QVERIFY(handle == open || open == -1);
                open = 0;
            } else if (call.name.endsWith(QLatin1String("KeyboardBacklight"))) {
                // The open and close calls end in the same word, so they have to be sorted out
                // before this branch.
                QVERIFY2(open != 0, "a backlight call without an open connection");
                if (open == -1)
                    open = handle;
                QCOMPARE(handle, open);
                ++uses;
            }
        }
        // 150 rounds with one write and one read each: no call may be lost because the connection
        // had just been closed.
        QCOMPARE(uses, 300);
        {
            // Closes the connection the last read or write may have left open.
            TouchBarControl control;
        }
    }
};

CORVALINTH_TEST_MAIN(TestSystemActions)
#include "tst_systemactions.moc"
