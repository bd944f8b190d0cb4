// Opening and closing a pad, the read and write threads' start and stop, and
// every access to the open HID device.

#include "usbmanager.h"
#include "usbmanager_p.h"

#include "devicebackends.h"
#include "hidbackend.h"
#include "timertool.h"
#include "udevrules.h"
#include "usbdevicesession.h"
#include "utilities/timings.h"

#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

namespace {

// Longest text kept from a device string, both for the log and for the stored serial number.
const int kMaxStr = 255;
// Largest frame an endpoint may give (a high-speed interrupt endpoint).
const int kLargestFrame = 1024;

// Formats an address in hexadecimal for the log; a null handle gives "0x0".
QString handleText(const void *handle)
{
    return QStringLiteral("0x%1").arg(quintptr(handle), 0, 16);
}

} // namespace

// Serials start at 1, so 0 cannot be mistaken for an opening.
quint64 UsbManager::connectionSerial() const
{
    const std::shared_ptr<DeviceSession> session = currentSession();
    return session && !session->closed ? session->serial : 0;
}

// Hands out a shared reference taken under the guard. Whoever holds it keeps the device object
// alive, even if closeHidDevice() drops the member in the meantime.
std::shared_ptr<UsbManager::DeviceSession> UsbManager::currentSession() const
{
    std::lock_guard<std::mutex> locker(d->m_sessionGuard);
    return d->m_session;
}

// The length is read at the time of the call, so the buffer must hold as many bytes as
// getOutputBufferLength() returns now.
bool UsbManager::writeData(const unsigned char *buffer)
{
    return writeReport(buffer, getOutputBufferLength());
}

bool UsbManager::writeReport(const unsigned char *report, int length)
{
    // Held across all attempts and their pauses, so no report from another thread gets in between
    // a failed write and its repeat.
    std::lock_guard<std::mutex> writeLocker(UsbManagerPrivate::s_hidWriteLock);
    // Fetched once: the retries stay with the opening they began on and do not move to a pad
    // opened later.
    const std::shared_ptr<DeviceSession> session = currentSession();
    const int attempts = 4;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // Checked before each attempt, so a stop or a close ends the retries early instead of
        // waiting for all four.
        if (d->m_writeStopRequest || !d->m_isOpen || !session || session->closed)
            return false;
        if (session->device->write(report, size_t(length)) != -1)
            return true;
        // No pause follows the last attempt: four writes have at most three pauses between them.
        if (attempt < attempts)
            QThread::msleep(unsigned(Timings::ms(Timings::WriteRetryPause)));
    }
    // Reached only when the fourth write has failed too; a stop or a close returned false above
    // without a log line.
    logCritical(QStringLiteral("发送数据失败：%1").arg(session->device->errorText()), true);
    return false;
}

int UsbManager::hidSendFeatureReport(const unsigned char *data, size_t length)
{
    // The local reference keeps the device from being destroyed during the call if the pad is
    // closed on another thread.
    const std::shared_ptr<DeviceSession> session = currentSession();
    return d->m_isOpen && session ? session->device->sendFeatureReport(data, length) : -1;
}

int UsbManager::hidGetFeatureReport(unsigned char *data, size_t length)
{
    const std::shared_ptr<DeviceSession> session = currentSession();
    return d->m_isOpen && session ? session->device->getFeatureReport(data, length) : -1;
}

int UsbManager::hidGetInputReport(unsigned char *data, size_t length)
{
    const std::shared_ptr<DeviceSession> session = currentSession();
    return d->m_isOpen && session ? session->device->getInputReport(data, length) : -1;
}

QString UsbManager::hidErrorText()
{
    const std::shared_ptr<DeviceSession> session = currentSession();
    return session ? session->device->errorText() : QString();
}

// Decides whether an open request is already met by the pad that is open. Models holds every model
// the request could mean, so a request by vendor/product pair succeeds for whichever model of that
// pair is current.
bool UsbManager::isOpenAs(const QStringList &models, const QString &request)
{
    logInfo(QStringLiteral("当前USB设备已打开！"));
    if (models.contains(getCurrentUsbDevice()))
        return true;
    // Another pad is open: this request is not served, and saying it was would
    // leave the caller talking to the wrong model.
    logWarning(QStringLiteral("openHidDevice: %1 requested while %2 is open")
                   .arg(request, getCurrentUsbDevice()),
               false);
    return false;
}

bool UsbManager::openHidDevice(const QString &model)
{
    // Held until the open has finished, so opening and closing cannot overlap. The mutex is not
    // recursive: nothing called from here may call openHidDevice() or closeHidDevice().
    std::lock_guard<std::mutex> deviceLocker(d->m_deviceLock);
    logInfo(QStringLiteral("openHidDevice(): handle = ") + handleText(currentSession().get()));
    if (d->m_isOpen)
        return isOpenAs({model}, model);

    int vendorId = 0;
    int productId = 0;
    if (!Utilities::getDeviceVidPid(model, &vendorId, &productId)) {
        qInfo().noquote() << "openHidDevice" << QStringLiteral("未知设备");
        return false;
    }
    return openHidDeviceAs(model, vendorId, productId);
}

