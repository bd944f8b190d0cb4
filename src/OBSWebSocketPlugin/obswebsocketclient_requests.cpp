// Request builders: general, configuration, sources, scenes and inputs.
#include "OBSWebSocketPlugin/obswebsocketclient.h"

#include <QDebug>
#include <QJsonObject>

#include <tuple>

// Builds OBS Studio requests: a method packs its arguments into a JSON object under the protocol's
// field names and passes it, with the request type and the caller's requestId, to sendRequest.
// Methods that return QString give back what sendRequest returned. Those declared with another
// result type return an empty value straight away, and the data come later through the signals
// that handleRequestResponse emits. Optional arguments are left out of the object when they hold
// their "not set" value, so that OBS Studio applies its own default. Arguments are not checked for
// range or emptiness beyond that.
OBSVersion OBSWebSocketClient::getVersion(const QString &requestId)
{
    std::ignore = sendRequest(QStringLiteral("GetVersion"), QJsonObject(), requestId);
    return {};
}

// The returned OBSStats is default-built and holds no measurements; it must not be read as the
// answer to this request.
OBSStats OBSWebSocketClient::getStats(const QString &requestId)
{
    std::ignore = sendRequest(QStringLiteral("GetStats"), QJsonObject(), requestId);
    return {};
}

// The caller's object is nested under "eventData" and not sent as the request data itself, so its
// keys cannot collide with fields of the request.
QString OBSWebSocketClient::broadcastCustomEvent(const QJsonObject &eventData,
                                                 const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("eventData"), eventData);
    return sendRequest(QStringLiteral("BroadcastCustomEvent"), requestData, requestId);
}

// Two request types are in play: the outer one is fixed to CallVendorRequest, while the
// requestType argument is only data for the vendor. The local object has its own name because
// requestData is already the parameter holding the vendor's payload, which is inserted even when
// empty.
QString OBSWebSocketClient::callVendorRequest(const QString &vendorName, const QString &requestType,
                                              const QJsonObject &requestData,
                                              const QString &requestId)
{
    // The vendor's own request type and data travel inside this request's data.
    QJsonObject vendorRequest;
    vendorRequest.insert(QLatin1String("vendorName"), vendorName);
    vendorRequest.insert(QLatin1String("requestType"), requestType);
    vendorRequest.insert(QLatin1String("requestData"), requestData);
    return sendRequest(QStringLiteral("CallVendorRequest"), vendorRequest, requestId);
}

QString OBSWebSocketClient::getHotkeyList(const QString &requestId)
{
    return sendRequest(QStringLiteral("GetHotkeyList"), QJsonObject(), requestId);
}

QString OBSWebSocketClient::triggerHotkeyByName(const QString &hotkeyName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("hotkeyName"), hotkeyName);
    return sendRequest(QStringLiteral("TriggerHotkeyByName"), requestData, requestId);
}

// Both lengths are sent on each call, whatever their values: sleep(50, 0) produces sleepMillis 50
// and sleepFrames 0. No value of either argument leaves its field out.
QString OBSWebSocketClient::sleep(int sleepMillis, int sleepFrames, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sleepMillis"), sleepMillis);
    requestData.insert(QLatin1String("sleepFrames"), sleepFrames);
    return sendRequest(QStringLiteral("Sleep"), requestData, requestId);
}

// A slot is addressed by realm and slotName together, so reading a value back needs the same pair
// that setPersistentData was given.
QString OBSWebSocketClient::getPersistentData(const QString &realm, const QString &slotName,
                                              const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("realm"), realm);
    requestData.insert(QLatin1String("slotName"), slotName);
    return sendRequest(QStringLiteral("GetPersistentData"), requestData, requestId);
}

// The parameter type admits JSON objects only. A plain number or text has to be wrapped by the
// caller, for example as {"value": 5}, and unwrapped again after reading. An empty object is still
// sent as the slot's value.
QString OBSWebSocketClient::setPersistentData(const QString &realm, const QString &slotName,
                                              const QJsonObject &slotValue,
                                              const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("realm"), realm);
    requestData.insert(QLatin1String("slotName"), slotName);
    requestData.insert(QLatin1String("slotValue"), slotValue);
    return sendRequest(QStringLiteral("SetPersistentData"), requestData, requestId);
}

