#pragma once

#include "shareddata/shareddata.h"
#include "widgets/windowplacement.h"

#include <QMutex>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

class QBoxLayout;
class LogoUploadProgressDisplayDialog;
class ProfileUploadProgressDisplayDialog;
class QScrollArea;
class SystemSessionObserver;
class UsbManager;
class ZRActionTreeWidget;
class ZRDebugger;
class ZRIconLibrary;
class ZRPropertyInspectorWidget;
class ZRDeviceProfileManageWidget;
class ZRActionCanvasWidget;
class ZRActionCanvasLabel;
class ZRMultiActionConfigWidget;
class ZRSearchWidget;
class ZRSetting;
class ZRSystemTrayIcon;
class ZRToolbarWidget;
class Updater;
class ZRWindowsForegroundController;

// The main window and application controller. Its construction prepares the
// data folders, brings up the managers (plugin server, profile store, plugin
// manager, device link, virtual-pad link) and the panels, and wires them; it
// is the only component that opens and closes the pad (at start through the
// hot-plug listener, on hot-plug, device switch, screen lock, sleep and wake).
// Closing the window only hides it; the application ends through the tray's
// Exit, a restart or the system.
//
// GUI thread only. deviceSwitchMutex is always taken before deviceConnectionMutex.
class Corvalinth : public QWidget
{
    Q_OBJECT

public:
    explicit Corvalinth(QWidget *parent = nullptr);
    // Removes the system observers and releases the monitors, the
    // sub-windows, the panels and then the managers they use. A restart that
    // was asked for is started by the process entry once the single-instance
    // guard is gone.
    ~Corvalinth() override;

    // The process-wide device link, made by the constructor.
    UsbManager *getUsbManager() const { return usbManager; }

    // Run once at every start before anything reads the data folders: the
    // data reset, the nine data folders, the cache database's tables and, on
    // a first start, the default plugins with their store cache entries.
    static void checkRuntimeEnvironment();

    // The nine folders under the application data location, in creation order.
    static QStringList dataFolderNames();

    bool needsRestart() const { return needRestart; }
    void setNeedRestart(bool restart) { needRestart = restart; }

    // The window's and the panels' minimum size.
    static constexpr QSize FullMinimumSize{980, 800};
    // The room left for the window's title bar where the frame is not known.
    static constexpr int UsualTitleBarHeight = WindowPlacement::UsualTitleBarHeight;
    // Fits the window into a screen's available area when that is smaller
    // than the full minimum size: the window's minimum shrinks to the area
    // (less the frame) and the panels scroll. Done at construction for the
    // screen the window is on.
    void fitToScreenArea(const QRect &available);

    // The window title's status text after the product name ("" before the first).
    QString connectionStatusText() const { return statusText; }

    // For tests: the store window that receives the uninstall notices (an
    // object with an invokable sendMessage(QJsonObject)), and the answer of
    // the exit question (true: Exit; the flag: "don't ask again" ticked).
    void setStoreWindowForTesting(QWidget *window) { store = window; }
    void setExitAnswerForTesting(std::function<bool(bool *askNoMore)> answer)
    {
        exitAnswerForTesting = std::move(answer);
    }
    ZRActionCanvasWidget *keyCanvas() const;
    // The settings window, made on first use (also by this call).
    ZRSetting *settingWindow();
    ZRDeviceProfileManageWidget *deviceProfilePanel() const;
    ZRActionTreeWidget *actionPalette() const;
    // The multi-action editor, made on first use (also by this call): in the
    // canvas's place, hidden until a multi-action is opened.
    ZRMultiActionConfigWidget *multiActionEditor();
    ZRPropertyInspectorWidget *propertyInspector() const;
    ZRSystemTrayIcon *trayIcon() const;
    SystemSessionObserver *sessionObserver() const { return systemObserver; }

public slots:
    // ---- Window lifecycle ----
    // Brings the window back: restores it when minimised, else shows, raises
    // and activates it (the tray, a second launch, the store, a screen capture).
    void restoreWindow();
    void showCorvalinth();
    // Hides the window a moment after start-up when "--RunInBackground" is
    // among the arguments.
    void runInBackground(const QStringList &arguments);
    void trySwitchingToDefaultScene();
    void closeSubWindows();
    // The tray's Exit: asks unless the user said not to, then ends the loop.
    void exitCorvalinth();
    // Exit without the question (the system's request to end).
    void quitWithoutAsking();
    void onRestartApplication();
    void restartApp();
    // The settings dialog's data reset: the next start deletes the data.
    void onResetApplicationData();

    // ---- Profiles and layout ----
    void onProfileChanged(const ProfileInformation &profileInformation, bool willDisappear);
    void updateDisplay(const QString &device);
    void onCreateProfile();
    void onRenameProfile(const ProfileInformation &newProfileInformation);
    void onRemoveProfile(const ProfileInformation &profileInformation);
    void onImportProfile(const QString &deviceUUID, const ProfileInformation &profileInformation);
    void onSelectProfile(const ProfileInformation &profileInformation);
    void showActionCanvasWidget();
    // Shows the multi-action editor for a key in place of the key canvas.
    void showMultiActionEditor(ZRActionCanvasLabel *slot);
    void showDebuggerWindow();
    void showIconLibraryWindow();
    void showSettingWindow();
    void showStoreWindow(const QString &defaultDisplay);
    void createStoreWindow();

