#include "corvalinth.h"

#include "ForegroundController/zrwindowsforegroundcontroller/zrwindowsforegroundcontroller.h"
#include "corvalinthstore/zrstore.h"
#include "frontapplicationmonitor/monitordisplayfrontapplicationtool.h"
#include "hookmac/hook.h"
#include "hotkeykeyvaluehandler/hotkeykeyvaluehandler.h"
#include "platform/systemsessionobserver.h"
#include "qtsqlite/qtsqlite.h"
#include "shellwidgets/zrdebugger.h"
#include "shellwidgets/zrsearchwidget.h"
#include "shellwidgets/zrsystemtrayicon.h"
#include "shellwidgets/zrtoolbarwidget.h"
#include "zriconlibrary/zriconlibrary.h"
#include "zrmultiaction/zrmultiactionconfigwidget.h"
#include "zractioncanvas/zractioncanvaswidget.h"
#include "zractiontree/zractiontreewidget.h"
#include "zrpropertypanel/zrpropertypanelwidget.h"
#include "zrpluginmanager/monitorapplicationstool.h"
#include "zrpluginmanager/monitorpluginprogresstool.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrprofilewidgets/zrdeviceprofilemanagewidget.h"
#include "zrwebsocketserver/zrwebsocketserver.h"
#include "usbmanager/usbmanager.h"
#include "utilities/resourcesfolder.h"
#include "widgets/custommessagebox.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrsetting/zrsetting.h"
#include "updater/updater.h"
#include "widgets/dialoglook.h"
#include "widgets/windowplacement.h"
#include "zrstorecachehandler/zrstorecachehandler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <tuple>
#include <initializer_list>

Corvalinth::Corvalinth(QWidget *parent) : QWidget(parent)
{
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(FullMinimumSize);
    setWindowTitle(ZRCoreConfiguration::getSoftwareName());
    checkRuntimeEnvironment();
    Utilities::initDeviceUUID();

    // A saved device that this edition does not offer gives way to the
    // edition's default; a first start ("UnknownDevice" or nothing) keeps it.
    const QString saved = Utilities::getCurrentDevice();
    if (!saved.isEmpty() && saved != QLatin1String("UnknownDevice") &&
        !ZRCoreConfiguration::isSupportThisDevice(Utilities::getDeviceInfoName(saved)))
        Utilities::saveCurrentDevice(
            Utilities::getDeviceByDeviceInfoName(ZRCoreConfiguration::getSupportedDefaultDevice()));

    initCorvalinth();
    if (const QScreen *shown = screen())
        fitToScreenArea(shown->availableGeometry());
    // Every other window the application shows opens inside the screen's
    // available area, over this one, and every dialog has the dark look.
    WindowPlacement::install(this);
    DialogLook::install(this);

    // Run once the event loop turns, after the search box learnt the device.
    QTimer::singleShot(0, this, &Corvalinth::createTrayIcon);
    QTimer::singleShot(Timings::ms(Timings::BackgroundUpdateCheck), this,
                       [this] { updateDialog()->checkForUpdates(true); });
}

void Corvalinth::fitToScreenArea(const QRect &available)
{
    // What the window frame and title bar take: known once the window is
    // decorated, and at least a usual title bar's height (before the window
    // manager has framed the window, its frame reads as nothing or a border).
    const QSize frame = (WindowPlacement::frameGeometry(this).size() - geometry().size())
                            .expandedTo(QSize(0, UsualTitleBarHeight));
    const QSize room = available.size() - frame;
    const QSize minimum = FullMinimumSize.boundedTo(room);
    setMinimumSize(minimum);
    if (minimum != FullMinimumSize)
        resize(size().boundedTo(room).expandedTo(minimum));
}

void Corvalinth::initCorvalinth()
{
    initToolObject();
    initWidget();
    startSessionObserver();
    connectSystemSignal();
}

Corvalinth::~Corvalinth()
{
    // No system notice reaches a window that is going.
    if (systemObserver) {
        systemObserver->disconnect(this);
        delete systemObserver;
        systemObserver = nullptr;
    }
    if (MonitorApplicationsTool::existingInstance())
        MonitorApplicationsTool::release();
    MonitorDisplayFrontApplicationTool::release();
    if (MonitorPluginProgressTool::existingInstance())
        MonitorPluginProgressTool::release();

    for (QWidget *window : std::initializer_list<QWidget *>{iconLibrary, store}) {
        if (window) {
            window->close();
            delete window;
        }
    }
    if (setting) {
        setting->close();
        delete setting.data();
    }
    if (updater) {
        updater->close();
        delete updater.data();
    }

    // The panels use the managers (the palette the plugin manager, the key
    // slots the device link and the plugin server): they go first, so that
    // no manager is made anew while they are deleted.
    const QList<QPointer<QWidget>> panels = {actionTreeWidget.data(),
                                             searchWidget.data(),
                                             propertyInspectorWidget.data(),
                                             actionCanvasWidget.data(),
                                             multiActionConfigWidget.data(),
                                             deviceProfileManageWidget.data(),
                                             toolbarWidget.data()};
    for (const QPointer<QWidget> &panel : panels)
        delete panel.data();

    ZRPluginManager::release();
    ZRProfileManager::release();
    usbManager = nullptr;
    UsbManager::release();
    if (foregroundController) {
        foregroundController->deleteLater();
        foregroundController = nullptr;
    }
    Hook::release();
    HotkeyKeyValueHandler::release();
    ZRWebSocketServer::release();
    if (debugger) {
        debugger->close();
        delete debugger.data();
    }
    CustomMessageBox::setPassingNoticePresenter(nullptr);
    delete systemTrayIcon.data();
    // The upload progress dialogs are left to the process's end.
}

