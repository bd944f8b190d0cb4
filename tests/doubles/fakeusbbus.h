#pragma once

#include "usbmanager/virtualusbbus.h"

#include <mutex>

using FakeUsbDevice = VirtualUsbDevice;

// A USB bus for tests: devices are plugged and unplugged by the test, and every
// libusb result can be made to fail.
class FakeUsbBus : public VirtualUsbBus
{
public:
    FakeUsbBus() = default;

    // Failures to inject (libusb error codes; LIBUSB_SUCCESS restores).
    void setInitResult(int result);
    void setDeviceListResult(int result);
    void setHotplugInitResult(int result);
    void setHotplugCapability(bool available);
    void setRegisterResult(int result);
    // Makes hot-plug reports of the next events carry this descriptor result.
    void setHotplugDescriptorResult(int result);
    // Delivers an event of a kind libusb does not define to the hot-plug contexts.
    void sendUnknownHotplugEvent(int vendorId, int productId);

protected:
    int callResult(Call call) const override;

private:
    mutable std::mutex m_lock;
    int m_initResult = LIBUSB_SUCCESS;
    int m_listResult = LIBUSB_SUCCESS;
    int m_hotplugInitResult = LIBUSB_SUCCESS;
    bool m_hotplugCapability = true;
    int m_registerResult = LIBUSB_SUCCESS;
    int m_hotplugDescriptorResult = LIBUSB_SUCCESS;
};
