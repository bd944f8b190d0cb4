/*
 * Puts a set of fake pads behind the HID and USB interfaces, so a host can list, open and use them
 * without hardware. Plugging lists a pad on the HID side and then reports it to the bus; opening
 * finds it by ids or by path and returns a device that forwards to the pad. The state is held by
 * shared_ptr, so the HID backend can outlive the FakePadBackend that made it. Where both locks are
 * needed, the state's is taken first and the pad's second; keep that order, or two threads can
 * block each other.
 */
#include "fakepadbackend.h"

#include "usbmanager/devicebackends.h"
#include "usbmanager/hidbackend.h"

#include <QMap>

#include <mutex>

struct FakePadBackend::State
{
    mutable std::mutex lock;
    struct Entry
    {
        std::shared_ptr<FakePad> pad;
        // -1 from the moment the entry is listed until the bus has returned its id.
        int busId;
        QByteArray path;
    };
    QList<Entry> entries;
    // Only counts up, so a path is not used twice: a pad plugged first has "fake:0", and after
    // being unplugged and plugged again it has "fake:1".
    int nextPath = 0;
    bool openFails = false;
    // Wins over openFails when both are set, but needs a matching pad; without one the open still
    // ends as NotFound.
    bool openDenied = false;
    // Written by failed opens only, so it means something right after a failure and stays as it
    // was after a success.
    HidBackend::OpenFailure lastFailure;
    int initCount = 0;
    int exitCount = 0;
    QString lastError;
};

namespace {

// Shares ownership of the pad, so an open device stays valid after the pad is unplugged; its reads
// and writes then give -1 because the pad is detached.
class FakeHidDevice : public HidDevice
{
public:
    explicit FakeHidDevice(std::shared_ptr<FakePad> pad) : m_pad(std::move(pad)) {}

    int write(const unsigned char *data, size_t length) override
    {
        return m_pad->hostWrite(data, length);
    }
    int readTimeout(unsigned char *data, size_t length, int milliseconds) override
    {
        return m_pad->hostRead(data, length, milliseconds);
    }
    int getInputReport(unsigned char *data, size_t length) override
    {
        return m_pad->hostGetInputReport(data, length);
    }
    int getFeatureReport(unsigned char *data, size_t length) override
    {
        return m_pad->hostGetFeatureReport(data, length);
    }
    int sendFeatureReport(const unsigned char *data, size_t length) override
    {
        return m_pad->hostSendFeatureReport(data, length);
    }
    int getReportDescriptor(unsigned char *, size_t) override { return -1; }

    int getManufacturerString(QString *text) override
    {
        return string(text, m_pad->manufacturer());
    }
    int getProductString(QString *text) override { return string(text, m_pad->product()); }
    int getSerialNumberString(QString *text) override
    {
        return string(text, m_pad->serialNumber());
    }
    // Indexes 1, 2 and 3 are the manufacturer, product and serial number; every other index, 0
    // included, fails.
    int getIndexedString(int stringIndex, QString *text) override
    {
        switch (stringIndex) {
        case 1:
            return string(text, m_pad->manufacturer());
        case 2:
            return string(text, m_pad->product());
        case 3:
            return string(text, m_pad->serialNumber());
        default:
            return -1;
        }
    }

    QString errorText() override { return m_pad->lastError(); }

private:
    // Gives -1 and leaves the text alone once the pad is detached. Otherwise the result is 0, also
    // for a null pointer, and a longer value is cut to its first 254 characters.
    int string(QString *text, const QString &value)
    {
        if (!m_pad->isAttached())
            return -1;
        if (text)
            *text = value.left(254);
        return 0;
    }

    std::shared_ptr<FakePad> m_pad;
};

class FakeHidBackend : public HidBackend
{
public:
    explicit FakeHidBackend(std::shared_ptr<FakePadBackend::State> state)
        : m_state(std::move(state))
    {}

    // Init and exit are only counted, for tests that check how they are paired; opening and
    // listing work without them.
    int init() override
    {
        std::lock_guard<std::mutex> locker(m_state->lock);
        ++m_state->initCount;
        return 0;
    }
    int exit() override
    {
        std::lock_guard<std::mutex> locker(m_state->lock);
        ++m_state->exitCount;
        return 0;
    }

