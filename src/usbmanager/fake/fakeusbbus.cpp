/*
 * Simulates a USB bus in memory, so hot-plug code can run without hardware. The bus, its hot-plug
 * contexts and its device lists share one State, whose mutex guards the devices, the injected
 * results and the counters. plug() and unplug() change the device map and queue an event with the
 * registered contexts; the callback for it runs later, in the thread that calls handleEvents(). A
 * context needs init() before registerCallback() or handleEvents(). Callbacks run under the
 * context's own m_callbackLock with the state lock released, so they can call back into the bus.
 */
#include "fakeusbbus.h"

#include <chrono>
#include <functional>

namespace {

// Fields not set here stay zero. Ids are cut to 16 bits, so 0x12345 is reported as 0x2345. The
// device's descriptorResult is not looked at: callers decide first whether the descriptor counts
// as readable.
libusb_device_descriptor descriptorOf(const FakeUsbDevice &device)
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

// Holds the descriptor by value, because the device may be unplugged before handleEvents()
// delivers the event. With a negative descriptorResult the descriptor is all zero.
struct PendingEvent
{
    libusb_hotplug_event event;
    int descriptorResult;
    libusb_device_descriptor descriptor;
};

} // namespace

class FakeHotplugContext;

struct FakeUsbBus::State
{
    mutable std::mutex lock;
    QMap<int, FakeUsbDevice> devices; // id -> device, in plug order
    // Ids only grow and unplug() gives none back, so key order stays plug order: plugging two
    // devices, unplugging 1 and plugging another leaves 2 and 3.
    int nextId = 1;
    int initResult = LIBUSB_SUCCESS;
    int listResult = LIBUSB_SUCCESS;
    int hotplugInitResult = LIBUSB_SUCCESS;
    bool hotplugCapability = true;
    int registerResult = LIBUSB_SUCCESS;
    int hotplugDescriptorResult = LIBUSB_SUCCESS;
    int initCount = 0;
    int exitCount = 0;
    // Raised by getDeviceList() and lowered by ~FakeDeviceList(), so it is a current number, not a
    // running total like initCount.
    int openLists = 0;
    int handleEventsCount = 0;
    int registeredCallbacks = 0;
    // Not owned. A context adds itself when constructed and removes itself when destroyed, both
    // under the lock, so broadcast() meets no dead one.
    QList<FakeHotplugContext *> contexts;

    void broadcast(const PendingEvent &event); // lock held
};

// handleEvents() takes the state lock while it holds m_callbackLock. Code here must therefore
// release the state lock before asking for m_callbackLock, or two threads could wait for each
// other.
class FakeHotplugContext : public UsbHotplugContext
{
public:
    explicit FakeHotplugContext(std::shared_ptr<FakeUsbBus::State> state)
        : m_state(std::move(state))
    {
        std::lock_guard<std::mutex> locker(m_state->lock);
        m_state->contexts.append(this);
    }

    ~FakeHotplugContext() override
    {
        // Must come before the lock below, because deregisterCallback() takes the same
        // non-recursive mutex.
        deregisterCallback();
        std::lock_guard<std::mutex> locker(m_state->lock);
        m_state->contexts.removeAll(this);
    }

    int init() override
    {
        std::lock_guard<std::mutex> locker(m_state->lock);
        if (m_state->hotplugInitResult < 0)
            return m_state->hotplugInitResult;
        m_initialised = true;
        return LIBUSB_SUCCESS;
    }

    void exit() override
    {
        // Also takes the state lock itself, so it runs first. Once m_initialised is cleared,
        // registering and handling events fail until init() is called again.
        deregisterCallback();
        std::lock_guard<std::mutex> locker(m_state->lock);
        m_initialised = false;
    }

    bool hasHotplugCapability() override
    {
        std::lock_guard<std::mutex> locker(m_state->lock);
        return m_state->hotplugCapability;
    }

