#include "qtsqlite.h"

#include "utilities/timings.h"

#include <QDebug>
#include <QMutexLocker>

#include <sqlite3.h>

#include <climits>
#include <cstdio>

namespace {

// The row handler: the label on standard error, then one line per column
// ("name = value", "NULL" for a null value) on standard output.
void printRow(sqlite3_stmt *statement)
{
    std::fprintf(stderr, "%s: ", "Sqlite3 callback function called");
    const int columns = sqlite3_column_count(statement);
    for (int i = 0; i < columns; ++i) {
        const bool isNull = sqlite3_column_type(statement, i) == SQLITE_NULL;
        const char *value = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
        std::fprintf(stdout, "%s = %s\n", sqlite3_column_name(statement, i),
                     isNull || !value ? "NULL" : value);
    }
}

// Whether only white space and semicolons are left of a statement text.
bool isBlank(const char *from, const char *end)
{
    for (; from < end; ++from) {
        if (*from != ';' && !QChar::isSpace(uchar(*from)))
            return false;
    }
    return true;
}

QString errorMessage(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Prepares the one statement of sql, binding nothing; null with the reason in
// error when it does not prepare, is empty or is followed by another statement.
sqlite3_stmt *prepareOnly(sqlite3 *db, const QByteArray &sql, QString *error)
{
    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    if (sql.size() >= INT_MAX) {
        *error = QStringLiteral("statement too long");
        return nullptr;
    }
    // The length includes the terminating NUL, so SQLite uses the text in place.
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()) + 1, &statement, &tail) !=
        SQLITE_OK) {
        *error = errorMessage(db);
        sqlite3_finalize(statement);
        return nullptr;
    }
    if (!statement) {
        *error = QStringLiteral("empty statement");
        return nullptr;
    }
    if (!isBlank(tail, sql.constData() + sql.size())) {
        *error = QStringLiteral("more than one statement");
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

// Steps a statement until it is done; SQLite's result code of the last step.
int stepToEnd(sqlite3_stmt *statement)
{
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    return rc;
}

} // namespace

QtSQLite::QtSQLite(QObject *parent) : QObject(parent) {}

QtSQLite::~QtSQLite() = default;

QString QtSQLite::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

sqlite3 *QtSQLite::open(const QString &path)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        qCritical().noquote() << "Can't open database file" << path << "due to"
                              << (db ? errorMessage(db) : QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close(db);
        return nullptr;
    }
    // A lock held by another connection (a reader, another process) delays a
    // statement instead of failing it at once.
    sqlite3_busy_timeout(db, Timings::ms(Timings::DatabaseBusy));
    return db;
}

void QtSQLite::logStatementFailure(const QString &path, const QString &statement, sqlite3 *db,
                                   const QString &error, bool withErrorLine)
{
    qCritical().noquote() << "Database file:" << path;
    qCritical().noquote() << "SQL command:" << statement;
    qCritical().noquote() << "SQL errmsg:" << errorMessage(db);
    if (withErrorLine)
        qCritical().noquote() << "SQL error:" << error;
}

sqlite3_stmt *QtSQLite::prepareNext(sqlite3 *db, const char **tail, const char *end,
                                    const QList<QString> &values, int *nextValue, bool *ok)
{
    Q_ASSERT(*end == '\0');
    sqlite3_stmt *statement = nullptr;
    if (end - *tail >= INT_MAX) {
        *ok = false;
        return nullptr;
    }
    // With the NUL counted, SQLite reads the text in place; a length that
    // stops short of it makes SQLite copy the whole rest of the text first,
    // once per statement, which costs the square of the statement count.
    const int length = int(end - *tail) + 1;
    *ok = sqlite3_prepare_v2(db, *tail, length, &statement, tail) == SQLITE_OK;
    if (!*ok || !statement)
        return statement;
    *ok = bindNext(statement, values, nextValue);
    return statement;
}

