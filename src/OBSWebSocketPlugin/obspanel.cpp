// The OBS panel: construction, the connection window, the stored connection
// settings (table row and keychain entry) and the reactions to the link.
#include "OBSWebSocketPlugin/obspanel.h"

#include "OBSWebSocketPlugin/obsdropdownselectbutton.h"
#include "OBSWebSocketPlugin/obswebsocketclient.h"
#include "language/languageutilities.h"
#include "qtsqlite/qtsqlite.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"

#include <qt6keychain/keychain.h>
#include <sqlite3.h>

#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

// The one keychain entry under this key holds all connection settings as a compact JSON object.
// The write job and the read job both use it, so a changed key would leave the existing entry
// unfound.
const QString OBSPropertyInspector::KeychainKey =
    QStringLiteral("com.vostrel.corvalinth.obsstudio.sdPlugin");

namespace {

// Gives out a reference to a function-local static, so the test setter can write through it and
// keychainService() reads the same text. While it is empty, the regular service name applies.
QString &obsKeychainServiceOverride()
{
    static QString service;
    return service;
}

// While this is true, startNextKeychainWrite() starts no job and reports a failure. Reading the
// keychain is not affected.
bool &obsKeychainUnwritable()
{
    static bool unwritable = false;
    return unwritable;
}

// The user has been told this run that the keychain keeps no password.
bool &obsPasswordNotStoredTold()
{
    static bool told = false;
    return told;
}

// Creating, reading and writing the settings table all take the path from here, so they work on
// the same database file.
QString obsDatabasePath()
{
    return Utilities::getCorvalinthConfigPath() + QStringLiteral("/DataCache.db");
}

// The port text as a port number; 0 when it is not a number from 0 to 65535.
unsigned short obsPortOf(const QString &text)
{
    bool ok = false;
    // Empty text or letters leave ok false. The range is checked before the narrowing cast;
    // without that, 69991 would wrap around to 4455.
    const uint port = text.toUInt(&ok);
    return ok && port <= 65535 ? static_cast<unsigned short>(port) : 0;
}

// A missing port reads as 0, which the constructor takes as not set and replaces with 4455.
unsigned short obsPortSetting(const QJsonObject &settings)
{
    return static_cast<unsigned short>(settings.value(QLatin1String("ServerPort")).toInt());
}

void obsFormLabel(QLabel *label)
{
    label->setFixedSize(80, 24);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setWordWrap(true);
}

void obsFormEdit(QLineEdit *edit, const QString &pattern)
{
    edit->setFixedHeight(24);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The validator belongs to the edit and is deleted with it. It filters typing but not
    // setText(), so a stored value that does not match the pattern still appears in the field.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
}

} // namespace

void OBSPropertyInspector::setKeychainServiceForTesting(const QString &service)
{
    obsKeychainServiceOverride() = service;
}

void OBSPropertyInspector::setKeychainUnwritableForTesting(bool unwritable)
{
    obsKeychainUnwritable() = unwritable;
    // Forgetting that the user was told lets the next failed write open the window again within
    // the same process.
    obsPasswordNotStoredTold() = false;
}

QString OBSPropertyInspector::keychainService()
{
    const QString &service = obsKeychainServiceOverride();
    return service.isEmpty() ? QStringLiteral("keychain.corvalinth.project.app") : service;
}

// The order of the steps matters. The client's signals are connected first, then the stored
// settings go into the client, and only then is the window built, because its fields are filled
// from the client's getters. Loading is finished later from the event loop or by the keychain's
// answer, so whoever creates the panel still has time to connect to sigGlobalSettingsLoaded.
OBSPropertyInspector::OBSPropertyInspector(QWidget *parent)
    : QWidget(parent), obsClient(new OBSWebSocketClient)
{
    connectClientSignals();

    connectionSettings = readStoredSettings();
    // Non-empty exactly when the table row still has a clear-text password. Later steps use it to
    // decide whether the row may keep that password and when it has to go.
    legacyRowPassword = connectionSettings.value(QLatin1String("ServerPassword")).toString();
    // Tells a password that was found from one that could not be read. It becomes true later when
    // the keychain entry has the member, even with an empty value, and finishLoading() does not
    // connect while it is false.
    storedPasswordKnown = !legacyRowPassword.isEmpty();

    const QString host = connectionSettings.value(QLatin1String("ServerHost")).toString();
    const unsigned short port = obsPortSetting(connectionSettings);
    obsClient->setWebSocketServerHost(host.isEmpty() ? QStringLiteral("127.0.0.1") : host);
    obsClient->setWebSocketServerPort(port == 0 ? 4455 : port);
    obsClient->setWebSocketServerPassword(legacyRowPassword);
    obsClient->enableReconnect(alreadySetServerInfo());

    buildConnectionWindow();
    buildPanel();

    // The panel is whole now: the keychain's answer (or the end of its wait)
    // completes the settings and starts the connection. Without a connection
    // to make or a password to move, the keychain waits for the window.
    if (alreadySetServerInfo() || !legacyRowPassword.isEmpty())
        startKeychainRead();
    else
        QTimer::singleShot(0, this, [this] {
            // If the connection window was opened before this ran, its keychain read may have
            // finished loading already. The check keeps the loaded signal from going out twice.
            if (!globalSettingsLoaded)
                finishLoading();
        });
}

OBSPropertyInspector::~OBSPropertyInspector()
{
    // A keychain answer still on its way finds no panel: its connection goes
    // with this object, the job deletes itself.
    connectionWindow->close();
    // The window and the client were created without a parent, so neither is deleted along with
    // the panel.
    connectionWindow->deleteLater();
    // Cuts every connection from the client to this panel at once, because deleteLater() lets the
    // client live on until the event loop runs, and a signal sent in between must not reach a
    // destroyed panel.
    obsClient->disconnect(this);
    obsClient->deleteLater();
}

