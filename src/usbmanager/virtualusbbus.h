#pragma once

#include "usbmanager/usbbus.h"

#include <QList>
#include <QMap>

#include <memory>

// One device attached to a virtual bus.
struct VirtualUsbDevice
{
    int vendorId = 0;
    int productId = 0;
    // Result of reading its descriptor (a libusb error makes it unreadable).
    int descriptorResult = LIBUSB_SUCCESS;
    // Endpoint address -> maximum packet size; other endpoints answer LIBUSB_ERROR_NOT_FOUND.
    QMap<unsigned char, int> maxPacketSizes;
};

// A USB bus whose devices are attached and detached in software, such as the
// pad simulator's pad: lists and descriptors as libusb gives them, and hot-plug
// contexts that hear of each change. Thread-safe; handleEvents() blocks on a
// condition variable, as libusb does.
//
// Every libusb call of the bus asks callResult() first, so a derived bus can
// answer with an error instead.
class VirtualUsbBus : public UsbBus
{
public:
    VirtualUsbBus();
    ~VirtualUsbBus() override;

    Q_DISABLE_COPY_MOVE(VirtualUsbBus)

    // Attaches a device and reports its arrival; the result names it for unplug().
    int plug(const VirtualUsbDevice &device);
    // Detaches the device and reports its departure; false when it is not attached.
    bool unplug(int deviceId);
    QList<VirtualUsbDevice> devices() const;

    // What the bus has been asked so far.
    int initCount() const;     // libusb_init(NULL) calls
    int exitCount() const;     // libusb_exit(NULL) calls
    int openListCount() const; // device lists not yet freed
    int handleEventsCount() const;
    int registeredCallbackCount() const;

    int init() override;
    void exit() override;
    int getDeviceList(std::unique_ptr<UsbDeviceList> *list) override;
    std::unique_ptr<UsbHotplugContext> createHotplugContext() override;

    // The libusb calls whose result a derived bus may decide.
    enum class Call {
        Init,              // libusb_init(NULL)
        DeviceList,        // libusb_get_device_list
        HotplugInit,       // libusb_init of a hot-plug context
        HotplugCapability, // libusb_has_capability: 1 when available, 0 when not
        RegisterCallback,  // libusb_hotplug_register_callback
        HotplugDescriptor, // the descriptor read for a hot-plug report
    };

    struct State;

protected:
    // LIBUSB_SUCCESS (1 for HotplugCapability) unless a derived bus says otherwise.
    virtual int callResult(Call call) const;

    // Reports an event of any kind (libusb's or not) for this device to the hot-plug contexts.
    void reportEvent(int event, const VirtualUsbDevice &device);

private:
    std::shared_ptr<State> m_state;
};
