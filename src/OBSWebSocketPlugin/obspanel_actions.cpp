// The OBS panel's action side: the rows shown per action, the built-in OBS
// actions run on a key press, the OBS keys on the pad and their states.
#include "OBSWebSocketPlugin/obspanel.h"

#include "OBSWebSocketPlugin/obsdropdownselectbutton.h"
#include "OBSWebSocketPlugin/obswebsocketclient.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QHostAddress>
#include <QLabel>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QPointer>
#include <QStandardPaths>

namespace {

// Every action id is this prefix plus a member name. It has to keep its trailing dot, because
// isObsAction compares exactly what follows it and failPress cuts it off to log the bare member.
const QString kObsActionPrefix = QStringLiteral("com.vostrel.corvalinth.obsstudio.");

QString obsAction(const char *member)
{
    return kObsActionPrefix + QLatin1String(member);
}

bool isObsAction(const QString &uuid, const char *member)
{
    // The size test comes first, so most mismatches end before mid() builds a string. "scene" and
    // "source" part here already, while "record" and "stream", both six characters, are told apart
    // by the last comparison. The match is exact and case-sensitive.
    return uuid.size() == kObsActionPrefix.size() + int(qstrlen(member)) &&
           uuid.startsWith(kObsActionPrefix) &&
           uuid.mid(kObsActionPrefix.size()) == QLatin1String(member);
}

bool isKnownObsAction(const QString &uuid)
{
    // An action missing from this list gets no entry in willAppear and is dropped by keyDown
    // without an alert. A new member also needs a branch in runPress, whose final else returns
    // false without reporting anything.
    static const char *const members[] = {"record",     "stream",     "virtualcamera", "studiomode",
                                          "screenshot", "transition", "scene",         "source",
                                          "mixeraudio", "shortcutup", "shortcutdn"};
    for (const char *member : members) {
        if (isObsAction(uuid, member))
            return true;
    }
    return false;
}

} // namespace

bool OBSPropertyInspector::isPanelAction(const QString &actionUUID)
{
    return isKnownObsAction(actionUUID);
}

bool OBSPropertyInspector::isLocalHost(const QString &host)
{
    // The name is compared as text because QHostAddress parses only numeric addresses and is null
    // for a name. This machine's own host name therefore counts as remote, since nothing is
    // resolved here.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    if (address.isNull())
        return false;
    if (address.isLoopback())
        return true;
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    return own.contains(address);
}

QList<OBSShownKey> OBSPropertyInspector::shownKeyList() const
{
    // The caller gets a copy taken under the lock and can walk it without holding the mutex.
    // Changes made to the copy do not reach the panel.
    QMutexLocker locker(&shownKeysMutex);
    return shownKeys;
}

void OBSPropertyInspector::updatePropertyInspectorDisplay(const QString &actionUUID,
                                                          const QString &context,
                                                          const QJsonObject &settings)
{
    // These three say which key the panel is editing. The onSelect handlers write into
    // shownSettings and send it for shownContext, and the rename handlers patch it, so they must
    // be set before the user can choose anything.
    shownActionUUID = actionUUID;
    shownContext = context;
    shownSettings = settings;
    // All the rows are hidden first and the branches below show what the action needs, so nothing
    // stays behind from the action displayed before.
    for (QWidget *w :
         {static_cast<QWidget *>(sceneCollectionLabel),
          static_cast<QWidget *>(sceneCollectionNameLabel),
          static_cast<QWidget *>(sceneCollectionButton), static_cast<QWidget *>(sceneLabel),
          static_cast<QWidget *>(sceneButton), static_cast<QWidget *>(sourceLabel),
          static_cast<QWidget *>(sourceButton), static_cast<QWidget *>(mixerSourceButton)})
        w->hide();
    const bool scene = isObsAction(actionUUID, "scene");
    const bool source = isObsAction(actionUUID, "source");
    if (scene || source) {
        sceneCollectionLabel->show();
        sceneCollectionNameLabel->show();
        sceneLabel->show();
        sceneButton->setText(settings.value(QLatin1String("scene")).toString());
        sceneButton->show();
    }
    if (source) {
        sourceLabel->show();
        sourceButton->setText(settings.value(QLatin1String("sourceId")).toString());
        sourceButton->show();
        // The list is filled from the cached scene items, for the scene whose name the button was
        // just given. Without a connection the saved names are still shown, but the selector is
        // not refilled.
        if (connectedToOBS)
            updateSourceList(sceneButton->text());
    }
    if (isObsAction(actionUUID, "mixeraudio")) {
        sceneCollectionLabel->show();
        sceneCollectionNameLabel->show();
        // The mixer action shares the source label with the source action but has its own button,
        // so only one of the two buttons is visible at a time.
        sourceLabel->show();
        mixerSourceButton->setText(settings.value(QLatin1String("mixerSourceId")).toString());
        mixerSourceButton->show();
    }
    adjustSize();
}

