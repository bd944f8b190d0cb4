#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// A thin wrapper over SQLite for the cache database. Every operation opens
// the file, runs its statement and closes the file again before it returns
// (except getSQLStmt, whose statement keeps its connection until
// releaseSQLStmt). Values are never written into a statement's text: they are
// bound to its positional parameters ("?") in order. Failures are logged at
// the critical level and reported by the result. A statement that finds the
// file locked by another connection waits for it (Timings::DatabaseBusy)
// before it fails.
class QtSQLite : public QObject
{
    Q_OBJECT

public:
    explicit QtSQLite(QObject *parent = nullptr);
    ~QtSQLite() override;

    // Runs one or more statements (separated by ";"); the values are bound to
    // their parameters in order across the statements. Result rows go to the
    // row handler (standard output). A failure inside an explicit transaction
    // rolls it back. True when every statement ran without error.
    [[nodiscard]] bool executeSqlCmdByCallback(const QString &path, const QString &statement,
                                               const QList<QString> &values = {});
    // Prepares the first statement, binds the values and steps it once. True
    // when it was prepared and the step succeeded.
    [[nodiscard]] bool executeSqlCmdBySetup(const QString &path, const QString &statement,
                                            const QList<QString> &values = {});
    // Runs first (when not empty, without values), then the single statement
    // once per row: prepared once, and for each run bound to the next values,
    // as many as it has parameters. All in one transaction that is rolled back
    // on any failure. values must hold whole rows; none runs it no time.
    [[nodiscard]] bool executeForEachRow(const QString &path, const QString &first,
                                         const QString &statement, const QList<QString> &values);
    // Runs a query and appends, per row and per column, the column's name to
    // names and its value as text to values (NULL as an empty text). The lists
    // are replaced only on success.
    [[nodiscard]] bool selectByGetTable(const QString &path, const QString &statement,
                                        QList<QString> &names, QList<QString> &values,
                                        const QList<QString> &parameters = {});
    // Steps a query through all its rows, keeping nothing.
    [[nodiscard]] bool selectByStmt(const QString &path, const QString &statement);
    // A prepared statement with its connection left open, or null. The caller
    // steps it with SQLite's functions and hands it to releaseSQLStmt.
    [[nodiscard]] sqlite3_stmt *getSQLStmt(const QString &path, const QString &statement,
                                           const QList<QString> &values = {});
    // Finalizes a statement from getSQLStmt and closes its connection.
    void releaseSQLStmt(sqlite3_stmt *statement);

    // name as a quoted SQL identifier: in double quotes, inner quotes doubled.
    static QString quoteIdentifier(const QString &name);

private:
    sqlite3 *open(const QString &path);
    // Prepares the statement at *tail (advancing it), binds as many values as
    // it has parameters from *nextValue on. Null statement with ok == true
    // means only white space or comments were left. *end must be the text's
    // terminating NUL: SQLite then reads the text in place instead of copying
    // the rest of it for every statement.
    sqlite3_stmt *prepareNext(sqlite3 *db, const char **tail, const char *end,
                              const QList<QString> &values, int *nextValue, bool *ok);
    // Binds the values from *nextValue on to all parameters of statement.
    static bool bindNext(sqlite3_stmt *statement, const QList<QString> &values, int *nextValue);
    // Prepares exactly one statement with all values bound; null and the
    // reason in error otherwise.
    sqlite3_stmt *prepareSingle(sqlite3 *db, const QString &statement, const QList<QString> &values,
                                QString *error);
    void logStatementFailure(const QString &path, const QString &statement, sqlite3 *db,
                             const QString &error, bool withErrorLine);

    QMutex m_mutex;
};
