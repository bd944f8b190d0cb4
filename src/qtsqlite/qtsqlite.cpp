#include "qtsqlite.h"

#include <QDebug>
#include <QMutexLocker>

#include <sqlite3.h>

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
    sqlite3_stmt *statement = nullptr;
    const int length = int(end - *tail);
    *ok = sqlite3_prepare_v2(db, *tail, length, &statement, tail) == SQLITE_OK;
    if (!*ok || !statement)
        return statement;
    const int parameters = sqlite3_bind_parameter_count(statement);
    for (int i = 1; i <= parameters; ++i) {
        if (*nextValue >= values.size()) {
            *ok = false; // an unbound parameter would silently read as NULL
            return statement;
        }
        const QByteArray value = values.at((*nextValue)++).toUtf8();
        if (sqlite3_bind_text(statement, i, value.constData(), value.size(), SQLITE_TRANSIENT) !=
            SQLITE_OK) {
            *ok = false;
            return statement;
        }
    }
    return statement;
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