QString OBSPropertyInspector::screenshotFilePath() const
{
    // OBS writes the file itself: the Pictures folder of this machine only
    // names a place OBS can reach when OBS runs here.
    const bool local = isLocalHost(obsClient->getWebSocketServerHost());
    // The folder OBS reported wins, then Pictures if OBS runs here. If neither applies the result
    // is empty, which runPress must test for and turns into an alert.
    QString folder = recordDirectory;
    if (folder.isEmpty() && local)
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty())
        return QString();
    // The milliseconds keep two presses within the same second from naming the same file. The time
    // is written with dashes because Windows does not allow colons in file names.
    const QString name =
        QStringLiteral("Screenshot ") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss-zzz")) +
        QStringLiteral(".png");
    const QString path = folder + QLatin1Char('/') + name;
    // A remote OBS may run on another system, so its path keeps forward slashes instead of getting
    // this machine's separators.
    return local ? QDir::toNativeSeparators(path) : path;
}

bool OBSPropertyInspector::linkWanted() const
{
    // A press may wait only while all three hold: otherwise nothing would bring the link up
    // without the user, and keyDown fails the press at once.
    return alreadySetServerInfo() && !userDisconnected && !passwordAsked;
}

void OBSPropertyInspector::keyDown(const QString &actionUUID, const QJsonObject &settings, bool,
                                   const QString &context)
{
    // The two shortcut members are known actions, so they are listed as shown keys, but a press on
    // them is not handled here.
    if (!isKnownObsAction(actionUUID) || isObsAction(actionUUID, "shortcutup") ||
        isObsAction(actionUUID, "shortcutdn"))
        return;
    const Press press{actionUUID, context, settings};
    // Being identified is not enough to run at once. Between identification and the last start-up
    // reply older presses may still wait, and a new one has to queue behind them to keep the order
    // in which the keys were pressed.
    if (obsClient->isIdentified() && waitingPresses.isEmpty()) {
        std::ignore = runPress(press);
        return;
    }
    if (!obsClient->isIdentified()) {
        // These checks apply only without an identified link. A press that comes while identified
        // but behind others goes straight to the queue.
        const OBSWebSocketClient::Failure failure = obsClient->lastFailure();
        if (failure == OBSWebSocketClient::Failure::PasswordRefused) {
            failPress(press, QStringLiteral("OBS Studio refused the password"));
            offerConnectInformation();
            return;
        }
        if (!linkWanted()) {
            // The first matching reason is the one logged: a disconnection by the user hides the
            // missing password, and the missing set-up is named only when neither of the others
            // applies.
            failPress(press,
                      userDisconnected ? QStringLiteral("disconnected from OBS Studio by the user")
                      : passwordAsked
                          ? QStringLiteral("the OBS password is not known; the connection window "
                                           "asks for it")
                          : QStringLiteral("no connection to OBS Studio is set up"));
            offerConnectInformation();
            return;
        }
    }
    // Waits for the link: an attempt starts now rather than at the next retry.
    constexpr qsizetype kMostWaitingPresses = 16;
    // The queue could otherwise grow for as long as OBS stays away. With 16 presses waiting, the
    // next one is refused with an alert and the earlier ones keep their places.
    if (waitingPresses.size() >= kMostWaitingPresses) {
        failPress(press, QStringLiteral("too many presses wait for OBS Studio"));
        return;
    }
    waitingPresses.append(press);
    // No second attempt is started over a running one. If the socket is connected but not yet
    // identified, the press just waits for onRequestDone to empty the queue.
    if (!obsClient->isConnected() && !obsClient->isAttempting())
        obsClient->connectToOBSStudioWebSocketServer();
}

