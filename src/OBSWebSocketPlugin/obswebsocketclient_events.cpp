// The event decoder: Event messages of the types the application follows,
// turned into event signals.
#include "OBSWebSocketPlugin/obswebsocketclient.h"

#include "OBSWebSocketPlugin/obsfieldreader.h"

#include <QJsonValue>
#include <QPointer>

namespace {

// The event types OBS sends that the application does not follow.
bool obsEventIsDropped(const QString &eventType)
{
    // The set is built on the first call and kept for the life of the process, so each later call
    // costs one hash lookup. Because it is const, calls after the first only read it.
    static const QSet<QString> dropped = {
        QStringLiteral("CurrentProfileChanging"),
        QStringLiteral("CurrentProfileChanged"),
        QStringLiteral("ProfileListChanged"),
        QStringLiteral("InputActiveStateChanged"),
        QStringLiteral("InputShowStateChanged"),
        QStringLiteral("InputAudioBalanceChanged"),
        QStringLiteral("InputVolumeMeters"),
        QStringLiteral("CurrentSceneTransitionChanged"),
        QStringLiteral("CurrentSceneTransitionDurationChanged"),
        QStringLiteral("SceneTransitionStarted"),
        QStringLiteral("SceneTransitionEnded"),
        QStringLiteral("SceneTransitionVideoEnded"),
        QStringLiteral("SourceFilterListReindexed"),
        QStringLiteral("SourceFilterCreated"),
        QStringLiteral("SourceFilterRemoved"),
        QStringLiteral("SourceFilterNameChanged"),
        QStringLiteral("SourceFilterEnableStateChanged"),
        QStringLiteral("ReplayBufferSaved"),
        QStringLiteral("SceneItemTransformChanged"),
    };
    // The match is exact and case-sensitive. A type found neither here nor in the branches of
    // handleEvents also ends without a signal.
    return dropped.contains(eventType);
}

// The changes of an output that the branches below can act on. Other gathers the rest, such as the
// passing states while an output is still starting or stopping, so that no branch takes them for a
// finished change.
enum class ObsOutputState { Started, Reconnected, Stopped, Paused, Resumed, Other };

// Turns OBS's state string into the enum by exact comparison. An unknown string is not an error:
// it becomes Other, and no caller emits anything for Other, so listeners keep the state they were
// last told.
ObsOutputState obsOutputStateOf(const QString &state)
{
    if (state == QLatin1String("OBS_WEBSOCKET_OUTPUT_STARTED"))
        return ObsOutputState::Started;
    if (state == QLatin1String("OBS_WEBSOCKET_OUTPUT_RECONNECTED"))
        return ObsOutputState::Reconnected;
    if (state == QLatin1String("OBS_WEBSOCKET_OUTPUT_STOPPED"))
        return ObsOutputState::Stopped;
    if (state == QLatin1String("OBS_WEBSOCKET_OUTPUT_PAUSED"))
        return ObsOutputState::Paused;
    if (state == QLatin1String("OBS_WEBSOCKET_OUTPUT_RESUMED"))
        return ObsOutputState::Resumed;
    return ObsOutputState::Other;
}

} // namespace

