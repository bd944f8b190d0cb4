// Opening and closing the pad: at start and on hot-plug, on a device switch,
// on screen lock and unlock, sleep and wake, and before the session ends.

#include "corvalinth.h"

#include "frontapplicationmonitor/monitordisplayfrontapplicationtool.h"
#include "language/languageutilities.h"
#include "platform/systemsessionobserver.h"
#include "shellwidgets/zrsearchwidget.h"
#include "usbmanager/usbmanager.h"
#include "utilities/devicecatalogue.h"
#include "utilities/utilities.h"
#include "winclipboard/winclipboard.h"
#include "zractioncanvas/zractioncanvaswidget.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrprofilewidgets/zrdeviceprofilemanagewidget.h"
#include "zrsetting/zrsetting.h"
#include "zrwebsocketserver/zrwebsocketserver.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QSessionManager>
#include <QTimer>

namespace {

// The screen-off setting that follows the system (the pad sleeps with the session).
constexpr qint64 kScreenOffFollowsSystem = -10087;

QString deviceNotDetectedText()
{
    return LanguageUtilities::getTranslation(QStringLiteral("DeviceNotDetected"),
                                             QStringLiteral("未检测到设备！"));
}

// A pad this edition does not serve, said in the window: the edition that
// serves it and how to run that one.
QString unservedPadText(const DeviceCatalogue::UnservedPad &unserved)
{
    // An empty servedBy means that no edition serves the pad. The list has to be tested here
    // because constFirst() below needs at least one entry.
    if (unserved.servedBy.isEmpty())
        return LanguageUtilities::getTranslation(
                   QStringLiteral("PadOfNoEdition"),
                   QStringLiteral(
                       "已插入的设备（%1）既不受当前版本（%2）支持，也不受其他任何版本支持。"))
            .arg(unserved.pad, unserved.edition);
    // The placeholders are bound by number, not by position: %1 is the pad, %2 the running edition
    // and %3 the serving one, which the text uses twice and before %2. A translation may order
    // them freely.
    return LanguageUtilities::getTranslation(
               QStringLiteral("PadOfAnotherEdition"),
               QStringLiteral("已插入的设备（%1）由版本 %3 支持，而不是当前版本（%2）：请用 "
                              "\"CORVALINTH_EDITION=%3 bash scripts/run.sh\" 运行。"))
        .arg(unserved.pad, unserved.edition, unserved.servedBy.constFirst());
}

} // namespace

// Callers set the status while they hold deviceConnectionMutex, so this method takes no lock
// itself. Without a serial number the settings page shows the status in its place.
void Corvalinth::showConnectionStatus(const QString &status, const QString &serialNumber)
{
    // Kept because usbDeviceStateChanged compares it later to learn whether its own notice is
    // still the one on show.
    statusText = status;
    serialText = serialNumber;
    setWindowTitle(ZRCoreConfiguration::getSoftwareName() + QStringLiteral(" - ") + status);
    if (setting)
        setting->updateSerialNumberDisplay(serialNumber.isEmpty() ? status : serialNumber);
}

// Opens the pad by model name; an empty name stands for the model the USB manager has now. Every
// overload of connect and disconnect takes deviceConnectionMutex itself and none calls another,
// which would deadlock on a non-recursive mutex. Keep it so when sharing code between them.
void Corvalinth::connectToDevice(QString device)
{
    QMutexLocker locker(&deviceConnectionMutex);
    if (!usbManager)
        return;
    if (device.isEmpty())
        device = usbManager->getCurrentUsbDevice();
    if (!Utilities::isSoftwareSupportDevice(device))
        return;
    // The model is set before the open check and the search, so a call that ends at either of them
    // still leaves the new model with the USB manager.
    usbManager->setUsbDevice(device);
    // An open pad is left as it is, so repeated calls, such as an unlock followed by a wake, do
    // not open it twice.
    if (usbManager->isHidDeviceOpen())
        return;
    if (!usbManager->findDevice(device)) {
        showConnectionStatus(deviceNotDetectedText());
        return;
    }
    showConnectionStatus(LanguageUtilities::getTranslation(QStringLiteral("ConnectingDevice"),
                                                           QStringLiteral("正在连接设备")));
    // The serial number is read only once the pad is open. A failure is shown but not retried
    // here: the next attempt needs a new call, such as the one a fresh arrival makes.
    if (usbManager->openHidDevice(device))
        showConnectionStatus(LanguageUtilities::getTranslation(QStringLiteral("DeviceConnected"),
                                                               QStringLiteral("设备已连接")),
                             usbManager->getSerialNumber());
    else
        showConnectionStatus(
            LanguageUtilities::getTranslation(QStringLiteral("UnableToConnectToDevice"),
                                              QStringLiteral("无法连接设备，请重新接入设备！")));
}

