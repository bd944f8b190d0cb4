#pragma once

#include <QString>
#include <QStringList>

// Questions the application asks the system. All operations are static.
class UtilitiesMac
{
public:
    // ---- Time zones (utilitiesmac_timezones.cpp), on the system's zone database ----
    // Every zone identifier the system knows ("Europe/Berlin", ...).
    static QStringList getSystemTimeZones();
    // The system's zone: its abbreviation at the current time, or its identifier.
    static QString getSystemTimeZone(bool abbreviation);
    // The zone of the local time, the same way.
    static QString getLocalTimeZone(bool abbreviation);
    // The current time in the named zone as "H:mm:ss yyyyMMdd" and the full
    // weekday name in the user's locale; an unknown name uses the system's zone,
    // an empty name gives an empty text.
    static QString getCurrentTimeByTimeZone(QString name);
    // Seconds east of UTC of the named zone now (the local zone for an empty
    // name); 0 for a name the system does not know.
    static int getSecondsFromTimeZoneToGMT(QString name);
};
