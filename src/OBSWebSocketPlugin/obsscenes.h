#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include "OBSWebSocketPlugin/obssceneitem.h"

// The response data of GetSceneList, plus a flat list of the scene items of
// every scene: (scene name, item) entries in arrival order, where a group's
// items are recognised by their "groupName". (scene name, source name) is the
// identity of an entry. Indexes by scene, by (scene, source) and by group keep
// inserts and lookups from walking the whole list; the list's order is what
// every result follows.
class OBSScenes
{
public:
    OBSScenes() = default;
    // From the full text of a RequestResponse message, or from its response data.
    explicit OBSScenes(const QString &message);
    explicit OBSScenes(const QJsonObject &responseData);

    QString currentProgramSceneName() const;
    void setCurrentProgramSceneName(const QString &name);
    QString currentPreviewSceneName() const;
    void setCurrentPreviewSceneName(const QString &name);
    QJsonArray scenes() const;
    void setScenes(const QJsonArray &scenes);
    void setScenesData(const QJsonObject &data);
    QJsonObject getScenesData() const;

    // Sets the item's "sceneName"; replaces the entry of the same scene and
    // source name, or appends one.
    void insertSceneItem(const QString &sceneName, OBSSceneItem item);
    // Every entry of the scene.
    void removeSceneName(const QString &sceneName);
    // Every entry of the scene whose source or group is sourceName (a group
    // goes with its items).
    void removeSceneItem(const QString &sceneName, const QString &sourceName);
    // The name as a scene of an entry, else as a source, else as a group.
    void updateSceneName(const QString &oldName, const QString &newName);
    void updateInputName(const QString &oldName, const QString &newName);

    OBSSceneItem sceneItem(const QString &sceneName, const QString &sourceName) const;
    OBSSceneItem sceneItem(const QString &sceneName, int sceneItemId) const;
    QList<OBSSceneItem> sceneItemList(const QString &sceneName) const;
    QList<OBSSceneItem> groupSceneItemList(const QString &groupName) const;
    QList<OBSSceneItem> groupSceneItemList(const QString &groupName, int sceneItemId) const;

    // Number of entries of the item list.
    int sceneItemCount() const { return static_cast<int>(m_entries.size()); }

private:
    struct Entry
    {
        QString sceneName;
        OBSSceneItem item;
    };
    static QString identity(const QString &sceneName, const QString &sourceName);
    void indexEntry(int position);
    void rebuildIndex();
    QList<OBSSceneItem> itemsAt(const QList<int> &positions) const;

    QJsonObject d;
    QList<Entry> m_entries;
    QHash<QString, int> m_byIdentity;         // first entry of (scene, source)
    QHash<QString, QList<int>> m_byScene;     // positions, ascending
    QHash<QString, QList<int>> m_byGroupName; // positions, ascending
};

Q_DECLARE_METATYPE(OBSScenes)
