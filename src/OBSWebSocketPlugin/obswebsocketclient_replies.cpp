// The reply decoder: RequestResponse messages of the request types the
// application reads, turned into reply signals.
#include "OBSWebSocketPlugin/obswebsocketclient.h"

#include "OBSWebSocketPlugin/obsfieldreader.h"
#include "OBSWebSocketPlugin/obsmessage.h"

#include <QDebug>
#include <QJsonValue>
#include <QPointer>

#include <tuple>

namespace {

// Turns a reply from OBS Studio into Qt signals. The text overload unwraps the message with
// messageData and passes the object to the second overload, which checks the envelope, logs a
// refusal, emits sigRequestDone and then the signal that belongs to the request type. Fields read
// through OBSFieldReader leave a fault in the reader, and a faulty typed reply is logged while its
// signal is withheld. The two list helpers keep the array's length: an element of the wrong type
// becomes an empty text, or an item built from an empty object.
QStringList obsReplyTexts(const QJsonArray &array)
{
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue &value : array)
        list.append(value.toString());
    return list;
}

QList<OBSSceneItem> obsReplySceneItems(const QJsonArray &array)
{
    QList<OBSSceneItem> items;
    items.reserve(array.size());
    for (const QJsonValue &value : array)
        items.append(OBSSceneItem(value.toObject()));
    return items;
}

} // namespace

void OBSWebSocketClient::handleRequestResponse(const QString &message)
{
    handleRequestResponse(messageData(message));
}

