// Request builders: transitions, filters, scene items, outputs, stream, record, media
// inputs and user interface.
#include "OBSWebSocketPlugin/obswebsocketclient.h"

#include <QDebug>
#include <QJsonObject>

#include <tuple>

// The returned list is empty on every call and says nothing about OBS. The method only sends the
// request; the answer is not part of its return value.
QStringList OBSWebSocketClient::getTransitionKindList(const QString &requestId)
{
    // sendRequest returns a string that this return type cannot carry, and std::ignore marks the
    // loss as intended. A caller who wants to recognise the answer therefore has to pick the
    // requestId itself. The other methods that return a non-string type work the same way.
    std::ignore = sendRequest(QStringLiteral("GetTransitionKindList"), QJsonObject(), requestId);
    return {};
}

// Hands back an OBSTransition made from empty braces, which must not be read as the current list
// of transitions.
OBSTransition OBSWebSocketClient::getSceneTransitionList(const QString &requestId)
{
    std::ignore = sendRequest(QStringLiteral("GetSceneTransitionList"), QJsonObject(), requestId);
    return {};
}

// As above, the settings object returned is a blank one. Code that compares or stores it would be
// working with defaults, not with the transition active in OBS.
OBSTransitionSettings OBSWebSocketClient::getCurrentSceneTransition(const QString &requestId)
{
    std::ignore =
        sendRequest(QStringLiteral("GetCurrentSceneTransition"), QJsonObject(), requestId);
    return {};
}

// Shows the pattern of the plain builders: put the arguments under the protocol's key names, send,
// and pass on the string sendRequest returns. The name is not checked here, so an unknown one is
// left for OBS to refuse. CurrentSceneTransitionChanged is a dropped event, so no signal confirms
// the change.
QString OBSWebSocketClient::setCurrentSceneTransition(const QString &transitionName,
                                                      const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("transitionName"), transitionName);
    return sendRequest(QStringLiteral("SetCurrentSceneTransition"), requestData, requestId);
}

// The duration is in milliseconds, so 300 means 0.3 seconds. It goes out unchecked, including zero
// and negative numbers, and the limits are enforced by OBS.
QString OBSWebSocketClient::setCurrentSceneTransitionDuration(int transitionDuration,
                                                              const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("transitionDuration"), transitionDuration);
    return sendRequest(QStringLiteral("SetCurrentSceneTransitionDuration"), requestData, requestId);
}

QString OBSWebSocketClient::setCurrentSceneTransitionSettings(const QJsonObject &transitionSettings,
                                                              bool overlay,
                                                              const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("transitionSettings"), transitionSettings);
    // With overlay true, OBS lays the given keys over the current settings; with false, they
    // replace them. If a=1 and b=2 are set and only b=3 is sent, true leaves a=1 and b=3, while
    // false drops the a=1.
    requestData.insert(QLatin1String("overlay"), overlay);
    return sendRequest(QStringLiteral("SetCurrentSceneTransitionSettings"), requestData, requestId);
}

// Each call asks for one reading of how far the transition has run. Following its progress takes
// repeated calls, as handleEvents has no signal for it.
QString OBSWebSocketClient::getCurrentSceneTransitionCursor(const QString &requestId)
{
    return sendRequest(QStringLiteral("GetCurrentSceneTransitionCursor"), QJsonObject(), requestId);
}

// Makes sense only while studio mode is on, which setStudioModeEnabled switches. The new program
// scene is then reported through sigCurrentProgramSceneChanged.
QString OBSWebSocketClient::triggerStudioModeTransition(const QString &requestId)
{
    return sendRequest(QStringLiteral("TriggerStudioModeTransition"), QJsonObject(), requestId);
}

