/*
 * Puts libusb behind the UsbBus interfaces. LibusbBus works on libusb's default context (the null
 * argument), so its init() has to precede getDeviceList(), whose result owns the libusb array.
 * Watching for hot-plug events uses a separate context: init(), registerCallback(), then repeated
 * handleEvents() calls, from which the callback runs.
 */
#include "libusbbus.h"

#include <sys/time.h>

namespace {

class LibusbDeviceList : public UsbDeviceList
{
public:
    LibusbDeviceList(libusb_device **devices, int count) : m_devices(devices), m_count(count) {}
    // The 1 also drops the reference the list holds on each device, not just the array.
    ~LibusbDeviceList() override { libusb_free_device_list(m_devices, 1); }

    int count() const override { return m_count; }

    int getDeviceDescriptor(int index, libusb_device_descriptor *descriptor) const override
    {
        // m_devices is a plain C array; with a count of 3, index 3 would pass on its terminating
        // null entry.
        if (index < 0 || index >= m_count)
            return LIBUSB_ERROR_INVALID_PARAM;
        return libusb_get_device_descriptor(m_devices[index], descriptor);
    }

    int getMaxPacketSize(int index, unsigned char endpoint) const override
    {
        if (index < 0 || index >= m_count)
            return LIBUSB_ERROR_INVALID_PARAM;
        return libusb_get_max_packet_size(m_devices[index], endpoint);
    }

private:
    libusb_device **m_devices;
    int m_count;
};

class LibusbHotplugContext : public UsbHotplugContext
{
public:
    ~LibusbHotplugContext() override
    {
        deregisterCallback();
        exit();
    }

    int init() override
    {
        // A second init() keeps the existing context and its registration.
        if (m_context)
            return LIBUSB_SUCCESS;
        const int result = libusb_init(&m_context);
        if (result < 0)
            m_context = nullptr;
        return result;
    }

    void exit() override
    {
        if (!m_context)
            return;
        // The handle belongs to this context, so it has to go while the context still exists.
        deregisterCallback();
        libusb_exit(m_context);
        m_context = nullptr;
    }

    bool hasHotplugCapability() override
    {
        return libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0;
    }

    int registerCallback(Callback callback, bool enumerate) override
    {
        if (!m_context)
            return LIBUSB_ERROR_INVALID_PARAM;
        // One registration at a time: the old one is removed before its callback is replaced. The
        // new callback is stored before registering, because with enumerate libusb reports the
        // devices already present from inside the register call.
        deregisterCallback();
        m_callback = std::move(callback);
        const int result = libusb_hotplug_register_callback(
            m_context,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                              LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            enumerate ? LIBUSB_HOTPLUG_ENUMERATE : LIBUSB_HOTPLUG_NO_FLAGS,
            LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
            &LibusbHotplugContext::onEvent, this, &m_handle);
        m_registered = (result == LIBUSB_SUCCESS);
        return result;
    }

    void deregisterCallback() override
    {
        if (!m_registered)
            return;
        m_registered = false;
        libusb_hotplug_deregister_callback(m_context, m_handle);
    }

    int handleEvents(int timeoutMs) override
    {
        if (!m_context)
            return LIBUSB_ERROR_INVALID_PARAM;
        if (timeoutMs == WaitForEvent)
            return libusb_handle_events_completed(m_context, nullptr);
        // The time is split into seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
        timeval timeout{};
        timeout.tv_sec = timeoutMs / 1000;
        timeout.tv_usec = (timeoutMs % 1000) * 1000;
        return libusb_handle_events_timeout_completed(m_context, &timeout, nullptr);
    }

    void interrupt() override
    {
        if (m_context)
            libusb_interrupt_event_handler(m_context);
    }

private:
    static int LIBUSB_CALL onEvent(libusb_context *, libusb_device *device,
                                   libusb_hotplug_event event, void *userData)
    {
        auto *self = static_cast<LibusbHotplugContext *>(userData);
        libusb_device_descriptor descriptor{};
        const int result = libusb_get_device_descriptor(device, &descriptor);
        // A device whose descriptor cannot be read is still reported, with the error code and a
        // zeroed descriptor.
        if (result < 0)
            descriptor = libusb_device_descriptor{};
        if (self->m_callback)
            self->m_callback(event, result, descriptor);
        // Any result of 1 would make libusb drop the registration.
        return 0; // stay registered
    }

    libusb_context *m_context = nullptr;
    libusb_hotplug_callback_handle m_handle = 0;
    bool m_registered = false;
    Callback m_callback;
};

} // namespace

int LibusbBus::init()
{
    return libusb_init(nullptr);
}

void LibusbBus::exit()
{
    libusb_exit(nullptr);
}

int LibusbBus::getDeviceList(std::unique_ptr<UsbDeviceList> *list)
{
    libusb_device **devices = nullptr;
    const ssize_t count = libusb_get_device_list(nullptr, &devices);
    if (count < 0)
        return static_cast<int>(count);
    // A null list asks for the count alone, so the array is freed here.
    if (list)
        *list = std::make_unique<LibusbDeviceList>(devices, static_cast<int>(count));
    else
        libusb_free_device_list(devices, 1);
    return static_cast<int>(count);
}

std::unique_ptr<UsbHotplugContext> LibusbBus::createHotplugContext()
{
    return std::make_unique<LibusbHotplugContext>();
}
