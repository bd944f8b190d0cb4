// Time-zone questions, answered from Qt's view of the system's zone database.

#include "utilitiesmac.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace {

// The abbreviation can change with daylight saving, so it is taken for the present moment; the
// identifier stays the same all year.
QString describe(const QTimeZone &zone, bool abbreviation)
{
    return abbreviation ? zone.abbreviation(QDateTime::currentDateTime())
                        : QString::fromUtf8(zone.id());
}

} // namespace

QStringList UtilitiesMac::getSystemTimeZones()
{
    QStringList names;
    const QList<QByteArray> ids = QTimeZone::availableTimeZoneIds();
    names.reserve(ids.size());
    for (const QByteArray &id : ids)
        names << QString::fromUtf8(id);
    return names;
}

QString UtilitiesMac::getSystemTimeZone(bool abbreviation)
{
    return describe(QTimeZone::systemTimeZone(), abbreviation);
}

QString UtilitiesMac::getLocalTimeZone(bool abbreviation)
{
    return describe(QDateTime::currentDateTime().timeZone(), abbreviation);
}

QString UtilitiesMac::getCurrentTimeByTimeZone(QString name)
{
    if (name.isEmpty())
        return QString();
    QTimeZone zone(name.toUtf8());
    if (!zone.isValid())
        zone = QTimeZone::systemTimeZone();
    // The instant is converted, not relabelled: when it is 23:00 in UTC, a zone two hours east
    // shows 1:00:00 with the next day's date and weekday.
    return QLocale().toString(QDateTime::currentDateTime().toTimeZone(zone),
                              QStringLiteral("H:mm:ss yyyyMMdd dddd"));
}

int UtilitiesMac::getSecondsFromTimeZoneToGMT(QString name)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (name.isEmpty())
        return now.offsetFromUtc();
    const QTimeZone zone(name.toUtf8());
    // The offset includes daylight saving: a zone one hour east gives 3600, and 7200 while summer
    // time adds an hour. UTC itself gives 0 as well, so 0 alone does not tell an unknown name.
    return zone.isValid() ? zone.offsetFromUtc(now) : 0;
}
