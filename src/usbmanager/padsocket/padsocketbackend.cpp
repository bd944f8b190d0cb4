/*
 * Provides a HID and a USB backend over a Unix socket to the pad simulator. A thread runs
 * Link::run(): connect, serve() until the connection ends, pause, try again. serve() splits the
 * received bytes into messages, and handle() files them in the Link: the current pad, its input
 * reports, the answer to a request. Other threads reach that state through PadSocketHid and the
 * PadSocketDevice objects it opens, which wait on the Link's condition variable and write through
 * Link::send(). A device is bound to the plugging it was opened in and fails once that is over.
 */
#include "padsocketbackend.h"

#include "padsocketprotocol.h"
#include "usbmanager/virtualusbbus.h"
#include "usbmanager/hidbackend.h"

#include <QDebug>
#include <QtEndian>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace PadSocketProtocol;

namespace {

constexpr int ReconnectMs = 500;
constexpr int AnswerTimeoutMs = 1000;
const char kNoDevice[] = "No such device";

} // namespace

// State shared by the backend, its HID side and the opened devices, each holding a shared_ptr, so
// a device may outlive the backend. The order of locking is requestLock, then writeLock, then
// lock; taking them the other way round can deadlock.
struct PadSocketBackend::Link
{
    explicit Link(const QString &socketPath) : path(socketPath.toLocal8Bit()) {}

    const QByteArray path;
    std::shared_ptr<VirtualUsbBus> bus = std::make_shared<VirtualUsbBus>();
    std::thread thread;

    mutable std::mutex lock;
    // One condition variable serves stop, plugging, input, answers and wake-ups, so it is notified
    // with notify_all and each waiter checks its own condition.
    mutable std::condition_variable changed;
    bool stop = false;
    int fd = -1;
    bool connected = false;
    bool attached = false;
    quint64 generation = 0; // counts pluggings; a device opened before a re-plug is gone
    // Keeps the last description after an unplug; it counts only while connected and attached are
    // true.
    PadDescription pad;
    int busId = -1;
    // Reports not yet read, oldest first.
    std::deque<QByteArray> input;
    bool hasAnswer = false;
    QByteArray answer;

    std::mutex writeLock;   // one message at a time on the socket
    std::mutex requestLock; // one report request waiting for its answer at a time

    void run();
    void serve(int socket);
    void handle(const Message &message);
    void unplug(); // lock held
    bool send(unsigned char kind, const QByteArray &payload);
    bool alive(quint64 openedGeneration) const; // lock held
    int request(unsigned char kind, unsigned char answerKind, unsigned char *data, size_t length);
    // The answer kind request() waits for; handle() drops answers of another kind. Guarded by
    // lock.
    unsigned char pendingAnswerKind = 0;
};

void PadSocketBackend::Link::run()
{
    // Limits the warning to one for each run of failed attempts; a successful connection arms it
    // again.
    bool warned = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> locker(lock);
            if (stop)
                return;
        }
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The strict comparison leaves room for the terminating zero: with the 108 bytes of Linux,
        // a path of 107 bytes still fits.
        const bool fits = path.size() < int(sizeof(address.sun_path));
        if (fits)
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (socket >= 0 && fits &&
            ::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0) {
            qInfo().noquote() << "Connected to the pad simulator at"
                              << QString::fromLocal8Bit(path);
            warned = false;
            serve(socket);
            qInfo().noquote() << "Disconnected from the pad simulator at"
                              << QString::fromLocal8Bit(path);
        } else {
            if (socket >= 0)
                ::close(socket);
            if (!warned)
                qWarning().noquote()
                    << "The pad simulator socket" << QString::fromLocal8Bit(path)
                    << "cannot be reached; trying again every" << ReconnectMs << "ms";
            warned = true;
        }
        std::unique_lock<std::mutex> locker(lock);
        // The pause also follows a lost connection. Setting stop ends it early, so the destructor
        // does not have to sit it out.
        changed.wait_for(locker, std::chrono::milliseconds(ReconnectMs), [this] { return stop; });
    }
}

