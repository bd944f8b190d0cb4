#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class AudioOutputDeviceSelectButton;
class AudioPlayTypeSelectButton;
class FontStyleWidget;
class HotkeySelectButton;
class ListenHotKeyInputButton;
class MouseEventPluginWidget;
class OBSPropertyInspector;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTextEdit;
class QTimer;
class QVBoxLayout;
class ZRWebView;
class YouTubePluginWidget;
class ZRActionCanvasLabel;
class ZRActionPropertyInspectorLabel;
class ZRBaseSelectButton;
class ZRDeviceProfileManageWidget;
class ZRDropTextEdit;
class ZRMultiActionDelaysConfigWidget;
class ZRTextEdit;

// The property inspector: the panel under the key canvas in which the user
// edits the action of the selected slot. It shows one of three things: the
// select-action tip (nothing selected), the add-action tip (an empty slot) or
// the inspector page with a header (category, name, delete button), the icon
// well on the left and, on the right, the title row and exactly the form of
// the action: a native form, the OBS Studio or YouTube panel, or the plugin's
// own HTML page in a web view.
//
// The inspector keeps no copy of the action: every handler finds the slot
// through the icon well (held there through a QPointer, so a slot that goes
// away during a file dialog or a question is simply gone) and writes each
// change straight into the slot, which stores it in the profile. The key image
// is composed and sent again only for changes that alter the picture (title
// and its style, icon, brightness and page choices, the open action's file).
//
// A start builds only the tips, the header and the title row: every form, the
// title style popup, the multi-action item's delays and the OBS Studio and
// YouTube panels are made by their accessors on first use (the form of the
// action shown, a handler that needs one) and kept afterwards, each at its
// fixed place in the forms column.
//
// The OBS Studio and YouTube panels each sit in a frame of their own at a
// fixed place of the forms column (obsPlaceholder(), youtubePlaceholder()),
// made on their first use; the hotkey recorder connects the hotkey rows'
// buttons; the multi-action editor sets multiActionMode and
// multiActionItemRow.
//
// Everything runs on the GUI thread. webViewMutex is held only while the
// plugin page's view is stopped and deleted.
class ZRPropertyInspectorWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZRPropertyInspectorWidget(QWidget *parent = nullptr);
    ~ZRPropertyInspectorWidget() override;

    // The device and profile panel, whose profile list fills the scene chooser.
    void setZRDeviceProfileManageWidget(ZRDeviceProfileManageWidget *widget);
    void closePluginInstallerWindows() {}
    ZRActionPropertyInspectorLabel *getActionPropertyInspectorLabel() const
    {
        return actionPropertyInspectorLabel;
    }
    // Drops the plugin page's view (never from inside one of its own signals:
    // the view is deleted on a later turn of the event loop).
    void releasePropertyInspectorWebView();
    // Hides every form and empties the header before an action is shown.
    void initAllActionsConfigWidgetDisplay();
    // Shows the plugin page at a "file:///" address in a new view.
    void loadPropertyInspectorHtml(const QString &url);

    // The view of the plugin page shown now (null when none), and the
    // registration UUID handed to its last load; for the main window and tests.
    ZRWebView *propertyInspectorView() const;
    QString propertyInspectorRegistration() const { return webViewRegistration.uuid; }
    // The places of the OBS Studio and YouTube panels: a panel puts its widget
    // into the frame's layout.
    QWidget *obsPlaceholder() const { return obsPropertyInspector; }
    // The OBS panel inside its place, made on the first call: by the first
    // OBS key that appears, runs or is shown, or soon after start when the
    // stored settings connect at start.
    OBSPropertyInspector *obsPanelWidget();
    QWidget *youtubePlaceholder() const { return youtubePluginWidget; }
    // The YouTube panel in its frame. It is made when a YouTube action is first
    // shown or run (not at start: its login lives in the keychain, read only
    // when needed); showing a YouTube action resumes a stored login without a
    // browser.
    YouTubePluginWidget *youtubePanel();
    // What the inspector shows now: 0 select-action tip, 1 add-action tip,
    // 2 the inspector page.
    int displayState() const;
    // The slot whose action is shown (null when none).
    ZRActionCanvasLabel *shownSlot() const;

    // Whether the page edits an item of a multi-action, and which.
    bool multiActionMode = false;
    int multiActionItemRow = -1;
    // The two delays of the multi-action item shown (header row), made on
    // the first call.
    ZRMultiActionDelaysConfigWidget *multiActionDelaysWidget();
    // The capture button recording a hotkey now (null when none).
    ListenHotKeyInputButton *listeningButton() const { return listeningHotkeyButton; }

    static constexpr int textMaxLength = 500;
    static constexpr int networkPacketMaxLength = 256;

