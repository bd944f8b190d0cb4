// Hot-plug watching and USB enumeration. Placeholder bodies until the USB bus lands.
#include "usbmanager.h"

#include "hidbackend.h"

void UsbManager::startHotplugListenerThread() {}
void UsbManager::stopHotplugListenerThread() {}
bool UsbManager::findDevice(int, int) { return false; }
bool UsbManager::findDevice(const QString &) { return false; }
int UsbManager::getMaxPacketSize(int, int, const QString &, unsigned char) { return -1; }
void UsbManager::getUsbDeviceList() {}
int UsbManager::getHidReportDescriptor() { return -1; }
bool UsbManager::isSupportThisDevice(int, int) const { return false; }
QList<HidDeviceInfo> UsbManager::getHidDeviceInformation(int, int) { return {}; }
