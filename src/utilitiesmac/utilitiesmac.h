#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// Questions the application asks the system about applications, the screen,
// the input permission and time zones. An application is identified by the
// canonical path of its executable. Stateless; callable from any thread.
class UtilitiesMac
{
public:
    // ---- Applications, screen and input permission (utilitiesmac.cpp) ----
    // The programs with a window on the desktop, each once, in the desktop's order.
    static QList<QString> getAllRunningUIProcessInfo();
    // The program in front; empty when there is none.
    static QString getTheForegroundWindow();
    // Whether some process's command line holds the name as a literal,
    // case-sensitive text; the name is never part of a command.
    static bool applicationIsLaunched(const QString &name);
    static QRect getScreenBounds();
    static qreal getScreenScaleFactor();
    static void openAccessibilityWidow();
    static void openKeyboardWindow();
    static bool getAccessibilityAuthorization();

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
