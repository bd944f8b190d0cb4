#pragma once

#include <QString>

#include <memory>

class HidBackend;
class UsbBus;

// Picks the HID backend and the USB bus the device link talks to: hidapi and
// libusb by default, the pad simulator's socket when the environment variable
// CORVALINTH_PAD_SOCKET names one, or whatever a test injected.
class DeviceBackends
{
public:
    DeviceBackends() = delete;

    static std::shared_ptr<HidBackend> hid();
    static std::shared_ptr<UsbBus> usb();

    // The socket named by CORVALINTH_PAD_SOCKET, empty when unset.
    static QString padSocketPath();

    // For tests only: use these backends from now on; nulls go back to the default choice.
    static void setForTesting(std::shared_ptr<HidBackend> hid, std::shared_ptr<UsbBus> usb);
};
