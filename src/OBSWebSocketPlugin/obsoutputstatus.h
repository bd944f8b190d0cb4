#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// The response data of GetStreamStatus or GetRecordStatus. Byte counts, durations and frame
// counts are 64-bit: a long recording passes 2 GiB and 2^31 ms.
// Built from the full text of a RequestResponse message (its "d"."responseData"),
// or from the response data object itself.
class OBSOutputStatus
{
public:
    OBSOutputStatus() = default;
    explicit OBSOutputStatus(const QString &message);
    explicit OBSOutputStatus(const QJsonObject &responseData);

    bool outputActive() const;
    void setOutputActive(bool value);
    bool outputPaused() const;
    void setOutputPaused(bool value);
    bool outputReconnecting() const;
    void setOutputReconnecting(bool value);
    QString outputPath() const;
    void setOutputPath(const QString &value);
    QString outputTimecode() const;
    void setOutputTimecode(const QString &value);
    qint64 outputDuration() const;
    void setOutputDuration(qint64 value);
    double outputCongestion() const;
    void setOutputCongestion(double value);
    qint64 outputBytes() const;
    void setOutputBytes(qint64 value);
    qint64 outputSkippedFrames() const;
    void setOutputSkippedFrames(qint64 value);
    qint64 outputTotalFrames() const;
    void setOutputTotalFrames(qint64 value);
    void setOutputStatus(const QJsonObject &data);

private:
    QJsonObject d;
};

Q_DECLARE_METATYPE(OBSOutputStatus)