bool UsbManager::openHidDevice(int vendorId, int productId)
{
    std::lock_guard<std::mutex> deviceLocker(d->m_deviceLock);
    logInfo(QStringLiteral("openHidDevice(): handle = ") + handleText(currentSession().get()));
    // Looked up before the open check, because isOpenAs() needs the candidates as well.
    const QStringList candidates = Utilities::getDevicesWithVidPid(vendorId, productId);
    const QString request =
        QStringLiteral("vid=%1, pid=%2").arg(vendorId, 0, 16).arg(productId, 0, 16);
    if (d->m_isOpen)
        return isOpenAs(candidates, request);

    QString model;
    // A single candidate is taken without asking whether this edition supports it; the filter
    // applies only when the pair is shared. With no candidate, or none supported, model stays
    // empty and the open is refused below.
    if (candidates.size() == 1) {
        model = candidates.first();
    } else {
        // A pair shared by two models: the first one this edition supports.
        for (const QString &candidate : candidates) {
            if (ZRCoreConfiguration::isSupportThisDevice(Utilities::getDeviceInfoName(candidate))) {
                model = candidate;
                break;
            }
        }
    }
    if (model.isEmpty()) {
        qInfo().noquote() << "openHidDevice" << QStringLiteral("不支持当前设备：%1").arg(request);
        return false;
    }
    return openHidDeviceAs(model, vendorId, productId);
}

// Steps shared by both forms once the model is known; the device lock is held.
bool UsbManager::openHidDeviceAs(const QString &model, int vendorId, int productId)
{
    {
        // Set before the device is looked for, so a failed open also leaves this model as the
        // current one.
        std::lock_guard<std::mutex> locker(d->m_modelGuard);
        d->m_currentModel = model;
    }
    if (!findDevice(vendorId, productId)) {
        logCritical(QStringLiteral("未找到设备！！！"), false);
        return false;
    }

    std::shared_ptr<HidBackend> backend = DeviceBackends::hid();
    // The result is only logged. This init() is paired with an exit() on the failure path below or
    // in closeHidDevice().
    logInfo(QStringLiteral("hid_init(): result = %1").arg(backend->init()));
    std::unique_ptr<HidDevice> device = backend->open(quint16(vendorId), quint16(productId));
    logInfo(QStringLiteral("hid_open(): handle = ") + handleText(device.get()));
    if (!device) {
        // Asked before exit(), while the backend is still set up. Only a permission problem gets
        // the longer advice in the debug window; the ids in it are padded to four digits, so 0xa12
        // shows as 0a12.
        const HidBackend::OpenFailure failure = backend->lastOpenFailure();
        if (failure.reason == HidBackend::OpenFailure::PermissionDenied) {
            logCritical(
                QStringLiteral("%1 (%2:%3) is plugged in but %4 cannot be opened: "
                               "permission denied. Install the udev rule %5 (run \"%6\" "
                               "in the Corvalinth source folder) and plug the pad in again.")
                    .arg(model, QStringLiteral("%1").arg(vendorId, 4, 16, QLatin1Char('0')),
                         QStringLiteral("%1").arg(productId, 4, 16, QLatin1Char('0')),
                         QString::fromLocal8Bit(failure.path), UdevRules::installedPath(),
                         UdevRules::installCommand()),
                true);
        }
        logInfo(QStringLiteral("hid_exit(): result = %1").arg(backend->exit()));
        return false;
    }

    // Static and atomic, so the numbers go on rising across openings and managers.
    static std::atomic<quint64> nextSerial{1};
    auto session = std::make_shared<DeviceSession>();
    session->serial = nextSerial++;
    session->backend = backend;
    session->device = std::move(device);
    // Stays valid for the rest of this method because the local session owns the device.
    HidDevice *hid = session->device.get();
    {
        // Published before m_isOpen becomes true, so a thread that sees the flag also finds the
        // session behind it.
        std::lock_guard<std::mutex> locker(d->m_sessionGuard);
        d->m_session = session;
    }
    {
        std::lock_guard<std::mutex> locker(UsbManagerPrivate::s_queueLock);
        // Whatever is still queued predates this opening and must not reach the new pad.
        clearQueuesLocked();
    }
    d->m_isOpen = true;

    QString text;
    // The string queries serve the log and the stored serial number; a failing one does not end
    // the opening.
    int result = hid->getManufacturerString(&text);
    logInfo(QStringLiteral("hid_get_manufacturer_string(handle, wstr, MAX_STR) return %1; "
                           "Manufacturer String: %2;")
                .arg(result)
                .arg(text.left(kMaxStr)));
    // Cleared before each query, so a failed one cannot log the previous string as its own.
    text.clear();
    result = hid->getProductString(&text);
    logInfo(QStringLiteral(
                "hid_get_product_string(handle, wstr, MAX_STR) return %1; Product String: %2;")
                .arg(result)
                .arg(text.left(kMaxStr)));
    text.clear();
    result = hid->getSerialNumberString(&text);
    // Code point of the first character, or 0 for an empty serial number.
    const uint firstCode = text.isEmpty() ? 0u : text.toUcs4().value(0);
    logInfo(QStringLiteral("hid_get_serial_number_string(handle, wstr, MAX_STR) return %1; Serial "
                           "Number String: (%2) %3;")
                .arg(result)
                .arg(firstCode)
                .arg(text.left(kMaxStr)));
    {
        std::lock_guard<std::mutex> locker(d->m_modelGuard);
        d->m_serialNumber = text.left(kMaxStr);
    }
    text.clear();
    result = hid->getIndexedString(1, &text);
    logInfo(QStringLiteral(
                "hid_get_indexed_string(handle, wstr, MAX_STR) return %1; Indexed String: %2;")
                .arg(result)
                .arg(text.left(kMaxStr)));

    // Address 0x01 is the OUT direction of endpoint 1, as bit 7 is clear.
    const int packetSize = getMaxPacketSize(vendorId, productId, model, 0x01);
    // Sizes from 64 to 1024 are taken: 512 gives frame 512 and buffer 513. A smaller size or a
    // negative error leaves the choice to the model's table.
    if (packetSize > 63 && packetSize <= kLargestFrame) {
        d->m_frameLengths = UsbFrameLengths{packetSize, packetSize + 1};
        d->m_frameFromEndpoint = true;
    } else {
        // Has to be cleared first: the pad already counts as open, and setUsbDevice() would keep
        // the old lengths while this flag is set.
        d->m_frameFromEndpoint = false;
        setUsbDevice(getCurrentUsbDevice());
    }

    {
        std::lock_guard<std::mutex> locker(d->m_firmwareGuard);
        // Clears what was learned from the pad opened before, ahead of the version query below.
        d->m_firmwareVersion.clear();
        d->m_firmwareQueried = false;
    }
    if (Utilities::getSupportGetDeviceVersionDevices().contains(getCurrentUsbDevice()))
        emit sigUpdateFirmwareVersionDisplay(getHardwareFirmwareVersion());

    resetScreenOffTimer(d->m_screenOffInterval);
    // Both starts return at once unless m_isOpen is set, so they have to come after it.
    startHidReadThread();
    startHidWriteThread();
    // Emitted with the device lock still held: a directly connected slot must not open or close
    // the pad.
    emit sigSuccessfullyConnectedToHidDevice();
    return true;
}

