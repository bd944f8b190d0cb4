/*
 * Plays a USB bus in software: plug(), unplug() and reportEvent() post an event to each registered
 * hot-plug context, whose handleEvents() later runs the callback on its own caller's thread. The
 * bus, its contexts and its device lists share one State through a shared_ptr, so contexts and
 * lists stay usable after the bus is gone. One mutex in State guards the device map, the counters
 * and the queues; each context has a second mutex, held while its callback runs. Where both are
 * held, the callback mutex is taken first.
 */
#include "virtualusbbus.h"

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <mutex>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

// Fields not set here stay zero from the braces. The ids are cut to 16 bits, so 0x15548 becomes
// 0x5548. bcdUSB is binary-coded decimal: 0x0200 reads as USB 2.00.
libusb_device_descriptor descriptorOf(const VirtualUsbDevice &device)
{
    libusb_device_descriptor descriptor{};
    descriptor.bLength = LIBUSB_DT_DEVICE_SIZE;
    descriptor.bDescriptorType = LIBUSB_DT_DEVICE;
    descriptor.bcdUSB = 0x0200;
    descriptor.bMaxPacketSize0 = 64;
    descriptor.idVendor = static_cast<uint16_t>(device.vendorId);
    descriptor.idProduct = static_cast<uint16_t>(device.productId);
    descriptor.iManufacturer = 1;
    descriptor.iProduct = 2;
    descriptor.iSerialNumber = 3;
    descriptor.bNumConfigurations = 1;
    return descriptor;
}

} // namespace

// A hot-plug report waiting for its context's handleEvents().
struct VirtualUsbBusEvent
{
    libusb_hotplug_event event;
    int descriptorResult;
    libusb_device_descriptor descriptor;
};

class VirtualHotplugContext;

struct VirtualUsbBus::State
{
    // Also guards each context's flags and queue. It is not recursive, so a method holding it must
    // not call one that locks it again.
    mutable std::mutex lock;
    QMap<int, VirtualUsbDevice> devices; // id -> device, in plug order
    // Grows with each plug() and is not reused, so an id kept after unplug() cannot name a later
    // device.
    int nextId = 1;
    const VirtualUsbBus *bus = nullptr; // asked for each call's result; null once it is gone
    int initCount = 0;
    int exitCount = 0;
    int openLists = 0;
    int handleEventsCount = 0;
    int registeredCallbacks = 0;
    QList<VirtualHotplugContext *> contexts;

    void broadcast(const VirtualUsbBusEvent &event); // lock held
    int result(VirtualUsbBus::Call call) const;      // lock held
};

class VirtualHotplugContext : public UsbHotplugContext
{
public:
    explicit VirtualHotplugContext(std::shared_ptr<VirtualUsbBus::State> state)
        : m_state(std::move(state))
    {
        std::lock_guard<std::mutex> locker(m_state->lock);
        m_state->contexts.append(this);
    }

    // Leaves the list of contexts before the members go, so broadcast() cannot reach a destroyed
    // context. deregisterCallback() is called outside the lock because it takes the same lock
    // itself.
    ~VirtualHotplugContext() override
    {
        deregisterCallback();
        std::lock_guard<std::mutex> locker(m_state->lock);
        m_state->contexts.removeAll(this);
    }

    int init() override
    {
        std::lock_guard<std::mutex> locker(m_state->lock);
        const int result = m_state->result(VirtualUsbBus::Call::HotplugInit);
        if (result < 0)
            return result;
        m_initialised = true;
        return LIBUSB_SUCCESS;
    }

    void exit() override
    {
        deregisterCallback();
        std::lock_guard<std::mutex> locker(m_state->lock);
        m_initialised = false;
    }

    bool hasHotplugCapability() override
    {
        std::lock_guard<std::mutex> locker(m_state->lock);
        return m_state->result(VirtualUsbBus::Call::HotplugCapability) > 0;
    }

    int registerCallback(Callback callback, bool enumerate) override
    {
        std::deque<VirtualUsbBusEvent> attached;
        {
            std::lock_guard<std::mutex> locker(m_state->lock);
            if (!m_initialised)
                return LIBUSB_ERROR_INVALID_PARAM;
            const int result = m_state->result(VirtualUsbBus::Call::RegisterCallback);
            if (result < 0)
                return result;
            m_callback = std::move(callback);
            m_registered = true;
            ++m_state->registeredCallbacks;
            // The snapshot is taken under the same lock that sets m_registered, so a concurrent
            // plug() lands either in this list or in m_pending, not in both.
            if (enumerate) {
                for (const VirtualUsbDevice &device : std::as_const(m_state->devices))
                    attached.push_back({LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED,
                                        device.descriptorResult,
                                        device.descriptorResult < 0 ? libusb_device_descriptor{}
                                                                    : descriptorOf(device)});
            }
        }
        // Like libusb, the devices already attached are reported before this returns.
        std::lock_guard<std::mutex> callbackLocker(m_callbackLock);
        // Runs without the state lock, so the callback may call bus methods that take it.
        for (const VirtualUsbBusEvent &event : attached)
            m_callback(event.event, event.descriptorResult, event.descriptor);
        return LIBUSB_SUCCESS;
    }

