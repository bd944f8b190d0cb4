/*
 * Gives typed access to the fields of one input while the JSON object itself stays the only
 * storage. Getters convert on each call and setters write straight back, so getInputData reflects
 * earlier changes.
 */
#include "OBSWebSocketPlugin/obsinput.h"

#include "OBSWebSocketPlugin/obsmessage.h"

#include <QJsonValue>

OBSInput::OBSInput(const QJsonObject &data) : d(data) {}

// A missing field or one of another type reads as an empty string; the other getters likewise give
// false or an empty object, without reporting a fault.
QString OBSInput::inputName() const
{
    return d.value(QLatin1String("inputName")).toString();
}

// Adds the field or replaces the value it had.
void OBSInput::setInputName(const QString &value)
{
    d.insert(QLatin1String("inputName"), QJsonValue(value));
}

QString OBSInput::inputKind() const
{
    return d.value(QLatin1String("inputKind")).toString();
}

void OBSInput::setInputKind(const QString &value)
{
    d.insert(QLatin1String("inputKind"), QJsonValue(value));
}

QString OBSInput::unversionedInputKind() const
{
    return d.value(QLatin1String("unversionedInputKind")).toString();
}

void OBSInput::setUnversionedInputKind(const QString &value)
{
    d.insert(QLatin1String("unversionedInputKind"), QJsonValue(value));
}

bool OBSInput::inputMuted() const
{
    return d.value(QLatin1String("inputMuted")).toBool();
}

void OBSInput::setInputMuted(bool value)
{
    d.insert(QLatin1String("inputMuted"), QJsonValue(value));
}

QJsonObject OBSInput::inputSettings() const
{
    return d.value(QLatin1String("inputSettings")).toObject();
}

void OBSInput::setInputSettings(const QJsonObject &value)
{
    d.insert(QLatin1String("inputSettings"), QJsonValue(value));
}

QJsonObject OBSInput::defaultInputSettings() const
{
    return d.value(QLatin1String("defaultInputSettings")).toObject();
}

void OBSInput::setDefaultInputSettings(const QJsonObject &value)
{
    d.insert(QLatin1String("defaultInputSettings"), QJsonValue(value));
}

// Replaces the whole object: fields set earlier are lost unless the new data has them.
void OBSInput::setInputData(const QJsonObject &data)
{
    d = data;
}

// Fields that have no accessor here are kept and returned too.
QJsonObject OBSInput::getInputData() const
{
    return d;
}
