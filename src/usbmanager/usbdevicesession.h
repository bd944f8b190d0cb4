#pragma once

#include "hidbackend.h"
#include "usbmanager.h"

#include <atomic>
#include <memory>

// One opening of a pad. The read and write threads hold the session while they
// run, so the device is closed (by the last holder) only when no thread can
// still be inside the HID library with it. `closed` is set once, when the pad
// is closed; a thread that outlived its stop request sees it and ends without
// touching the queues or the device of a later opening.
struct UsbManager::DeviceSession
{
    std::shared_ptr<HidBackend> backend;
    std::unique_ptr<HidDevice> device;
    std::atomic<bool> closed{false};
    // Tells this opening of the pad from every other one (1, 2, ...).
    quint64 serial = 0;
};
