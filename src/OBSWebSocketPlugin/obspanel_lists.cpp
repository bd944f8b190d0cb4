// The OBS panel's picture of OBS: scene collections, scenes with their items
// (groups and their members), inputs; the selectors filled from it, the
// choices written into key settings, and OBS's renames carried into them.
#include "OBSWebSocketPlugin/obspanel.h"

#include "OBSWebSocketPlugin/obsdropdownselectbutton.h"
#include "OBSWebSocketPlugin/obswebsocketclient.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

namespace {

// GUI-thread time given to sending requests before the event loop gets a turn.
constexpr qint64 kObsRequestSliceMs = 8;

// These ids must equal the ones willAppear stores with the shown keys, or no rename or choice
// would find its key. The prefix stands first because constants in one source file are initialised
// from top to bottom and the three below are built from it.
const QString kObsListsPrefix = QStringLiteral("com.vostrel.corvalinth.obsstudio.");
const QString kSceneAction = kObsListsPrefix + QStringLiteral("scene");
const QString kSourceAction = kObsListsPrefix + QStringLiteral("source");
const QString kMixerAction = kObsListsPrefix + QStringLiteral("mixeraudio");

} // namespace

bool OBSPropertyInspector::isMixerInputKind(const QString &inputKind)
{
    // The audio kinds of OBS on Windows, macOS and Linux (PulseAudio, ALSA, JACK).
    static const QStringList kinds = {QStringLiteral("browser_source"),
                                      QStringLiteral("ffmpeg_source"),
                                      QStringLiteral("dshow_input"),
                                      QStringLiteral("wasapi_output_capture"),
                                      QStringLiteral("wasapi_input_capture"),
                                      QStringLiteral("wasapi_process_output_capture"),
                                      QStringLiteral("coreaudio_input_capture"),
                                      QStringLiteral("pulse_input_capture"),
                                      QStringLiteral("pulse_output_capture"),
                                      QStringLiteral("alsa_input_capture"),
                                      QStringLiteral("jack_input_client"),
                                      QStringLiteral("jack_output_client")};
    // The kind must match exactly, including case. An input of any other kind is left out of the
    // mixer selector and of the mute requests, since both work from the same filtered names.
    return kinds.contains(inputKind);
}

// ---- Refilling the selectors ----

void OBSPropertyInspector::updateSceneCollectionList(const QList<QString> &sceneCollectionList)
{
    // The button's text is cleared with the entries here; the scene and source refills leave the
    // text alone, so a saved choice stays visible there.
    sceneCollectionButton->clearOBSOperation();
    sceneCollectionButton->setText(QString());
    for (const QString &name : sceneCollectionList)
        sceneCollectionButton->insertOBSOperation(name);
    sceneCollections = sceneCollectionList;
}

void OBSPropertyInspector::updateSceneList(OBSScenes sceneList)
{
    sceneButton->clearOBSOperation();
    // The array is taken before the list is moved away below. Since the parameter is a copy,
    // callers may pass the scenes member itself to refill the selector from the cache.
    const QJsonArray array = sceneList.scenes();
    for (const QJsonValue &scene : array)
        sceneButton->insertOBSOperation(
            scene.toObject().value(QLatin1String("sceneName")).toString());
    scenes = std::move(sceneList);
}

void OBSPropertyInspector::updateSourceList(const QString &sceneName)
{
    // Clearing comes before the test for an empty name, so that a panel without a chosen scene
    // does not offer the items of an earlier one.
    sourceButton->clearOBSOperation();
    if (sceneName.isEmpty())
        return;
    const QList<OBSSceneItem> items = scenes.sceneItemList(sceneName);
    for (const OBSSceneItem &item : items) {
        // A group is followed by its members wherever they stand in the cache, and a member is
        // skipped when the outer loop meets it. Cached as Logo (member of Overlay), Cam, Overlay
        // (group), the selector reads Cam, Overlay, Logo.
        if (item.isGroup()) {
            sourceButton->insertOBSOperation(item.sourceName());
            for (const OBSSceneItem &member : items) {
                if (member.groupName() == item.sourceName())
                    sourceButton->insertOBSOperation(member.sourceName());
            }
        } else if (item.groupName().isEmpty()) {
            sourceButton->insertOBSOperation(item.sourceName());
        }
    }
}