    // A running callback must not call this or exit() on its own context: it already runs under
    // the callback lock, which is not recursive.
    void deregisterCallback() override
    {
        {
            std::lock_guard<std::mutex> locker(m_state->lock);
            if (!m_registered)
                return;
            // Cleared before waiting on the callback lock: handleEvents() tests it ahead of each
            // report, so the rest of a batch it has already taken is abandoned.
            m_registered = false;
            --m_state->registeredCallbacks;
            // Dropping queued reports keeps a later registration from receiving events that came
            // before it.
            m_pending.clear();
        }
        m_wake.notify_all();
        // Waits for a callback in progress, so none runs after this returns.
        std::lock_guard<std::mutex> callbackLocker(m_callbackLock);
    }

    // Blocks until a report, an interrupt or the timeout, then takes the whole queue and delivers
    // it in order. A plain timeout finds the queue empty and still returns LIBUSB_SUCCESS.
    int handleEvents(int timeoutMs) override
    {
        std::unique_lock<std::mutex> locker(m_state->lock);
        ++m_state->handleEventsCount;
        if (!m_initialised)
            return LIBUSB_ERROR_INVALID_PARAM;
        // The wait releases the state lock, so plug() and interrupt() can run meanwhile. The
        // predicate is tested before sleeping, so an interrupt() made before this call ends it at
        // once.
        m_wake.wait_for(locker, std::chrono::milliseconds(timeoutMs),
                        [this] { return !m_pending.empty() || m_interrupted; });
        // One interrupt ends one call. If reports are queued as well, the flag is cleared, they
        // are delivered and the result is LIBUSB_SUCCESS.
        if (m_interrupted) {
            m_interrupted = false;
            if (m_pending.empty())
                return LIBUSB_ERROR_INTERRUPTED;
        }
        std::deque<VirtualUsbBusEvent> events;
        events.swap(m_pending);
        locker.unlock();

        std::lock_guard<std::mutex> callbackLocker(m_callbackLock);
        for (const VirtualUsbBusEvent &event : events) {
            {
                std::lock_guard<std::mutex> stateLocker(m_state->lock);
                if (!m_registered)
                    break;
            }
            m_callback(event.event, event.descriptorResult, event.descriptor);
        }
        return LIBUSB_SUCCESS;
    }

    void interrupt() override
    {
        {
            std::lock_guard<std::mutex> locker(m_state->lock);
            m_interrupted = true;
        }
        m_wake.notify_all();
    }

    // State lock held.
    void post(const VirtualUsbBusEvent &event)
    {
        // Reports made while no callback is registered are dropped, not saved; registering with
        // enumerate covers devices plugged in the meantime.
        if (!m_registered)
            return;
        m_pending.push_back(event);
        m_wake.notify_all();
    }

private:
    std::shared_ptr<VirtualUsbBus::State> m_state;
    // Held while m_callback runs. It must not be requested while holding the state lock, because
    // handleEvents() takes the state lock inside it and the two orders could deadlock.
    std::mutex m_callbackLock;
    std::condition_variable m_wake; // waits with the state lock
    std::deque<VirtualUsbBusEvent> m_pending;
    Callback m_callback;
    bool m_initialised = false;
    bool m_registered = false;
    bool m_interrupted = false;
};

// Lets a derived bus decide while the bus lives; afterwards contexts get the same defaults as in
// VirtualUsbBus::callResult(). An override runs with the state lock held, so calling a locking
// method such as devices() from it would deadlock.
int VirtualUsbBus::State::result(VirtualUsbBus::Call call) const
{
    if (bus)
        return bus->callResult(call);
    return call == VirtualUsbBus::Call::HotplugCapability ? 1 : LIBUSB_SUCCESS;
}

void VirtualUsbBus::State::broadcast(const VirtualUsbBusEvent &event)
{
    for (VirtualHotplugContext *context : std::as_const(contexts))
        context->post(event);
}

