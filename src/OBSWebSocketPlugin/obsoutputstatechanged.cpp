/*
 * Reads its values from the stored response data at each call, where a member that is missing or
 * of another JSON type gives false or an empty text.
 */
#include "OBSWebSocketPlugin/obsoutputstatechanged.h"

#include "OBSWebSocketPlugin/obsmessage.h"

#include <QJsonValue>

OBSOutputStateChanged::OBSOutputStateChanged(const QString &message) : d(responseDataOf(message)) {}

OBSOutputStateChanged::OBSOutputStateChanged(const QJsonObject &responseData) : d(responseData) {}

bool OBSOutputStateChanged::outputActive() const
{
    return d.value(QLatin1String("outputActive")).toBool();
}

QString OBSOutputStateChanged::outputPath() const
{
    return d.value(QLatin1String("outputPath")).toString();
}

QString OBSOutputStateChanged::outputState() const
{
    return d.value(QLatin1String("outputState")).toString();
}
