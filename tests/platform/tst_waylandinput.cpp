// Synthetic input on a Wayland session: the desktop platform in its uinput
// form, its writer pointed at a plain file in place of /dev/uinput, and the
// input_event records it wrote decoded; the key code table; the input hooks
// and the front-application answer where Wayland cannot give them.

#include "testmain.h"

#include "hookmac/hook.h"
#include "hookmac/simulatedkeyboardevent.h"
#include "hookmac/simulatedmouseevent.h"
#include "hotkeykeyvaluehandler/hotkeykeyvaluehandler.h"
#include "platform/keyboardlayout.h"
#include "platform/linuxkeycodes.h"
#include "platform/linuxplatform.h"
#include "platform/uinputwriter.h"
#include "platform/waylandinput.h"
#include "platform/x11desktop.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest/QtTest>

#include <linux/input-event-codes.h>
#include <linux/input.h>

#include <memory>

namespace {

// A window that counts the key events that reach it.
class CountingWindow : public QWindow
{
public:
    // Presses and releases each add one, so a full tap that reaches the window counts two.
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
    void keyReleaseEvent(QKeyEvent *) override { ++keys; }
};

// Used both for the expected lists and for the decoded records, so the two sides cannot drift
// apart in spelling. KEY_A going down gives "K30:1".
QString keyText(int code, int value)
{
    return QStringLiteral("K%1:%2").arg(code).arg(value);
}
// A key down or up and its report.
QStringList press(int code, bool down)
{
    return {keyText(code, down ? 1 : 0), QStringLiteral("S")};
}
// Four strings in all: for KEY_ENTER these are "K28:1", "S", "K28:0", "S".
QStringList tap(int code)
{
    return press(code, true) + press(code, false);
}

} // namespace

