#pragma once

#include "fakepad.h"
#include "fakeusbbus.h"

#include <memory>

class HidBackend;

// The fake pads' world for tests: a FakeUsbBus on which pads are plugged and
// unplugged (with hot-plug reports), and a HID backend that opens the pads
// plugged there. install() makes the device link use both.
class FakePadBackend
{
public:
    FakePadBackend();
    ~FakePadBackend();

    std::shared_ptr<HidBackend> hid() const;
    std::shared_ptr<FakeUsbBus> usb() const;

    // Plugs a pad: on the bus with its endpoint size on endpoints 0x01 and 0x81,
    // and openable over HID.
    void plug(const std::shared_ptr<FakePad> &pad);
    std::shared_ptr<FakePad> plug(const QString &model);
    // Pulls the pad out; its open devices fail from now on.
    void unplug(const std::shared_ptr<FakePad> &pad);
    QList<std::shared_ptr<FakePad>> pads() const;

    // HID failures and counters.
    void setOpenFails(bool fails);
    // Opens fail as a node the user may not open does (permission denied).
    void setOpenDenied(bool denied);
    int hidInitCount() const;
    int hidExitCount() const;

    // Makes DeviceBackends hand out this world's backends; uninstall() goes back
    // to the default choice.
    void install();
    static void uninstall();

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::shared_ptr<FakeUsbBus> m_bus;
    std::shared_ptr<HidBackend> m_hid;
};