void OBSPropertyInspector::failPress(const Press &press, const QString &reason)
{
    qWarning().noquote() << QStringLiteral("OBS panel: the %1 key did nothing: %2")
                                .arg(press.actionUUID.mid(kObsActionPrefix.size()), reason);
    // A press without a context has no key to show the alert on, so it leaves only the log line.
    if (!press.context.isEmpty())
        emit sigShowAlert(press.context);
}

// True means only that a request went out; whether OBS carried it out is learned in onRequestDone.
// Callers may ignore the result, because the failures a known action can meet here were already
// reported through failPress.
bool OBSPropertyInspector::runPress(const Press &press)
{
    const QString &actionUUID = press.actionUUID;
    const QJsonObject &settings = press.settings;
    const QString id = OBSWebSocketClient::createMessageUUID();
    QString sent;
    if (isObsAction(actionUUID, "record")) {
        sent = obsClient->toggleRecord(id);
    } else if (isObsAction(actionUUID, "stream")) {
        sent = obsClient->toggleStream(id);
    } else if (isObsAction(actionUUID, "virtualcamera")) {
        sent = obsClient->toggleVirtualCam(id);
    } else if (isObsAction(actionUUID, "studiomode")) {
        // This request sets a value instead of toggling, so the opposite of the cached mode is
        // sent. That is one reason why presses wait until the start-up replies have filled the
        // cache.
        sent = obsClient->setStudioModeEnabled(!studioModeEnabled, id);
    } else if (isObsAction(actionUUID, "screenshot")) {
        const QString path = screenshotFilePath();
        if (path.isEmpty()) {
            failPress(press, QStringLiteral("OBS runs on another machine and has not told its "
                                            "recording folder"));
            return false;
        }
        sent = obsClient->saveSourceScreenshot(scenes.currentProgramSceneName(),
                                               QStringLiteral("png"), path, -1, -1, -1, id);
    } else if (isObsAction(actionUUID, "transition")) {
        sent = obsClient->triggerStudioModeTransition(id);
    } else if (isObsAction(actionUUID, "scene")) {
        sent = obsClient->setCurrentProgramScene(settings.value(QLatin1String("scene")).toString(),
                                                 id);
    } else if (isObsAction(actionUUID, "source")) {
        const QString sceneName = settings.value(QLatin1String("scene")).toString();
        const QString sourceName = settings.value(QLatin1String("sourceId")).toString();
        // The key stores only names. The item id and the present visibility come from the cache,
        // so an item OBS has not yet listed cannot be switched.
        const OBSSceneItem item = scenes.sceneItem(sceneName, sourceName);
        if (item.sourceName().isEmpty() || sourceName.isEmpty()) {
            failPress(press, QStringLiteral("OBS has no item \"%1\" in the scene \"%2\"")
                                 .arg(sourceName, sceneName));
            return false;
        }
        // OBS numbers the items of a group within the group, so a member is addressed through the
        // group and not the scene. For "Logo" in group "Overlay" of scene "Main", the request
        // names "Overlay" along with the id of "Logo".
        const QString target = item.groupName().isEmpty() ? sceneName : item.groupName();
        sent = obsClient->setSceneItemEnabled(target, item.sceneItemId(), !item.sceneItemEnabled(),
                                              id);
    } else if (isObsAction(actionUUID, "mixeraudio")) {
        sent = obsClient->toggleInputMute(settings.value(QLatin1String("mixerSourceId")).toString(),
                                          id);
    } else {
        return false;
    }
    // An empty string is taken as a request that did not go out. No answer would follow, so the
    // press is failed now and not remembered.
    if (sent.isEmpty()) {
        failPress(press, QStringLiteral("not connected to OBS Studio"));
        return false;
    }
    // Bounded: OBS answers every request, the entries go with the answers.
    if (pressRequests.size() < 256)
        pressRequests.insert(sent, press);
    return true;
}

