#pragma once

#include "shareddata/shareddata.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class Updater;
class UsbManager;
class ZRBootLogo;
class ZRDeviceAddress;
class ZRProfileConfigurator;
class ZRProfileEditor;

// The settings window: five tabs (General, Device, Scene, Plugins and the
// network pad's DeviceAddress) in a fixed-size top-level window. It reads and
// writes settings and hands pad changes to the device link; everything else
// goes to the main window through its signals.
class ZRSetting : public QWidget
{
    Q_OBJECT

public:
    // The update dialog behind "Check for updates": `updater` when given (it
    // stays its owner's), else one of the window's own.
    explicit ZRSetting(QWidget *parent = nullptr, UsbManager *usbManager = nullptr,
                       Updater *updater = nullptr);
    ~ZRSetting() override;

    // Folder name and title of the built-in OBS Studio plugin.
    static QString obsPluginFileName();
    static QString obsPluginTitle();

    // Conversions of the Device page's rotation and screen-off lists.
    static int getRotateIndex(int angle);
    static int getRotateAngle(int index);
    static int getDefaultScreenOffTimeIndex(qint64 time);
    static qint64 getScreenOffTime(int index);

    // Adapts the pages to a model; empty means the current device.
    void updateDisplay(QString device = QString());
    void checkForUpdatesInBackground();
    void updateSerialNumberDisplay(const QString &serialNumber);
    void updateFirmwareVersionDisplay(const QString &firmwareVersion);
    void updateDeviceBrightnessDisplay(int deviceBrightness);
    void openEditProfileWidget();
    void initEditProfileWidget(const QString &device);
    void updateProfileEditWidgetDisplay(const ProfileInformation &profileInformation,
                                        bool isRemove);

    // Whether dropped plugins are imported; off unless a caller turns it on.
    void setPluginDropEnabled(bool enabled) { m_pluginDropEnabled = enabled; }

signals:
    void sigRestartApplication();
    void sigResetApplicationData();
    void sigStartInstallNewVersion();
    void sigShowDebuggerWindow();
    void sigPrintLog(const QString &logText);
    void sigProfileItemPositionChanged(int oldIndex, int newIndex);
    void sigCreateProfile();
    void sigRenameProfile(const ProfileInformation &newProfileInformation);
    void sigRemoveProfile(const ProfileInformation &profileInformation);
    void sigShowUploadProgressDialog();
    // The action palette shows (isEnable) or hides the plugin's actions.
    void sigUpdateActionList(const QString &pluginName, const QString &pluginPath, bool isEnable);
    void sigUpdateDeviceBrightnessDisplay();
    void sigDisplayAngleChanged();
    void sigLoadPlugin(const QString &pluginName, const QString &pluginPath);

public slots:
    void onToolButtonClicked();
    void checkForUpdates();
    void switchLanguage(int index);
    void bootUpItemClicked(QTreeWidgetItem *item, int column);
    void openCacheFolder();
    void resetApplicationData();
    void onRotateAngleChanged(int angleIndex);
    void onScreenOffTimeChanged(qint64 time);
    void clickLargeIconCheckBox(bool checked);
    void updateFirmware();
    // Enables or disables the OBS Studio plugin for the current model in the
    // store cache, then tells the palette.
    void clickEnableOBSPluginCheckBox(bool checked);
    // Installs a plugin folder or a ".sdPlugin.zip" archive; false when the
    // path is no plugin or the install was declined or failed (a folder is
    // installed before this returns, an archive once it is extracted).
    bool importPlugin(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildGeneralPage();
    QWidget *buildDevicePage();
    QWidget *buildScenePage();
    QWidget *buildPluginsPage();
    QWidget *buildDeviceAddressPage();
    QToolButton *addTab(const QString &text);
    void showTab(QToolButton *tab);
    void styleComboBox(QComboBox *combo) const;
    void onBrightnessAction(int action);
    void fillLanguageComboBox();
    bool handlePluginDrop(QEvent *event);
    // Installs the checked plugin folder of a staging folder; false when nothing was.
    bool finishImport(const QString &stagingFolder, const QString &name);

    UsbManager *usbManager() const;

    UsbManager *m_usbManager = nullptr;
    QString m_comboStyle;
    QString m_scrollAreaStyle;
    QString m_sliderStyle;
    Updater *m_updater = nullptr;
    bool m_ownsUpdater = false;

    QButtonGroup *m_tabGroup = nullptr;
    QList<QToolButton *> m_tabs;
    QList<QWidget *> m_pages;
    QToolButton *m_generalTab = nullptr;
    QToolButton *m_sceneTab = nullptr;
    QToolButton *m_pluginsTab = nullptr;
    QToolButton *m_deviceAddressTab = nullptr;

    // General page
    QLabel *m_versionLabel = nullptr;
    QComboBox *m_languageComboBox = nullptr;
    QTreeWidget *m_bootUpTree = nullptr;

    // Device page
    QLabel *m_serialNumberLabel = nullptr;
    QList<QWidget *> m_firmwareRow;
    QLabel *m_rotateCaption = nullptr;
    QComboBox *m_rotateComboBox = nullptr;
    QComboBox *m_screenOffComboBox = nullptr;
    QLabel *m_brightnessCaption = nullptr;
    QSlider *m_brightnessSlider = nullptr;
    QCheckBox *m_largeIconCheckBox = nullptr;
    QPushButton *m_bootLogoButton = nullptr;
    ZRBootLogo *m_bootLogo = nullptr;

    // Scene page
    ZRProfileEditor *m_profileEditor = nullptr;
    ZRProfileConfigurator *m_profileConfigurator = nullptr;

    // Plugins page
    QWidget *m_pluginsPage = nullptr;
    QLabel *m_importPluginTips = nullptr;
    QCheckBox *m_enableOBSPluginCheckBox = nullptr;
    bool m_pluginDropEnabled = false;

    // DeviceAddress page
    QWidget *m_deviceAddressPage = nullptr;
    ZRDeviceAddress *m_deviceAddress = nullptr;
};
