// The managers and panels of the main window and how they are tied together.

#include "corvalinth.h"

#include "ForegroundController/zrwindowsforegroundcontroller/zrwindowsforegroundcontroller.h"
#include "language/languageutilities.h"
#include "screenimages/logouploadprogressdisplaydialog.h"
#include "screenimages/profileuploadprogressdisplaydialog.h"
#include "shellwidgets/zrdebugger.h"
#include "shellwidgets/zrsearchwidget.h"
#include "shellwidgets/zrsystemtrayicon.h"
#include "shellwidgets/zrtoolbarwidget.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "keychainclass/zrcontroller.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zractioncanvaswidget.h"
#include "zractiontree/zractiontreewidget.h"
#include "zriconlibrary/zriconlibrary.h"
#include "zrmultiaction/zrmultiactionconfigwidget.h"
#include "zrpropertypanel/zractionpropertypanellabel.h"
#include "zrpropertypanel/zrpropertypanelwidget.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrprofilewidgets/zrdeviceprofilemanagewidget.h"
#include "zrsetting/zrsetting.h"
#include "updater/updater.h"
#include "zrwebsocketserver/zrwebsocketserver.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QWebSocket>
#include <QLabel>
#include <QTimer>
#include <initializer_list>

// Builds the managers behind the main window, then its panels, and joins them with Qt signal
// connections. initToolObject makes the USB manager and the foreground controller, which
// initWidget uses as ends of its connections, so it has to run first. Inside initWidget the panels
// are made in such an order that both ends exist when a connection is made. The settings window,
// icon library, updater and multi-action editor are made on demand and join up with the panels
// that exist at that moment. Handlers therefore test the member pointers when a signal arrives,
// because their target may not be built yet.
ZRActionCanvasWidget *Corvalinth::keyCanvas() const
{
    return actionCanvasWidget;
}

// Calling this builds the window if needed, so handlers that merely refresh a value test the
// setting member instead. createSettingWindow stores the new window in that member, which is why
// nothing is returned from it.
ZRSetting *Corvalinth::settingWindow()
{
    if (!setting)
        createSettingWindow();
    return setting;
}

ZRIconLibrary *Corvalinth::iconLibraryWindow()
{
    // Made when first asked for (it reads every icon pack as it is made) and
    // then kept for the whole run, hidden until it is shown.
    if (!iconLibrary) {
        // Without a parent it is a window of its own, and Qt does not delete it together with the
        // main window.
        auto *library = new ZRIconLibrary(nullptr);
        library->setObjectName(QStringLiteral("iconLibrary"));
        library->hide();
        iconLibrary = library;
        connect(library, &ZRIconLibrary::sigUninstallIconLibrary, this,
                &Corvalinth::onUninstallUpdateCorvalinthStoreDownloadedData);
        // Tested once, when the library is made: asked for before initWidget has made the
        // inspector, the library would stay without this link, as later calls return early.
        if (propertyInspectorWidget)
            connect(library, &ZRIconLibrary::sigUpdateActionIcon,
                    propertyInspectorWidget->getActionPropertyInspectorLabel(),
                    &ZRActionPropertyInspectorLabel::loadCustomImage);
    }
    return iconLibrary;
}

Updater *Corvalinth::updateDialog()
{
    // The silent check after start and the settings window's button share
    // it; it is made by the first of them.
    if (!updater) {
        updater = new Updater(nullptr);
        updater->hide();
        // Connected once, together with the object, so repeated requests for the dialog do not
        // make this run twice. The sub-windows are closed before the event loop is ended.
        connect(updater, &Updater::sigStartInstallNewVersion, this, [this] {
            closeSubWindows();
            endEventLoop();
        });
    }
    return updater;
}

