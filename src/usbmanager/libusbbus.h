/*
 * Declares the UsbBus implementation on libusb, which keeps no members of its own.
 */
#pragma once

#include "usbbus.h"

// The USB bus on libusb-1.0.
class LibusbBus : public UsbBus
{
public:
    int init() override;
    void exit() override;
    int getDeviceList(std::unique_ptr<UsbDeviceList> *list) override;
    std::unique_ptr<UsbHotplugContext> createHotplugContext() override;
};
