// The window's life: hide on close, come back, the first show's services,
// the default and front-application scenes, exit, restart and reset, and the
// relays that turn profile events into a profile switch.

#include "corvalinth.h"

#include "ForegroundController/zrwindowsforegroundcontroller/zrwindowsforegroundcontroller.h"
#include "corvalinthstore/zrstore.h"
#include "frontapplicationmonitor/monitordisplayfrontapplicationtool.h"
#include "language/languageutilities.h"
#include "screenimages/logouploadprogressdisplaydialog.h"
#include "screenimages/profileuploadprogressdisplaydialog.h"
#include "widgets/custommessagebox.h"
#include "shellwidgets/zrdebugger.h"
#include "shellwidgets/zrsystemtrayicon.h"
#include "usbmanager/usbmanager.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "webengineview/zrwebview.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zractioncanvaswidget.h"
#include "zractiontree/zractiontreewidget.h"
#include "zriconlibrary/zriconlibrary.h"
#include "zrmultiaction/zrmultiactionconfigwidget.h"
#include "zrpropertypanel/zrpropertypanelwidget.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrpluginmanager/monitorapplicationstool.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrprofilewidgets/zrdeviceprofilemanagewidget.h"
#include "zrsetting/zrsetting.h"
#include "zrwebsocketserver/zrwebsocketserver.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <initializer_list>

// Keeps the main window alive behind the tray: a close request is refused and turned into hiding
// or minimising, and the first show starts the plugin supervision and the application monitors.
// Creating, importing and selecting a profile go through onProfileChanged, which settles the
// folder, switches the profile and then redraws the canvas around it. normalGeometry and
// isWindowMaximized carry the window's place from the event handlers to showCorvalinth. The ways
// out set needRestart, where a restart is wanted, before they end the event loop.
void Corvalinth::createTrayIcon()
{
    systemTrayIcon = new ZRSystemTrayIcon(this);
    connect(systemTrayIcon, &ZRSystemTrayIcon::sigShowCorvalinth, this,
            &Corvalinth::showCorvalinth);
    connect(systemTrayIcon, &ZRSystemTrayIcon::sigExitCorvalinth, this,
            &Corvalinth::exitCorvalinth);
    // A click on the icon itself brings the window back too.
    connect(systemTrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a plain click counts; other reasons, such as the context menu, must not
                // bring the window up.
                if (reason == QSystemTrayIcon::Trigger)
                    showCorvalinth();
            });
    systemTrayIcon->setVisible(true);
    // What a pad press could not do is told by the tray, without taking the focus.
    CustomMessageBox::setPassingNoticePresenter(
        [tray = QPointer<ZRSystemTrayIcon>(systemTrayIcon)](const QString &text) {
            // The presenter can be called after the tray icon is gone: the QPointer is null then
            // and the notice is dropped.
            if (tray && tray->isVisible() && QSystemTrayIcon::supportsMessages())
                tray->showMessage(ZRCoreConfiguration::getSoftwareName(), text,
                                  QSystemTrayIcon::Information);
        });
}

void Corvalinth::runInBackground(const QStringList &arguments)
{
    if (!arguments.contains(QStringLiteral("--RunInBackground")))
        return;
    // Asked for explicitly, the window hides even without a tray: a second
    // launch brings it back.
    QTimer::singleShot(Timings::ms(Timings::RunInBackgroundHide), this, [this] {
        // close() delivers closeEvent before it returns, so the flag is up just for that one
        // event. Left set, it would make every later close hide the window even without a tray.
        closingToBackground = true;
        close();
        closingToBackground = false;
    });
}

void Corvalinth::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates state = windowState();
        // Compared for equality, not as flags: a window that is minimised from the maximised state
        // can carry both and matches no branch, so isWindowMaximized stays true here and
        // showCorvalinth can bring it back maximised.
        if (state == Qt::WindowMaximized || state == Qt::WindowMinimized) {
            normalGeometry = geometry();
            if (state == Qt::WindowMaximized)
                isWindowMaximized = true;
        } else if (state == Qt::WindowNoState) {
            isWindowMaximized = false;
        }
    }
    QWidget::changeEvent(event);
}

void Corvalinth::resizeEvent(QResizeEvent *event)
{
    isWindowMaximized = windowState() == Qt::WindowMaximized;
    normalGeometry = geometry();
    QWidget::resizeEvent(event);
}