// The one builder in this group that checks an argument before sending. Both ends of the range are
// allowed: 0.0 and 1.0 go out, 1.01 and -0.1 do not.
QString OBSWebSocketClient::setTBarPosition(double position, bool release, const QString &requestId)
{
    // The test is written as a negated "inside the range" so that NaN is refused too. Any
    // comparison with NaN is false, so the inner test is false and the negation true. Rewriting it
    // as position < 0.0 || position > 1.0 would let NaN through.
    if (!(position >= 0.0 && position <= 1.0)) {
        qCritical() << "OBSWebSocketClient::setTBarPosition: position out of range" << position;
        // The empty string tells the caller that nothing was sent, so no answer will arrive for
        // this requestId.
        return QString();
    }
    QJsonObject requestData;
    requestData.insert(QLatin1String("position"), position);
    // While a drag is under way, release stays false so that OBS keeps the bar held; the last step
    // sends true. A drag could be 0.2 with false, 0.7 with false, then 1.0 with true.
    requestData.insert(QLatin1String("release"), release);
    return sendRequest(QStringLiteral("SetTBarPosition"), requestData, requestId);
}

// In OBS a scene is a source as well, so sourceName may name an input or a scene. handleEvents
// drops the filter events, which makes this request the way to refresh a list after a change.
QString OBSWebSocketClient::getSourceFilterList(const QString &sourceName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sourceName"), sourceName);
    return sendRequest(QStringLiteral("GetSourceFilterList"), requestData, requestId);
}

// Asks by kind, not by filter name, so no filter of that kind has to exist yet. That makes it
// useful for preparing the settings passed to createSourceFilter.
QString OBSWebSocketClient::getSourceFilterDefaultSettings(const QString &filterKind,
                                                           const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("filterKind"), filterKind);
    return sendRequest(QStringLiteral("GetSourceFilterDefaultSettings"), requestData, requestId);
}

// The settings key is sent even when the object is empty. SourceFilterCreated is among the dropped
// events, so a successful creation shows up in the answer to this request and not as a signal.
QString OBSWebSocketClient::createSourceFilter(const QString &sourceName, const QString &filterName,
                                               const QString &filterKind,
                                               const QJsonObject &filterSettings,
                                               const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sourceName"), sourceName);
    requestData.insert(QLatin1String("filterName"), filterName);
    requestData.insert(QLatin1String("filterKind"), filterKind);
    requestData.insert(QLatin1String("filterSettings"), filterSettings);
    return sendRequest(QStringLiteral("CreateSourceFilter"), requestData, requestId);
}

// A filter is identified by its source and its own name together, because two sources may each
// have a filter of the same name. Swapping the two strings would still compile.
QString OBSWebSocketClient::removeSourceFilter(const QString &sourceName, const QString &filterName,
                                               const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sourceName"), sourceName);
    requestData.insert(QLatin1String("filterName"), filterName);
    return sendRequest(QStringLiteral("RemoveSourceFilter"), requestData, requestId);
}

// Once OBS has accepted the rename, the other filter calls must use newFilterName.
// SourceFilterNameChanged is dropped, so names held elsewhere in the application are not corrected
// by a signal.
QString OBSWebSocketClient::setSourceFilterName(const QString &sourceName,
                                                const QString &filterName,
                                                const QString &newFilterName,
                                                const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sourceName"), sourceName);
    requestData.insert(QLatin1String("filterName"), filterName);
    requestData.insert(QLatin1String("newFilterName"), newFilterName);
    return sendRequest(QStringLiteral("SetSourceFilterName"), requestData, requestId);
}

// Fetches a single filter; getSourceFilterList is the request for a source's whole chain.
QString OBSWebSocketClient::getSourceFilter(const QString &sourceName, const QString &filterName,
                                            const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sourceName"), sourceName);
    requestData.insert(QLatin1String("filterName"), filterName);
    return sendRequest(QStringLiteral("GetSourceFilter"), requestData, requestId);
}

// The index is the place in the source's filter chain, counted from 0. Moving one filter shifts
// those between its old and new place: in A, B, C, sending C to 0 gives C, A, B. Indexes held from
// before are then out of date.
QString OBSWebSocketClient::setSourceFilterIndex(const QString &sourceName,
                                                 const QString &filterName, int filterIndex,
                                                 const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sourceName"), sourceName);
    requestData.insert(QLatin1String("filterName"), filterName);
    requestData.insert(QLatin1String("filterIndex"), filterIndex);
    return sendRequest(QStringLiteral("SetSourceFilterIndex"), requestData, requestId);
}

