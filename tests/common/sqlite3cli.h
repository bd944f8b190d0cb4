#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest/QtTest>

// Reads a database with the sqlite3 command-line tool, so that what the
// application wrote is checked by an independent reader. One output line per
// row, columns joined by "|".
inline QStringList sqlite3Lines(const QString &database, const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), database, sql});
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        qWarning().noquote() << "sqlite3 failed:" << process.readAllStandardError();
        return {QStringLiteral("<sqlite3 failed>")};
    }
    QString out = QString::fromUtf8(process.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}
