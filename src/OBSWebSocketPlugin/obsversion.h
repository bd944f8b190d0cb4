#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

// The response data of GetVersion.
// Built from the full text of a RequestResponse message (its "d"."responseData"),
// or from the response data object itself.
class OBSVersion
{
public:
    OBSVersion() = default;
    explicit OBSVersion(const QString &message);
    explicit OBSVersion(const QJsonObject &responseData);

    QString pluginVersion() const;
    QString obsVersion() const;
    double rpcVersion() const;
    QStringList availableRequests() const;
    QStringList supportedImageFormats() const;
    QString platform() const;
    QString platformDescription() const;

private:
    QJsonObject d;
};

Q_DECLARE_METATYPE(OBSVersion)
