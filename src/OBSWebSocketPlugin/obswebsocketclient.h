#pragma once

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWebSocketProtocol>

#include "OBSWebSocketPlugin/obsinput.h"
#include "OBSWebSocketPlugin/obsoutputstatus.h"
#include "OBSWebSocketPlugin/obssceneitem.h"
#include "OBSWebSocketPlugin/obsscenes.h"
#include "OBSWebSocketPlugin/obsstats.h"
#include "OBSWebSocketPlugin/obstransition.h"
#include "OBSWebSocketPlugin/obstransitionsettings.h"
#include "OBSWebSocketPlugin/obsversion.h"

class QTimer;
class QWebSocket;

// The op codes of obs-websocket 5 by their protocol numbers.
namespace OBSWebSocketOpCode {
enum OBSWebSocketOpCode : quint8 {
    Hello = 0,
    Identify = 1,
    Identified = 2,
    Reidentify = 3,
    Event = 5,
    Request = 6,
    RequestResponse = 7,
    RequestBatch = 8,
    RequestBatchResponse = 9,
    Invalid = 255,
};
} // namespace OBSWebSocketOpCode

// The client of OBS Studio's WebSocket server (obs-websocket 5): one
// connection, the Hello/Identify handshake with the password's authentication
// string, one send path, replies and events turned into signals, and a
// reconnect after a loss while the owner allows it. Lives on the GUI thread.
//
// Frames from OBS are checked before use: a frame that is no JSON object, lacks
// "op" or "d", carries an op the client does not speak, is binary, or whose
// fields have the wrong JSON type is dropped, with one log line per kind of
// fault. A field that is missing takes its default. Incoming messages are
// bounded (maxIncomingMessageSize()).
//
// Reconnecting: each attempt follows a loss or a failed attempt after the
// table's ObsReconnect wait, so OBS coming back is found within that wait;
// only while OBS refuses the password does the wait double, up to
// ObsReconnectLimit. A refused password is reported through sigError on
// every attempt, with its own text; before the first identification every
// failed attempt is reported with the text of its failure (refusal, nothing
// listening, no answer, other). The link's changes are logged one line each:
// open, identified, dropped, every refusal, and the first failed attempt of
// each other kind until the next identification. Every attempt has a deadline
// (ObsAttempt) from the open to Identified: one not identified by then, or
// whose WebSocket upgrade failed, is aborted, logged once until the next
// identification, and ends like a lost connection. Each opened connection
// ends exactly once (one sigConnectStateChanged(false), one retry armed),
// whether the socket reports it or the client ends it.
//
// Requests: one builder per request type, named after it, its parameters named
// like the request data keys and the request id last. A builder returns the id
// when the request was written and an empty text when not (not connected). The
// typed Get builders send the same way and return an empty value: the reply
// arrives through its reply signal, which carries the request id.
class OBSWebSocketClient : public QObject
{
    Q_OBJECT

public:
    explicit OBSWebSocketClient(QObject *parent = nullptr);
    ~OBSWebSocketClient() override;

    void setWebSocketServerHost(const QString &host);
    QString getWebSocketServerHost() const;
    void setWebSocketServerPort(unsigned short port);
    unsigned short getWebSocketServerPort() const;
    // The password is used for the authentication string only; it is never
    // sent or logged.
    void setWebSocketServerPassword(const QString &password);
    QString getWebSocketServerPassword() const;
    void enableReconnect(bool enable);
    bool isConnected() const;

    void connectToOBSStudioWebSocketServer();
    // Aborts the connection at once (no close handshake).
    void disconnectFromOBSStudioWebSocketServer();

    // The one writer of frames; returns requestId when the frame was sent,
    // an empty text when it was not.
    QString sendRequest(OBSWebSocketOpCode::OBSWebSocketOpCode opCode, const QString &requestType,
                        const QJsonObject &requestData, const QString &requestId);
    // The same with op code Request.
    QString sendRequest(const QString &requestType, const QJsonObject &requestData,
                        const QString &requestId);
    // A random request id: 8-4-4-4-12 characters of A-Z, a-z and 0-9.
    static QString createMessageUUID();

