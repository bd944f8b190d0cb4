/*
 * Reads one transition's fields straight from the JSON object it was built with. No field is
 * checked at construction, so a wrong or missing one shows up only as a default value from its
 * accessor.
 */
#include "OBSWebSocketPlugin/obstransitionsettings.h"

#include "OBSWebSocketPlugin/obsmessage.h"

#include <QJsonValue>

OBSTransitionSettings::OBSTransitionSettings(const QJsonObject &data) : d(data) {}

QString OBSTransitionSettings::transitionName() const
{
    return d.value(QLatin1String("transitionName")).toString();
}

QString OBSTransitionSettings::transitionKind() const
{
    return d.value(QLatin1String("transitionKind")).toString();
}

int OBSTransitionSettings::transitionDuration() const
{
    return OBSJson::int32(d, QStringLiteral("transitionDuration"));
}

bool OBSTransitionSettings::transitionFixed() const
{
    // Only a JSON true counts here; a missing key, a number or a string gives false.
    return d.value(QLatin1String("transitionFixed")).toBool();
}

bool OBSTransitionSettings::transitionConfigurable() const
{
    return d.value(QLatin1String("transitionConfigurable")).toBool();
}

QJsonObject OBSTransitionSettings::transitionSettings() const
{
    return d.value(QLatin1String("transitionSettings")).toObject();
}