// Sends the same request type as getSceneCollectionList, because one reply holds both the current
// name and the list of names. Either call therefore ends in sigGetSceneCollectionList, which
// carries the two together; only requestId tells the callers apart.
QString OBSWebSocketClient::getCurrentSceneCollection(const QString &requestId)
{
    return sendRequest(QStringLiteral("GetSceneCollectionList"), QJsonObject(), requestId);
}

// The returned list is empty on each call and does not mean that there are no collections. The
// names arrive with sigGetSceneCollectionList.
QStringList OBSWebSocketClient::getSceneCollectionList(const QString &requestId)
{
    std::ignore = sendRequest(QStringLiteral("GetSceneCollectionList"), QJsonObject(), requestId);
    return {};
}

QString OBSWebSocketClient::setCurrentSceneCollection(const QString &sceneCollectionName,
                                                      const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneCollectionName"), sceneCollectionName);
    return sendRequest(QStringLiteral("SetCurrentSceneCollection"), requestData, requestId);
}

// Uses the same field name as setCurrentSceneCollection, so the request type alone decides whether
// the name is to be created or selected.
QString OBSWebSocketClient::createSceneCollection(const QString &sceneCollectionName,
                                                  const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneCollectionName"), sceneCollectionName);
    return sendRequest(QStringLiteral("CreateSceneCollection"), requestData, requestId);
}

QString OBSWebSocketClient::getProfileList(const QString &requestId)
{
    return sendRequest(QStringLiteral("GetProfileList"), QJsonObject(), requestId);
}

// Selecting, creating and removing a profile send identical data under "profileName". The type
// string is the only difference between them, so a wrong one here would turn a harmless switch
// into another operation.
QString OBSWebSocketClient::setCurrentProfile(const QString &profileName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("profileName"), profileName);
    return sendRequest(QStringLiteral("SetCurrentProfile"), requestData, requestId);
}

QString OBSWebSocketClient::createProfile(const QString &profileName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("profileName"), profileName);
    return sendRequest(QStringLiteral("CreateProfile"), requestData, requestId);
}

QString OBSWebSocketClient::removeProfile(const QString &profileName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("profileName"), profileName);
    return sendRequest(QStringLiteral("RemoveProfile"), requestData, requestId);
}

// Category and name together identify one parameter, and both are plain texts. Swapping them still
// compiles, so the argument order has to be kept at each call.
QString OBSWebSocketClient::getProfileParameter(const QString &parameterCategory,
                                                const QString &parameterName,
                                                const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("parameterCategory"), parameterCategory);
    requestData.insert(QLatin1String("parameterName"), parameterName);
    return sendRequest(QStringLiteral("GetProfileParameter"), requestData, requestId);
}

// The value travels as text whatever it stands for, so a caller with a number or a flag converts
// it first: 30 is passed as "30".
QString OBSWebSocketClient::setProfileParameter(const QString &parameterCategory,
                                                const QString &parameterName,
                                                const QString &parameterValue,
                                                const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("parameterCategory"), parameterCategory);
    requestData.insert(QLatin1String("parameterName"), parameterName);
    requestData.insert(QLatin1String("parameterValue"), parameterValue);
    return sendRequest(QStringLiteral("SetProfileParameter"), requestData, requestId);
}

QString OBSWebSocketClient::getVideoSettings(const QString &requestId)
{
    return sendRequest(QStringLiteral("GetVideoSettings"), QJsonObject(), requestId);
}

// The caller's object becomes the request data as it is, with no key wrapped around it, unlike
// broadcastCustomEvent. Its top-level keys must therefore already be the protocol's field names,
// and fields the caller omits are not filled in here. Binding a reference avoids a copy.
QString OBSWebSocketClient::setVideoSettings(const QJsonObject &videoSettings,
                                             const QString &requestId)
{
    const QJsonObject &requestData = videoSettings;
    return sendRequest(QStringLiteral("SetVideoSettings"), requestData, requestId);
}

