/*
 * Hands out the firmware version and serial number by value, each copied while the mutex that
 * guards it is held.
 */
#include "usbdevicesession.h"

void UsbManager::readDataFromHidDevice() {}

QString UsbManager::getHardwareFirmwareVersion()
{
    QMutexLocker locker(&m_firmwareGuard);
    return m_firmwareVersion;
}

QString UsbManager::getFirmwareVersion() const
{
    QMutexLocker locker(&m_firmwareGuard);
    return m_firmwareVersion;
}

QString UsbManager::getSerialNumber() const
{
    QMutexLocker locker(&m_modelGuard);
    return m_serialNumber;
}

bool UsbManager::isOldK15Version() { return true; }