// Listeners can rely on the order: sigRequestDone goes out first, then at most one typed signal.
// Both carry requestId, which is what ties an answer to the call that asked for it.
void OBSWebSocketClient::handleRequestResponse(const QJsonObject &d)
{
    OBSFieldReader reply(d);
    const QString requestId = reply.text("requestId");
    const QString requestType = reply.text("requestType");
    const QJsonObject responseData = reply.object("responseData");
    // One check covers the three reads above, since the reader holds on to its fault. Nothing has
    // been emitted at this point, so a bad envelope produces no signal at all.
    if (reply.isFaulty()) {
        logFrameFault(QStringLiteral("reply with a mistyped field"), reply.fault());
        return;
    }
    const QJsonObject status = d.value(QLatin1String("requestStatus")).toObject();
    // A missing or non-boolean result counts as success; a missing code becomes 0 and a missing
    // comment an empty text. These reads bypass the field reader, so a malformed status does not
    // drop the reply.
    const bool ok = status.value(QLatin1String("result")).toBool(true);
    const int code = status.value(QLatin1String("code")).toInt();
    const QString comment = status.value(QLatin1String("comment")).toString();
    if (!ok)
        qWarning().noquote() << QStringLiteral("OBSWebSocketClient: OBS Studio refused %1 (code "
                                               "%2): %3")
                                    .arg(requestType.left(100))
                                    .arg(code)
                                    .arg(comment.isEmpty() ? QStringLiteral("no reason given")
                                                           : comment.left(300));
    // A slot connected to sigRequestDone may delete this client. The guarded pointer then turns
    // null, and returning at once keeps the code below from touching members or emitting from a
    // destroyed object.
    const QPointer<OBSWebSocketClient> alive(this);
    emit sigRequestDone(requestId, requestType, ok, code, comment);
    if (!alive)
        return;
    OBSFieldReader data(responseData);
    // Reads one field of the response data; a field of the wrong type drops the reply.
    const auto usable = [&]() {
        if (!data.isFaulty())
            return true;
        // sigRequestDone has already gone out by now, so a listener learns the outcome of the
        // request even when its typed signal is withheld here.
        logFrameFault(QStringLiteral("%1 reply with a mistyped field").arg(requestType),
                      data.fault());
        return false;
    };

    // Type names are compared exactly, case included, and a type without a branch is announced by
    // sigRequestDone alone. Branches such as this one hand the whole response object to the value
    // type and do no field check of their own.
    if (requestType == QLatin1String("GetVersion")) {
        emit sigGetVersion(requestId, OBSVersion(responseData));
    } else if (requestType == QLatin1String("GetRecordDirectory")) {
        const QString recordDirectory = data.text("recordDirectory");
        if (usable())
            emit sigGetRecordDirectory(requestId, recordDirectory);
    } else if (requestType == QLatin1String("GetStreamStatus")) {
        emit sigGetStreamStatus(requestId, OBSOutputStatus(responseData));
    } else if (requestType == QLatin1String("GetRecordStatus")) {
        emit sigGetRecordStatus(requestId, OBSOutputStatus(responseData));
    } else if (requestType == QLatin1String("GetReplayBufferStatus")) {
        const bool outputActive = data.flag("outputActive");
        if (usable())
            emit sigGetReplayBufferStatus(requestId, outputActive);
    } else if (requestType == QLatin1String("GetVirtualCamStatus")) {
        const bool outputActive = data.flag("outputActive");
        if (usable())
            emit sigGetVirtualCamStatus(requestId, outputActive);
    } else if (requestType == QLatin1String("GetStudioModeEnabled")) {
        const bool studioModeEnabled = data.flag("studioModeEnabled");
        if (usable())
            emit sigGetStudioModeEnabled(requestId, studioModeEnabled);
    } else if (requestType == QLatin1String("GetSceneCollectionList")) {
        const QString current = data.text("currentSceneCollectionName");
        const QJsonArray collections = data.array("sceneCollections");
        if (usable())
            emit sigGetSceneCollectionList(requestId, current, obsReplyTexts(collections));
    } else if (requestType == QLatin1String("GetSceneList")) {
        // Read only for the type check: the array itself is discarded, because OBSScenes takes the
        // whole response object. Without this read, usable() would have no fault to find in
        // "scenes".
        std::ignore = data.array("scenes");
        if (usable())
            emit sigGetSceneList(requestId, OBSScenes(responseData));
    } else if (requestType == QLatin1String("GetSceneItemList")) {
        const QJsonArray items = data.array("sceneItems");
        if (usable())
            emit sigGetSceneItemList(requestId, obsReplySceneItems(items));
    } else if (requestType == QLatin1String("GetGroupSceneItemList")) {
        // Groups answer with the same field and item layout as scenes, but a separate signal lets
        // receivers tell the two apart.
        const QJsonArray items = data.array("sceneItems");
        if (usable())
            emit sigGetGroupSceneItemList(requestId, obsReplySceneItems(items));
    } else if (requestType == QLatin1String("GetInputList")) {
        const QJsonArray inputs = data.array("inputs");
        if (usable()) {
            QList<OBSInput> list;
            list.reserve(inputs.size());
            for (const QJsonValue &value : inputs)
                list.append(OBSInput(value.toObject()));
            emit sigGetInputList(requestId, list);
        }
    } else if (requestType == QLatin1String("GetInputMute")) {
        const bool inputMuted = data.flag("inputMuted");
        if (usable())
            emit sigGetInputMute(requestId, inputMuted);
    } else if (requestType == QLatin1String("GetGroupList")) {
        const QJsonArray groups = data.array("groups");
        if (usable())
            emit sigGetGroupList(requestId, obsReplyTexts(groups));
    } else if (requestType == QLatin1String("GetInputKindList")) {
        const QJsonArray kinds = data.array("inputKinds");
        if (usable())
            emit sigGetInputKindList(requestId, obsReplyTexts(kinds));
    } else if (requestType == QLatin1String("GetTransitionKindList")) {
        const QJsonArray kinds = data.array("transitionKinds");
        if (usable())
            emit sigGetTransitionKindList(requestId, obsReplyTexts(kinds));
    } else if (requestType == QLatin1String("GetSceneTransitionList")) {
        std::ignore = data.array("transitions");
        if (usable())
            emit sigGetSceneTransitionList(requestId, OBSTransition(responseData));
    } else if (requestType == QLatin1String("GetCurrentSceneTransition")) {
        emit sigGetCurrentSceneTransition(requestId, OBSTransitionSettings(responseData));
    }
}