QString OBSWebSocketClient::setSourceFilterSettings(const QString &sourceName,
                                                    const QString &filterName,
                                                    const QJsonObject &filterSettings, bool overlay,
                                                    const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sourceName"), sourceName);
    requestData.insert(QLatin1String("filterName"), filterName);
    requestData.insert(QLatin1String("filterSettings"), filterSettings);
    // Works as in setCurrentSceneTransitionSettings: true changes only the keys given, false
    // starts again from the filter's defaults. To alter one value and keep the rest, pass true.
    requestData.insert(QLatin1String("overlay"), overlay);
    return sendRequest(QStringLiteral("SetSourceFilterSettings"), requestData, requestId);
}

// Switching a filter off keeps it in the chain with its settings, unlike removeSourceFilter. The
// matching event is dropped, so a display of this state has to be updated from the answer.
QString OBSWebSocketClient::setSourceFilterEnabled(const QString &sourceName,
                                                   const QString &filterName, bool filterEnabled,
                                                   const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sourceName"), sourceName);
    requestData.insert(QLatin1String("filterName"), filterName);
    requestData.insert(QLatin1String("filterEnabled"), filterEnabled);
    return sendRequest(QStringLiteral("SetSourceFilterEnabled"), requestData, requestId);
}

// The empty list returned here looks just like a scene without items, so callers must not draw
// conclusions from it.
QList<OBSSceneItem> OBSWebSocketClient::getSceneItemList(const QString &sceneName,
                                                         const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    std::ignore = sendRequest(QStringLiteral("GetSceneItemList"), requestData, requestId);
    return {};
}

// Groups have a request of their own, yet the key is still sceneName and holds the name of the
// group. The returned list is empty here too.
QList<OBSSceneItem> OBSWebSocketClient::getGroupSceneItemList(const QString &sceneName,
                                                              const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    std::ignore = sendRequest(QStringLiteral("GetGroupSceneItemList"), requestData, requestId);
    return {};
}

QString OBSWebSocketClient::getSceneItemId(const QString &sceneName, const QString &sourceName,
                                           int searchOffset, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("sourceName"), sourceName);
    // Chooses among several items that show the same source by saying how many matches to skip: 0
    // takes the first, 1 the second, and -1 the last. With a single match, 0 is the value to use.
    requestData.insert(QLatin1String("searchOffset"), searchOffset);
    return sendRequest(QStringLiteral("GetSceneItemId"), requestData, requestId);
}

// Places a source that already exists into a scene; it does not create the source. When OBS
// reports the new item, sigSceneItemCreated carries the id that the later item calls need.
QString OBSWebSocketClient::createSceneItem(const QString &sceneName, const QString &sourceName,
                                            bool sceneItemEnabled, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("sourceName"), sourceName);
    requestData.insert(QLatin1String("sceneItemEnabled"), sceneItemEnabled);
    return sendRequest(QStringLiteral("CreateSceneItem"), requestData, requestId);
}

// Item ids are unique only within one scene, so the id counts only together with the scene it came
// from. This holds for all the item calls that follow. Removing the item is reported through
// sigSceneItemRemoved.
QString OBSWebSocketClient::removeSceneItem(const QString &sceneName, int sceneItemId,
                                            const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("sceneItemId"), sceneItemId);
    return sendRequest(QStringLiteral("RemoveSceneItem"), requestData, requestId);
}

// The id belongs to sceneName, the scene copied from, not to the destination. To copy within one
// scene, pass its name for both. The copy gets an id of its own.
QString OBSWebSocketClient::duplicateSceneItem(const QString &sceneName, int sceneItemId,
                                               const QString &destinationSceneName,
                                               const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("sceneItemId"), sceneItemId);
    requestData.insert(QLatin1String("destinationSceneName"), destinationSceneName);
    return sendRequest(QStringLiteral("DuplicateSceneItem"), requestData, requestId);
}