QList<QString> OBSPropertyInspector::updateInputList(QList<OBSInput> inputs)
{
    inputList = OBSInputList(inputs);
    // The filtered names are also returned, so onGetInputList can ask for their mute states
    // without going through the inputs again.
    const QList<QString> mixerNames = mixerInputNames();
    refillMixerSelector(mixerNames);
    return mixerNames;
}

QList<QString> OBSPropertyInspector::mixerInputNames() const
{
    QList<QString> names;
    // The names keep the order of the input list. onInputCreated relies on this when it adds a new
    // name at the end instead of refilling.
    inputList.forEach([&names](const OBSInput &input, const QString &name) {
        if (isMixerInputKind(input.inputKind()))
            names.append(name);
    });
    return names;
}

void OBSPropertyInspector::refillMixerSelector()
{
    refillMixerSelector(mixerInputNames());
}

void OBSPropertyInspector::refillMixerSelector(const QList<QString> &names)
{
    mixerSourceButton->clearOBSOperation();
    for (const QString &name : names)
        mixerSourceButton->insertOBSOperation(name);
}

// ---- Requests whose replies need their data back ----

QString OBSPropertyInspector::fileRequest(const QJsonObject &replyData)
{
    // Nothing is filed for a request that cannot go out: its reply never comes.
    if (!obsClient->isConnected())
        return QString();
    QString id;
    // An id still in use is drawn again, because inserting it would overwrite the data of a
    // request that has yet to be answered.
    do {
        id = OBSWebSocketClient::createMessageUUID();
    } while (pendingRequests.contains(id));
    // The keys inside replyData matter beyond the reply: onGetSceneList drops the entries holding
    // "sceneName" and onGetInputList those holding "inputName". Data filed under other keys would
    // survive both.
    pendingRequests.insert(id, replyData);
    return id;
}

void OBSPropertyInspector::requestSceneItems(const QString &sceneName)
{
    // The scene's name is filed because the reply handler receives only the id and the items, and
    // needs to know which scene they belong to.
    const QString id = fileRequest(QJsonObject{{QStringLiteral("sceneName"), sceneName}});
    if (!id.isEmpty())
        std::ignore = obsClient->getSceneItemList(sceneName, id);
}

void OBSPropertyInspector::requestSceneContent()
{
    // Each reply carries the work on: the scene list asks for the items of its scenes, those ask
    // for the members of their groups, and the input list asks for mute states. The group list
    // lets later events tell a group's name from a scene's.
    std::ignore = obsClient->getSceneList();
    std::ignore = obsClient->getInputList(QString());
    std::ignore = obsClient->getGroupList();
}

// ---- Replies ----

void OBSPropertyInspector::onGetSceneCollectionList(const QString &, const QString &current,
                                                    const QList<QString> &collections)
{
    currentSceneCollection = current;
    sceneCollectionNameLabel->setText(current);
    updateSceneCollectionList(collections);
}

void OBSPropertyInspector::onGetSceneList(const QString &, OBSScenes obsScene)
{
    // The item lists asked for an earlier scene list are of no use now.
    for (auto it = pendingRequests.begin(); it != pendingRequests.end();) {
        // Both item and group requests hold a "sceneName" and are dropped, while mute requests
        // stay. A late reply to a dropped request finds no entry and is ignored, so old items
        // cannot mix with the new scenes.
        if (it->contains(QLatin1String("sceneName")))
            it = pendingRequests.erase(it);
        else
            ++it;
    }
    // The cache is built anew from the reply's scene data, and the requests sent below bring the
    // items. Sending them before this line would leave nothing wrong in the cache, but sending
    // them before the loop above would lose their entries.
    scenes = OBSScenes(obsScene.getScenesData());
    updateSceneList(scenes);
    const QJsonArray array = scenes.scenes();
    for (const QJsonValue &scene : array)
        requestSceneItems(scene.toObject().value(QLatin1String("sceneName")).toString());
}

