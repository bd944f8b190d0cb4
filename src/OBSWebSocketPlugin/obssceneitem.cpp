/*
 * Gives typed access to one scene item's JSON object, which is the only state: getters convert the
 * value under a key on each call and setters write straight back. Keys without an accessor survive
 * edits and come out again through getSceneItemData().
 */
#include "OBSWebSocketPlugin/obssceneitem.h"

#include "OBSWebSocketPlugin/obsmessage.h"

#include <QJsonValue>

OBSSceneItem::OBSSceneItem(const QJsonObject &data) : d(data) {}

int OBSSceneItem::sceneItemId() const
{
    return OBSJson::int32(d, QStringLiteral("sceneItemId"));
}

void OBSSceneItem::setSceneItemId(int value)
{
    // insert() replaces an existing value or adds the key, and leaves the other keys as they are.
    d.insert(QLatin1String("sceneItemId"), QJsonValue(value));
}

int OBSSceneItem::sceneItemIndex() const
{
    return OBSJson::int32(d, QStringLiteral("sceneItemIndex"));
}

void OBSSceneItem::setSceneItemIndex(int value)
{
    d.insert(QLatin1String("sceneItemIndex"), QJsonValue(value));
}

QString OBSSceneItem::sourceName() const
{
    return d.value(QLatin1String("sourceName")).toString();
}

void OBSSceneItem::setSourceName(const QString &value)
{
    d.insert(QLatin1String("sourceName"), QJsonValue(value));
}

QString OBSSceneItem::sourceType() const
{
    return d.value(QLatin1String("sourceType")).toString();
}

void OBSSceneItem::setSourceType(const QString &value)
{
    d.insert(QLatin1String("sourceType"), QJsonValue(value));
}

QString OBSSceneItem::inputKind() const
{
    // A missing key, a JSON null and a non-string value all read as an empty string, so the caller
    // can't tell them apart here.
    return d.value(QLatin1String("inputKind")).toString();
}

void OBSSceneItem::setInputKind(const QString &value)
{
    d.insert(QLatin1String("inputKind"), QJsonValue(value));
}

bool OBSSceneItem::isGroup() const
{
    // toBool() doesn't convert: a missing key, null or the number 1 reads as false.
    return d.value(QLatin1String("isGroup")).toBool();
}

void OBSSceneItem::setIsGroup(bool value)
{
    d.insert(QLatin1String("isGroup"), QJsonValue(value));
}

bool OBSSceneItem::sceneItemEnabled() const
{
    return d.value(QLatin1String("sceneItemEnabled")).toBool();
}

void OBSSceneItem::setSceneItemEnabled(bool value)
{
    d.insert(QLatin1String("sceneItemEnabled"), QJsonValue(value));
}

bool OBSSceneItem::sceneItemLocked() const
{
    return d.value(QLatin1String("sceneItemLocked")).toBool();
}

void OBSSceneItem::setSceneItemLocked(bool value)
{
    d.insert(QLatin1String("sceneItemLocked"), QJsonValue(value));
}

QString OBSSceneItem::sceneItemBlendMode() const
{
    return d.value(QLatin1String("sceneItemBlendMode")).toString();
}

void OBSSceneItem::setSceneItemBlendMode(const QString &value)
{
    d.insert(QLatin1String("sceneItemBlendMode"), QJsonValue(value));
}

QString OBSSceneItem::sceneName() const
{
    return d.value(QLatin1String("sceneName")).toString();
}

void OBSSceneItem::setSceneName(const QString &value)
{
    d.insert(QLatin1String("sceneName"), QJsonValue(value));
}

QString OBSSceneItem::groupName() const
{
    return d.value(QLatin1String("groupName")).toString();
}

void OBSSceneItem::setGroupName(const QString &value)
{
    d.insert(QLatin1String("groupName"), QJsonValue(value));
}

// Swaps the whole object, so a scene or group name set earlier is lost unless data carries it; set
// those names after this call.
void OBSSceneItem::setSceneItemData(const QJsonObject &data)
{
    d = data;
}

QJsonObject OBSSceneItem::getSceneItemData() const
{
    return d;
}
// Returns a separate copy of the nested object, empty if the key is missing. Changes to it reach
// this item only through setSceneItemTransform().
OBSSceneItemTransformInfo OBSSceneItem::sceneItemTransform() const
{
    return OBSSceneItemTransformInfo(d.value(QLatin1String("sceneItemTransform")).toObject());
}

void OBSSceneItem::setSceneItemTransform(const OBSSceneItemTransformInfo &transform)
{
    d.insert(QLatin1String("sceneItemTransform"), transform.getSceneItemTransformData());
}
