#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWidget>

#include "OBSWebSocketPlugin/obsinput.h"
#include "OBSWebSocketPlugin/obsinputlist.h"
#include "OBSWebSocketPlugin/obsoutputstatus.h"
#include "OBSWebSocketPlugin/obssceneitem.h"
#include "OBSWebSocketPlugin/obsscenes.h"
#include "OBSWebSocketPlugin/obstransition.h"
#include "OBSWebSocketPlugin/obstransitionsettings.h"
#include "OBSWebSocketPlugin/obsversion.h"

class OBSDropDownSelectButton;
class OBSWebSocketClient;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

// One OBS key on the pad: its action, context and settings.
struct OBSShownKey
{
    QString actionUUID;
    QString context;
    QJsonObject settings;
};

// The built-in OBS Studio plugin: the property-inspector page of every OBS
// key and the owner of the application's one OBS client. It keeps the
// connection settings (address and port in the cache database's table
// OBSServerInfo, one current row; the password only in the keychain), a
// connection window, OBS's state and lists, runs the built-in OBS actions
// when their keys are pressed and reports key states and changed key settings.
//
// Everything runs on the GUI thread. The keychain is used without nested
// event loops: the start-up read and every write report back through the
// panel's event loop, so no wait resumes into a deleted or half-built panel.
// The settings loaded at start (keychain answered or its wait over) are
// announced by sigGlobalSettingsLoaded; the start-up connection follows. The
// keychain (which may start the desktop's secret service) is read at start
// only for a connection made at start or an older version's clear-text
// password to move into it; otherwise when the connection window first shows.
class OBSPropertyInspector : public QWidget
{
    Q_OBJECT

public:
    static const QString KeychainKey; // "com.vostrel.corvalinth.obsstudio.sdPlugin"

    explicit OBSPropertyInspector(QWidget *parent = nullptr);
    ~OBSPropertyInspector() override;

    // true once OBS identified the client with the stored settings (until a reset).
    bool alreadySetServerInfo() const;
    // The settings held by the table (address, port, an old clear-text
    // password, availability), rows in insertion order.
    static QJsonObject getGlobalSettingsSQL();
    // Stores the settings: the table's one row (no password) and, after it,
    // the keychain entry. true when the row was written.
    bool setGlobalSettingsSQL(const QJsonObject &settings);
    // Starts writing the keychain entry; the outcome arrives later
    // (sigGlobalSettingsStored). false when it could not be started.
    bool setGlobalSettings(const QJsonObject &settings);

    // The key being edited; sets up the rows.
    void updatePropertyInspectorDisplay(const QString &actionUUID, const QString &context,
                                        const QJsonObject &settings);

    OBSWebSocketClient *client() const { return obsClient; }
    QJsonObject currentConnectionSettings() const { return connectionSettings; }
    bool isGlobalSettingsLoaded() const { return globalSettingsLoaded; }
    bool isConnectedToOBS() const { return connectedToOBS; }
    // The caches, for the property inspector and tests.
    const OBSScenes &cachedScenes() const { return scenes; }
    QList<OBSInput> cachedInputs() const { return inputList.toList(); }
    int cachedInputCount() const { return static_cast<int>(inputList.size()); }
    // The first input of that name, or nullptr.
    const OBSInput *cachedInput(const QString &inputName) const
    {
        return inputList.first(inputName);
    }
    QList<QString> cachedGroups() const { return groupList; }
    QString cachedSceneCollection() const { return currentSceneCollection; }
    QList<OBSShownKey> shownKeyList() const;
    // Requests whose replies are awaited, and those still to be sent.
    int pendingRequestCount() const
    {
        return static_cast<int>(pendingRequests.size() + muteRequestsWaiting.size() -
                                muteRequestsSent);
    }
    // The file a screenshot would be written to now (empty: none can be named).
    QString screenshotFilePath() const;
    // The connection window and the selectors (for the property inspector and tests).
    QWidget *connectionWindowWidget() const { return connectionWindow; }
    QLineEdit *hostField() const { return hostEdit; }
    QLineEdit *portField() const { return portEdit; }
    QLineEdit *passwordField() const { return passwordEdit; }
    QPushButton *connectField() const { return connectButton; }
    QPushButton *resetField() const { return resetButton; }
    QLabel *hintField() const { return connectionHintLabel; }
    OBSDropDownSelectButton *sceneSelector() const { return sceneButton; }
    OBSDropDownSelectButton *sourceSelector() const { return sourceButton; }
    OBSDropDownSelectButton *mixerSourceSelector() const { return mixerSourceButton; }