void OBSPropertyInspector::onGetSceneItemList(const QString &requestId,
                                              QList<OBSSceneItem> sceneItemList)
{
    const auto found = pendingRequests.constFind(requestId);
    if (requestId.isEmpty() || found == pendingRequests.constEnd())
        return;
    // Name and entry are separated here because the erase invalidates the iterator, and the loop
    // below files new entries in the same container.
    const QString sceneName = found->value(QLatin1String("sceneName")).toString();
    pendingRequests.erase(found);
    for (OBSSceneItem &item : sceneItemList) {
        scenes.insertSceneItem(sceneName, item);
        // A group arrives as a single item, so its members need a request of their own. Both names
        // are filed with it, as the members' reply gives neither the holding scene nor the group.
        if (item.isGroup()) {
            // The group's members are filed under the scene that holds the group.
            const QString id =
                fileRequest(QJsonObject{{QStringLiteral("sceneName"), sceneName},
                                        {QStringLiteral("groupName"), item.sourceName()}});
            if (!id.isEmpty())
                std::ignore = obsClient->getGroupSceneItemList(item.sourceName(), id);
        }
    }
    updateSceneList(scenes);
    // The source selector is refilled only if the panel shows this scene. Members of its groups
    // are still on their way and cause another refill when they arrive.
    if (sceneButton->text() == sceneName)
        updateSourceList(sceneName);
}

void OBSPropertyInspector::onGetGroupSceneItemList(const QString &requestId,
                                                   QList<OBSSceneItem> groupSceneItemList)
{
    const auto found = pendingRequests.constFind(requestId);
    if (requestId.isEmpty() || found == pendingRequests.constEnd())
        return;
    const QString sceneName = found->value(QLatin1String("sceneName")).toString();
    const QString groupName = found->value(QLatin1String("groupName")).toString();
    pendingRequests.erase(found);
    // Members no longer in the group leave the cache.
    const QList<OBSSceneItem> before = scenes.groupSceneItemList(groupName);
    // Only members filed under this scene are compared, since another scene holding the same group
    // gets its own reply. If Logo and Clock were cached and the reply lists Logo alone, Clock is
    // removed; an empty reply removes both.
    for (const OBSSceneItem &old : before) {
        if (old.sceneName() != sceneName)
            continue;
        bool kept = false;
        for (const OBSSceneItem &item : std::as_const(groupSceneItemList))
            kept = kept || item.sourceName() == old.sourceName();
        if (!kept)
            scenes.removeSceneItem(sceneName, old.sourceName());
    }
    for (OBSSceneItem &item : groupSceneItemList) {
        // The group's name has to be set before the item is stored. updateSourceList uses it to
        // place the member below its group, and runPress uses it to address the request.
        item.setGroupName(groupName);
        scenes.insertSceneItem(sceneName, item);
    }
    if (sceneButton->text() == sceneName)
        updateSourceList(sceneName);
}

void OBSPropertyInspector::onGetInputList(const QString &, QList<OBSInput> inputs)
{
    const QList<QString> mixerNames = updateInputList(inputs);
    // Mute requests still open belong to the previous input list. Their late replies then find no
    // entry, and the new list asks for everything again.
    for (auto it = pendingRequests.begin(); it != pendingRequests.end();) {
        if (it->contains(QLatin1String("inputName")))
            it = pendingRequests.erase(it);
        else
            ++it;
    }
    // This replaces whatever remained of an earlier round and starts again from the first name. If
    // a pass is already booked, it simply picks up the new names.
    muteRequestsWaiting = mixerNames;
    muteRequestsSent = 0;
    // Asked from the next turn on: the reply's own turn has decoded a list
    // that may be long.
    if (!muteRequestsBooked && !muteRequestsWaiting.isEmpty()) {
        // The flag allows one booked pass at a time, so input lists arriving in quick succession
        // do not start several passes over the same names. With this panel as the timer's context,
        // the call is dropped if the panel is destroyed first.
        muteRequestsBooked = true;
        QTimer::singleShot(0, this, &OBSPropertyInspector::sendWaitingMuteRequests);
    }
}

