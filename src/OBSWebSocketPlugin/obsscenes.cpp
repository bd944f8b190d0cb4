/*
 * Keeps two independent sets of data: a JSON object with the scene list response, and a list of
 * item entries with three hash indexes over it. The indexes store positions in the list, so
 * removing an entry or changing a scene, source or group name makes them stale until
 * rebuildIndex() runs. Lookups go through the indexes and return copies, so edits must come back
 * through insertSceneItem() to be kept.
 */
#include "OBSWebSocketPlugin/obsscenes.h"

#include "OBSWebSocketPlugin/obsmessage.h"

#include <QJsonValue>

OBSScenes::OBSScenes(const QString &message) : d(responseDataOf(message)) {}

OBSScenes::OBSScenes(const QJsonObject &responseData) : d(responseData) {}

QString OBSScenes::currentProgramSceneName() const
{
    return d.value(QLatin1String("currentProgramSceneName")).toString();
}

void OBSScenes::setCurrentProgramSceneName(const QString &name)
{
    d.insert(QLatin1String("currentProgramSceneName"), name);
}

QString OBSScenes::currentPreviewSceneName() const
{
    return d.value(QLatin1String("currentPreviewSceneName")).toString();
}

void OBSScenes::setCurrentPreviewSceneName(const QString &name)
{
    d.insert(QLatin1String("currentPreviewSceneName"), name);
}

QJsonArray OBSScenes::scenes() const
{
    return d.value(QLatin1String("scenes")).toArray();
}

void OBSScenes::setScenes(const QJsonArray &scenes)
{
    d.insert(QLatin1String("scenes"), scenes);
}

// Replaces the response data only; the item entries and their indexes stay as they were.
void OBSScenes::setScenesData(const QJsonObject &data)
{
    d = data;
}

QJsonObject OBSScenes::getScenesData() const
{
    return d;
}

// Without the separator, scene "A" with source "BC" and scene "AB" with source "C" would both give
// "ABC".
QString OBSScenes::identity(const QString &sceneName, const QString &sourceName)
{
    // A scene name holds no NUL, so the pair reads back unambiguously.
    return sceneName + QChar(u'\0') + sourceName;
}

// Only for an entry just appended under a new identity: its position is the highest so far, so
// appending keeps the position lists ascending.
void OBSScenes::indexEntry(int position)
{
    const Entry &entry = m_entries.at(position);
    m_byIdentity.insert(identity(entry.sceneName, entry.item.sourceName()), position);
    m_byScene[entry.sceneName].append(position);
    m_byGroupName[entry.item.groupName()].append(position);
}

// Walking the entries from the front restores ascending positions. Removing entry 1 of 4, for
// example, moves entries 2 and 3 to positions 1 and 2.
void OBSScenes::rebuildIndex()
{
    m_byIdentity.clear();
    m_byScene.clear();
    m_byGroupName.clear();
    for (int position = 0; position < m_entries.size(); ++position) {
        const Entry &entry = m_entries.at(position);
        // A rename may give two entries one identity: the first one counts.
        const QString key = identity(entry.sceneName, entry.item.sourceName());
        if (!m_byIdentity.contains(key))
            m_byIdentity.insert(key, position);
        m_byScene[entry.sceneName].append(position);
        m_byGroupName[entry.item.groupName()].append(position);
    }
}

void OBSScenes::insertSceneItem(const QString &sceneName, OBSSceneItem item)
{
    // Must precede storing, so the item's own scene name agrees with the entry's.
    item.setSceneName(sceneName);
    const auto found = m_byIdentity.constFind(identity(sceneName, item.sourceName()));
    if (found == m_byIdentity.constEnd()) {
        m_entries.append(Entry{sceneName, item});
        indexEntry(static_cast<int>(m_entries.size()) - 1);
        return;
    }
    Entry &entry = m_entries[found.value()];
    // Compared before the assignment below overwrites the old group. Scene, source and position
    // stay the same on replacement, so the group index alone can become stale.
    const bool groupChanged = entry.item.groupName() != item.groupName();
    entry.item = item;
    if (groupChanged)
        rebuildIndex();
}

