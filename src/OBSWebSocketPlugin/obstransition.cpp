/*
 * Wraps one response object and reads it on demand. The two name and kind accessors return plain
 * strings, while the list is built anew at each call.
 */
#include "OBSWebSocketPlugin/obstransition.h"

#include "OBSWebSocketPlugin/obsmessage.h"

#include <QJsonArray>
#include <QJsonValue>

OBSTransition::OBSTransition(const QString &message) : d(responseDataOf(message)) {}

OBSTransition::OBSTransition(const QJsonObject &responseData) : d(responseData) {}

QString OBSTransition::currentSceneTransitionName() const
{
    return d.value(QLatin1String("currentSceneTransitionName")).toString();
}

QString OBSTransition::currentSceneTransitionKind() const
{
    return d.value(QLatin1String("currentSceneTransitionKind")).toString();
}

QList<OBSTransitionSettings> OBSTransition::transitions() const
{
    QList<OBSTransitionSettings> list;
    const QJsonArray array = d.value(QLatin1String("transitions")).toArray();
    // A missing or non-array value gives an empty list. An element that is not an object still
    // takes its place: three elements with null in the middle give three records, the second one
    // empty.
    list.reserve(array.size());
    for (const QJsonValue &value : array)
        list.append(OBSTransitionSettings(value.toObject()));
    return list;
}