// The hot-plug way in: the pad is matched by vendor and product id alone. Unlike the overload by
// name, this one does not set the model, and an unsupported pair returns without touching the
// status.
void Corvalinth::connectToDevice(int vid, int pid, const QString &serialNumber)
{
    Q_UNUSED(serialNumber)
    QMutexLocker locker(&deviceConnectionMutex);
    if (!usbManager || !usbManager->isSupportThisDevice(vid, pid))
        return;
    if (usbManager->isHidDeviceOpen())
        return;
    if (!usbManager->findDevice(vid, pid)) {
        showConnectionStatus(deviceNotDetectedText());
        return;
    }
    showConnectionStatus(LanguageUtilities::getTranslation(QStringLiteral("ConnectingDevice"),
                                                           QStringLiteral("正在连接设备")));
    if (usbManager->openHidDevice(vid, pid))
        showConnectionStatus(LanguageUtilities::getTranslation(QStringLiteral("DeviceConnected"),
                                                               QStringLiteral("设备已连接")),
                             usbManager->getSerialNumber());
    else
        showConnectionStatus(
            LanguageUtilities::getTranslation(QStringLiteral("UnableToConnectToDevice"),
                                              QStringLiteral("无法连接设备，请重新接入设备！")));
}

void Corvalinth::disconnectFromDevice()
{
    QMutexLocker locker(&deviceConnectionMutex);
    if (!usbManager || !usbManager->isHidDeviceOpen())
        return;
    // The command needs the open handle, so it goes out before the close. The same order holds in
    // the other two overloads.
    usbManager->sendDisconnectCommand();
    usbManager->closeHidDevice();
    showConnectionStatus(deviceNotDetectedText());
}

// Closes the pad only when the USB manager's current model is the given one; for another name the
// open pad and the status stay untouched.
void Corvalinth::disconnectFromDevice(const QString &device)
{
    QMutexLocker locker(&deviceConnectionMutex);
    if (!usbManager || !usbManager->isHidDeviceOpen() ||
        usbManager->getCurrentUsbDevice() != device)
        return;
    usbManager->sendDisconnectCommand();
    usbManager->closeHidDevice();
    showConnectionStatus(deviceNotDetectedText());
}

void Corvalinth::disconnectFromDevice(int vid, int pid, const QString &serialNumber)
{
    Q_UNUSED(serialNumber)
    QMutexLocker locker(&deviceConnectionMutex);
    if (!usbManager || !usbManager->isHidDeviceOpen() || !usbManager->isSupportThisDevice(vid, pid))
        return;
    usbManager->sendDisconnectCommand();
    usbManager->closeHidDevice();
    showConnectionStatus(deviceNotDetectedText());
}

// Entry point for plug and unplug events. Ids that belong to a known model go on to
// handlingDeviceUnplugEvent; the rest end here, at most with a notice in the title.
void Corvalinth::usbDeviceStateChanged(int vid, int pid, const QString &serialNumber,
                                       bool isAddived)
{
    if (!usbManager)
        return;
    const QString device = Utilities::getDeviceByVidPid(vid, pid, serialNumber);
    if (device == QLatin1String("UnknownDevice")) {
        DeviceCatalogue::UnservedPad unserved;
        if (!DeviceCatalogue::findUnservedPad(vid, pid, &unserved))
            return;
        const QString shown = unservedPadText(unserved);
        if (isAddived) {
            // The log's line, and the same in the window's title.
            qWarning().noquote() << DeviceCatalogue::unservedPadNotice(vid, pid);
            // An open pad keeps its own status in the title; the notice then goes to the log only.
            if (!usbManager->isHidDeviceOpen())
                showConnectionStatus(shown);
        } else if (statusText == shown) {
            // Only the notice of this very pad is taken back. If it was shown and a served pad has
            // connected since, statusText holds the connected text, the comparison fails and the
            // title stays.
            showConnectionStatus(deviceNotDetectedText());
        }
        return;
    }
    handlingDeviceUnplugEvent(isAddived ? QStringLiteral("DEVICE_ARRIVED")
                                        : QStringLiteral("DEVICE_LEFT"),
                              device, vid, pid, serialNumber);
}

void Corvalinth::handlingDeviceUnplugEvent(const QString &event, const QString &device, int vid,
                                           int pid, const QString &serialNumber)
{
    // Only the saved current model is opened or closed here. Another model's arrival is passed to
    // the profile widget, and its departure changes nothing.
    const bool current = device == Utilities::getCurrentDevice();
    if (event == QLatin1String("DEVICE_ARRIVED")) {
        if (current)
            connectToDevice(vid, pid, serialNumber);
        else if (deviceProfileManageWidget)
            deviceProfileManageWidget->setUsbDevice(Utilities::getDeviceInfoName(device));
    } else if (event == QLatin1String("DEVICE_LEFT") && current) {
        disconnectFromDevice(vid, pid, serialNumber);
    }
}

