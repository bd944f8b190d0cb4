/*
 * Gives the HID write an empty body: calling it sends nothing.
 */
#include "usbdevicesession.h"

void UsbManager::writeDataToHidDevice() {}