// The only way in this class's requests and signals to learn a moved item's new place, because
// handleEvents drops SceneItemTransformChanged.
QString OBSWebSocketClient::getSceneItemTransform(const QString &sceneName, int sceneItemId,
                                                  const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("sceneItemId"), sceneItemId);
    return sendRequest(QStringLiteral("GetSceneItemTransform"), requestData, requestId);
}

QString OBSWebSocketClient::setSceneItemTransform(const QString &sceneName, int sceneItemId,
                                                  const QJsonObject &sceneItemTransform,
                                                  const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("sceneItemId"), sceneItemId);
    // Only the keys present are changed, so an object holding just positionX moves the item
    // sideways and leaves its size and rotation alone. The object is not checked here.
    requestData.insert(QLatin1String("sceneItemTransform"), sceneItemTransform);
    return sendRequest(QStringLiteral("SetSceneItemTransform"), requestData, requestId);
}

// Asks for the state on demand; later changes arrive through sigSceneItemEnableStateChanged
// without asking.
QString OBSWebSocketClient::getSceneItemEnabled(const QString &sceneName, int sceneItemId,
                                                const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("sceneItemId"), sceneItemId);
    return sendRequest(QStringLiteral("GetSceneItemEnabled"), requestData, requestId);
}

// The argument order is scene, id, flag, whereas sigSceneItemEnableStateChanged delivers flag, id,
// scene. Take care when connecting one to the other.
QString OBSWebSocketClient::setSceneItemEnabled(const QString &sceneName, int sceneItemId,
                                                bool sceneItemEnabled, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("sceneItemId"), sceneItemId);
    requestData.insert(QLatin1String("sceneItemEnabled"), sceneItemEnabled);
    return sendRequest(QStringLiteral("SetSceneItemEnabled"), requestData, requestId);
}

QString OBSWebSocketClient::getSceneItemLocked(const QString &sceneName, int sceneItemId,
                                               const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("sceneItemId"), sceneItemId);
    return sendRequest(QStringLiteral("GetSceneItemLocked"), requestData, requestId);
}

// The lock guards the item against being moved with the mouse in the OBS preview; requests such as
// setSceneItemTransform are not held back by it. Changes come back through
// sigSceneItemLockStateChanged.
QString OBSWebSocketClient::setSceneItemLocked(const QString &sceneName, int sceneItemId,
                                               bool sceneItemLocked, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("sceneItemId"), sceneItemId);
    requestData.insert(QLatin1String("sceneItemLocked"), sceneItemLocked);
    return sendRequest(QStringLiteral("SetSceneItemLocked"), requestData, requestId);
}

// The index is a position and changes when items are reordered, while the id stays with the item.
// Keep the id and ask for the index when it is needed.
QString OBSWebSocketClient::getSceneItemIndex(const QString &sceneName, int sceneItemId,
                                              const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("sceneItemId"), sceneItemId);
    return sendRequest(QStringLiteral("GetSceneItemIndex"), requestData, requestId);
}

// Index 0 is the bottom of the stack, so with three items index 2 is drawn on top. Moving one item
// shifts its neighbours, which is why sigSceneItemListReindexed delivers the whole new list and
// not one index.
QString OBSWebSocketClient::setSceneItemIndex(const QString &sceneName, int sceneItemId,
                                              int sceneItemIndex, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("sceneItemId"), sceneItemId);
    requestData.insert(QLatin1String("sceneItemIndex"), sceneItemIndex);
    return sendRequest(QStringLiteral("SetSceneItemIndex"), requestData, requestId);
}

QString OBSWebSocketClient::getSceneItemBlendMode(const QString &sceneName, int sceneItemId,
                                                  const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("sceneItemId"), sceneItemId);
    return sendRequest(QStringLiteral("GetSceneItemBlendMode"), requestData, requestId);
}