QStringList Corvalinth::dataFolderNames()
{
    return {
        QStringLiteral("audio"),    QStringLiteral("config"),     QStringLiteral("icons"),
        QStringLiteral("images"),   QStringLiteral("logs"),       QStringLiteral("plugins"),
        QStringLiteral("profiles"), QStringLiteral("storecache"), QStringLiteral("update"),
    };
}

void Corvalinth::checkRuntimeEnvironment()
{
    const int language = Utilities::getLanguage();
    const QString device = Utilities::getCurrentDevice();
    const QString dataLocation = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);

    const bool reset = Utilities::isResetData();
    if (reset) {
        // Only the application's own folder is ever deleted: a data location
        // that a bad XDG_DATA_HOME puts elsewhere, or a link, is left alone.
        const QString ownFolder = QLatin1Char('/') + QCoreApplication::organizationName() +
                                  QLatin1Char('/') + QCoreApplication::applicationName();
        const QFileInfo location(dataLocation);
        const QString clean = QDir::cleanPath(dataLocation);
        if (!clean.endsWith(ownFolder) || clean == ownFolder || location.isSymLink()) {
            qCritical().noquote() << "The data reset is refused for a data location that is not "
                                     "the application's own folder:"
                                  << dataLocation;
        } else if (location.exists() && !Utilities::deleteFileOrFolder(dataLocation)) {
            qCritical() << "数据文件夹中存在被占用的文件，无法完全删除！";
        }
    }

    for (const QString &name : dataFolderNames()) {
        const QString folder = QDir::toNativeSeparators(dataLocation + QLatin1Char('/') + name);
        if (!QDir(folder).exists())
            QDir().mkpath(folder);
    }

    // The store window is made on first use; what its downloads left when
    // the application last ended goes now.
    ZRStore::removeLeftoverStaging();

    if (reset) {
        Utilities::saveLanguage(language);
        Utilities::saveCurrentDevice(device);
    }

    createCacheTables();

    if (!Utilities::isCopyDefaultProfile())
        installDefaultPlugins();
}

void Corvalinth::createCacheTables()
{
    const QString path = Utilities::getDataCacheFilePath();
    QtSQLite db;
    const QString edition = ZRCoreConfiguration::getSoftwareUUID();
    if (edition.isEmpty()) {
        qWarning() << "No edition id: the device list table is not created";
    } else {
        if (!db.executeSqlCmdBySetup(
                path, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Device\" TEXT)")
                          .arg(QtSQLite::quoteIdentifier(edition))))
            qWarning() << "The device list table is missing: the device list is not kept";
    }
    // Read again: the device may have been written back after a reset.
    const QString device = Utilities::getCurrentDevice();
    if (!Utilities::isDisplayProfileModel(device)) {
        qWarning().noquote() << "Not a device model, no profile table is created for:" << device;
        return;
    }
    if (!db.executeSqlCmdBySetup(path,
                                 QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Profile\" TEXT)")
                                     .arg(QtSQLite::quoteIdentifier(device))))
        qWarning().noquote() << "The profile order table is missing: no profile order is kept for"
                             << device;
}

void Corvalinth::installDefaultPlugins()
{
    static const QStringList editions = {
        QStringLiteral("Vostrel"),  QStringLiteral("Dromvale-Quintaveld"),
        QStringLiteral("VOXIL"),    QStringLiteral("VOXIL_zh_CN"),
        QStringLiteral("VOXIL_ru"), QStringLiteral("gorlax"),
        QStringLiteral("Frazel"),   QStringLiteral("VELDRIN_REVA"),
        QStringLiteral("Balfrost"), QStringLiteral("Morvantic"),
    };
    if (!editions.contains(ZRCoreConfiguration::getSoftwareUUID()))
        return;
    const QString defaultData = ResourcesFolder::filePath(QStringLiteral("defaultData/"));
    const QString defaultPlugins = defaultData + QStringLiteral("defaultPlugins");
    if (!QDir(defaultPlugins).exists())
        return;
    if (Utilities::copyDirectoryFiles(defaultPlugins, Utilities::getCorvalinthPluginsPath(), true))
        qInfo() << "已设置默认插件数据！";
    else
        qWarning() << "无法设置默认插件数据！";
    // The merge logs its own failure; start-up goes on with the cache as it is.
    std::ignore = ZRStoreCacheHandler::mergeStoreCacheData(
        defaultData + QStringLiteral("defaultPluginsCache.json"));
}

void Corvalinth::loadProfiles()
{
    ZRProfileManager *profiles = ZRProfileManager::instance();
    const int loaded = profiles->loadAllProfiles();
    profiles->importDefaultProfile();
    std::ignore = profiles->loadCurrentProfileData();
    qsizetype listed = 0;
    const auto lists = profiles->getManifestProfileNameList();
    for (const QList<ProfileInformation> &list : lists)
        listed += list.size();
    qInfo().noquote() << "Profiles ready:" << loaded << "loaded," << listed << "listed";
}