// Works in three stages: check the envelope, leave early for dropped types, then run the one
// branch whose type matches. A branch first reads its fields through f, then asks usable(), and
// only then emits, so a signal never carries a value from a field the reader has marked as
// mistyped.
void OBSWebSocketClient::handleEvents(const QJsonObject &d)
{
    // This reader covers the envelope only. The fields inside eventData get a reader of their own
    // further down, which keeps the two sets of faults apart in the log.
    OBSFieldReader event(d);
    const QJsonObject eventData = event.object("eventData");
    // The raw value is kept beside the reader's text because a missing key gives an undefined
    // QJsonValue, for which isString() is false. An event without a type is thus refused even if
    // the reader reports no fault.
    const QJsonValue typeValue = d.value(QLatin1String("eventType"));
    const QString eventType = event.text("eventType");
    if (event.isFaulty() || !typeValue.isString()) {
        // The reader's own fault text wins when there is one. Otherwise the type check alone
        // failed, and the log names eventType.
        logFrameFault(QStringLiteral("event without a type or with mistyped data"),
                      event.isFaulty() ? event.fault() : QStringLiteral("eventType"));
        return;
    }
    // Leaving here, before f exists, means the fields of a dropped event are neither read nor
    // reported as mistyped.
    if (obsEventIsDropped(eventType))
        return;

    OBSFieldReader f(eventData);
    // Whether the fields read so far are usable; a field of the wrong type
    // drops the event.
    const auto usable = [&]() {
        // Reports on the reads made up to this call, so it has to follow the last read of a
        // branch; a field read after it would go unchecked. It also writes the log line, so one
        // call per event is enough.
        if (!f.isFaulty())
            return true;
        logFrameFault(QStringLiteral("%1 event with a mistyped field").arg(eventType), f.fault());
        return false;
    };
    // Reads the field through f, so callers fetch the state first and ask usable() second. In the
    // other order a mistyped outputState would go unnoticed and be handled as whatever state its
    // text maps to.
    const auto outputState = [&]() { return obsOutputStateOf(f.text("outputState")); };

    if (eventType == QLatin1String("ExitStarted")) {
        emit sigExitStarted();
    } else if (eventType == QLatin1String("CurrentSceneCollectionChanging")) {
        const QString name = f.text("sceneCollectionName");
        if (usable())
            emit sigCurrentSceneCollectionChanging(name);
    } else if (eventType == QLatin1String("CurrentSceneCollectionChanged")) {
        const QString name = f.text("sceneCollectionName");
        if (usable())
            emit sigCurrentSceneCollectionChanged(name);
    } else if (eventType == QLatin1String("SceneCollectionListChanged")) {
        const QJsonArray array = f.array("sceneCollections");
        if (usable()) {
            QList<QString> names;
            names.reserve(array.size());
            // toString() gives an empty string for an element that is not a string, so names keeps
            // one entry per array element, in the same order: an array of "A", 5, "B" becomes "A",
            // "", "B".
            for (const QJsonValue &value : array)
                names.append(value.toString());
            emit sigSceneCollectionListChanged(names);
        }
    } else if (eventType == QLatin1String("SceneCreated")) {
        // Groups come through the scene events as well, and isGroup lets receivers tell them from
        // real scenes.
        const bool isGroup = f.flag("isGroup");
        const QString sceneName = f.text("sceneName");
        if (usable())
            emit sigSceneCreated(isGroup, sceneName);
    } else if (eventType == QLatin1String("SceneRemoved")) {
        const bool isGroup = f.flag("isGroup");
        const QString sceneName = f.text("sceneName");
        if (usable())
            emit sigSceneRemoved(isGroup, sceneName);
    } else if (eventType == QLatin1String("SceneNameChanged")) {
        // The old name goes first here, while InputNameChanged below passes the new name first.
        // All four are QStrings, so a swapped pair would still compile.
        const QString oldSceneName = f.text("oldSceneName");
        const QString sceneName = f.text("sceneName");
        if (usable())
            emit sigSceneNameChanged(oldSceneName, sceneName);
    } else if (eventType == QLatin1String("CurrentProgramSceneChanged")) {
        const QString sceneName = f.text("sceneName");
        if (usable())
            emit sigCurrentProgramSceneChanged(sceneName);
    } else if (eventType == QLatin1String("CurrentPreviewSceneChanged")) {
        const QString sceneName = f.text("sceneName");
        if (usable())
            emit sigCurrenePreviewSceneChanged(sceneName);
    } else if (eventType == QLatin1String("SceneListChanged")) {
        // The array is passed on as raw JSON, unlike the scene collections above, so receivers
        // have to decode its elements themselves.
        const QJsonArray scenes = f.array("scenes");
        if (usable())
            emit sigSceneListChanged(scenes);
    } else if (eventType == QLatin1String("InputCreated")) {
        // OBSInput is built from the whole eventData object. No field goes through f in this
        // branch, so there is nothing to ask usable() about.
        emit sigInputCreated(OBSInput(eventData));
    } else if (eventType == QLatin1String("InputRemoved")) {
        const QString inputName = f.text("inputName");
        if (usable())
            emit sigInputRemoved(inputName);
    } else if (eventType == QLatin1String("InputNameChanged")) {
        const QString inputName = f.text("inputName");
        const QString oldInputName = f.text("oldInputName");
        if (usable())
            emit sigInputNameChanged(inputName, oldInputName);
    } else if (eventType == QLatin1String("InputMuteStateChanged")) {
        const bool inputMuted = f.flag("inputMuted");
        const QString inputName = f.text("inputName");
        if (usable())
            emit sigInputMuteStateChanged(inputMuted, inputName);
    } else if (eventType == QLatin1String("InputVolumeChanged")) {
        const QString inputName = f.text("inputName");
        // Both values describe one volume, as decibels and as a linear factor: 0 dB goes with a
        // factor of 1.0, and -20 dB with 0.1.
        const double db = f.number("inputVolumeDb");
        const double mul = f.number("inputVolumeMul");
        if (usable())
            emit sigInputVolumeChanged(inputName, db, mul);
    } else if (eventType == QLatin1String("InputAudioSyncOffsetChanged")) {
        const int offset = f.int32("inputAudioSyncOffset");
        const QString inputName = f.text("inputName");
        if (usable())
            emit sigInputAudioSyncOffsetChanged(offset, inputName);
    } else if (eventType == QLatin1String("InputAudioTracksChanged")) {
        const QJsonObject tracks = f.object("inputAudioTracks");
        const QString inputName = f.text("inputName");
        if (usable())
            emit sigInputAudioTracksChanged(tracks, inputName);
    } else if (eventType == QLatin1String("InputAudioMonitorTypeChanged")) {
        const QString inputName = f.text("inputName");
        const QString monitorType = f.text("monitorType");
        if (usable())
            emit sigInputAudioMonitorTypeChanged(inputName, monitorType);
    } else if (eventType == QLatin1String("StreamStateChanged")) {
        const ObsOutputState state = outputState();
        if (!usable())
            return;
        // A reconnected stream counts as live again, so Started followed by Reconnected emits true
        // twice, and receivers have to accept a repeated value. The record, replay buffer and
        // virtual camera branches do not act on Reconnected.
        if (state == ObsOutputState::Started || state == ObsOutputState::Reconnected)
            emit sigOBSStreamStateChanged(true);
        else if (state == ObsOutputState::Stopped)
            emit sigOBSStreamStateChanged(false);
    } else if (eventType == QLatin1String("RecordStateChanged")) {
        const ObsOutputState state = outputState();
        if (!usable())
            return;
        // One event type feeds two signals here, recording and pause. Paused and Resumed change
        // only the pause state, because a paused recording is still a recording.
        if (state == ObsOutputState::Started) {
            emit sigOBSRecordStateChanged(true);
        } else if (state == ObsOutputState::Stopped) {
            // A slot connected directly to the first signal may delete this client. QPointer turns
            // null when that happens, and the second emit is then skipped instead of running on a
            // destroyed object. No other branch emits twice, so none of them needs this guard.
            const QPointer<OBSWebSocketClient> alive(this);
            emit sigOBSRecordStateChanged(false);
            // Stopping also clears the pause state. For Started, Paused, Stopped the signals are
            // record true, pause true, record false, pause false; without the last one, listeners
            // would still show a pause after the recording had ended.
            if (alive)
                emit sigOBSPauseStateChanged(false);
        } else if (state == ObsOutputState::Paused) {
            emit sigOBSPauseStateChanged(true);
        } else if (state == ObsOutputState::Resumed) {
            emit sigOBSPauseStateChanged(false);
        }
    } else if (eventType == QLatin1String("ReplayBufferStateChanged")) {
        const ObsOutputState state = outputState();
        if (!usable())
            return;
        if (state == ObsOutputState::Started)
            emit sigOBSReplayBufferStateChanged(true);
        else if (state == ObsOutputState::Stopped)
            emit sigOBSReplayBufferStateChanged(false);
    } else if (eventType == QLatin1String("VirtualcamStateChanged")) {
        const ObsOutputState state = outputState();
        if (!usable())
            return;
        if (state == ObsOutputState::Started)
            emit sigOBSVirtualcamStateChanged(true);
        else if (state == ObsOutputState::Stopped)
            emit sigOBSVirtualcamStateChanged(false);
    } else if (eventType == QLatin1String("SceneItemCreated")) {
        const int sceneItemId = f.int32("sceneItemId");
        const int sceneItemIndex = f.int32("sceneItemIndex");
        const QString sceneName = f.text("sceneName");
        const QString sourceName = f.text("sourceName");
        if (usable())
            emit sigSceneItemCreated(sceneItemId, sceneItemIndex, sceneName, sourceName);
    } else if (eventType == QLatin1String("SceneItemRemoved")) {
        const int sceneItemId = f.int32("sceneItemId");
        const QString sceneName = f.text("sceneName");
        const QString sourceName = f.text("sourceName");
        if (usable())
            emit sigSceneItemRemoved(sceneItemId, sceneName, sourceName);
    } else if (eventType == QLatin1String("SceneItemListReindexed")) {
        const QJsonArray array = f.array("sceneItems");
        const QString sceneName = f.text("sceneName");
        if (usable()) {
            QList<OBSSceneItem> items;
            items.reserve(array.size());
            // toObject() gives an empty object for an element that is not one, so items keeps the
            // length and order of the array. The order matters, since this event reports a
            // reordering.
            for (const QJsonValue &value : array)
                items.append(OBSSceneItem(value.toObject()));
            emit sigSceneItemListReindexed(items, sceneName);
        }
    } else if (eventType == QLatin1String("SceneItemEnableStateChanged")) {
        // The flag comes before the id in this signal but after it in the lock signal below. bool
        // and int convert to each other silently, so the compiler would not catch a mix-up.
        const bool enabled = f.flag("sceneItemEnabled");
        const int sceneItemId = f.int32("sceneItemId");
        const QString sceneName = f.text("sceneName");
        if (usable())
            emit sigSceneItemEnableStateChanged(enabled, sceneItemId, sceneName);
    } else if (eventType == QLatin1String("SceneItemLockStateChanged")) {
        const int sceneItemId = f.int32("sceneItemId");
        const bool locked = f.flag("sceneItemLocked");
        const QString sceneName = f.text("sceneName");
        if (usable())
            emit sigSceneItemLockStateChanged(sceneItemId, locked, sceneName);
    } else if (eventType == QLatin1String("SceneItemSelected")) {
        const int sceneItemId = f.int32("sceneItemId");
        const QString sceneName = f.text("sceneName");
        if (usable())
            emit sigSceneItemSelected(sceneItemId, sceneName);
    } else if (eventType == QLatin1String("MediaInputPlaybackStarted")) {
        const QString inputName = f.text("inputName");
        if (usable())
            emit sigMediaInputPlaybackStarted(inputName);
    } else if (eventType == QLatin1String("MediaInputPlaybackEnded")) {
        const QString inputName = f.text("inputName");
        if (usable())
            emit sigMediaInputPlaybackEnded(inputName);
    } else if (eventType == QLatin1String("MediaInputActionTriggered")) {
        const QString inputName = f.text("inputName");
        const QString mediaAction = f.text("mediaAction");
        if (usable())
            emit sigMediaInputActionTriggered(inputName, mediaAction);
    } else if (eventType == QLatin1String("StudioModeStateChanged")) {
        const bool enabled = f.flag("studioModeEnabled");
        if (usable())
            emit sigOBSStudioModeStateChanged(enabled);
    } else if (eventType == QLatin1String("ScreenshotSaved")) {
        // The chain has no closing else, so a type that matches no branch ends here with neither a
        // signal nor a log line. A newly followed type needs a branch of its own and must not
        // stand in the dropped set.
        const QString path = f.text("savedScreenshotPath");
        if (usable())
            emit sigScreenshotSaved(path);
    }
}