    // An id of 0 and an empty serial number match anything, and the first match in plug order
    // wins: open(0, 0, "") gives the pad that has been plugged in the longest.
    std::unique_ptr<HidDevice> open(unsigned short vendorId, unsigned short productId,
                                    const QString &serialNumber) override
    {
        std::shared_ptr<FakePad> pad;
        {
            std::lock_guard<std::mutex> locker(m_state->lock);
            for (const auto &entry : std::as_const(m_state->entries)) {
                if ((vendorId == 0 || entry.pad->vendorId() == vendorId) &&
                    (productId == 0 || entry.pad->productId() == productId) &&
                    (serialNumber.isEmpty() || entry.pad->serialNumber() == serialNumber)) {
                    pad = entry.pad;
                    break;
                }
            }
            if (pad && m_state->openDenied) {
                const QByteArray path = pathOf(pad);
                m_state->lastError = deniedText(path);
                m_state->lastFailure = {OpenFailure::PermissionDenied, path};
                return nullptr;
            }
            if (!pad || m_state->openFails) {
                m_state->lastError =
                    QStringLiteral("No HID devices with requested VID/PID found in the system.");
                // Separates the two causes that share one text: Unknown when a pad matched but
                // openFails is set, NotFound when none did.
                m_state->lastFailure = {pad ? OpenFailure::Unknown : OpenFailure::NotFound, {}};
                return nullptr;
            }
        }
        // The shared_ptr taken under the lock keeps the pad alive here even if another thread
        // unplugs it meanwhile; the device then simply fails its reads and writes.
        pad->hostOpened();
        return std::make_unique<FakeHidDevice>(pad);
    }

    std::unique_ptr<HidDevice> openPath(const QByteArray &path) override
    {
        std::shared_ptr<FakePad> pad;
        {
            std::lock_guard<std::mutex> locker(m_state->lock);
            // Needs no early exit, since paths are unique and at most one entry can match.
            for (const auto &entry : std::as_const(m_state->entries)) {
                if (entry.path == path)
                    pad = entry.pad;
            }
            if (pad && m_state->openDenied) {
                m_state->lastError = deniedText(path);
                m_state->lastFailure = {OpenFailure::PermissionDenied, path};
                return nullptr;
            }
            if (!pad || m_state->openFails) {
                m_state->lastError = QStringLiteral("Failed to open a device with path '%1'")
                                         .arg(QString::fromLatin1(path));
                m_state->lastFailure = {pad ? OpenFailure::Unknown : OpenFailure::NotFound, path};
                return nullptr;
            }
        }
        pad->hostOpened();
        return std::make_unique<FakeHidDevice>(pad);
    }

    // Uses the same wildcard rule for ids as open(), in plug order. The open switches are not
    // consulted, so a pad that would be refused is still listed, as with a real device whose node
    // the user may not open.
    QList<HidDeviceInfo> enumerate(unsigned short vendorId, unsigned short productId) override
    {
        std::lock_guard<std::mutex> locker(m_state->lock);
        QList<HidDeviceInfo> result;
        for (const auto &entry : std::as_const(m_state->entries)) {
            if ((vendorId && entry.pad->vendorId() != vendorId) ||
                (productId && entry.pad->productId() != productId))
                continue;
            HidDeviceInfo info;
            info.path = entry.path;
            info.vendorId = static_cast<unsigned short>(entry.pad->vendorId());
            info.productId = static_cast<unsigned short>(entry.pad->productId());
            info.serialNumber = entry.pad->serialNumber();
            info.manufacturer = entry.pad->manufacturer();
            info.product = entry.pad->product();
            info.interfaceNumber = 0;
            result.append(info);
        }
        return result;
    }

    QString errorText() override
    {
        std::lock_guard<std::mutex> locker(m_state->lock);
        return m_state->lastError;
    }

    OpenFailure lastOpenFailure() override
    {
        std::lock_guard<std::mutex> locker(m_state->lock);
        return m_state->lastFailure;
    }

private:
    // With the state lock held.
    QByteArray pathOf(const std::shared_ptr<FakePad> &pad) const
    {
        for (const auto &entry : std::as_const(m_state->entries)) {
            if (entry.pad == pad)
                return entry.path;
        }
        return {};
    }
    static QString deniedText(const QByteArray &path)
    {
        return QStringLiteral("Failed to open a device with path '%1': Permission denied")
            .arg(QString::fromLatin1(path));
    }

