#pragma once

#include "shareddata/shareddata.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QEvent;
class QPaintEvent;
class QPushButton;
class QWebSocket;
class ZRActionCanvasLabel;
class ZRGlobalSettingsStore;
class ZRPages;
class ZRRadioButton;
class ZRSecondaryScreenWidget;
class ZRGifDisplayUpdateWindow;
class ZRScreensaverUpdateWindow;
class SoundboardController;
class SoundboardPlayer;
class QLabel;

// The connected pad on the screen. It owns one slot (ZRActionCanvasLabel) for
// every key, side key, knob and information key a model can have, built once;
// each layout request shows the slots of the current model in the model's
// order with the model's key numbers, and binds the actions of the profile
// shown to them. It turns the pad's and the virtual pad's key events into slot
// operations, redraws the pad, opens folders and pages, follows the display
// modes of the animated-display models, plays the soundboard, and answers the
// plugin server's requests that concern a key shown on the pad.
//
// GUI thread only. Lock order (all plain, never taken twice on one path):
// layoutMutex -> pageMutex -> modeMutex -> displayMutex (process-wide).
// keyEventMutex is taken alone by handleKeyEvents. A path that would re-enter a
// held lock (a nested event loop of a message box, menu or drag running a
// redraw) gives up with a log line instead of blocking.
class ZRActionCanvasWidget : public QWidget
{
    Q_OBJECT

public:
    // Display modes of the animated-display models.
    enum DisplayMode {
        NoDisplayMode = 0,
        GifDisplay = 1,
        ScreensaverDisplay = 2,
        KeystrokeDisplay = 3
    };
    // The pad's "MOD" command bytes for them.
    static constexpr unsigned char ScreensaverModeCommand = 49;
    static constexpr unsigned char KeystrokeModeCommand = 50;
    static constexpr unsigned char GifModeCommand = 51;

    explicit ZRActionCanvasWidget(QWidget *parent = nullptr);
    ~ZRActionCanvasWidget() override;

    // ---- Slots, slot map and layout (zractioncanvaswidget.cpp) ----
    // The slot list of the model (empty: the current device model).
    QList<ZRActionCanvasLabel *> getCurrentDisplayActionCanvasLabel(
        const QString &model = {}) const;
    // Grid slots, left column, right column, then every secondary-screen slot.
    QList<ZRActionCanvasLabel *> getAllActionCanvasLabel() const;
    void disableSendImage();
    void enableSendImage();
    // Key number of slot list index `index` on the model.
    static int mapToDeviceLocation(const QString &model, int index);
    // The slot key number a key number reported by the pad stands for.
    static int mapToSoftwareLocation(const QString &model, int key);

    void setActionCanvasLabelData(const QString &model, const ProfileData &profile);
    // Lay the current model's slots out and bind them to the profile shown.
    // True when every slot shown was bound, and so drawn, right now (false
    // when the page bar or the secondary screen binds them, or when the
    // layout waits for another one to finish).
    bool showWithoutModeWidget();
    bool showWithModeWidget();
    void resetActionCanvasLabelClickState();
    void insertDispalyCurrentScreenSender(QObject *sender);
    void removeDispalyCurrentScreenSender(QObject *sender);

    ZRPages *pages() const { return m_pages; }
    ZRSecondaryScreenWidget *secondaryScreenWidget() const { return m_secondaryScreen; }
    SoundboardController *soundboard() const { return m_soundboard; }
    int getDisplayMode() const { return m_displayMode; }
    bool isKeyPageShown() const { return m_keyPageShown; }

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Tests: the settings pack's messages go to the hook instead of a message box.
    static void setSettingsPackMessageHookForTesting(std::function<void(const QString &)> hook);
    // Tests: players of canvases made afterwards come from the factory.
    static void setSoundPlayerFactoryForTesting(std::function<SoundboardPlayer *()> factory);

signals:
    void sigPrintLog(const QString &logText);
    void sigSendImageData(const QString &actionID, int column, int row,
                          const QByteArray &base64ImageData);
    void sigShowActionCanvasWidget();
    void sigShowUploadProgressDialog(int size);
    void sigSwitchProfile(const QString &ProfileUUID);
    void sigSwitchToDefaultProfile();
    void sigSwitchToPreviousProfile();
    void sigSwitchToNextProfile();

public slots:
    // The screensaver and animation windows, made on first use and kept.
    void showScreensaverWindow();
    void showGifWindow();
    void updateSomeActionStatus(ZRActionCanvasLabel *slot);

