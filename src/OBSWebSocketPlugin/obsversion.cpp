/*
 * Keeps the response object whole and converts a field only when it is asked for. Plain strings
 * and the number are read directly, and the two lists go through OBSJson::stringList.
 */
#include "OBSWebSocketPlugin/obsversion.h"

#include "OBSWebSocketPlugin/obsmessage.h"

#include <QJsonValue>

OBSVersion::OBSVersion(const QString &message) : d(responseDataOf(message)) {}

OBSVersion::OBSVersion(const QJsonObject &responseData) : d(responseData) {}

QString OBSVersion::pluginVersion() const
{
    // The key differs from the method's name: obsVersion below reads a separate field.
    return d.value(QLatin1String("obsWebSocketVersion")).toString();
}

QString OBSVersion::obsVersion() const
{
    return d.value(QLatin1String("obsVersion")).toString();
}

double OBSVersion::rpcVersion() const
{
    // Stays a double, as QJsonValue gives it; a missing key reads as 0.0.
    return d.value(QLatin1String("rpcVersion")).toDouble();
}

QStringList OBSVersion::availableRequests() const
{
    return OBSJson::stringList(d, QStringLiteral("availableRequests"));
}

QStringList OBSVersion::supportedImageFormats() const
{
    return OBSJson::stringList(d, QStringLiteral("supportedImageFormats"));
}

QString OBSVersion::platform() const
{
    return d.value(QLatin1String("platform")).toString();
}

QString OBSVersion::platformDescription() const
{
    return d.value(QLatin1String("platformDescription")).toString();
}