QString OBSWebSocketClient::getStreamServiceSettings(const QString &requestId)
{
    return sendRequest(QStringLiteral("GetStreamServiceSettings"), QJsonObject(), requestId);
}

// The type and its settings go out together, with the settings nested as an object of their own.
// They are inserted even when empty, so the field is present in each request.
QString OBSWebSocketClient::setStreamServiceSettings(const QString &streamServiceType,
                                                     const QJsonObject &streamServiceSettings,
                                                     const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("streamServiceType"), streamServiceType);
    requestData.insert(QLatin1String("streamServiceSettings"), streamServiceSettings);
    return sendRequest(QStringLiteral("SetStreamServiceSettings"), requestData, requestId);
}

// The string returned here comes from sendRequest and is not the directory. The path arrives with
// sigGetRecordDirectory, provided the reply's field has the right type.
QString OBSWebSocketClient::getRecordDirectory(const QString &requestId)
{
    return sendRequest(QStringLiteral("GetRecordDirectory"), QJsonObject(), requestId);
}

// The path is passed on as text without a check or conversion. It is OBS Studio that uses it, so
// it has to be valid on the machine where OBS Studio runs, which may be a different one.
QString OBSWebSocketClient::setRecordDirectory(const QString &recordDirectory,
                                               const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("recordDirectory"), recordDirectory);
    return sendRequest(QStringLiteral("SetRecordDirectory"), requestData, requestId);
}

QString OBSWebSocketClient::getSourceActive(const QString &sourceName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sourceName"), sourceName);
    return sendRequest(QStringLiteral("GetSourceActive"), requestData, requestId);
}

// The image comes back inside the reply; saveSourceScreenshot is the variant that writes a file
// instead.
QString OBSWebSocketClient::getSourceScreenshot(const QString &sourceName,
                                                const QString &imageFormat, int imageWidth,
                                                int imageHeight, int imageCompressionQuality,
                                                const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sourceName"), sourceName);
    requestData.insert(QLatin1String("imageFormat"), imageFormat);
    // A negative number stands for "not set" and leaves the field out, while 0 is sent as a real
    // value. With width 640, height -1 and quality -1, the request holds imageWidth 640 and
    // neither of the other two fields.
    if (imageWidth >= 0)
        requestData.insert(QLatin1String("imageWidth"), imageWidth);
    if (imageHeight >= 0)
        requestData.insert(QLatin1String("imageHeight"), imageHeight);
    if (imageCompressionQuality >= 0)
        requestData.insert(QLatin1String("imageCompressionQuality"), imageCompressionQuality);
    return sendRequest(QStringLiteral("GetSourceScreenshot"), requestData, requestId);
}

// Differs from getSourceScreenshot in carrying a target path. OBS Studio writes the file, so
// imageFilePath refers to its file system and not to that of this client.
QString OBSWebSocketClient::saveSourceScreenshot(const QString &sourceName,
                                                 const QString &imageFormat,
                                                 const QString &imageFilePath, int imageWidth,
                                                 int imageHeight, int imageCompressionQuality,
                                                 const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sourceName"), sourceName);
    requestData.insert(QLatin1String("imageFormat"), imageFormat);
    requestData.insert(QLatin1String("imageFilePath"), imageFilePath);
    // Passing -1 leaves a field out, and each of the three is decided separately. Width -1, height
    // 720 and quality 80 send the last two and leave the width to OBS Studio.
    if (imageWidth != -1)
        requestData.insert(QLatin1String("imageWidth"), imageWidth);
    if (imageHeight != -1)
        requestData.insert(QLatin1String("imageHeight"), imageHeight);
    if (imageCompressionQuality != -1)
        requestData.insert(QLatin1String("imageCompressionQuality"), imageCompressionQuality);
    return sendRequest(QStringLiteral("SaveSourceScreenshot"), requestData, requestId);
}

// The returned OBSScenes is default-built. The real scenes are delivered by sigGetSceneList after
// the reply has passed the check on its "scenes" array.
OBSScenes OBSWebSocketClient::getSceneList(const QString &requestId)
{
    std::ignore = sendRequest(QStringLiteral("GetSceneList"), QJsonObject(), requestId);
    return {};
}

