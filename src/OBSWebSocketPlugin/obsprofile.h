#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

// The response data of GetProfileList.
// Built from the full text of a RequestResponse message (its "d"."responseData"),
// or from the response data object itself.
class OBSProfile
{
public:
    OBSProfile() = default;
    explicit OBSProfile(const QString &message);
    explicit OBSProfile(const QJsonObject &responseData);

    QString currentProfileName() const;
    QStringList profiles() const;

private:
    QJsonObject d;
};

Q_DECLARE_METATYPE(OBSProfile)
