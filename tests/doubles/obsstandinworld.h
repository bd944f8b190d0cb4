/*
 * Models the state of an OBS as plain data that a test fills in and may change between requests.
 * answer() picks the reply by requestType and builds it afresh from the fields at that moment, so
 * a change shows in the next answer. Scene, group and input requests are served from the
 * collection named by current; output states, the program scene and muted inputs are kept once for
 * the whole world. Some replies, such as those on transitions, are fixed.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// What a stand-in OBS holds: scene collections, each with its scenes (items,
// groups and their members) and inputs, and the output states. answer() gives
// the response data of the requests the OBS panel asks at identification,
// for ObsStandIn::responder; other requests get no reply.
struct ObsStandInWorld
{
    struct Item
    {
        // Not explicit, so a plain QString in a braced list becomes a shown item that is no group.
        Item(const QString &name, bool group = false, bool shown = true)
            : source(name), isGroup(group), enabled(shown)
        {}
        QString source;
        bool isGroup = false;
        bool enabled = true;
    };
    struct Collection
    {
        // Kept apart from items, whose keys QMap sorts by name. A scene listed here without an
        // entry in items is answered as an empty scene.
        QStringList sceneOrder;                // as OBS lists them
        QMap<QString, QList<Item>> items;      // scene or group name -> items
        QList<QPair<QString, QString>> inputs; // name, kind
    };

    QMap<QString, Collection> collections;
    QString current;
    QString programScene;
    QString recordDirectory;
    bool recording = false;
    bool streaming = false;
    bool studioMode = false;
    // Names of muted inputs, not tied to a collection: the same name counts as muted in each of
    // them.
    QSet<QString> mutedInputs;

    // The returned reference can be edited in place. If current names no collection, operator[]
    // adds an empty one under that name, and GetSceneCollectionList then lists it.
    Collection &now() { return collections[current]; }

    QJsonObject answer(const QJsonObject &request)
    {
        const QString type = request.value("requestType").toString();
        // A request without requestData gives an empty object, so the names looked up in it below
        // read as empty strings.
        const QJsonObject data = request.value("requestData").toObject();
        Collection &c = now();
        if (type == "GetVersion")
            return {{"obsVersion", "29.0.2"}, {"obsWebSocketVersion", "5.1.0"}, {"rpcVersion", 1}};
        if (type == "GetRecordDirectory")
            return {{"recordDirectory", recordDirectory}};
        if (type == "GetStreamStatus")
            return {{"outputActive", streaming}};
        if (type == "GetRecordStatus")
            return {{"outputActive", recording}, {"outputPaused", false}};
        if (type == "GetReplayBufferStatus" || type == "GetVirtualCamStatus")
            return {{"outputActive", false}};
        if (type == "GetStudioModeEnabled")
            return {{"studioModeEnabled", studioMode}};
        if (type == "GetSceneCollectionList")
            return {{"currentSceneCollectionName", current},
                    {"sceneCollections", QJsonArray::fromStringList(collections.keys())}};
        if (type == "GetSceneList") {
            QJsonArray scenes;
            // Indexes count down along sceneOrder: with three scenes the first gets 2, the next 1
            // and the last 0.
            int index = int(c.sceneOrder.size());
            for (const QString &name : std::as_const(c.sceneOrder))
                scenes.append(QJsonObject{{"sceneName", name}, {"sceneIndex", --index}});
            return {{"currentProgramSceneName", programScene},
                    {"currentPreviewSceneName", QString()},
                    {"scenes", scenes}};
        }
        if (type == "GetSceneItemList" || type == "GetGroupSceneItemList") {
            QJsonArray items;
            // Scenes and groups share one map, so both requests are served alike. An unknown name
            // gives an empty list, which still makes a reply because the object holds
            // "sceneItems".
            const QList<Item> list = c.items.value(data.value("sceneName").toString());
            for (int i = 0; i < list.size(); ++i) {
                const Item &item = list.at(i);
                // The id comes from the source name alone, so it stays the same when items are
                // reordered, and a source used in two scenes has the same id in both.
                items.append(QJsonObject{{"sceneItemId", itemId(item.source)},
                                         {"sceneItemIndex", i},
                                         {"sourceName", item.source},
                                         {"isGroup", item.isGroup},
                                         {"sceneItemEnabled", item.enabled}});
            }
            return {{"sceneItems", items}};
        }
        if (type == "GetInputList") {
            QJsonArray inputs;
            for (const auto &input : std::as_const(c.inputs))
                inputs.append(QJsonObject{{"inputName", input.first},
                                          {"inputKind", input.second},
                                          {"unversionedInputKind", input.second}});
            return {{"inputs", inputs}};
        }
        // An input that does not exist is reported as not muted rather than as an error.
        if (type == "GetInputMute")
            return {{"inputMuted", mutedInputs.contains(data.value("inputName").toString())}};
        if (type == "GetGroupList") {
            QJsonArray groups;
            // Groups are found through the items marked isGroup; an entry in items under a group's
            // name does not by itself make it listed.
            for (auto it = c.items.cbegin(); it != c.items.cend(); ++it)
                for (const Item &item : it.value())
                    if (item.isGroup)
                        groups.append(item.source);
            return {{"groups", groups}};
        }
        if (type == "GetInputKindList")
            return {{"inputKinds", QJsonArray{"pulse_input_capture", "color_source_v3"}}};
        if (type == "GetTransitionKindList")
            return {{"transitionKinds", QJsonArray{"fade_transition"}}};
        if (type == "GetSceneTransitionList")
            return {{"currentSceneTransitionName", "Fade"}, {"transitions", QJsonArray{}}};
        if (type == "GetCurrentSceneTransition")
            return {{"transitionName", "Fade"}, {"transitionKind", "fade_transition"}};
        // ObsStandIn takes the empty object as a sign to send nothing.
        return {};
    }

    // A stable id per source name.
    static int itemId(const QString &source) { return int(qHash(source) % 1000) + 1; }
};