// As with the other list getters, the result is an empty placeholder; the group names come with
// sigGetGroupList.
QStringList OBSWebSocketClient::getGroupList(const QString &requestId)
{
    std::ignore = sendRequest(QStringLiteral("GetGroupList"), QJsonObject(), requestId);
    return {};
}

QString OBSWebSocketClient::getCurrentProgramScene(const QString &requestId)
{
    return sendRequest(QStringLiteral("GetCurrentProgramScene"), QJsonObject(), requestId);
}

QString OBSWebSocketClient::setCurrentProgramScene(const QString &sceneName,
                                                   const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    return sendRequest(QStringLiteral("SetCurrentProgramScene"), requestData, requestId);
}

QString OBSWebSocketClient::getCurrentPreviewScene(const QString &requestId)
{
    return sendRequest(QStringLiteral("GetCurrentPreviewScene"), QJsonObject(), requestId);
}

// Takes the same single field as setCurrentProgramScene; the type string selects the preview
// instead of the scene that is on air. The preview exists in OBS Studio's studio mode, so a
// refusal has to be expected when that mode is off. It is reported through sigRequestDone.
QString OBSWebSocketClient::setCurrentPreviewScene(const QString &sceneName,
                                                   const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    return sendRequest(QStringLiteral("SetCurrentPreviewScene"), requestData, requestId);
}

QString OBSWebSocketClient::createScene(const QString &sceneName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    return sendRequest(QStringLiteral("CreateScene"), requestData, requestId);
}

QString OBSWebSocketClient::removeScene(const QString &sceneName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    return sendRequest(QStringLiteral("RemoveScene"), requestData, requestId);
}

// sceneName is the name in use now and newSceneName its replacement. Both are texts, so exchanging
// them compiles and asks for the opposite rename.
QString OBSWebSocketClient::setSceneName(const QString &sceneName, const QString &newSceneName,
                                         const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("newSceneName"), newSceneName);
    return sendRequest(QStringLiteral("SetSceneName"), requestData, requestId);
}

QString OBSWebSocketClient::getSceneSceneTransitionOverride(const QString &sceneName,
                                                            const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    return sendRequest(QStringLiteral("GetSceneSceneTransitionOverride"), requestData, requestId);
}

QString OBSWebSocketClient::setSceneSceneTransitionOverride(const QString &sceneName,
                                                            const QString &transitionName,
                                                            int transitionDuration,
                                                            const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("transitionName"), transitionName);
    // A negative duration means "not set" and is omitted, while 0 is sent. For example, 300 adds
    // transitionDuration 300 and -1 sends only the scene and the transition name.
    if (transitionDuration >= 0)
        requestData.insert(QLatin1String("transitionDuration"), transitionDuration);
    return sendRequest(QStringLiteral("SetSceneSceneTransitionOverride"), requestData, requestId);
}

// The result is an empty list on each call; the inputs arrive with sigGetInputList. That signal
// does not repeat the kind that was asked for, so a caller running several filtered queries needs
// distinct request ids.
QList<OBSInput> OBSWebSocketClient::getInputList(const QString &inputKind, const QString &requestId)
{
    QJsonObject requestData;
    // An empty kind means no filter. The field is left out in that case, since an empty text would
    // be sent as a kind to match.
    if (!inputKind.isEmpty())
        requestData.insert(QLatin1String("inputKind"), inputKind);
    std::ignore = sendRequest(QStringLiteral("GetInputList"), requestData, requestId);
    return {};
}

QStringList OBSWebSocketClient::getInputKindList(bool unversioned, const QString &requestId)
{
    QJsonObject requestData;
    // Only true is sent. For false the object stays empty and OBS Studio's default applies, which
    // lists the kinds with their version suffix.
    if (unversioned)
        requestData.insert(QLatin1String("unversioned"), unversioned);
    std::ignore = sendRequest(QStringLiteral("GetInputKindList"), requestData, requestId);
    return {};
}