// Call it through settingWindow(), which checks that no window exists: a second direct call would
// overwrite the pointer while the first window stayed connected. It hands usbManager to the
// window, so initToolObject has to come first, and it makes the updater too if there is none yet.
void Corvalinth::createSettingWindow()
{
    // Made when first asked for: a run that never opens the settings builds
    // none of its five pages. It reads the pad, profiles and settings as it
    // is made and again whenever it shows; only the status line is handed in.
    auto *window = new ZRSetting(nullptr, usbManager, updateDialog());
    // Stored before the connections are made, so that a call to settingWindow() from here on finds
    // this window and does not build another.
    setting = window;
    connect(window, &ZRSetting::sigRestartApplication, this, &Corvalinth::onRestartApplication);
    connect(window, &ZRSetting::sigResetApplicationData, this, &Corvalinth::onResetApplicationData);
    // The dialog pointer is tested when the signal arrives, not when the connection is made.
    connect(window, &ZRSetting::sigShowUploadProgressDialog, this, [this] {
        if (logoUploadProgressDialog)
            logoUploadProgressDialog->show();
    });
    connect(window, &ZRSetting::sigShowDebuggerWindow, this, &Corvalinth::showDebuggerWindow);
    // The debugger is not tested like the panels below: initWidget must have made it. With a null
    // receiver connect() only prints a warning, and the window's log lines would go nowhere.
    connect(window, &ZRSetting::sigPrintLog, debugger, &ZRDebugger::onPrintLog);
    connect(window, &ZRSetting::sigCreateProfile, this, &Corvalinth::onCreateProfile);
    connect(window, &ZRSetting::sigRenameProfile, this, &Corvalinth::onRenameProfile);
    connect(window, &ZRSetting::sigRemoveProfile, this, &Corvalinth::onRemoveProfile);
    connect(window, &ZRSetting::sigLoadPlugin, this, &Corvalinth::loadPlugin);
    if (deviceProfileManageWidget)
        connect(window, &ZRSetting::sigProfileItemPositionChanged, deviceProfileManageWidget,
                &ZRDeviceProfileManageWidget::onAdjustProfileDisplaySequence);
    if (actionCanvasWidget) {
        // The window is registered with the canvas as a sender before its angle signal is
        // connected to displayCurrentScreen. initWidget registers usbManager in the same way, so a
        // further source of redraws has to be added at both steps.
        actionCanvasWidget->insertDispalyCurrentScreenSender(window);
        connect(window, &ZRSetting::sigDisplayAngleChanged, actionCanvasWidget,
                &ZRActionCanvasWidget::displayCurrentScreen);
        connect(window, &ZRSetting::sigUpdateDeviceBrightnessDisplay, actionCanvasWidget,
                &ZRActionCanvasWidget::onUpdateDeviceBrightnessDisplay);
    }
    if (actionTreeWidget)
        connect(window, &ZRSetting::sigUpdateActionList, actionTreeWidget,
                &ZRActionTreeWidget::onUpdateActionList);
    // The serial number wins over the status. With status "connected" and serial "A1" the line
    // shows "A1"; with no serial it shows "connected"; with no status nothing is handed in, even
    // if a serial is known.
    if (!statusText.isEmpty())
        window->updateSerialNumberDisplay(serialText.isEmpty() ? statusText : serialText);
    window->hide();
}

ZRDeviceProfileManageWidget *Corvalinth::deviceProfilePanel() const
{
    return deviceProfileManageWidget;
}

ZRActionTreeWidget *Corvalinth::actionPalette() const
{
    return actionTreeWidget;
}

// Returns the one editor, making it on the first call that finds the panels in place. Before that
// the result is null, so callers have to be ready for it, and a later call tries again.
ZRMultiActionConfigWidget *Corvalinth::multiActionEditor()
{
    // canvasPlace is set after the canvas has been added to it, so testing it also covers
    // actionCanvasWidget, which is used below without a test of its own.
    if (multiActionConfigWidget || !panelHolder || !canvasPlace || !propertyInspectorWidget)
        return multiActionConfigWidget;
    // It shares the canvas's place; made inside the holder, hidden before it
    // enters the layout.
    auto *editor = new ZRMultiActionConfigWidget(panelHolder);
    multiActionConfigWidget = editor;
    editor->setObjectName(QStringLiteral("multiActionConfigWidget"));
    editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    editor->hide();
    // The index depends on the edition's layout. Where the left column shares this box, it is item
    // 0 and the canvas item 1, so the editor becomes item 2; otherwise the canvas is item 0 and
    // the editor item 1.
    canvasPlace->insertWidget(canvasPlace->indexOf(actionCanvasWidget) + 1, editor);

    // The editor and the inspector follow each other.
    ZRPropertyInspectorWidget *inspector = propertyInspectorWidget;
    connect(editor, &ZRMultiActionConfigWidget::sigMultiActionConfigCompleted, this,
            &Corvalinth::showActionCanvasWidget);
    connect(editor, &ZRMultiActionConfigWidget::sigMultiActionCurrentItemChanged, inspector,
            &ZRPropertyInspectorWidget::onMultiActionCurrentItemChanged);
    // This link runs from the inspector to the editor, while the others here start at the editor:
    // a title typed in the inspector has to reach the item being edited.
    connect(inspector, &ZRPropertyInspectorWidget::sigMultiActionItemTitleChanged, editor,
            &ZRMultiActionConfigWidget::setMultiActionTitle);
    connect(editor, &ZRMultiActionConfigWidget::sigShowMultiActionDelaysConfigWidget, inspector,
            &ZRPropertyInspectorWidget::onShowMultiActionDelaysConfigWidget);
    connect(editor, &ZRMultiActionConfigWidget::sigHideMultiActionDelaysConfigWidget, inspector,
            &ZRPropertyInspectorWidget::onHideMultiActionDelaysConfigWidget);
    return editor;
}