void OBSPropertyInspector::onRequestDone(const QString &requestId, const QString &requestType,
                                         bool ok, int code, const QString &comment)
{
    // The last of the start-up requests answered (whether OBS could or not):
    // OBS's picture is whole, the presses that waited for the link run now.
    if (requestType == QLatin1String("GetCurrentSceneTransition") && !waitingPresses.isEmpty() &&
        obsClient->isIdentified()) {
        // The queue is copied and emptied before anything runs. runPress can emit an alert, and a
        // receiver that calls keyDown would otherwise change the list during the loop or find it
        // not empty and queue again.
        const QList<Press> waiting = waitingPresses;
        waitingPresses.clear();
        for (const Press &press : waiting)
            std::ignore = runPress(press);
    }
    // Start-up and list requests end up here too. Their ids are not among the presses, so they
    // need no further handling.
    const auto found = pressRequests.constFind(requestId);
    if (requestId.isEmpty() || found == pressRequests.constEnd())
        return;
    // The press is copied because erasing its entry invalidates the iterator, and failPress still
    // needs the action and context.
    const Press press = *found;
    pressRequests.erase(found);
    // A success changes no key here. The look of a toggle key follows OBS's status replies and
    // state events, so it shows what OBS did and not what was asked.
    if (!ok)
        failPress(press, QStringLiteral("OBS Studio refused %1 (code %2): %3")
                             .arg(requestType)
                             .arg(code)
                             .arg(comment.isEmpty() ? QStringLiteral("no reason given") : comment));
}

void OBSPropertyInspector::keyUp(const QString &, const QJsonObject &, bool) {}