    // ---- Pad connection, hot-plug, power and screen lock ----
    void connectToDevice(QString device);
    void connectToDevice(int vid, int pid, const QString &serialNumber);
    void disconnectFromDevice();
    void disconnectFromDevice(const QString &device);
    void disconnectFromDevice(int vid, int pid, const QString &serialNumber);
    void usbDeviceStateChanged(int vid, int pid, const QString &serialNumber, bool isAddived);
    void handlingDeviceUnplugEvent(const QString &event, const QString &device, int vid, int pid,
                                   const QString &serialNumber);
    // The device panel's choice (a device display name).
    void onUsbDeviceChanged(const QString &device);
    void sendScreenOffCommand();
    void sendWakeUpScreenPack();

    // ---- Store installs and removals ----
    void loadPlugin(const QString &pluginName, const QString &pluginPath);
    void uninstallPlugin(const QString &pluginName, const QString &pluginPath);
    void onUninstallUpdateCorvalinthStoreDownloadedData(const QString &module, const QString &name);
    void loadIconPack(const QString &iconPackName, const QString &iconPackPath);
    void uninstallIconPack(const QString &iconPackName, const QString &iconPackPath);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void initCorvalinth();
    void initToolObject();
    void initWidget();
    void createSettingWindow();
    // The icon library window, made on first use.
    ZRIconLibrary *iconLibraryWindow();
    // The update dialog, made on first use.
    Updater *updateDialog();
    // The styled window frame and the scroll area's panel holder, empty.
    QWidget *buildPanelFrame();
    void connectSystemSignal();
    void startSessionObserver();
    void createTrayIcon();
    void startBackgroundServices();
    // The commit-data request (log-out, restart, shut-down).
    void onSessionEnding();
    void onFrontApplicationProfile(const ProfileInformation &profileInformation);
    // A key event of the pad opening `connection`; dropped when that pad was
    // closed since it was read.
    void onPadKeyEvent(quint64 connection, int count, int keyEvent);
    // Shows a status in the title and the settings dialog's serial field;
    // `serialNumber` replaces the text there when not empty.
    void showConnectionStatus(const QString &status, const QString &serialNumber = QString());
    void showSubWindow(QWidget *window);
    void endEventLoop();
    // Every main profile on disk, the default profiles of a first start, then
    // the profile of the current device.
    static void loadProfiles();
    static void createCacheTables();
    static void installDefaultPlugins();
    static bool isK18(const QString &device);

    bool needRestart = false;
    bool hasBeenShown = false;
    // Set while "--RunInBackground" closes the window: it hides, tray or not.
    bool closingToBackground = false;
    QMutex deviceConnectionMutex;
    QMutex deviceSwitchMutex;
    bool isWindowMaximized = false;
    QRect normalGeometry;
    QString statusText;
    // The serial number shown with the status ("" when the status is shown alone).
    QString serialText;

    QPointer<ZRSystemTrayIcon> systemTrayIcon;
    QPointer<ZRDebugger> debugger;
    // Windows made on first use stay null until then (the store for good
    // where the web engine cannot start); every operation skips a null one.
    // The store (a ZRStore) is reached through its slots by name, so that a
    // test can put a window of its own in its place.
    QPointer<ProfileUploadProgressDisplayDialog> profileUploadProgressDialog;
    QPointer<LogoUploadProgressDisplayDialog> logoUploadProgressDialog;
    QPointer<ZRIconLibrary> iconLibrary;
    QPointer<ZRSetting> setting;
    QPointer<Updater> updater;
    QPointer<QWidget> store;
    QPointer<ZRActionCanvasWidget> actionCanvasWidget;
    QPointer<ZRPropertyInspectorWidget> propertyInspectorWidget;
    QPointer<ZRSearchWidget> searchWidget;
    QPointer<ZRActionTreeWidget> actionTreeWidget;
    QScrollArea *panelScrollArea = nullptr;
    QPointer<ZRToolbarWidget> toolbarWidget;
    QPointer<ZRMultiActionConfigWidget> multiActionConfigWidget;
    // Where the multi-action editor goes when it is made: the panel holder
    // and the canvas's layout (the editor right after the canvas).
    QPointer<QWidget> panelHolder;
    QPointer<QBoxLayout> canvasPlace;
    QPointer<ZRDeviceProfileManageWidget> deviceProfileManageWidget;
    UsbManager *usbManager = nullptr;
    ZRWindowsForegroundController *foregroundController = nullptr;
    SystemSessionObserver *systemObserver = nullptr;
    std::function<bool(bool *)> exitAnswerForTesting;
};
