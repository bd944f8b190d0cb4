// Screen-off timer, wake and brightness. Placeholder bodies until they land.
#include "usbmanager.h"

void UsbManager::resetScreenOffTimer(long long) {}
void UsbManager::stopScreenOffTimer() {}
bool UsbManager::isDeviceSleeping() const { return m_isSleeping; }
void UsbManager::addScreenOffPack() {}
void UsbManager::sendScreenOffPack() {}
void UsbManager::addWakeUpScreenPack() {}
void UsbManager::sendWakeUpScreenPack() {}
int UsbManager::getCurrentBrightness() { return m_brightness; }
void UsbManager::addAdjustBrightnessPack(int, bool) {}
void UsbManager::sendAdjustBrightnessPack(int, bool) {}
void UsbManager::increaseBrightness(unsigned int) {}
void UsbManager::decreaseBrightness(unsigned int) {}
