#pragma once

#include <QtGlobal>

#include <libusb.h>

#include <climits>
#include <functional>
#include <memory>

// A snapshot of the devices attached to the bus (libusb_get_device_list).
// Deleting it frees the list and unreferences its devices.
class UsbDeviceList
{
public:
    UsbDeviceList() = default;
    virtual ~UsbDeviceList() = default;
    Q_DISABLE_COPY_MOVE(UsbDeviceList)

    virtual int count() const = 0;
    // libusb_get_device_descriptor of the device at index: 0 or a libusb error.
    virtual int getDeviceDescriptor(int index, libusb_device_descriptor *descriptor) const = 0;
    // libusb_get_max_packet_size of an endpoint address of the device at index:
    // the size or a (negative) libusb error.
    virtual int getMaxPacketSize(int index, unsigned char endpoint) const = 0;
};

// Hot-plug notification on a libusb context of its own. The callback runs on
// the thread that calls handleEvents() (and, for the devices already attached
// when registered with enumerate, on the thread that registers).
class UsbHotplugContext
{
public:
    // descriptorResult is the result of reading the device descriptor (0 or a
    // libusb error); the descriptor is all zero when it failed.
    using Callback = std::function<void(libusb_hotplug_event event, int descriptorResult,
                                        const libusb_device_descriptor &descriptor)>;

    // Deregisters a callback still registered and releases an initialised context.
    UsbHotplugContext() = default;
    virtual ~UsbHotplugContext() = default;
    Q_DISABLE_COPY_MOVE(UsbHotplugContext)

    virtual int init() = 0;                  // libusb_init(&context): 0 or a libusb error
    virtual void exit() = 0;                 // libusb_exit(context)
    virtual bool hasHotplugCapability() = 0; // libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)

    // libusb_hotplug_register_callback for arrivals and departures of any
    // vendor, product and class; with enumerate every device already attached
    // is reported as an arrival before this returns. 0 or a libusb error.
    virtual int registerCallback(Callback callback, bool enumerate) = 0;
    // libusb_hotplug_deregister_callback; no callback runs once it returned.
    virtual void deregisterCallback() = 0;

    // Handles pending events, blocking at most timeoutMs when there are none
    // (libusb_handle_events_timeout_completed); WaitForEvent blocks until an
    // event or interrupt() (libusb_handle_events_completed). 0 or a libusb error.
    virtual int handleEvents(int timeoutMs) = 0;
    static constexpr int WaitForEvent = INT_MAX;
    // Makes a handleEvents() that blocks on another thread return at once.
    virtual void interrupt() = 0;
};

// The USB bus: one-shot queries on libusb's default context and hot-plug
// contexts of their own.
class UsbBus
{
public:
    UsbBus() = default;
    virtual ~UsbBus() = default;
    Q_DISABLE_COPY_MOVE(UsbBus)

    virtual int init() = 0;  // libusb_init(NULL): 0 or a libusb error
    virtual void exit() = 0; // libusb_exit(NULL)
    // libusb_get_device_list(NULL, ...): the number of devices or a libusb error;
    // *list is set only on success.
    virtual int getDeviceList(std::unique_ptr<UsbDeviceList> *list) = 0;

    virtual std::unique_ptr<UsbHotplugContext> createHotplugContext() = 0;
};