// Takes over the socket and closes it on every way out. Returns when the connection ends.
void PadSocketBackend::Link::serve(int socket)
{
    {
        std::lock_guard<std::mutex> locker(lock);
        // stop may have been set after run() looked at it, while fd was still -1 and the
        // destructor had nothing to shut down. Without this check recv() could then block and the
        // join would hang.
        if (stop) {
            ::close(socket);
            return;
        }
        fd = socket;
        connected = true;
    }
    Reader reader;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        // 0 means the other side closed or the destructor shut the socket down; an error ends the
        // connection too.
        if (n <= 0)
            break;
        if (!reader.append(QByteArray(buffer, int(n)))) {
            qWarning() << "The pad simulator sent a message of an impossible length; disconnecting";
            break;
        }
        Message message;
        // One recv() may bring several messages or only part of one; the reader keeps the
        // unfinished rest for the next round.
        while (reader.next(&message))
            handle(message);
    }
    {
        // Waits for a send in progress and keeps new ones out until fd is -1. Otherwise a sender
        // could still use the descriptor number after the close, when it may already belong to
        // another file.
        std::lock_guard<std::mutex> writeLocker(writeLock);
        std::lock_guard<std::mutex> locker(lock);
        unplug();
        connected = false;
        fd = -1;
        // Ends the waits of reads and requests, which now find the connection gone.
        changed.notify_all();
    }
    ::close(socket);
}

void PadSocketBackend::Link::unplug()
{
    // Makes a repeated call harmless: an Unplug message followed by a disconnect reports the
    // departure to the bus once.
    if (!attached)
        return;
    attached = false;
    input.clear();
    const int id = busId;
    busId = -1;
    // The lock is held here, so nothing the bus runs within this call may take it again.
    bus->unplug(id);
}

// Runs on the link's thread, for one complete message at a time.
void PadSocketBackend::Link::handle(const Message &message)
{
    std::unique_lock<std::mutex> locker(lock);
    switch (message.kind) {
    case Plug: {
        PadDescription description;
        // A description that cannot be parsed leaves the pad plugged before it in place.
        if (!PadDescription::fromJson(message.payload, &description)) {
            qWarning() << "The pad simulator described its pad wrongly:"
                       << message.payload.left(200);
            return;
        }
        // A Plug while a pad is attached counts as a re-plug: the old device leaves the bus before
        // the new one arrives.
        unplug();
        pad = description;
        attached = true;
        // A device opened at generation 1 finds 2 here after a re-plug, so alive(1) stays false
        // even though a pad is attached again.
        ++generation;
        VirtualUsbDevice device;
        device.vendorId = description.vendorId;
        device.productId = description.productId;
        // Endpoint 1 in both directions; the high bit in 0x81 marks the one towards the host.
        device.maxPacketSizes.insert(0x01, description.endpointSize);
        device.maxPacketSizes.insert(0x81, description.endpointSize);
        // Attached on the HID side before the arrival is reported.
        busId = bus->plug(device);
        break;
    }
    case Unplug:
        unplug();
        break;
    case Input:
        if (attached)
            input.push_back(message.payload);
        break;
    case InputReportAnswer:
    case FeatureReportAnswer:
        // Takes the answer only if request() is waiting for this kind; one that comes after the
        // timeout is dropped.
        if (message.kind == pendingAnswerKind) {
            answer = message.payload;
            hasAnswer = true;
        }
        break;
    default:
        qWarning() << "Unknown message from the pad simulator, kind" << int(message.kind);
        return;
    }
    // The waiter woken (the read thread, for a key report) takes the lock at
    // once: released first, it does not wake only to wait for it again.
    locker.unlock();
    changed.notify_all();
}

