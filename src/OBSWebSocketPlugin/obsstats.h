#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// The response data of GetStats. Frame and message counters are 64-bit.
// Built from the full text of a RequestResponse message (its "d"."responseData"),
// or from the response data object itself.
class OBSStats
{
public:
    OBSStats() = default;
    explicit OBSStats(const QString &message);
    explicit OBSStats(const QJsonObject &responseData);

    double activeFps() const;
    qint64 renderTotalFrames() const;
    qint64 renderSkippedFrames() const;
    qint64 outputTotalFrames() const;
    qint64 outputSkippedFrames() const;
    double averageFrameRenderTime() const;
    double cpuUsage() const;
    double memoryUsage() const;
    double availableDiskSpace() const;
    qint64 webSocketSessionIncomingMessages() const;
    qint64 webSocketSessionOutgoingMessages() const;

private:
    QJsonObject d;
};

Q_DECLARE_METATYPE(OBSStats)
