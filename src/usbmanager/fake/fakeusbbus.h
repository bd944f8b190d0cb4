#pragma once

#include "usbmanager/usbbus.h"

#include <QList>
#include <QMap>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

// One device on the fake bus.
struct FakeUsbDevice
{
    int vendorId = 0;
    int productId = 0;
    // Result of reading its descriptor (a libusb error makes it unreadable).
    int descriptorResult = LIBUSB_SUCCESS;
    // Endpoint address -> maximum packet size; other endpoints answer LIBUSB_ERROR_NOT_FOUND.
    QMap<unsigned char, int> maxPacketSizes;
};

// A USB bus for tests: devices are plugged and unplugged by the test, every
// libusb result can be made to fail, and hot-plug contexts hear of each change.
// Thread-safe; handleEvents() blocks on a condition variable, as libusb does.
class FakeUsbBus : public UsbBus
{
public:
    FakeUsbBus();
    ~FakeUsbBus() override;

    // Attaches a device and reports its arrival; the result names it for unplug().
    int plug(const FakeUsbDevice &device);
    // Detaches the device and reports its departure; false when it is not attached.
    bool unplug(int deviceId);
    QList<FakeUsbDevice> devices() const;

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

    // Counters for tests that check how the bus was used.
    int initCount() const;     // libusb_init(NULL) calls
    int exitCount() const;     // libusb_exit(NULL) calls
    int openListCount() const; // device lists not yet freed
    int handleEventsCount() const;
    int registeredCallbackCount() const;

    int init() override;
    void exit() override;
    int getDeviceList(std::unique_ptr<UsbDeviceList> *list) override;
    std::unique_ptr<UsbHotplugContext> createHotplugContext() override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