// Sends one whole message; false when there is no connection or the socket fails. Takes writeLock
// and lock itself, so the caller must hold neither.
bool PadSocketBackend::Link::send(unsigned char kind, const QByteArray &payload)
{
    const QByteArray bytes = encode(kind, payload);
    // Held over the whole loop, so messages from different threads cannot mix on the stream. The
    // state lock is held only to read fd, which lets the link's thread go on receiving while a
    // send blocks.
    std::lock_guard<std::mutex> writeLocker(writeLock);
    int socket;
    {
        std::lock_guard<std::mutex> locker(lock);
        socket = fd;
    }
    if (socket < 0)
        return false;
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // The socket may accept only a part: if 40 of 70 bytes go out, the next round sends the
        // other 30. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would
        // end the process.
        const ssize_t n =
            ::send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

bool PadSocketBackend::Link::alive(quint64 openedGeneration) const
{
    return connected && attached && generation == openedGeneration;
}

// Sends a request and waits for its answer, which handle() stores from the link's thread. Returns
// the bytes copied into data, or -1.
int PadSocketBackend::Link::request(unsigned char kind, unsigned char answerKind,
                                    unsigned char *data, size_t length)
{
    // The length travels in 16 bits, so 0xFFFF is the largest that can be asked for.
    if (!data || length == 0 || length > 0xFFFF)
        return -1;
    // There is a single slot for the answer, so a second request waits until the first is over.
    std::lock_guard<std::mutex> requestLocker(requestLock);
    {
        // Prepared before sending, because the answer can arrive before this thread starts to
        // wait.
        std::lock_guard<std::mutex> locker(lock);
        hasAnswer = false;
        pendingAnswerKind = answerKind;
    }
    // The payload is the report id and the big-endian length: id 5 with length 64 gives 05 00 40.
    QByteArray payload(3, '\0');
    payload[0] = char(data[0]);
    qToBigEndian<quint16>(quint16(length), payload.data() + 1);
    if (!send(kind, payload))
        return -1;
    std::unique_lock<std::mutex> locker(lock);
    // A lost connection also ends the wait, and hasAnswer then tells the two apart.
    const bool answered = changed.wait_for(locker, std::chrono::milliseconds(AnswerTimeoutMs),
                                           [this] { return hasAnswer || !connected; });
    pendingAnswerKind = 0;
    if (!answered || !hasAnswer)
        return -1;
    // An answer longer than the caller's buffer is cut to fit; a shorter one leaves the rest of
    // the buffer unchanged.
    const size_t n = qMin(length, size_t(answer.size()));
    std::memcpy(data, answer.constData(), n);
    return int(n);
}

namespace {

// A HID device tied to one plugging by its generation. It has its own copy of the description, so
// the strings can be read without the link's lock.
class PadSocketDevice : public HidDevice
{
public:
    PadSocketDevice(std::shared_ptr<PadSocketBackend::Link> link, quint64 generation,
                    PadDescription pad)
        : m_link(std::move(link)), m_generation(generation), m_pad(std::move(pad))
    {}

    ~PadSocketDevice() override
    {
        bool alive;
        {
            std::lock_guard<std::mutex> locker(m_link->lock);
            // Close is sent only while the same plugging lasts, so a stale device does not close
            // the pad plugged after it. The lock is released first because send() takes it again.
            alive = m_link->alive(m_generation);
        }
        if (alive)
            m_link->send(Close, QByteArray());
    }

    int write(const unsigned char *data, size_t length) override
    {
        if (!data || length == 0)
            return fail("Invalid argument");
        if (!isAlive() ||
            !m_link->send(Output, QByteArray(reinterpret_cast<const char *>(data), int(length))))
            return fail(kNoDevice);
        return int(length);
    }

    bool wakesReads() const override { return true; }

    void wakeRead() override
    {
        std::lock_guard<std::mutex> locker(m_link->lock);
        // Stays set until a read takes it, so a wake-up that comes between two reads is not lost.
        m_wakePending = true;
        m_link->changed.notify_all();
    }

    // Takes one report from the shared queue, waiting for it if needed. A wake-up is looked at
    // first, then the loss of the device, then the queue.
    int readTimeout(unsigned char *data, size_t length, int milliseconds) override
    {
        std::unique_lock<std::mutex> locker(m_link->lock);
        auto ready = [this] {
            return m_wakePending || !m_link->alive(m_generation) || !m_link->input.empty();
        };
        if (milliseconds < 0)
            m_link->changed.wait(locker, ready);
        else
            m_link->changed.wait_for(locker, std::chrono::milliseconds(milliseconds), ready);
        // Clears the flag so that one wake-up ends one read. Reports already queued stay there for
        // the next one.
        if (std::exchange(m_wakePending, false))
            return 0;
        if (!m_link->alive(m_generation)) {
            // Set directly, since fail() would lock the mutex this method already holds.
            m_error = QString::fromLatin1(kNoDevice);
            return -1;
        }
        // The time ran out without a report.
        if (m_link->input.empty())
            return 0;
        const QByteArray report = m_link->input.front();
        m_link->input.pop_front();
        // Each read consumes a whole report: with a 16-byte buffer, a 64-byte report gives 16
        // bytes and the other 48 are dropped.
        const size_t n = qMin(length, size_t(report.size()));
        std::memcpy(data, report.constData(), n);
        return int(n);
    }

    int getInputReport(unsigned char *data, size_t length) override
    {
        if (!isAlive())
            return fail(kNoDevice);
        const int n = m_link->request(GetInputReport, InputReportAnswer, data, length);
        // All failures of request() get this text, a lost connection or a refused length included.
        return n < 0 ? fail("The pad did not answer") : n;
    }

    int getFeatureReport(unsigned char *data, size_t length) override
    {
        if (!isAlive())
            return fail(kNoDevice);
        const int n = m_link->request(GetFeatureReport, FeatureReportAnswer, data, length);
        return n < 0 ? fail("The pad did not answer") : n;
    }

    int sendFeatureReport(const unsigned char *data, size_t length) override
    {
        if (!data || !isAlive() ||
            !m_link->send(SendFeatureReport,
                          QByteArray(reinterpret_cast<const char *>(data), int(length))))
            return fail(kNoDevice);
        return int(length);
    }

    int getReportDescriptor(unsigned char *, size_t) override
    {
        return fail("Not supported by the simulator");
    }

    int getManufacturerString(QString *text) override { return string(text, m_pad.manufacturer); }
    int getProductString(QString *text) override { return string(text, m_pad.product); }
    int getSerialNumberString(QString *text) override { return string(text, m_pad.serialNumber); }
    int getIndexedString(int stringIndex, QString *text) override
    {
        switch (stringIndex) {
        case 1:
            return string(text, m_pad.manufacturer);
        case 2:
            return string(text, m_pad.product);
        case 3:
            return string(text, m_pad.serialNumber);
        default:
            return fail("Invalid string index");
        }
    }

    QString errorText() override
    {
        std::lock_guard<std::mutex> locker(m_link->lock);
        return m_error;
    }

private:
    bool isAlive() const
    {
        std::lock_guard<std::mutex> locker(m_link->lock);
        return m_link->alive(m_generation);
    }

    // Stores the reason and returns -1, so callers can return its result. Must not be called with
    // the link's lock held.
    int fail(const char *reason)
    {
        std::lock_guard<std::mutex> locker(m_link->lock);
        m_error = QString::fromLatin1(reason);
        return -1;
    }

    int string(QString *text, const QString &value)
    {
        if (!isAlive())
            return fail(kNoDevice);
        // A null text only checks that the device is present. A value of 300 characters comes back
        // as its first 254.
        if (text)
            *text = value.left(254);
        return 0;
    }

    std::shared_ptr<PadSocketBackend::Link> m_link;
    const quint64 m_generation;
    const PadDescription m_pad;
    QString m_error;            // guarded by the link's lock
    bool m_wakePending = false; // guarded by the link's lock
};

// Offers the plugged pad, at most one, as the whole HID system.
class PadSocketHid : public HidBackend
{
public:
    explicit PadSocketHid(std::shared_ptr<PadSocketBackend::Link> link) : m_link(std::move(link)) {}

    int init() override { return 0; }
    int exit() override { return 0; }

    std::unique_ptr<HidDevice> open(unsigned short vendorId, unsigned short productId,
                                    const QString &serialNumber) override
    {
        quint64 generation;
        PadDescription pad;
        {
            std::lock_guard<std::mutex> locker(m_link->lock);
            // A zero id or an empty serial number matches whatever pad is plugged.
            const bool matches =
                m_link->connected && m_link->attached &&
                (vendorId == 0 || m_link->pad.vendorId == vendorId) &&
                (productId == 0 || m_link->pad.productId == productId) &&
                (serialNumber.isEmpty() || m_link->pad.serialNumber == serialNumber);
            if (!matches) {
                m_error =
                    QStringLiteral("No HID devices with requested VID/PID found in the system.");
                return nullptr;
            }
            // Copied under the same lock as the match, so both belong to the same plugging. If the
            // pad is re-plugged before the device is returned, that device already counts as gone.
            generation = m_link->generation;
            pad = m_link->pad;
            m_link->input.clear(); // reports nobody read belong to no opening
        }
        // Sent after the lock is released, because send() takes it.
        if (!m_link->send(Open, QByteArray())) {
            std::lock_guard<std::mutex> locker(m_link->lock);
            m_error = QString::fromLatin1(kNoDevice);
            return nullptr;
        }
        return std::make_unique<PadSocketDevice>(m_link, generation, pad);
    }

    std::unique_ptr<HidDevice> openPath(const QByteArray &path) override
    {
        {
            std::lock_guard<std::mutex> locker(m_link->lock);
            // The path contains the generation, so one listed as padsim:3 is refused after a
            // re-plug has made it padsim:4. After a mere unplug it still matches, and open() then
            // reports that no device was found.
            if (path != currentPath()) {
                m_error = QStringLiteral("Failed to open a device with path '%1'")
                              .arg(QString::fromLatin1(path));
                return nullptr;
            }
        }
        // Called without the lock, which open() takes itself.
        return open(0, 0, QString());
    }

    QList<HidDeviceInfo> enumerate(unsigned short vendorId, unsigned short productId) override
    {
        std::lock_guard<std::mutex> locker(m_link->lock);
        const PadDescription &pad = m_link->pad;
        if (!m_link->connected || !m_link->attached || (vendorId && pad.vendorId != vendorId) ||
            (productId && pad.productId != productId))
            return {};
        HidDeviceInfo info;
        info.path = currentPath();
        info.vendorId = static_cast<unsigned short>(pad.vendorId);
        info.productId = static_cast<unsigned short>(pad.productId);
        info.serialNumber = pad.serialNumber;
        info.manufacturer = pad.manufacturer;
        info.product = pad.product;
        info.interfaceNumber = 0;
        return {info};
    }

    QString errorText() override
    {
        std::lock_guard<std::mutex> locker(m_link->lock);
        return m_error;
    }

private:
    QByteArray currentPath() const // link lock held
    {
        return QByteArrayLiteral("padsim:") + QByteArray::number(m_link->generation);
    }

    std::shared_ptr<PadSocketBackend::Link> m_link;
    QString m_error; // guarded by the link's lock
};

} // namespace

PadSocketBackend::PadSocketBackend(const QString &socketPath)
    : m_link(std::make_shared<Link>(socketPath)), m_hid(std::make_shared<PadSocketHid>(m_link))
{
    // The thread gets a plain pointer; it stays valid because the destructor joins the thread
    // before m_link is released.
    m_link->thread = std::thread([link = m_link.get()] { link->run(); });
}

PadSocketBackend::~PadSocketBackend()
{
    {
        std::lock_guard<std::mutex> locker(m_link->lock);
        m_link->stop = true;
        // Wakes a recv() that is blocked. The descriptor is closed by serve(), which sets fd to -1
        // under this lock beforehand, so the number used here is still the open socket.
        if (m_link->fd >= 0)
            ::shutdown(m_link->fd, SHUT_RDWR);
        m_link->changed.notify_all();
    }
    // Joined with the lock released, since the thread needs it to finish.
    m_link->thread.join();
}

std::shared_ptr<HidBackend> PadSocketBackend::hid() const
{
    return m_hid;
}

std::shared_ptr<UsbBus> PadSocketBackend::usb() const
{
    return m_link->bus;
}

bool PadSocketBackend::isConnected() const
{
    std::lock_guard<std::mutex> locker(m_link->lock);
    return m_link->connected;
}

bool PadSocketBackend::waitForPad(int timeoutMs) const
{
    std::unique_lock<std::mutex> locker(m_link->lock);
    // Returns true at once when a pad is already there. A connection lost meanwhile does not end
    // the wait, as the thread may reconnect in time.
    return m_link->changed.wait_for(locker, std::chrono::milliseconds(timeoutMs),
                                    [this] { return m_link->connected && m_link->attached; });
}