QString OBSWebSocketClient::getSpecialInputs(const QString &requestId)
{
    return sendRequest(QStringLiteral("GetSpecialInputs"), QJsonObject(), requestId);
}

// The input is created together with a scene item, which is why a scene name is needed besides the
// input's own name and kind.
QString OBSWebSocketClient::createInput(const QString &sceneName, const QString &inputName,
                                        const QString &inputKind, const QJsonObject &inputSettings,
                                        bool sceneItemEnabled, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("sceneName"), sceneName);
    requestData.insert(QLatin1String("inputName"), inputName);
    requestData.insert(QLatin1String("inputKind"), inputKind);
    // Empty settings are left out, so the new input starts from the defaults of its kind.
    // sceneItemEnabled below is sent unconditionally, because false is a real choice there and
    // omitting it would give a visible item.
    if (!inputSettings.isEmpty())
        requestData.insert(QLatin1String("inputSettings"), inputSettings);
    requestData.insert(QLatin1String("sceneItemEnabled"), sceneItemEnabled);
    return sendRequest(QStringLiteral("CreateInput"), requestData, requestId);
}

QString OBSWebSocketClient::removeInput(const QString &inputName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    return sendRequest(QStringLiteral("RemoveInput"), requestData, requestId);
}

// The old name comes first and the new one second. Later requests that address this input by name
// have to use the new one once the rename has succeeded.
QString OBSWebSocketClient::setInputName(const QString &inputName, const QString &newInputName,
                                         const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    requestData.insert(QLatin1String("newInputName"), newInputName);
    return sendRequest(QStringLiteral("SetInputName"), requestData, requestId);
}

// Looks up defaults by input kind, not by the name of an existing input as getInputSettings does.
// Passing an input's name here would send it as a kind.
QString OBSWebSocketClient::getInputDefaultSettings(const QString &inputKind,
                                                    const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputKind"), inputKind);
    return sendRequest(QStringLiteral("GetInputDefaultSettings"), requestData, requestId);
}

QString OBSWebSocketClient::getInputSettings(const QString &inputName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    return sendRequest(QStringLiteral("GetInputSettings"), requestData, requestId);
}

// With overlay true the given fields are laid over the current settings; with false the input is
// reset to its defaults first. Empty settings are therefore still sent, unlike in createInput:
// together with overlay false they amount to a plain reset.
QString OBSWebSocketClient::setInputSettings(const QString &inputName,
                                             const QJsonObject &inputSettings, bool overlay,
                                             const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    requestData.insert(QLatin1String("inputSettings"), inputSettings);
    requestData.insert(QLatin1String("overlay"), overlay);
    return sendRequest(QStringLiteral("SetInputSettings"), requestData, requestId);
}

// The returned value is false on each call and says nothing about the input. The state comes with
// sigGetInputMute, which carries the request id and the flag but no input name, so the caller has
// to remember which id belongs to which input.
bool OBSWebSocketClient::getInputMute(const QString &inputName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    std::ignore = sendRequest(QStringLiteral("GetInputMute"), requestData, requestId);
    return {};
}

QString OBSWebSocketClient::setInputMute(const QString &inputName, bool inputMuted,
                                         const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    requestData.insert(QLatin1String("inputMuted"), inputMuted);
    return sendRequest(QStringLiteral("SetInputMute"), requestData, requestId);
}

// Sends no target state, so the result depends on the state at the moment OBS Studio handles it.
// Where the outcome must be certain, setInputMute names the state and can be repeated without
// changing it again.
QString OBSWebSocketClient::toggleInputMute(const QString &inputName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    return sendRequest(QStringLiteral("ToggleInputMute"), requestData, requestId);
}

QString OBSWebSocketClient::getInputVolume(const QString &inputName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    return sendRequest(QStringLiteral("GetInputVolume"), requestData, requestId);
}

