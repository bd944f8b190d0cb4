/*
 * Reads the profile names from one stored JSON object; a current name that is absent or not a
 * string reads as an empty string.
 */
#include "OBSWebSocketPlugin/obsprofile.h"

#include "OBSWebSocketPlugin/obsmessage.h"

#include <QJsonValue>

OBSProfile::OBSProfile(const QString &message) : d(responseDataOf(message)) {}

OBSProfile::OBSProfile(const QJsonObject &responseData) : d(responseData) {}

QString OBSProfile::currentProfileName() const
{
    return d.value(QLatin1String("currentProfileName")).toString();
}

QStringList OBSProfile::profiles() const
{
    return OBSJson::stringList(d, QStringLiteral("profiles"));
}
