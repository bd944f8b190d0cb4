/*
 * Answers one-off questions about attached USB devices through one shared walk over the bus. Each
 * query hands walk a lambda that tests a descriptor, leaves the answer in a captured local and
 * returns true to end the walk. That local starts at its "nothing found" value, so a bus that
 * cannot be listed gives the same answer as one without a match.
 */
#include "usbenumerator.h"

#include "devicebackends.h"
#include "usbbus.h"

#include <QDebug>

UsbEnumerator::UsbEnumerator(std::shared_ptr<UsbBus> bus) : m_bus(std::move(bus)) {}

bool UsbEnumerator::walk(const std::function<bool(const UsbDeviceList &, int,
                                                  const libusb_device_descriptor &)> &visit) const
{
    // The local pointer keeps the bus alive until exit() has run, even when no member holds it.
    const std::shared_ptr<UsbBus> bus = m_bus ? m_bus : DeviceBackends::usb();
    const int initResult = bus->init();
    if (initResult < 0) {
        qCritical() << "Error: libusb_init(NULL) return" << initResult;
        return false;
    }

    std::unique_ptr<UsbDeviceList> list;
    const int count = bus->getDeviceList(&list);
    if (count < 0 || !list) {
        // init() has succeeded by now, so this early return has to pair it with exit() itself.
        bus->exit();
        qCritical() << "Error: libusb_get_device_list(NULL, &devs) return" << count;
        return false;
    }

    for (int index = 0; index < list->count(); ++index) {
        libusb_device_descriptor descriptor{};
        const int result = list->getDeviceDescriptor(index, &descriptor);
        if (result < 0) {
            // One unreadable device must not hide the ones behind it.
            qCritical() << "Error: failed to get device descriptor" << result
                        << libusb_error_name(result);
            continue;
        }
        if (visit(*list, index, descriptor))
            break;
    }

    // The list has to be freed before exit(), because its devices belong to the context that
    // exit() tears down.
    list.reset(); // libusb_free_device_list(list, 1)
    bus->exit();
    return true;
}

bool UsbEnumerator::findDevice(int vendorId, int productId) const
{
    bool found = false;
    walk([&](const UsbDeviceList &, int, const libusb_device_descriptor &descriptor) {
        found = descriptor.idVendor == vendorId && descriptor.idProduct == productId;
        return found;
    });
    return found;
}

int UsbEnumerator::getMaxPacketSize(int vendorId, int productId, unsigned char endpoint) const
{
    int size = -1;
    walk([&](const UsbDeviceList &list, int index, const libusb_device_descriptor &descriptor) {
        if (descriptor.idVendor != vendorId || descriptor.idProduct != productId)
            return false;
        // A negative error is kept as the answer too and ends the walk.
        size = list.getMaxPacketSize(index, endpoint);
        return true;
    });
    return size;
}

libusb_device_descriptor UsbEnumerator::getDeviceDescriptor(int vendorId, int productId) const
{
    libusb_device_descriptor found{};
    walk([&](const UsbDeviceList &, int, const libusb_device_descriptor &descriptor) {
        if (descriptor.idVendor != vendorId || descriptor.idProduct != productId)
            return false;
        // Copied out, since the descriptor is a local of walk's loop.
        found = descriptor;
        return true;
    });
    return found;
}

bool UsbEnumerator::findDeviceMatching(const std::function<bool(int, int)> &matches) const
{
    bool found = false;
    walk([&](const UsbDeviceList &, int, const libusb_device_descriptor &descriptor) {
        found = matches(descriptor.idVendor, descriptor.idProduct);
        return found;
    });
    return found;
}