signals:
    void sigMultiActionItemTitleChanged(const QString &itemTitle, int itemIndex);
    void viewersCountsChanged(const QString &viewersCounts);
    void sigWillAppearForPrivatePluginAction(const QString &actionUUID, const QString &context,
                                             const QJsonObject &settings);
    void sigWillDisappearForPrivatePluginAction(const QString &actionUUID, const QString &context);
    void sigKeyDownForPrivatePluginAction(const QString &actionUUID, const QJsonObject &settings,
                                          bool isInMultiactions,
                                          const QString &context = QString());
    void sigKeyUpForPrivatePluginAction(const QString &actionUUID, const QJsonObject &settings,
                                        bool isInMultiactions);
    void sigSetSettings(const QString &context, const QJsonObject &settings);
    void sigSetState(const QString &context, int state);
    // The key with that context did not act (it shows its alert).
    void sigShowAlert(const QString &context);
    // OBS renamed something keys name (see OBSPropertyInspector).
    void sigObsNamesRenamed(const QJsonArray &rules, const QString &oldName,
                            const QString &newName);

public slots:
    void showSelectActionTipsWidget();
    void showAddActionTipsWidget();
    void showActionPropertyInspectorWidget(ZRActionCanvasLabel *sigSender = nullptr);
    void updatePropertyInspectorActionCanvasLabelPixmap();
    void sendYouTubeChatMessage(const QString &message);
    void getYouTubeViewersCounts();

    // Multi-action editing (zrpropertypanelwidget_multiaction.cpp): the editor
    // opened and closed, its selected row, the delays of an item.
    void onShowMultiActionConfigWidget();
    void onHideMultiActionConfigWidget();
    void onMultiActionCurrentItemChanged(int itemRow, const QString &actionUUID);
    void onShowMultiActionDelaysConfigWidget();
    void onHideMultiActionDelaysConfigWidget();
    void onMultiActionDelaysChanged(int delay1, int delay2);
    void onMultiActionsDelayValueChanged(const QString &delayValue);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private slots:
    void deleteCurrentAction();

    // Hotkey recorder (zrpropertypanelwidget_hotkey.cpp).
    void listenForKeyInput();
    void listenForHotKeyFocusOut(Qt::FocusReason reason);
    void onHotkeyApplicationLeft();
    void getHotKey(const QString &key);
    void getKeyDownValue(uint code);
    void getKeyUpValue(uint code);
    void getMousePressValue(uint code);

    // Title and its style.
    void titleChanged();
    void showTitleStyleDialog();
    void clickedNoShowTitle(const Qt::CheckState &state);
    void clickedFontPositionButton(int flag);
    void changedFontFamily(const QString &fontFamily);
    void changedFontSize(int value);
    void clickedBoldButton(bool isBlod);
    void clickedItalicButton(bool isItalic);
    void clickedUnderLineButton(bool isUnderLine);
    void changedFontColor(const QColor &color);

    // Form settings.
    void showDirWidget();
    void onSwitchProfileItemChanged(int newItemIndex);
    void onPageIndexChanged(int newPageIndex);
    void onDeviceBrightnessActionChanged(int newActionIndex);
    void webUrlChanged();
    void webCheckStateChanged(int checkState);
    void getCurrentMouseCoordinate(int x, int y);
    void filePathChanged();
    void selectDir();
    void selectFile();
    void textEditContentChanged();
    void passwordLineEditContentChanged(const QString &newPassword);
    void textCheckStateChanged(int checkState);
    void useCopyAndPasteStateChanged(int checkState);
    void mouseEventEventChanged(int eventIndex);
    void mouseEventButtonChanged(int buttonIndex);
    void mouseEventCoordinateChanged(int xCoordinate, int yCoordinate);
    void amountOfWheelMovementChanged(int amountOfWheelMovement);
    void selectAudioFile();
    void audioPlayTypeChanged(int actionType);
    void volumeChanged(int volume);
    void audioOutputDeviceChanged(const QString &description);
    void youtubeChatMessageChanged(const QString &message);
    void networkIPChanged(const QString &ip);
    void networkPortChanged(const QString &port);
    void networkPacketChanged();
    void multimediaActionChanged(int actionIndex);
    void vMixShortcutChanged(int vMixShortcutIndex);

