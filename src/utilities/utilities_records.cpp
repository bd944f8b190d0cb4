/*
 * Turns an ActionData record into a JSON object and back under the same key names, so a key
 * renamed in one function must be renamed in the other.
 */
#include "utilities.h"

#include "shareddata/shareddata.h"

#include <QJsonObject>

QJsonObject Utilities::getActionDataObject(const ActionData &action)
{
    QJsonObject object;
    object.insert(QStringLiteral("ActionID"), action.ActionID);
    // For other actions the key is left out, and reading the object back then gives an empty
    // array.
    if (ActionData::isMultiActionUUID(action.UUID))
        object.insert(QStringLiteral("Actions"), action.Actions);
    object.insert(QStringLiteral("Name"), action.Name);
    object.insert(QStringLiteral("Settings"), action.Settings);
    object.insert(QStringLiteral("State"), action.State);
    object.insert(QStringLiteral("States"), action.States);
    object.insert(QStringLiteral("Controller"), action.Controller);
    object.insert(QStringLiteral("UUID"), action.UUID);
    return object;
}

ActionData Utilities::QJsonObjectToActionData(const QJsonObject &object)
{
    // Every key is read whether present or not; QJsonValue's conversions give
    // the empty value for a missing key or a value of another type.
    ActionData action;
    action.ActionID = object.value(QLatin1String("ActionID")).toString();
    action.Actions = object.value(QLatin1String("Actions")).toArray();
    action.Name = object.value(QLatin1String("Name")).toString();
    action.Settings = object.value(QLatin1String("Settings")).toObject();
    // toInt falls back to 0 for anything but a whole number in int range: 1.5 and the string "2"
    // both give 0.
    action.State = object.value(QLatin1String("State")).toInt(0);
    action.States = object.value(QLatin1String("States")).toArray();
    action.Controller = object.value(QLatin1String("Controller")).toString();
    // Nothing is rejected here: an empty object still yields a record, with an empty UUID.
    action.UUID = object.value(QLatin1String("UUID")).toString();
    return action;
}
