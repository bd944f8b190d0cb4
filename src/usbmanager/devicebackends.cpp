/*
 * Hands out one shared HID backend and one shared USB bus for the whole process. Both getters take
 * the lock, let chooseDefault fill what is still null and return a shared pointer. With a pad
 * socket path set, both defaults come from one PadSocketBackend.
 */
#include "devicebackends.h"

#include "hidapibackend.h"
#include "libusbbus.h"
#include "padsocket/padsocketbackend.h"

#include <mutex>

namespace {

struct Backends
{
    std::mutex lock;
    std::shared_ptr<HidBackend> hid;
    std::shared_ptr<UsbBus> usb;
    // Made once, on the first use of a backend while CORVALINTH_PAD_SOCKET is set.
    std::shared_ptr<PadSocketBackend> padSocket;
};

Backends &backends()
{
    static Backends instance;
    return instance;
}

// Called with the lock held.
void chooseDefault(Backends &b)
{
    if (b.hid && b.usb)
        return;
    const QString socketPath = DeviceBackends::padSocketPath();
    if (!socketPath.isEmpty()) {
        if (!b.padSocket)
            b.padSocket = std::make_shared<PadSocketBackend>(socketPath);
        // Only empty slots are filled, so a backend set for testing stays in place beside a
        // default for the other.
        if (!b.hid)
            b.hid = b.padSocket->hid();
        if (!b.usb)
            b.usb = b.padSocket->usb();
        return;
    }
    if (!b.hid)
        b.hid = std::make_shared<HidApiBackend>();
    if (!b.usb)
        b.usb = std::make_shared<LibusbBus>();
}

} // namespace

std::shared_ptr<HidBackend> DeviceBackends::hid()
{
    Backends &b = backends();
    std::lock_guard<std::mutex> locker(b.lock);
    chooseDefault(b);
    return b.hid;
}

std::shared_ptr<UsbBus> DeviceBackends::usb()
{
    Backends &b = backends();
    std::lock_guard<std::mutex> locker(b.lock);
    chooseDefault(b);
    return b.usb;
}

QString DeviceBackends::padSocketPath()
{
    return qEnvironmentVariable("CORVALINTH_PAD_SOCKET");
}

void DeviceBackends::setForTesting(std::shared_ptr<HidBackend> hid, std::shared_ptr<UsbBus> usb)
{
    Backends &b = backends();
    std::lock_guard<std::mutex> locker(b.lock);
    // A null argument empties its slot, and the next getter call chooses a default for it.
    // Pointers handed out earlier keep the former backend alive.
    b.hid = std::move(hid);
    b.usb = std::move(usb);
}