void OBSPropertyInspector::sendWaitingMuteRequests()
{
    // The booking is used up as soon as the pass runs. If the flag stayed set, the next input list
    // would wait for a pass that never comes.
    muteRequestsBooked = false;
    QElapsedTimer slice;
    slice.start();
    while (muteRequestsSent < muteRequestsWaiting.size()) {
        // The time is checked before each request, and a used-up slice leaves the rest to a later
        // turn with names and index kept. If all requests together need 20 ms, the work is spread
        // over about three turns.
        if (slice.elapsed() >= kObsRequestSliceMs) {
            muteRequestsBooked = true;
            QTimer::singleShot(0, this, &OBSPropertyInspector::sendWaitingMuteRequests);
            return;
        }
        // The index moves on as the name is taken, so the next pass goes on with the following
        // input and asks none twice.
        const QString &inputName = muteRequestsWaiting.at(muteRequestsSent++);
        const QString id = fileRequest(QJsonObject{{QStringLiteral("inputName"), inputName}});
        if (id.isEmpty())
            break; // the connection is gone: the next identification asks again
        std::ignore = obsClient->getInputMute(inputName, id);
    }
    // Reached when all names are done and also when the connection is lost; in the second case the
    // remaining names are given up.
    muteRequestsWaiting.clear();
    muteRequestsSent = 0;
}

void OBSPropertyInspector::onGetGroupList(const QString &, const QList<QString> &groups)
{
    // onSceneItemCreated and onSceneItemRemoved look names up here to decide whether an event
    // speaks of a group or of a scene.
    groupList = groups;
}

void OBSPropertyInspector::onGetInputKindList(const QString &, const QList<QString> &kinds)
{
    inputKindList = kinds;
}

void OBSPropertyInspector::onGetTransitionKindList(const QString &, const QList<QString> &kinds)
{
    transitionKindList = kinds;
}

// ---- Events ----

void OBSPropertyInspector::onExitStarted() {}

void OBSPropertyInspector::onCurrentSceneCollectionChanging(const QString &sceneCollection)
{
    // Only the name is taken while the switch is under way. The contents are requested once
    // onCurrentSceneCollectionChanged reports the switch as finished.
    currentSceneCollection = sceneCollection;
}

void OBSPropertyInspector::onCurrentSceneCollectionChanged(const QString &sceneCollection)
{
    currentSceneCollection = sceneCollection;
    sceneCollectionNameLabel->setText(sceneCollection);
    // Another collection has other scenes, items and inputs.
    requestSceneContent();
}

void OBSPropertyInspector::onSceneCollectionListChanged(const QList<QString> &collections)
{
    updateSceneCollectionList(collections);
}

void OBSPropertyInspector::onSceneCreated(bool isGroup, const QString &sceneName)
{
    if (isGroup) {
        // A group is filed under the scene that holds it, which its
        // SceneItemCreated names; the group list gains it now.
        if (!groupList.contains(sceneName))
            groupList.append(sceneName);
        return;
    }
    QJsonArray array = scenes.scenes();
    // The size before appending is the new scene's index: with three scenes at 0 to 2 the new one
    // gets 3. No items are requested, as each one added to the scene brings its own event.
    array.append(QJsonObject{{QStringLiteral("sceneIndex"), array.size()},
                             {QStringLiteral("sceneName"), sceneName}});
    scenes.setScenes(array);
    updateSceneList(scenes);
}