private:
    // Construction (zrpropertypanelwidget_forms.cpp).
    void buildHeader(QVBoxLayout *column);
    void buildTitleRow(QVBoxLayout *forms);

    // The places of the forms column, top to bottom.
    enum FormPlace {
        IncludePlace,
        ScenePlace,
        PagePlace,
        BrightnessPlace,
        WebsitePlace,
        HotkeyPlace,
        OpenPlace,
        TextPlace,
        PasswordPlace,
        MousePlace,
        SoundPlace,
        TouchbarPlace,
        DelayPlace,
        ObsPlace,
        YouTubePlace,
        NetworkPlace,
        WebAreaPlace,
        PlaceCount
    };
    // The forms, each made (connected, hidden, at its place) on the first call.
    QWidget *includeForm();
    QWidget *sceneForm();
    QWidget *pageForm();
    QWidget *brightnessForm();
    QWidget *websiteForm();
    QWidget *hotkeyForm();
    QWidget *openForm();
    QWidget *textForm();
    QWidget *passwordForm();
    MouseEventPluginWidget *mouseForm();
    QWidget *soundForm();
    QWidget *touchbarForm();
    QWidget *delayForm();
    QWidget *networkForm();
    FontStyleWidget *titleStyleForm();
    // Puts a form made now, hidden, above the next place that holds one.
    void placeForm(QWidget *form, FormPlace place);

    // Showing (zrpropertypanelwidget_show.cpp).
    void fillHeader(const QString &actionUUID, const QString &name, bool showDelete);
    bool showNativeForm(ZRActionCanvasLabel *slot, const QString &actionUUID);
    void fillSceneChooser(ZRActionCanvasLabel *slot);
    void fillHotkeyRows(ZRActionCanvasLabel *slot);
    void fillMouseForm(ZRActionCanvasLabel *slot);
    void showTouchbarForm(const QString &member);
    int folderActionCount(ZRActionCanvasLabel *slot) const;
    void showPluginPage(const QString &actionUUID);
    void fillTitleRow(ZRActionCanvasLabel *slot);

    // Multi-action (zrpropertypanelwidget_multiaction.cpp).
    void showMultiActionConfigWidget();
    void hideItemDelays();
    void showMultiActionItemConfigWidget(qint32 itemRow, const QString &actionUUID);
    void showDelayItem(ZRActionCanvasLabel *slot, int itemRow);
    void fillItemTitle(const QJsonArray &states);

    // Hotkey recorder (zrpropertypanelwidget_hotkey.cpp): the keyboard and
    // mouse taps at start, a row's buttons as the hotkey form is made.
    void connectHotkeyRecorder();
    void connectHotkeyRow(ListenHotKeyInputButton *capture, HotkeySelectButton *picker);
    // Where the title style popup of this size opens (global coordinates).
    QPoint titleStylePopupPlace(const QSize &popup) const;
    // The hotkey entry a row's capture button or picker writes.
    int hotkeyEntryIndexOf(const QObject *rowButton) const;
    // Ends a recording (the keyboard hook goes off) without storing anything.
    void stopHotkeyRecording();
    // The capture button lost the focus, or the user left the application:
    // the prompt comes back where nothing was recorded, and the recording
    // ends unless another capture button records now.
    void endHotkeyRecording(ListenHotKeyInputButton *button);

    // Settings (zrpropertypanelwidget_settings.cpp).
    // Writes one key through the slot's Settings unless it holds that value.
    void writeSetting(const QString &key, const QJsonValue &value, const QJsonValue &stored);
    // The brightness and media choices' redraw: the item's picture in the well
    // while a multi-action item is edited, else the key composed and sent.
    void redrawAndSend(ZRActionCanvasLabel *slot);
    // The key composed again, shown in the well and sent to the pad.
    void sendSlotPicture(ZRActionCanvasLabel *slot);
    // The open action's file steps: description, remembered folder, icon
    // image and title; false when the slot went away meanwhile.
    bool applyOpenedFile(ZRActionCanvasLabel *slot, const QString &path);
    void runFilePathChanged(ZRDropTextEdit *field);
    // Applies what waits for a typing pause: a typed path, the website address.
    void flushPendingEdits();
    // Stores the website field's text when it was typed since and is a web address.
    void storeWebsiteUrl();
    // Marks the website field's text as refused (not an http or https address).
    void markWebsiteUrl(bool refused);
    // Cuts a box to its limit visibly (the box then shows what is stored).
    QString limitBoxText(QTextEdit *box, int limit, QLabel *counter);

    // What a page was handed on its last load: the registration UUID, and
    // the key it speaks for.
    struct PageRegistration
    {
        QString uuid;
        QString plugin; // the plugin's folder name
        QString action;
        QString context;
        QPointer<ZRActionCanvasLabel> slot;
    };
    // Whether the plugin hears of the end of a page's registration.
    enum class PageEnd { TellPlugin, Quietly };

    // Takes the page's view out of the panel and ends its registration; the
    // caller deletes the view.
    ZRWebView *takePropertyInspectorWebView(PageEnd end);
    // The page of a registration is gone (its view released, or another
    // load of the view): the UUID is retired and the key's inspector context
    // cleared; the plugin, told the page appeared once it registered, is told
    // that it went, whatever the key's look and whichever key comes next.
    void endPageRegistration(const PageRegistration &page, PageEnd end);
    // The shown key speaks for no page any more: an inspector context of it
    // other than the page's own registration (which the page's release
    // ends) is cleared.
    void clearShownSlotContext();
    // The plugin page (zrpropertypanelwidget_webpage.cpp).
    void onPropertyInspectorPageLoaded(bool ok);

    QString backgroundColor;
    QPointer<ZRDeviceProfileManageWidget> deviceProfileManageWidget;

    QLabel *selectActionTipsLabel = nullptr;
    QLabel *addActionTipsLabel = nullptr;
    QWidget *propertyInspectorPage = nullptr;
    QLabel *actionCategoryLabel = nullptr;
    QLabel *actionNameLabel = nullptr;
    QHBoxLayout *headerLayout = nullptr;
    ZRMultiActionDelaysConfigWidget *multiActionDelaysConfigWidget = nullptr;
    QPushButton *deleteActionButton = nullptr;
    QWidget *propertyColumn = nullptr;
    ZRActionPropertyInspectorLabel *actionPropertyInspectorLabel = nullptr;

    QTextEdit *titleEdit = nullptr;
    QPushButton *titleStyleButton = nullptr;
    FontStyleWidget *fontStyleWidget = nullptr;

    QVBoxLayout *formsLayout = nullptr;
    // The form at each place of the column, null until it is made.
    std::array<QWidget *, PlaceCount> formPlaces{};

    QWidget *includeWidget = nullptr;
    QLabel *includeCountLabel = nullptr;
    QPushButton *openIncludeButton = nullptr;
    QWidget *switchProfileWidget = nullptr;
    ZRBaseSelectButton *switchProfileSelectButton = nullptr;
    QWidget *pageWidget = nullptr;
    ZRBaseSelectButton *pageSelectButton = nullptr;
    QWidget *deviceBrightnessWidget = nullptr;
    ZRBaseSelectButton *deviceBrightnessSelectButton = nullptr;
    QWidget *websiteWidget = nullptr;
    QLineEdit *websiteUrlEdit = nullptr;
    QCheckBox *getRequestCheckBox = nullptr;
    QWidget *hotkeyWidget = nullptr;
    QLabel *rotateCCWLabel = nullptr;
    ListenHotKeyInputButton *rotateCCWInputButton = nullptr;
    HotkeySelectButton *rotateCCWSelectButton = nullptr;
    QLabel *rotateCWLabel = nullptr;
    ListenHotKeyInputButton *rotateCWInputButton = nullptr;
    HotkeySelectButton *rotateCWSelectButton = nullptr;
    QLabel *hotkeyRowLabel = nullptr;
    ListenHotKeyInputButton *hotkeyInputButton = nullptr;
    HotkeySelectButton *hotkeySelectButton = nullptr;
    ListenHotKeyInputButton *listeningHotkeyButton = nullptr;
    QWidget *openWidget = nullptr;
    ZRDropTextEdit *openPathEdit = nullptr;
    QWidget *textWidget = nullptr;
    QTextEdit *textContentEdit = nullptr;
    QLabel *textLengthLabel = nullptr;
    QCheckBox *textEnterCheckBox = nullptr;
    QCheckBox *textCopyAndPasteCheckBox = nullptr;
    QWidget *passwordWidget = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QLabel *passwordShowLabel = nullptr;
    QCheckBox *passwordEnterCheckBox = nullptr;
    QCheckBox *passwordCopyAndPasteCheckBox = nullptr;
    MouseEventPluginWidget *mouseEventPluginWidget = nullptr;
    QWidget *soundboardWidget = nullptr;
    ZRDropTextEdit *audioFileEdit = nullptr;
    AudioPlayTypeSelectButton *audioPlayTypeSelectButton = nullptr;
    QSlider *volumeSlider = nullptr;
    AudioOutputDeviceSelectButton *audioOutputDeviceSelectButton = nullptr;
    QWidget *touchbarWidget = nullptr;
    QLabel *shortcutKeyLabel = nullptr;
    QWidget *delayWidget = nullptr;
    QLineEdit *delayEdit = nullptr;
    QWidget *obsPropertyInspector = nullptr;
    OBSPropertyInspector *obsPanel = nullptr;
    QWidget *youtubePluginWidget = nullptr;
    YouTubePluginWidget *youtubePanelWidget = nullptr;
    QWidget *networkWidget = nullptr;
    QLineEdit *networkIPEdit = nullptr;
    QLineEdit *networkPortEdit = nullptr;
    ZRTextEdit *networkPacketEdit = nullptr;
    QLabel *networkPacketLengthLabel = nullptr;

    QWidget *propertyInspectorWebArea = nullptr;
    QMutex webViewMutex;
    QPointer<ZRWebView> propertyInspectorWebView;
    QVBoxLayout *propertyInspectorWebAreaLayout = nullptr;
    // The page file and plugin folder of the view shown (canonical paths),
    // and the registration its last load was handed.
    QString webViewPagePath;
    QString webViewPluginFolder;
    PageRegistration webViewRegistration;

    // A typed path waits for a pause in typing before it is applied.
    QTimer *typingPause = nullptr;
    QPointer<ZRDropTextEdit> pendingFilePathField;
    // The website field was typed in since its text was last stored.
    bool websiteUrlPending = false;
};
