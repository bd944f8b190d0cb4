/*
 * Runs the QtSQLite wrapper against real database files and checks the outcome by a second route,
 * sqlite3Lines, so that the wrapper does not vouch for itself. Before each test init() names a
 * database file after the test function and removes an older one. Tests of failing calls register
 * the expected log lines first, because Qt Test has to know them before they are written.
 * LockHolder plays a competing connection on another thread, for the tests of how long a write
 * waits.
 */
#include "testmain.h"
#include "sqlite3cli.h"
#include "qtsqlite/qtsqlite.h"
#include "utilities/timings.h"

#include <QTemporaryDir>
#include <QTemporaryFile>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include <sqlite3.h>

namespace {

// A second connection, on a thread of its own, that holds a lock on the file:
// a writer's exclusive lock or a reader's shared lock, kept from start() until
// the hold time has passed or release() is called.
class LockHolder
{
public:
    // A writer's exclusive lock stops others at once. A reader's shared lock lets another
    // connection begin its write and blocks it at the commit at the latest, so the two kinds test
    // different moments of waiting.
    enum Kind { Writer, Reader };

    // The thread uses members of this object, so it has to end before they go, and destroying a
    // std::thread that is still joinable ends the program. The joinable test covers a holder that
    // was never started.
    ~LockHolder()
    {
        release();
        if (m_thread.joinable())
            m_thread.join();
    }

    // True once the lock is held.
    bool start(const QString &path, Kind kind, int holdMs)
    {
        // Call start() once per holder: assigning to a thread that is still joinable would end the
        // program. The connection is opened, used and closed inside this thread alone.
        m_thread = std::thread([this, path, kind, holdMs] {
            sqlite3 *db = nullptr;
            sqlite3_stmt *read = nullptr;
            // Opened without the create flag, so the database file has to exist already.
            bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE,
                                      nullptr) == SQLITE_OK;
            // A plain BEGIN takes no lock yet; the reader gets its shared lock from the first step
            // of the SELECT. That step must return a row, so table t needs at least one, otherwise
            // the holder ends up as Failed.
            if (ok && kind == Writer) {
                ok = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
            } else if (ok) {
                // A read in progress inside a transaction keeps its shared lock.
                ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
                     sqlite3_prepare_v2(db, "SELECT v FROM t", -1, &read, nullptr) == SQLITE_OK &&
                     sqlite3_step(read) == SQLITE_ROW;
            }
            m_state = ok ? Held : Failed;
            // The hold time counts from the moment the lock was taken, not from the call of
            // start().
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs);
            while (!m_releaseAsked && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Marked before the lock goes: whoever got through after it sees the mark.
            m_released = true;
            // The unfinished SELECT keeps the shared lock, so it goes before the COMMIT. For a
            // writer the pointer is still null, which sqlite3_finalize accepts.
            sqlite3_finalize(read);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        // Waits up to ten seconds for the thread to report, then tells Held from Failed; running
        // out of time also gives false.
        return QTest::qWaitFor([this] { return m_state != Starting; }, 10000) && m_state == Held;
    }

    // Only asks: the thread looks at the flag about every 5 ms, so the lock is still held for a
    // moment after this returns.
    void release() { m_releaseAsked = true; }
    // Becomes true just before the lock is given up, so true means the holder has finished
    // waiting, not that the file is already free.
    bool released() const { return m_released; }

private:
    enum State { Starting, Held, Failed };
    std::thread m_thread;
    // The three flags are atomic because the holder's thread and the test's thread use them at the
    // same time.
    std::atomic<int> m_state{Starting};
    std::atomic<bool> m_releaseAsked{false};
    std::atomic<bool> m_released{false};
};

} // namespace

class TestQtSQLite : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_db;

    // Expects the first lines of a statement's error report, in this order and at most four. With
    // 3, the closing "SQL error: " line is not expected. Call it just before the failing call: Qt
    // Test also fails a test when an expected message never comes.
    void expectStatementLog(int lines)
    {
        static const char *labels[] = {
            "^Database file: ", "^SQL command: ", "^SQL errmsg: ", "^SQL error: "};
        for (int i = 0; i < lines; ++i)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QLatin1String(labels[i])));
    }