    // The authentication string of Identify for a password, salt and challenge.
    static QString authenticationString(const QString &password, const QString &salt,
                                        const QString &challenge);
    // Largest message read from OBS; a larger one closes the connection.
    static qint64 maxIncomingMessageSize();
    // Test-only: clients made afterwards read at most this much (0 restores).
    static void setMaxIncomingMessageSizeForTesting(qint64 bytes);

    // The obs-websocket close code of the last disconnection (0 when it
    // ended without a close frame).
    int lastCloseCode() const { return m_lastCloseCode; }
    // Why the last connection or attempt ended.
    enum class Failure {
        None,             // nothing ended yet
        PasswordRefused,  // OBS refused the authentication string
        NothingListening, // nothing accepted a connection at the address
        NoAnswer,         // the attempt's deadline passed
        Lost,             // an identified connection ended
        Other,            // any other failed attempt
    };
    Failure lastFailure() const { return m_lastFailure; }
    // The user's text for a failed attempt at that address (the text of
    // Other for None and Lost).
    static QString failureText(Failure failure, const QString &host, unsigned short port);
    // Whether an attempt is under way (opened and not yet identified or ended).
    bool isAttempting() const { return m_connectionOpen && !m_identifiedThisConnection; }
    // Whether the present connection has been identified.
    bool isIdentified() const { return m_connectionOpen && m_identifiedThisConnection; }
    // The wait before the next reconnect attempt, given the failures so far.
    int nextReconnectDelay() const;

    // The decoders, for the frame dispatcher (and for callers holding a whole
    // message text or a parsed "d").
    void handleRequestResponse(const QString &message);
    void handleRequestResponse(const QJsonObject &d);
    void handleEvents(const QJsonObject &d);

