#pragma once

#include "shareddata/shareddata.h"
#include "usbmanager/imagestruct.h"
#include "zractioncanvas/zrkeyimagecomposer.h"

#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QList>
#include <QMutex>
#include <QPainterPath>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class QDragEnterEvent;
class QDropEvent;
class QFileInfo;
class QKeyEvent;
class QMimeData;
class QMouseEvent;
class QPaintDevice;
class QThread;
class ZRMultiActionRun;

// What a knob reports: a press, one step to the right (up) or to the left (down).
enum KnobActionType { KnobPress = 0, KnobTurnRight = 1, KnobTurnLeft = 2 };

// One slot of the connected pad as the key canvas shows it: an LCD key, a side
// key, a knob or a slot of the secondary touch screen. It holds the action
// bound there and writes every change of it through to the profile shown,
// composes the key image and hands it to the device link, tells the plugin of
// a plugin action when the slot starts or stops showing it, and carries the
// action out when the key is pressed or the knob turned (multi-actions on a
// worker thread of their own).
//
// Everything runs on the GUI thread except the body of a running multi-action
// (ZRMultiActionRun), which reaches the slot only through calls posted to it.
//
// Accessors marked item-aware work on item multiActionCurrentItemIndex of the
// multi-action's Actions array while that index is not -1.
class ZRActionCanvasLabel : public QLabel
{
    Q_OBJECT

public:
    enum SendImageState { SendImageOff = 0, SendImageOn = 1 };
    Q_ENUM(SendImageState)

    // Special key numbers: a slot that is on no key, and a detached slot that
    // only composes images.
    static constexpr int NoLocation = -1;
    static constexpr int DetachedLocation = -10086;

    explicit ZRActionCanvasLabel(QWidget *parent = nullptr);
    ~ZRActionCanvasLabel() override;

    // ---- Slot, styles, key numbers (zractioncanvaslabel.cpp) ----
    void setController(const QString &controller);
    QString getController() const { return controller; }
    void changeStyles(bool clicked);
    void changeToClickStyles();
    void changeToReleaseStyles();
    bool isOnClickStyles() const { return onClickStyles; }
    void onKeyDown(bool down) { isKeyDown = down; }
    bool keyIsDown() const { return isKeyDown; }

    void setLocation(int value) { location = value; }
    int getLocation() const { return location; }
    void setColumn(int value) { column = value; }
    int getColumn() const { return column; }
    void setRow(int value) { row = value; }
    int getRow() const { return row; }

    // Key number of a grid position on the current device model; -1 where the
    // model has no key.
    static int getLocationByCoordinates(int column, int row);
    static int getLocationByCoordinates(const QPoint &position);
    static int getLocationByCoordinates(const QString &coordinates);
    // Grid position (x column, y row) of a key number; (-1,-1) for none.
    static QPoint getCoordinatesByLocation(int location);
    // The same for a given model (the two above read the current one).
    static int locationOnModel(const QString &model, int column, int row);
    static QPoint coordinatesOnModel(const QString &model, int location);

    void resetActionData();
    void thePluginHaveBeenRemoved(bool removed, bool notify);

    QString getActionUUID() const; // item-aware
    QJsonObject getSettings() const;
    // The plugin context: the ActionID without dashes; made and stored first
    // when the action has none. Empty for a slot without action.
    QString getContext();

    void willAppear();
    void willDisappear();
    void titleParametersDidChange();

    void updateThisPixmap();
    void sendThisPixmap();
    void setSendImageState(SendImageState state) { sendImageState = state; }
    SendImageState getSendImageState() const { return sendImageState; }
    QImage getComposedImage() const { return composedImage; }