private slots:
    // Runs after each test even when it failed halfway, so a shortened or lengthened database wait
    // does not reach the next one.
    void cleanup() { Timings::resetForTesting(); }

    // Runs before each data row too, and all rows of a test share one function name and so one
    // file. Removing it gives each row an empty database.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_db = m_dir.filePath(QStringLiteral("%1.db").arg(QTest::currentTestFunction()));
        QFile::remove(m_db);
    }

    void quoteIdentifier_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "gorlax" << "\"gorlax\"";
        QTest::newRow("brackets") << "Corvalinth[K15V2]" << "\"Corvalinth[K15V2]\"";
        // A double quote inside the name is doubled and the whole is wrapped in quotes: a"b
        // becomes "a""b".
        QTest::newRow("quote inside") << "a\"b" << "\"a\"\"b\"";
        QTest::newRow("injection attempt") << "x\" (a); DROP TABLE y; --" << "\"x\"\" (a); DROP TABLE y; --\"";
        // clang-format on
    }

    void quoteIdentifier()
    {
        QFETCH(QString, name);
        QTEST(QtSQLite::quoteIdentifier(name), "quoted");
        // The quoted name really names one table, whatever it holds.
        QtSQLite db;
        QVERIFY(db.executeSqlCmdBySetup(m_db, QStringLiteral("CREATE TABLE %1 (\"Profile\" TEXT)")
                                                  .arg(QtSQLite::quoteIdentifier(name))));
        // Exactly one table with the unchanged name shows that the text was taken as a name: had
        // the quoting broken, the list would be different.
        QCOMPARE(sqlite3Lines(m_db, "SELECT name FROM sqlite_master WHERE type = 'table'"),
                 QStringList{name});
    }

    void boundValuesAreStoredVerbatim()
    {
        QtSQLite db;
        QVERIFY(db.executeSqlCmdBySetup(m_db, "CREATE TABLE t (v TEXT)"));
        const QList<QString> values{"it's", "say \"hi\"", "x'); DROP TABLE t; --", "中文", ""};
        QString sql;
        // Five statements with one placeholder each: the list of values is used up across the
        // statements, so the first INSERT takes the first value and the last one the fifth.
        for (int i = 0; i < values.size(); ++i)
            sql += "INSERT INTO t (v) VALUES (?);";
        QVERIFY(db.executeSqlCmdByCallback(m_db, sql, values));
        // quote() doubles apostrophes and prints '' for empty text but NULL for a null, so the
        // last entry shows that an empty string was stored as text.
        QCOMPARE(
            sqlite3Lines(m_db, "SELECT quote(v) FROM t ORDER BY rowid"),
            QStringList({"'it''s'", "'say \"hi\"'", "'x''); DROP TABLE t; --'", "'中文'", "''"}));

        QList<QString> names, read;
        QVERIFY(db.selectByGetTable(m_db, "SELECT v FROM t WHERE v = ?", names, read, {"it's"}));
        QCOMPARE(read, QList<QString>{"it's"});
    }

    void getTableLists()
    {
        QtSQLite db;
        QVERIFY(db.executeSqlCmdByCallback(m_db,
                                           "CREATE TABLE t (a TEXT, b INTEGER);"
                                           "INSERT INTO t VALUES ('x', 1); INSERT INTO t VALUES "
                                           "(NULL, 2); INSERT INTO t VALUES ('z', NULL);"));
        // Filled beforehand to show that a successful query replaces the lists instead of adding
        // to them.
        QList<QString> names{"stale"}, values{"stale"};
        QVERIFY(db.selectByGetTable(m_db, "SELECT a, b FROM t", names, values));
        // The column names are repeated for each row: two columns and three rows give six entries,
        // so names and values can be walked with one index.
        QCOMPARE(names, QList<QString>({"a", "b", "a", "b", "a", "b"}));
        // A null is returned as empty text, so the lists cannot tell it from a stored empty
        // string.
        QCOMPARE(values, QList<QString>({"x", "1", "", "2", "z", ""}));

        // An empty result empties the lists; a failing query leaves them alone.
        QVERIFY(db.selectByGetTable(m_db, "SELECT a FROM t WHERE 0", names, values));
        QVERIFY(names.isEmpty() && values.isEmpty());
        names = {"keep"};
        values = {"keep"};
        expectStatementLog(4);
        QVERIFY(!db.selectByGetTable(m_db, "SELECT a FROM missing", names, values));
        QCOMPARE(names, QList<QString>{"keep"});
        QCOMPARE(values, QList<QString>{"keep"});
    }

    // Result rows of executeSqlCmdByCallback go to standard output, one
    // "name = value" line per column.
    void rowHandlerPrintsRows()
    {
        QTemporaryFile out;
        QVERIFY(out.open());
        // Text still waiting in the buffer would otherwise end up in the temporary file.
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        ::dup2(out.handle(), STDOUT_FILENO);
        QtSQLite db;
        const bool ok = db.executeSqlCmdByCallback(
            m_db, "SELECT 'x' AS a, NULL AS b UNION ALL SELECT ?, 2", {"it's"});
        // Flushed while the descriptor still points at the file, or the rows would be written to
        // the real output after it is put back.
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        // Checked only now, because a failing QVERIFY returns at once and would leave standard
        // output redirected.
        QVERIFY(ok);
        QCOMPARE(TestEnv::readFile(out.fileName()),
                 QByteArray("a = x\nb = NULL\na = it's\nb = 2\n"));
    }

    void failuresAreReported_data()
    {
        // clang-format off
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("rowsAfter");

        const QString schema = "CREATE TABLE t (v TEXT NOT NULL UNIQUE); INSERT INTO t VALUES ('old');";
        QTest::newRow("syntax error") << schema << "INSERT INTO t VALUE (?)" << QStringList{"a"} << QStringList{"old"};
        QTest::newRow("missing table") << schema << "INSERT INTO nope VALUES (?)" << QStringList{"a"} << QStringList{"old"};
        // This one prepares without trouble; the UNIQUE column refuses a second 'old' only when
        // the statement runs.
        QTest::newRow("constraint fails on step") << schema << "INSERT INTO t VALUES (?)" << QStringList{"old"}
                                                  << QStringList{"old"};
        QTest::newRow("too few values") << schema << "INSERT INTO t VALUES (?)" << QStringList{} << QStringList{"old"};
        // The number of values has to match the number of placeholders exactly, so a surplus value
        // is an error and is not dropped.
        QTest::newRow("too many values") << schema << "INSERT INTO t VALUES (?)" << QStringList{"a", "b"}
                                         << QStringList{"old"};
        // clang-format on
    }

    void failuresAreReported()
    {
        QFETCH(QString, setup);
        QFETCH(QString, statement);
        QFETCH(QStringList, values);
        QtSQLite db;
        QVERIFY(db.executeSqlCmdByCallback(m_db, setup));

        // executeSqlCmdBySetup: a statement that prepares but fails is no success.
        QVERIFY(!db.executeSqlCmdBySetup(m_db, statement, values));
        // The same statement by the other entry point; one look at the rows afterwards then covers
        // both calls.
        QVERIFY(!db.executeSqlCmdByCallback(m_db, statement, values));
        QTEST(sqlite3Lines(m_db, "SELECT v FROM t"), "rowsAfter");
    }

    void failedBatchRollsBack()
    {
        QtSQLite db;
        QVERIFY(db.executeSqlCmdByCallback(
            m_db, "CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('old');"));
        expectStatementLog(4);
        // The DELETE and the first INSERT have already run when the insert into the missing table
        // fails, and the COMMIT is never reached. The old row can only come back if the open
        // transaction is rolled back.
        QVERIFY(!db.executeSqlCmdByCallback(m_db,
                                            "BEGIN; DELETE FROM t; INSERT INTO t VALUES (?); "
                                            "INSERT INTO missing VALUES (?); COMMIT;",
                                            {"new", "x"}));
        QCOMPARE(sqlite3Lines(m_db, "SELECT v FROM t"), QStringList{"old"});
        // The connection was left clean: the next write goes through.
        QVERIFY(db.executeSqlCmdByCallback(
            m_db, "BEGIN; DELETE FROM t; INSERT INTO t VALUES (?); COMMIT;", {"new"}));
        QCOMPARE(sqlite3Lines(m_db, "SELECT v FROM t"), QStringList{"new"});
    }

    // One prepared statement run once per row of values, after an optional
    // first statement, in one transaction.
    void executeForEachRow()
    {
        QtSQLite db;
        QVERIFY(db.executeSqlCmdByCallback(
            m_db, "CREATE TABLE t (a TEXT, b TEXT UNIQUE); INSERT INTO t VALUES ('old', 'o');"));
        // The values are cut into rows by the number of placeholders: six values for two
        // placeholders give three runs, (1, x), (2, it's) and (3, z).
        QVERIFY(db.executeForEachRow(m_db, "DELETE FROM t", "INSERT INTO t VALUES (?, ?)",
                                     {"1", "x", "2", "it's", "3", "z"}));
        QCOMPARE(sqlite3Lines(m_db, "SELECT a, b FROM t"), QStringList({"1|x", "2|it's", "3|z"}));
        // Without a first statement only the repeated one runs: here twice with one value each,
        // removing rows 1 and 3.
        QVERIFY(db.executeForEachRow(m_db, QString(), "DELETE FROM t WHERE a = ?", {"1", "3"}));
        QCOMPARE(sqlite3Lines(m_db, "SELECT a, b FROM t"), QStringList{"2|it's"});
        // With no values the repeated statement does not run at all, but the first one still does,
        // which leaves the table empty.
        QVERIFY(db.executeForEachRow(m_db, "DELETE FROM t", "INSERT INTO t VALUES (?, ?)", {}));
        QCOMPARE(sqlite3Lines(m_db, "SELECT count(*) FROM t"), QStringList{"0"});
    }

    void executeForEachRowFailures_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("logLines");

        // Column b is UNIQUE and the second row repeats "x", so the DELETE and the first inserted
        // row both have to be undone.
        QTest::newRow("a row fails: all undone")
            << "DELETE FROM t"
            << "INSERT INTO t VALUES (?, ?)" << QStringList{"1", "x", "2", "x"} << 4;
        // Three values do not divide into rows of two, and the whole call is refused instead of
        // running the one complete row.
        QTest::newRow("values short of a row")
            << "DELETE FROM t"
            << "INSERT INTO t VALUES (?, ?)" << QStringList{"1", "x", "2"} << 4;
        QTest::newRow("values for a statement without parameters")
            << ""
            << "DELETE FROM t" << QStringList{"1"} << 4;
        QTest::newRow("two statements")
            << ""
            << "DELETE FROM t; INSERT INTO t VALUES (?, ?)" << QStringList{"1", "x"} << 4;
        QTest::newRow("first statement fails")
            << "DELETE FROM missing"
            << "INSERT INTO t VALUES (?, ?)" << QStringList{"1", "x"} << 4;
        // The values belong to the repeated statement; a first statement with a placeholder gets
        // none and is an error.
        QTest::newRow("first statement wants values")
            << "DELETE FROM t WHERE a = ?"
            << "INSERT INTO t VALUES (?, ?)" << QStringList{"1", "x"} << 4;
    }

    void executeForEachRowFailures()
    {
        QFETCH(QString, first);
        QFETCH(QString, statement);
        QFETCH(QStringList, values);
        QFETCH(int, logLines);
        QtSQLite db;
        QVERIFY(db.executeSqlCmdByCallback(
            m_db, "CREATE TABLE t (a TEXT, b TEXT UNIQUE); INSERT INTO t VALUES ('old', 'o');"));
        expectStatementLog(logLines);
        QVERIFY(!db.executeForEachRow(m_db, first, statement, values));
        // The same check for all rows: whatever went wrong, the original row is still there and
        // nothing was added.
        QCOMPARE(sqlite3Lines(m_db, "SELECT a, b FROM t"), QStringList{"old|o"});
    }

    // Preparing the statements of a long text one after the other must not
    // copy the rest of the text each time (which made a text of n statements
    // cost n squared): SQLite's memory high-water mark stays far below the
    // text's size.
    void longStatementTextIsNotCopied()
    {
        QtSQLite db;
        QVERIFY(db.executeSqlCmdBySetup(m_db, "CREATE TABLE t (v TEXT)"));
        // The condition is false for any row, so running the text many times over prints nothing
        // and what is measured is the handling of the text.
        const QByteArray one = "SELECT v FROM t WHERE 0;";
        // SQLite's peak memory for a run of the text: the connection's own
        // share is the same for any text.
        auto peakFor = [&](const QString &text) -> sqlite3_int64 {
            // Sets the high-water mark back to the present use, so that an earlier peak does not
            // count in this measurement.
            sqlite3_memory_highwater(1);
            const sqlite3_int64 before = sqlite3_memory_used();
            if (!db.executeSqlCmdByCallback(m_db, text))
                return -1;
            return sqlite3_memory_highwater(0) - before;
        };
        const QString shortText = QString::fromLatin1(one.repeated(2));
        // 10000 statements of 24 characters make 240000, so the limit below is 60000 bytes. A
        // single copy of the remaining text after the first statement would already take nearly
        // 240000.
        const QString longText = QString::fromLatin1(one.repeated(10000));
        const sqlite3_int64 shortPeak = peakFor(shortText);
        const sqlite3_int64 longPeak = peakFor(longText);
        QVERIFY(shortPeak > 0);
        // Subtracting the peak of the short text cancels what the connection needs for any text,
        // leaving the growth caused by length.
        QVERIFY2(longPeak - shortPeak < longText.size() / 4,
                 qPrintable(QStringLiteral("peak %1 bytes for a text of %2 bytes, %3 for %4")
                                .arg(longPeak)
                                .arg(longText.size())
                                .arg(shortPeak)
                                .arg(shortText.size())));
    }

    // Another connection holding the file briefly, as a writer or as a
    // reader, delays a write instead of failing it.
    void writeWaitsForAnotherConnection_data()
    {
        // Passed as an int and cast back in the test, which spares registering the enum as a Qt
        // meta type.
        QTest::addColumn<int>("kind");
        QTest::newRow("writer") << int(LockHolder::Writer);
        QTest::newRow("reader") << int(LockHolder::Reader);
    }

    void writeWaitsForAnotherConnection()
    {
        QFETCH(int, kind);
        // Generous, so that a loaded machine cannot make the holder overrun it.
        Timings::setForTesting(Timings::DatabaseBusy, 30000);
        QtSQLite db;
        QVERIFY(db.executeSqlCmdByCallback(m_db, "CREATE TABLE t (v TEXT); INSERT INTO t "
                                                 "VALUES ('old');"));
        {
            // The scope ends the holder, and with it its thread and connection, before the rows
            // are read and the second holder starts.
            LockHolder holder;
            QVERIFY(holder.start(m_db, LockHolder::Kind(kind), 300));
            QVERIFY(db.executeForEachRow(m_db, "DELETE FROM t", "INSERT INTO t VALUES (?)",
                                         {"a", "b"}));
            // True only if the write returned after the 300 ms were over; a write that slipped
            // past the lock would find it false.
            QVERIFY(holder.released());
        }
        QCOMPARE(sqlite3Lines(m_db, "SELECT v FROM t"), QStringList({"a", "b"}));
        {
            LockHolder holder;
            QVERIFY(holder.start(m_db, LockHolder::Kind(kind), 300));
            // The same wait by way of the other entry point, which must not depend on
            // executeForEachRow.
            QVERIFY(db.executeSqlCmdByCallback(m_db, "INSERT INTO t VALUES (?)", {"c"}));
            QVERIFY(holder.released());
        }
        QCOMPARE(sqlite3Lines(m_db, "SELECT v FROM t"), QStringList({"a", "b", "c"}));
    }

    // A lock held longer than the wait still fails the write, logged, with
    // nothing changed.
    void writeGivesUpAfterTheWait()
    {
        QtSQLite db;
        QVERIFY(db.executeSqlCmdByCallback(m_db, "CREATE TABLE t (v TEXT); INSERT INTO t "
                                                 "VALUES ('old');"));
        // Set after the table is made, so that only the write under test has the short wait.
        Timings::setForTesting(Timings::DatabaseBusy, 100);
        LockHolder holder;
        // Held for ten minutes, far beyond the 100 ms wait, so the lock cannot run out by itself.
        // As a reader it may let the DELETE and INSERT begin, and these must then be undone.
        QVERIFY(holder.start(m_db, LockHolder::Reader, 600000));
        expectStatementLog(4);
        QVERIFY(!db.executeForEachRow(m_db, "DELETE FROM t", "INSERT INTO t VALUES (?)", {"a"}));
        // The lock was still held when the write came back, so it failed by giving up and not for
        // another reason.
        QVERIFY(!holder.released());
        holder.release();
        // release() only sets a flag for the other thread, so the result has to be waited for.
        QTRY_VERIFY(holder.released());
        QCOMPARE(sqlite3Lines(m_db, "SELECT v FROM t"), QStringList{"old"});
    }

    void openFailure()
    {
        // SQLite makes a missing file but not missing folders, so opening this path fails on any
        // machine.
        const QString path = m_dir.filePath("no/such/folder/x.db");
        QtSQLite db;
        QList<QString> names, values;
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^Can't open database file .*x\\.db due to "));
        QVERIFY(!db.executeSqlCmdBySetup(path, "CREATE TABLE t (v TEXT)"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Can't open database file "));
        QVERIFY(!db.selectByGetTable(path, "SELECT 1", names, values));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Can't open database file "));
        QVERIFY(!db.getSQLStmt(path, "SELECT 1"));
        // A failed open leaves nothing behind on disk.
        QVERIFY(!QFileInfo::exists(path));
    }

    void statementHandOut()
    {
        QtSQLite db;
        QVERIFY(db.executeSqlCmdByCallback(
            m_db, "CREATE TABLE t (a TEXT, n INTEGER); INSERT INTO t VALUES ('k', 7);"));
        // The statement comes back with its value bound but not yet run: the caller steps it,
        // reads the columns, and has to give it back through releaseSQLStmt.
        sqlite3_stmt *statement = db.getSQLStmt(m_db, "SELECT a, n FROM t WHERE a = ?", {"k"});
        QVERIFY(statement);
        QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
        QCOMPARE(sqlite3_column_count(statement), 2);
        // Copied into a QByteArray at once, as SQLite's pointer is good only until the statement
        // is stepped again or released.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))),
                 QByteArray("k"));
        QCOMPARE(sqlite3_column_int(statement, 1), 7);
        db.releaseSQLStmt(statement);
        // Null is accepted, so a caller can release the result of a failed getSQLStmt without
        // testing it.
        db.releaseSQLStmt(nullptr);

        // A statement that does not prepare: null, three log lines, and the
        // connection closed again (SQLite's memory back where it was).
        const sqlite3_int64 before = sqlite3_memory_used();
        expectStatementLog(3);
        QVERIFY(!db.getSQLStmt(m_db, "SELEKT nothing"));
        QCOMPARE(sqlite3_memory_used(), before);
        QVERIFY(db.selectByStmt(m_db, "SELECT a, n FROM t"));
        expectStatementLog(3);
        QVERIFY(!db.selectByStmt(m_db, "SELECT nope FROM t"));
    }

    void prepareFailureInSetup()
    {
        QtSQLite db;
        // A statement that cannot be prepared is reported by executeSqlCmdBySetup in one line of
        // its own, not in the labelled lines of expectStatementLog.
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression("^Can't prepare sql command due to .*syntax error"));
        QVERIFY(!db.executeSqlCmdBySetup(m_db, "CREAT TABLE t (v TEXT)"));
    }
};

CORVALINTH_TEST_MAIN(TestQtSQLite)
#include "tst_qtsqlite.moc"