// Runs before any attempt to connect, so no answer of the client can arrive without its handler.
// Replies to requests, OBS events and changes of the link all enter the panel through these
// connections.
void OBSPropertyInspector::connectClientSignals()
{
    OBSWebSocketClient *c = obsClient;
    using P = OBSPropertyInspector;
    using C = OBSWebSocketClient;
    connect(c, &C::sigConnectStateChanged, this, &P::onConnectStateChanged);
    connect(c, &C::sigError, this, &P::onError);
    connect(c, &C::sigHelloFinished, this, &P::onHelloFinished);
    connect(c, &C::sigRequestDone, this, &P::onRequestDone);
    connect(c, &C::sigGetVersion, this, &P::onGetVersion);
    connect(c, &C::sigGetRecordDirectory, this, &P::onGetRecordDirectory);
    connect(c, &C::sigGetStreamStatus, this, &P::onGetStreamStatus);
    connect(c, &C::sigGetRecordStatus, this, &P::onGetRecordStatus);
    connect(c, &C::sigGetReplayBufferStatus, this, &P::onGetReplayBufferStatus);
    connect(c, &C::sigGetVirtualCamStatus, this, &P::onGetVirtualCamStatus);
    connect(c, &C::sigGetStudioModeEnabled, this, &P::onGetStudioModeEnabled);
    connect(c, &C::sigGetSceneCollectionList, this, &P::onGetSceneCollectionList);
    connect(c, &C::sigGetSceneList, this, &P::onGetSceneList);
    connect(c, &C::sigGetSceneItemList, this, &P::onGetSceneItemList);
    connect(c, &C::sigGetGroupSceneItemList, this, &P::onGetGroupSceneItemList);
    connect(c, &C::sigGetInputList, this, &P::onGetInputList);
    connect(c, &C::sigGetInputMute, this, &P::onGetInputMute);
    connect(c, &C::sigGetGroupList, this, &P::onGetGroupList);
    connect(c, &C::sigGetInputKindList, this, &P::onGetInputKindList);
    connect(c, &C::sigGetTransitionKindList, this, &P::onGetTransitionKindList);
    connect(c, &C::sigGetSceneTransitionList, this, &P::onGetSceneTransitionList);
    connect(c, &C::sigGetCurrentSceneTransition, this, &P::onGetCurrentSceneTransition);
    connect(c, &C::sigExitStarted, this, &P::onExitStarted);
    connect(c, &C::sigCurrentSceneCollectionChanging, this, &P::onCurrentSceneCollectionChanging);
    connect(c, &C::sigCurrentSceneCollectionChanged, this, &P::onCurrentSceneCollectionChanged);
    connect(c, &C::sigSceneCollectionListChanged, this, &P::onSceneCollectionListChanged);
    connect(c, &C::sigSceneCreated, this, &P::onSceneCreated);
    connect(c, &C::sigSceneRemoved, this, &P::onSceneRemoved);
    connect(c, &C::sigSceneNameChanged, this, &P::onSceneNameChanged);
    connect(c, &C::sigCurrentProgramSceneChanged, this, &P::onCurrentProgramSceneChanged);
    connect(c, &C::sigCurrenePreviewSceneChanged, this, &P::onCurrenePreviewSceneChanged);
    connect(c, &C::sigSceneListChanged, this, &P::onSceneListChanged);
    connect(c, &C::sigInputCreated, this, &P::onInputCreated);
    connect(c, &C::sigInputRemoved, this, &P::onInputRemoved);
    connect(c, &C::sigInputNameChanged, this, &P::onInputNameChanged);
    connect(c, &C::sigInputMuteStateChanged, this, &P::onInputMuteStateChanged);
    connect(c, &C::sigInputVolumeChanged, this, &P::onInputVolumeChanged);
    connect(c, &C::sigInputAudioSyncOffsetChanged, this, &P::onInputAudioSyncOffsetChanged);
    connect(c, &C::sigInputAudioTracksChanged, this, &P::onInputAudioTracksChanged);
    connect(c, &C::sigInputAudioMonitorTypeChanged, this, &P::onInputAudioMonitorTypeChanged);
    connect(c, &C::sigOBSStreamStateChanged, this, &P::onOBSStreamStateChanged);
    connect(c, &C::sigOBSRecordStateChanged, this, &P::onOBSRecordStateChanged);
    connect(c, &C::sigOBSPauseStateChanged, this, &P::onOBSPauseStateChanged);
    connect(c, &C::sigOBSReplayBufferStateChanged, this, &P::onOBSReplayBufferStateChanged);
    connect(c, &C::sigOBSVirtualcamStateChanged, this, &P::onOBSVirtualcamStateChanged);
    connect(c, &C::sigSceneItemCreated, this, &P::onSceneItemCreated);
    connect(c, &C::sigSceneItemRemoved, this, &P::onSceneItemRemoved);
    connect(c, &C::sigSceneItemListReindexed, this, &P::onSceneItemListReindexed);
    connect(c, &C::sigSceneItemEnableStateChanged, this, &P::onSceneItemEnableStateChanged);
    connect(c, &C::sigSceneItemLockStateChanged, this, &P::onSceneItemLockStateChanged);
    connect(c, &C::sigSceneItemSelected, this, &P::onSceneItemSelected);
    connect(c, &C::sigMediaInputPlaybackStarted, this, &P::onMediaInputPlaybackStarted);
    connect(c, &C::sigMediaInputPlaybackEnded, this, &P::onMediaInputPlaybackEnded);
    connect(c, &C::sigMediaInputActionTriggered, this, &P::onMediaInputActionTriggered);
    connect(c, &C::sigOBSStudioModeStateChanged, this, &P::onOBSStudioModeStateChanged);
    connect(c, &C::sigScreenshotSaved, this, &P::onScreenshotSaved);
}

