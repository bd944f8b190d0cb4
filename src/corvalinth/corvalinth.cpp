#include "corvalinth.h"

#include "qtsqlite/qtsqlite.h"
#include "usbmanager/usbmanager.h"
#include "utilities/resourcesfolder.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrsetting/zrsetting.h"
#include "zrstorecachehandler/zrstorecachehandler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <tuple>

Corvalinth::Corvalinth(QWidget *parent) : QWidget(parent)
{
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(980, 800);
    setWindowTitle(ZRCoreConfiguration::getSoftwareName());
    checkRuntimeEnvironment();
    usbManager = UsbManager::instance();
    loadProfiles();
}

Corvalinth::~Corvalinth()
{
    ZRProfileManager::release();
    if (setting) {
        setting->close();
        delete setting;
    }
    usbManager = nullptr;
    UsbManager::release();
}

void Corvalinth::restoreWindow()
{
    if (isMinimized()) {
        showNormal();
    } else {
        show();
        raise();
    }
    activateWindow();
}

void Corvalinth::runInBackground(const QStringList &arguments)
{
    if (arguments.contains(QStringLiteral("--RunInBackground")))
        QTimer::singleShot(Timings::ms(Timings::RunInBackgroundHide), this, &Corvalinth::close);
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
    if (reset && !Utilities::deleteFileOrFolder(dataLocation))
        qCritical() << "数据文件夹中存在被占用的文件，无法完全删除！";

    for (const QString &name : dataFolderNames()) {
        const QString folder = QDir::toNativeSeparators(dataLocation + QLatin1Char('/') + name);
        if (!QDir(folder).exists())
            QDir().mkpath(folder);
    }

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

void Corvalinth::onResetApplicationData()
{
    Utilities::updateResetDataState(true);
    closeSubWindows();
    needRestart = true;
    QCoreApplication::exit(0);
}

void Corvalinth::closeSubWindows()
{
    if (setting)
        setting->close();
}