// Ends the current opening: the queues are emptied, both threads stopped, the session detached and
// the device released. A second call waits for the device lock, finds the pad closed and returns
// without another signal.
void UsbManager::closeHidDevice()
{
    std::lock_guard<std::mutex> deviceLocker(d->m_deviceLock);
    std::shared_ptr<DeviceSession> session = currentSession();
    logInfo(QStringLiteral("closeHidDevice(): handle = ") + handleText(session.get()));
    if (!d->m_isOpen)
        return;

    if (d->m_screenOffTimer)
        d->m_screenOffTimer->stop();
    {
        std::lock_guard<std::mutex> locker(UsbManagerPrivate::s_queueLock);
        clearQueuesLocked();
    }
    // Both stops need m_isOpen still true, since they return at once without it; that is why the
    // flag falls only afterwards.
    stopHidWriteThread();
    stopHidReadThread();

    // Emptied again now that the threads are stopped: the write thread queues
    // its start-up commands and may have been doing so while the close began.
    // Closed under the queue lock, so nothing is queued after this.
    {
        std::lock_guard<std::mutex> locker(UsbManagerPrivate::s_queueLock);
        d->m_isOpen = false;
        clearQueuesLocked();
    }
    // The next start clears the stop requests again, so a thread left over from this opening can
    // rely only on this flag to learn that it is over.
    session->closed = true;
    {
        std::lock_guard<std::mutex> locker(d->m_sessionGuard);
        // With the member's reference gone, a use count of 1 below means that only the local
        // session is left.
        d->m_session.reset();
    }
    // A logo job dropped with the queues never finishes: its flag and its
    // progress dialog must not wait for it.
    if (d->m_logoUploading.exchange(false))
        emit sigUploadCancelled();
    d->m_frameFromEndpoint = false;
    // The device closes when its last holder lets go: here, unless a thread
    // did not end in time and is still inside the HID library with it.
    if (session.use_count() == 1) {
        // Copied out first, because destroying the session also drops its backend pointer, and
        // exit() has to follow the closing of the device.
        std::shared_ptr<HidBackend> backend = session->backend;
        session.reset();
        logInfo(QStringLiteral("hid_close(): handle = ") + handleText(nullptr));
        logInfo(QStringLiteral("hid_exit(): result = %1").arg(backend->exit()));
    } else {
        session.reset();
        logWarning(QStringLiteral("closeHidDevice: a device thread is still running; "
                                  "the device is closed when it ends"),
                   false);
    }

    {
        std::lock_guard<std::mutex> locker(d->m_firmwareGuard);
        d->m_firmwareVersion.clear();
        d->m_firmwareQueried = false;
    }
    emit sigClosedHidDeviceConnection();
}