void OBSScenes::removeSceneName(const QString &sceneName)
{
    // An unknown scene has no entries, which spares the walk and the rebuild.
    if (!m_byScene.contains(sceneName))
        return;
    m_entries.removeIf([&](const Entry &entry) { return entry.sceneName == sceneName; });
    rebuildIndex();
}

void OBSScenes::removeSceneItem(const QString &sceneName, const QString &sourceName)
{
    if (!m_byScene.contains(sceneName))
        return;
    m_entries.removeIf([&](const Entry &entry) {
        return entry.sceneName == sceneName &&
               (entry.item.sourceName() == sourceName || entry.item.groupName() == sourceName);
    });
    rebuildIndex();
}

// Each entry takes one branch at most. Renaming "A" to "B" turns (A, Cam) into (B, Cam) and (C, A)
// into (C, B); an entry of scene A keeps its source and group names even if they match too. The
// names in the response data are not touched.
void OBSScenes::updateSceneName(const QString &oldName, const QString &newName)
{
    for (Entry &entry : m_entries) {
        if (entry.sceneName == oldName) {
            entry.sceneName = newName;
            entry.item.setSceneName(newName);
        } else if (entry.item.sourceName() == oldName) {
            entry.item.setSourceName(newName);
        } else if (entry.item.groupName() == oldName) {
            entry.item.setGroupName(newName);
        }
    }
    rebuildIndex();
}

// Applies to the source in every scene, but leaves scene and group names alone.
void OBSScenes::updateInputName(const QString &oldName, const QString &newName)
{
    for (Entry &entry : m_entries) {
        if (entry.item.sourceName() == oldName)
            entry.item.setSourceName(newName);
    }
    rebuildIndex();
}

// A miss gives an item with empty data, whereas a stored item has at least its "sceneName" key.
OBSSceneItem OBSScenes::sceneItem(const QString &sceneName, const QString &sourceName) const
{
    const auto found = m_byIdentity.constFind(identity(sceneName, sourceName));
    if (found == m_byIdentity.constEnd())
        return OBSSceneItem();
    return m_entries.at(found.value()).item;
}

OBSSceneItem OBSScenes::sceneItem(const QString &sceneName, int sceneItemId) const
{
    // Item ids have no index, so this walks the scene's entries and the first match wins.
    for (const int position : m_byScene.value(sceneName)) {
        const OBSSceneItem &item = m_entries.at(position).item;
        if (item.sceneItemId() == sceneItemId)
            return item;
    }
    return OBSSceneItem();
}

// Positions must be current, as at() requires a valid index; the result keeps their order.
QList<OBSSceneItem> OBSScenes::itemsAt(const QList<int> &positions) const
{
    QList<OBSSceneItem> items;
    items.reserve(positions.size());
    for (const int position : positions)
        items.append(m_entries.at(position).item);
    return items;
}

QList<OBSSceneItem> OBSScenes::sceneItemList(const QString &sceneName) const
{
    return itemsAt(m_byScene.value(sceneName));
}

// Items from all scenes are included. Ungrouped items are indexed under the empty name, so an
// empty groupName returns those.
QList<OBSSceneItem> OBSScenes::groupSceneItemList(const QString &groupName) const
{
    return itemsAt(m_byGroupName.value(groupName));
}

QList<OBSSceneItem> OBSScenes::groupSceneItemList(const QString &groupName, int sceneItemId) const
{
    QList<OBSSceneItem> items;
    // The same id can occur in several scenes, so the walk collects every match instead of
    // stopping at the first.
    for (const int position : m_byGroupName.value(groupName)) {
        const OBSSceneItem &item = m_entries.at(position).item;
        if (item.sceneItemId() == sceneItemId)
            items.append(item);
    }
    return items;
}