void OBSPropertyInspector::onSceneRemoved(bool isGroup, const QString &sceneName)
{
    if (isGroup) {
        groupList.removeAll(sceneName);
        // The group and its members leave every scene that held them.
        const QJsonArray array = scenes.scenes();
        for (const QJsonValue &scene : array)
            scenes.removeSceneItem(scene.toObject().value(QLatin1String("sceneName")).toString(),
                                   sceneName);
        updateSceneList(scenes);
        // The scene on the button may have held the group, so its item list is built again from
        // the reduced cache.
        updateSourceList(sceneButton->text());
        return;
    }
    // This array is a copy, so the removal counts only once setScenes puts it back. Keys that name
    // the removed scene keep their settings.
    QJsonArray array = scenes.scenes();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (array.at(i).toObject().value(QLatin1String("sceneName")).toString() == sceneName) {
            array.removeAt(i);
            break;
        }
    }
    scenes.setScenes(array);
    scenes.removeSceneName(sceneName);
    updateSceneList(scenes);
}

void OBSPropertyInspector::rewriteShownKeys(const QString &oldName, const QString &newName,
                                            const QList<QPair<QString, QString>> &rules)
{
    // Per key, in the order the keys appeared, the first rule (action,
    // settings key) naming oldName applies. Collected first, emitted after
    // the lock is released: a receiver may change the list.
    QList<QPair<QString, QJsonObject>> changed;
    QMutexLocker locker(&shownKeysMutex);
    for (OBSShownKey &key : shownKeys) {
        // When a group "Overlay" becomes "HUD", a key with scene "Main" and sourceId "Overlay"
        // fails the scene rule and is changed by the sourceId rule. The break keeps each key to a
        // single change and a single entry in the list to be sent.
        for (const auto &rule : rules) {
            if (key.actionUUID != rule.first ||
                key.settings.value(rule.second).toString() != oldName)
                continue;
            key.settings.insert(rule.second, newName);
            changed.append({key.context, key.settings});
            break;
        }
    }
    // The lock has to be released before the signals: a receiver that calls shownKeyList or
    // willAppear takes the same mutex.
    locker.unlock();
    const QPointer<OBSPropertyInspector> self(this);
    for (const auto &entry : std::as_const(changed)) {
        emit sigSetSettings(entry.first, entry.second);
        // A receiver may destroy the panel. The loop runs on local data, but the next signal needs
        // the object, so the pointer is tested after each one.
        if (!self)
            return;
    }
    // The keys not on the pad now: other pages, folders, multi-action steps.
    QJsonArray ruleList;
    for (const auto &rule : rules)
        ruleList.append(QJsonObject{{QStringLiteral("action"), rule.first},
                                    {QStringLiteral("key"), rule.second}});
    // This goes out even if no shown key matched, because the old name may still stand in the
    // settings of keys that are not listed here.
    emit sigNamesRenamed(ruleList, oldName, newName);
}

