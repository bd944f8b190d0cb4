#include "devicebackends.h"

#include "hidapibackend.h"
#include "libusbbus.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

struct Backends
{
    QMutex lock;
    std::shared_ptr<HidBackend> hid;
    std::shared_ptr<UsbBus> usb;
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
    if (!b.hid)
        b.hid = std::make_shared<HidApiBackend>();
    if (!b.usb)
        b.usb = std::make_shared<LibusbBus>();
}

} // namespace

std::shared_ptr<HidBackend> DeviceBackends::hid()
{
    Backends &b = backends();
    QMutexLocker locker(&b.lock);
    chooseDefault(b);
    return b.hid;
}

std::shared_ptr<UsbBus> DeviceBackends::usb()
{
    Backends &b = backends();
    QMutexLocker locker(&b.lock);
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
    QMutexLocker locker(&b.lock);
    b.hid = std::move(hid);
    b.usb = std::move(usb);
}