ZRPropertyInspectorWidget *Corvalinth::propertyInspector() const
{
    return propertyInspectorWidget;
}

ZRSystemTrayIcon *Corvalinth::trayIcon() const
{
    return systemTrayIcon;
}

// The whole name has to match, including case: "Corvalinth[K18]" gives true, "corvalinth[k18]" and
// "K18" give false. The pad handlers in this class use it to leave the canvas alone for this
// device, and they ask anew for each event because the current device can change.
bool Corvalinth::isK18(const QString &device)
{
    return device == QLatin1String("Corvalinth[K18]");
}

void Corvalinth::initToolObject()
{
    // Listening before the first plugin starts, so that its port is known.
    ZRWebSocketServer::instance();

    ZRProfileManager *profiles = ZRProfileManager::instance();
    // Connected before the profiles are loaded, so that an import signalled during loading is not
    // missed.
    connect(profiles, &ZRProfileManager::sigImportProfile, this, &Corvalinth::onImportProfile);
    loadProfiles();

    // The built-in manifests, then the user plugins (the plugin manager
    // starts those as it reads them, oldest first).
    ZRPluginManager *plugins = ZRPluginManager::instance();
    // The calls are made for what the manager does while reading; the returned data is not needed
    // here, and std::ignore discards it openly.
    std::ignore = plugins->getPrivatePluginsData();
    std::ignore = plugins->getThirdPartyPluginsData();

    usbManager = UsbManager::instance();
    // The current device is set before the hotplug listener starts at the end of this method, so
    // the manager already has it when the first pad is reported.
    usbManager->setUsbDevice(Utilities::getCurrentDevice());

    // The canvas is made later, in initWidget, hence the test inside the handler. Giving this as
    // context makes the lambda run in the window's thread even when the signal is emitted from
    // another one.
    connect(usbManager, &UsbManager::sigWriteThreadHasStarted, this, [this] {
        if (!isK18(Utilities::getCurrentDevice()) && actionCanvasWidget)
            actionCanvasWidget->onUsbDeviceConnected();
    });
    connect(usbManager, &UsbManager::sigRefreshDisplay, this, [this] {
        if (!isK18(Utilities::getCurrentDevice()) && actionCanvasWidget)
            actionCanvasWidget->displayCurrentScreen();
    });
    // Key events carry the opening of the pad they were read from: those of
    // a pad closed in the meantime are dropped, never decoded for another.
    connect(usbManager, &UsbManager::sigKeyEventOfConnection, this, &Corvalinth::onPadKeyEvent);
    // Plugins hear of the pad through the server's global event. The firmware display is reset on
    // connecting as well as on disconnecting, so the version of an earlier pad does not stay there
    // until sigUpdateFirmwareVersionDisplay brings the new one.
    connect(usbManager, &UsbManager::sigSuccessfullyConnectedToHidDevice, this, [this] {
        ZRWebSocketServer::instance()->sendGlobalEvent(QStringLiteral("deviceDidConnect"));
        if (setting)
            setting->updateFirmwareVersionDisplay(QString());
    });
    connect(usbManager, &UsbManager::sigClosedHidDeviceConnection, this, [this] {
        ZRWebSocketServer::instance()->sendGlobalEvent(QStringLiteral("deviceDidDisconnect"));
        if (setting)
            setting->updateFirmwareVersionDisplay(QString());
    });
    connect(usbManager, &UsbManager::sigUpdateFirmwareVersionDisplay, this,
            [this](const QString &version) {
                if (setting)
                    setting->updateFirmwareVersionDisplay(version);
            });
    // A brightness reported while there is no settings window is dropped here; it must not cause
    // the window to be built.
    connect(usbManager, &UsbManager::sigUpdateDeviceBrightnessDisplay, this,
            [this](int brightness) {
                if (setting)
                    setting->updateDeviceBrightnessDisplay(brightness);
            });
    // All connections to usbManager in this method have to stand above the start of the listener
    // thread, or the reports on pads already plugged in could be emitted with nobody listening.
    connect(usbManager, &UsbManager::sigUsbDeviceStateChanged, this,
            &Corvalinth::usbDeviceStateChanged);

    // Reports the pads already plugged in first: that connects the pad once
    // the event loop runs.
    usbManager->startHotplugListenerThread();

    // initWidget connects this object to the canvas and the debugger without testing it, so it
    // must exist by the end of this method.
    foregroundController = new ZRWindowsForegroundController(nullptr);
}