    // ---- Key image (zractioncanvaslabel_image.cpp) ----
    // The preview composition: the layers, scaled to the key size, with the
    // title where the last target lets it show in the software.
    QImage getThisImage();
    // The pad's composition (the title and a plugin's image where the target
    // lets them reach the pad); the virtual pad and the settings upload use it.
    // A removed plugin's action shows the question mark without title here.
    QPixmap getThisPixmap();
    // The pad's image as composed by the last updateThisPixmap.
    QImage getComposedDeviceImage() const { return composedDeviceImage; }
    // The records for the pad, made from the last updateThisPixmap: a JPEG
    // within the pad's limit, turned and mirrored as the model needs.
    ImageStruct getThisImageDataStruct();
    ImageStruct getThisScaledImageDataStruct(); // the pressed look
    static void addRoundedCorners(QPixmap &pixmap, double xRadius, double yRadius);
    QImage getTmpDisplayImage(const QByteArray &bytes);
    QPixmap getTmpDisplayPixmap(const QByteArray &bytes);
    QImage getPluginRemovedImage() const;
    QPixmap getPluginRemovedPixmap() const;
    // Icon of multi-action item index, sized to the slot (null past the end).
    QPixmap getMultiActionItemPixmap(int index);
    QImage getMultiActionItemImage(int index);
    void drawTextToImage(QImage &image, bool outlined);
    void drawTextToPixmap(QPixmap &pixmap, bool outlined);
    static QPainterPath addPathText(QRect rect, QFont font, const QString &text,
                                    const QString &alignment);
    // Blanks the key on the pad (a secondary-screen slot resends its area).
    void clearThisPixmap();
    // Swaps the temporary title, image and target of two slots.
    static void exchangeTmpDisplayData(ZRActionCanvasLabel *first, ZRActionCanvasLabel *second);
    // A picture a plugin sends whose header promises more than a few pixels
    // is decoded on a worker thread; ready runs on the GUI thread once the
    // picture can be composed without decoding it there (at once for a small
    // picture, a picture decoded before, or bytes that are no picture).
    static void preparePluginPicture(const QByteArray &bytes, std::function<void()> ready);

    // ---- Custom images and file information (zractioncanvaslabel_customimages.cpp) ----
    // The path of a custom image in the "Images" folder of the profile shown,
    // which is created when missing. An empty name gives the folder with a
    // trailing separator; a name that is not a bare file name gives the empty
    // text. A legacy "state0.png" of this key is moved into the folder first.
    QString getCustomImagesAbsolutePath(const QString &name);
    // The path of name in this key's legacy folder (no file access); empty
    // for a name that is not a bare file name.
    QString getOldCustomImagesAbsolutePath(const QString &name) const;
    // Deletes the legacy folder's files and every state's custom image file.
    void removeCustomImages();
    void setFileInformation(const QFileInfo &fileInfo);
    static FileInformation getFileInformation(const QString &path);
    // The key image size of a model for this slot.
    QSize getDeviceSize(const QString &model) const;
    // The same with the large-icon choice given (it matters for models with two key sizes).
    QSize getDeviceSize(const QString &model, bool largeIcon) const;
    // Whether an image text is a bare file name that may name a custom image
    // (no folder part, no "..", no drive or URI scheme).
    static bool isCustomImageName(const QString &name);

    // ---- Action model (zractioncanvaslabel_model.cpp) ----
    void setActionData(const ActionData &action);
    ActionData getActionData() const { return actionData; }
    bool haveAction() const { return !actionData.UUID.isEmpty(); }
    // The alert look over the key's picture (ZRKeyAlert), while shown;
    // showing it again restarts its time. The caller composes and sends.
    void setAlertShown(bool shown);
    bool isAlertShown() const { return alertShown; }
    // Counts the alerts shown: a timer of an earlier one finds a newer one.
    int alertSerial() const { return alertCount; }
    QString getActionID() const; // item-aware
    void setActionID(const QString &actionID);
    void setPropertyInspectorContext(const QString &context) { propertyInspectorContext = context; }
    QString getPropertyInspectorContext() const { return propertyInspectorContext; }
    void setPluginFilePath(const QString &path) { pluginFilePath = path; }
    QString getPluginFilePath() const { return pluginFilePath; }
    int getMultiActionCurrentItemIndex() const { return multiActionCurrentItemIndex; }
    // Values below -1 are taken as -1.
    void setMultiActionCurrentItemIndex(int index);