void OBSPropertyInspector::willAppear(const QString &actionUUID, const QString &context,
                                      const QJsonObject &settings)
{
    if (!isKnownObsAction(actionUUID))
        return;
    {
        QMutexLocker locker(&shownKeysMutex);
        bool replaced = false;
        for (OBSShownKey &key : shownKeys) {
            // A key is identified by action and context together. Replacing its settings keeps one
            // entry per key, which willDisappear relies on when it removes a single match.
            if (key.actionUUID == actionUUID && key.context == context) {
                key.settings = settings;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            shownKeys.append(OBSShownKey{actionUUID, context, settings});
    }
    // The state is sent with the lock released; without OBS every toggle
    // key looks inactive, whatever was cached before.
    int active = -1;
    // Scene, source, mixer, screenshot and transition keys have no on/off state here. For them
    // active stays -1 and no state is sent.
    if (isObsAction(actionUUID, "stream"))
        active = streamStatus.outputActive();
    else if (isObsAction(actionUUID, "record"))
        active = recordStatus.outputActive();
    else if (isObsAction(actionUUID, "virtualcamera"))
        active = virtualCamActive;
    else if (isObsAction(actionUUID, "studiomode"))
        active = studioModeEnabled;
    // State 0 is the active look and 1 the inactive one. A cached active stream gives 0 while
    // connected, but 1 once connectedToOBS is false.
    if (active >= 0)
        emit sigSetState(context, connectedToOBS && active == 1 ? 0 : 1);
}

void OBSPropertyInspector::willDisappear(const QString &actionUUID, const QString &context)
{
    QMutexLocker locker(&shownKeysMutex);
    for (qsizetype i = 0; i < shownKeys.size(); ++i) {
        if (shownKeys.at(i).actionUUID == actionUUID && shownKeys.at(i).context == context) {
            shownKeys.removeAt(i);
            return;
        }
    }
}

void OBSPropertyInspector::hideEvent(QHideEvent *event)
{
    // With no action shown, later renames no longer match shownSettings. The next
    // updatePropertyInspectorDisplay fills all three again.
    shownActionUUID.clear();
    shownContext.clear();
    shownSettings = QJsonObject();
    QWidget::hideEvent(event);
}

QList<QString> OBSPropertyInspector::shownContextsOf(const QString &actionUUID)
{
    QList<QString> contexts;
    QMutexLocker locker(&shownKeysMutex);
    for (const OBSShownKey &key : std::as_const(shownKeys)) {
        if (key.actionUUID == actionUUID)
            contexts.append(key.context);
    }
    return contexts;
}

void OBSPropertyInspector::emitStateOf(const QString &actionUUID, bool active)
{
    // A receiver may change the shown keys (or end the panel) meanwhile: the
    // contexts are a copy taken under the lock, the signals go out without it.
    const QList<QString> contexts = shownContextsOf(actionUUID);
    const QPointer<OBSPropertyInspector> self(this);
    for (const QString &context : contexts) {
        emit sigSetState(context, active ? 0 : 1);
        if (!self)
            return;
    }
}

void OBSPropertyInspector::onGetStreamStatus(const QString &, OBSOutputStatus status)
{
    // The cache is written before the signal goes out, so a key that appears while receivers run
    // already gets the new state from willAppear.
    streamStatus = status;
    emitStateOf(obsAction("stream"), status.outputActive());
}

void OBSPropertyInspector::onGetRecordStatus(const QString &, OBSOutputStatus status)
{
    recordStatus = status;
    emitStateOf(obsAction("record"), status.outputActive());
}

void OBSPropertyInspector::onGetReplayBufferStatus(const QString &, bool outputActive)
{
    // No action shows the replay buffer, so its state is only stored and no key is told.
    replayBufferActive = outputActive;
}

void OBSPropertyInspector::onGetVirtualCamStatus(const QString &, bool outputActive)
{
    virtualCamActive = outputActive;
    emitStateOf(obsAction("virtualcamera"), outputActive);
}

void OBSPropertyInspector::onGetStudioModeEnabled(const QString &, bool enabled)
{
    studioModeEnabled = enabled;
    emitStateOf(obsAction("studiomode"), enabled);
}

void OBSPropertyInspector::onOBSStreamStateChanged(bool isStreaming)
{
    // The event carries one flag, so the cached status is changed in place instead of being
    // replaced as in onGetStreamStatus.
    streamStatus.setOutputActive(isStreaming);
    emitStateOf(obsAction("stream"), isStreaming);
}

void OBSPropertyInspector::onOBSRecordStateChanged(bool isRecording)
{
    recordStatus.setOutputActive(isRecording);
    emitStateOf(obsAction("record"), isRecording);
}

void OBSPropertyInspector::onOBSPauseStateChanged(bool isPaused)
{
    // A pause does not touch the record key: it keeps the look that the active flag gave it.
    recordStatus.setOutputPaused(isPaused);
}

void OBSPropertyInspector::onOBSReplayBufferStateChanged(bool isReplaying)
{
    replayBufferActive = isReplaying;
}

void OBSPropertyInspector::onOBSVirtualcamStateChanged(bool isVirtualcamStarted)
{
    virtualCamActive = isVirtualcamStarted;
    emitStateOf(obsAction("virtualcamera"), isVirtualcamStarted);
}

void OBSPropertyInspector::onOBSStudioModeStateChanged(bool isStudioMode)
{
    studioModeEnabled = isStudioMode;
    emitStateOf(obsAction("studiomode"), isStudioMode);
}

void OBSPropertyInspector::onGetInputMute(const QString &requestId, bool inputMuted)
{
    // The reply brings only the mute flag, so the input's name comes from the entry fileRequest
    // stored under this id. A reply whose entry was dropped by a newer input list is ignored.
    const auto found = pendingRequests.constFind(requestId);
    if (requestId.isEmpty() || found == pendingRequests.constEnd())
        return;
    // The name has to be read before the erase, which leaves the iterator invalid.
    const QString inputName = found->value(QLatin1String("inputName")).toString();
    pendingRequests.erase(found);
    std::ignore = inputList.setMutedOfFirst(inputName, inputMuted);
}

void OBSPropertyInspector::onInputMuteStateChanged(bool inputMuted, const QString &inputName)
{
    std::ignore = inputList.setMutedOfFirst(inputName, inputMuted);
}
