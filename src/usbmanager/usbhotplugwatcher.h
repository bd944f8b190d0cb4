#pragma once

#include "threadend.h"

#include <QObject>

#include <libusb.h>

#include <atomic>
#include <memory>
#include <mutex>

class QThread;
class UsbHotplugContext;
class UsbBus;

// Watches the USB bus for devices arriving and leaving, on a thread of its own
// with a libusb context of its own, for as long as it runs. Every device already
// attached when the watch starts is reported as an arrival first.
class UsbHotplugWatcher : public QObject
{
    Q_OBJECT

public:
    // Without a bus the one DeviceBackends picks when the watch starts is used.
    explicit UsbHotplugWatcher(std::shared_ptr<UsbBus> bus = nullptr, QObject *parent = nullptr);
    ~UsbHotplugWatcher() override;

    // Starts the watching thread; does nothing while one runs.
    void start();
    // Ends the watch and waits for its thread; does nothing when none runs.
    void stop();
    // True from start() until stop() or until the watch failed to set itself up.
    bool isRunning() const;

    // How often stop() repeats its wake-up while the watching thread has not
    // ended (a wake-up that came just before the thread began to wait).
    static constexpr int StopWakeRepeatMs = 100;

signals:
    // One per arrival (isArrived true) or departure (false) of any USB device,
    // emitted on the watching thread. serialNumber is always empty.
    void sigUsbDeviceStateChanged(int vid, int pid, const QString &serialNumber, bool isArrived);

private:
    void listen();
    void onHotplugEvent(libusb_hotplug_event event, int descriptorResult,
                        const libusb_device_descriptor &descriptor);
    void failSetup();

    std::shared_ptr<UsbBus> m_bus;
    QThread *m_thread = nullptr;
    ThreadEnd m_threadEnd;
    std::atomic_bool m_running{false};
    // Guards the context's set-up and release against stop() on another thread.
    std::mutex m_contextLock;
    std::unique_ptr<UsbHotplugContext> m_context;
};