    // ---- Pad key events (zractioncanvaswidget_keys.cpp) ----
    void handleKeyEvents(int actionLocation, int keyEvent);
    void onUsbDeviceConnected();
    void onForegroundControllerConnected();
    void onForegroundControllerKeyDown(const QString &context, int column, int row);
    void onForegroundControllerKeyUp(const QString &context, int column, int row);
    void sendHidDisconnectCommand();

    // ---- Screen display, folders and pages (zractioncanvaswidget_display.cpp) ----
    void refreshDisplay();
    void displayCurrentScreen();
    void onModeChanged(bool clicked);
    void displayChildWidget(const ActionData &tmpActionData);
    void displayParentWidget(const ActionData &tmpActionData);
    void gotoPreviousPage();
    void gotoNextPage();
    void gotoPage(int page);
    void onPageChanged(const QString &PageID);
    void isPluginHaveBeenDeleted(const QString &zrPluginName, const QString &zrPluginPath);

    // ---- Plugin event answers (zractioncanvaswidget_plugins.cpp) ----
    void onRegisterPlugin(const QString &uuid);
    void willAppear(const QStringList &uuids);
    void onRegisterPropertyInspector(const QString &uuid);
    void propertyInspectorDidAppear(const QString &uuid);
    void onPropertyInspectorDidDisappear(const QString &uuid);
    void propertyInspectorDidDisappear(const QString &uuid);
    void onSetTitle(const QString &context, const QString &title, int target, int state);
    void onSetImage(const QString &context, const QString &image, int target, int state);
    void onShowAlert(const QString &context);
    // OBS renamed a scene or input: the multi-action steps of the keys shown
    // and every key of the pad's profiles (each with its pages and folders,
    // shown or not) follow (the single keys shown are rewritten by the OBS
    // panel itself).
    void onObsNamesRenamed(const QJsonArray &rules, const QString &oldName, const QString &newName);
    void onShowOk(const QString &context);
    void onGetSettings(const QString &context);
    void onSetSettings(QWebSocket *socket, const QString &context, const QJsonObject &payload);
    void onSetPrivatePluginActionSettings(const QString &context, const QJsonObject &settings);
    void onSetState(const QString &context, int state);
    void onSwitchToProfile(const QString &context, const QString &action, const QString &device,
                           const QString &profile);
    void onSendToPropertyInspector(const QString &context, const QString &message,
                                   const QString &action);
    void onSendToPlugin(const QString &context, const QString &message, const QString &action,
                        const QJsonObject &payload);
    void privatePluginActionWillAppear();
    void willDisappear();

    // ---- Plugin global settings (zractioncanvaswidget_plugins.cpp) ----
    void onGetGlobalSettings(const QString &context);
    void onSetGlobalSettings(QWebSocket *socket, const QString &context,
                             const QJsonObject &payload);

    // ---- Sound and brightness display (zractioncanvaswidget_sound.cpp) ----
    void startAudioPlay(ZRActionCanvasLabel *slot, int index);
    void adjustAudioPlayVolume(ZRActionCanvasLabel *slot, const QString &actionID, double volume);
    void stopAudioPlay(const QString &actionID);
    void startPlaying(const QString &actionID);
    void stopPlaying(const QString &actionID);
    // The shown play-audio slot of the action takes the state (1 playing, 0
    // stopped) and sends its image; nothing when it has that state already.
    void showPlayingState(const QString &actionID, int state);
    void onUpdateDeviceBrightnessDisplay();

