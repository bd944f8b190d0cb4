/*
 * Creates and destroys the process-wide link to a pad and keeps the chosen model with the frame
 * length that goes with it. The constructor prepares the screen-off timer and the debounce tool;
 * the device itself is opened later by openHidDevice. The model string is read and written under
 * m_modelGuard, and the frame and report lengths are stored together as one value. Teardown keeps
 * a fixed order: hot-plug listening ends, the pad is told to disconnect, the device is closed, and
 * last come the threads that are still running.
 */
#include "usbmanager.h"
#include "usbmanager_p.h"

#include "timertool.h"
#include "usbdevicesession.h"

#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "utilities/timings.h"

#include <QDebug>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>

UsbManager *UsbManager::instancePointer = nullptr;
// Both locks are static, so they hold across every UsbManager, including one built directly
// instead of through instance().
std::mutex UsbManagerPrivate::s_queueLock;
std::mutex UsbManagerPrivate::s_hidWriteLock;

namespace {

// Frame length by model: the report length of each pad.
int frameLengthOfModel(const QString &model)
{
    static const QStringList k64 = {
        QStringLiteral("Corvalinth[K15]"),
        QStringLiteral("DV-B7701"),
        QStringLiteral("Corvalinth[K17]"),
    };
    static const QStringList k512 = {
        QStringLiteral("Corvalinth[K15V2]"),
        QStringLiteral("QuillRevaOne"),
        QStringLiteral("Q3"),
        QStringLiteral("ZM42"),
        QStringLiteral("Corvalinth[K15S]"),
        QStringLiteral("DV-B7703A"),
        QStringLiteral("VXK310"),
        QStringLiteral("VXK310E"),
        QStringLiteral("VXK310R"),
        QStringLiteral("TR270"),
        QStringLiteral("Corvalinth[K15M]"),
        QStringLiteral("Corvalinth[K19]"),
        QStringLiteral("VXK620"),
        QStringLiteral("BENO"),
        QStringLiteral("Corvalinth[K19A]"),
        QStringLiteral("Corvalinth[J05]"),
        QStringLiteral("Corvalinth[J07]"),
        QStringLiteral("W4"),
    };
    if (k64.contains(model))
        return 64;
    if (k512.contains(model))
        return 512;
    if (model == QLatin1String("Corvalinth[K18]"))
        return 1024;
    // 0 means the model is in none of the lists; setUsbDevice then falls back to the default
    // device.
    return 0;
}

} // namespace

UsbManager *UsbManager::instance()
{
    if (!instancePointer)
        instancePointer = new UsbManager();
    return instancePointer;
}

void UsbManager::release()
{
    delete instancePointer;
    instancePointer = nullptr;
}

void UsbManager::releaseBeforeAbruptEnd()
{
    UsbManager *manager = instancePointer;
    if (!manager)
        return;
    // Their receivers are not wound down: none of them runs any more.
    const QSignalBlocker blocker(manager);
    // The command needs the open device, as writeReport refuses every report once the pad is
    // closed.
    manager->sendDisconnectCommand();
    manager->closeHidDevice();
}

UsbManager::UsbManager(QObject *parent) : QObject(parent), d(std::make_unique<UsbManagerPrivate>())
{
    // Has to be set before restartScreenOffCountdown() below uses the current time.
    d->m_screenOffInterval = Utilities::getScreenOffTime();

    d->m_screenOffTimer = new QTimer(this);
    d->m_screenOffTimer->setObjectName(QStringLiteral("screenOffTimer"));
    connect(d->m_screenOffTimer, &QTimer::timeout, this, &UsbManager::sendScreenOffPack);
    // The stored time runs the timer as resetScreenOffTimer would run it.
    restartScreenOffCountdown();

    d->m_timerTool = new TimerTool(this);
    d->m_timerTool->setTimerInterval(unsigned(Timings::ms(Timings::DebounceTick)));
}

UsbManager::~UsbManager()
{
    stopHotplugListenerThread();
    sendDisconnectCommand();
    closeHidDevice();
    // A thread that outlived its stop request still refers to this object;
    // it ends as soon as it leaves the HID library.
    for (QThread *thread : {d->m_readThread.data(), d->m_writeThread.data()}) {
        // Waits without a deadline, unlike the joins in closeHidDevice(): returning earlier would
        // free members the thread still uses.
        if (thread)
            thread->wait();
    }
}

// Selects the model and, where allowed, its frame length. "Corvalinth[K17]" gives 64, stored as
// frame 64 and buffer 65. If the default device has no known length either, the model still
// changes but the old lengths stay.
void UsbManager::setUsbDevice(const QString &model)
{
    QString chosen = model;
    int length = frameLengthOfModel(chosen);
    if (length == 0) {
        qCritical().noquote() << "setUsbDevice"
                              << QStringLiteral("不支持此设备，已自动选择默认设备！");
        chosen =
            Utilities::getDeviceByDeviceInfoName(ZRCoreConfiguration::getSupportedDefaultDevice());
        length = frameLengthOfModel(chosen);
    }
    {
        std::lock_guard<std::mutex> locker(d->m_modelGuard);
        d->m_currentModel = chosen;
    }
    // The frame length of an open pad whose endpoint gave it stays: it is the
    // pad's, whatever model the manager is set to.
    if (length > 0 && !(d->m_isOpen && d->m_frameFromEndpoint))
        d->m_frameLengths = UsbFrameLengths{length, length + 1};
}

QString UsbManager::getCurrentUsbDevice() const
{
    // The returned copy is made while the lock is held, so a change on another thread cannot tear
    // it.
    std::lock_guard<std::mutex> locker(d->m_modelGuard);
    return d->m_currentModel;
}

bool UsbManager::isHidDeviceOpen() const
{
    return d->m_isOpen;
}

bool UsbManager::haveFindDevice() const
{
    return d->m_deviceFound;
}

bool UsbManager::isHidReadThreadStart() const
{
    return d->m_readStarted;
}

bool UsbManager::isHidWriteThreadStart() const
{
    return d->m_writeStarted;
}

int UsbManager::getFrameLength() const
{
    return d->m_frameLengths.load().frame;
}

int UsbManager::getOutputBufferLength() const
{
    // One byte more than the frame, for the report id in front: a frame of 512 gives 513.
    return d->m_frameLengths.load().buffer;
}

void UsbManager::onCurrentPageChanged(int page)
{
    d->m_currentPage = page;
}

void UsbManager::logInfo(const QString &text)
{
    qInfo().noquote() << text;
}

void UsbManager::logWarning(const QString &text, bool toDebugWindow)
{
    qWarning().noquote() << text;
    if (toDebugWindow)
        emit sigPrintLog(text);
}

void UsbManager::logCritical(const QString &text, bool toDebugWindow)
{
    qCritical().noquote() << text;
    if (toDebugWindow)
        emit sigPrintLog(text);
}
