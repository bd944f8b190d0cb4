/*
 * Keeps two kinds of display order in one SQLite file: profiles in a table named after the device
 * model, and device names in a table named after the edition id. Each operation uses its own
 * QtSQLite object, and no list is cached between calls. Table names are quoted into the SQL, while
 * the values travel as bound parameters. Profile operations first pass the model check, and
 * ensureDisplayProfileTable must have created a model's table before an order can be stored in it.
 * Reading a list can also write: an empty one is filled, and the device list is cleaned and
 * extended.
 */
#include "utilities.h"

#include "qtsqlite/qtsqlite.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QDebug>
#include <QDir>

// Both list tables have one text column and no key; a list's order is the
// insertion (row id) order, which a plain SELECT returns.

namespace {

// Both column names already carry their SQL quotes and go into statements as they are; passing
// them through quoteIdentifier would quote them twice.
const QString kProfileColumn = QStringLiteral("\"Profile\"");
const QString kDeviceColumn = QStringLiteral("\"Device\"");

// All values of the table's one column in row order; false when the read failed.
bool readList(const QString &table, const QString &column, QList<QString> &values)
{
    QtSQLite db;
    QList<QString> names;
    return db.selectByGetTable(
        Utilities::getDataCacheFilePath(),
        QStringLiteral("SELECT %1 FROM %2").arg(column, QtSQLite::quoteIdentifier(table)), names,
        values);
}

// Replaces the table's content by items, in one transaction: one prepared
// insert, bound anew for each item.
bool rewriteList(const QString &table, const QString &column, const QList<QString> &items)
{
    const QString quoted = QtSQLite::quoteIdentifier(table);
    QtSQLite db;
    return db.executeForEachRow(
        Utilities::getDataCacheFilePath(), QStringLiteral("DELETE FROM %1").arg(quoted),
        QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(quoted, column), items);
}

// The values are bound to the question marks in order, so their count and sequence must match the
// statement.
bool runStatement(const QString &sql, const QList<QString> &values)
{
    QtSQLite db;
    return db.executeSqlCmdByCallback(Utilities::getDataCacheFilePath(), sql, values);
}

// The model becomes a table name, so this limits which tables the profile operations can touch. An
// empty text is refused, not taken as the current device.
bool checkProfileModel(const QString &model)
{
    if (Utilities::isDisplayProfileModel(model))
        return true;
    qWarning().noquote() << "Not a device model, no profile order is kept for:" << model;
    return false;
}

} // namespace

QString Utilities::getDataCacheFilePath()
{
    return QDir::toNativeSeparators(getCorvalinthConfigPath() + QStringLiteral("/DataCache.db"));
}

bool Utilities::isDisplayProfileModel(const QString &model)
{
    return isSoftwareSupportDevice(model) || model == QLatin1String("UnknownDevice");
}

bool Utilities::ensureDisplayProfileTable(const QString &model)
{
    if (!checkProfileModel(model))
        return false;
    const QString folder = getCorvalinthConfigPath();
    // SQLite creates a missing database file but not its folder, so the folder has to exist before
    // the first open; mkpath also makes missing parents.
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        qWarning().noquote() << "Cannot create the configuration folder" << folder;
        return false;
    }
    QtSQLite db;
    // IF NOT EXISTS lets this be called repeatedly without losing a stored order.
    return db.executeSqlCmdBySetup(getDataCacheFilePath(),
                                   QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2 TEXT)")
                                       .arg(QtSQLite::quoteIdentifier(model), kProfileColumn));
}

QList<QString> Utilities::getDisplayProfileList(const QString &model,
                                                const QList<QString> &profiles)
{
    if (!checkProfileModel(model))
        return profiles;
    QList<QString> stored;
    // A stored order wins unchanged over the argument: with B, A stored and A, B, C given, the
    // result is B, A, and C has to be added through insertDisplayProfileItem. A failed read is
    // treated like an empty table.
    if (readList(model, kProfileColumn, stored) && !stored.isEmpty())
        return stored;
    // The caller gets its own list back even when storing it fails.
    rewriteList(model, kProfileColumn, profiles);
    return profiles;
}