// Moves everything from the old model to the new one: the old pad is closed first, the model is
// saved, the profile and the widgets follow, and the new pad is opened last.
void Corvalinth::onUsbDeviceChanged(const QString &device)
{
    // A mutex of its own, because the disconnect and connect calls below take
    // deviceConnectionMutex themselves. The order is this one first, then that one; taking them
    // the other way round elsewhere could deadlock.
    QMutexLocker locker(&deviceSwitchMutex);
    WinClipboard::clearClipboard();
    // Announced while the old profile is still the current one. That is why onProfileChanged below
    // gets false and does not announce it again.
    if (actionCanvasWidget)
        actionCanvasWidget->willDisappear();
    MonitorDisplayFrontApplicationTool::instance()->setMonitorApplication({});
    disconnectFromDevice();

    QString model = Utilities::getDeviceByDeviceInfoName(device);
    // A name that matches no model falls back to the edition's default device.
    if (model.isEmpty())
        model =
            Utilities::getDeviceByDeviceInfoName(ZRCoreConfiguration::getSupportedDefaultDevice());
    Utilities::saveCurrentDevice(model);
    if (setting)
        setting->updateDisplay(model);

    QString folderName;
    QString folderPath;
    // A model without a stored profile takes its first one (onProfileChanged).
    std::ignore = Utilities::getDeviceConfig(model, folderName, folderPath);
    onProfileChanged(ProfileInformation(folderName, folderPath, model, QString(), QString()),
                     false);
    if (searchWidget)
        searchWidget->onCurrentDeviceChanged(model);
    if (actionCanvasWidget)
        actionCanvasWidget->stopAudioPlay(QString());
    if (deviceProfileManageWidget)
        deviceProfileManageWidget->initProfileWidgetDisplay(model);
    if (setting)
        setting->initEditProfileWidget(model);
    if (store && store->isVisible())
        QMetaObject::invokeMethod(store, "reloadStore");
    // Read afresh instead of using model: updateDisplay, reached through onProfileChanged, saves
    // the default device when the model is not supported.
    connectToDevice(Utilities::getCurrentDevice());
}

void Corvalinth::sendScreenOffCommand()
{
    // Any other screen-off setting makes this and the wake-up call below do nothing, as does a
    // closed pad.
    if (Utilities::getScreenOffTime() == kScreenOffFollowsSystem && usbManager &&
        usbManager->isHidDeviceOpen())
        usbManager->sendScreenOffPack();
}

void Corvalinth::sendWakeUpScreenPack()
{
    if (Utilities::getScreenOffTime() == kScreenOffFollowsSystem && usbManager &&
        usbManager->isHidDeviceOpen())
        usbManager->sendWakeUpScreenPack();
}

void Corvalinth::startSessionObserver()
{
    systemObserver = SystemSessionObserver::create(nullptr);
    // A locked screen closes the pad at once; the unlock opens it again on
    // the next turn of the event loop, with the device current then.
    connect(systemObserver, &SystemSessionObserver::sigScreenLocked, this,
            qOverload<>(&Corvalinth::disconnectFromDevice));
    connect(systemObserver, &SystemSessionObserver::sigScreenUnlocked, this, [this] {
        // With this as the timer's context, the call is dropped if the window is destroyed first.
        QTimer::singleShot(0, this, [this] { connectToDevice(Utilities::getCurrentDevice()); });
    });
    connect(systemObserver, &SystemSessionObserver::sigSystemWillSleep, this, [this] {
        qInfo() << "电脑进入睡眠状态";
        // Marked as sleeping before the pad closes; the wake handler clears the mark before it
        // sends its event.
        ZRWebSocketServer::instance()->setIsSleeping(true);
        disconnectFromDevice();
        // The pad has its disconnect command: the sleep may go on.
        if (systemObserver)
            systemObserver->allowSleep();
    });
    connect(systemObserver, &SystemSessionObserver::sigSystemDidWake, this, [this] {
        qInfo() << "电脑从休眠状态被唤醒";
        ZRWebSocketServer::instance()->setIsSleeping(false);
        // On the next turn of the event loop the wake event goes out first, then the JS plugins
        // are reloaded, and the pad is opened last.
        QTimer::singleShot(0, this, [this] {
            ZRWebSocketServer::instance()->sendGlobalEvent(QStringLiteral("systemDidWakeUp"));
            ZRPluginManager::instance()->reloadJSPlugins(true);
            connectToDevice(Utilities::getCurrentDevice());
        });
    });
    connect(systemObserver, &SystemSessionObserver::sigSystemWillShutDown, this,
            &Corvalinth::onSessionEnding);
    // Started after the connections above, so that no early signal is missed.
    std::ignore = systemObserver->start();
}

void Corvalinth::connectSystemSignal()
{
    // A second route to onSessionEnding beside the observer's shutdown signal, so that method has
    // to bear being run twice.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager &) { onSessionEnding(); });
}

void Corvalinth::onSessionEnding()
{
    // Sent while the pad is still open; sendScreenOffCommand does nothing on a closed one. The
    // event loop is not ended here.
    sendScreenOffCommand();
    closeSubWindows();
}