// The mode travels as the protocol's own string and is not compared with a list here. handleEvents
// emits no signal for blend modes, so getSceneItemBlendMode is needed to read a change made in
// OBS.
QString OBSWebSocketClient::setSceneItemBlendMode(const QString &sceneName, int sceneItemId,
                                                  const QString &sceneItemBlendMode,
                                                  const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("sceneItemId"), sceneItemId);
    requestData.insert(QLatin1String("sceneItemBlendMode"), sceneItemBlendMode);
    return sendRequest(QStringLiteral("SetSceneItemBlendMode"), requestData, requestId);
}

// The braces give false on every call, whether or not the camera is running. The live state comes
// from sigOBSVirtualcamStateChanged.
bool OBSWebSocketClient::getVirtualCamStatus(const QString &requestId)
{
    std::ignore = sendRequest(QStringLiteral("GetVirtualCamStatus"), QJsonObject(), requestId);
    return {};
}

// The result depends on the state in OBS when the request arrives, so two quick toggles cancel
// each other out. Where the target state is known, the start and stop requests below are clearer.
QString OBSWebSocketClient::toggleVirtualCam(const QString &requestId)
{
    return sendRequest(QStringLiteral("ToggleVirtualCam"), QJsonObject(), requestId);
}

QString OBSWebSocketClient::startVirtualCam(const QString &requestId)
{
    return sendRequest(QStringLiteral("StartVirtualCam"), QJsonObject(), requestId);
}

QString OBSWebSocketClient::stopVirtualCam(const QString &requestId)
{
    return sendRequest(QStringLiteral("StopVirtualCam"), QJsonObject(), requestId);
}

// Returns false regardless of the buffer's state, like getVirtualCamStatus.
bool OBSWebSocketClient::getReplayBufferStatus(const QString &requestId)
{
    std::ignore = sendRequest(QStringLiteral("GetReplayBufferStatus"), QJsonObject(), requestId);
    return {};
}

QString OBSWebSocketClient::toggleReplayBuffer(const QString &requestId)
{
    return sendRequest(QStringLiteral("ToggleReplayBuffer"), QJsonObject(), requestId);
}

// The buffer has to be running before saveReplayBuffer can be used. sigOBSReplayBufferStateChanged
// gives true once OBS reports it as started.
QString OBSWebSocketClient::startReplayBuffer(const QString &requestId)
{
    return sendRequest(QStringLiteral("StartReplayBuffer"), QJsonObject(), requestId);
}

QString OBSWebSocketClient::stopReplayBuffer(const QString &requestId)
{
    return sendRequest(QStringLiteral("StopReplayBuffer"), QJsonObject(), requestId);
}

// ReplayBufferSaved is a dropped event, so no signal says when the file is written or where.
// getLastReplayBufferReplay asks for its path.
QString OBSWebSocketClient::saveReplayBuffer(const QString &requestId)
{
    return sendRequest(QStringLiteral("SaveReplayBuffer"), QJsonObject(), requestId);
}

QString OBSWebSocketClient::getLastReplayBufferReplay(const QString &requestId)
{
    return sendRequest(QStringLiteral("GetLastReplayBufferReplay"), QJsonObject(), requestId);
}

// Supplies the names that the outputName arguments of the next six methods expect.
QString OBSWebSocketClient::getOutputList(const QString &requestId)
{
    return sendRequest(QStringLiteral("GetOutputList"), QJsonObject(), requestId);
}

QString OBSWebSocketClient::getOutputStatus(const QString &outputName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("outputName"), outputName);
    return sendRequest(QStringLiteral("GetOutputStatus"), requestData, requestId);
}

// Addresses any output by name. As with the other toggles, a repeated call undoes the first.
QString OBSWebSocketClient::toggleOutput(const QString &outputName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("outputName"), outputName);
    return sendRequest(QStringLiteral("ToggleOutput"), requestData, requestId);
}

QString OBSWebSocketClient::startOutput(const QString &outputName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("outputName"), outputName);
    return sendRequest(QStringLiteral("StartOutput"), requestData, requestId);
}

// Stops a single output by name; stopStream and stopRecord need no name because they act on OBS's
// main stream and recording.
QString OBSWebSocketClient::stopOutput(const QString &outputName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("outputName"), outputName);
    return sendRequest(QStringLiteral("StopOutput"), requestData, requestId);
}

