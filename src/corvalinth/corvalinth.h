#pragma once

#include <QPointer>
#include <QWidget>

class UsbManager;
class ZRSetting;

// The main window and application controller. For now it prepares the data
// folders, the cache database, the default plugins and the profiles at
// construction and shows an empty window; the panels are added as they are built.
class Corvalinth : public QWidget
{
    Q_OBJECT

public:
    explicit Corvalinth(QWidget *parent = nullptr);
    // Releases the device link. A restart that was asked for is started by
    // the process entry once the single-instance guard is gone.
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

public slots:
    // Brings the window back: restores it when minimised, else shows, raises
    // and activates it (a second launch, the store, a finished screen capture).
    void restoreWindow();
    // Hides the window a moment after start-up when "--RunInBackground" is
    // among the arguments.
    void runInBackground(const QStringList &arguments);
    // The settings dialog's data reset: the next start deletes the data.
    void onResetApplicationData();
    void closeSubWindows();

private:
    // Every main profile on disk, the default profiles of a first start, then
    // the profile of the current device.
    static void loadProfiles();
    static void createCacheTables();
    static void installDefaultPlugins();

    bool needRestart = false;
    UsbManager *usbManager = nullptr;
    QPointer<ZRSetting> setting;
};