void OBSPropertyInspector::buildConnectionWindow()
{
    // Without a parent this is a window of its own, which can be shown while the panel is hidden.
    // The panel has to delete it in its destructor.
    connectionWindow = new QWidget(nullptr, Qt::WindowCloseButtonHint);
    connectionWindow->setObjectName(QStringLiteral("obsConnectionWindow"));
    connectionWindow->setMinimumSize(400, 160);
    connectionWindow->setMaximumSize(400, 240);
    connectionWindow->setWindowTitle(QStringLiteral("OBS Studio Plugin"));
    connectionWindow->setStyleSheet(QStringLiteral(
        "QWidget { background-color: rgb(45, 45, 45); }QLineEdit { color: rgb(255, 255, 255); "
        "border: 1px solid rgb(122, 122, 122); }QPushButton { background-color: rgb(45, 45, 45); "
        "color: rgb(255, 255, 255); border: 1px solid rgb(122, 122, 122); border-radius: 5px; "
        "padding: 5px; }QPushButton:hover { background-color: rgb(60, 60, 60); "
        "}QPushButton:focus { outline: none; }QLabel { color: rgb(255, 255, 255); }"));
    auto *layout = new QVBoxLayout(connectionWindow);

    // obsFormLabel() fixes the label at 80 pixels, and the stretch of 1 gives the rest of the line
    // to the edit.
    const auto row = [layout](QLabel *label, QLineEdit *edit) {
        auto *line = new QHBoxLayout;
        obsFormLabel(label);
        line->addWidget(label);
        line->addWidget(edit, 1);
        layout->addLayout(line);
    };
    hostLabel = new QLabel(
        LanguageUtilities::getTranslation(QStringLiteral("ServerIP"), QStringLiteral("服务器IP")),
        connectionWindow);
    hostEdit = new QLineEdit(connectionWindow);
    obsFormEdit(hostEdit, QStringLiteral("\\b(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}"
                                         "(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\b"));
    hostEdit->setText(obsClient->getWebSocketServerHost());
    row(hostLabel, hostEdit);

    portLabel = new QLabel(LanguageUtilities::getTranslation(QStringLiteral("ServerPort"),
                                                             QStringLiteral("服务器端口")),
                           connectionWindow);
    portEdit = new QLineEdit(connectionWindow);
    // Accepts 10 to 65535 without a leading zero. The last alternative ends at 65535, so 65536
    // matches none, and a single digit counts as an entry still being typed.
    obsFormEdit(portEdit,
                QStringLiteral("^([1-9][0-9]|[1-9][0-9]{2}|[1-9][0-9]{3}|[1-5][0-9]{4}|"
                               "6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])$"));
    if (obsClient->getWebSocketServerPort() != 0)
        portEdit->setText(QString::number(obsClient->getWebSocketServerPort()));
    row(portLabel, portEdit);

    passwordLabel = new QLabel(LanguageUtilities::getTranslation(QStringLiteral("ServerPassword"),
                                                                 QStringLiteral("服务器密码")),
                               connectionWindow);
    passwordEdit = new QLineEdit(connectionWindow);
    // Allows up to 32 characters outside the range of Chinese ideographs from 4E00 to 9FA5.
    obsFormEdit(passwordEdit, QStringLiteral("[^\\x{4E00}-\\x{9FA5}]{0,32}"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setText(obsClient->getWebSocketServerPassword());
    row(passwordLabel, passwordEdit);

    // The stretch on either side keeps the button in the middle of its line.
    const auto buttonRow = [layout](QPushButton *button) {
        button->setMinimumHeight(28);
        auto *line = new QHBoxLayout;
        line->addStretch();
        line->addWidget(button);
        line->addStretch();
        layout->addLayout(line);
    };
    connectButton = new QPushButton(
        LanguageUtilities::getTranslation(QStringLiteral("ConnectToOBS"), QStringLiteral("连接")),
        connectionWindow);
    connectButton->setToolTip(LanguageUtilities::getTranslation(
        QStringLiteral("ConnectWithOBSToolTips"), QStringLiteral("与 OBS Studio 建立连接")));
    buttonRow(connectButton);
    resetButton = new QPushButton(LanguageUtilities::getTranslation(QStringLiteral("ResetConnect"),
                                                                    QStringLiteral("重置连接")),
                                  connectionWindow);
    resetButton->setToolTip(LanguageUtilities::getTranslation(
        QStringLiteral("ResetConnectToolTips"),
        QStringLiteral("插件将不再与 OBS Studio 通信，并将要求新的配置")));
    buttonRow(resetButton);

    connectionHintLabel =
        new QLabel(LanguageUtilities::getTranslation(QStringLiteral("ServerToolTips"),
                                                     QStringLiteral("请输入正确的服务器信息")),
                   connectionWindow);
    connectionHintLabel->setMinimumHeight(24);
    connectionHintLabel->setAlignment(Qt::AlignCenter);
    connectionHintLabel->setWordWrap(true);
    // The hint takes no room until showHint() gives it a text and enlarges the window.
    connectionHintLabel->hide();
    layout->addWidget(connectionHintLabel);
    layout->addStretch();
    connectionWindow->hide();

    // textEdited comes from typing and not from setText(), so filling a field in code does not
    // reach the client; onKeychainRead() and onResetClicked() therefore set both. Typing also
    // makes the client's password differ from the one loaded at start, which is how
    // onKeychainRead() notices that the user was faster.
    connect(hostEdit, &QLineEdit::textEdited, this,
            [this](const QString &text) { obsClient->setWebSocketServerHost(text); });
    // This runs at each keystroke, so the client sees unfinished ports too, and 0 for an emptied
    // field. onConnectClicked() sets the final value again.
    connect(portEdit, &QLineEdit::textEdited, this,
            [this](const QString &text) { obsClient->setWebSocketServerPort(obsPortOf(text)); });
    connect(passwordEdit, &QLineEdit::textEdited, this,
            [this](const QString &text) { obsClient->setWebSocketServerPassword(text); });
    connect(connectButton, &QPushButton::clicked, this, &OBSPropertyInspector::onConnectClicked);
    connect(resetButton, &QPushButton::clicked, this, &OBSPropertyInspector::onResetClicked);
}

void OBSPropertyInspector::buildPanel()
{
    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    layout->setContentsMargins(0, 0, 0, 0);

    statusRowLayout = new QHBoxLayout;
    statusLabel = new QLabel(
        LanguageUtilities::getTranslation(QStringLiteral("Status_"), QStringLiteral("状态：")),
        this);
    obsFormLabel(statusLabel);
    viewConnectInfoButton =
        new QPushButton(LanguageUtilities::getTranslation(QStringLiteral("ViewConnectInfo"),
                                                          QStringLiteral("查看连接信息")),
                        this);
    viewConnectInfoButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewConnectInfoButton->setFixedHeight(24);
    viewConnectInfoButton->setToolTip(
        LanguageUtilities::getTranslation(QStringLiteral("ViewConnectInfoToolTips"),
                                          QStringLiteral("查看与 OBS Studio 连接的相关信息")));
    viewConnectInfoButton->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: rgb(61, 61, 61); border: 1px solid rgb(122, 122, 122); "
        "color: rgb(230, 230, 230); }QPushButton:hover { background-color: rgb(71, 71, 71); }"));
    connect(viewConnectInfoButton, &QPushButton::clicked, this,
            &OBSPropertyInspector::showConnectInformation);
    statusRowLayout->addWidget(statusLabel);
    statusRowLayout->addWidget(viewConnectInfoButton);
    layout->addLayout(statusRowLayout);

    // All chooser rows sit in this one widget, so onConnectStateChanged() can show or hide them
    // together without knowing which of them the current action uses.
    actionRowsWidget = new QWidget(this);
    actionRowsWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    actionRowsLayout = new QVBoxLayout(actionRowsWidget);
    actionRowsLayout->setContentsMargins(0, 0, 0, 0);
    // The slot is a parameter because the two buttons sharing the source row, sourceButton and
    // mixerSourceButton, have to report to different slots.
    const auto chooser = [this](auto slot) {
        auto *button = new OBSDropDownSelectButton(actionRowsWidget);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFixedHeight(24);
        connect(button, &OBSDropDownSelectButton::selectChange, this, slot);
        return button;
    };
    sceneCollectionRowLayout = new QHBoxLayout;
    sceneCollectionLabel =
        new QLabel(LanguageUtilities::getTranslation(QStringLiteral("SceneCollection_"),
                                                     QStringLiteral("场景集合：")),
                   actionRowsWidget);
    obsFormLabel(sceneCollectionLabel);
    sceneCollectionNameLabel = new QLabel(actionRowsWidget);
    sceneCollectionNameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sceneCollectionNameLabel->setFixedHeight(24);
    sceneCollectionNameLabel->setWordWrap(true);
    sceneCollectionButton = chooser(&OBSPropertyInspector::onSelectOBSSceneCollection);
    sceneCollectionRowLayout->addWidget(sceneCollectionLabel);
    sceneCollectionRowLayout->addWidget(sceneCollectionNameLabel);
    sceneCollectionRowLayout->addWidget(sceneCollectionButton);

    sceneRowLayout = new QHBoxLayout;
    sceneLabel = new QLabel(
        LanguageUtilities::getTranslation(QStringLiteral("Scene_"), QStringLiteral("场景：")),
        actionRowsWidget);
    obsFormLabel(sceneLabel);
    sceneButton = chooser(&OBSPropertyInspector::onSelectOBSScene);
    sceneRowLayout->addWidget(sceneLabel);
    sceneRowLayout->addWidget(sceneButton);

    sourceRowLayout = new QHBoxLayout;
    sourceLabel = new QLabel(
        LanguageUtilities::getTranslation(QStringLiteral("Source_"), QStringLiteral("来源：")),
        actionRowsWidget);
    obsFormLabel(sourceLabel);
    sourceButton = chooser(&OBSPropertyInspector::onSelectOBSSceneItem);
    mixerSourceButton = chooser(&OBSPropertyInspector::onSelectOBSMixerSource);
    sourceRowLayout->addWidget(sourceLabel);
    sourceRowLayout->addWidget(sourceButton);
    sourceRowLayout->addWidget(mixerSourceButton);

    actionRowsLayout->addLayout(sceneCollectionRowLayout);
    actionRowsLayout->addLayout(sceneRowLayout);
    actionRowsLayout->addLayout(sourceRowLayout);
    actionRowsWidget->hide();
    layout->addWidget(actionRowsWidget);

    connectionStateLabel =
        new QLabel(LanguageUtilities::getTranslation(QStringLiteral("NotConnectWithOBS"),
                                                     QStringLiteral("未与 OBS Studio 建立连接")),
                   this);
    connectionStateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connectionStateLabel->setWordWrap(true);
    layout->addWidget(connectionStateLabel);

    // These are hidden one by one in addition to their container. Qt keeps a child that was hidden
    // explicitly out of sight when its parent is shown, so connecting to OBS does not bring up all
    // rows at once.
    for (QWidget *w :
         {static_cast<QWidget *>(sceneCollectionLabel),
          static_cast<QWidget *>(sceneCollectionNameLabel),
          static_cast<QWidget *>(sceneCollectionButton), static_cast<QWidget *>(sceneLabel),
          static_cast<QWidget *>(sceneButton), static_cast<QWidget *>(sourceLabel),
          static_cast<QWidget *>(sourceButton), static_cast<QWidget *>(mixerSourceButton)})
        w->hide();
}