    // Request builders, by the protocol's categories.
    OBSVersion getVersion(const QString &requestId = QString());
    OBSStats getStats(const QString &requestId = QString());
    QString broadcastCustomEvent(const QJsonObject &eventData,
                                 const QString &requestId = QString());
    QString callVendorRequest(const QString &vendorName, const QString &requestType,
                              const QJsonObject &requestData, const QString &requestId = QString());
    QString getHotkeyList(const QString &requestId = QString());
    QString triggerHotkeyByName(const QString &hotkeyName, const QString &requestId = QString());
    QString sleep(int sleepMillis, int sleepFrames, const QString &requestId = QString());
    QString getPersistentData(const QString &realm, const QString &slotName,
                              const QString &requestId = QString());
    QString setPersistentData(const QString &realm, const QString &slotName,
                              const QJsonObject &slotValue, const QString &requestId = QString());
    QString getCurrentSceneCollection(const QString &requestId = QString());
    QStringList getSceneCollectionList(const QString &requestId = QString());
    QString setCurrentSceneCollection(const QString &sceneCollectionName,
                                      const QString &requestId = QString());
    QString createSceneCollection(const QString &sceneCollectionName,
                                  const QString &requestId = QString());
    QString getProfileList(const QString &requestId = QString());
    QString setCurrentProfile(const QString &profileName, const QString &requestId = QString());
    QString createProfile(const QString &profileName, const QString &requestId = QString());
    QString removeProfile(const QString &profileName, const QString &requestId = QString());
    QString getProfileParameter(const QString &parameterCategory, const QString &parameterName,
                                const QString &requestId = QString());
    QString setProfileParameter(const QString &parameterCategory, const QString &parameterName,
                                const QString &parameterValue,
                                const QString &requestId = QString());
    QString getVideoSettings(const QString &requestId = QString());
    QString setVideoSettings(const QJsonObject &videoSettings,
                             const QString &requestId = QString());
    QString getStreamServiceSettings(const QString &requestId = QString());
    QString setStreamServiceSettings(const QString &streamServiceType,
                                     const QJsonObject &streamServiceSettings,
                                     const QString &requestId = QString());
    QString getRecordDirectory(const QString &requestId = QString());
    QString setRecordDirectory(const QString &recordDirectory,
                               const QString &requestId = QString());
    QString getSourceActive(const QString &sourceName, const QString &requestId = QString());
    QString getSourceScreenshot(const QString &sourceName, const QString &imageFormat,
                                int imageWidth, int imageHeight, int imageCompressionQuality,
                                const QString &requestId = QString());
    QString saveSourceScreenshot(const QString &sourceName, const QString &imageFormat,
                                 const QString &imageFilePath, int imageWidth, int imageHeight,
                                 int imageCompressionQuality, const QString &requestId = QString());
    OBSScenes getSceneList(const QString &requestId = QString());
    QStringList getGroupList(const QString &requestId = QString());
    QString getCurrentProgramScene(const QString &requestId = QString());
    QString setCurrentProgramScene(const QString &sceneName, const QString &requestId = QString());
    QString getCurrentPreviewScene(const QString &requestId = QString());
    QString setCurrentPreviewScene(const QString &sceneName, const QString &requestId = QString());
    QString createScene(const QString &sceneName, const QString &requestId = QString());
    QString removeScene(const QString &sceneName, const QString &requestId = QString());
    QString setSceneName(const QString &sceneName, const QString &newSceneName,
                         const QString &requestId = QString());
    QString getSceneSceneTransitionOverride(const QString &sceneName,
                                            const QString &requestId = QString());
    QString setSceneSceneTransitionOverride(const QString &sceneName, const QString &transitionName,
                                            int transitionDuration,
                                            const QString &requestId = QString());
    QList<OBSInput> getInputList(const QString &inputKind, const QString &requestId = QString());
    QStringList getInputKindList(bool unversioned, const QString &requestId = QString());
    QString getSpecialInputs(const QString &requestId = QString());
    QString createInput(const QString &sceneName, const QString &inputName,
                        const QString &inputKind, const QJsonObject &inputSettings,
                        bool sceneItemEnabled, const QString &requestId = QString());
    QString removeInput(const QString &inputName, const QString &requestId = QString());
    QString setInputName(const QString &inputName, const QString &newInputName,
                         const QString &requestId = QString());
    QString getInputDefaultSettings(const QString &inputKind, const QString &requestId = QString());
    QString getInputSettings(const QString &inputName, const QString &requestId = QString());
    QString setInputSettings(const QString &inputName, const QJsonObject &inputSettings,
                             bool overlay, const QString &requestId = QString());
    bool getInputMute(const QString &inputName, const QString &requestId = QString());
    QString setInputMute(const QString &inputName, bool inputMuted,
                         const QString &requestId = QString());
    QString toggleInputMute(const QString &inputName, const QString &requestId = QString());
    QString getInputVolume(const QString &inputName, const QString &requestId = QString());
    QString setInputVolume(const QString &inputName, float inputVolume, bool inDecibels,
                           const QString &requestId = QString());
    QString getInputAudioBalance(const QString &inputName, const QString &requestId = QString());
    QString setInputAudioBalance(const QString &inputName, double inputAudioBalance,
                                 const QString &requestId = QString());
    QString getInputAudioSyncOffset(const QString &inputName, const QString &requestId = QString());
    QString setInputAudioSyncOffset(const QString &inputName, int inputAudioSyncOffset,
                                    const QString &requestId = QString());
    QString getInputAudioMonitorType(const QString &inputName,
                                     const QString &requestId = QString());
    QString setInputAudioMonitorType(const QString &inputName, const QString &monitorType,
                                     const QString &requestId = QString());
    QString getInputAudioTracks(const QString &inputName, const QString &requestId = QString());
    QString setInputAudioTracks(const QString &inputName, const QJsonObject &inputAudioTracks,
                                const QString &requestId = QString());
    QString getInputPropertiesListPropertyItems(const QString &inputName,
                                                const QString &propertyName,
                                                const QString &requestId = QString());
    QString pressInputPropertiesButton(const QString &inputName, const QString &propertyName,
                                       const QString &requestId = QString());
    QStringList getTransitionKindList(const QString &requestId = QString());
    OBSTransition getSceneTransitionList(const QString &requestId = QString());
    OBSTransitionSettings getCurrentSceneTransition(const QString &requestId = QString());
    QString setCurrentSceneTransition(const QString &transitionName,
                                      const QString &requestId = QString());
    QString setCurrentSceneTransitionDuration(int transitionDuration,
                                              const QString &requestId = QString());
    QString setCurrentSceneTransitionSettings(const QJsonObject &transitionSettings, bool overlay,
                                              const QString &requestId = QString());
    QString getCurrentSceneTransitionCursor(const QString &requestId = QString());
    QString triggerStudioModeTransition(const QString &requestId = QString());
    QString setTBarPosition(double position, bool release, const QString &requestId = QString());
    QString getSourceFilterList(const QString &sourceName, const QString &requestId = QString());
    QString getSourceFilterDefaultSettings(const QString &filterKind,
                                           const QString &requestId = QString());
    QString createSourceFilter(const QString &sourceName, const QString &filterName,
                               const QString &filterKind, const QJsonObject &filterSettings,
                               const QString &requestId = QString());
    QString removeSourceFilter(const QString &sourceName, const QString &filterName,
                               const QString &requestId = QString());
    QString setSourceFilterName(const QString &sourceName, const QString &filterName,
                                const QString &newFilterName, const QString &requestId = QString());
    QString getSourceFilter(const QString &sourceName, const QString &filterName,
                            const QString &requestId = QString());
    QString setSourceFilterIndex(const QString &sourceName, const QString &filterName,
                                 int filterIndex, const QString &requestId = QString());
    QString setSourceFilterSettings(const QString &sourceName, const QString &filterName,
                                    const QJsonObject &filterSettings, bool overlay,
                                    const QString &requestId = QString());
    QString setSourceFilterEnabled(const QString &sourceName, const QString &filterName,
                                   bool filterEnabled, const QString &requestId = QString());
    QList<OBSSceneItem> getSceneItemList(const QString &sceneName,
                                         const QString &requestId = QString());
    QList<OBSSceneItem> getGroupSceneItemList(const QString &sceneName,
                                              const QString &requestId = QString());
    QString getSceneItemId(const QString &sceneName, const QString &sourceName, int searchOffset,
                           const QString &requestId = QString());
    QString createSceneItem(const QString &sceneName, const QString &sourceName,
                            bool sceneItemEnabled, const QString &requestId = QString());
    QString removeSceneItem(const QString &sceneName, int sceneItemId,
                            const QString &requestId = QString());
    QString duplicateSceneItem(const QString &sceneName, int sceneItemId,
                               const QString &destinationSceneName,
                               const QString &requestId = QString());
    QString getSceneItemTransform(const QString &sceneName, int sceneItemId,
                                  const QString &requestId = QString());
    QString setSceneItemTransform(const QString &sceneName, int sceneItemId,
                                  const QJsonObject &sceneItemTransform,
                                  const QString &requestId = QString());
    QString getSceneItemEnabled(const QString &sceneName, int sceneItemId,
                                const QString &requestId = QString());
    QString setSceneItemEnabled(const QString &sceneName, int sceneItemId, bool sceneItemEnabled,
                                const QString &requestId = QString());
    QString getSceneItemLocked(const QString &sceneName, int sceneItemId,
                               const QString &requestId = QString());
    QString setSceneItemLocked(const QString &sceneName, int sceneItemId, bool sceneItemLocked,
                               const QString &requestId = QString());
    QString getSceneItemIndex(const QString &sceneName, int sceneItemId,
                              const QString &requestId = QString());
    QString setSceneItemIndex(const QString &sceneName, int sceneItemId, int sceneItemIndex,
                              const QString &requestId = QString());
    QString getSceneItemBlendMode(const QString &sceneName, int sceneItemId,
                                  const QString &requestId = QString());
    QString setSceneItemBlendMode(const QString &sceneName, int sceneItemId,
                                  const QString &sceneItemBlendMode,
                                  const QString &requestId = QString());
    bool getVirtualCamStatus(const QString &requestId = QString());
    QString toggleVirtualCam(const QString &requestId = QString());
    QString startVirtualCam(const QString &requestId = QString());
    QString stopVirtualCam(const QString &requestId = QString());
    bool getReplayBufferStatus(const QString &requestId = QString());
    QString toggleReplayBuffer(const QString &requestId = QString());
    QString startReplayBuffer(const QString &requestId = QString());
    QString stopReplayBuffer(const QString &requestId = QString());
    QString saveReplayBuffer(const QString &requestId = QString());
    QString getLastReplayBufferReplay(const QString &requestId = QString());
    QString getOutputList(const QString &requestId = QString());
    QString getOutputStatus(const QString &outputName, const QString &requestId = QString());
    QString toggleOutput(const QString &outputName, const QString &requestId = QString());
    QString startOutput(const QString &outputName, const QString &requestId = QString());
    QString stopOutput(const QString &outputName, const QString &requestId = QString());
    QString getOutputSettings(const QString &outputName, const QString &requestId = QString());
    QString setOutputSettings(const QString &outputName, const QJsonObject &outputSettings,
                              const QString &requestId = QString());
    OBSOutputStatus getStreamStatus(const QString &requestId = QString());
    QString toggleStream(const QString &requestId = QString());
    QString startStream(const QString &requestId = QString());
    QString stopStream(const QString &requestId = QString());
    QString sendStreamCaption(const QString &requestId = QString());
    OBSOutputStatus getRecordStatus(const QString &requestId = QString());
    QString toggleRecord(const QString &requestId = QString());
    QString startRecord(const QString &requestId = QString());
    QString stopRecord(const QString &requestId = QString());
    QString toggleRecordPause(const QString &requestId = QString());
    QString pauseRecord(const QString &requestId = QString());
    QString resumeRecord(const QString &requestId = QString());
    QString getMediaInputStatus(const QString &inputName, const QString &requestId = QString());
    QString setMediaInputCursor(const QString &inputName, int mediaCursor,
                                const QString &requestId = QString());
    QString offsetMediaInputCursor(const QString &inputName, int mediaCursorOffset,
                                   const QString &requestId = QString());
    QString triggerMediaInputAction(const QString &inputName, const QString &mediaAction,
                                    const QString &requestId = QString());
    bool getStudioModeEnabled(const QString &requestId = QString());
    QString setStudioModeEnabled(bool studioModeEnabled, const QString &requestId = QString());
    QString openInputPropertiesDialog(const QString &inputName,
                                      const QString &requestId = QString());
    QString openInputFiltersDialog(const QString &inputName, const QString &requestId = QString());
    QString openInputInteractDialog(const QString &inputName, const QString &requestId = QString());
    QString getMonitorList(const QString &requestId = QString());
    QString openVideoMixProjector(const QString &videoMixType, const QString &projectorGeometry,
                                  int monitorIndex, const QString &requestId = QString());
    QString openSourceProjector(const QString &sourceName, const QString &projectorGeometry,
                                int monitorIndex, const QString &requestId = QString());

signals:
    // Connection.
    void sigConnectStateChanged(bool isConnected);
    void sigError(const QString &errorString);
    void sigHelloFinished();

