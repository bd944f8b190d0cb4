#include "usbhotplugwatcher.h"

#include "devicebackends.h"
#include "usbbus.h"

#include <QDebug>
#include <QThread>

#include <cstdio>

UsbHotplugWatcher::UsbHotplugWatcher(std::shared_ptr<UsbBus> bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus))
{}

UsbHotplugWatcher::~UsbHotplugWatcher()
{
    stop();
}

bool UsbHotplugWatcher::isRunning() const
{
    return m_running;
}

void UsbHotplugWatcher::start()
{
    if (m_thread)
        return;
    const std::shared_ptr<UsbBus> bus = m_bus ? m_bus : DeviceBackends::usb();
    {
        std::lock_guard<std::mutex> locker(m_contextLock);
        m_context = bus->createHotplugContext();
    }
    // Set before the thread runs, so a stop() right after start() is not missed.
    m_running = true;
    m_thread = QThread::create(m_threadEnd.wrap([this] { listen(); }));
    m_thread->setObjectName(QStringLiteral("UsbHotplugWatcher"));
    m_thread->start(QThread::InheritPriority);
}

void UsbHotplugWatcher::stop()
{
    if (!m_thread)
        return;
    m_running = false;
    m_thread->quit();
    // The thread blocks until an event comes or it is woken; the wake-up is
    // repeated in case the thread was between its check and its wait.
    for (;;) {
        {
            std::lock_guard<std::mutex> locker(m_contextLock);
            if (m_context)
                m_context->interrupt();
        }
        if (m_threadEnd.join(m_thread, QDeadlineTimer(StopWakeRepeatMs)))
            break;
    }
    delete m_thread;
    m_thread = nullptr;

    std::lock_guard<std::mutex> locker(m_contextLock);
    if (m_context) {
        m_context->deregisterCallback();
        m_context->exit();
        m_context.reset();
    }
}

void UsbHotplugWatcher::failSetup()
{
    // Called with the context lock held.
    m_running = false;
    m_context->exit();
}

void UsbHotplugWatcher::listen()
{
    qInfo() << "启动热拔插监听线程。";
    {
        std::lock_guard<std::mutex> locker(m_contextLock);
        const int result = m_context->init();
        if (result < 0) {
            qCritical("Failed to initialize libusb: %s", libusb_error_name(result));
            failSetup();
            return;
        }
        if (!m_context->hasHotplugCapability()) {
            qCritical("Hotplug capabilites are not support on this is platform.");
            failSetup();
            return;
        }
    }
    // Registered outside the lock: with enumerate the callback runs right here for
    // every attached device, and stop() must still be able to interrupt meanwhile.
    const int registered = m_context->registerCallback(
        [this](libusb_hotplug_event event, int descriptorResult,
               const libusb_device_descriptor &descriptor) {
            onHotplugEvent(event, descriptorResult, descriptor);
        },
        true);
    if (registered < 0) {
        qCritical("Failed to resigter hotplug callback: %s", libusb_error_name(registered));
        std::lock_guard<std::mutex> locker(m_contextLock);
        failSetup();
        return;
    }

    // Blocks until an event or a wake-up from stop(): an idle bus costs nothing.
    while (m_running) {
        const int result = m_context->handleEvents(UsbHotplugContext::WaitForEvent);
        if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED)
            qCritical("libusb_handle_events_completed() failed: %s", libusb_error_name(result));
    }
    qInfo() << "停止热拔插监听线程。";
}

void UsbHotplugWatcher::onHotplugEvent(libusb_hotplug_event event, int descriptorResult,
                                       const libusb_device_descriptor &descriptor)
{
    if (descriptorResult < 0) {
        // Without a descriptor the pair is unknown: reporting it would name a device
        // that is not there.
        std::fprintf(stderr, "Fail to get device descriptor: %d, %s\n", descriptorResult,
                     libusb_error_name(descriptorResult));
        return;
    }
    switch (event) {
    case LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED:
        emit sigUsbDeviceStateChanged(descriptor.idVendor, descriptor.idProduct, QString(), true);
        break;
    case LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT:
        emit sigUsbDeviceStateChanged(descriptor.idVendor, descriptor.idProduct, QString(), false);
        break;
    default:
        qCritical() << "错误：不支持热拔插事件";
        break;
    }
}
