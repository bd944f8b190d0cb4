/*
 * Wraps one JSON object that getters read and setters change in place, so a getter sees what the
 * setter before it wrote. Nothing is cached or checked when the object is built; a missing member
 * shows up as false, 0 or an empty text when it is read. Members without a getter stay in the
 * object untouched.
 */
#include "OBSWebSocketPlugin/obsoutputstatus.h"

#include "OBSWebSocketPlugin/obsmessage.h"

#include <QJsonValue>

OBSOutputStatus::OBSOutputStatus(const QString &message) : d(responseDataOf(message)) {}

// Takes the inner object itself. A whole message passed here would read as defaults, since its
// values sit two levels further down.
OBSOutputStatus::OBSOutputStatus(const QJsonObject &responseData) : d(responseData) {}

bool OBSOutputStatus::outputActive() const
{
    return d.value(QLatin1String("outputActive")).toBool();
}

void OBSOutputStatus::setOutputActive(bool value)
{
    d.insert(QLatin1String("outputActive"), QJsonValue(value));
}

bool OBSOutputStatus::outputPaused() const
{
    return d.value(QLatin1String("outputPaused")).toBool();
}

void OBSOutputStatus::setOutputPaused(bool value)
{
    d.insert(QLatin1String("outputPaused"), QJsonValue(value));
}

bool OBSOutputStatus::outputReconnecting() const
{
    return d.value(QLatin1String("outputReconnecting")).toBool();
}

void OBSOutputStatus::setOutputReconnecting(bool value)
{
    d.insert(QLatin1String("outputReconnecting"), QJsonValue(value));
}

QString OBSOutputStatus::outputPath() const
{
    return d.value(QLatin1String("outputPath")).toString();
}

void OBSOutputStatus::setOutputPath(const QString &value)
{
    d.insert(QLatin1String("outputPath"), QJsonValue(value));
}

QString OBSOutputStatus::outputTimecode() const
{
    return d.value(QLatin1String("outputTimecode")).toString();
}

void OBSOutputStatus::setOutputTimecode(const QString &value)
{
    d.insert(QLatin1String("outputTimecode"), QJsonValue(value));
}

// Goes through OBSJson::int64, so a fraction such as 1500.5 reads as 0 and is not rounded.
qint64 OBSOutputStatus::outputDuration() const
{
    return OBSJson::int64(d, QStringLiteral("outputDuration"));
}

void OBSOutputStatus::setOutputDuration(qint64 value)
{
    // The number is kept as a double, which holds whole numbers exactly up to 2^53
    // (9007199254740992). The same holds for the other 64-bit setters.
    d.insert(QLatin1String("outputDuration"), QJsonValue(static_cast<double>(value)));
}

double OBSOutputStatus::outputCongestion() const
{
    return d.value(QLatin1String("outputCongestion")).toDouble();
}

void OBSOutputStatus::setOutputCongestion(double value)
{
    d.insert(QLatin1String("outputCongestion"), QJsonValue(value));
}

qint64 OBSOutputStatus::outputBytes() const
{
    return OBSJson::int64(d, QStringLiteral("outputBytes"));
}

void OBSOutputStatus::setOutputBytes(qint64 value)
{
    d.insert(QLatin1String("outputBytes"), QJsonValue(static_cast<double>(value)));
}

qint64 OBSOutputStatus::outputSkippedFrames() const
{
    return OBSJson::int64(d, QStringLiteral("outputSkippedFrames"));
}

void OBSOutputStatus::setOutputSkippedFrames(qint64 value)
{
    d.insert(QLatin1String("outputSkippedFrames"), QJsonValue(static_cast<double>(value)));
}

qint64 OBSOutputStatus::outputTotalFrames() const
{
    return OBSJson::int64(d, QStringLiteral("outputTotalFrames"));
}

void OBSOutputStatus::setOutputTotalFrames(qint64 value)
{
    d.insert(QLatin1String("outputTotalFrames"), QJsonValue(static_cast<double>(value)));
}

// Replaces the whole object and merges nothing: a value set earlier and absent from data reads as
// its default afterwards.
void OBSOutputStatus::setOutputStatus(const QJsonObject &data)
{
    d = data;
}
