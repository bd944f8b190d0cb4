/*
 * Declares a value type that wraps one JSON object. Copies are independent, so changing an item
 * obtained from a list leaves the list's own entry alone. The accessors hold no cached values,
 * which keeps them in step with setSceneItemData().
 */
#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include "OBSWebSocketPlugin/obssceneitemtransforminfo.h"

// One item of a scene as GetSceneItemList reports it, with the scene ("sceneName") and group
// ("groupName") the application adds itself.
class OBSSceneItem
{
public:
    OBSSceneItem() = default;
    explicit OBSSceneItem(const QJsonObject &data);

    int sceneItemId() const;
    void setSceneItemId(int value);
    int sceneItemIndex() const;
    void setSceneItemIndex(int value);
    QString sourceName() const;
    void setSourceName(const QString &value);
    QString sourceType() const;
    void setSourceType(const QString &value);
    QString inputKind() const;
    void setInputKind(const QString &value);
    bool isGroup() const;
    void setIsGroup(bool value);
    bool sceneItemEnabled() const;
    void setSceneItemEnabled(bool value);
    bool sceneItemLocked() const;
    void setSceneItemLocked(bool value);
    QString sceneItemBlendMode() const;
    void setSceneItemBlendMode(const QString &value);
    QString sceneName() const;
    void setSceneName(const QString &value);
    QString groupName() const;
    void setGroupName(const QString &value);
    OBSSceneItemTransformInfo sceneItemTransform() const;
    void setSceneItemTransform(const OBSSceneItemTransformInfo &transform);
    void setSceneItemData(const QJsonObject &data);
    QJsonObject getSceneItemData() const;

private:
    // Holds the full object, including keys that have no accessor; empty after default
    // construction.
    QJsonObject d;
};

// Lets items, singly or as a list, travel in a QVariant; this needs the public default constructor
// and copying.
Q_DECLARE_METATYPE(OBSSceneItem)
Q_DECLARE_METATYPE(QList<OBSSceneItem>)