// Opens the window no matter how often it was opened before, unlike offerConnectInformation(). At
// a start with nothing to connect to, this is where the keychain is read for the first time, so
// the system's question for access does not appear earlier.
void OBSPropertyInspector::showConnectInformation()
{
    // The stored password fills its field when the keychain answers.
    if (!keychainReadStarted)
        startKeychainRead();
    connectionWindow->show();
    connectionWindow->activateWindow();
    connectionWindow->raise();
    // A window may not be on screen yet right after show(), and activating it then can have no
    // effect, hence a second round 100 ms later. With the panel as context, the call is dropped if
    // the panel is gone by then.
    QTimer::singleShot(100, this, [this] {
        connectionWindow->activateWindow();
        connectionWindow->raise();
    });
}

// SQLite creates a missing database file but not its directory, so the path is made first. A table
// that exists keeps its rows. If the table cannot be created, the read still runs and at worst
// gives an empty object, which the constructor fills with defaults.
QJsonObject OBSPropertyInspector::readStoredSettings()
{
    QDir().mkpath(Utilities::getCorvalinthConfigPath());
    if (!QtSQLite().executeSqlCmdBySetup(
            obsDatabasePath(),
            QStringLiteral("CREATE TABLE IF NOT EXISTS OBSServerInfo(ServerHost TEXT, ServerPort "
                           "INTEGER, ServerPassword TEXT, ConnectionAvailable INTEGER);")))
        qWarning().noquote() << QStringLiteral("OBS panel: the table of the connection settings "
                                               "could not be created");
    return getGlobalSettingsSQL();
}

// Answers ahead of time whether finishLoading() will take its first asking branch: an earlier run
// could not keep the password, and the row neither allows a connection nor holds a password. The
// database is read only when the saved flag is set.
bool OBSPropertyInspector::asksForPasswordAtStart()
{
    return Utilities::getObsPasswordNotKept() && !connectsAtStart();
}

bool OBSPropertyInspector::connectsAtStart()
{
    // The same condition as the keychain read at the end of the constructor.
    const QJsonObject stored = readStoredSettings();
    return stored.value(QLatin1String("ConnectionAvailable")).toInt() != 0 ||
           !stored.value(QLatin1String("ServerPassword")).toString().isEmpty();
}

// Looks at the settings in memory, which can be ahead of the table: after an identification they
// say 1 at once, while the row may stay at 0 until the keychain has confirmed the password.
bool OBSPropertyInspector::alreadySetServerInfo() const
{
    return connectionSettings.value(QLatin1String("ConnectionAvailable")).toInt() != 0;
}

// ---- Stored settings ----

QJsonObject OBSPropertyInspector::getGlobalSettingsSQL()
{
    QJsonObject settings;
    QtSQLite database;
    // Rows in the order they were written; a later row's value wins, a NULL
    // keeps the earlier one (tables of older versions hold many rows).
    sqlite3_stmt *statement = database.getSQLStmt(
        obsDatabasePath(),
        QStringLiteral("SELECT ServerHost, ServerPort, ServerPassword, ConnectionAvailable FROM "
                       "OBSServerInfo ORDER BY rowid"));
    if (!statement)
        return settings;
    // Rows are laid over one another: a row with host A and port 4455 followed by one with a NULL
    // host and port 4460 gives host A and port 4460.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const QString name = QString::fromUtf8(sqlite3_column_name(statement, column));
            // The type is taken before the value, since reading a value as another type may
            // convert it. A NULL matches neither branch below, so it inserts nothing.
            const int type = sqlite3_column_type(statement, column);
            if (type == SQLITE_INTEGER && (name == QLatin1String("ServerPort") ||
                                           name == QLatin1String("ConnectionAvailable"))) {
                // writeSettingsRow() passes the port and the mark as text, but both columns are
                // declared INTEGER, and SQLite turns numeric text into integers there. That is why
                // checking for SQLITE_INTEGER finds them.
                settings.insert(name, static_cast<qint64>(sqlite3_column_int64(statement, column)));
            } else if (type == SQLITE_TEXT && (name == QLatin1String("ServerHost") ||
                                               name == QLatin1String("ServerPassword"))) {
                settings.insert(name, QString::fromUtf8(reinterpret_cast<const char *>(
                                                            sqlite3_column_text(statement, column)),
                                                        sqlite3_column_bytes(statement, column)));
            }
        }
    }
    database.releaseSQLStmt(statement);
    return settings;
}