void Corvalinth::onPadKeyEvent(quint64 connection, int count, int keyEvent)
{
    // An event can still be waiting when its pad is replaced. If it was read under connection 3
    // and the manager is now at 4, the numbers differ and the event is dropped.
    if (!usbManager || connection != usbManager->connectionSerial())
        return;
    if (isK18(Utilities::getCurrentDevice()) || !actionCanvasWidget)
        return;
    actionCanvasWidget->handleKeyEvents(count, keyEvent);
}

// Returns the page on which the caller places the panels. It installs the window's layout, and a
// QWidget holds just one, so this is to be called once per window.
QWidget *Corvalinth::buildPanelFrame()
{
    // The window's style sheet and the frame come first and every panel is
    // made inside it: a panel moved into a styled frame afterwards, or a
    // style sheet set above built panels, styles their whole tree again.
    setStyleSheet(QStringLiteral("QWidget { background-color: rgb(35, 35, 35); }"));
    // The panels keep their full size inside a scroll area, so that on a
    // screen smaller than that the window fits the screen and they scroll.
    panelScrollArea = new QScrollArea(this);
    panelScrollArea->setObjectName(QStringLiteral("mainPanelScrollArea"));
    panelScrollArea->setFrameShape(QFrame::NoFrame);
    // The page follows the size of the scroll area but does not go below its minimum size; when
    // the view gets smaller than that, scroll bars appear instead.
    panelScrollArea->setWidgetResizable(true);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // and deletes it.
    auto *panels = new QWidget;
    panels->setObjectName(QStringLiteral("mainPanels"));
    panels->setMinimumSize(FullMinimumSize);
    panelScrollArea->setWidget(panels);
    auto *windowLayout = new QHBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->addWidget(panelScrollArea);
    return panels;
}