    // Replies.
    // Every reply with its status: ok false when OBS refused the request
    // (refusals are logged with OBS's code and comment).
    void sigRequestDone(const QString &requestId, const QString &requestType, bool ok, int code,
                        const QString &comment);
    void sigGetVersion(const QString &requestId, OBSVersion obsVersion);
    void sigGetRecordDirectory(const QString &requestId, const QString &recordDirectory);
    void sigGetStreamStatus(const QString &requestId, OBSOutputStatus obsOutputStatus);
    void sigGetRecordStatus(const QString &requestId, OBSOutputStatus obsOutputStatus);
    void sigGetReplayBufferStatus(const QString &requestId, bool outputActive);
    void sigGetVirtualCamStatus(const QString &requestId, bool outputActive);
    void sigGetStudioModeEnabled(const QString &requestId, bool studioModeEnabled);
    void sigGetSceneCollectionList(const QString &requestId,
                                   const QString &currentSceneCollectionName,
                                   const QStringList &sceneCollections);
    void sigGetSceneList(const QString &requestId, OBSScenes obsScene);
    void sigGetSceneItemList(const QString &requestId, QList<OBSSceneItem> sceneItemList);
    void sigGetGroupSceneItemList(const QString &requestId, QList<OBSSceneItem> groupSceneItemList);
    void sigGetInputList(const QString &requestId, QList<OBSInput> inputList);
    void sigGetInputMute(const QString &requestId, bool inputMuted);
    void sigGetGroupList(const QString &requestId, const QStringList &groupList);
    void sigGetInputKindList(const QString &requestId, const QStringList &inputKindList);
    void sigGetTransitionKindList(const QString &requestId, const QStringList &transitionKindList);
    void sigGetSceneTransitionList(const QString &requestId, OBSTransition obsTransition);
    void sigGetCurrentSceneTransition(const QString &requestId,
                                      OBSTransitionSettings obsTransitionSettings);