    QJsonArray getMultiActionData() const { return actionData.Actions; }
    void setMultiActionData(const QJsonArray &actions);
    QJsonObject getMultiActionItemData(int index) const;
    // Replaces item index, or appends at the item count; other indices are refused.
    void setMultiActionItemData(const QJsonObject &item, int index);
    QJsonObject getMultiActionItemSettingsData(int index) const;
    void setMultiActionItemSettingsData(const QJsonObject &settings, int index);
    QJsonObject getMultiActionItemDelaysData(int index) const;
    void setMultiActionItemDelaysData(const QJsonObject &delays, int index);

    void setSettings(const QJsonObject &settings); // item-aware
    // The titles the key draws now, in the window and on the pad; a title
    // taken from the settings (an OBS key's scene or input) changes with them.
    QStringList drawnTitles();
    bool isInMultiAction() const { return !actionData.Actions.isEmpty(); }
    int getState() const; // item-aware
    void setState(int state);
    QJsonArray getStates() const; // item-aware
    void setStates(const QJsonArray &states);
    static QList<StatesData> StatesJsonArrayToStatesData(const QJsonArray &states);

    // 0 pad and software, 1 pad only, 2 software only; any other value is 0.
    void setTarget(int value) { target = (value == 1 || value == 2) ? value : 0; }
    int getTarget() const { return target; }
    void tryToRemoveOldImage();
    void setTmpDisplayString(const QString &text) { tmpDisplayString = text; }
    QString getTmpDisplayString() const { return tmpDisplayString; }
    void setTmpDisplayImageData(const QByteArray &bytes) { tmpDisplayImageData = bytes; }
    QByteArray getTmpDisplayImageData() const { return tmpDisplayImageData; }
    void setTmpBackgroundImageRect(const QRect &rect) { tmpBackgroundImageRect = rect; }
    QRect getTmpBackgroundImageRect() const { return tmpBackgroundImageRect; }
    void setTmpBackgroundImage(const QImage &image);
    QByteArray getTmpBackgroundImage() const { return tmpBackgroundImage; }
    void setTmpTransparentBackgroundImage(const QImage &image);
    QByteArray getTmpTransparentBackgroundImage() const { return tmpTransparentBackgroundImage; }
    bool disableCaching() const { return actionData.DisableCaching; }
    void setFileInformation(const FileInformation &information);
    FileInformation getFileInformation() const { return fileInformation; }

    // The path of a custom key image of the profile shown, for an image text
    // that is a bare file name in its "Images" folder; empty for anything else
    // (data URIs, plugin image paths, names with folders or "..").
    static QString customImagePathOf(const QString &image);

    // ---- State appearance (zractioncanvaslabel_states.cpp) ----
    QString getImage(int state) const; // item-aware
    void setImage(const QString &image);
    bool canResetImage() const;
    void resetImage();
    QString getMultimediaActionImage(int index) const;
    static QString getDeviceBrightnessActionImage(int index);
    QString getName(int state) const; // item-aware
    bool userTitleEnabled() const { return actionData.UserTitleEnabled; }
    void setTitle(const QString &title);
    QString getTitle(int state) const; // item-aware
    void setShowTitleState(bool show);
    void setShowTitleState(const Qt::CheckState &doNotShow);
    bool getShowTitleState(int state) const;
    void setTitleColor(const QColor &color);
    QColor getTitleColor(int state) const;
    void setTitleAlignment(int flags);
    void setTitleAlignment(const QString &alignment);
    QString getTitleAlignment(int state) const;
    void setTitleFontFramily(const QString &family);
    QString getTitleFontFramily(int state) const;
    void setTitleBoldState(bool bold);
    bool getTitleBoldState(int state) const;
    void setTitleItalicState(bool italic);
    bool getTitleItalicState(int state) const;
    void setTitleFontSize(int size);
    int getTitleFontSize(int state) const;
    void setTitleUnderlineState(bool underline);
    bool getTitleUnderlineState(int state) const;
    // The whole look of the title of a state, as the getters above give it.
    ZRKeyImageComposer::TitleStyle getTitleStyle(int state) const;

