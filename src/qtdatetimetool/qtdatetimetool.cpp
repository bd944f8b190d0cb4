#include "qtdatetimetool.h"

#include <QLocale>
#include <QTimeZone>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace {

struct ZoneLabel
{
    const char *label;
    qint64 offset;
};

constexpr qint64 hm(int hours, int minutes)
{
    return hours * 3600 + minutes * 60;
}

// Tested in this order; the first label contained in the first word wins.
const ZoneLabel kZoneLabels[] = {
    {"(UTC-12:00)", -hm(12, 0)}, {"(UTC-11:00)", -hm(11, 0)}, {"(UTC-10:00)", -hm(10, 0)},
    {"(UTC-09:30)", -hm(9, 30)}, {"(UTC-09:00)", -hm(9, 0)},  {"(UTC-08:00)", -hm(8, 0)},
    {"(UTC-07:00)", -hm(7, 0)},  {"(UTC-06:00)", -hm(6, 0)},  {"(UTC-05:00)", -hm(5, 0)},
    {"(UTC-04:00)", -hm(4, 0)},  {"(UTC-03:30)", -hm(3, 30)}, {"(UTC-03:00)", -hm(3, 0)},
    {"(UTC-02:00)", -hm(2, 0)},  {"(UTC-01:00)", -hm(1, 0)},  {"(UTC)", 0},
    {"(UTC-00:00)", 0},          {"(UTC+01:00)", hm(1, 0)},   {"(UTC+02:00)", hm(2, 0)},
    {"(UTC+03:00)", hm(3, 0)},   {"(UTC+03:30)", hm(3, 30)},  {"(UTC+04:00)", hm(4, 0)},
    {"(UTC+04:30)", hm(4, 30)},  {"(UTC+05:00)", hm(5, 0)},   {"(UTC+05:30)", hm(5, 30)},
    {"(UTC+05:45)", hm(5, 45)},  {"(UTC+06:00)", hm(6, 0)},   {"(UTC+06:30)", hm(6, 30)},
    {"(UTC+07:00)", hm(7, 0)},   {"(UTC+08:00)", hm(8, 0)},   {"(UTC+08:45)", hm(8, 45)},
    {"(UTC+09:00)", hm(9, 0)},   {"(UTC+09:30)", hm(9, 30)},  {"(UTC+10:00)", hm(10, 0)},
    {"(UTC+10:30)", hm(10, 30)}, {"(UTC+11:00)", hm(11, 0)},  {"(UTC+12:00)", hm(12, 0)},
    {"(UTC+12:45)", hm(12, 45)}, {"(UTC+13:00)", hm(13, 0)},  {"(UTC+14:00)", hm(14, 0)},
};

} // namespace

QStringList QtDateTimeTool::getSystemTimeZones()
{
    QStringList zones;
#ifdef Q_OS_WIN
    const QString root = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\");
    const QSettings store(root, QSettings::NativeFormat);
    for (const QString &group : store.childGroups()) {
        const QSettings zone(root + group, QSettings::NativeFormat);
        const QString display = zone.value(QStringLiteral("Display")).toString();
        if (!display.isEmpty())
            zones << display;
    }
#endif
    return zones;
}

QString QtDateTimeTool::getCurrentTimeZone()
{
    return QDateTime::currentDateTime().timeZone().displayName(QTimeZone::GenericTime,
                                                               QTimeZone::DefaultName, QLocale());
}

qint64 QtDateTimeTool::onTimeZoneChanged(const QString &label)
{
    const QString firstWord = label.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
    for (const ZoneLabel &zone : kZoneLabels) {
        if (firstWord.contains(QLatin1String(zone.label), Qt::CaseSensitive))
            return zone.offset;
    }
    return NoOffset;
}

QString QtDateTimeTool::format(qint64 offset, const QString &pattern)
{
    if (offset == NoOffset)
        return QDateTime::currentDateTime().toString(pattern);
    // Formatted from the shifted fields, without a zone.
    const QDateTime shifted = QDateTime::currentDateTimeUtc().addSecs(offset);
    return QDateTime(shifted.date(), shifted.time()).toString(pattern);
}

QString QtDateTimeTool::getCurrentTime(qint64 offset)
{
    return format(offset, QStringLiteral("ap hh:mm:ss"));
}

QString QtDateTimeTool::getCurrentDateTime(qint64 offset)
{
    return format(offset, QStringLiteral("hh:mm:ss yyyyMMdd dddd"));
}

QString QtDateTimeTool::getCurrentDateTime(const QDateTime &dateTime, qint64 offset)
{
    const QString pattern = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    if (offset == NoOffset)
        return dateTime.toString(pattern);
    const QDateTime shifted = dateTime.addSecs(offset);
    return QDateTime(shifted.date(), shifted.time()).toString(pattern);
}

QString QtDateTimeTool::getCurrentDateTimeUtc()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