QString OBSWebSocketClient::setInputVolume(const QString &inputName, float inputVolume,
                                           bool inDecibels, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    // Exactly one of the two fields is sent, so the number is never ambiguous: -6 with inDecibels
    // true goes out as inputVolumeDb -6, and 0.5 with false as inputVolumeMul 0.5. JSON numbers
    // are doubles, and widening keeps the float's rounding, so 0.1f is sent as roughly
    // 0.1000000015.
    requestData.insert(inDecibels ? QLatin1String("inputVolumeDb")
                                  : QLatin1String("inputVolumeMul"),
                       static_cast<double>(inputVolume));
    return sendRequest(QStringLiteral("SetInputVolume"), requestData, requestId);
}

QString OBSWebSocketClient::getInputAudioBalance(const QString &inputName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    return sendRequest(QStringLiteral("GetInputAudioBalance"), requestData, requestId);
}

// The balance is already a double and goes out without clamping. A value outside the range OBS
// Studio accepts comes back as a refusal, not as an adjusted balance.
QString OBSWebSocketClient::setInputAudioBalance(const QString &inputName, double inputAudioBalance,
                                                 const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    requestData.insert(QLatin1String("inputAudioBalance"), inputAudioBalance);
    return sendRequest(QStringLiteral("SetInputAudioBalance"), requestData, requestId);
}

QString OBSWebSocketClient::getInputAudioSyncOffset(const QString &inputName,
                                                    const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    return sendRequest(QStringLiteral("GetInputAudioSyncOffset"), requestData, requestId);
}

// The offset is in milliseconds and may be negative, so it is sent unconditionally: -20 goes out
// as -20. The negative "not set" convention of the screenshot sizes must not be applied here.
QString OBSWebSocketClient::setInputAudioSyncOffset(const QString &inputName,
                                                    int inputAudioSyncOffset,
                                                    const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    requestData.insert(QLatin1String("inputAudioSyncOffset"), inputAudioSyncOffset);
    return sendRequest(QStringLiteral("SetInputAudioSyncOffset"), requestData, requestId);
}

QString OBSWebSocketClient::getInputAudioMonitorType(const QString &inputName,
                                                     const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    return sendRequest(QStringLiteral("GetInputAudioMonitorType"), requestData, requestId);
}

// The monitor type is one of the protocol's text constants, such as OBS_MONITORING_TYPE_NONE, and
// is passed on unchanged. A misspelled one is noticed only when OBS Studio answers.
QString OBSWebSocketClient::setInputAudioMonitorType(const QString &inputName,
                                                     const QString &monitorType,
                                                     const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    requestData.insert(QLatin1String("monitorType"), monitorType);
    return sendRequest(QStringLiteral("SetInputAudioMonitorType"), requestData, requestId);
}

QString OBSWebSocketClient::getInputAudioTracks(const QString &inputName, const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    return sendRequest(QStringLiteral("GetInputAudioTracks"), requestData, requestId);
}

// Track states are keyed by the track number written as text, for example {"1": true, "2": false}.
// The object is nested under its own field next to the input name, so the caller passes just the
// tracks.
QString OBSWebSocketClient::setInputAudioTracks(const QString &inputName,
                                                const QJsonObject &inputAudioTracks,
                                                const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    requestData.insert(QLatin1String("inputAudioTracks"), inputAudioTracks);
    return sendRequest(QStringLiteral("SetInputAudioTracks"), requestData, requestId);
}

// propertyName is the internal name of a list property of that input, not the label shown in the
// properties dialog.
QString OBSWebSocketClient::getInputPropertiesListPropertyItems(const QString &inputName,
                                                                const QString &propertyName,
                                                                const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    requestData.insert(QLatin1String("propertyName"), propertyName);
    return sendRequest(QStringLiteral("GetInputPropertiesListPropertyItems"), requestData,
                       requestId);
}

// Needs the same pair of names as the property lookup above, this time for a button property. The
// request asks for an action, so sending it twice presses the button twice.
QString OBSWebSocketClient::pressInputPropertiesButton(const QString &inputName,
                                                       const QString &propertyName,
                                                       const QString &requestId)
{
    QJsonObject requestData;
    requestData.insert(QLatin1String("inputName"), inputName);
    requestData.insert(QLatin1String("propertyName"), propertyName);
    return sendRequest(QStringLiteral("PressInputPropertiesButton"), requestData, requestId);
}