QString OBSWebSocketClient::getOutputSettings(const QString &outputName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("outputName"), outputName);
    return sendRequest(QStringLiteral("GetOutputSettings"), requestData, requestId);
}

// There is no overlay flag here, unlike the filter and transition settings, so the caller cannot
// choose between merging and replacing.
QString OBSWebSocketClient::setOutputSettings(const QString &outputName,
                                              const QJsonObject &outputSettings,
                                              const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("outputName"), outputName);
    requestData.insert(QLatin1String("outputSettings"), outputSettings);
    return sendRequest(QStringLiteral("SetOutputSettings"), requestData, requestId);
}

// Returns a blank OBSOutputStatus, which must not be shown as a stopped stream.
OBSOutputStatus OBSWebSocketClient::getStreamStatus(const QString &requestId)
{
    std::ignore = sendRequest(QStringLiteral("GetStreamStatus"), QJsonObject(), requestId);
    return {};
}

QString OBSWebSocketClient::toggleStream(const QString &requestId)
{
    return sendRequest(QStringLiteral("ToggleStream"), QJsonObject(), requestId);
}

// An accepted request does not mean the stream is live yet. sigOBSStreamStateChanged(true) follows
// only when OBS reports the output as started, and nothing is emitted for the states in between.
QString OBSWebSocketClient::startStream(const QString &requestId)
{
    return sendRequest(QStringLiteral("StartStream"), QJsonObject(), requestId);
}

// Stopping takes time as well; the state to show comes from sigOBSStreamStateChanged(false).
QString OBSWebSocketClient::stopStream(const QString &requestId)
{
    return sendRequest(QStringLiteral("StopStream"), QJsonObject(), requestId);
}

QString OBSWebSocketClient::sendStreamCaption(const QString &requestId)
{
    return sendRequest(QStringLiteral("SendStreamCaption"), QJsonObject(), requestId);
}

// Blank in the same way as getStreamStatus, so neither the recording nor the pause state can be
// read from it.
OBSOutputStatus OBSWebSocketClient::getRecordStatus(const QString &requestId)
{
    std::ignore = sendRequest(QStringLiteral("GetRecordStatus"), QJsonObject(), requestId);
    return {};
}

QString OBSWebSocketClient::toggleRecord(const QString &requestId)
{
    return sendRequest(QStringLiteral("ToggleRecord"), QJsonObject(), requestId);
}

QString OBSWebSocketClient::startRecord(const QString &requestId)
{
    return sendRequest(QStringLiteral("StartRecord"), QJsonObject(), requestId);
}

// When OBS reports the stop, handleEvents emits both record false and pause false, so a paused
// recording can be stopped without resuming it first.
QString OBSWebSocketClient::stopRecord(const QString &requestId)
{
    return sendRequest(QStringLiteral("StopRecord"), QJsonObject(), requestId);
}

// Flips only the pause state and leaves the recording itself running. It has meaning only while a
// recording is active.
QString OBSWebSocketClient::toggleRecordPause(const QString &requestId)
{
    return sendRequest(QStringLiteral("ToggleRecordPause"), QJsonObject(), requestId);
}

// Reported through sigOBSPauseStateChanged(true); the record signal stays silent because the
// recording has not ended.
QString OBSWebSocketClient::pauseRecord(const QString &requestId)
{
    return sendRequest(QStringLiteral("PauseRecord"), QJsonObject(), requestId);
}

QString OBSWebSocketClient::resumeRecord(const QString &requestId)
{
    return sendRequest(QStringLiteral("ResumeRecord"), QJsonObject(), requestId);
}

QString OBSWebSocketClient::getMediaInputStatus(const QString &inputName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    return sendRequest(QStringLiteral("GetMediaInputStatus"), requestData, requestId);
}

// Sets an absolute position in milliseconds, so 90000 means one and a half minutes into the media.
// The value is sent without a check against the length.
QString OBSWebSocketClient::setMediaInputCursor(const QString &inputName, int mediaCursor,
                                                const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    requestData.insert(QLatin1String("mediaCursor"), mediaCursor);
    return sendRequest(QStringLiteral("SetMediaInputCursor"), requestData, requestId);
}