    // Events.
    void sigExitStarted();
    void sigCurrentSceneCollectionChanging(const QString &sceneCollection);
    void sigCurrentSceneCollectionChanged(const QString &sceneCollection);
    void sigSceneCollectionListChanged(const QList<QString> &sceneCollections);
    void sigSceneCreated(bool isGroup, const QString &sceneName);
    void sigSceneRemoved(bool isGroup, const QString &sceneName);
    void sigSceneNameChanged(const QString &oldSceneName, const QString &sceneName);
    void sigCurrentProgramSceneChanged(const QString &sceneName);
    void sigCurrenePreviewSceneChanged(const QString &sceneName);
    void sigSceneListChanged(const QJsonArray &scenes);
    void sigInputCreated(OBSInput input);
    void sigInputRemoved(const QString &inputName);
    void sigInputNameChanged(const QString &inputName, const QString &oldInputName);
    void sigInputMuteStateChanged(bool inputMuted, const QString &inputName);
    void sigInputVolumeChanged(const QString &inputName, double inputVolumeDb,
                               double inputVolumeMul);
    void sigInputAudioSyncOffsetChanged(int inputAudioSyncOffset, const QString &inputName);
    void sigInputAudioTracksChanged(const QJsonObject &inputAudioTracks, const QString &inputName);
    void sigInputAudioMonitorTypeChanged(const QString &inputName, const QString &monitorType);
    void sigOBSStreamStateChanged(bool isStreaming);
    void sigOBSRecordStateChanged(bool isRecording);
    void sigOBSPauseStateChanged(bool isPaused);
    void sigOBSReplayBufferStateChanged(bool isReplaying);
    void sigOBSVirtualcamStateChanged(bool isVirtualcamStarted);
    void sigSceneItemCreated(int sceneItemId, int sceneItemIndex, const QString &sceneName,
                             const QString &sourceName);
    void sigSceneItemRemoved(int sceneItemId, const QString &sceneName, const QString &sourceName);
    void sigSceneItemListReindexed(QList<OBSSceneItem> sceneItemList, const QString &sceneName);
    void sigSceneItemEnableStateChanged(bool sceneItemEnabled, int sceneItemId,
                                        const QString &sceneName);
    void sigSceneItemLockStateChanged(int sceneItemId, bool sceneItemLocked,
                                      const QString &sceneName);
    void sigSceneItemSelected(int sceneItemId, const QString &sceneName);
    void sigMediaInputPlaybackStarted(const QString &inputName);
    void sigMediaInputPlaybackEnded(const QString &inputName);
    void sigMediaInputActionTriggered(const QString &inputName, const QString &mediaAction);
    void sigOBSStudioModeStateChanged(bool isStudioMode);
    void sigScreenshotSaved(const QString &savedScreenshotPath);

private slots:
    void onConnectStateChanged(QAbstractSocket::SocketState state);
    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onTextMessage(const QString &message);
    void onBinaryMessage(const QByteArray &message);

private:
    // One message from OBS, decoded and dispatched.
    void handleTextMessage(const QString &message);
    // Handles queued messages until the slice is spent, then continues on a
    // later turn of the event loop.
    void drainIncoming();
    bool sliceSpent();
    // The socket, made by the first connection.
    void createSocket();
    void handleHello(const QJsonObject &d);
    void handleIdentified(const QJsonObject &d);
    void onReconnectTimer();
    // The attempt's deadline passed before identification.
    void onAttemptTimeout();
    // Logs (once until identified) why an attempt ends, and aborts it.
    void giveUpAttempt(const QString &reason);
    // Aborts the socket and ends the connection when the socket did not.
    void abortConnection();
    // The end of an opened connection: its state, sigError and the retry.
    void endConnection();
    // Logs a dropped connection, and the first failed attempt of each kind.
    void logEnd(Failure failure);
    // The close code of the close frame that ended the socket's connection;
    // 0 when it ended without one.
    int closeCodeOfConnection() const;
    // "close code N", or "no close frame" when the last connection had none.
    QString closeCodeText() const;
    // Logs a fault of a frame from OBS the first time this client sees its kind.
    void logFrameFault(const QString &kind, const QString &detail = QString());

