/*
 * Sends key combinations, text and mouse actions through the simulated event classes and checks
 * what the recording platform logged. Sequences are compared through events() and pauses through
 * the timestamps of the raw log, so init() empties the log before each run. A combination presses
 * its keys in list order and releases them in reverse; a mouse code at its end becomes a click
 * while the keys are held. Text goes out as UTF-16 units or, if part of it can't be typed, through
 * the clipboard.
 */
#include "testmain.h"

#include "hookmac/simulatedkeyboardevent.h"
#include "hookmac/simulatedmouseevent.h"
#include "inputfixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

// Synthetic keyboard and mouse input as the platform receives it: order,
// pauses, clicks and typed units.
class TestSimulatedInput : public QObject
{
    Q_OBJECT

    RecordingPlatformFixture *m_fixture = nullptr;

    // Nanoseconds between the calls at two indexes of the log.
    qint64 gap(int from, int to) const
    {
        // Indexes are those of the raw log, which also counts calls that events() leaves out.
        const auto calls = m_fixture->platform.calls();
        return calls.at(to).ns - calls.at(from).ns;
    }

private slots:
    void initTestCase() { m_fixture = new RecordingPlatformFixture; }
    void cleanupTestCase() { delete m_fixture; }
    void init()
    {
        // Clicks without a usable position of their own land on this pointer, hence the 12,34 in
        // the expected events.
        m_fixture->write({{"pointer", QJsonObject{{"x", 12}, {"y", 34}}}});
        m_fixture->platform.clearCalls();
    }

    void combinations_data()
    {
        QTest::addColumn<QList<quint16>>("codes");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<QStringList>("expected");
        const QStringList commandV = {"d55", "d9", "u9", "u55"};
        QTest::newRow("command V") << QList<quint16>{55, 9} << false << commandV;
        QTest::newRow("command V fast") << QList<quint16>{55, 9} << true << commandV;
        QTest::newRow("three keys") << QList<quint16>{55, 56, 17} << true
                                    << QStringList{"d55", "d56", "d17", "u17", "u56", "u55"};
        QTest::newRow("empty") << QList<quint16>{} << false << QStringList{};
        // A last code of 161, 162 or 163 becomes a press and a release of button 0, 1 or 2. Here
        // that gives types 1 and 2, with Command down around them.
        QTest::newRow("command left click")
            << QList<quint16>{55, 161} << false
            << QStringList{"d55", "m1:0@12,34#1", "m2:0@12,34#1", "u55"};
        QTest::newRow("shift right click")
            << QList<quint16>{56, 162} << true
            << QStringList{"d56", "m3:1@12,34#1", "m4:1@12,34#1", "u56"};
        QTest::newRow("control other click")
            << QList<quint16>{59, 58, 163} << true
            << QStringList{"d59", "d58", "m25:2@12,34#1", "m26:2@12,34#1", "u58", "u59"};
        // A mouse code without a key before it is not a combination and sends nothing.
        QTest::newRow("click alone") << QList<quint16>{161} << false << QStringList{};
    }

    void combinations()
    {
        QFETCH(QList<quint16>, codes);
        QFETCH(bool, fast);
        QFETCH(QStringList, expected);
        // Kept to show that the call leaves the caller's list as it was.
        const QList<quint16> before = codes;
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(codes, fast);
        QCOMPARE(codes, before);
        QCOMPARE(m_fixture->events(), expected);

        // Each key down (and the click) is followed by the pause before the next
        // step; the releases follow each other without one.
        const qint64 pauseNs = fast ? 60'000 : 60'000'000;
        // For {55, 9} only the gap from event 0 to 1 is checked here; the pause after the last key
        // down has its own test below.
        const int downs = codes.isEmpty() ? 0 : codes.size() - 1;
        for (int i = 0; i < downs; ++i)
            QVERIFY2(gap(i, i + 1) >= pauseNs, qPrintable(QString::number(gap(i, i + 1))));
    }