    std::shared_ptr<FakePadBackend::State> m_state;
};

} // namespace

FakePadBackend::FakePadBackend()
    : m_state(std::make_shared<State>()), m_bus(std::make_shared<FakeUsbBus>()),
      m_hid(std::make_shared<FakeHidBackend>(m_state))
{}

FakePadBackend::~FakePadBackend() = default;

std::shared_ptr<HidBackend> FakePadBackend::hid() const
{
    return m_hid;
}

std::shared_ptr<FakeUsbBus> FakePadBackend::usb() const
{
    return m_bus;
}

// Runs in a fixed order: attach the pad, list it for HID, report it to the bus, then store the bus
// id. A host that reacts to the arrival thus finds a pad that can be opened and already answers.
void FakePadBackend::plug(const std::shared_ptr<FakePad> &pad)
{
    FakeUsbDevice device;
    device.vendorId = pad->vendorId();
    device.productId = pad->productId();
    device.maxPacketSizes.insert(0x01, pad->endpointSize());
    device.maxPacketSizes.insert(0x81, pad->endpointSize());
    pad->setAttached(true);
    {
        std::lock_guard<std::mutex> locker(m_state->lock);
        const QByteArray path =
            QByteArrayLiteral("fake:") + QByteArray::number(m_state->nextPath++);
        // On the HID side before the arrival is reported, so a listener can open it at once.
        m_state->entries.append({pad, -1, path});
    }
    // Called without the state lock, because a listener that opens the pad from inside this call
    // needs that lock itself.
    const int busId = m_bus->plug(device);
    std::lock_guard<std::mutex> locker(m_state->lock);
    // Searches again instead of keeping an index, as the list may have changed while the lock was
    // free. The test for a negative id skips an older entry of the same pad.
    for (auto &entry : m_state->entries) {
        if (entry.pad == pad && entry.busId < 0)
            entry.busId = busId;
    }
}

// The caller and the list share the pad, so it can still be inspected after unplug().
std::shared_ptr<FakePad> FakePadBackend::plug(const QString &model)
{
    auto pad = std::make_shared<FakePad>(model);
    plug(pad);
    return pad;
}

// Takes the entry out first so that no new open finds the pad, then detaches it, which ends
// blocked reads with -1, and reports the departure last. The bus is called without the state lock,
// as in plug().
void FakePadBackend::unplug(const std::shared_ptr<FakePad> &pad)
{
    int busId = -1;
    {
        std::lock_guard<std::mutex> locker(m_state->lock);
        for (int i = 0; i < m_state->entries.size(); ++i) {
            if (m_state->entries.at(i).pad == pad) {
                busId = m_state->entries.takeAt(i).busId;
                break;
            }
        }
    }
    // A pad that is not listed leaves the id at -1, so unplugging it a second time does nothing.
    if (busId < 0)
        return;
    pad->setAttached(false);
    m_bus->unplug(busId);
}

// Returns a copy in plug order, which later plugging and unplugging does not change.
QList<std::shared_ptr<FakePad>> FakePadBackend::pads() const
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    QList<std::shared_ptr<FakePad>> result;
    for (const auto &entry : std::as_const(m_state->entries))
        result.append(entry.pad);
    return result;
}

// Affects opens from now on; devices that are already open keep working. The same holds for
// setOpenDenied.
void FakePadBackend::setOpenFails(bool fails)
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    m_state->openFails = fails;
}

void FakePadBackend::setOpenDenied(bool denied)
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    m_state->openDenied = denied;
}

int FakePadBackend::hidInitCount() const
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    return m_state->initCount;
}

int FakePadBackend::hidExitCount() const
{
    std::lock_guard<std::mutex> locker(m_state->lock);
    return m_state->exitCount;
}

void FakePadBackend::install()
{
    DeviceBackends::setForTesting(m_hid, m_bus);
}

void FakePadBackend::uninstall()
{
    DeviceBackends::setForTesting(nullptr, nullptr);
}