    // The keychain service of panels made afterwards (tests; empty restores
    // "keychain.corvalinth.project.app").
    static void setKeychainServiceForTesting(const QString &service);
    // Tests: keychain writes of panels made afterwards fail at once (as with
    // a keychain that is locked or missing); the per-run notice is reset.
    static void setKeychainUnwritableForTesting(bool unwritable);
    static QString keychainService();

    // Whether the action is one of the panel's (its keys' events concern it).
    static bool isPanelAction(const QString &actionUUID);
    // Whether the stored settings make a panel connect at start (or hold an
    // older version's clear-text password to move into the keychain): the
    // panel is then made at start, else when an OBS key first needs it.
    static bool connectsAtStart();
    // Whether the password could not be kept in the keychain at an earlier
    // run (address and port are kept): the panel asks for it as soon as it
    // is made, once, saying why. Made at start where OBS keys exist.
    static bool asksForPasswordAtStart();
    // The input kinds offered for the mixer-audio action.
    static bool isMixerInputKind(const QString &inputKind);
    // Whether an address names this machine.
    static bool isLocalHost(const QString &host);

    // Opens the connection window by itself: at most once per outage (until
    // OBS identifies the client again), and only while it has something to
    // ask: no connection set up yet, or a password refused or not stored.
    void offerConnectInformation();

public slots:
    void showConnectInformation();
    // A press of an OBS key (context: the key's, for its alert). Not
    // identified by OBS: the press waits for an attempt started at once,
    // while the link is set up and not refused; otherwise, or when the
    // attempt fails or OBS refuses the request, the key shows its alert.
    void keyDown(const QString &actionUUID, const QJsonObject &settings, bool isInMultiactions,
                 const QString &context = QString());
    void keyUp(const QString &actionUUID, const QJsonObject &settings, bool isInMultiactions);
    void willAppear(const QString &actionUUID, const QString &context, const QJsonObject &settings);
    void willDisappear(const QString &actionUUID, const QString &context);

    void onSelectOBSSceneCollection(const QString &text);
    void onSelectOBSScene(const QString &text);
    void onSelectOBSSceneItem(const QString &text);
    void onSelectOBSMixerSource(const QString &text);

signals:
    void sigConnectionStateChanges(bool isConnected);
    void sigSetSettings(const QString &context, const QJsonObject &settings);
    void sigSetState(const QString &context, int state);
    // The stored settings are read (keychain answered or its wait is over).
    void sigGlobalSettingsLoaded();
    // A keychain write ended (ok false: the user has been told).
    void sigGlobalSettingsStored(bool ok);
    // The key with that context did not act: it shows its alert.
    void sigShowAlert(const QString &context);
    // OBS renamed a scene or an input: every key of the pad's profiles whose
    // setting (rules: [{"action", "key"}]) holds the old name takes the new one.
    void sigNamesRenamed(const QJsonArray &rules, const QString &oldName, const QString &newName);

protected:
    void hideEvent(QHideEvent *event) override;

private slots:
    void onConnectStateChanged(bool isConnected);
    void onError(const QString &errorString);
    void onHelloFinished();
    void onRequestDone(const QString &requestId, const QString &requestType, bool ok, int code,
                       const QString &comment);

    void onGetVersion(const QString &requestId, OBSVersion obsVersion);
    void onGetRecordDirectory(const QString &requestId, const QString &recordDirectory);
    void onGetStreamStatus(const QString &requestId, OBSOutputStatus obsOutputStatus);
    void onGetRecordStatus(const QString &requestId, OBSOutputStatus obsOutputStatus);
    void onGetReplayBufferStatus(const QString &requestId, bool outputActive);
    void onGetVirtualCamStatus(const QString &requestId, bool outputActive);
    void onGetStudioModeEnabled(const QString &requestId, bool studioModeEnabled);
    void onGetSceneCollectionList(const QString &requestId,
                                  const QString &currentSceneCollectionName,
                                  const QList<QString> &sceneCollections);
    void onGetSceneList(const QString &requestId, OBSScenes obsScene);
    void onGetSceneItemList(const QString &requestId, QList<OBSSceneItem> sceneItemList);
    void onGetGroupSceneItemList(const QString &requestId, QList<OBSSceneItem> groupSceneItemList);
    void onGetInputList(const QString &requestId, QList<OBSInput> inputList);
    void onGetInputMute(const QString &requestId, bool inputMuted);
    void onGetGroupList(const QString &requestId, const QList<QString> &groupList);
    void onGetInputKindList(const QString &requestId, const QList<QString> &inputKindList);
    void onGetTransitionKindList(const QString &requestId,
                                 const QList<QString> &transitionKindList);
    void onGetSceneTransitionList(const QString &requestId, OBSTransition obsTransition);
    void onGetCurrentSceneTransition(const QString &requestId,
                                     OBSTransitionSettings obsTransitionSettings);