// Moves relative to the current position, and a negative offset goes back: at 10000 ms, an offset
// of -2500 leads to 7500 ms. The sum is made by OBS, so the caller need not know the cursor.
QString OBSWebSocketClient::offsetMediaInputCursor(const QString &inputName, int mediaCursorOffset,
                                                   const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    requestData.insert(QLatin1String("mediaCursorOffset"), mediaCursorOffset);
    return sendRequest(QStringLiteral("OffsetMediaInputCursor"), requestData, requestId);
}

// The action is one of the protocol's action strings, passed on unchecked. The
// MediaInputActionTriggered event carries the same two fields back to the application as a signal.
QString OBSWebSocketClient::triggerMediaInputAction(const QString &inputName,
                                                    const QString &mediaAction,
                                                    const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    requestData.insert(QLatin1String("mediaAction"), mediaAction);
    return sendRequest(QStringLiteral("TriggerMediaInputAction"), requestData, requestId);
}

// Returns false even when studio mode is on; rely on sigOBSStudioModeStateChanged for changes.
bool OBSWebSocketClient::getStudioModeEnabled(const QString &requestId)
{
    std::ignore = sendRequest(QStringLiteral("GetStudioModeEnabled"), QJsonObject(), requestId);
    return {};
}

// Has to be on before triggerStudioModeTransition is of use, since without studio mode there is no
// separate preview to bring to the program output.
QString OBSWebSocketClient::setStudioModeEnabled(bool studioModeEnabled, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("studioModeEnabled"), studioModeEnabled);
    return sendRequest(QStringLiteral("SetStudioModeEnabled"), requestData, requestId);
}

// The window opens in OBS itself, on the machine where it runs, and not in this application. The
// same goes for the two dialogs below.
QString OBSWebSocketClient::openInputPropertiesDialog(const QString &inputName,
                                                      const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    return sendRequest(QStringLiteral("OpenInputPropertiesDialog"), requestData, requestId);
}

QString OBSWebSocketClient::openInputFiltersDialog(const QString &inputName,
                                                   const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    return sendRequest(QStringLiteral("OpenInputFiltersDialog"), requestData, requestId);
}

// Works only for inputs that can be interacted with, such as browser sources; OBS refuses the
// others.
QString OBSWebSocketClient::openInputInteractDialog(const QString &inputName,
                                                    const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    return sendRequest(QStringLiteral("OpenInputInteractDialog"), requestData, requestId);
}

// Lists the monitors of the machine running OBS, which may differ from those this application
// sees. Take the monitorIndex for the two projector calls from here.
QString OBSWebSocketClient::getMonitorList(const QString &requestId)
{
    return sendRequest(QStringLiteral("GetMonitorList"), QJsonObject(), requestId);
}

// Shows a whole mix, such as the program or the preview, chosen by type and not by source name. A
// monitorIndex of -1 asks for a window, which projectorGeometry places.
QString OBSWebSocketClient::openVideoMixProjector(const QString &videoMixType,
                                                  const QString &projectorGeometry,
                                                  int monitorIndex, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("videoMixType"), videoMixType);
    requestData.insert(QLatin1String("projectorGeometry"), projectorGeometry);
    requestData.insert(QLatin1String("monitorIndex"), monitorIndex);
    return sendRequest(QStringLiteral("OpenVideoMixProjector"), requestData, requestId);
}

// The counterpart for a single source, with monitorIndex and projectorGeometry used as in
// openVideoMixProjector. A scene may be named too, since scenes are sources.
QString OBSWebSocketClient::openSourceProjector(const QString &sourceName,
                                                const QString &projectorGeometry, int monitorIndex,
                                                const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sourceName"), sourceName);
    requestData.insert(QLatin1String("projectorGeometry"), projectorGeometry);
    requestData.insert(QLatin1String("monitorIndex"), monitorIndex);
    return sendRequest(QStringLiteral("OpenSourceProjector"), requestData, requestId);
}
