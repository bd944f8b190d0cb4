#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// The transform object of a scene item, kept whole.
class OBSSceneItemTransformInfo
{
public:
    OBSSceneItemTransformInfo() = default;
    explicit OBSSceneItemTransformInfo(const QJsonObject &data);

    void setSceneItemTransformData(const QJsonObject &data);
    QJsonObject getSceneItemTransformData() const;

private:
    QJsonObject d;
};

Q_DECLARE_METATYPE(OBSSceneItemTransformInfo)