// The password for the row is a separate argument, so the one inside settings cannot slip into the
// table unnoticed. Callers pass an empty text to drop a clear-text copy. A failure is logged and
// returned, and the settings in memory stay as they are.
bool OBSPropertyInspector::writeSettingsRow(const QJsonObject &settings, const QString &rowPassword)
{
    const QString host = settings.value(QLatin1String("ServerHost")).toString();
    const unsigned short port = obsPortSetting(settings);
    const int available = settings.value(QLatin1String("ConnectionAvailable")).toInt();
    // One current row: the old rows go in the same transaction.
    const bool ok = QtSQLite().executeForEachRow(
        obsDatabasePath(), QStringLiteral("DELETE FROM OBSServerInfo"),
        QStringLiteral("INSERT INTO OBSServerInfo(ServerHost, ServerPort, ServerPassword, "
                       "ConnectionAvailable) VALUES(?, ?, ?, ?)"),
        {host, QString::number(port), rowPassword, QString::number(available)});
    if (!ok)
        qWarning().noquote() << QStringLiteral("OBS panel: the connection settings could not be "
                                               "stored in the cache database");
    return ok;
}

// Stores the settings in two places: the table row right away and the keychain entry later. The
// result speaks for the row alone; how the keychain write ended is told by
// sigGlobalSettingsStored.
bool OBSPropertyInspector::setGlobalSettingsSQL(const QJsonObject &settings)
{
    // A password an older version left in the row stays there until the
    // keychain holds it; a new password never goes into the row.
    const QString password = settings.value(QLatin1String("ServerPassword")).toString();
    // If the row holds the password a and the settings still say a, the row keeps it. If the user
    // has entered b, the row gets an empty text and b goes to the keychain alone.
    const QString rowPassword = !legacyRowPassword.isEmpty() && password == legacyRowPassword
                                    ? legacyRowPassword
                                    : QString();
    // Available only once the password is kept where the next start finds
    // it: the keychain's answer marks the row (onKeychainWritten).
    QJsonObject rowSettings = settings;
    // In the second case the row says 0 for now, even though the settings say 1. Should the
    // program end before the keychain answers, the next start does not try to connect with a
    // password nobody kept. An empty password, or one still in the row, leaves the mark as given.
    if (!password.isEmpty() && password != rowPassword)
        rowSettings.insert(QStringLiteral("ConnectionAvailable"), 0);
    const bool ok = writeSettingsRow(rowSettings, rowPassword);
    if (rowPassword.isEmpty())
        legacyRowPassword.clear();
    std::ignore = setGlobalSettings(settings);
    return ok;
}

// A queue with one place: while a write runs, newer settings replace those still waiting. If B and
// then C arrive while A is being written, C follows A and B is never written. The result true
// means the settings were accepted, not that they are stored.
bool OBSPropertyInspector::setGlobalSettings(const QJsonObject &settings)
{
    keychainWaitingSettings = settings;
    keychainWriteWaiting = true;
    if (!keychainWriteRunning)
        startNextKeychainWrite();
    return true;
}