// Starts one reader for the current opening; does nothing without an open pad or while a reader is
// marked as started.
void UsbManager::startHidReadThread()
{
    if (!d->m_isOpen || d->m_readStarted)
        return;
    // Cleared before the thread exists, or the new reader could take the last stop request for its
    // own.
    d->m_readStopRequest = false;
    std::shared_ptr<DeviceSession> session = currentSession();
    // The lambda holds the session by value, which ties the reader to this opening and keeps its
    // device alive until the thread body ends.
    QThread *thread = QThread::create(
        d->m_readThreadEnd.wrap([this, session] { readDataFromHidDevice(session); }));
    thread->setObjectName(QStringLiteral("UsbReadThread"));
    // With this object as context the lambda runs on the manager's thread, although the new thread
    // emits the signal.
    connect(thread, &QThread::started, this, [this] { d->m_timerTool->startTimerTool(0); });
    // The thread object deletes itself once finished, so neither stop method deletes it.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    d->m_readThread = thread;
    thread->start(QThread::InheritPriority);
}

void UsbManager::stopHidReadThread()
{
    // A thread that has not yet marked itself started is stopped as well, so
    // that a close right after an open does not leave it running.
    if (!d->m_isOpen || (!d->m_readStarted && !d->m_readThread))
        return;
    // Set before the wake-up, so that a reader coming out of its wait already finds the request.
    d->m_readStopRequest = true;
    // The reader may be waiting for a report without limit: wake it.
    if (const std::shared_ptr<DeviceSession> session = currentSession(); session && session->device)
        session->device->wakeRead();
    if (d->m_readThread)
        d->m_readThread->quit();
    if (!d->m_readThreadEnd.join(d->m_readThread, QDeadlineTimer(Timings::ms(Timings::ThreadJoin))))
        logWarning(QStringLiteral("The read thread has not ended in time; it ends on its own."),
                   false);
    d->m_timerTool->stopTimerTool();
    logInfo(QStringLiteral("关闭接收数据线程。"));
    // Reset even when the join ran out of time, so that a later opening can start its own reader.
    d->m_readStarted = false;
}

void UsbManager::startHidWriteThread()
{
    // m_writeStarting covers the gap between creating the thread and its first instruction, so a
    // second call in that gap does not create another writer.
    if (!d->m_isOpen || d->m_writeStarted || d->m_writeStarting)
        return;
    d->m_writeStopRequest = false;
    {
        std::lock_guard<std::mutex> locker(d->m_waitLock);
        // A stop left pending from the previous writer must not end the new one's first wait.
        d->m_stopPending = false;
    }
    d->m_writeStarting = true;
    std::shared_ptr<DeviceSession> session = currentSession();
    QThread *thread = QThread::create(d->m_writeThreadEnd.wrap([this, session] {
        // Cleared on the new thread itself, just before the writer's body takes over.
        d->m_writeStarting = false;
        writeDataToHidDevice(session);
    }));
    thread->setObjectName(QStringLiteral("UsbWriteThread"));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    d->m_writeThread = thread;
    thread->start(QThread::InheritPriority);
}

void UsbManager::stopHidWriteThread()
{
    // Returns only when no writer is started, starting or still known by its thread object, so one
    // that has not begun yet is stopped too.
    if (!d->m_isOpen || (!d->m_writeStarted && !d->m_writeStarting && !d->m_writeThread))
        return;
    // The request comes before the wake-up, otherwise a woken writer could find no reason to end
    // and wait again.
    d->m_writeStopRequest = true;
    wakeWriter(Wake::Stop);
    if (d->m_writeThread)
        d->m_writeThread->quit();
    if (!d->m_writeThreadEnd.join(d->m_writeThread,
                                  QDeadlineTimer(Timings::ms(Timings::ThreadJoin))))
        logWarning(QStringLiteral("The write thread has not ended in time; it ends on its own."),
                   false);
    logInfo(QStringLiteral("关闭发送数据线程。"));
    // Reset after a timeout as well, or startHidWriteThread() would refuse to serve the next
    // opening.
    d->m_writeStarted = false;
}