void Corvalinth::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
}

// Refuses the close and puts the window away instead. The application ends through exitCorvalinth
// and the restart methods, not through this event.
void Corvalinth::closeEvent(QCloseEvent *event)
{
    // Taken before the window goes, for showCorvalinth to put it back in the same place.
    normalGeometry = geometry();
    // Without a tray to come back from, the window is minimised instead of
    // hidden, so that the user can always bring it back.
    if (closingToBackground || QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
    // Without this the event would stay accepted and Qt would go on to close the window.
    event->ignore();
    // With the window put away the pad returns to the default scene; from here on the front
    // application may choose the profile, which onFrontApplicationProfile refuses while the window
    // is visible.
    trySwitchingToDefaultScene();
    MonitorDisplayFrontApplicationTool::instance()->updateAppVisibleState(false);
}

void Corvalinth::showCorvalinth()
{
    // A minimised window has its own way back: isWindowMaximized decides between the maximised and
    // the normal form, and the stored geometry is not applied.
    if (isMinimized()) {
        if (isWindowMaximized)
            showMaximized();
        else
            showNormal();
        // Minimised in place of a tray: the window was not shown otherwise.
        raise();
        activateWindow();
        return;
    }
    // A rectangle that was never filled is invalid, and the window then keeps the place it has.
    if (isHidden() && normalGeometry.isValid())
        setGeometry(normalGeometry);
    show();
    activateWindow();
    raise();
    // Activated and raised a second time after a short delay, in case the first request had no
    // effect. The timer is dropped if the window is destroyed before.
    QTimer::singleShot(Timings::ms(Timings::WindowReactivate), this, [this] {
        activateWindow();
        raise();
    });
}

void Corvalinth::restoreWindow()
{
    showCorvalinth();
}

void Corvalinth::showEvent(QShowEvent *event)
{
    MonitorDisplayFrontApplicationTool::instance()->updateAppVisibleState(true);
    if (!hasBeenShown) {
        // Set before the services start, so that neither a later show nor one caused by the start
        // itself connects the signals and starts the threads twice.
        hasBeenShown = true;
        normalGeometry = geometry();
        startBackgroundServices();
    }
    QWidget::showEvent(event);
}

// Must run once only: each further run would add another set of connections, and every launch or
// front-application event would then be handled more than once.
void Corvalinth::startBackgroundServices()
{
    // Every plugin started so far counts as loaded after a while; from then
    // on the supervision restarts a plugin that ends.
    ZRPluginManager::instance()->startSupervision();

    MonitorApplicationsTool *applications = MonitorApplicationsTool::instance();
    connect(
        applications, &MonitorApplicationsTool::applicationLaunchedStateChanged, this,
        [](const QString &pluginCodeUUID, const QString &application, bool launched) {
            if (launched)
                ZRWebSocketServer::instance()->applicationDidLaunch(pluginCodeUUID, application);
            else
                ZRWebSocketServer::instance()->applicationDidTerminate(pluginCodeUUID, application);
        });
    // Both monitors start their threads only after their signals are connected, so that the first
    // events find a receiver.
    applications->startThread();

    MonitorDisplayFrontApplicationTool *front = MonitorDisplayFrontApplicationTool::instance();
    connect(front, &MonitorDisplayFrontApplicationTool::sigTargetApplicationDisplayFront, this,
            &Corvalinth::onFrontApplicationProfile);
    connect(front, &MonitorDisplayFrontApplicationTool::sigSwitchToDefaultScene, this,
            &Corvalinth::trySwitchingToDefaultScene);
    front->startThread();

    // The result is dropped: if the listening cannot start, the rest of the application goes on
    // without it.
    if (foregroundController)
        std::ignore = foregroundController->startListen(ZRWindowsForegroundController::ServerPort);
}

// Passes the front application's profile on only when four tests hold: it is for the current
// device, it has a name and a folder, the window is not visible and it is not the profile in use
// already. The last test spares a needless switch and redraw.
void Corvalinth::onFrontApplicationProfile(const ProfileInformation &profileInformation)
{
    if (profileInformation.DeviceModel != Utilities::getCurrentDevice())
        return;
    if (profileInformation.FolderName.isEmpty() || profileInformation.FolderPath.isEmpty())
        return;
    if (isVisible())
        return;
    if (profileInformation.FolderName == ZRProfileManager::getCurrentMainZRProfileName())
        return;
    if (deviceProfileManageWidget)
        deviceProfileManageWidget->onSwitchProfile(profileInformation.FolderName);
}

// Looks through the current device's profiles for the one whose AppIdentifier is "*", the mark of
// the default scene. The first match wins, and without one the current profile stays.
void Corvalinth::trySwitchingToDefaultScene()
{
    const QString device = Utilities::getCurrentDevice();
    const QList<ProfileInformation> profiles =
        ZRProfileManager::instance()->getManifestProfileNameList().value(device);
    for (const ProfileInformation &profile : profiles) {
        if (profile.AppIdentifier != QLatin1String("*"))
            continue;
        if (!deviceProfileManageWidget)
            return;
        // K18 models take the default theme as a whole; the others are sent to the scene just
        // found.
        if (isK18(device))
            deviceProfileManageWidget->onSwitchToDefaultTheme();
        else
            deviceProfileManageWidget->clickSceneFollowingDefaultScene(profile);
        return;
    }
}

void Corvalinth::closeSubWindows()
{
    // Listed as QWidget pointers so that windows of different classes share one loop. Those not
    // made yet are null and skipped; none is created just to be closed.
    for (QWidget *window : std::initializer_list<QWidget *>{
             profileUploadProgressDialog, logoUploadProgressDialog, iconLibrary}) {
        if (window)
            window->close();
    }
    if (setting)
        setting->close();
    if (store)
        store->close();
    if (propertyInspectorWidget)
        propertyInspectorWidget->closePluginInstallerWindows();
}

void Corvalinth::endEventLoop()
{
    // exit() only tells the loop to end and then returns, so the caller's remaining lines still
    // run. needRestart is nevertheless set before this call in each method that uses it.
    QCoreApplication::exit(0);
}

// Asks first, unless the user has turned the question off, and quits only on a clear yes. Cancel
// and the dialog's close button both leave the application running.
void Corvalinth::exitCorvalinth()
{
    if (Utilities::getShowQueryExitApplicationDialogFlag()) {
        bool askNoMore = false;
        bool accepted = false;
        // A test can put its own answer here; it stands in for the dialog and fills both results,
        // as the dialog would.
        if (exitAnswerForTesting) {
            accepted = exitAnswerForTesting(&askNoMore);
        } else {
            const bool gorlax = ZRCoreConfiguration::getSoftwareUUID() == QLatin1String("gorlax");
            const QString product = ZRCoreConfiguration::getSoftwareName();
            // The dialog lives on the stack and owns the widgets given &dialog as parent, so they
            // vanish at the end of this block and must not be deleted by hand.
            QDialog dialog;
            dialog.setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
            dialog.setMinimumSize(200, 120);
            dialog.setWindowTitle(gorlax ? LanguageUtilities::getTranslation(
                                               QStringLiteral("Warning"), QStringLiteral("警告"))
                                         : product);
            auto *message = new QLabel(
                (gorlax ? LanguageUtilities::getTranslation(
                              QStringLiteral("ExitAppInfo_1"),
                              QStringLiteral("%1 将在退出软件后失去每个键的功能。"))
                        : LanguageUtilities::getTranslation(
                              QStringLiteral("ExitAppInfo"),
                              QStringLiteral("确定要退出 %1？\r\n再次启动此应用之前，按下按键不会"
                                             "有任何反应。")))
                    .arg(product),
                &dialog);
            message->setWordWrap(true);
            auto *askBox =
                new QCheckBox(LanguageUtilities::getTranslation(QStringLiteral("AskNoMore"),
                                                                QStringLiteral("不再询问")),
                              &dialog);
            askBox->setStyleSheet(QStringLiteral("QCheckBox:focus { outline: none; }"));
            auto *exitButton = new QPushButton(
                LanguageUtilities::getTranslation(QStringLiteral("Exit"), QStringLiteral("退出")),
                &dialog);
            auto *cancelButton = new QPushButton(
                LanguageUtilities::getTranslation(QStringLiteral("Cancel"), QStringLiteral("取消")),
                &dialog);
            connect(exitButton, &QPushButton::clicked, &dialog, &QDialog::accept);
            connect(cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);
            auto *layout = new QVBoxLayout(&dialog);
            layout->setContentsMargins(10, 5, 10, 5);
            layout->addWidget(message, 1);
            layout->addWidget(askBox);
            auto *buttons = new QHBoxLayout;
            buttons->setContentsMargins(0, 0, 0, 0);
            buttons->addStretch();
            buttons->addWidget(exitButton);
            buttons->addWidget(cancelButton);
            layout->addLayout(buttons);
            // exec() runs an event loop of its own, so timers and pad events are still handled
            // while the question is open.
            accepted = dialog.exec() == QDialog::Accepted;
            // Has to be read inside this block, as the check box is destroyed with the dialog.
            askNoMore = askBox->isChecked();
        }
        if (!accepted)
            return;
        // Reached only after a yes: ticking the box and then cancelling does not turn the question
        // off.
        if (askNoMore)
            Utilities::setShowQueryExitApplicationDialogFlag(false);
    }
    quitWithoutAsking();
}

void Corvalinth::quitWithoutAsking()
{
    closeSubWindows();
    endEventLoop();
}

void Corvalinth::onRestartApplication()
{
    closeSubWindows();
    needRestart = true;
    endEventLoop();
}

// Restarts like onRestartApplication, but without closing the side windows first.
void Corvalinth::restartApp()
{
    needRestart = true;
    endEventLoop();
}

void Corvalinth::onResetApplicationData()
{
    // Only the wish for a reset is stored here; this method removes no data itself. It is stored
    // before the loop is told to end.
    Utilities::updateResetDataState(true);
    closeSubWindows();
    needRestart = true;
    endEventLoop();
}

// The common path for every profile switch. The order matters: the old profile takes its leave,
// the folder is settled, the profile is switched, and only then is the canvas drawn from the new
// one. With willDisappear false the caller has already announced the leave, as onUsbDeviceChanged
// does.
void Corvalinth::onProfileChanged(const ProfileInformation &profileInformation, bool willDisappear)
{
    const QString model = profileInformation.DeviceModel;
    static const QStringList keepQueues = {QStringLiteral("Corvalinth[K15]"),
                                           QStringLiteral("DV-B7701"),
                                           QStringLiteral("Corvalinth[K17]")};
    // What the USB manager holds for the old profile is dropped before the new one is drawn,
    // except on the three models listed above.
    if (usbManager && !keepQueues.contains(model))
        usbManager->clearAllData();
    if (willDisappear && actionCanvasWidget)
        actionCanvasWidget->willDisappear();

    QString folderName = profileInformation.FolderName;
    QString folderPath = profileInformation.FolderPath;
    ZRProfileManager *profiles = ZRProfileManager::instance();
    // A profile that cannot be used gives way to the model's first one. For example, a stored path
    // whose folder was deleted fails the exists() test, and the name and path both come from the
    // first list entry. With an empty list both are passed on empty.
    if (folderName.isEmpty() || folderPath.isEmpty() || !QFileInfo::exists(folderPath)) {
        const QList<ProfileInformation> list = profiles->getManifestProfileNameList().value(model);
        folderName = list.isEmpty() ? QString() : list.constFirst().FolderName;
        folderPath = list.isEmpty() ? QString() : list.constFirst().FolderPath;
    }
    // The store keeps the device's setting once the switch succeeded.
    std::ignore = profiles->switchProfile(model, folderName, folderPath);
    // The editor's key belongs to the profile left: the editor lets it go.
    if (multiActionConfigWidget)
        multiActionConfigWidget->setMultiActionPointer(nullptr);
    updateDisplay(model);
    // K18 models stop here: the canvas drawing and the change of layout below are for the other
    // models.
    if (isK18(model))
        return;
    static const QStringList drawnByTheirOwnPages = {QStringLiteral("Corvalinth[K19A]"),
                                                     QStringLiteral("Corvalinth[K15S]"),
                                                     QStringLiteral("DV-B7703A"),
                                                     QStringLiteral("VXK310"),
                                                     QStringLiteral("VXK310E"),
                                                     QStringLiteral("VXK310R"),
                                                     QStringLiteral("TR270"),
                                                     QStringLiteral("Corvalinth[K15M]")};
    // The models listed are not drawn from here; they still go on to showActionCanvasWidget.
    if (actionCanvasWidget && !drawnByTheirOwnPages.contains(model))
        actionCanvasWidget->displayCurrentScreen();
    showActionCanvasWidget();
}

// Fits the window to the model. An unsupported model is replaced by the edition's default, and
// that is also saved, so the current device can change during this call. Callers should read it
// again afterwards instead of relying on their own copy.
void Corvalinth::updateDisplay(const QString &device)
{
    QString model = device;
    if (!Utilities::isSoftwareSupportDevice(model)) {
        model =
            Utilities::getDeviceByDeviceInfoName(ZRCoreConfiguration::getSupportedDefaultDevice());
        Utilities::saveCurrentDevice(model);
    }
    if (!isK18(model) && actionCanvasWidget) {
        static const QStringList withModeSelector = {QStringLiteral("Corvalinth[J05]"),
                                                     QStringLiteral("Corvalinth[J07]"),
                                                     QStringLiteral("W4")};
        // Both calls report whether they have drawn the slots already, which decides on the redraw
        // below.
        const bool drawn = withModeSelector.contains(model)
                               ? actionCanvasWidget->showWithModeWidget()
                               : actionCanvasWidget->showWithoutModeWidget();
        // Slots bound just now are drawn already; others are drawn again.
        if (!drawn)
            actionCanvasWidget->isPluginHaveBeenDeleted(QString(), QString());
    }
    if (propertyInspectorWidget)
        propertyInspectorWidget->showSelectActionTipsWidget();
    adjustSize();
}

// Brings back the normal layout, the reverse of showMultiActionEditor: canvas and property panel
// are visible, the multi-action editor is hidden. Keep the two in step when a widget is added to
// either.
void Corvalinth::showActionCanvasWidget()
{
    if (actionCanvasWidget)
        actionCanvasWidget->show();
    if (propertyInspectorWidget) {
        propertyInspectorWidget->show();
        propertyInspectorWidget->onHideMultiActionConfigWidget();
    }
    if (multiActionConfigWidget)
        multiActionConfigWidget->hide();
    if (actionTreeWidget)
        actionTreeWidget->onNormalSetup();
}

void Corvalinth::showMultiActionEditor(ZRActionCanvasLabel *slot)
{
    if (!slot || !propertyInspectorWidget)
        return;
    ZRMultiActionConfigWidget *editor = multiActionEditor();
    if (!editor)
        return;
    // The panel has to show the same slot as the editor. The slot's own signal is emitted, so the
    // panel is switched the way the slot itself asks for it; a slot already shown is not loaded
    // again.
    if (propertyInspectorWidget->shownSlot() != slot)
        emit slot->sigShowActionPropertyInspectorWidget(slot);
    if (actionCanvasWidget)
        actionCanvasWidget->hide();
    propertyInspectorWidget->onShowMultiActionConfigWidget();
    editor->show();
    // The editor keeps this pointer until it is given another; onProfileChanged sets it to null,
    // because the slot belongs to the profile being left.
    editor->setMultiActionPointer(slot);
    if (actionTreeWidget)
        actionTreeWidget->onMulticationsSetup();
}

void Corvalinth::onCreateProfile()
{
    const QString device = Utilities::getCurrentDevice();
    const ProfileData created = ZRProfileManager::instance()->createProfile(device);
    // An empty folder name is the sign of failure; the current profile then stays and no widget is
    // told.
    if (created.FolderName.isEmpty()) {
        qWarning().noquote() << "No new profile could be made for" << device;
        return;
    }
    const ProfileInformation information(created.FolderName, created.FolderPath, device,
                                         created.Name, QString());
    // The switch comes first, so that the new profile is already in use when the widgets add it to
    // their lists.
    onProfileChanged(information, true);
    if (deviceProfileManageWidget)
        deviceProfileManageWidget->onAddProfile(information);
    if (setting)
        setting->updateProfileEditWidgetDisplay(information, false);
}

void Corvalinth::onRenameProfile(const ProfileInformation &newProfileInformation)
{
    // Told only after the store took the new name (the scene editor renames).
    if (deviceProfileManageWidget)
        deviceProfileManageWidget->onRenameProfile(newProfileInformation);
}

// Takes the profile out from the outside in: the widget's list, then the manifest, then the folder
// on disk. A folder that cannot be deleted is only logged, and the profile stays off the lists.
void Corvalinth::onRemoveProfile(const ProfileInformation &profileInformation)
{
    if (deviceProfileManageWidget)
        deviceProfileManageWidget->onDeleteProfile(profileInformation);
    ZRProfileManager *profiles = ZRProfileManager::instance();
    std::ignore = profiles->removeManifestProfileName(profileInformation);
    if (!profiles->deleteProfile(profileInformation.FolderName))
        qWarning().noquote() << "The profile folder could not be deleted:"
                             << profileInformation.FolderName;
}

void Corvalinth::onImportProfile(const QString &deviceUUID,
                                 const ProfileInformation &profileInformation)
{
    // The profile arrives complete, so it is only switched to and listed here; nothing is created,
    // unlike in onCreateProfile.
    onProfileChanged(profileInformation, true);
    if (deviceProfileManageWidget)
        deviceProfileManageWidget->onAddProfile(profileInformation);
    if (setting)
        setting->initEditProfileWidget(deviceUUID);
}

void Corvalinth::onSelectProfile(const ProfileInformation &profileInformation)
{
    onProfileChanged(profileInformation, true);
}

// Brings a side window to the front from any state; a null pointer is ignored, so callers may pass
// a window that could not be made.
void Corvalinth::showSubWindow(QWidget *window)
{
    if (!window)
        return;
    window->show();
    window->activateWindow();
    // Only the minimised bit is cleared, so a window that was maximised before stays so: Minimized
    // | Maximized becomes Maximized | Active. showNormal() would lose the maximised state.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->raise();
}

void Corvalinth::showDebuggerWindow()
{
    showSubWindow(debugger);
}

void Corvalinth::showIconLibraryWindow()
{
    showSubWindow(iconLibraryWindow());
}

void Corvalinth::showSettingWindow()
{
    showSubWindow(settingWindow());
}

void Corvalinth::showStoreWindow(const QString &defaultDisplay)
{
    if (!store)
        createStoreWindow();
    // Without a web engine there is no store: the button says so.
    if (!store) {
        CustomMessageBox::showNotice(LanguageUtilities::getTranslation(
            QStringLiteral("StoreNotAvailable"),
            QStringLiteral(
                "商店无法打开（此处无法启动网页引擎）：插件、图标和声音请从文件导入。")));
        return;
    }
    // Only a store already open is raised here. A hidden or new one is not shown by this method,
    // which leaves it to loadStore; an open one is also loaded again, with the page asked for.
    if (store->isVisible()) {
        store->activateWindow();
        store->raise();
    }
    // Called by name at run time, so renaming loadStore or changing its parameter breaks this
    // without a compile error.
    QMetaObject::invokeMethod(store, "loadStore", Q_ARG(QString, defaultDisplay));
}

void Corvalinth::createStoreWindow()
{
    // Made on first use: its web view and server cost nothing until the user
    // opens the store. Without a web engine there is no store.
    if (!ZRWebEngine::instance())
        return;
    // Made without a parent, as a top-level window of its own; the main window does not delete it
    // as a child.
    auto *window = new ZRStore(nullptr);
    connect(window, &ZRStore::sigPrintLog, debugger, &ZRDebugger::onPrintLog);
    connect(window, &ZRStore::sigShowCorvalinth, this, &Corvalinth::restoreWindow);
    connect(window, &ZRStore::sigLoadPlugin, this, &Corvalinth::loadPlugin);
    connect(window, &ZRStore::sigUninstallPlugin, this, &Corvalinth::uninstallPlugin);
    connect(window, &ZRStore::sigLoadIconPack, this, &Corvalinth::loadIconPack);
    connect(window, &ZRStore::sigUninstallIconPack, this, &Corvalinth::uninstallIconPack);
    // A plugin downloaded again is shown through the same path as a new one.
    connect(window, &ZRStore::sigShowRedownloadedPlugin, this, &Corvalinth::loadPlugin);
    connect(window, &ZRStore::sigHideRedownloadedPlugin, this,
            [this](const QString &name, const QString &path) {
                // Only the palette entry is hidden. uninstallPlugin would also record the removal
                // in the store cache, although the plugin is being downloaded again.
                if (actionTreeWidget)
                    actionTreeWidget->requestHidePlugin(name, path);
            });
    // Assigned last, once every signal is connected. Until then store stays null, which
    // showStoreWindow reads as no store.
    store = window;
}
