#include "usbdevicesession.h"

bool UsbManager::openHidDevice(const QString &) { return m_isOpen; }
bool UsbManager::openHidDevice(int, int) { return m_isOpen; }
void UsbManager::closeHidDevice() {}
void UsbManager::startHidReadThread() {}
void UsbManager::stopHidReadThread() {}
void UsbManager::startHidWriteThread() {}
void UsbManager::stopHidWriteThread() {}
bool UsbManager::writeData(const unsigned char *) { return false; }
int UsbManager::hidSendFeatureReport(const unsigned char *, size_t) { return -1; }
int UsbManager::hidGetFeatureReport(unsigned char *, size_t) { return -1; }
int UsbManager::hidGetInputReport(unsigned char *, size_t) { return -1; }
QString UsbManager::hidErrorText() { return {}; }

namespace UsbManagerSettings {
qint64 screenOffTime() { return -10087; }
QString defaultDeviceModel() { return {}; }
} // namespace UsbManagerSettings