void OBSPropertyInspector::onSceneNameChanged(const QString &oldSceneName, const QString &sceneName)
{
    QJsonArray array = scenes.scenes();
    // OBS reports the renaming of a group with the same event as that of a scene. Whether the old
    // name is found among the scenes decides which of the two ways below is taken.
    bool wasScene = false;
    for (qsizetype i = 0; i < array.size(); ++i) {
        QJsonObject scene = array.at(i).toObject();
        if (scene.value(QLatin1String("sceneName")).toString() == oldSceneName) {
            scene.insert(QStringLiteral("sceneName"), sceneName);
            array.replace(i, scene);
            wasScene = true;
            break;
        }
    }
    scenes.setScenes(array);
    scenes.updateSceneName(oldSceneName, sceneName);
    const QPointer<OBSPropertyInspector> self(this);
    if (wasScene) {
        // The panel's own copy has to change along with the shown keys. The onSelect handlers send
        // shownSettings as a whole, so the old name would return to the key with the next choice.
        if ((shownActionUUID == kSceneAction || shownActionUUID == kSourceAction) &&
            shownSettings.value(QLatin1String("scene")).toString() == oldSceneName)
            shownSettings.insert(QStringLiteral("scene"), sceneName);
        rewriteShownKeys(
            oldSceneName, sceneName,
            {{kSceneAction, QStringLiteral("scene")}, {kSourceAction, QStringLiteral("scene")}});
        // rewriteShownKeys emits signals and its receivers may destroy the panel, so no member is
        // touched before this test.
        if (!self)
            return;
        updateSceneList(scenes);
        // The button is changed before the source list is refilled, because the refill looks the
        // items up by the button's text and the cache already uses the new name.
        if (sceneButton->text() == oldSceneName)
            sceneButton->setText(sceneName);
        updateSourceList(sceneButton->text());
        return;
    }
    // A group's new name: source keys name it as their scene or their item.
    if (groupList.contains(oldSceneName))
        groupList.replace(groupList.indexOf(oldSceneName), sceneName);
    // The scene is tried before the item, the same order as the rules passed below, so the panel's
    // copy and the key's stored settings change in the same place.
    if (shownActionUUID == kSourceAction) {
        if (shownSettings.value(QLatin1String("scene")).toString() == oldSceneName)
            shownSettings.insert(QStringLiteral("scene"), sceneName);
        else if (shownSettings.value(QLatin1String("sourceId")).toString() == oldSceneName)
            shownSettings.insert(QStringLiteral("sourceId"), sceneName);
    }
    rewriteShownKeys(
        oldSceneName, sceneName,
        {{kSourceAction, QStringLiteral("scene")}, {kSourceAction, QStringLiteral("sourceId")}});
    if (!self)
        return;
    // A renamed group can be the chosen item, so the source button may carry the old name. The
    // list is refilled in any case to show the group under its new name.
    if (sourceButton->text() == oldSceneName)
        sourceButton->setText(sceneName);
    updateSourceList(sceneButton->text());
}

void OBSPropertyInspector::onCurrentProgramSceneChanged(const QString &sceneName)
{
    // A screenshot key names no scene of its own. runPress captures the scene stored here, so this
    // event decides what the next screenshot shows.
    scenes.setCurrentProgramSceneName(sceneName);
}

void OBSPropertyInspector::onCurrenePreviewSceneChanged(const QString &sceneName)
{
    scenes.setCurrentPreviewSceneName(sceneName);
}

void OBSPropertyInspector::onSceneListChanged(const QJsonArray &) {}

void OBSPropertyInspector::onInputCreated(OBSInput input)
{
    // Appended last, so it is the mixer selector's last name as well.
    inputList.append(input);
    if (isMixerInputKind(input.inputKind()))
        mixerSourceButton->insertOBSOperation(input.inputName());
}

void OBSPropertyInspector::onInputRemoved(const QString &inputName)
{
    OBSInput removed;
    // The removed input is handed back because its kind cannot be looked up afterwards. Only an
    // input of a mixer kind was ever in the mixer selector, so other removals need no refill.
    if (inputList.removeFirst(inputName, &removed) && isMixerInputKind(removed.inputKind()))
        refillMixerSelector();
    updateSourceList(sceneButton->text());
}

void OBSPropertyInspector::onInputNameChanged(const QString &inputName, const QString &oldInputName)
{
    OBSInput renamed;
    // The caches take the new name before any signal is sent, so a receiver that comes back to the
    // panel finds them up to date. The result is kept because the selector is refilled only after
    // the signals.
    const bool mixerInputRenamed = inputList.renameFirst(oldInputName, inputName, &renamed) &&
                                   isMixerInputKind(renamed.inputKind());
    scenes.updateInputName(oldInputName, inputName);
    // An input can be the choice of a mixer key or, as a scene item, of a source key. The copy
    // being edited is corrected for both, since the next choice sends it back whole.
    if (shownActionUUID == kMixerAction &&
        shownSettings.value(QLatin1String("mixerSourceId")).toString() == oldInputName)
        shownSettings.insert(QStringLiteral("mixerSourceId"), inputName);
    else if (shownActionUUID == kSourceAction &&
             shownSettings.value(QLatin1String("sourceId")).toString() == oldInputName)
        shownSettings.insert(QStringLiteral("sourceId"), inputName);
    const QPointer<OBSPropertyInspector> self(this);
    // The two rules belong to different actions, so at most one of them can apply to a key.
    rewriteShownKeys(oldInputName, inputName,
                     {{kMixerAction, QStringLiteral("mixerSourceId")},
                      {kSourceAction, QStringLiteral("sourceId")}});
    if (!self)
        return;
    if (mixerInputRenamed)
        refillMixerSelector();
    // The buttons are compared with the old name whatever the input's kind, as a key may have been
    // saved with a name that is not in the selector.
    if (mixerSourceButton->text() == oldInputName)
        mixerSourceButton->setText(inputName);
    if (sourceButton->text() == oldInputName)
        sourceButton->setText(inputName);
    updateSourceList(sceneButton->text());
}