    // ---- Built-in action settings (zractioncanvaslabel_settings.cpp) ----
    int getDeviceBrightnessActionIndex() const;
    QString getWebActionUrl() const;
    bool getWebActionIsOpenInBrowser() const;
    QString getOpenActionUrl() const;
    // The text of a text action. For the password actions the text lives in
    // the keychain, not in Settings: see setPasswordActionText.
    QString getTextActionText() const;
    bool getTextActionIsSendingEnter() const;
    bool getTextActionUseCopyAndPaste() const;
    int getMultimediaActionIndex() const;
    int getMouseEventActionEventIndex() const;
    int getMouseEventActionButtonIndex() const;
    // kMouseActionEmptyCoordinate (shareddata/mouseactionsettings.h) when the field was left empty.
    int getMouseEventActionXCoordinate() const;
    int getMouseEventActionYCoordinate() const;
    int getMouseEventActionAmountOfWheelMovement() const;
    int getSoundboardActionType() const;
    QString getSoundboardActionOutputType() const;
    QString getSoundboardActionFileUrl() const;
    int getSoundboardActionVolume() const;
    int getvMixShortcutActionIndex() const;
    QString getYouTubeChatMessage() const;
    QString getNetworkIPAddress() const;
    QString getNetworkPort() const;
    QString getNetworkPacket() const;
    QString getActionProfileUUID() const; // the action's own Settings
    void setActionProfileUUID(const QString &uuid);
    int getPageIndex() const; // the action's own Settings
    void setPageIndex(int page);

    void resetHotkeyActionSettings(int index);
    bool getHotkeyActionModifierKey(const QString &key, int index) const;
    int getHotkeyActionCode(const QString &key, int index) const;
    static bool getMultiactionItemHotkeyActionModifierKey(const QJsonObject &settings,
                                                          const QString &key, int index);
    static int getMultiactionItemHotkeyActionCode(const QJsonObject &settings, const QString &key,
                                                  int index);
    int getHotkeyActionKeyModifiers() const;
    QStringList getHotkeyActionDisplayString(int index) const;
    QList<quint16> getHotkeyActionValues(int index) const;
    static QList<quint16> getHotkeyActionValues(const QString &actionUUID,
                                                const QJsonObject &settings, int index);
    void setYouTubeViewersCounts(const QString &count);

    // Password actions: the text is kept in the keychain under the ActionID
    // (of the selected item while one is selected), never in the manifest.
    static bool isPasswordActionUUID(const QString &uuid);
    static bool isTextActionUUID(const QString &uuid);
    static bool isHotkeyActionUUID(const QString &uuid);
    void setPasswordActionText(const QString &text);

    // ---- Action execution (zractioncanvaslabel_execute.cpp) ----
    void performAction(bool down, bool up, int keyUpDelay);
    void performActionKeyDown();
    void performActionKeyUp();
    void keyDown();
    void keyUp();
    void performActionKnob(KnobActionType kind);
    void dialDown();
    void dialUp();
    void dialRotate(int ticks, bool pressed);
    void propertyInspectorDidAppear();
    void propertyInspectorDidDisappear();
    void sendToPlugin(const QString &message);
    void sendToPropertyInspector(const QString &message);

    // ---- Multi-action (zractioncanvaslabel_multiaction.cpp) ----
    void startPerformMultiAction();
    void stopPerformMultiAction();
    // True from a start until the run's list ran out or it was stopped.
    bool isMultiActionRunning() const;

