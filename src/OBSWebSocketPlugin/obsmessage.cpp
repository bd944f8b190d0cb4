/*
 * Turns message text into JSON objects and reads typed values out of them. Nothing here reports an
 * error: text that does not parse, a missing member or a wrong type ends as an empty object, list
 * or text, or as 0. A caller therefore cannot tell a missing number from a real 0.
 */
#include "OBSWebSocketPlugin/obsmessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

QJsonObject messageData(const QString &message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    return document.object().value(QLatin1String("d")).toObject();
}

QJsonObject responseDataOf(const QString &message)
{
    return messageData(message).value(QLatin1String("responseData")).toObject();
}

namespace OBSJson {

QStringList stringList(const QJsonObject &object, const QString &key)
{
    QStringList list;
    const QJsonArray array = object.value(key).toArray();
    list.reserve(array.size());
    for (const QJsonValue &value : array)
        list.append(value.toString());
    return list;
}

int int32(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // The range is checked before the cast, because casting a double outside the range of int is
    // undefined. Both 1.5 and 2147483648 give 0.
    if (number != std::trunc(number) || number < -2147483648.0 || number > 2147483647.0)
        return 0;
    return static_cast<int>(number);
}

qint64 int64(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return 0;
    // Qt keeps whole numbers up to 2^63 exactly; a double beyond 2^53 may have
    // lost its last digits already, but is still the best count there is.
    const qint64 whole = value.toInteger(0);
    // A 0 here is either a real zero or a number that did not convert, so the double is checked as
    // well.
    if (whole != 0)
        return whole;
    const double number = value.toDouble();
    if (number != std::trunc(number) || std::fabs(number) > 9007199254740992.0)
        return 0;
    return static_cast<qint64>(number);
}

} // namespace OBSJson
