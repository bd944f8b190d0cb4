/*
 * Gives access to HID devices through hidapi, with its own way of reading input reports on Linux.
 * Both ways to open a device end in openPath(), which wraps the hidapi handle in a HidApiDevice
 * that owns it. Writes, feature reports and strings go straight to hidapi, while reads poll the
 * device node together with an eventfd that wakeRead() signals from another thread. Failures are
 * kept as state: the device holds the reason of its last failed read, the backend that of its last
 * failed open, each under a mutex.
 */
#include "hidapibackend.h"

#include <QFile>
#include <QFileInfo>

#include <hidapi.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Counted in wchar_t, with room for the terminator included.
constexpr int MaxStringLength = 255;

QString fromWide(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// Owns the hidapi handle and, where they could be opened, two descriptors. Either both descriptors
// are open or both are -1, and that choice, made in the constructor, decides how readTimeout()
// works for the object's whole life.
class HidApiDevice : public HidDevice
{
public:
    // Reports are read from a descriptor of the node's own, polled together
    // with a wake-up descriptor, so a read can wait for the next report
    // without limit and still end at once when the pad is closed. Where that
    // cannot be set up, hidapi reads (in slices).
    HidApiDevice(hid_device *handle, const QByteArray &path) : m_handle(handle), m_path(path)
    {
        if (m_path.isEmpty())
            return;
        // Non-blocking, so that a read after poll() cannot hang if no report is there after all.
        m_readFd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // One without the other is no use: wakesReads() looks only at m_readFd, yet promises that
        // the wake-up works too.
        if (m_readFd < 0 || m_wakeFd < 0)
            closeReadDescriptors();
    }
    // No read may still be running on another thread, since its descriptors and handle are closed
    // here.
    ~HidApiDevice() override
    {
        closeReadDescriptors();
        hid_close(m_handle);
    }

    bool wakesReads() const override { return m_readFd >= 0; }

    void wakeRead() override
    {
        if (m_wakeFd < 0)
            return;
        // An eventfd takes 8-byte values. The counter stays set until it is read, so a wake-up
        // sent before the reader reaches poll() is not lost.
        const quint64 one = 1;
        std::ignore = ::write(m_wakeFd, &one, sizeof one);
    }

    int write(const unsigned char *data, size_t length) override
    {
        return hid_write(m_handle, data, length);
    }
    // Returns the number of bytes read, 0 when there is no report (time ran out or wakeRead() was
    // called) and -1 on failure, with the reason left for errorText(). With the descriptors open,
    // a negative time waits without limit.
    int readTimeout(unsigned char *data, size_t length, int milliseconds) override
    {
        if (m_readFd < 0)
            return hid_read_timeout(m_handle, data, length, milliseconds);
        pollfd fds[2] = {{m_readFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        int ready;
        // A signal restarts the wait with the full time: interrupted after 900 of 1000 ms, it can
        // last 1900 ms in all.
        do {
            ready = ::poll(fds, 2, milliseconds);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0)
            return readFailure(QString::fromLocal8Bit(std::strerror(errno)));
        // Looked at before the report, so a wake-up wins when both are ready; the report stays
        // queued in the node. Reading the counter resets it, and several wake-ups collapse into
        // one.
        if (fds[1].revents & POLLIN) {
            quint64 count = 0;
            std::ignore = ::read(m_wakeFd, &count, sizeof count);
            return 0;
        }
        // Tested before POLLIN, so a vanished device is reported as an error and not as a quiet
        // one.
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return readFailure(QStringLiteral("Device disconnected"));
        if (!(fds[0].revents & POLLIN))
            return 0;
        const ssize_t n = ::read(m_readFd, data, length);
        if (n < 0) {
            // The report was gone or the call was interrupted; the caller sees it as no report and
            // can simply read again.
            if (errno == EAGAIN || errno == EINTR)
                return 0;
            return readFailure(QString::fromLocal8Bit(std::strerror(errno)));
        }
        return int(n);
    }
    int getInputReport(unsigned char *data, size_t length) override
    {
        return hid_get_input_report(m_handle, data, length);
    }
    int getFeatureReport(unsigned char *data, size_t length) override
    {
        return hid_get_feature_report(m_handle, data, length);
    }
    int sendFeatureReport(const unsigned char *data, size_t length) override
    {
        return hid_send_feature_report(m_handle, data, length);
    }
    int getReportDescriptor(unsigned char *data, size_t length) override
    {
        // hidapi 0.13 has no call for it: hidraw shows the descriptor in sysfs.
        if (m_path.isEmpty())
            return -1;
        // Only the node's name is used: /dev/hidraw3 leads to
        // /sys/class/hidraw/hidraw3/device/report_descriptor.
        const QString node = QFileInfo(QString::fromLocal8Bit(m_path)).fileName();
        QFile file(QStringLiteral("/sys/class/hidraw/%1/device/report_descriptor").arg(node));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        // Reads at most length bytes, so the copy fits the caller's buffer; a longer descriptor is
        // cut.
        const QByteArray bytes = file.read(qint64(length));
        std::memcpy(data, bytes.constData(), size_t(bytes.size()));
        return int(bytes.size());
    }

    int getManufacturerString(QString *text) override
    {
        return readString(text, [this](wchar_t *buffer, size_t length) {
            return hid_get_manufacturer_string(m_handle, buffer, length);
        });
    }
    int getProductString(QString *text) override
    {
        return readString(text, [this](wchar_t *buffer, size_t length) {
            return hid_get_product_string(m_handle, buffer, length);
        });
    }
    int getSerialNumberString(QString *text) override
    {
        return readString(text, [this](wchar_t *buffer, size_t length) {
            return hid_get_serial_number_string(m_handle, buffer, length);
        });
    }
    int getIndexedString(int stringIndex, QString *text) override
    {
        return readString(text, [this, stringIndex](wchar_t *buffer, size_t length) {
            return hid_get_indexed_string(m_handle, stringIndex, buffer, length);
        });
    }

    QString errorText() override
    {
        {
            // hidapi knows nothing of reads made on m_readFd, so their reason comes first. It is
            // handed out once and cleared, after which hidapi's own text is returned again.
            std::lock_guard<std::mutex> locker(m_readErrorLock);
            if (!m_readError.isEmpty())
                return std::exchange(m_readError, QString());
        }
        return fromWide(hid_error(m_handle));
    }

private:
    // Returns -1 so that readTimeout() can store the reason and leave in one statement.
    int readFailure(const QString &reason)
    {
        std::lock_guard<std::mutex> locker(m_readErrorLock);
        m_readError = reason;
        return -1;
    }

    void closeReadDescriptors()
    {
        if (m_readFd >= 0)
            ::close(m_readFd);
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
        // Marks them closed, so the destructor can call this again after a failed setup without
        // closing a number that now belongs to something else.
        m_readFd = -1;
        m_wakeFd = -1;
    }

    template<typename Read>
    static int readString(QString *text, Read read)
    {
        wchar_t buffer[MaxStringLength] = {};
        const int result = read(buffer, MaxStringLength);
        // Ends the text even if the call filled the whole buffer. The buffer starts zeroed, so a
        // call that writes nothing gives an empty text; the result tells failure from an empty
        // string.
        buffer[MaxStringLength - 1] = L'\0';
        if (text)
            *text = QString::fromWCharArray(buffer);
        return result;
    }

    hid_device *m_handle;
    QByteArray m_path;
    int m_readFd = -1;
    int m_wakeFd = -1;
    std::mutex m_readErrorLock;
    QString m_readError; // of the last failed read, until errorText() tells it
};

} // namespace

int HidApiBackend::init()
{
    return hid_init();
}

int HidApiBackend::exit()
{
    return hid_exit();
}

std::unique_ptr<HidDevice> HidApiBackend::open(unsigned short vendorId, unsigned short productId,
                                               const QString &serialNumber)
{
    // What hid_open does, keeping the path of the interface it opened.
    for (const HidDeviceInfo &info : enumerate(vendorId, productId)) {
        // An empty serial number accepts the first device listed. The first match decides: if it
        // cannot be opened, no further one is tried, and openPath() has recorded why.
        if (!serialNumber.isEmpty() && info.serialNumber != serialNumber)
            continue;
        return openPath(info.path);
    }
    setOpenFailure(OpenFailure::NotFound, {});
    return nullptr;
}

// The failure record is written only when opening fails and is not cleared by a success, so
// lastOpenFailure() has meaning only right after a null result.
std::unique_ptr<HidDevice> HidApiBackend::openPath(const QByteArray &path)
{
    hid_device *handle = hid_open_path(path.constData());
    if (!handle) {
        // hidapi keeps the reason only as text: ask the node itself.
        const bool denied =
            ::access(path.constData(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
        // errno counts only when access() failed. EACCES or EPERM becomes PermissionDenied; a
        // missing node, or one that is accessible but still failed to open, becomes Unknown.
        setOpenFailure(denied ? OpenFailure::PermissionDenied : OpenFailure::Unknown, path);
        return nullptr;
    }
    return std::make_unique<HidApiDevice>(handle, path);
}

void HidApiBackend::setOpenFailure(OpenFailure::Reason reason, const QByteArray &path)
{
    std::lock_guard<std::mutex> locker(m_failureLock);
    m_lastFailure = OpenFailure{reason, path};
}

HidBackend::OpenFailure HidApiBackend::lastOpenFailure()
{
    std::lock_guard<std::mutex> locker(m_failureLock);
    return m_lastFailure;
}

// Copies each entry into Qt types, because hid_free_enumeration() releases the list and its
// strings. No devices means a null list and an empty result.
QList<HidDeviceInfo> HidApiBackend::enumerate(unsigned short vendorId, unsigned short productId)
{
    QList<HidDeviceInfo> result;
    hid_device_info *list = hid_enumerate(vendorId, productId);
    for (const hid_device_info *it = list; it; it = it->next) {
        HidDeviceInfo info;
        info.path = QByteArray(it->path);
        info.vendorId = it->vendor_id;
        info.productId = it->product_id;
        info.serialNumber = fromWide(it->serial_number);
        info.releaseNumber = it->release_number;
        info.manufacturer = fromWide(it->manufacturer_string);
        info.product = fromWide(it->product_string);
        info.usagePage = it->usage_page;
        info.usage = it->usage;
        info.interfaceNumber = it->interface_number;
        result.append(info);
    }
    hid_free_enumeration(list);
    return result;
}

QString HidApiBackend::errorText()
{
    // The null handle asks for hidapi's global error; that of an open device comes from the
    // device's own errorText().
    return fromWide(hid_error(nullptr));
}
