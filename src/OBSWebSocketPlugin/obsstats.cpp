/*
 * Answers every accessor by looking its key up in one stored QJsonObject at the time of the call,
 * so no figure is cached and the accessors don't depend on each other. The text constructor gets
 * that object from responseDataOf, while the other takes it as given.
 */
#include "OBSWebSocketPlugin/obsstats.h"

#include "OBSWebSocketPlugin/obsmessage.h"

#include <QJsonValue>

OBSStats::OBSStats(const QString &message) : d(responseDataOf(message)) {}

OBSStats::OBSStats(const QJsonObject &responseData) : d(responseData) {}

double OBSStats::activeFps() const
{
    return d.value(QLatin1String("activeFps")).toDouble();
}

qint64 OBSStats::renderTotalFrames() const
{
    return OBSJson::int64(d, QStringLiteral("renderTotalFrames"));
}

qint64 OBSStats::renderSkippedFrames() const
{
    return OBSJson::int64(d, QStringLiteral("renderSkippedFrames"));
}

qint64 OBSStats::outputTotalFrames() const
{
    return OBSJson::int64(d, QStringLiteral("outputTotalFrames"));
}

qint64 OBSStats::outputSkippedFrames() const
{
    return OBSJson::int64(d, QStringLiteral("outputSkippedFrames"));
}

double OBSStats::averageFrameRenderTime() const
{
    return d.value(QLatin1String("averageFrameRenderTime")).toDouble();
}

double OBSStats::cpuUsage() const
{
    return d.value(QLatin1String("cpuUsage")).toDouble();
}

double OBSStats::memoryUsage() const
{
    return d.value(QLatin1String("memoryUsage")).toDouble();
}

double OBSStats::availableDiskSpace() const
{
    return d.value(QLatin1String("availableDiskSpace")).toDouble();
}

qint64 OBSStats::webSocketSessionIncomingMessages() const
{
    return OBSJson::int64(d, QStringLiteral("webSocketSessionIncomingMessages"));
}

qint64 OBSStats::webSocketSessionOutgoingMessages() const
{
    return OBSJson::int64(d, QStringLiteral("webSocketSessionOutgoingMessages"));
}