    void onExitStarted();
    void onCurrentSceneCollectionChanging(const QString &sceneCollection);
    void onCurrentSceneCollectionChanged(const QString &sceneCollection);
    void onSceneCollectionListChanged(const QList<QString> &sceneCollections);
    void onSceneCreated(bool isGroup, const QString &sceneName);
    void onSceneRemoved(bool isGroup, const QString &sceneName);
    void onSceneNameChanged(const QString &oldSceneName, const QString &sceneName);
    void onCurrentProgramSceneChanged(const QString &sceneName);
    void onCurrenePreviewSceneChanged(const QString &sceneName);
    void onSceneListChanged(const QJsonArray &scenes);
    void onInputCreated(OBSInput input);
    void onInputRemoved(const QString &inputName);
    void onInputNameChanged(const QString &inputName, const QString &oldInputName);
    void onInputMuteStateChanged(bool inputMuted, const QString &inputName);
    void onInputVolumeChanged(const QString &inputName, double inputVolumeDb,
                              double inputVolumeMul);
    void onInputAudioSyncOffsetChanged(int inputAudioSyncOffset, const QString &inputName);
    void onInputAudioTracksChanged(const QJsonObject &inputAudioTracks, const QString &inputName);
    void onInputAudioMonitorTypeChanged(const QString &inputName, const QString &monitorType);
    void onOBSStreamStateChanged(bool isStreaming);
    void onOBSRecordStateChanged(bool isRecording);
    void onOBSPauseStateChanged(bool isPaused);
    void onOBSReplayBufferStateChanged(bool isReplaying);
    void onOBSVirtualcamStateChanged(bool isVirtualcamStarted);
    void onSceneItemCreated(int sceneItemId, int sceneItemIndex, const QString &sceneName,
                            const QString &sourceName);
    void onSceneItemRemoved(int sceneItemId, const QString &sceneName, const QString &sourceName);
    void onSceneItemListReindexed(QList<OBSSceneItem> sceneItemList, const QString &sceneName);
    void onSceneItemEnableStateChanged(bool sceneItemEnabled, int sceneItemId,
                                       const QString &sceneName);
    void onSceneItemLockStateChanged(int sceneItemId, bool sceneItemLocked,
                                     const QString &sceneName);
    void onSceneItemSelected(int sceneItemId, const QString &sceneName);
    void onMediaInputPlaybackStarted(const QString &inputName);
    void onMediaInputPlaybackEnded(const QString &inputName);
    void onMediaInputActionTriggered(const QString &inputName, const QString &mediaAction);
    void onOBSStudioModeStateChanged(bool isStudioMode);
    void onScreenshotSaved(const QString &savedScreenshotPath);

private:
    // The table made where missing, then its settings (getGlobalSettingsSQL).
    static QJsonObject readStoredSettings();
    void connectClientSignals();
    void buildConnectionWindow();
    void buildPanel();
    void onConnectClicked();
    void onResetClicked();
    // The start-up keychain read and what follows it.
    void startKeychainRead();
    void onKeychainRead(bool answered, bool found, const QJsonObject &stored,
                        const QString &errorText);
    void finishLoading();
    // The table's one row, replaced in one transaction.
    bool writeSettingsRow(const QJsonObject &settings, const QString &rowPassword);
    void startNextKeychainWrite();
    void onKeychainWritten(bool ok, const QString &errorText, bool passwordStored);
    void showHint(const QString &text);
    // One press of an OBS key.
    struct Press
    {
        QString actionUUID;
        QString context;
        QJsonObject settings;
    };
    // Sends the press's request; false (logged) when it cannot be sent.
    bool runPress(const Press &press);
    void failPress(const Press &press, const QString &reason);
    // Whether the stored settings ask for a connection the user has not ended.
    bool linkWanted() const;

    // Key states: the contexts of the shown keys of one action, taken under
    // the lock; the states are emitted after it is released.
    QList<QString> shownContextsOf(const QString &actionUUID);
    void emitStateOf(const QString &actionUUID, bool active);