    void lastKeyDownIsFollowedByThePause()
    {
        QList<quint16> codes{55, 9};
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(codes, false);
        QVERIFY(gap(1, 2) >= 60'000'000); // V down .. V up
        SimulatedKeyboardEvent().sendKey(36, true);
        // The log still holds the combination's four events, so those of sendKey() are numbers 4
        // and 5. Passing true selects the short pause.
        QCOMPARE(m_fixture->events().mid(4), (QStringList{"d36", "u36"}));
        QVERIFY(gap(4, 5) >= 60'000);
    }

    void glyphCombinations()
    {
        QList<QString> paste{QString::fromUtf8("⌘"), QStringLiteral("V")};
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(paste, true);
        QCOMPARE(m_fixture->events(), (QStringList{"d55", "d9", "u9", "u55"}));

        // An unknown glyph no longer presses the A key: nothing goes out.
        m_fixture->platform.clearCalls();
        // Only the second glyph is unknown, the table having a capital X at most. All glyphs must
        // be resolved before the first press, or Command would already be down here.
        QList<QString> unknown{QString::fromUtf8("⌘"), QStringLiteral("x")};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unknown key .*nothing pressed"));
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(unknown, true);
        QList<QString> empty;
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(empty, true);
        QVERIFY(m_fixture->events().isEmpty());
    }

    void typedText()
    {
        SimulatedKeyboardEvent().sendString(QString());
        QVERIFY(m_fixture->events().isEmpty());
        SimulatedKeyboardEvent().sendString(QString::fromUtf8("a😀"));
        // The emoji lies outside the 16-bit range and takes two units, d83d and de00. Each goes
        // down and up on its own, in text order.
        QCOMPARE(m_fixture->events(),
                 (QStringList{"U61d", "U61u", "Ud83dd", "Ud83du", "Ude00d", "Ude00u"}));
        m_fixture->platform.clearCalls();
        postUnicode(QStringLiteral("b"), 0x20000);
        const auto calls = m_fixture->platform.calls();
        QCOMPARE(calls.size(), 2);
        // The flags have to reach the release as well as the press.
        QCOMPARE(calls[0].args["flags"].toInt(), 0x20000);
        QCOMPARE(calls[1].args["flags"].toInt(), 0x20000);
    }

    // Text with a character the platform cannot type is pasted: onto the
    // clipboard, then Command+V; nothing is typed unit by unit.
    void untypableTextIsPasted()
    {
        // One such character decides for the whole string: "caf" is not typed ahead of it.
        m_fixture->write({{"untypable", QString::fromUtf8("é")}});
        // Emptied first, so text left from before can't pass for the result.
        QGuiApplication::clipboard()->clear();
        const QString text = QString::fromUtf8("café");
        SimulatedKeyboardEvent().sendString(text);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QCOMPARE(m_fixture->events(), (QStringList{"d55", "d9", "u9", "u55"}));

        m_fixture->platform.clearCalls();
        // The choice is made anew for each string, so plain text is typed again.
        SimulatedKeyboardEvent().sendString(QStringLiteral("cafe"));
        QCOMPARE(m_fixture->events(),
                 (QStringList{"U63d", "U63u", "U61d", "U61u", "U66d", "U66u", "U65d", "U65u"}));
    }

    void mouse()
    {
        SimulatedMouseEvent mouse;
        // A negative coordinate makes the click use the pointer's position for both axes, giving
        // 12,34 and not 12,300. The 0,0 in the next call is a real position and is kept.
        mouse.simulateMouseClick(SimulatedMouseEvent::LeftButton, -1, 300);
        mouse.simulateMouseClick(SimulatedMouseEvent::LeftButton, 0, 0);
        mouse.simulateMouseClick(SimulatedMouseEvent::SideButton1, 5, 6);
        mouse.simulateMouseClick(SimulatedMouseEvent::MouseButton(6), 5, 6);
        // The second press and release carry click state 2, which marks them as the second half of
        // a double click.
        mouse.simulateMouseDoubleClick(SimulatedMouseEvent::RightButton, 7, 8);
        // A move to a negative position is dropped, where a click would fall back to the pointer.
        mouse.simulateMouseMove(-5, 10);
        mouse.simulateMouseMove(5, 10);
        mouse.simulateMouseWheelMovement(SimulatedMouseEvent::LeftButton, 10);
        mouse.simulateMouseWheelMovement(SimulatedMouseEvent::VerticalWheel, 10);
        mouse.simulateMouseWheelMovement(SimulatedMouseEvent::HorizontalWheel, -3);
        // The arguments are horizontal, then vertical, while the log text puts vertical first: 4,
        // 5 reads "w5,4".
        postMouseScrollWheelEvent(4, 5);
        QCOMPARE(
            m_fixture->events(),
            (QStringList{"m1:0@12,34#1", "m2:0@12,34#1", "m1:0@0,0#1", "m2:0@0,0#1", "m25:2@5,6#1",
                         "m26:2@5,6#1", "m3:1@7,8#1", "m4:1@7,8#1", "m3:1@7,8#2", "m4:1@7,8#2",
                         "m5:0@5,10#1", "w10,0", "w0,-3", "w5,4"}));
    }

    // Two threads' combinations never interleave their keys.
    void combinationsOfTwoThreadsStayWhole()
    {
        const auto press = [](QList<quint16> codes) {
            for (int i = 0; i < 40; ++i)
                SimulatedKeyboardEvent().implementSimulateKeyboardInput(codes, true);
        };
        QThread *a = QThread::create(press, QList<quint16>{55, 9});
        QThread *b = QThread::create(press, QList<quint16>{56, 0});
        a->start();
        b->start();
        QVERIFY(a->wait(60000));
        QVERIFY(b->wait(60000));
        delete a;
        delete b;
        const QStringList events = m_fixture->events();
        // Two threads, 40 rounds and 4 events make 320. If combinations stay whole, one starts at
        // every multiple of 4; which thread comes next is left open.
        QCOMPARE(events.size(), 320);
        for (int i = 0; i < events.size(); i += 4) {
            const QStringList group = events.mid(i, 4);
            QVERIFY2(group == (QStringList{"d55", "d9", "u9", "u55"}) ||
                         group == (QStringList{"d56", "d0", "u0", "u56"}),
                     qPrintable(group.join(' ')));
        }
    }
};

CORVALINTH_TEST_MAIN(TestSimulatedInput)
#include "tst_simulatedinput.moc"