void OBSPropertyInspector::onInputVolumeChanged(const QString &, double, double) {}
void OBSPropertyInspector::onInputAudioSyncOffsetChanged(int, const QString &) {}
void OBSPropertyInspector::onInputAudioTracksChanged(const QJsonObject &, const QString &) {}
void OBSPropertyInspector::onInputAudioMonitorTypeChanged(const QString &, const QString &) {}

void OBSPropertyInspector::onSceneItemCreated(int, int, const QString &sceneName, const QString &)
{
    // An item created inside a group is asked for with the group's holder.
    if (groupList.contains(sceneName)) {
        // The event names only the group, so each scene is searched for it. If "Main" and "Break"
        // both hold "Overlay", both are asked for their items, and each reply then asks for the
        // group's members under its own scene.
        const QJsonArray array = scenes.scenes();
        for (const QJsonValue &scene : array) {
            const QString holder = scene.toObject().value(QLatin1String("sceneName")).toString();
            const OBSSceneItem group = scenes.sceneItem(holder, sceneName);
            if (group.isGroup())
                requestSceneItems(holder);
        }
        return;
    }
    // The whole list is read again instead of building an item from the event, because the reply
    // also brings what the event's arguments lack, such as whether the item is a group.
    requestSceneItems(sceneName);
}

void OBSPropertyInspector::onSceneItemRemoved(int, const QString &sceneName,
                                              const QString &sourceName)
{
    if (groupList.contains(sceneName)) {
        // A member of a group is filed under the scene that holds the group.
        const QList<OBSSceneItem> members = scenes.groupSceneItemList(sceneName);
        // The loop runs over a list fetched beforehand, so removing from the cache does not
        // disturb it. A group held by two scenes has its members filed twice, and the member
        // leaves both.
        for (const OBSSceneItem &member : members) {
            if (member.sourceName() == sourceName)
                scenes.removeSceneItem(member.sceneName(), sourceName);
        }
    } else {
        scenes.removeSceneItem(sceneName, sourceName);
    }
    updateSceneList(scenes);
    // The selector is refilled for the scene on the button even if the event concerned another
    // one; it then just gets the same entries again.
    updateSourceList(sceneButton->text());
}

void OBSPropertyInspector::onSceneItemListReindexed(QList<OBSSceneItem>, const QString &sceneName)
{
    // The order sent with the event is not used. A new order is handled like a new item, by asking
    // for the full list, and a group's name is again traced to the scenes holding it.
    onSceneItemCreated(0, 0, sceneName, QString());
}

void OBSPropertyInspector::onSceneItemEnableStateChanged(bool sceneItemEnabled, int sceneItemId,
                                                         const QString &sceneName)
{
    // The id is first looked up in a scene of this name. An item without a source name means there
    // was none, and the name is then tried as that of a group.
    OBSSceneItem item = scenes.sceneItem(sceneName, sceneItemId);
    if (!item.sourceName().isEmpty()) {
        item.setSceneItemEnabled(sceneItemEnabled);
        // The changed copy has to be stored again. runPress sends the opposite of the cached flag,
        // so with an outdated one the next press would ask for the state the item already has.
        scenes.insertSceneItem(sceneName, item);
        return;
    }
    const QList<OBSSceneItem> members = scenes.groupSceneItemList(sceneName, sceneItemId);
    // The members come from the cache by group name and item id. If several scenes hold the group,
    // each of them has its own copy of the member, and each copy is stored back under its own
    // scene.
    for (OBSSceneItem member : members) {
        member.setSceneItemEnabled(sceneItemEnabled);
        scenes.insertSceneItem(member.sceneName(), member);
    }
}