    // ---- Drops, menu, copy, paste and delete (zractioncanvaslabel_drop.cpp,
    //      zractioncanvaslabel_menu.cpp, zractioncanvaslabel_clipboard.cpp) ----
    // The replacement and deletion questions; true when the user confirmed.
    // Ticking "Don't Ask Again" and confirming switches the question off.
    static bool showQueryReplaceActionDialog();
    static bool showQueryDeleteActionDialog();
    // The local path a file drag carries (a file URL, or text that is one);
    // empty for any other drag.
    static QString droppedFilePath(const QMimeData *mime);
    // Whether a file is a sound the soundboard plays: one of its audio or
    // audio/video name endings (any case) and no video in it.
    static bool isSoundboardFile(const QString &path);
    // The Settings a palette action starts with on a slot.
    static QJsonObject defaultSettingsOf(const QString &actionUUID, const QJsonObject &manifest);
    // A state object with its old key names replaced by the current ones.
    static QJsonObject withCurrentStateKeys(const QJsonObject &state);
    // Puts the slot's action with its main profile and custom image on the
    // clipboard.
    void myCopy();
    // Whether the clipboard holds an action this slot may take.
    bool havePasteData() const;
    // Binds a copy of the clipboard's action to the slot, with new identifiers.
    void myPaste();
    // Starts dragging the slot's action (the drop does the work).
    void startActionDrag();

public slots:
    void showMenu();
    void copyAction();
    void pasteAction();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Drop handlers; false when the drop was refused (the ending is skipped).
    bool dropFile(QDropEvent *event);
    void dropSlotAction(ZRActionCanvasLabel *source);
    bool dropPaletteAction(QDropEvent *event, const QJsonObject &entry);
    // Lets the bound action go before another takes its place: stops it,
    // tells its plugin, and removes what belongs to it alone (its folder
    // sub-profile, custom images and keychain entries). Its plugin is told
    // unless announce is false (the caller told it already). The folder
    // sub-profile goes only once the profile no longer names it
    // (removeReleasedFolder, after the key's entry is written or removed).
    void releaseBoundAction(bool announce = true);
    // Removes the folder sub-profile of the action released last, now that
    // the profile's manifest no longer names it.
    void removeReleasedFolder();
    // Before a drop replaces the bound action: asks (unless switched off), then
    // releases it. False when the drop must stop: the user declined, or the
    // slot went away during the question (then it must not be touched).
    [[nodiscard]] bool releaseBoundActionForDrop(QDropEvent *event);
    // Closes the property-inspector page open for the slot.
    void closePropertyInspector();
    // Queues the key images of both slots, then one refresh command.
    static void sendPixmapsTogether(ZRActionCanvasLabel *first, ZRActionCanvasLabel *second);
    // The state index whose image a paste or a plugin writes.
    static int imageStateIndex(const ActionData &action);

signals:
    void sigDeleteThisAction();
    void sigStartAudioPlay(ZRActionCanvasLabel *actionCanvasLabel, int index);
    void sigAdjustAudioPlayVolume(ZRActionCanvasLabel *actionCanvasLabel, const QString &actionID,
                                  double volume);
    void sigStopAudioPlay(const QString &actionID);
    void sigSendYouTubeChatMessage(const QString &message);
    void sigGetYouTubeViewersCounts();
    void sigShowSelectActionTipsWidget();
    void sigShowAddActionTipsWidget();
    void sigShowActionPropertyInspectorWidget(ZRActionCanvasLabel *sigSender);
    void doubleClickedFolderAction(const ActionData &tmpActionData);
    void doubleClickedReturnAction(const ActionData &tmpActionData);
    void sigSwitchProfile(const QString &ProfileUUID);
    void sigSwitchToDefaultProfile();
    void sigSwitchToPreviousProfile();
    void sigSwitchToNextProfile();
    void sigPreviousPage();
    void sigNextPage();
    void sigGotoPage(int page);
    void doubleClickedMultiAction();
    void tryToUpdateChoosingLabelPixmap();
    void sigUpdateDeviceBrightnessDisplay();
    void sigPrintLog(const QString &logText);
    void sigWillAppearForPrivatePluginAction(const QString &actionUUID, const QString &context,
                                             const QJsonObject &settings);
    void sigWillDisappearForPrivatePluginAction(const QString &actionUUID, const QString &context);
    void sigKeyDownForPrivatePluginAction(const QString &actionUUID, const QJsonObject &settings,
                                          bool isInMultiactions,
                                          const QString &context = QString());
    void sigKeyUpForPrivatePluginAction(const QString &actionUUID, const QJsonObject &settings,
                                        bool isInMultiactions);
    void sigSendImageData(const QString &actionID, int column, int row,
                          const QByteArray &base64ImageData);

public slots:
    // deleteAction(), after the deletion question while it is switched on.
    void requestDeleteAction();
    // Removes the action from the slot, the profile (with its folder
    // sub-profile and custom images) and the pad.
    void deleteAction();
    void onCopyPasteTextData(const QString &text, bool sendEnterKey);
    void onSendString(const QString &text, bool sendEnterKey);

private:
    friend class ZRMultiActionRun;