bool QtSQLite::bindNext(sqlite3_stmt *statement, const QList<QString> &values, int *nextValue)
{
    const int parameters = sqlite3_bind_parameter_count(statement);
    for (int i = 1; i <= parameters; ++i) {
        if (*nextValue >= values.size())
            return false; // an unbound parameter would silently read as NULL
        const QByteArray value = values.at((*nextValue)++).toUtf8();
        if (sqlite3_bind_text(statement, i, value.constData(), int(value.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            return false;
    }
    return true;
}

bool QtSQLite::executeSqlCmdByCallback(const QString &path, const QString &statementText,
                                       const QList<QString> &values)
{
    QMutexLocker locker(&m_mutex);
    sqlite3 *db = open(path);
    if (!db)
        return false;

    const QByteArray sql = statementText.toUtf8();
    const char *tail = sql.constData();
    const char *end = tail + sql.size();
    int nextValue = 0;
    QString error;
    while (tail < end) {
        bool ok = false;
        sqlite3_stmt *statement = prepareNext(db, &tail, end, values, &nextValue, &ok);
        if (!ok) {
            error = statement && sqlite3_errcode(db) == SQLITE_OK
                        ? QStringLiteral("parameter count does not match the values")
                        : QString::fromUtf8(sqlite3_errstr(sqlite3_errcode(db)));
            sqlite3_finalize(statement);
            break;
        }
        if (!statement)
            break; // nothing but white space or comments left
        if (isBlank(tail, end) && nextValue != values.size()) {
            error = QStringLiteral("parameter count does not match the values");
            sqlite3_finalize(statement);
            break;
        }
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            printRow(statement);
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            error = QString::fromUtf8(sqlite3_errstr(rc));
            break;
        }
    }
    if (error.isEmpty() && nextValue != values.size())
        error = QStringLiteral("parameter count does not match the values");

    if (!error.isEmpty()) {
        logStatementFailure(path, statementText, db, error, true);
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return false;
    }
    sqlite3_close(db);
    return true;
}

bool QtSQLite::executeForEachRow(const QString &path, const QString &first,
                                 const QString &statementText, const QList<QString> &values)
{
    QMutexLocker locker(&m_mutex);
    sqlite3 *db = open(path);
    if (!db)
        return false;

    QString failed = statementText;
    QString error;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        failed = QStringLiteral("BEGIN IMMEDIATE");
        error = errorMessage(db);
    } else if (!first.isEmpty()) {
        sqlite3_stmt *head = prepareOnly(db, first.toUtf8(), &error);
        if (head && sqlite3_bind_parameter_count(head) != 0) {
            error = QStringLiteral("parameter count does not match the values");
        } else if (head) {
            const int rc = stepToEnd(head);
            if (rc != SQLITE_DONE)
                error = QString::fromUtf8(sqlite3_errstr(rc));
        }
        sqlite3_finalize(head);
        if (!error.isEmpty())
            failed = first;
    }
    if (error.isEmpty())
        statement = prepareOnly(db, statementText.toUtf8(), &error);
    if (statement) {
        const int perRow = sqlite3_bind_parameter_count(statement);
        if (perRow == 0 ? !values.isEmpty() : values.size() % perRow != 0)
            error = QStringLiteral("the values do not fill whole rows of parameters");
        for (int next = 0; error.isEmpty() && next < values.size();) {
            sqlite3_reset(statement);
            if (!bindNext(statement, values, &next)) {
                error = errorMessage(db);
                break;
            }
            const int rc = stepToEnd(statement);
            if (rc != SQLITE_DONE)
                error = QString::fromUtf8(sqlite3_errstr(rc));
        }
        sqlite3_finalize(statement);
    }
    if (error.isEmpty() && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        failed = QStringLiteral("COMMIT");
        error = errorMessage(db);
    }
    if (!error.isEmpty()) {
        logStatementFailure(path, failed, db, error, true);
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return false;
    }
    sqlite3_close(db);
    return true;
}

sqlite3_stmt *QtSQLite::prepareSingle(sqlite3 *db, const QString &statementText,
                                      const QList<QString> &values, QString *error)
{
    const QByteArray sql = statementText.toUtf8();
    const char *tail = sql.constData();
    int nextValue = 0;
    bool ok = false;
    sqlite3_stmt *statement = prepareNext(db, &tail, tail + sql.size(), values, &nextValue, &ok);
    if (ok && statement && nextValue == values.size())
        return statement;
    if (!statement && ok)
        *error = QStringLiteral("empty statement");
    else if (statement && sqlite3_errcode(db) == SQLITE_OK)
        *error = QStringLiteral("parameter count does not match the values");
    else
        *error = errorMessage(db);
    sqlite3_finalize(statement);
    return nullptr;
}

bool QtSQLite::executeSqlCmdBySetup(const QString &path, const QString &statementText,
                                    const QList<QString> &values)
{
    sqlite3 *db = open(path);
    if (!db)
        return false;

    QString error;
    sqlite3_stmt *statement = prepareSingle(db, statementText, values, &error);
    if (!statement) {
        qCritical().noquote() << "Can't prepare sql command due to" << error;
        sqlite3_close(db);
        return false;
    }
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        logStatementFailure(path, statementText, db, QString::fromUtf8(sqlite3_errstr(rc)), true);
        sqlite3_close(db);
        return false;
    }
    sqlite3_close(db);
    return true;
}