    // Lists.
    void updateSceneCollectionList(const QList<QString> &sceneCollectionList);
    void updateSceneList(OBSScenes sceneList);
    void updateSourceList(const QString &sceneName);
    // The inputs and the mixer selector; answers the names of the mixer inputs.
    QList<QString> updateInputList(QList<OBSInput> inputList);
    // The mixer selector from the inputs of the mixer kinds, in list order.
    void refillMixerSelector();
    void refillMixerSelector(const QList<QString> &names);
    QList<QString> mixerInputNames() const;
    // A request whose reply needs data back: the entry is filed under a
    // fresh id before the request is sent and dropped when it cannot be.
    QString fileRequest(const QJsonObject &replyData);
    void requestSceneItems(const QString &sceneName);
    // Asks the mute state of the waiting inputs, a time slice per turn of
    // the event loop: a long input list does not hold the GUI thread.
    void sendWaitingMuteRequests();
    void requestSceneContent();
    void rewriteShownKeys(const QString &oldName, const QString &newName,
                          const QList<QPair<QString, QString>> &rules);

    QJsonObject connectionSettings;
    QString shownActionUUID;
    QString shownContext;
    QJsonObject shownSettings;
    QList<OBSShownKey> shownKeys;
    mutable QMutex shownKeysMutex;

    QLabel *statusLabel = nullptr;
    QPushButton *viewConnectInfoButton = nullptr;
    QHBoxLayout *statusRowLayout = nullptr;
    QLabel *connectionStateLabel = nullptr;
    QWidget *connectionWindow = nullptr;
    QLabel *hostLabel = nullptr;
    QLineEdit *hostEdit = nullptr;
    QLabel *portLabel = nullptr;
    QLineEdit *portEdit = nullptr;
    QLabel *passwordLabel = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QLabel *connectionHintLabel = nullptr;
    QPushButton *connectButton = nullptr;
    QPushButton *resetButton = nullptr;
    QWidget *actionRowsWidget = nullptr;
    QLabel *sceneCollectionLabel = nullptr;
    QLabel *sceneCollectionNameLabel = nullptr;
    OBSDropDownSelectButton *sceneCollectionButton = nullptr;
    QHBoxLayout *sceneCollectionRowLayout = nullptr;
    QLabel *sceneLabel = nullptr;
    OBSDropDownSelectButton *sceneButton = nullptr;
    QHBoxLayout *sceneRowLayout = nullptr;
    QLabel *sourceLabel = nullptr;
    OBSDropDownSelectButton *sourceButton = nullptr;
    QHBoxLayout *sourceRowLayout = nullptr;
    OBSDropDownSelectButton *mixerSourceButton = nullptr;
    QVBoxLayout *actionRowsLayout = nullptr;
    bool connectedToOBS = false;
    OBSWebSocketClient *obsClient = nullptr;
    QHash<QString, QJsonObject> pendingRequests;
    OBSVersion obsVersion;
    QString recordDirectory;
    OBSOutputStatus streamStatus;
    OBSOutputStatus recordStatus;
    bool replayBufferActive = false;
    bool virtualCamActive = false;
    bool studioModeEnabled = false;
    QString currentSceneCollection;
    QList<QString> sceneCollections;
    OBSScenes scenes;
    OBSInputList inputList;
    QList<QString> groupList;
    QList<QString> inputKindList;
    QList<QString> transitionKindList;
    OBSTransition sceneTransitions;
    OBSTransitionSettings currentSceneTransition;

    // Inputs whose mute state is still to be asked, and whether a turn of
    // the event loop is already booked for them.
    QList<QString> muteRequestsWaiting;
    qsizetype muteRequestsSent = 0;
    bool muteRequestsBooked = false;

    // Keychain: the start-up read, and writes one at a time (the latest
    // waiting one replaces an earlier waiting one).
    bool globalSettingsLoaded = false;
    // The keychain read has been started (it is made once per panel).
    bool keychainReadStarted = false;
    // Its answer came, or its wait ended: a later answer is dropped.
    bool keychainReadDone = false;
    QTimer *keychainReadWait = nullptr;
    quint64 keychainReadSerial = 0;
    bool keychainWriteRunning = false;
    bool keychainWriteWaiting = false;
    QJsonObject keychainWaitingSettings;
    // A password an older version kept in the table's row: it stays there
    // until the keychain holds it.
    QString legacyRowPassword;
    // The keychain write under way, and whether a password is known from
    // the keychain (or an older version's row) for a start-up connection.
    QJsonObject keychainRunningSettings;
    bool storedPasswordKnown = false;
    // The start found no password to connect with: the window asks for it.
    bool passwordAsked = false;

    // The user's Disconnect: the link stays down until the user connects.
    bool userDisconnected = false;
    // The connection window opened by itself since the last identification.
    bool windowOfferedThisOutage = false;
    // Presses waiting for the attempt they started, and press requests
    // waiting for OBS's answer.
    QList<Press> waitingPresses;
    QHash<QString, Press> pressRequests;
};