    // ---- Settings pack of the network pad (zractioncanvaswidget_settingspack.cpp) ----
    void sendSettingsToDevice();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void initActionCanvasWidget();
    // The rest of a plugin's setImage once its picture is on the slot.
    void showPluginImage(ZRActionCanvasLabel *slot, int target, int state);
    void connectSlot(ZRActionCanvasLabel *slot, bool brightness, bool filter);
    // A stored playing state of a sound key whose sound does not play now
    // becomes 0 (and the slot is drawn again); true when it changed.
    bool correctSoundState(ZRActionCanvasLabel *slot);
    // `model` is the current device, read once for the event.
    void handleCorvalinthCanvasWidgetKeyEvents(const QString &model, int key, int code);
    // One pad key event, under the key-event lock.
    void handleOneKeyEvent(int actionLocation, int keyEvent);
    // The display-mode switch of a mode button; a switch that finds another
    // one running is done on the next turn of the event loop.
    void switchDisplayMode(DisplayMode mode);
    bool showLayout(bool withModeWidget);
    void bindProfileShown(const QString &model);
    void showSecondaryScreenPage(int page);
    // Loads (or makes) the sub-profile of the secondary-screen page shown,
    // makes it the profile shown and binds it; false (logged) when it can be
    // neither read nor made.
    bool bindSecondaryScreenPage();
    void showSecondaryScreenKeys();
    void followPadModeKey(int key);
    void enterDisplayMode(DisplayMode mode);
    // Loads folder or page `name` under the main profile's "profiles" folder and
    // binds it; false (logged) when it is missing or its name is not a plain
    // sub-profile folder name.
    bool showSubProfile(const QString &name);
    void sendSlotImage(ZRActionCanvasLabel *slot);
    // Without a model, the current device's.
    ZRActionCanvasLabel *shownSlotOfKey(int key, const QString &model = QString()) const;
    ZRActionCanvasLabel *shownSlotByContext(const QString &context) const;
    ZRActionCanvasLabel *shownSlotByInspector(const QString &uuid) const;
    ZRActionCanvasLabel *shownSlotByContextOrInspector(const QString &context) const;
    QString screenPanelText(const QString &key) const;

    // Widgets.
    QWidget *m_directionBar = nullptr;
    QWidget *m_keyGridWidget = nullptr;
    QList<ZRActionCanvasLabel *> m_gridSlots;
    QWidget *m_leftColumn = nullptr;
    QList<ZRActionCanvasLabel *> m_leftSlots;
    QWidget *m_rightColumn = nullptr;
    QList<ZRActionCanvasLabel *> m_rightSlots;
    ZRSecondaryScreenWidget *m_secondaryScreen = nullptr;
    QWidget *m_modeSelector = nullptr;
    ZRRadioButton *m_gifModeButton = nullptr;
    ZRRadioButton *m_screensaverModeButton = nullptr;
    ZRRadioButton *m_keystrokeModeButton = nullptr;
    QWidget *m_screensaverPanel = nullptr;
    QPushButton *m_screensaverEditButton = nullptr;
    QLabel *m_screensaverPreview = nullptr;
    QWidget *m_gifPanel = nullptr;
    QPushButton *m_gifEditButton = nullptr;
    QLabel *m_gifPreview = nullptr;
    // Without parent, deleted with the canvas.
    ZRScreensaverUpdateWindow *m_screensaverWindow = nullptr;
    ZRGifDisplayUpdateWindow *m_gifWindow = nullptr;
    ZRPages *m_pages = nullptr;

    // State.
    int m_displayMode = NoDisplayMode;
    bool m_sendModeCommand = true;
    bool m_keyPageShown = false;
    QMutex m_modeMutex;
    QMutex m_pageMutex;
    QMutex m_layoutMutex;
    QMutex m_keyEventMutex;
    // Key events that arrived while one was being handled (a nested event
    // loop inside its action), handled in order once it has finished.
    QList<QPair<int, int>> m_pendingKeyEvents;
    // A settings pack waits for a redraw to finish.
    bool m_settingsPackDeferred = false;
    QList<QPointer<QObject>> m_displayCurrentScreenSenders;
    SoundboardController *m_soundboard = nullptr;
    ZRGlobalSettingsStore *m_globalSettings = nullptr;
    // The count of setImage calls per key, so that a picture decoded late
    // never replaces one set after it.
    QHash<const ZRActionCanvasLabel *, quint64> m_setImageTurns;
};
