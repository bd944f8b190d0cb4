// Hot-plug watching and the one-shot USB queries of the manager, served by the
// USB bus's watcher and enumerator.

#include "usbmanager.h"
#include "usbmanager_p.h"

#include "devicebackends.h"
#include "hidbackend.h"
#include "usbdevicesession.h"
#include "usbenumerator.h"
#include "usbhotplugwatcher.h"

#include "utilities/utilities.h"

#include <vector>

// The watcher is created at the first start and kept across stops, so the connection below is made
// once and a restart does not deliver changes twice.
void UsbManager::startHotplugListenerThread()
{
    if (!d->m_hotplugWatcher) {
        d->m_hotplugWatcher = new UsbHotplugWatcher(nullptr, this);
        // The direct connection passes the signal on in the thread that reports the change, so
        // receivers connected directly run there too.
        connect(d->m_hotplugWatcher, &UsbHotplugWatcher::sigUsbDeviceStateChanged, this,
                &UsbManager::sigUsbDeviceStateChanged, Qt::DirectConnection);
    }
    d->m_hotplugWatcher->start();
}

void UsbManager::stopHotplugListenerThread()
{
    if (d->m_hotplugWatcher)
        d->m_hotplugWatcher->stop();
}

bool UsbManager::findDevice(int vendorId, int productId)
{
    return UsbEnumerator().findDevice(vendorId, productId);
}

// An empty model, or one without a known id pair, gives false before the bus is searched.
bool UsbManager::findDevice(const QString &model)
{
    int vendorId = 0;
    int productId = 0;
    if (model.isEmpty() || !Utilities::getDeviceVidPid(model, &vendorId, &productId))
        return false;
    return findDevice(vendorId, productId);
}

int UsbManager::getMaxPacketSize(int vendorId, int productId, const QString &model,
                                 unsigned char endpoint)
{
    Q_UNUSED(model)
    return UsbEnumerator().getMaxPacketSize(vendorId, productId, endpoint);
}

// The answer goes into m_deviceFound and no list is returned. The mark is cleared first, so it
// reads false while the search runs.
void UsbManager::getUsbDeviceList()
{
    d->m_deviceFound = false;
    d->m_deviceFound = UsbEnumerator().findDeviceMatching(
        [this](int vendorId, int productId) { return isSupportThisDevice(vendorId, productId); });
}

int UsbManager::getHidReportDescriptor()
{
    // The local shared pointer keeps the session alive through the read, even if the manager drops
    // its own meanwhile.
    const std::shared_ptr<DeviceSession> session = currentSession();
    if (!d->m_isOpen || !session)
        return -1;
    std::vector<unsigned char> buffer(4096, 0);
    return session->device->getReportDescriptor(buffer.data(), buffer.size());
}

libusb_device_descriptor UsbManager::getDeviceDescriptor(int vendorId, int productId)
{
    return UsbEnumerator().getDeviceDescriptor(vendorId, productId);
}

// One id pair can belong to several models, so the current model must be among those listed for
// the pair.
bool UsbManager::isSupportThisDevice(int vendorId, int productId) const
{
    return Utilities::getDevicesWithVidPid(vendorId, productId).contains(getCurrentUsbDevice());
}

QList<HidDeviceInfo> UsbManager::getHidDeviceInformation(int vendorId, int productId)
{
    return DeviceBackends::hid()->enumerate(quint16(vendorId), quint16(productId));
}
