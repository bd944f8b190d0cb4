#pragma once

#include <libusb.h>

#include <functional>
#include <memory>

class UsbBus;

// One-shot questions about the devices attached to the USB bus, each asked on
// libusb's default context: the context is set up, the device list taken and
// walked in order, and both released again before the answer is returned.
// A device whose descriptor cannot be read is logged and skipped; the walk
// goes on with the next device.
class UsbEnumerator
{
public:
    // Without a bus the one DeviceBackends picks is used, looked up on every query.
    explicit UsbEnumerator(std::shared_ptr<UsbBus> bus = nullptr);

    // Whether a device with the vendor/product pair is attached.
    bool findDevice(int vendorId, int productId) const;
    // The maximum packet size of an endpoint address on the first device with the
    // pair: libusb's negative error when it has no such endpoint, -1 when no device
    // has the pair or the bus cannot be listed.
    int getMaxPacketSize(int vendorId, int productId, unsigned char endpoint) const;
    // The descriptor of the first device with the pair; all zero when there is none.
    libusb_device_descriptor getDeviceDescriptor(int vendorId, int productId) const;
    // Whether an attached device's pair satisfies the predicate.
    bool findDeviceMatching(const std::function<bool(int vendorId, int productId)> &matches) const;

private:
    // Calls visit for every device whose descriptor could be read until it returns
    // true. False when the bus could not be listed at all.
    bool walk(const std::function<bool(const class UsbDeviceList &list, int index,
                                       const libusb_device_descriptor &descriptor)> &visit) const;

    std::shared_ptr<UsbBus> m_bus;
};