bool QtSQLite::selectByGetTable(const QString &path, const QString &statementText,
                                QList<QString> &names, QList<QString> &values,
                                const QList<QString> &parameters)
{
    QMutexLocker locker(&m_mutex);
    sqlite3 *db = open(path);
    if (!db)
        return false;

    QString error;
    sqlite3_stmt *statement = prepareSingle(db, statementText, parameters, &error);
    if (!statement) {
        logStatementFailure(path, statementText, db, error, true);
        sqlite3_close(db);
        return false;
    }
    QList<QString> rowNames;
    QList<QString> rowValues;
    const int columns = sqlite3_column_count(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            rowNames.append(QString::fromUtf8(sqlite3_column_name(statement, i)));
            rowValues.append(QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, i))));
        }
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) {
        logStatementFailure(path, statementText, db, QString::fromUtf8(sqlite3_errstr(rc)), true);
        sqlite3_close(db);
        return false;
    }
    names = rowNames;
    values = rowValues;
    sqlite3_close(db);
    return true;
}

bool QtSQLite::selectByStmt(const QString &path, const QString &statementText)
{
    QMutexLocker locker(&m_mutex);
    sqlite3 *db = open(path);
    if (!db)
        return false;

    QString error;
    sqlite3_stmt *statement = prepareSingle(db, statementText, {}, &error);
    if (!statement) {
        logStatementFailure(path, statementText, db, error, false);
        sqlite3_close(db);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(statement);
        for (int i = 0; i < columns; ++i) {
            sqlite3_column_type(statement, i);
            sqlite3_column_name(statement, i);
        }
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) {
        logStatementFailure(path, statementText, db, QString::fromUtf8(sqlite3_errstr(rc)), true);
        sqlite3_close(db);
        return false;
    }
    sqlite3_close(db);
    return true;
}

sqlite3_stmt *QtSQLite::getSQLStmt(const QString &path, const QString &statementText,
                                   const QList<QString> &values)
{
    QMutexLocker locker(&m_mutex);
    sqlite3 *db = open(path);
    if (!db)
        return nullptr;

    QString error;
    sqlite3_stmt *statement = prepareSingle(db, statementText, values, &error);
    if (!statement) {
        logStatementFailure(path, statementText, db, error, false);
        sqlite3_close(db);
        return nullptr;
    }
    return statement;
}

void QtSQLite::releaseSQLStmt(sqlite3_stmt *statement)
{
    if (!statement)
        return;
    sqlite3 *db = sqlite3_db_handle(statement);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}
