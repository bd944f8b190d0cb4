/*
 * Holds the results a test wants libusb calls to give and hands them out through callResult(), the
 * hook overridden from the virtual bus. A result stays in force until it is set again; asking for
 * it does not use it up. Setters and callResult() take the same m_lock, so a test can change a
 * result while another thread asks for one.
 */
#include "fakeusbbus.h"

void FakeUsbBus::setInitResult(int result)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_initResult = result;
}

void FakeUsbBus::setDeviceListResult(int result)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_listResult = result;
}

void FakeUsbBus::setHotplugInitResult(int result)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_hotplugInitResult = result;
}

void FakeUsbBus::setHotplugCapability(bool available)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_hotplugCapability = available;
}

void FakeUsbBus::setRegisterResult(int result)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_registerResult = result;
}

void FakeUsbBus::setHotplugDescriptorResult(int result)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_hotplugDescriptorResult = result;
}

void FakeUsbBus::sendUnknownHotplugEvent(int vendorId, int productId)
{
    FakeUsbDevice device;
    device.vendorId = vendorId;
    device.productId = productId;
    // Called without m_lock: std::mutex is not recursive, so a callResult() from within the report
    // would deadlock.
    reportEvent(0x40, device);
}

int FakeUsbBus::callResult(Call call) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    switch (call) {
    case Call::Init:
        return m_initResult;
    case Call::DeviceList:
        return m_listResult;
    case Call::HotplugInit:
        return m_hotplugInitResult;
    case Call::HotplugCapability:
        return m_hotplugCapability ? 1 : 0;
    case Call::RegisterCallback:
        return m_registerResult;
    case Call::HotplugDescriptor:
        return m_hotplugDescriptorResult;
    }
    return LIBUSB_SUCCESS;
}