    QWebSocket *m_socket = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    QTimer *m_attemptTimer = nullptr; // the open attempt's deadline
    QString m_host;
    unsigned short m_port = 0;
    QString m_password;
    int m_negotiatedRpcVersion = -1;
    bool m_reconnect = false;
    bool m_closing = false;
    bool m_identifiedThisConnection = false;
    bool m_connectionOpen = false; // opened and its end not yet handled
    bool m_helloThisConnection = false;
    bool m_attemptGiveUpLogged = false; // since the last identification
    int m_attemptSerial = 0;            // counts the connections opened
    int m_refusedAttempts = 0;          // refusals since the last identification
    int m_lastCloseCode = 0;
    bool m_connectedThisAttempt = false; // the WebSocket opened on this connection
    // The socket has carried a connection; the next one gets a new socket.
    bool m_socketUsed = false;
    // What a socket answers for the close code and reason before a close
    // frame came.
    QWebSocketProtocol::CloseCode m_unclosedCode = QWebSocketProtocol::CloseCodeNormal;
    QString m_unclosedReason;
    bool m_attemptTimedOut = false;
    QAbstractSocket::SocketError m_attemptError = QAbstractSocket::UnknownSocketError;
    Failure m_lastFailure = Failure::None;
    Failure m_lastLoggedFailure = Failure::None; // since the last identification
    QSet<QString> m_loggedFaults;
    // Slots of the socket's signals running now: a client deleted from one of
    // them (a receiver of its signals may do so) leaves the socket to the
    // event loop instead of deleting it under its own signal.
    int m_socketSignalDepth = 0;
    // Messages are handled in slices of the GUI thread's time: a burst that
    // one socket read delivers waits here, in order, once a slice is spent.
    QList<QString> m_incoming;
    QElapsedTimer m_slice;
    bool m_drainScheduled = false;
    friend class OBSSocketSignalScope;
};
