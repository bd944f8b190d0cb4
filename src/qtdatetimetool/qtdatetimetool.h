#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

// Clock texts and Windows-style time-zone labels on Qt's date and time
// classes. All operations are static. An offset is a number of seconds east of
// UTC; -1 stands for "no offset", the local time.
class QtDateTimeTool : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 NoOffset = -1;

    // The zone labels of the Windows registry ("(UTC+08:00) Beijing, ...").
    // Only Windows keeps such a store; elsewhere the list is empty.
    static QStringList getSystemTimeZones();
    // Display name of the zone of the current local time, in the default locale.
    static QString getCurrentTimeZone();
    // Offset of a label whose first word holds one of the recognised labels
    // ("(UTC-09:30)" gives -34200); -1 when it holds none.
    static qint64 onTimeZoneChanged(const QString &label);
    // "ap hh:mm:ss": the local time for -1, else UTC moved by offset seconds.
    static QString getCurrentTime(qint64 offset);
    // As getCurrentTime, as "hh:mm:ss yyyyMMdd dddd".
    static QString getCurrentDateTime(qint64 offset);
    // dateTime as "yyyy-MM-dd hh:mm:ss", moved by offset seconds unless it is -1.
    static QString getCurrentDateTime(const QDateTime &dateTime, qint64 offset);
    // The current UTC time as "yyyy-MM-dd hh:mm:ss".
    static QString getCurrentDateTimeUtc();

private:
    static QString format(qint64 offset, const QString &pattern);
};
