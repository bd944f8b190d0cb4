/*
 * Checks how display profile names and device names are kept in the SQLite data cache. A test
 * plants rows through sqlite3Lines, calls a Utilities function, then reads the table back by the
 * same direct route, so the returned value and the stored rows are judged apart. initTestCase has
 * to run first because it makes the tables. The database file and the saved current device are
 * shared by the whole run, so what one test leaves behind is there for the next.
 */
#include "testmain.h"
#include "sqlite3cli.h"
#include "corvalinth/corvalinth.h"
#include "utilities/utilities.h"

class TestDisplayLists : public QObject
{
    Q_OBJECT

    QString db() const { return Utilities::getDataCacheFilePath(); }

    // Rowid order stands for the list order, because rows inserted one after another get rising
    // rowids. Both names go in with one arg() call, so a "%1" inside a name would not be replaced
    // again.
    QStringList rows(const QString &table, const QString &column)
    {
        return sqlite3Lines(
            db(), QStringLiteral("SELECT \"%1\" FROM \"%2\" ORDER BY rowid").arg(column, table));
    }

    // Replaces the content of a table, with one INSERT for each value so that the rowids follow
    // the list; an empty list leaves the table empty. The values are pasted between single quotes,
    // so they must hold no apostrophe. A failed comparison returns from this helper only: the
    // calling test is marked failed but runs on.
    void seed(const QString &table, const QString &column, const QStringList &values)
    {
        QString sql = QStringLiteral("DELETE FROM \"%1\";").arg(table);
        for (const QString &v : values)
            sql +=
                QStringLiteral("INSERT INTO \"%1\" (\"%2\") VALUES ('%3');").arg(table, column, v);
        QCOMPARE(sqlite3Lines(db(), sql), QStringList());
    }

    // SQLite compares these names byte by byte, so capitals sort before small letters and "gorlax"
    // comes after "UnknownDevice".
    QStringList tables()
    {
        return sqlite3Lines(db(),
                            "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    }

private slots:
    void initTestCase()
    {
        // The tables exist as after a start with each of these current models.
        Utilities::saveCurrentDevice("Q3");
        // One call for each saved model, because the set of tables depends on which device is
        // current at that moment. The last one leaves "UnknownDevice" as the current device for
        // the tests that follow.
        Corvalinth::checkRuntimeEnvironment();
        Utilities::saveCurrentDevice("Corvalinth[K15V2]");
        Corvalinth::checkRuntimeEnvironment();
        Utilities::saveCurrentDevice("UnknownDevice");
        Corvalinth::checkRuntimeEnvironment();
        QCOMPARE(tables(), QStringList({"Corvalinth[K15V2]", "Q3", "UnknownDevice", "gorlax"}));
    }

    void profileOrder_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("operation");
        // The meaning depends on the operation: default names for "get", the whole new order for
        // "update", one name for "insert" and "delete", and the new name followed by the old one
        // for "rename".
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("result");  // returned list ("true"/"false" for writers)
        QTest::addColumn<QStringList>("rowsAfter");

        QTest::newRow("get: empty table, empty list") << QStringList{} << "get" << QStringList{} << QStringList{}
                                                      << QStringList{};
        // With nothing stored, the caller's defaults are both returned and written to the table.
        QTest::newRow("get: empty table seeds") << QStringList{} << "get" << QStringList{"A", "B"}
                                                << QStringList{"A", "B"} << QStringList{"A", "B"};
        // Defaults are not merged into a list that has rows: "C" is neither returned nor stored.
        QTest::newRow("get: stored order wins") << QStringList{"A", "B"} << "get" << QStringList{"B", "C"}
                                                << QStringList{"A", "B"} << QStringList{"A", "B"};
        QTest::newRow("get: duplicates kept") << QStringList{"A", "A"} << "get" << QStringList{"A"}
                                              << QStringList{"A", "A"} << QStringList{"A", "A"};
        QTest::newRow("update: new order") << QStringList{"A", "B", "C"} << "update" << QStringList{"C", "A", "B"}
                                           << QStringList{"true"} << QStringList{"C", "A", "B"};
        QTest::newRow("update: empty list empties") << QStringList{"A"} << "update" << QStringList{}
                                                    << QStringList{"true"} << QStringList{};
        QTest::newRow("update: quotes kept") << QStringList{} << "update"
                                             << QStringList{"it's", "say \"x\"", "a'); DROP TABLE \"Q3\"; --"}
                                             << QStringList{"true"}
                                             << QStringList{"it's", "say \"x\"", "a'); DROP TABLE \"Q3\"; --"};
        QTest::newRow("insert goes last") << QStringList{"A", "B"} << "insert" << QStringList{"it's"}
                                          << QStringList{"true"} << QStringList{"A", "B", "it's"};
        QTest::newRow("delete removes every copy") << QStringList{"A", "B", "A"} << "delete" << QStringList{"A"}
                                                   << QStringList{"true"} << QStringList{"B"};
        QTest::newRow("delete is exact") << QStringList{"A", "a"} << "delete" << QStringList{"a"}
                                         << QStringList{"true"} << QStringList{"A"};
        // Renaming "A" to "N" turns A, B, A into N, B, N: both copies change and keep their
        // places.
        QTest::newRow("rename every copy in place") << QStringList{"A", "B", "A"} << "rename"
                                                    << QStringList{"N", "A"} << QStringList{"true"}
                                                    << QStringList{"N", "B", "N"};
        // clang-format on
    }

    void profileOrder()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, operation);
        QFETCH(QStringList, arguments);
        const QString model = QStringLiteral("Q3");
        seed(model, "Profile", stored);