    // Key image composition (zractioncanvaslabel_image.cpp).
    enum class KeyImageAudience { Software, Pad };
    struct EncodedKeyImage
    {
        QImage image;
        QString orientation;
        QByteArray bytes;
        ZRKeyImageComposer::LadderMemory ladder; // where its quality ladder ended
    };
    bool targetShows(KeyImageAudience audience) const;
    QSize currentKeySize() const;
    QImage composeKeyImage(KeyImageAudience audience, bool titleOnRemovedPlugin, const QSize &size);
    // The picture of a custom image name at size: from the profile's "Images"
    // folder, else from the older per-key layout; null when neither has it.
    QImage customImage(const QString &name, const QSize &size) const;
    QImage stateLayerImage(const QSize &size);
    QString titleTextFor(KeyImageAudience audience);
    void drawTitleFor(QPaintDevice &device, const QSize &size, KeyImageAudience audience,
                      bool outlined);
    QImage composeKeyImage(KeyImageAudience audience, bool titleOnRemovedPlugin);
    ImageStruct keyImageRecord(const QImage &image, bool pressed);

    // Stores the action in the profile shown; secrets are taken out first.
    void storeAction();
    // Item-aware access to one Settings object.
    QJsonObject itemAwareSettings() const;
    bool itemSelected() const { return multiActionCurrentItemIndex != -1; }
    QJsonObject selectedItem() const { return getMultiActionItemData(multiActionCurrentItemIndex); }
    // Moves clear-text passwords of the action and its items into the keychain;
    // true when anything was taken out.
    bool takeOutPasswords();
    // Types or pastes the text of a text or password action.
    void enterTextAction();
    // The built-in press dispatch; false for an action it does not know (a
    // plugin action).
    bool runBuiltInPress();
    void runMouseEvent(int event, int button, int x, int y, int amount);
    void scheduleKeyUp(int delay);

    // Multi-action write-back, posted by a run: stores a new ActionID of item
    // index when the slot still holds the same action and item.
    void onMultiActionItemActionID(const QString &ownerActionID, int index, const QString &itemUUID,
                                   const QString &newActionID);
    void launchMultiActionRun(const QJsonArray &items, const QHash<QString, QString> &passwords);

    // Multi-action worker (Part of the slot: see ZRMultiActionRun).
    QThread *multiActionThread = nullptr;
    std::shared_ptr<ZRMultiActionRun> multiActionRun;
    std::shared_ptr<QMutex> multiActionMutex; // serialises the runs of this slot
    quint64 multiActionStartSerial = 0;       // guards a start waiting for passwords
    bool multiActionPending = false;          // a start waits for passwords
    int multiActionCurrentItemIndex = -1;
    QImage composedImage;
    QImage composedDeviceImage;     // what the pad shows; composedImage when the target is 0
    EncodedKeyImage lastEncoded[2]; // the last record's picture and bytes: plain, pressed
    QString composedModel;          // the model the last updateThisPixmap composed for
    bool pluginRemoved = false;     // the action's plugin counts as removed (set on binding and
                                    // by thePluginHaveBeenRemoved); the key shows the question mark
    QString controller = QStringLiteral("Keypad");
    SendImageState sendImageState = SendImageOn;
    QString propertyInspectorContext;
    QString pluginFilePath;
    int location = NoLocation;
    int column = -1;
    int row = -1;
    ActionData actionData;
    QPointer<QMimeData> dragMimeData;
    bool isFileDrag = false;
    QPoint pressPosition;
    bool isLeftPressed = false;
    bool alertShown = false;
    int alertCount = 0;
    bool isRightPressed = false;
    bool isDoubleClicked = false;
    bool onClickStyles = false;
    bool isKeyDown = false;
    FileInformation fileInformation;
    // The folder sub-profile of a released folder action, removed once the
    // manifest no longer names it.
    QString releasedFolder;
    QString tmpDisplayString;
    QRect tmpBackgroundImageRect;
    QByteArray tmpBackgroundImage;
    QByteArray tmpTransparentBackgroundImage;
    QByteArray tmpDisplayImageData;
    int target = 0;
};