class TestWaylandInput : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_devicePath;
    // Offset in bytes of the first record not yet taken. The file is never emptied between tests,
    // so this alone separates one test's records from the last one's.
    qint64 m_read = 0;
    std::unique_ptr<LinuxPlatform> m_platform;

    // The records written since the last call: "K<code>:<value>" keys and
    // buttons, "R<axis>:<value>" and "A<axis>:<value>" moves, "S" reports.
    QStringList takeEvents()
    {
        QFile file(m_devicePath);
        // A marker instead of an empty list: a test that expects no events would otherwise pass
        // when the file cannot be read.
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_read))
            return {QStringLiteral("<unreadable>")};
        const QByteArray bytes = file.readAll();
        m_read += bytes.size();
        QStringList out;
        // Adds a marker when the new bytes are not a whole number of records; the loop then
        // decodes just the complete ones.
        if (bytes.size() % qsizetype(sizeof(input_event)) != 0)
            out << QStringLiteral("<torn record>");
        for (qsizetype at = 0; at + qsizetype(sizeof(input_event)) <= bytes.size();
             at += sizeof(input_event)) {
            input_event event;
            // Copied out because the byte array's data need not be aligned for an input_event.
            std::memcpy(&event, bytes.constData() + at, sizeof event);
            switch (event.type) {
            case EV_KEY:
                out << keyText(event.code, event.value);
                break;
            case EV_REL:
                out << QStringLiteral("R%1:%2").arg(event.code).arg(event.value);
                break;
            case EV_ABS:
                out << QStringLiteral("A%1:%2").arg(event.code).arg(event.value);
                break;
            case EV_SYN:
                // Any sync code other than a plain report shows as "?", which no expected list
                // contains.
                out << (event.code == SYN_REPORT ? QStringLiteral("S") : QStringLiteral("?"));
                break;
            default:
                out << QStringLiteral("type%1").arg(event.type);
            }
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_devicePath = m_dir.filePath(QStringLiteral("uinput"));
        QVERIFY(TestEnv::writeFile(m_devicePath, {}));
        qputenv("WAYLAND_DISPLAY", "wayland-test");
        qputenv("XKB_DEFAULT_LAYOUT", "us");
        // Built after the variables are set, since they decide on the uinput path and on the us
        // layout. The simulated keyboard and mouse classes are given no platform, so it has to be
        // the installed instance before they are used.
        m_platform = std::make_unique<LinuxPlatform>(m_devicePath);
        Platform::setInstance(m_platform.get());
    }
    // Objects marked for deferred deletion are destroyed now, while the platform still exists. The
    // instance pointer is cleared before the platform goes, so it never points at a destroyed
    // object.
    void cleanupTestCase()
    {
        Hook::release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Platform::setInstance(nullptr);
        m_platform.reset();
        qunsetenv("WAYLAND_DISPLAY");
    }
    // Runs before each test and each data row: it lifts a lock that a failed test may have left
    // and throws away records nobody has read.
    void init()
    {
        m_platform->waylandInput()->setScreenLocked(false);
        takeEvents();
    }

    void waylandSessionUsesUInputAndSaysWhere()
    {
        QCOMPARE(m_platform->inputPath(), LinuxPlatform::InputPath::UInput);
        QVERIFY(m_platform->waylandInput()->available());
        QCOMPARE(m_platform->inputPathDescription(),
                 QStringLiteral("synthetic input on this Wayland session: uinput virtual devices "
                                "through %1, keyboard layout us")
                     .arg(m_devicePath));

        // Without WAYLAND_DISPLAY and XDG_SESSION_TYPE=wayland XTest stays the path.
        const QByteArray display = qgetenv("WAYLAND_DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XDG_SESSION_TYPE", "x11");
        // The path is worked out from the environment at each call, which is why the answer
        // changes within this test.
        QCOMPARE(LinuxPlatform::sessionInputPath(), LinuxPlatform::InputPath::XTest);
        {
            QTest::ignoreMessage(QtInfoMsg, "synthetic input on this X11 session: XTest");
            LinuxPlatform x11(m_devicePath);
            // The device path was passed in here too, but on an X11 session no uinput side is
            // created for it.
            QVERIFY(!x11.waylandInput());
        }
        qputenv("XDG_SESSION_TYPE", "wayland");
        // WAYLAND_DISPLAY is still unset at this point, so the session type alone is enough to
        // choose uinput.
        QCOMPARE(LinuxPlatform::sessionInputPath(), LinuxPlatform::InputPath::UInput);
        qunsetenv("XDG_SESSION_TYPE");
        qputenv("WAYLAND_DISPLAY", display);
        QCOMPARE(takeEvents(), QStringList());
    }

    void missingDeviceIsLoggedAndPostsNothing()
    {
        const QString path = m_dir.filePath(QStringLiteral("no-such-folder/uinput"));
        // Registered before the platform is built so the line is caught whenever it is logged. The
        // pattern covers the reason and the advice as well as the path.
        QTest::ignoreMessage(
            QtCriticalMsg,
            QRegularExpression(QStringLiteral(
                "^synthetic input on this Wayland session: none, cannot open .*"
                "no-such-folder/uinput: No such file or directory \\(the uinput driver "
                "is not loaded: sudo modprobe uinput\\) - key, text and mouse "
                "actions do nothing$")));
        LinuxPlatform platform(path);
        QVERIFY(!platform.inputAccessAllowed(false));
        // 0 means there is no driver; mediaKeys gets 1 from the same call on the working platform.
        QCOMPARE(platform.openEventDriver(), 0u);
        platform.postKey(0, true, 0);
        // The three results differ: -2 without a device, -1 for a key that is not known, 0 when
        // the call is accepted, as mediaKeys shows.
        QCOMPARE(platform.postAuxKey(16, true), -2);
    }

    void combination()
    {
        // Codes 55, 56 and 17 come out as Left Ctrl, Left Shift and T. They go down in list order
        // and up in reverse, so the modifiers surround the whole tap of T.
        QList<quint16> commandShiftT{55, 56, 17};
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(commandShiftT, true);
        QCOMPARE(takeEvents(), press(KEY_LEFTCTRL, true) + press(KEY_LEFTSHIFT, true) +
                                   press(KEY_T, true) + press(KEY_T, false) +
                                   press(KEY_LEFTSHIFT, false) + press(KEY_LEFTCTRL, false));

        // Flags held for one key: Control (Super) and Option (Alt) around F5.
        m_platform->postKey(96, true, Platform::FlagControl | Platform::FlagOption);
        QCOMPARE(takeEvents(), press(KEY_LEFTMETA, true) + press(KEY_LEFTALT, true) +
                                   press(KEY_F5, true) + press(KEY_LEFTMETA, false) +
                                   press(KEY_LEFTALT, false));

        // A combination ending in a click holds the keys around the button.
        QList<quint16> optionClick{58, HotkeyKeyValueHandler::LeftMouseButton};
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(optionClick, true);
        QCOMPARE(takeEvents(),
                 press(KEY_LEFTALT, true) + tap(BTN_LEFT) + press(KEY_LEFTALT, false));
    }

    void mediaKeys()
    {
        SimulatedKeyboardEvent().sendKey(74, true); // the multimedia-key action's Mute
        QCOMPARE(takeEvents(), tap(KEY_MUTE));
        QCOMPARE(m_platform->openEventDriver(), 1u);
        // Paired by position with linuxKeys, so both lists must keep the same order and length: 16
        // goes with play/pause, 7 with mute. The loop takes sizeof as the number of entries, which
        // holds because each is one byte.
        const quint8 auxKeys[] = {16, 17, 18, 0, 1, 7, 2};
        const int linuxKeys[] = {KEY_PLAYPAUSE,  KEY_NEXTSONG, KEY_PREVIOUSSONG, KEY_VOLUMEUP,
                                 KEY_VOLUMEDOWN, KEY_MUTE,     KEY_BRIGHTNESSUP};
        for (size_t i = 0; i < sizeof auxKeys; ++i) {
            QCOMPARE(m_platform->postAuxKey(auxKeys[i], true), 0);
            QCOMPARE(m_platform->postAuxKey(auxKeys[i], false), 0);
            QCOMPARE(takeEvents(), tap(linuxKeys[i]));
        }
        // 5 has no media key here, so the call reports it and writes nothing.
        QCOMPARE(m_platform->postAuxKey(5, true), -1);
        QCOMPARE(takeEvents(), QStringList());
    }

    void textTheLayoutTypes()
    {
        const QString text = QStringLiteral("Hi, 7!\n");
        QVERIFY(m_platform->canTypeText(text));
        SimulatedKeyboardEvent().sendString(text);
        // Shift is held separately for the key down and for the key up, because each is posted as
        // an event with its own flags. One capital letter therefore makes six key changes, each
        // followed by a report.
        const auto shifted = [](int key) {
            return press(KEY_LEFTSHIFT, true) + press(key, true) + press(KEY_LEFTSHIFT, false) +
                   press(KEY_LEFTSHIFT, true) + press(key, false) + press(KEY_LEFTSHIFT, false);
        };
        // On the us layout "!" is Shift with the 1 key, and the newline is typed as Enter.
        QCOMPARE(takeEvents(), shifted(KEY_H) + tap(KEY_I) + tap(KEY_COMMA) + tap(KEY_SPACE) +
                                   tap(KEY_7) + shifted(KEY_1) + tap(KEY_ENTER));
    }

    void textTheLayoutCannotTypeIsPasted()
    {
        const QString text = QString::fromUtf8("Grüße 😀");
        QVERIFY(!m_platform->canTypeText(text));
        // Emptied first, so that the check below cannot pass on text left from before.
        QGuiApplication::clipboard()->clear();
        SimulatedKeyboardEvent().sendString(text);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        // Command+V, which is Control+V here; nothing typed character by character.
        QCOMPARE(takeEvents(), press(KEY_LEFTCTRL, true) + tap(KEY_V) + press(KEY_LEFTCTRL, false));

        // From another thread (a multi-action) the paste is handed to this one.
        QGuiApplication::clipboard()->clear();
        QThread *worker = QThread::create([text] { SimulatedKeyboardEvent().sendString(text); });
        worker->start();
        // This thread is blocked while it waits, so the worker has to hand over the paste and
        // return. If it waited for the paste to be done, neither thread could go on.
        QVERIFY(worker->wait(10000));
        delete worker;
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), text, 10000);
        QStringList events;
        // The records may come in parts, so they are added up until all are there: two strings for
        // Ctrl down, four for the tap of V and two for Ctrl up make 8.
        QTRY_VERIFY_WITH_TIMEOUT((events += takeEvents(), events.size() >= 8), 10000);
        QCOMPARE(events, press(KEY_LEFTCTRL, true) + tap(KEY_V) + press(KEY_LEFTCTRL, false));
    }

    void otherLayouts_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("character");
        // Linux key codes name a place on the keyboard by its US label. German z sits where US has
        // y, so the first row expects KEY_Y.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("altGr");
        QTest::newRow("de z") << "de"
                              << "z" << KEY_Y << false << false;
        QTest::newRow("de Ü") << "de" << QString::fromUtf8("Ü") << KEY_LEFTBRACE << true << false;
        QTest::newRow("de @") << "de"
                              << "@" << KEY_Q << false << true;
        QTest::newRow("fr a") << "fr"
                              << "a" << KEY_Q << false << false;
        // The French digit row gives digits only with Shift, so "1" keeps its key but needs the
        // modifier.
        QTest::newRow("fr 1") << "fr"
                              << "1" << KEY_1 << true << false;
        QTest::newRow("us ~") << "us"
                              << "~" << KEY_GRAVE << true << false;
    }
    void otherLayouts()
    {
        QFETCH(QString, layout);
        QFETCH(QString, character);
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(bool, altGr);
        // Made from the layout's name, so the rows do not depend on the us layout set for the
        // platform.
        const KeyboardLayout keyboard(layout);
        QVERIFY(keyboard.isValid());
        // Taken as a full code point, since a character beyond the basic plane fills two QChars
        // and its first half alone means nothing.
        const std::optional<KeyboardLayout::Press> found =
            keyboard.pressFor(character.toUcs4().constFirst());
        QVERIFY(found);
        QCOMPARE(found->key, key);
        QCOMPARE(found->shift, shift);
        QCOMPARE(found->altGr, altGr);
        // Binding for the us row only; for the other layouts the second half of the condition is
        // true whatever canType answers.
        QVERIFY(!keyboard.canType(QString::fromUtf8("€ and 😀")) || layout != "us");
    }

    void clicksAndWheel()
    {
        SimulatedMouseEvent mouse;
        // Wayland does not say where the pointer is: a click there moves nothing.
        mouse.simulateMouseClick(SimulatedMouseEvent::LeftButton, -1, -1);
        QCOMPARE(takeEvents(), tap(BTN_LEFT));
        // The pointer is placed before each of the four button events, not just once, so every
        // press and release carries the position 120, 45.
        mouse.simulateMouseDoubleClick(SimulatedMouseEvent::RightButton, 120, 45);
        const QStringList moveThere{QStringLiteral("A0:120"), QStringLiteral("A1:45"),
                                    QStringLiteral("S")};
        QCOMPARE(takeEvents(), moveThere + press(BTN_RIGHT, true) + moveThere +
                                   press(BTN_RIGHT, false) + moveThere + press(BTN_RIGHT, true) +
                                   moveThere + press(BTN_RIGHT, false));
        mouse.simulateMouseClick(SimulatedMouseEvent::SideButton1, -1, -1);
        QCOMPARE(takeEvents(), tap(BTN_MIDDLE));
        mouse.simulateMouseMove(300, 200);
        QCOMPARE(takeEvents(), (QStringList{"A0:300", "A1:200", "S"}));
        // The amounts become wheel steps rounded away from zero: 25 gives 3, and -4 still gives -1
        // instead of being lost. The horizontal wheel also changes sign, so 12 gives -2.
        mouse.simulateMouseWheelMovement(SimulatedMouseEvent::VerticalWheel, 25);
        mouse.simulateMouseWheelMovement(SimulatedMouseEvent::VerticalWheel, -4);
        mouse.simulateMouseWheelMovement(SimulatedMouseEvent::HorizontalWheel, 12);
        QCOMPARE(takeEvents(), (QStringList{"R8:3", "S", "R8:-1", "S",
                                            QStringLiteral("R%1:-2").arg(REL_HWHEEL), "S"}));
    }

    void nothingPostedWhileTheScreenIsLocked()
    {
        m_platform->waylandInput()->setScreenLocked(true);
        // Announced after the lock was set, so the line has to come from one of the posts below
        // and not from setScreenLocked itself.
        QTest::ignoreMessage(
            QtInfoMsg, "the screen is locked: synthetic input is dropped until it is unlocked");
        QList<quint16> combination{55, 9};
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(combination, true);
        SimulatedKeyboardEvent().sendString(QStringLiteral("secret"));
        SimulatedMouseEvent().simulateMouseClick(SimulatedMouseEvent::LeftButton, 5, 5);
        SimulatedMouseEvent().simulateMouseWheelMovement(SimulatedMouseEvent::VerticalWheel, 10);
        // Dropping a key while locked counts as success, unlike the -2 for a missing device, so
        // callers see no error.
        QCOMPARE(m_platform->postAuxKey(16, true), 0);
        QCOMPARE(takeEvents(), QStringList());
        m_platform->waylandInput()->setScreenLocked(false);
        SimulatedKeyboardEvent().sendKey(36, true);
        // Only Enter shows up: what was dropped during the lock is not kept and sent later.
        QCOMPARE(takeEvents(), tap(KEY_ENTER));
    }

    // Checks the table in both directions. Each key code must have a Linux key of its own that
    // leads back to the same code, or a recorded shortcut could be played back as another key.
    void keyCodeTableCoversEveryKey()
    {
        QSet<int> linuxKeys;
        for (const HotkeyKeyValueHandler::Row &row : HotkeyKeyValueHandler::rows()) {
            if (row.code >= HotkeyKeyValueHandler::LeftMouseButton)
                continue; // mouse buttons: clicks, not keys
            const int key = LinuxKeyCodes::keyOf(row.code);
            QVERIFY2(key > 0, row.name);
            QVERIFY2(!linuxKeys.contains(key), row.name);
            linuxKeys.insert(key);
            QCOMPARE(LinuxKeyCodes::codeOfKey(key), int(row.code));
            // Every key the X table knows, and the other way round (fn has no X key).
            QCOMPARE(X11Desktop::keysymOf(row.code) != 0, row.code != 63);
        }
        // Pins the number of keys, so a row added to or taken from the handler's table has to be
        // noticed here.
        QCOMPARE(linuxKeys.size(), 119);
        QVERIFY(LinuxKeyCodes::allKeys().contains(KEY_FN));
        // 0 means no Linux key, which is why the loop above asks for a value greater than 0.
        QCOMPARE(LinuxKeyCodes::keyOf(52), 0);
        QCOMPARE(LinuxKeyCodes::codeOfKey(KEY_INSERT), 114); // the Help key's place
    }

    void hooksSeeTheApplicationsOwnWindow()
    {
        // The spies have to exist before the events are sent, as they record only what is emitted
        // after they are made.
        QSignalSpy downs(Hook::instance(), &Hook::sendKeyDownValue);
        QSignalSpy flags(Hook::instance(), &Hook::sendFlagsValue);
        QSignalSpy clicks(Hook::instance(), &Hook::sendMousePressValue);
        QVERIFY(!Hook::instance()->isKeyboardHookEnabled());
        CountingWindow window;
        const auto sendKey = [&window](QEvent::Type type, int linuxKey) {
            // The key itself is given as unknown, so the hook has only the native scan code to go
            // by. That is the Linux code plus 8, the offset XKB uses: KEY_A is 30 and is sent as
            // 38.
            QKeyEvent event(type, Qt::Key_unknown, Qt::NoModifier, quint32(linuxKey + 8), 0, 0);
            QCoreApplication::sendEvent(&window, &event);
        };

        sendKey(QEvent::KeyPress, KEY_A);
        QCOMPARE(window.keys, 1); // the hook is off: the window has it
        Hook::instance()->enableKeyboardHook();
        QVERIFY(Hook::instance()->isKeyboardHookEnabled());
        sendKey(QEvent::KeyPress, KEY_LEFTSHIFT);
        sendKey(QEvent::KeyPress, KEY_F5);
        sendKey(QEvent::KeyRelease, KEY_F5);
        // One entry for three events: Shift is reported through sendFlagsValue, and the release of
        // F5 is not reported as another key down.
        QTRY_COMPARE(downs.size(), 1);
        QCOMPARE(downs.at(0).at(0).toUInt(), 96u);
        QTRY_COMPARE(flags.size(), 1);
        QCOMPARE(flags.at(0).at(0).toInt(), 56);
        QCOMPARE(window.keys, 1); // consumed while the recorder listens

        Hook::instance()->enableMouseHook();
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(3, 4), QPointF(3, 4), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &click);
        QTRY_COMPARE(clicks.size(), 1);
        QCOMPARE(clicks.at(0).at(0).toUInt(), 162u);

        Hook::instance()->disableHook();
        // With the hook off the key reaches the window again, so its count goes from 1 to 2.
        sendKey(QEvent::KeyPress, KEY_B);
        QCOMPARE(window.keys, 2);
        QCOMPARE(takeEvents(), QStringList()); // the hooks post nothing
    }

    void frontApplicationIsUnknown()
    {
        // One message is announced for two calls, since the line is meant to be logged the first
        // time only.
        QTest::ignoreMessage(
            QtInfoMsg,
            "the front application is unknown on a Wayland session: profiles do not follow it");
        QCOMPARE(m_platform->frontApplication(), QString());
        QCOMPARE(m_platform->frontApplication(), QString()); // said once
        // The same pair that clicksAndWheel passes for a click in place, so a click at this
        // unknown position does not move the pointer.
        QCOMPARE(m_platform->pointerPosition(), QPointF(-1, -1));
    }

    // The real driver, where this machine has one the test may write to.
    void realDevice()
    {
        if (!QFileInfo(QStringLiteral("/dev/uinput")).isWritable())
            QSKIP("/dev/uinput is missing or not writable here (no uinput driver, or the udev "
                  "rule is not installed): the virtual devices cannot be created");
        {
            // The inner block ends this object's life before the last check, which needs the
            // devices to be removed again.
            WaylandInput input(QStringLiteral("/dev/uinput"), QSize(1920, 1080));
            QVERIFY2(input.available(), qPrintable(input.describe()));
            // Polled, because the devices may take a moment to appear in the kernel's list.
            QTRY_VERIFY_WITH_TIMEOUT(TestEnv::readFile(QStringLiteral("/proc/bus/input/devices"))
                                         .contains("Corvalinth virtual keyboard and mouse"),
                                     5000);
            QVERIFY(TestEnv::readFile(QStringLiteral("/proc/bus/input/devices"))
                        .contains("Corvalinth virtual pointer"));
            // Nothing is typed into whatever has the focus: a lone Shift only.
            input.postKey(56, true, 0);
            input.postKey(56, false, 0);
        }
        // Gone with the object.
        QTRY_VERIFY_WITH_TIMEOUT(!TestEnv::readFile(QStringLiteral("/proc/bus/input/devices"))
                                      .contains("Corvalinth virtual keyboard and mouse"),
                                 5000);
    }
};

CORVALINTH_TEST_MAIN(TestWaylandInput)
#include "tst_waylandinput.moc"