    int registerCallback(Callback callback, bool enumerate) override
    {
        // Filled under the state lock but reported after its release, so the callback may use the
        // bus.
        std::deque<PendingEvent> attached;
        {
            std::lock_guard<std::mutex> locker(m_state->lock);
            if (!m_initialised)
                return LIBUSB_ERROR_INVALID_PARAM;
            if (m_state->registerResult < 0)
                return m_state->registerResult;
            m_callback = std::move(callback);
            // Set in the same locked section that copies the devices. A device plugged earlier is
            // in the copy and one plugged later becomes an event, so enumeration neither misses
            // nor repeats it.
            m_registered = true;
            ++m_state->registeredCallbacks;
            if (enumerate) {
                for (const FakeUsbDevice &device : std::as_const(m_state->devices))
                    attached.push_back({LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED,
                                        device.descriptorResult,
                                        device.descriptorResult < 0 ? libusb_device_descriptor{}
                                                                    : descriptorOf(device)});
            }
        }
        // Like libusb, the devices already attached are reported before this returns.
        std::lock_guard<std::mutex> callbackLocker(m_callbackLock);
        for (const PendingEvent &event : attached)
            m_callback(event.event, event.descriptorResult, event.descriptor);
        return LIBUSB_SUCCESS;
    }

    // Clears the flag and the queue first, then waits for m_callbackLock. A running callback must
    // not call this on its own context, since its thread already holds that mutex.
    void deregisterCallback() override
    {
        {
            std::lock_guard<std::mutex> locker(m_state->lock);
            if (!m_registered)
                return;
            m_registered = false;
            --m_state->registeredCallbacks;
            m_pending.clear();
        }
        m_wake.notify_all();
        // Waits for a callback in progress, so none runs after this returns.
        std::lock_guard<std::mutex> callbackLocker(m_callbackLock);
    }

    int handleEvents(int timeoutMs) override
    {
        std::unique_lock<std::mutex> locker(m_state->lock);
        // Counted before the check, so calls on an uninitialised context count too.
        ++m_state->handleEventsCount;
        if (!m_initialised)
            return LIBUSB_ERROR_INVALID_PARAM;
        // Waiting releases the state lock, which lets plug() and interrupt() in. The predicate
        // filters spurious wake-ups and skips the wait when something is already there. After a
        // plain timeout the batch is empty and the result is LIBUSB_SUCCESS.
        m_wake.wait_for(locker, std::chrono::milliseconds(timeoutMs),
                        [this] { return !m_pending.empty() || m_interrupted; });
        // The flag is used up either way. If events are queued as well, they are delivered and the
        // call reports success.
        if (m_interrupted) {
            m_interrupted = false;
            if (m_pending.empty())
                return LIBUSB_ERROR_INTERRUPTED;
        }
        std::deque<PendingEvent> events;
        // Takes the whole batch; events posted while its callbacks run wait for the next call.
        events.swap(m_pending);
        locker.unlock();

        std::lock_guard<std::mutex> callbackLocker(m_callbackLock);
        for (const PendingEvent &event : events) {
            {
                // Checked before each event, because deregisterCallback() clears the flag while a
                // batch may be under way. If that happens during the first of three callbacks, the
                // other two are dropped.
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
            // Stays set until handleEvents() consumes it, so an interrupt sent before the wait
            // begins is not lost.
            std::lock_guard<std::mutex> locker(m_state->lock);
            m_interrupted = true;
        }
        m_wake.notify_all();
    }

    // State lock held.
    void post(const PendingEvent &event)
    {
        // Events are not saved for a later registration; devices plugged before it are reported
        // only through enumerate.
        if (!m_registered)
            return;
        m_pending.push_back(event);
        m_wake.notify_all();
    }

private:
    std::shared_ptr<FakeUsbBus::State> m_state;
    std::mutex m_callbackLock;
    std::condition_variable m_wake; // waits with the state lock
    std::deque<PendingEvent> m_pending;
    Callback m_callback;
    bool m_initialised = false;
    bool m_registered = false;
    bool m_interrupted = false;
};

// Defined down here because post() needs the complete context class. It only queues, so no
// callback runs under the caller's lock.
void FakeUsbBus::State::broadcast(const PendingEvent &event)
{
    for (FakeHotplugContext *context : std::as_const(contexts))
        context->post(event);
}

namespace {

// A snapshot: later plugging and unplugging does not change it, so its indexes stay valid and
// reading it needs no lock.
class FakeDeviceList : public UsbDeviceList
{
public:
    FakeDeviceList(std::shared_ptr<FakeUsbBus::State> state, QList<FakeUsbDevice> devices)
        : m_state(std::move(state)), m_devices(std::move(devices))
    {}
    ~FakeDeviceList() override
    {
        std::lock_guard<std::mutex> locker(m_state->lock);
        --m_state->openLists;
    }

    int count() const override { return int(m_devices.size()); }