bool Utilities::updateDisplayProfileList(const QString &model, const QList<QString> &profiles)
{
    return checkProfileModel(model) && rewriteList(model, kProfileColumn, profiles);
}

// The new row goes to the end of the order. The table has no unique key, so inserting a name twice
// lists it twice.
bool Utilities::insertDisplayProfileItem(const QString &model, const QString &profile)
{
    return checkProfileModel(model) &&
           runStatement(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)")
                            .arg(QtSQLite::quoteIdentifier(model), kProfileColumn),
                        {profile});
}

// Removes each row holding the name, duplicates included; the others keep their relative order.
bool Utilities::deleteDisplayProfileItem(const QString &model, const QString &profile)
{
    return checkProfileModel(model) &&
           runStatement(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                            .arg(QtSQLite::quoteIdentifier(model), kProfileColumn),
                        {profile});
}

bool Utilities::updateDisplayProfileItem(const QString &model, const QString &newProfile,
                                         const QString &oldProfile)
{
    // Updating in place keeps the row id and with it the position: renaming B to D in A, B, C
    // gives A, D, C, whereas delete and insert would move it to the end. The new name is bound
    // first, the old one second.
    return checkProfileModel(model) &&
           runStatement(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?")
                            .arg(QtSQLite::quoteIdentifier(model), kProfileColumn),
                        {newProfile, oldProfile});
}

QList<QString> Utilities::getDisplayDeviceList()
{
    const QString edition = ZRCoreConfiguration::getSoftwareUUID();
    QList<QString> result;
    QList<QString> stored;
    // Without an edition id there is no table name, so the edition's own device list is used and
    // nothing is written.
    if (edition.isEmpty()) {
        qWarning() << "No edition id: the device list is not kept";
        result = ZRCoreConfiguration::getSupportDevice();
    } else if (!readList(edition, kDeviceColumn, stored) || stored.isEmpty()) {
        result = ZRCoreConfiguration::getSupportDevice();
        rewriteList(edition, kDeviceColumn, result);
    } else {
        // Supported names keep their stored order in result. Each unsupported name is collected
        // once, because a single DELETE removes all its rows.
        QList<QString> unsupported;
        for (const QString &name : std::as_const(stored)) {
            if (ZRCoreConfiguration::isSupportThisDevice(name))
                result.append(name);
            else if (!unsupported.contains(name))
                unsupported.append(name);
        }
        if (!unsupported.isEmpty()) {
            QtSQLite db;
            const bool removed =
                db.executeForEachRow(getDataCacheFilePath(), QString(),
                                     QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                         .arg(QtSQLite::quoteIdentifier(edition), kDeviceColumn),
                                     unsupported);
            // A failed removal affects only the table, as result is already filtered; the next
            // call finds the same names and tries again.
            if (!removed)
                qWarning() << "Devices this edition does not support stay in its device list";
        }
    }

    const QString current = getDeviceInfoName(getCurrentDevice());
    // The current pad is shown even if the stored list lacks it; the contains test keeps it from
    // being added again on later calls.
    if (ZRCoreConfiguration::isSupportThisDevice(current) && !result.contains(current)) {
        result.append(current);
        if (!edition.isEmpty())
            runStatement(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)")
                             .arg(QtSQLite::quoteIdentifier(edition), kDeviceColumn),
                         {current});
    }
    return result;
}

bool Utilities::updateDisplayDeviceList(const QString &device)
{
    // This call may itself fill the table or append the current pad, so adding a supported current
    // pad returns false: it is already listed by then.
    if (device.isEmpty() || getDisplayDeviceList().contains(device))
        return false;
    const QString edition = ZRCoreConfiguration::getSoftwareUUID();
    if (edition.isEmpty())
        return false;
    QtSQLite db;
    return db.executeSqlCmdBySetup(getDataCacheFilePath(),
                                   QStringLiteral("INSERT INTO %1 (%2) VALUES (?)")
                                       .arg(QtSQLite::quoteIdentifier(edition), kDeviceColumn),
                                   {device});
}