        QStringList result;
        if (operation == "get") {
            result = Utilities::getDisplayProfileList(model, arguments);
        } else {
            // Stays false for an operation name that none of the branches knows, so a misspelt
            // data row fails instead of passing unnoticed.
            bool ok = false;
            if (operation == "update")
                ok = Utilities::updateDisplayProfileList(model, arguments);
            else if (operation == "insert")
                ok = Utilities::insertDisplayProfileItem(model, arguments.at(0));
            else if (operation == "delete")
                ok = Utilities::deleteDisplayProfileItem(model, arguments.at(0));
            else if (operation == "rename")
                ok = Utilities::updateDisplayProfileItem(model, arguments.at(0), arguments.at(1));
            result << (ok ? "true" : "false");
        }
        QTEST(result, "result");
        QTEST(rows(model, "Profile"), "rowsAfter");
        // What was stored reads back in the same order.
        QFETCH(QStringList, rowsAfter);
        // Skipped for an empty table, because a get would then seed it and return "unused" instead
        // of an empty list.
        if (!rowsAfter.isEmpty())
            QCOMPARE(Utilities::getDisplayProfileList(model, {"unused"}), rowsAfter);
    }

    // An emptied list is not remembered as a choice: the next get treats the table like a new one
    // and fills it with the defaults.
    void emptiedTableIsSeededAgain()
    {
        seed("Q3", "Profile", {"A"});
        QVERIFY(Utilities::updateDisplayProfileList("Q3", {}));
        QCOMPARE(Utilities::getDisplayProfileList("Q3", {"X", "Y"}), QList<QString>({"X", "Y"}));
        QCOMPARE(rows("Q3", "Profile"), QStringList({"X", "Y"}));
    }

    // SQLite also reads square brackets as identifier quotes, so this model name works as a table
    // name only when it is quoted whole. The first get counts on the table still being empty, as
    // no earlier test stores anything in it.
    void modelWithBrackets()
    {
        const QString model = QStringLiteral("Corvalinth[K15V2]");
        QCOMPARE(Utilities::getDisplayProfileList(model, {"P1", "P2"}),
                 QList<QString>({"P1", "P2"}));
        QVERIFY(Utilities::insertDisplayProfileItem(model, "P3"));
        QCOMPARE(rows(model, "Profile"), QStringList({"P1", "P2", "P3"}));
    }

    // The rewrite is one transaction: a row that cannot be stored leaves the
    // previous order whole.
    void failedRewriteKeepsOldOrder()
    {
        seed("Q3", "Profile", {"A", "B"});
        QCOMPARE(sqlite3Lines(
                     db(),
                     "CREATE TRIGGER refuse BEFORE INSERT ON \"Q3\" WHEN NEW.\"Profile\" = 'bad' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
                 QStringList());
        // "C" can be inserted before the trigger refuses "bad", so both the removal of the old
        // rows and the insert of "C" have to be undone for A, B to come back.
        QVERIFY(!Utilities::updateDisplayProfileList("Q3", {"C", "bad", "D"}));
        QCOMPARE(rows("Q3", "Profile"), QStringList({"A", "B"}));
        QVERIFY(!Utilities::insertDisplayProfileItem("Q3", "bad"));
        // Q3 is shared with other tests, so the trigger must not outlive this one.
        QCOMPARE(sqlite3Lines(db(), "DROP TRIGGER refuse"), QStringList());
    }

    void modelsThatNameNoTable_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        QTest::newRow("not a model") << "NotAModel";
        QTest::newRow("sql in the name") << "Q3\"; DROP TABLE \"gorlax\"; --";
        // SQLite matches table names without regard to case, so "q3" would reach the table Q3 if
        // the name were not compared exactly beforehand.
        QTest::newRow("other case") << "q3";
        QTest::newRow("empty") << "";
        // A catalogue model whose table was not made at a start.
        QTest::newRow("model without table") << "TR270";
        // clang-format on
    }

    // For such a model a get still hands back the caller's defaults, while the four writers return
    // false. Comparing the table names and the gorlax rows before and after shows that no table
    // was made or dropped on the way.
    void modelsThatNameNoTable()
    {
        QFETCH(QString, model);
        const QStringList before = tables();
        const QStringList gorlax = rows("gorlax", "Device");
        QCOMPARE(Utilities::getDisplayProfileList(model, {"A", "B"}), QList<QString>({"A", "B"}));
        QVERIFY(!Utilities::updateDisplayProfileList(model, {"A"}));
        QVERIFY(!Utilities::insertDisplayProfileItem(model, "A"));
        QVERIFY(!Utilities::deleteDisplayProfileItem(model, "A"));
        QVERIFY(!Utilities::updateDisplayProfileItem(model, "A", "B"));
        QCOMPARE(tables(), before);
        QCOMPARE(rows("gorlax", "Device"), gorlax);
    }

    void deviceList_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("result");
        QTest::addColumn<QStringList>("rowsAfter");

        QTest::newRow("empty table is seeded") << QStringList{} << "UnknownDevice" << QStringList{"Q3"}
                                               << QStringList{"Q3"};
        QTest::newRow("unsupported names deleted") << QStringList{"Bogus", "Q3", "Bogus", "K1"} << "UnknownDevice"
                                                   << QStringList{"Q3"} << QStringList{"Q3"};
        // Seeding depends on the table being empty at the start of the call: here it only becomes
        // empty by the clean-up, so the result is empty and not Q3 as in the first row.
        QTest::newRow("all unsupported, no current") << QStringList{"Bogus"} << "UnknownDevice" << QStringList{}
                                                     << QStringList{};
        // A supported current device is added once the unsupported names are gone.
        QTest::newRow("all unsupported, current supported") << QStringList{"Bogus"} << "Q3" << QStringList{"Q3"}
                                                            << QStringList{"Q3"};
        QTest::newRow("unsupported current not added") << QStringList{"Q3"} << "TR270" << QStringList{"Q3"}
                                                       << QStringList{"Q3"};
        // clang-format on
    }

    void deviceList()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, current);
        seed("gorlax", "Device", stored);
        Utilities::saveCurrentDevice(current);
        // Converted so that the value has the type declared for the column, which QTEST needs for
        // its comparison.
        QTEST(QStringList(Utilities::getDisplayDeviceList()), "result");
        QTEST(rows("gorlax", "Device"), "rowsAfter");
        // The saved device outlasts the test, so it goes back to the value initTestCase left.
        Utilities::saveCurrentDevice("UnknownDevice");
    }

    void addDevice()
    {
        seed("gorlax", "Device", {"Q3"});
        // An empty name and a name already in the list are both refused with false, and the list
        // stays as it was.
        QVERIFY(!Utilities::updateDisplayDeviceList(""));
        QVERIFY(!Utilities::updateDisplayDeviceList("Q3"));
        QCOMPARE(rows("gorlax", "Device"), QStringList{"Q3"});
        // Not tested against the edition: the caller decides.
        QVERIFY(Utilities::updateDisplayDeviceList("it's new"));
        QCOMPARE(rows("gorlax", "Device"), QStringList({"Q3", "it's new"}));
    }
};

// The Q_OBJECT class is defined in a source file and not in a header, so the moc output has to be
// included here, after the class.
CORVALINTH_TEST_MAIN(TestDisplayLists)
#include "tst_displaylists.moc"
