#pragma once

#include "usbmanager.h"

#include <atomic>

// One opening of a pad: the device and the stop requests of the threads that
// serve it. The threads keep the session alive while they run, so the device
// is only released once no thread can still be using it.
struct UsbManager::DeviceSession
{
    std::atomic<bool> readStop{false};
    std::atomic<bool> writeStop{false};
};

// Persisted values the transport reads.
namespace UsbManagerSettings {
qint64 screenOffTime();
QString defaultDeviceModel();
} // namespace UsbManagerSettings