namespace {

// A fixed copy of the devices at the time of the call: later plug() and unplug() calls do not
// shift its indexes. getDeviceList() counts it in openLists, and the destructor takes it off
// again.
class VirtualDeviceList : public UsbDeviceList
{
public:
    VirtualDeviceList(std::shared_ptr<VirtualUsbBus::State> state, QList<VirtualUsbDevice> devices)
        : m_state(std::move(state)), m_devices(std::move(devices))
    {}
    ~VirtualDeviceList() override
    {
        std::lock_guard<std::mutex> locker(m_state->lock);
        --m_state->openLists;
    }

    int count() const override { return int(m_devices.size()); }

    int getDeviceDescriptor(int index, libusb_device_descriptor *descriptor) const override
    {
        if (index < 0 || index >= m_devices.size())
            return LIBUSB_ERROR_INVALID_PARAM;
        const VirtualUsbDevice &device = m_devices.at(index);
        // An unreadable device keeps its place in count(), and the caller's descriptor is left
        // unwritten.
        if (device.descriptorResult < 0)
            return device.descriptorResult;
        *descriptor = descriptorOf(device);
        return LIBUSB_SUCCESS;
    }

    int getMaxPacketSize(int index, unsigned char endpoint) const override
    {
        if (index < 0 || index >= m_devices.size())
            return LIBUSB_ERROR_INVALID_PARAM;
        return m_devices.at(index).maxPacketSizes.value(endpoint, LIBUSB_ERROR_NOT_FOUND);
    }

private:
    std::shared_ptr<VirtualUsbBus::State> m_state;
    QList<VirtualUsbDevice> m_devices;
};

} // namespace

VirtualUsbBus::VirtualUsbBus() : m_state(std::make_shared<State>())
{
    m_state->bus = this;
}

VirtualUsbBus::~VirtualUsbBus()
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    m_state->bus = nullptr;
}

int VirtualUsbBus::callResult(Call call) const
{
    return call == Call::HotplugCapability ? 1 : LIBUSB_SUCCESS;
}

int VirtualUsbBus::plug(const VirtualUsbDevice &device)
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    const int id = m_state->nextId++;
    m_state->devices.insert(id, device);
    // Clamps to zero or below, since just errors matter here: 1 becomes 0 and -4 stays -4. The
    // cast gives std::min two arguments of one type. The device stays attached even when its
    // report carries an error and a zeroed descriptor.
    const int result = std::min(m_state->result(Call::HotplugDescriptor), int(LIBUSB_SUCCESS));
    m_state->broadcast({LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, result,
                        result < 0 ? libusb_device_descriptor{} : descriptorOf(device)});
    return id;
}

bool VirtualUsbBus::unplug(int deviceId)
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    if (!m_state->devices.contains(deviceId))
        return false;
    // Copied out of the map because the departure report still needs the ids.
    const VirtualUsbDevice device = m_state->devices.take(deviceId);
    const int result = std::min(m_state->result(Call::HotplugDescriptor), int(LIBUSB_SUCCESS));
    m_state->broadcast({LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, result,
                        result < 0 ? libusb_device_descriptor{} : descriptorOf(device)});
    return true;
}

QList<VirtualUsbDevice> VirtualUsbBus::devices() const
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    return m_state->devices.values();
}

// The device map is not touched, and the number is passed on as given, so a callback may see an
// event that libusb does not define.
void VirtualUsbBus::reportEvent(int event, const VirtualUsbDevice &device)
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    m_state->broadcast(
        {static_cast<libusb_hotplug_event>(event), LIBUSB_SUCCESS, descriptorOf(device)});
}

int VirtualUsbBus::initCount() const
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    return m_state->initCount;
}

int VirtualUsbBus::exitCount() const
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    return m_state->exitCount;
}

int VirtualUsbBus::openListCount() const
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    return m_state->openLists;
}

int VirtualUsbBus::handleEventsCount() const
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    return m_state->handleEventsCount;
}

int VirtualUsbBus::registeredCallbackCount() const
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    return m_state->registeredCallbacks;
}

int VirtualUsbBus::init()
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    // Counted before the result is known, so failed attempts are included.
    ++m_state->initCount;
    return m_state->result(Call::Init);
}

void VirtualUsbBus::exit()
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    ++m_state->exitCount;
}

int VirtualUsbBus::getDeviceList(std::unique_ptr<UsbDeviceList> *list)
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    const int result = m_state->result(Call::DeviceList);
    if (result < 0)
        return result;
    // With a null list the caller gets just the number of devices, and openLists stays as it was.
    if (list) {
        ++m_state->openLists;
        *list = std::make_unique<VirtualDeviceList>(m_state, m_state->devices.values());
    }
    return int(m_state->devices.size());
}

std::unique_ptr<UsbHotplugContext> VirtualUsbBus::createHotplugContext()
{
    return std::make_unique<VirtualHotplugContext>(m_state);
}
