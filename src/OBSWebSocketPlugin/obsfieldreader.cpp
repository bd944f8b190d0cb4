/*
 * Turns JSON fields into C++ values and remembers the first one of a wrong type. The readers fetch
 * through present and report to markFault, so a caller can read a whole object first and ask
 * isFaulty once at the end.
 */
#include "OBSWebSocketPlugin/obsfieldreader.h"

#include <QJsonValue>

#include <cmath>

QJsonValue OBSFieldReader::present(const char *key) const
{
    const QJsonValue value = m_object.value(QLatin1String(key));
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

void OBSFieldReader::markFault(const char *key)
{
    // Later faults do not replace the first.
    if (m_fault.isEmpty())
        m_fault = QString::fromLatin1(key);
}

QString OBSFieldReader::text(const char *key)
{
    const QJsonValue value = present(key);
    if (!value.isUndefined() && !value.isString())
        markFault(key);
    // For a value of another type the Qt conversion itself gives the empty default, so no separate
    // branch is needed.
    return value.toString();
}

bool OBSFieldReader::flag(const char *key)
{
    const QJsonValue value = present(key);
    if (!value.isUndefined() && !value.isBool())
        markFault(key);
    return value.toBool();
}

int OBSFieldReader::int32(const char *key)
{
    const QJsonValue value = present(key);
    if (value.isUndefined())
        return 0;
    const double number = value.toDouble();
    // The range is tested before the cast, which is undefined for a double outside int. So 3.0
    // reads as 3, while 3.5 and 2147483648 are faults and read as 0.
    if (!value.isDouble() || number != std::trunc(number) || number < -2147483648.0 ||
        number > 2147483647.0) {
        markFault(key);
        return 0;
    }
    return static_cast<int>(number);
}

double OBSFieldReader::number(const char *key)
{
    const QJsonValue value = present(key);
    if (!value.isUndefined() && !value.isDouble())
        markFault(key);
    return value.toDouble();
}

QJsonArray OBSFieldReader::array(const char *key)
{
    const QJsonValue value = present(key);
    if (!value.isUndefined() && !value.isArray())
        markFault(key);
    return value.toArray();
}

QJsonObject OBSFieldReader::object(const char *key)
{
    const QJsonValue value = present(key);
    if (!value.isUndefined() && !value.isObject())
        markFault(key);
    return value.toObject();
}