void OBSPropertyInspector::onSceneItemLockStateChanged(int, bool, const QString &) {}
void OBSPropertyInspector::onSceneItemSelected(int, const QString &) {}
void OBSPropertyInspector::onMediaInputPlaybackStarted(const QString &) {}
void OBSPropertyInspector::onMediaInputPlaybackEnded(const QString &) {}
void OBSPropertyInspector::onMediaInputActionTriggered(const QString &, const QString &) {}
void OBSPropertyInspector::onScreenshotSaved(const QString &) {}

// ---- Choices ----

void OBSPropertyInspector::onSelectOBSSceneCollection(const QString &)
{
    shownSettings.insert(QStringLiteral("sceneCollection"), currentSceneCollection);
    emit sigSetSettings(shownContext, shownSettings);
}

void OBSPropertyInspector::onSelectOBSScene(const QString &text)
{
    // The item shown belongs to the scene chosen before, so the button is emptied and then offers
    // the items of the new scene.
    sourceButton->setText(QString());
    updateSourceList(text);
    shownSettings.insert(QStringLiteral("sceneCollection"), currentSceneCollection);
    shownSettings.insert(QStringLiteral("scene"), text);
    // Context and settings are copied so that the stored key and the signal carry the same values,
    // even if a receiver changes what the panel shows.
    const QString context = shownContext;
    const QJsonObject settings = shownSettings;
    QMutexLocker locker(&shownKeysMutex);
    for (OBSShownKey &key : shownKeys) {
        // Scene and source keys both offer the scene selector, so either may be the one being
        // edited. The stored settings are updated as well, because rewriteShownKeys compares and
        // sends those and would otherwise bring back the earlier choice.
        if (key.context == context &&
            (key.actionUUID == kSceneAction || key.actionUUID == kSourceAction)) {
            key.settings = settings;
            break;
        }
    }
    locker.unlock();
    emit sigSetSettings(context, settings);
}

void OBSPropertyInspector::onSelectOBSSceneItem(const QString &text)
{
    shownSettings.insert(QStringLiteral("sceneCollection"), currentSceneCollection);
    // The scene is saved with the item even if the user never touched the scene selector, because
    // runPress finds an item only through both names.
    shownSettings.insert(QStringLiteral("scene"), sceneButton->text());
    shownSettings.insert(QStringLiteral("sourceId"), text);
    const QString context = shownContext;
    const QJsonObject settings = shownSettings;
    QMutexLocker locker(&shownKeysMutex);
    for (OBSShownKey &key : shownKeys) {
        // Context and action must both match, as in willAppear. If the key has left the pad
        // meanwhile, nothing is stored here, but the settings are still sent for its context.
        if (key.context == context && key.actionUUID == kSourceAction) {
            key.settings = settings;
            break;
        }
    }
    locker.unlock();
    emit sigSetSettings(context, settings);
}

void OBSPropertyInspector::onSelectOBSMixerSource(const QString &text)
{
    shownSettings.insert(QStringLiteral("sceneCollection"), currentSceneCollection);
    // Only the input's name is needed: runPress passes it to the mute toggle as it is, without
    // looking it up in the input list.
    shownSettings.insert(QStringLiteral("mixerSourceId"), text);
    const QString context = shownContext;
    const QJsonObject settings = shownSettings;
    QMutexLocker locker(&shownKeysMutex);
    for (OBSShownKey &key : shownKeys) {
        if (key.context == context && key.actionUUID == kMixerAction) {
            key.settings = settings;
            break;
        }
    }
    // As in the other choices, the lock is given up before the signal, so a receiver can read or
    // change the shown keys.
    locker.unlock();
    emit sigSetSettings(context, settings);
}
