/*
 * Carries a transform as an opaque JSON object: the data goes in and comes out whole, with no key
 * read or checked.
 */
#include "OBSWebSocketPlugin/obssceneitemtransforminfo.h"

#include "OBSWebSocketPlugin/obsmessage.h"

#include <QJsonValue>

OBSSceneItemTransformInfo::OBSSceneItemTransformInfo(const QJsonObject &data) : d(data) {}

void OBSSceneItemTransformInfo::setSceneItemTransformData(const QJsonObject &data)
{
    d = data;
}

QJsonObject OBSSceneItemTransformInfo::getSceneItemTransformData() const
{
    return d;
}