void OBSPropertyInspector::startNextKeychainWrite()
{
    if (!keychainWriteWaiting)
        return;
    keychainWriteWaiting = false;
    keychainWriteRunning = true;
    const QJsonObject settings = keychainWaitingSettings;
    // Kept apart from the waiting settings, because setGlobalSettings() may replace those during
    // the write, and onKeychainWritten() must judge what this write contained.
    keychainRunningSettings = settings;
    const bool withPassword = !settings.value(QLatin1String("ServerPassword")).toString().isEmpty();
    if (obsKeychainUnwritable()) {
        // The made-up failure arrives through the event loop, as a real job's answer does, so
        // callers meet the same order of events in both cases.
        QTimer::singleShot(0, this, [this, withPassword] {
            onKeychainWritten(false, QStringLiteral("the keychain cannot be written"),
                              withPassword);
        });
        return;
    }
    auto *job = new QKeychain::WritePasswordJob(keychainService());
    job->setAutoDelete(true);
    // Without a usable keychain the job is to fail; with the fallback on, QtKeychain could store
    // the password in plain text.
    job->setInsecureFallback(false);
    job->setKey(KeychainKey);
    job->setTextData(QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    // The connection goes with the panel; the job deletes itself when done.
    connect(job, &QKeychain::Job::finished, this, [this, withPassword](QKeychain::Job *done) {
        onKeychainWritten(done->error() == QKeychain::NoError, done->errorString(), withPassword);
    });
    job->start();
}

// The flag passwordStored says that the written settings contained a password, not that the write
// worked; ok says that. A success may complete the table row, a failure is reported to the user,
// and in both cases the next waiting write is started at the end.
void OBSPropertyInspector::onKeychainWritten(bool ok, const QString &errorText, bool passwordStored)
{
    // Cleared before the signal below goes out, so a slot that calls setGlobalSettings() can start
    // its write directly. The call at the end then finds nothing waiting and returns.
    keychainWriteRunning = false;
    if (!ok) {
        qCritical().noquote()
            << QStringLiteral("Write obs studio global settings failed: %1").arg(errorText);
        // The next start knows why it has no password to connect with.
        if (passwordStored &&
            keychainRunningSettings.value(QLatin1String("ConnectionAvailable")).toInt() != 0)
            Utilities::saveObsPasswordNotKept(true);
        // The password stays in memory for this run; the user learns that it
        // will be asked again after a restart.
        showHint(LanguageUtilities::getTranslation(
            QStringLiteral("OBSPasswordNotStored"),
            QStringLiteral("无法将 OBS 连接密码保存到系统钥匙串，下次启动时需要重新输入。")));
        // Once per run: every identification writes the entry again.
        if (!obsPasswordNotStoredTold()) {
            obsPasswordNotStoredTold() = true;
            showConnectInformation();
        }
    } else if (passwordStored && !keychainWriteWaiting &&
               keychainRunningSettings.value(QLatin1String("ConnectionAvailable")).toInt() != 0 &&
               alreadySetServerInfo()) {
        // The password is where the next start finds it: the row says so now.
        Utilities::saveObsPasswordNotKept(false);
        // Not reached while a newer write waits, as that write's own answer will settle the row,
        // nor after a reset, which sets ConnectionAvailable to 0 in memory.
        legacyRowPassword.clear();
        // The row gets the settings that were just written, not the current ones, so table and
        // keychain describe the same connection.
        std::ignore = writeSettingsRow(keychainRunningSettings, QString());
    } else if (passwordStored && !legacyRowPassword.isEmpty()) {
        // The keychain holds the password now: the old clear-text copy goes.
        legacyRowPassword.clear();
        // This branch serves, for example, a row with an old password and ConnectionAvailable 0.
        // It removes the password and leaves the mark as it was.
        std::ignore = writeSettingsRow(connectionSettings, QString());
        qInfo().noquote() << QStringLiteral("OBS panel: the connection password moved from the "
                                            "cache database to the keychain");
    }
    emit sigGlobalSettingsStored(ok);
    // Runs after a failure too. A failed write is not repeated by itself; only settings that came
    // in meanwhile are written.
    startNextKeychainWrite();
}

// Lets a timer and the keychain job race. The first to finish calls onKeychainRead(), which sets
// keychainReadDone, and the other one then does nothing. A keychain that waits for the user's
// permission thus cannot hold up loading forever.
void OBSPropertyInspector::startKeychainRead()
{
    keychainReadStarted = true;
    keychainReadWait = new QTimer(this);
    keychainReadWait->setSingleShot(true);
    // Both lambdas remember this number. If another read is started, the counter moves on and a
    // late answer to the earlier read no longer matches.
    const quint64 serial = ++keychainReadSerial;
    connect(keychainReadWait, &QTimer::timeout, this, [this, serial] {
        if (serial == keychainReadSerial && !keychainReadDone)
            onKeychainRead(false, false, QJsonObject(), QString());
    });
    auto *job = new QKeychain::ReadPasswordJob(keychainService());
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(KeychainKey);
    connect(job, &QKeychain::Job::finished, this, [this, serial](QKeychain::Job *done) {
        if (serial != keychainReadSerial || keychainReadDone)
            return;
        const QKeychain::Error error = done->error();
        // Stays empty after an error or when the text is not a JSON object. onKeychainRead() then
        // finds no ServerPassword in it and treats the password as unknown.
        QJsonObject stored;
        if (error == QKeychain::NoError)
            stored = QJsonDocument::fromJson(
                         static_cast<QKeychain::ReadPasswordJob *>(done)->textData().toUtf8())
                         .object();
        // A missing entry is normal before the first connection, so it is passed on without an
        // error text and gets an information line in place of an error.
        onKeychainRead(true, error == QKeychain::NoError, stored,
                       error == QKeychain::EntryNotFound ? QString() : done->errorString());
    });
    // Started before the job, so the wait also covers the time the job takes to start.
    keychainReadWait->start(Timings::ms(Timings::KeychainWait));
    job->start();
}

// The arguments describe four outcomes. With answered false the wait ran out; with found true
// there is an entry; with found false, an error text means a failed read and an empty one means no
// entry yet. Each outcome goes on to finish loading unless that has happened already.
void OBSPropertyInspector::onKeychainRead(bool answered, bool found, const QJsonObject &stored,
                                          const QString &errorText)
{
    keychainReadWait->stop();
    keychainReadDone = true;
    if (!answered)
        qCritical().noquote() << QStringLiteral("Read obs studio global settings failed: %1")
                                     .arg(QStringLiteral("the keychain did not answer"));
    else if (!found && !errorText.isEmpty())
        qCritical().noquote()
            << QStringLiteral("Read obs studio global settings failed: %1").arg(errorText);
    else if (!found)
        qInfo().noquote() << QStringLiteral(
            "OBS panel: no connection settings in the keychain yet");

    // The presence of the member counts, not its content, because an empty password is a valid
    // answer for an OBS without authentication. Host, port and mark are not taken from the entry;
    // they stay as the table gave them.
    if (found && stored.contains(QLatin1String("ServerPassword"))) {
        storedPasswordKnown = true;
        const QString password = stored.value(QLatin1String("ServerPassword")).toString();
        connectionSettings.insert(QStringLiteral("ServerPassword"), password);
        // A password set by hand in the window meanwhile is the user's.
        if (obsClient->getWebSocketServerPassword() == legacyRowPassword) {
            // Reached when the client still has the password from the constructor. If that was
            // empty and the keychain says b, both client and field become b; if the user has typed
            // c meanwhile, c stays in both.
            obsClient->setWebSocketServerPassword(password);
            passwordEdit->setText(password);
        }
        // The keychain already has this very password, so the row can lose its copy without
        // another keychain write.
        if (!legacyRowPassword.isEmpty() && legacyRowPassword == password) {
            legacyRowPassword.clear();
            std::ignore = writeSettingsRow(connectionSettings, QString());
        }
    } else if (answered && !legacyRowPassword.isEmpty()) {
        // An older version's clear-text password: moved into the keychain;
        // the row loses it once the keychain has it.
        std::ignore = setGlobalSettings(connectionSettings);
    }
    // When the read was started by opening the window, loading has usually ended before. The
    // answer then only fills in the password and starts no connection.
    if (!globalSettingsLoaded)
        finishLoading();
}

// Decides how the panel begins its work: stay quiet, ask for the password or connect. The loaded
// signal goes out before that decision, so listeners know the settings before the link changes.
void OBSPropertyInspector::finishLoading()
{
    globalSettingsLoaded = true;
    emit sigGlobalSettingsLoaded();
    // The user may have connected from the window, or a slot of the signal above may have done so,
    // before this point is reached.
    if (obsClient->isConnected())
        return;
    // The mark is 0 on a first start, after a reset, or when the keychain never confirmed the
    // password. Only the last case leaves the saved flag set, so the first two end here without
    // bothering the user.
    if (!alreadySetServerInfo()) {
        if (!Utilities::getObsPasswordNotKept())
            return;
        // OBS identified the application at an earlier run, but the keychain
        // could not keep the password: address and port are kept, the
        // password is asked for, once, with the reason.
        passwordAsked = true;
        qWarning().noquote() << QStringLiteral(
            "OBS panel: the OBS password could not be kept in the keychain at an earlier run; "
            "the connection window asks for it");
        showHint(LanguageUtilities::getTranslation(
            QStringLiteral("OBSPasswordNotKept"),
            QStringLiteral("上次运行时无法将 OBS 连接密码保存到系统钥匙串，请输入密码并连接。")));
        offerConnectInformation();
        return;
    }
    // Here the row allows a connection, yet the row had no password and the keychain timed out,
    // failed or had no password member. A stored empty password does not lead here, since it
    // counts as known.
    if (!storedPasswordKnown) {
        // Connecting with no password would only be refused, again and
        // again: the user is asked instead.
        obsClient->enableReconnect(false);
        // Must be set before offerConnectInformation(). ConnectionAvailable is 1 in this branch
        // and no attempt was refused in it, so this flag is what makes the window open.
        passwordAsked = true;
        qWarning().noquote() << QStringLiteral("OBS panel: no stored OBS password could be read; "
                                               "the connection window asks for it");
        showHint(LanguageUtilities::getTranslation(
            QStringLiteral("OBSPasswordNotRead"),
            QStringLiteral("无法从系统钥匙串读取 OBS 连接密码，请输入密码并连接。")));
        offerConnectInformation();
        return;
    }
    // The outcome comes back through signals: onHelloFinished() once OBS has accepted the client,
    // onError() and onConnectStateChanged() otherwise.
    obsClient->connectToOBSStudioWebSocketServer();
}

// Sets the text without opening the window, so it can be called while the window is hidden. The
// size is adjusted after the label is shown, because a hidden label does not count in the layout;
// the height stays between 160 and 240 pixels.
void OBSPropertyInspector::showHint(const QString &text)
{
    connectionHintLabel->setText(text);
    connectionHintLabel->show();
    connectionWindow->adjustSize();
}

// ---- The connection window's buttons ----

void OBSPropertyInspector::onConnectClicked()
{
    // With both fields empty, the message about the host comes first. The link and the stored
    // settings are left alone. An empty password is allowed.
    if (hostEdit->text().isEmpty() || portEdit->text().isEmpty()) {
        showHint(hostEdit->text().isEmpty() ? LanguageUtilities::getTranslation(
                                                  QStringLiteral("ServerIPToolTips"),
                                                  QStringLiteral("WebSocket服务器地址不能为空！"))
                                            : LanguageUtilities::getTranslation(
                                                  QStringLiteral("ServerPortToolTips"),
                                                  QStringLiteral("WebSocket服务器端口不能为空！")));
        return;
    }
    connectionHintLabel->hide();
    // The fields are read again, since text placed by setText() has not gone through the
    // textEdited connections.
    obsClient->setWebSocketServerHost(hostEdit->text());
    obsClient->setWebSocketServerPort(obsPortOf(portEdit->text()));
    obsClient->setWebSocketServerPassword(passwordEdit->text());
    // One button serves both directions. The client's own state decides here, not the button's
    // label.
    if (obsClient->isConnected()) {
        // The link stays down until the user connects again.
        userDisconnected = true;
        // Switched off before the link is closed, so the client has no leave to reconnect when it
        // sees the close. onHelloFinished() switches it on again.
        obsClient->enableReconnect(false);
        qInfo().noquote() << QStringLiteral("OBS panel: disconnected from OBS Studio by the user");
        obsClient->disconnectFromOBSStudioWebSocketServer();
    } else {
        userDisconnected = false;
        // The user has now answered the question for the password, so it no longer counts as a
        // reason to open the window.
        passwordAsked = false;
        obsClient->connectToOBSStudioWebSocketServer();
    }
    connectionWindow->adjustSize();
}

// Returns to the default address without a password, closes the link and overwrites what was
// stored. Nothing connects afterwards until the user asks for it.
void OBSPropertyInspector::onResetClicked()
{
    hostEdit->setText(QStringLiteral("127.0.0.1"));
    portEdit->setText(QStringLiteral("4455"));
    passwordEdit->setText(QString());
    obsClient->enableReconnect(false);
    if (obsClient->isConnected())
        obsClient->disconnectFromOBSStudioWebSocketServer();
    // setText() does not emit textEdited, so the client has to be given the default values here.
    obsClient->setWebSocketServerHost(hostEdit->text());
    obsClient->setWebSocketServerPort(obsPortOf(portEdit->text()));
    obsClient->setWebSocketServerPassword(passwordEdit->text());
    connectionSettings.insert(QStringLiteral("ServerHost"), hostEdit->text());
    connectionSettings.insert(QStringLiteral("ServerPort"), int(obsPortOf(portEdit->text())));
    connectionSettings.insert(QStringLiteral("ServerPassword"), passwordEdit->text());
    // With 0 in memory, a keychain write still running from an earlier identification cannot mark
    // the row as available again, because onKeychainWritten() asks alreadySetServerInfo() first.
    connectionSettings.insert(QStringLiteral("ConnectionAvailable"), 0);
    // The old password goes from everywhere, the clear-text row included.
    legacyRowPassword.clear();
    // If the flag stayed set, finishLoading() would open the window at the next start and ask for
    // a password the user has just discarded.
    Utilities::saveObsPasswordNotKept(false);
    // The keychain entry is not deleted but overwritten with an empty password, by way of the same
    // queue as other writes, so it also replaces older settings still waiting.
    std::ignore = setGlobalSettingsSQL(connectionSettings);
    connectionHintLabel->hide();
    connectionWindow->adjustSize();
}

// ---- The link ----

void OBSPropertyInspector::onConnectStateChanged(bool isConnected)
{
    // Set first, so code reached through the signals further down already sees the new state.
    connectedToOBS = isConnected;
    if (isConnected) {
        connectButton->setText(LanguageUtilities::getTranslation(
            QStringLiteral("DisconnectFromOBS"), QStringLiteral("断开连接")));
        connectButton->setToolTip(
            LanguageUtilities::getTranslation(QStringLiteral("DisconnectFromOBSToolTips"),
                                              QStringLiteral("断开与 OBS Studio 的连接")));
        connectionStateLabel->setText(LanguageUtilities::getTranslation(
            QStringLiteral("ConnectWithOBS"), QStringLiteral("已与 OBS Studio 建立连接")));
        actionRowsWidget->show();
        connectionHintLabel->hide();
    } else {
        connectButton->setText(LanguageUtilities::getTranslation(QStringLiteral("ConnectToOBS"),
                                                                 QStringLiteral("连接")));
        connectButton->setToolTip(LanguageUtilities::getTranslation(
            QStringLiteral("ConnectWithOBSToolTips"), QStringLiteral("与 OBS Studio 建立连接")));
        connectionStateLabel->setText(LanguageUtilities::getTranslation(
            QStringLiteral("NotConnectWithOBS"), QStringLiteral("未与 OBS Studio 建立连接")));
        actionRowsWidget->hide();
        // The hint says why this connection or attempt ended.
        const OBSWebSocketClient::Failure failure = obsClient->lastFailure();
        // A dropped link or an end without a reason clears the hint; other failures leave their
        // text, with host and port, in the window. Neither opens the window, which is up to
        // offerConnectInformation().
        if (failure == OBSWebSocketClient::Failure::Lost ||
            failure == OBSWebSocketClient::Failure::None)
            connectionHintLabel->hide();
        else
            showHint(OBSWebSocketClient::failureText(failure, obsClient->getWebSocketServerHost(),
                                                     obsClient->getWebSocketServerPort()));
        // No reply comes for what was asked on the closed connection.
        pendingRequests.clear();
        // Presses waiting for this attempt, or for OBS's answer, come to nothing.
        const QList<Press> failed = waitingPresses + pressRequests.values();
        // Both containers are emptied before failPress() runs and the loop walks its own copy. A
        // press that arrives in reaction to a failure therefore waits for the next attempt and
        // does not disturb the loop.
        waitingPresses.clear();
        pressRequests.clear();
        const QString reason = failure == OBSWebSocketClient::Failure::Lost
                                   ? QStringLiteral("the connection to OBS Studio dropped")
                                   : QStringLiteral("no connection to OBS Studio could be made");
        for (const Press &press : failed)
            failPress(press, reason);
        // A slot reached through emitStateOf() might delete the panel. The pointer turns null in
        // that case, and the method returns without touching a member.
        const QPointer<OBSPropertyInspector> self(this);
        // Without a link the real states are unknown, so these four toggles are reported as off.
        for (const char *toggle : {"record", "stream", "virtualcamera", "studiomode"}) {
            emitStateOf(QStringLiteral("com.vostrel.corvalinth.obsstudio.") + QLatin1String(toggle),
                        false);
            if (!self)
                return;
        }
    }
    // Sent last, when labels, pending requests and waiting presses have been settled, so listeners
    // do not meet a half-changed panel.
    emit sigConnectionStateChanges(isConnected);
}

// The text goes into the window even while it is hidden, so it is there when the user opens it.
// Other errors than a refused password do not open it.
void OBSPropertyInspector::onError(const QString &errorString)
{
    showHint(errorString);
    // A refused password needs the user, whoever started the attempt.
    if (obsClient->lastFailure() == OBSWebSocketClient::Failure::PasswordRefused)
        offerConnectInformation();
}

// Opens the window at most once per outage. The flag stays set until OBS identifies the client
// again, so a password refused five times in a row brings the window up once, and a user who
// closed it is left in peace.
void OBSPropertyInspector::offerConnectInformation()
{
    if (obsClient->isIdentified() || windowOfferedThisOutage)
        return;
    // If OBS is simply not running, while an earlier connection worked and the password is known,
    // all three conditions are false and the window stays closed: there is nothing the user could
    // enter.
    const bool somethingToAsk =
        !alreadySetServerInfo() || passwordAsked ||
        obsClient->lastFailure() == OBSWebSocketClient::Failure::PasswordRefused;
    if (!somethingToAsk)
        return;
    windowOfferedThisOutage = true;
    showConnectInformation();
}

// OBS has accepted the client, so the address and password in use are proven and worth storing.
// The method saves them, lifts the limits that a disconnect or a failure had set, and then asks
// OBS for its whole state.
void OBSPropertyInspector::onHelloFinished()
{
    // The values come from the client and not from the fields, which the user may have edited
    // without connecting.
    connectionSettings.insert(QStringLiteral("ServerHost"), obsClient->getWebSocketServerHost());
    connectionSettings.insert(QStringLiteral("ServerPort"),
                              int(obsClient->getWebSocketServerPort()));
    // Inserted even when empty. The keychain entry then has the member, and the next start can
    // tell an OBS without a password from an unread one.
    connectionSettings.insert(QStringLiteral("ServerPassword"),
                              obsClient->getWebSocketServerPassword());
    connectionSettings.insert(QStringLiteral("ConnectionAvailable"), 1);
    // The settings say 1, yet with a new password the row gets 0 until the keychain confirms it;
    // setGlobalSettingsSQL() sees to that.
    std::ignore = setGlobalSettingsSQL(connectionSettings);
    connectionHintLabel->hide();
    connectionWindow->adjustSize();
    // Undoes the switch-off made by a disconnect, a reset or a missing password: from here on a
    // dropped link may be restored by the client itself.
    obsClient->enableReconnect(true);
    // The outage is over, so the next one may open the window once again.
    windowOfferedThisOutage = false;
    passwordAsked = false;
    userDisconnected = false;

    // A new picture of OBS: what was asked before is answered no more.
    pendingRequests.clear();
    // The requests go out one after another without waiting for replies. Each answer arrives later
    // through its own signal from connectClientSignals(), so the returned values are not needed
    // here.
    std::ignore = obsClient->getVersion();
    std::ignore = obsClient->getRecordDirectory();
    std::ignore = obsClient->getStreamStatus();
    std::ignore = obsClient->getRecordStatus();
    std::ignore = obsClient->getReplayBufferStatus();
    std::ignore = obsClient->getVirtualCamStatus();
    std::ignore = obsClient->getStudioModeEnabled();
    std::ignore = obsClient->getSceneCollectionList();
    std::ignore = obsClient->getSceneList();
    std::ignore = obsClient->getInputList(QString());
    std::ignore = obsClient->getGroupList();
    std::ignore = obsClient->getInputKindList(false);
    std::ignore = obsClient->getTransitionKindList();
    std::ignore = obsClient->getSceneTransitionList();
    std::ignore = obsClient->getCurrentSceneTransition();
}

// The newest answer replaces the one before. onConnectStateChanged() does not clear it, so after a
// lost link the old version stays until the next identification brings a new one.
void OBSPropertyInspector::onGetVersion(const QString &, OBSVersion version)
{
    obsVersion = version;
}

// Asked for at each identification. Until the reply arrives, the directory from the previous
// connection remains.
void OBSPropertyInspector::onGetRecordDirectory(const QString &, const QString &directory)
{
    recordDirectory = directory;
}

// Replaces the stored answer as a whole, so transitions missing from the new reply do not linger
// from the old one.
void OBSPropertyInspector::onGetSceneTransitionList(const QString &, OBSTransition transition)
{
    sceneTransitions = transition;
}

// Kept apart from the list of transitions, as the two come in separate replies; for a short time
// one can be newer than the other.
void OBSPropertyInspector::onGetCurrentSceneTransition(const QString &,
                                                       OBSTransitionSettings settings)
{
    currentSceneTransition = settings;
}