// Needs initToolObject to have run and is meant to run once. The debugger comes first, as the
// receiver of the log lines; the profile panel and the canvas come before the inspector, which is
// given both; the calls that fill the display come last.
void Corvalinth::initWidget()
{
    ZRWebSocketServer *server = ZRWebSocketServer::instance();
    QWidget *panels = buildPanelFrame();
    // Kept so that multiActionEditor() can later make its editor inside the same page.
    panelHolder = panels;

    debugger = new ZRDebugger(nullptr);
    connect(usbManager, &UsbManager::sigPrintLog, debugger, &ZRDebugger::onPrintLog);
    connect(server, &ZRWebSocketServer::sigPrintLog, debugger, &ZRDebugger::onPrintLog);
    debugger->hide();

    // The two upload progress dialogs: top-level, hidden until asked for.
    profileUploadProgressDialog = new ProfileUploadProgressDisplayDialog(nullptr);
    logoUploadProgressDialog = new LogoUploadProgressDisplayDialog(nullptr);
    // Having no parent, the dialogs are tied to the main window here: its destruction schedules
    // theirs. The list names QWidget explicitly because the two pointers have different types.
    for (QWidget *dialog :
         std::initializer_list<QWidget *>{profileUploadProgressDialog, logoUploadProgressDialog})
        connect(this, &QObject::destroyed, dialog, &QObject::deleteLater);

    toolbarWidget = new ZRToolbarWidget(panels);
    connect(toolbarWidget, &ZRToolbarWidget::sigShowCorvalinthStoreInterface, this,
            &Corvalinth::showStoreWindow);
    connect(toolbarWidget, &ZRToolbarWidget::sigShowCorvalinthSettingInterface, this,
            &Corvalinth::showSettingWindow);
    // The forum and tutorials buttons show just in the edition whose identifier is "Vostrel":
    // there mainEdition is true and both are set to hidden = false.
    const bool mainEdition = ZRCoreConfiguration::getSoftwareUUID() == QLatin1String("Vostrel");
    toolbarWidget->setForumButtonHidden(!mainEdition);
    toolbarWidget->setTutorialsButtonHidden(!mainEdition);

    deviceProfileManageWidget = new ZRDeviceProfileManageWidget(panels);
    connect(deviceProfileManageWidget, &ZRDeviceProfileManageWidget::sigCreateProfile, this,
            &Corvalinth::onCreateProfile);
    // Updates the settings window if there is one. The edit request below goes through
    // settingWindow() instead, because there the user wants to see the window and it has to be
    // built.
    connect(deviceProfileManageWidget, &ZRDeviceProfileManageWidget::sigRemoveProfile, this,
            [this](const ProfileInformation &profileInformation) {
                if (setting)
                    setting->updateProfileEditWidgetDisplay(profileInformation, true);
            });
    connect(deviceProfileManageWidget, &ZRDeviceProfileManageWidget::sigSelectProfile, this,
            &Corvalinth::onSelectProfile);
    connect(deviceProfileManageWidget, &ZRDeviceProfileManageWidget::sigOpenEditProfileWidget, this,
            [this] { settingWindow()->openEditProfileWidget(); });
    connect(deviceProfileManageWidget, &ZRDeviceProfileManageWidget::sigUsbDeviceChanged, this,
            &Corvalinth::onUsbDeviceChanged);

    auto *leftColumn = new QVBoxLayout;
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(1);
    leftColumn->addWidget(toolbarWidget);
    // The stretch factor of 1 gives spare height to the profile panel, while the toolbar keeps its
    // own.
    leftColumn->addWidget(deviceProfileManageWidget, 1);

    actionCanvasWidget = new ZRActionCanvasWidget(panels);
    actionCanvasWidget->insertDispalyCurrentScreenSender(usbManager);
    actionCanvasWidget->setMinimumSize(520, 340);
    connect(actionCanvasWidget, &ZRActionCanvasWidget::sigShowUploadProgressDialog, this,
            [this](int size) {
                ProfileUploadProgressDisplayDialog *dialog = profileUploadProgressDialog;
                if (!dialog)
                    return;
                // The range and the zero are set before the dialog is shown, so that it does not
                // appear with the figures of an earlier upload.
                dialog->setMaxProgressSize(size);
                dialog->updateUploadProgress(0);
                dialog->show();
            });
    connect(deviceProfileManageWidget, &ZRDeviceProfileManageWidget::sigSaveSettings,
            actionCanvasWidget, &ZRActionCanvasWidget::sendSettingsToDevice);
    connect(actionCanvasWidget, &ZRActionCanvasWidget::sigShowActionCanvasWidget, this,
            &Corvalinth::showActionCanvasWidget);
    // From here on, requests that reach the web socket server are passed to the canvas, one signal
    // to one slot. A new kind of message needs its own connection here, or it stops at the server.
    connect(server, &ZRWebSocketServer::sigRegisterPlugin, actionCanvasWidget,
            &ZRActionCanvasWidget::onRegisterPlugin);
    connect(server, &ZRWebSocketServer::sigRegisterPropertyInspector, actionCanvasWidget,
            &ZRActionCanvasWidget::onRegisterPropertyInspector);
    connect(server, &ZRWebSocketServer::sigPropertyInspectorDidDisappear, actionCanvasWidget,
            &ZRActionCanvasWidget::onPropertyInspectorDidDisappear);
    connect(server, &ZRWebSocketServer::sigSetTitle, actionCanvasWidget,
            &ZRActionCanvasWidget::onSetTitle);
    connect(server, &ZRWebSocketServer::sigSetImage, actionCanvasWidget,
            &ZRActionCanvasWidget::onSetImage);
    connect(server, &ZRWebSocketServer::sigShowAlert, actionCanvasWidget,
            &ZRActionCanvasWidget::onShowAlert);
    connect(server, &ZRWebSocketServer::sigShowOk, actionCanvasWidget,
            &ZRActionCanvasWidget::onShowOk);
    connect(server, &ZRWebSocketServer::sigGetSettings, actionCanvasWidget,
            &ZRActionCanvasWidget::onGetSettings);
    connect(server, &ZRWebSocketServer::sigSetSettings, actionCanvasWidget,
            &ZRActionCanvasWidget::onSetSettings);
    connect(server, &ZRWebSocketServer::sigGetGlobalSettings, actionCanvasWidget,
            &ZRActionCanvasWidget::onGetGlobalSettings);
    connect(server, &ZRWebSocketServer::sigSetGlobalSettings, actionCanvasWidget,
            &ZRActionCanvasWidget::onSetGlobalSettings);
    connect(server, &ZRWebSocketServer::sigSetState, actionCanvasWidget,
            &ZRActionCanvasWidget::onSetState);
    connect(server, &ZRWebSocketServer::sigSwitchToProfile, actionCanvasWidget,
            &ZRActionCanvasWidget::onSwitchToProfile);
    connect(server, &ZRWebSocketServer::sigSendToPropertyInspector, actionCanvasWidget,
            &ZRActionCanvasWidget::onSendToPropertyInspector);
    connect(server, &ZRWebSocketServer::sigSendToPlugin, actionCanvasWidget,
            &ZRActionCanvasWidget::onSendToPlugin);
    connect(actionCanvasWidget, &ZRActionCanvasWidget::sigPrintLog, debugger,
            &ZRDebugger::onPrintLog);
    // The foreground controller works as a second display and key source: images go out to it from
    // the canvas, and its key down and key up signals come back to the canvas further down.
    connect(actionCanvasWidget, &ZRActionCanvasWidget::sigSendImageData, foregroundController,
            &ZRWindowsForegroundController::sendImage);
    connect(foregroundController, &ZRWindowsForegroundController::sigForegroundControllerConnected,
            actionCanvasWidget, &ZRActionCanvasWidget::onForegroundControllerConnected);
    connect(foregroundController, &ZRWindowsForegroundController::sigPrintLog, debugger,
            &ZRDebugger::onPrintLog);
    connect(foregroundController, &ZRWindowsForegroundController::sigForegroundControllerKeyDown,
            actionCanvasWidget, &ZRActionCanvasWidget::onForegroundControllerKeyDown);
    connect(foregroundController, &ZRWindowsForegroundController::sigForegroundControllerKeyUp,
            actionCanvasWidget, &ZRActionCanvasWidget::onForegroundControllerKeyUp);
    // The canvas just asks for a change of profile; the profile panel carries it out.
    connect(actionCanvasWidget, &ZRActionCanvasWidget::sigSwitchProfile, deviceProfileManageWidget,
            &ZRDeviceProfileManageWidget::onSwitchProfile);
    connect(actionCanvasWidget, &ZRActionCanvasWidget::sigSwitchToDefaultProfile,
            deviceProfileManageWidget, &ZRDeviceProfileManageWidget::onSwitchToDefaultProfile);
    connect(actionCanvasWidget, &ZRActionCanvasWidget::sigSwitchToPreviousProfile,
            deviceProfileManageWidget, &ZRDeviceProfileManageWidget::onSwitchToPreviousProfile);
    connect(actionCanvasWidget, &ZRActionCanvasWidget::sigSwitchToNextProfile,
            deviceProfileManageWidget, &ZRDeviceProfileManageWidget::onSwitchToNextProfile);

    propertyInspectorWidget = new ZRPropertyInspectorWidget(panels);
    propertyInspectorWidget->setObjectName(QStringLiteral("propertyInspectorWidget"));
    propertyInspectorWidget->setZRDeviceProfileManageWidget(deviceProfileManageWidget);
    // The inspector keeps this height, so extra height in the centre goes to the canvas. With the
    // canvas minimum of 340 the centre column needs at least 340 + 288 = 628 pixels, plus margins
    // and spacing.
    propertyInspectorWidget->setFixedHeight(288);
    propertyInspectorWidget->setMinimumWidth(520);
    // Settings from the inspector go to a slot of their own, not to the onSetSettings used for the
    // server. State changes and alerts do share their slots with the server's signals.
    connect(propertyInspectorWidget, &ZRPropertyInspectorWidget::sigSetSettings, actionCanvasWidget,
            &ZRActionCanvasWidget::onSetPrivatePluginActionSettings);
    connect(propertyInspectorWidget, &ZRPropertyInspectorWidget::sigSetState, actionCanvasWidget,
            &ZRActionCanvasWidget::onSetState);
    connect(propertyInspectorWidget, &ZRPropertyInspectorWidget::sigShowAlert, actionCanvasWidget,
            &ZRActionCanvasWidget::onShowAlert);
    connect(propertyInspectorWidget, &ZRPropertyInspectorWidget::sigObsNamesRenamed,
            actionCanvasWidget, &ZRActionCanvasWidget::onObsNamesRenamed);
    ZRActionPropertyInspectorLabel *iconWell =
        propertyInspectorWidget->getActionPropertyInspectorLabel();
    // The window the well minimises during a screen capture: this one, not
    // the panel page the inspector stands in.
    iconWell->setCorvalinthWidget(window());
    connect(iconWell, &ZRActionPropertyInspectorLabel::sigShowCorvalinthIconLibrary, this,
            &Corvalinth::showIconLibraryWindow);
    connect(iconWell, &ZRActionPropertyInspectorLabel::sigScreenshotCompleted, this,
            &Corvalinth::restoreWindow);

    // Every slot the canvas holds: its log lines, and the inspector's relays.
    const QList<ZRActionCanvasLabel *> canvasSlots = actionCanvasWidget->getAllActionCanvasLabel();
    ZRPropertyInspectorWidget *inspector = propertyInspectorWidget;
    // The list is taken once. A label added to the canvas after this point would have none of
    // these links and would need them made separately.
    for (ZRActionCanvasLabel *slot : canvasSlots) {
        // A signal connected to a signal: the inspector emits it again, so a listener can connect
        // to the inspector alone and not to every label.
        connect(slot, &ZRActionCanvasLabel::sigKeyDownForPrivatePluginAction, inspector,
                &ZRPropertyInspectorWidget::sigKeyDownForPrivatePluginAction);
        connect(slot, &ZRActionCanvasLabel::sigKeyUpForPrivatePluginAction, inspector,
                &ZRPropertyInspectorWidget::sigKeyUpForPrivatePluginAction);
        connect(slot, &ZRActionCanvasLabel::sigWillAppearForPrivatePluginAction, inspector,
                &ZRPropertyInspectorWidget::sigWillAppearForPrivatePluginAction);
        connect(slot, &ZRActionCanvasLabel::sigWillDisappearForPrivatePluginAction, inspector,
                &ZRPropertyInspectorWidget::sigWillDisappearForPrivatePluginAction);
        connect(slot, &ZRActionCanvasLabel::sigShowSelectActionTipsWidget, inspector,
                &ZRPropertyInspectorWidget::showSelectActionTipsWidget);
        connect(slot, &ZRActionCanvasLabel::sigShowAddActionTipsWidget, inspector,
                &ZRPropertyInspectorWidget::showAddActionTipsWidget);
        connect(slot, &ZRActionCanvasLabel::sigShowActionPropertyInspectorWidget, inspector,
                &ZRPropertyInspectorWidget::showActionPropertyInspectorWidget);
        connect(slot, &ZRActionCanvasLabel::tryToUpdateChoosingLabelPixmap, inspector,
                &ZRPropertyInspectorWidget::updatePropertyInspectorActionCanvasLabelPixmap);
        connect(slot, &ZRActionCanvasLabel::sigSendYouTubeChatMessage, inspector,
                &ZRPropertyInspectorWidget::sendYouTubeChatMessage);
        connect(slot, &ZRActionCanvasLabel::sigGetYouTubeViewersCounts, inspector,
                &ZRPropertyInspectorWidget::getYouTubeViewersCounts);
        // This one runs the other way: a single change of the viewer count in the inspector calls
        // the setter on each label in the list.
        connect(inspector, &ZRPropertyInspectorWidget::viewersCountsChanged, slot,
                &ZRActionCanvasLabel::setYouTubeViewersCounts);
        connect(slot, &ZRActionCanvasLabel::sigPrintLog, debugger, &ZRDebugger::onPrintLog);
        // The label is captured by value, so each connection opens the editor for its own label.
        // As the label is also the sender, the connection ends with it and the captured pointer is
        // not used afterwards.
        connect(slot, &ZRActionCanvasLabel::doubleClickedMultiAction, this,
                [this, slot] { showMultiActionEditor(slot); });
    }

    // For this edition the left column stands beside the canvas, with the inspector below both. In
    // the others it is a full-height column at the left of the window. The flag is read again for
    // the main layout, since the column must be added in exactly one of the two places.
    const bool leftColumnInCentre =
        ZRCoreConfiguration::getSoftwareUUID() == QLatin1String("VELDRIN_REVA");
    // Both branches set it; the common base type lets the code below treat the horizontal and the
    // vertical box alike.
    QBoxLayout *upperBox = nullptr;
    if (leftColumnInCentre) {
        upperBox = new QHBoxLayout;
        upperBox->setContentsMargins(0, 1, 0, 0);
        upperBox->setSpacing(2);
        upperBox->addLayout(leftColumn);
    } else {
        upperBox = new QVBoxLayout;
        upperBox->setContentsMargins(0, 1, 0, 0);
        upperBox->setSpacing(0);
    }
    upperBox->addWidget(actionCanvasWidget);
    // The multi-action editor comes after the canvas when it is first needed.
    canvasPlace = upperBox;
    auto *centreColumn = new QVBoxLayout;
    centreColumn->addLayout(upperBox);
    centreColumn->addWidget(propertyInspectorWidget);

    searchWidget = new ZRSearchWidget(panels);
    searchWidget->setFixedWidth(260);
    searchWidget->setMinimumHeight(50);
    actionTreeWidget = new ZRActionTreeWidget(panels);

    connect(actionTreeWidget, &ZRActionTreeWidget::sigUpdateCorvalinthStoreDownloadedData, this,
            &Corvalinth::onUninstallUpdateCorvalinthStoreDownloadedData);
    // Installing passes the name and path through the same canvas call as uninstalling does, and
    // puts the inspector back to its tips so that it does not go on showing an action from before
    // the change.
    connect(actionTreeWidget, &ZRActionTreeWidget::sigInstallPlugin, this,
            [this](const QString &pluginName, const QString &pluginPath) {
                if (propertyInspectorWidget)
                    propertyInspectorWidget->showSelectActionTipsWidget();
                if (actionCanvasWidget)
                    actionCanvasWidget->isPluginHaveBeenDeleted(pluginName, pluginPath);
            });
    // The click is merely a request, handled by uninstallPlugin. Updating the canvas, the
    // inspector and the stored key hangs on sigUninstallPlugin below.
    connect(actionTreeWidget, &ZRActionTreeWidget::sigClickUninstallPlugin, this,
            &Corvalinth::uninstallPlugin);
    connect(actionTreeWidget, &ZRActionTreeWidget::sigUninstallPlugin, this,
            [this](const QString &pluginName, const QString &pluginPath, bool deleteKey) {
                if (actionCanvasWidget)
                    actionCanvasWidget->isPluginHaveBeenDeleted(pluginName, pluginPath);
                if (propertyInspectorWidget)
                    propertyInspectorWidget->showSelectActionTipsWidget();
                // The stored key goes only when the signal asks for it, and it is looked up by
                // plugin name; the path plays no part.
                if (deleteKey)
                    ZRController::instance()->deleteKey(pluginName);
            });
    // The search field knows nothing of the tree: its text, its cancelling and its choice of
    // controller reach the tree through these three signals.
    connect(searchWidget, &ZRSearchWidget::sigCancelSearch, actionTreeWidget,
            &ZRActionTreeWidget::onCancelSearch);
    connect(searchWidget, &ZRSearchWidget::sigSearchContentChanged, actionTreeWidget,
            &ZRActionTreeWidget::onSearchContentChanged);
    connect(searchWidget, &ZRSearchWidget::sigControllerChanged, actionTreeWidget,
            &ZRActionTreeWidget::setCurrentController);

    auto *rightColumn = new QVBoxLayout;
    rightColumn->setSpacing(0);
    rightColumn->addWidget(searchWidget);
    rightColumn->addWidget(actionTreeWidget, 1);

    // The columns were made without a parent; addLayout() below gives them to this layout, which
    // belongs to the page. The widgets in them already have the page as parent, so they do not
    // move.
    auto *mainLayout = new QHBoxLayout(panels);
    mainLayout->setContentsMargins(0, 1, 0, 0);
    mainLayout->setSpacing(2);
    // The left column is skipped if the upper box already holds it: a layout can have just one
    // parent.
    if (!leftColumnInCentre)
        mainLayout->addLayout(leftColumn);
    mainLayout->addLayout(centreColumn);
    mainLayout->addLayout(rightColumn);

    // Filling the display waits until the panels are connected, so that signals emitted meanwhile,
    // such as a profile selection, find their receivers.
    deviceProfileManageWidget->initProfileWidgetDisplay(Utilities::getCurrentDevice());
    updateDisplay(Utilities::getCurrentDevice());
    trySwitchingToDefaultScene();

    // Runs once the event loop is turning, after this method has returned. The device is read at
    // that time, not now, so a change in between is taken into account; if the window is destroyed
    // first, the call is dropped.
    QTimer::singleShot(0, this, [this] {
        if (searchWidget)
            searchWidget->onCurrentDeviceChanged(Utilities::getCurrentDevice());
    });
}
