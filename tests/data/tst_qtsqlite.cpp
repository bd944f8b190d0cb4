#include "testmain.h"
#include "sqlite3cli.h"
#include "qtsqlite/qtsqlite.h"

#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

#include <sqlite3.h>

class TestQtSQLite : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_db;

    void expectStatementLog(int lines)
    {
        static const char *labels[] = {
            "^Database file: ", "^SQL command: ", "^SQL errmsg: ", "^SQL error: "};
        for (int i = 0; i < lines; ++i)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QLatin1String(labels[i])));
    }

private slots:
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
        QCOMPARE(sqlite3Lines(m_db, "SELECT name FROM sqlite_master WHERE type = 'table'"),
                 QStringList{name});
    }

    void boundValuesAreStoredVerbatim()
    {
        QtSQLite db;
        QVERIFY(db.executeSqlCmdBySetup(m_db, "CREATE TABLE t (v TEXT)"));
        const QList<QString> values{"it's", "say \"hi\"", "x'); DROP TABLE t; --", "中文", ""};
        QString sql;
        for (int i = 0; i < values.size(); ++i)
            sql += "INSERT INTO t (v) VALUES (?);";
        QVERIFY(db.executeSqlCmdByCallback(m_db, sql, values));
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
        QList<QString> names{"stale"}, values{"stale"};
        QVERIFY(db.selectByGetTable(m_db, "SELECT a, b FROM t", names, values));
        QCOMPARE(names, QList<QString>({"a", "b", "a", "b", "a", "b"}));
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
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        ::dup2(out.handle(), STDOUT_FILENO);
        QtSQLite db;
        const bool ok = db.executeSqlCmdByCallback(
            m_db, "SELECT 'x' AS a, NULL AS b UNION ALL SELECT ?, 2", {"it's"});
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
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
        QTest::newRow("constraint fails on step") << schema << "INSERT INTO t VALUES (?)" << QStringList{"old"}
                                                  << QStringList{"old"};
        QTest::newRow("too few values") << schema << "INSERT INTO t VALUES (?)" << QStringList{} << QStringList{"old"};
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
        QVERIFY(!db.executeSqlCmdByCallback(m_db, statement, values));
        QTEST(sqlite3Lines(m_db, "SELECT v FROM t"), "rowsAfter");
    }

    void failedBatchRollsBack()
    {
        QtSQLite db;
        QVERIFY(db.executeSqlCmdByCallback(
            m_db, "CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('old');"));
        expectStatementLog(4);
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

    void openFailure()
    {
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
        QVERIFY(!QFileInfo::exists(path));
    }

    void statementHandOut()
    {
        QtSQLite db;
        QVERIFY(db.executeSqlCmdByCallback(
            m_db, "CREATE TABLE t (a TEXT, n INTEGER); INSERT INTO t VALUES ('k', 7);"));
        sqlite3_stmt *statement = db.getSQLStmt(m_db, "SELECT a, n FROM t WHERE a = ?", {"k"});
        QVERIFY(statement);
        QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
        QCOMPARE(sqlite3_column_count(statement), 2);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))),
                 QByteArray("k"));
        QCOMPARE(sqlite3_column_int(statement, 1), 7);
        db.releaseSQLStmt(statement);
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
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression("^Can't prepare sql command due to .*syntax error"));
        QVERIFY(!db.executeSqlCmdBySetup(m_db, "CREAT TABLE t (v TEXT)"));
    }
};

CORVALINTH_TEST_MAIN(TestQtSQLite)
#include "tst_qtsqlite.moc"