    int getDeviceDescriptor(int index, libusb_device_descriptor *descriptor) const override
    {
        if (index < 0 || index >= m_devices.size())
            return LIBUSB_ERROR_INVALID_PARAM;
        const FakeUsbDevice &device = m_devices.at(index);
        // On failure *descriptor is left untouched.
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
    std::shared_ptr<FakeUsbBus::State> m_state;
    QList<FakeUsbDevice> m_devices;
};

} // namespace

FakeUsbBus::FakeUsbBus() : m_state(std::make_shared<State>()) {}

FakeUsbBus::~FakeUsbBus() = default;

int FakeUsbBus::plug(const FakeUsbDevice &device)
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    const int id = m_state->nextId++;
    m_state->devices.insert(id, device);
    const int result =
        m_state->hotplugDescriptorResult < 0 ? m_state->hotplugDescriptorResult : LIBUSB_SUCCESS;
    // Queued under the same lock as the insertion, which registerCallback() relies on. The event
    // carries hotplugDescriptorResult; the device's own descriptorResult matters only for lists
    // and enumeration.
    m_state->broadcast({LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, result,
                        result < 0 ? libusb_device_descriptor{} : descriptorOf(device)});
    return id;
}

bool FakeUsbBus::unplug(int deviceId)
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    if (!m_state->devices.contains(deviceId))
        return false;
    // Takes a copy out of the map, so the departure event can still carry the ids.
    const FakeUsbDevice device = m_state->devices.take(deviceId);
    const int result =
        m_state->hotplugDescriptorResult < 0 ? m_state->hotplugDescriptorResult : LIBUSB_SUCCESS;
    m_state->broadcast({LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, result,
                        result < 0 ? libusb_device_descriptor{} : descriptorOf(device)});
    return true;
}

QList<FakeUsbDevice> FakeUsbBus::devices() const
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    return m_state->devices.values();
}

void FakeUsbBus::setInitResult(int result)
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    m_state->initResult = result;
}

void FakeUsbBus::setDeviceListResult(int result)
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    m_state->listResult = result;
}

void FakeUsbBus::setHotplugInitResult(int result)
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    m_state->hotplugInitResult = result;
}

void FakeUsbBus::setHotplugCapability(bool available)
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    // Changes only the answer of hasHotplugCapability(); registerCallback() does not consult it.
    m_state->hotplugCapability = available;
}

void FakeUsbBus::setRegisterResult(int result)
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    m_state->registerResult = result;
}

void FakeUsbBus::setHotplugDescriptorResult(int result)
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    // Events already queued keep the result they were posted with.
    m_state->hotplugDescriptorResult = result;
}

void FakeUsbBus::sendUnknownHotplugEvent(int vendorId, int productId)
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    FakeUsbDevice device;
    device.vendorId = vendorId;
    device.productId = productId;
    // The device never enters the map, so lists do not show it, and the injected descriptor result
    // is not applied.
    m_state->broadcast(
        {static_cast<libusb_hotplug_event>(0x40), LIBUSB_SUCCESS, descriptorOf(device)});
}

int FakeUsbBus::initCount() const
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    return m_state->initCount;
}

int FakeUsbBus::exitCount() const
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    return m_state->exitCount;
}

int FakeUsbBus::openListCount() const
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    return m_state->openLists;
}

int FakeUsbBus::handleEventsCount() const
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    return m_state->handleEventsCount;
}

int FakeUsbBus::registeredCallbackCount() const
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    return m_state->registeredCallbacks;
}

int FakeUsbBus::init()
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    // Failed calls count as well.
    ++m_state->initCount;
    return m_state->initResult;
}

void FakeUsbBus::exit()
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    ++m_state->exitCount;
}

int FakeUsbBus::getDeviceList(std::unique_ptr<UsbDeviceList> *list)
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    if (m_state->listResult < 0)
        return m_state->listResult;
    // A null list only asks for the number of devices and opens nothing.
    if (list) {
        // Counted here and not in the FakeDeviceList constructor, which runs with this lock held
        // and could not take it again.
        ++m_state->openLists;
        *list = std::make_unique<FakeDeviceList>(m_state, m_state->devices.values());
    }
    return int(m_state->devices.size());
}

std::unique_ptr<UsbHotplugContext> FakeUsbBus::createHotplugContext()
{
    // The context shares the state, so it may outlive the bus object.
    return std::make_unique<FakeHotplugContext>(m_state);
}
