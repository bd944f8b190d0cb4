#pragma once

#include <QString>

#include <memory>

class HidBackend;
class UsbBus;

// The device link's backend for the pad simulator: a Unix socket, named by
// CORVALINTH_PAD_SOCKET, to a separate process that plays the pad
// (docs/pad-simulator.md). A thread of its own connects (and reconnects every
// half second while the simulator is away) and reads the simulator's
// messages. A plugged simulated pad is one device on the USB bus, with hot-plug
// reports, and one HID device; losing the connection unplugs it.
class PadSocketBackend
{
public:
    explicit PadSocketBackend(const QString &socketPath);
    ~PadSocketBackend();

    std::shared_ptr<HidBackend> hid() const;
    std::shared_ptr<UsbBus> usb() const;

    bool isConnected() const;
    // Blocks until a pad is plugged (or the time is up); true when one is.
    bool waitForPad(int timeoutMs) const;

    struct Link;

private:
    std::shared_ptr<Link> m_link;
    std::shared_ptr<HidBackend> m_hid;
};
