/*
 * Checks the table that ties a key code to a name and a glyph, and the lookups over it: getValue()
 * and getKey() work with names, getValue_Show() and getKey_Show() with glyphs. The first test
 * shows that codes, names and glyphs are unique, without which the round trips could not agree. A
 * text that is not found gives 0, which is also the code of "A", so only findValue() and
 * findValue_Show() can tell a miss from that key. A code that is not found gives an empty string.
 */
#include "testmain.h"

#include "hotkeykeyvaluehandler/hotkeykeyvaluehandler.h"

#include <QSet>
#include <QThread>

// The key tables: names, glyphs and codes in both directions.
class TestHotkeyKeyValueHandler : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { HotkeyKeyValueHandler::release(); }

    void tablesHoldEveryCodeOnce()
    {
        const QList<HotkeyKeyValueHandler::Row> &rows = HotkeyKeyValueHandler::rows();
        QCOMPARE(rows.size(), 122);
        QSet<int> codes;
        QSet<QString> names, glyphs;
        int differing = 0;
        for (const auto &row : rows) {
            codes.insert(row.code);
            names.insert(QString::fromUtf8(row.name));
            glyphs.insert(QString::fromUtf8(row.glyph));
            if (qstrcmp(row.name, row.glyph) != 0)
                ++differing;
        }
        // A duplicate would make its set smaller than the row count, and a lookup could then
        // return only one of the two rows.
        QCOMPARE(codes.size(), 122);
        QCOMPARE(names.size(), 122);
        QCOMPARE(glyphs.size(), 122);
        // In the other 104 rows the name and the glyph are the same text, so both text lookups
        // find them.
        QCOMPARE(differing, 18);
        // Every code 0..126 except the eight the keyboard header leaves out, plus the mouse.
        QSet<int> expected = {161, 162, 163};
        for (int code = 0; code <= 126; ++code)
            expected.insert(code);
        // 127 codes less these 8 gaps plus the 3 mouse codes make the 122 rows.
        for (int gap : {52, 66, 68, 70, 77, 108, 110, 112})
            expected.remove(gap);
        QCOMPARE(codes, expected);

        // Both directions agree for every row.
        const HotkeyKeyValueHandler *h = HotkeyKeyValueHandler::instance();
        for (const auto &row : rows) {
            const QString name = QString::fromUtf8(row.name);
            const QString glyph = QString::fromUtf8(row.glyph);
            QCOMPARE(h->getValue(name), row.code);
            // The cast gives both sides the same type, which QCOMPARE needs.
            QCOMPARE(h->getValue_Show(glyph), quint16(row.code));
            QCOMPARE(h->getKey(row.code), name);
            QCOMPARE(h->getKey_Show(row.code), glyph);
        }
    }

    void lookups_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("byName");  // getValue
        QTest::addColumn<int>("byGlyph"); // getValue_Show
        QTest::addColumn<bool>("knownName");
        QTest::addColumn<bool>("knownGlyph");
        QTest::newRow("A") << "A" << 0 << 0 << true << true;
        // Matching is case-sensitive. The result is 0 here as for "A" above, and only the last two
        // columns tell the rows apart.
        QTest::newRow("lower-case a") << "a" << 0 << 0 << false << false;
        QTest::newRow("Tab is not a name") << "Tab" << 0 << 0 << false << false;
        // Code 48 is stored under this spelling, and a lookup has to use it exactly.
        QTest::newRow("Tap") << "Tap" << 48 << 0 << true << false;
        QTest::newRow("tab glyph") << QString::fromUtf8("⇥") << 0 << 48 << false << true;
        // "Fn" is the name and "fn" the glyph of the same code 63, so each is found by one lookup
        // and missed by the other.
        QTest::newRow("Fn") << "Fn" << 63 << 0 << true << false;
        QTest::newRow("fn") << "fn" << 0 << 63 << false << true;
        QTest::newRow("Return") << "Return" << 36 << 0 << true << false;
        QTest::newRow("command glyph") << QString::fromUtf8("⌘") << 0 << 55 << false << true;
        QTest::newRow("R-Command") << "R-Command" << 54 << 0 << true << false;
        QTest::newRow("left mouse") << "Left mouse button" << 161 << 161 << true << true;
        QTest::newRow("backslash") << "\\" << 42 << 42 << true << true;
        QTest::newRow("backquote") << "`" << 50 << 50 << true << true;
        QTest::newRow("NumPad Enter") << "NumPad Enter" << 76 << 76 << true << true;
        QTest::newRow("empty") << "" << 0 << 0 << false << false;
    }

    void lookups()
    {
        QFETCH(QString, name);
        QFETCH(int, byName);
        QFETCH(int, byGlyph);
        QFETCH(bool, knownName);
        QFETCH(bool, knownGlyph);
        const HotkeyKeyValueHandler *h = HotkeyKeyValueHandler::instance();
        QCOMPARE(int(h->getValue(name)), byName);
        QCOMPARE(int(h->getValue_Show(name)), byGlyph);
        QCOMPARE(h->findValue(name).has_value(), knownName);
        QCOMPARE(h->findValue_Show(name).has_value(), knownGlyph);
    }

    void reverseLookups_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("glyph");
        QTest::newRow("36") << 36 << "Return" << QString::fromUtf8("↵");
        // getKey_Show() uses the low byte only: 292 is 256 + 36, and 0x1A1 is 256 + 161. 179 fits
        // in a byte, stays as it is and has no row.
        QTest::newRow("292 masks to 36") << 292 << "" << QString::fromUtf8("↵");
        QTest::newRow("161") << 161 << "Left mouse button"
                             << "Left mouse button";
        QTest::newRow("52") << 52 << ""
                            << "";
        QTest::newRow("179 masks to 179") << 179 << ""
                                          << "";
        QTest::newRow("0x1A1 masks to 161") << 0x1A1 << ""
                                            << "Left mouse button";
        QTest::newRow("123") << 123 << QString::fromUtf8("←") << QString::fromUtf8("←");
    }

    void reverseLookups()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QFETCH(QString, glyph);
        const HotkeyKeyValueHandler *h = HotkeyKeyValueHandler::instance();
        // getKey() takes a single byte, so the cast would turn 292 into 36 before the call. Above
        // 0xFF the name column is therefore not compared.
        if (code <= 0xFF)
            QCOMPARE(h->getKey(quint8(code)), name);
        QCOMPARE(h->getKey_Show(quint16(code)), glyph);
    }

    // The canvas builds a hotkey's modifiers from these glyphs, in this order.
    void modifierGlyphsOfTheCanvas()
    {
        const HotkeyKeyValueHandler *h = HotkeyKeyValueHandler::instance();
        QList<int> codes;
        // The second code of a pair can't be computed from the first: ⌘ and R⌘ are 55 and 54, but
        // ⇧ and R⇧ are 56 and 60.
        for (const char *g : {"⌘", "R⌘", "⌃", "R⌃", "⇧", "R⇧", "⌥", "R⌥"})
            codes << h->getValue_Show(QString::fromUtf8(g));
        QCOMPARE(codes, (QList<int>{55, 54, 59, 62, 56, 60, 58, 61}));
    }

    void releaseGivesFreshTablesAndFirstUseIsShared()
    {
        // The tables are dropped first, so the eight threads compete to create them.
        HotkeyKeyValueHandler::release();
        // The list has its full size before a thread starts, and each thread writes its own slot.
        // Resizing or copying it while they run would break that, since operator[] detaches a
        // shared list.
        QList<HotkeyKeyValueHandler *> seen(8, nullptr);
        QList<QThread *> threads;
        for (int i = 0; i < seen.size(); ++i)
            threads << QThread::create([&seen, i] { seen[i] = HotkeyKeyValueHandler::instance(); });
        for (QThread *t : threads)
            t->start();
        for (QThread *t : threads) {
            QVERIFY(t->wait(30000));
            delete t;
        }
        // One pointer in all slots means a single object was handed out, whichever thread came
        // first.
        for (HotkeyKeyValueHandler *p : seen)
            QCOMPARE(p, seen.first());
        QCOMPARE(seen.first()->getValue(QStringLiteral("Esc")), quint8(53));
        QCOMPARE(seen.first()->getKey_Show(53), QString::fromUtf8("⎋"));
    }
};

CORVALINTH_TEST_MAIN(TestHotkeyKeyValueHandler)
#include "tst_hotkeykeyvaluehandler.moc"
