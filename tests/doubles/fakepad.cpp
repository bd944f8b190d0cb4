/*
 * Plays a USB pad in memory for two callers: a test that scripts it and reads its records, and a
 * host that writes and reads through the host calls. A write loses its first byte, is padded to
 * the report length and goes through the decoder; each message that comes out is recorded and may
 * queue an answer. Answers and scripted reports share one queue ordered by due time, from which
 * hostRead takes them. One mutex guards the state that can change, and one condition variable
 * wakes blocked readers and message waiters. A new pad is detached, so host calls give -1 until
 * setAttached(true).
 */
#include "fakepad.h"

#include "utilities/utilities.h"

#include <QElapsedTimer>

#include <chrono>
#include <cstring>
#include <tuple>

namespace {

// Report length of a catalogue model: 64 bytes for the K15, the DV-B7701 and
// the K17, 1024 for the K18, 512 for every other model.
int catalogueReportLength(const QString &model, int otherwise)
{
    // The caller picks the result for an unknown text: the constructor passes 512 to get a usable
    // pad, reportLengthOf passes 0 to tell that the text is no model.
    if (!Utilities::isSoftwareSupportDevice(model))
        return otherwise;
    if (model == QLatin1String("Corvalinth[K15]") || model == QLatin1String("DV-B7701") ||
        model == QLatin1String("Corvalinth[K17]"))
        return 64;
    if (model == QLatin1String("Corvalinth[K18]"))
        return 1024;
    return 512;
}

struct UsbIds
{
    int vendorId = 0;
    int productId = 0;
};

UsbIds catalogueIds(const QString &model)
{
    UsbIds ids;
    // A text outside the catalogue keeps the ids at 0.
    std::ignore = Utilities::getDeviceVidPid(model, &ids.vendorId, &ids.productId);
    return ids;
}

// One clock for all pads, started by the first call, so due times and timestamps of different pads
// can be compared. A function-local static is initialised once even when several threads arrive
// together.
QElapsedTimer &padClock()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

// The length 9 is given because the text holds zero bytes, and a plain C string would end after
// "ACK". Count and event keep their low 8 bits: a count of 256 is sent as 0.
QByteArray keyEventReport(int count, int event)
{
    QByteArray report("ACK\0\0OK\0\0", 9);
    report.append(char(count & 0xFF));
    report.append(char(event & 0xFF));
    return report;
}

// Shares its first nine bytes with a key event and differs by the zero in byte 9. Once padded it
// equals sendKeyEvent(0, 0), so real keys need a count above 0.
QByteArray acknowledgementReport()
{
    return QByteArray("ACK\0\0OK\0\0\0", 10);
}

} // namespace

FakePad::FakePad(const QString &model)
    : FakePad(model, catalogueIds(model).vendorId, catalogueIds(model).productId,
              catalogueReportLength(model, 512))
{}

// The serial number is built from both ids as four upper-case hex digits each: vendor 1 and
// product 171 give "FAKE000100AB". Two pads with the same ids therefore share a serial number
// until setSerialNumber tells them apart.
FakePad::FakePad(const QString &model, int vendorId, int productId, int reportLength)
    : m_model(model), m_vendorId(vendorId), m_productId(productId), m_reportLength(reportLength),
      m_startNs(padClock().nsecsElapsed()), m_endpointSize(reportLength),
      m_serialNumber(QStringLiteral("FAKE%1%2")
                         .arg(vendorId, 4, 16, QLatin1Char('0'))
                         .arg(productId, 4, 16, QLatin1Char('0'))
                         .toUpper()),
      m_manufacturer(QStringLiteral("Corvalinth")), m_product(model), m_decoder(reportLength)
{
    // Models that answer a request for an input report with their firmware version.
    if (Utilities::getSupportGetDeviceVersionDevices().contains(model))
        m_firmwareVersion = QStringLiteral("V2.1.0");
    // Comes after the list check, so the K15 reports V3.0.7 whether or not the list contains it.
    if (model == QLatin1String("Corvalinth[K15]"))
        m_firmwareVersion = QStringLiteral("V3.0.7");
    if (model == QLatin1String("DV-B7701") || model == QLatin1String("Corvalinth[K17]"))
        m_acknowledgement = Acknowledgement::Immediate;
}

int FakePad::reportLengthOf(const QString &model)
{
    return catalogueReportLength(model, 0);
}

QString FakePad::model() const
{
    return m_model;
}
int FakePad::vendorId() const
{
    return m_vendorId;
}
int FakePad::productId() const
{
    return m_productId;
}
int FakePad::reportLength() const
{
    return m_reportLength;
}

int FakePad::endpointSize() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_endpointSize;
}

// FakePadBackend::plug copies the size into the bus device, so a later change does not reach a pad
// that is already plugged.
void FakePad::setEndpointSize(int size)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_endpointSize = size;
}

QString FakePad::serialNumber() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_serialNumber;
}

void FakePad::setSerialNumber(const QString &serialNumber)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_serialNumber = serialNumber;
}

QString FakePad::manufacturer() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_manufacturer;
}

QString FakePad::product() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_product;
}

void FakePad::setStrings(const QString &manufacturer, const QString &product)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_manufacturer = manufacturer;
    m_product = product;
}

QString FakePad::firmwareVersion() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_firmwareVersion;
}

void FakePad::setFirmwareVersion(const QString &version)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_firmwareVersion = version;
}

FakePad::Acknowledgement FakePad::acknowledgement() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_acknowledgement;
}

// Applies to messages decoded from now on; acknowledgements already queued keep their due time.
// The delay counts in Delayed mode only.
void FakePad::setAcknowledgement(Acknowledgement mode, int delayMs)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_acknowledgement = mode;
    m_acknowledgementDelayMs = delayMs;
}

qint64 FakePad::nowNs() const
{
    return padClock().nsecsElapsed();
}

// Cuts first, then fills, so the second length is never negative. With a report length of 64, an
// 11-byte key event gets 53 zeros and a 70-byte report loses its last 6 bytes.
QByteArray FakePad::padded(const QByteArray &report) const
{
    QByteArray bytes = report.left(m_reportLength);
    bytes.append(QByteArray(m_reportLength - bytes.size(), '\0'));
    return bytes;
}

// Keeps the queue sorted by due time, which lets hostRead look at the front entry alone. A report
// with a long delay does not hold back a later one that is due sooner.
void FakePad::queueReport(const QByteArray &report, int delayMs)
{
    const PendingReport pending{padded(report), nowNs() + qint64(delayMs) * 1000000};
    auto it = m_input.begin();
    // With <= a new report goes behind those due at the same moment, so equal due times keep the
    // order of sending.
    while (it != m_input.end() && it->dueNs <= pending.dueNs)
        ++it;
    m_input.insert(it, pending);
    m_changed.notify_all();
}

void FakePad::sendInputReport(const QByteArray &report, int delayMs)
{
    std::lock_guard<std::mutex> locker(m_lock);
    queueReport(report, delayMs);
}

void FakePad::sendKeyEvent(int count, int event, int delayMs)
{
    sendInputReport(keyEventReport(count, event), delayMs);
}

void FakePad::pressKey(int key)
{
    sendKeyEvent(key, 1);
}

void FakePad::releaseKey(int key)
{
    sendKeyEvent(key, 0);
}

void FakePad::sendHeartbeat()
{
    sendInputReport(QByteArrayLiteral("HANLDER"));
}

void FakePad::sendResendNotice()
{
    sendInputReport(QByteArrayLiteral("error"));
}

void FakePad::sendAcknowledgementReport()
{
    sendInputReport(acknowledgementReport());
}

// Replaces the remaining count instead of adding to it. The notification makes a read that is
// already blocked fail at once, not just the next one to start.
void FakePad::failNextReads(int count)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_failingReads = count;
    m_changed.notify_all();
}

// Counts down separately from setWritesFailing: while that switch is on, each failed write also
// uses up one of these.
void FakePad::failNextWrites(int count)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_failingWrites = count;
}

void FakePad::setWritesFailing(bool failing)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_writesFailing = failing;
}

// The records are copied element by element: a list that shared its storage
// with the caller would be appended to in place by the host's write thread
// once the caller had let go of it, without the caller's reads ordered before.
QList<FakePad::OutputReport> FakePad::outputReports() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return QList<OutputReport>(m_reports.cbegin(), m_reports.cend());
}

QList<PadMessage> FakePad::messages() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return QList<PadMessage>(m_messages.cbegin(), m_messages.cend());
}

int FakePad::writeAttempts() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_writeAttempts;
}

// Includes reports whose delay has not passed yet, so a count above 0 does not mean that a read
// would return at once.
int FakePad::pendingInputReports() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return int(m_input.size());
}

int FakePad::timesOpened() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_timesOpened;
}

// Leaves the open count, the queued input reports and the decoder as they are. Call it before the
// action under test when waitForMessage must not be satisfied by an older message.
void FakePad::clearRecords()
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_reports.clear();
    m_messages.clear();
    m_writeAttempts = 0;
}

// The predicate runs with the pad's lock held and the mutex is not recursive, so it must judge by
// the message alone and not call back into the pad's locking methods.
bool FakePad::waitForMessage(const std::function<bool(const PadMessage &)> &matches,
                             int timeoutMs) const
{
    std::unique_lock<std::mutex> locker(m_lock);
    // The condition is tested before the first wait and once more at the time-out, and each
    // wake-up scans the whole list, so a message that came in earlier is not missed.
    return m_changed.wait_for(locker, std::chrono::milliseconds(timeoutMs), [&] {
        for (const PadMessage &message : m_messages) {
            if (matches(message))
                return true;
        }
        return false;
    });
}

// hostWrite takes its own copy under the lock, so a write in progress may still call the former
// listener after this returns.
void FakePad::setMessageListener(std::function<void(const PadMessage &)> listener)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_listener = std::move(listener);
}

bool FakePad::isAttached() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_attached;
}

void FakePad::setAttached(bool attached)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_attached = attached;
    if (!attached) {
        // A pad pulled out forgets what it was doing.
        m_input.clear();
        m_decoder.reset();
    }
    // Wakes a blocked hostRead, which then sees the pad detached and gives -1 instead of waiting
    // out its time.
    m_changed.notify_all();
}

// Restarting the decoder keeps a transfer left half sent by an earlier open from mixing with the
// new one. Input reports queued before the open stay and are read by the new host.
void FakePad::hostOpened()
{
    std::lock_guard<std::mutex> locker(m_lock);
    ++m_timesOpened;
    m_decoder.reset();
}

// The exclusions at the top hold in every mode; only then does the mode decide. In mode None a
// "LOG" header is acknowledged but a "LOG" command is not, while "DRA" gets its acknowledgement
// from the complete image alone.
bool FakePad::acknowledges(const PadMessage &message) const
{
    if (message.kind == PadMessage::Kind::HeartbeatReply ||
        message.kind == PadMessage::Kind::Unknown)
        return false;
    if (message.tag == QLatin1String("VER"))
        return false; // answered with the version instead
    // A region image is acknowledged once, when it is complete.
    if (message.tag == QLatin1String("DRA") && message.kind == PadMessage::Kind::Header)
        return false;
    switch (m_acknowledgement) {
    case Acknowledgement::Never:
        return false;
    case Acknowledgement::Immediate:
    case Acknowledgement::Delayed:
        return true;
    case Acknowledgement::None:
        break;
    }
    const bool upload = message.tag == QLatin1String("LOG") ||
                        message.tag == QLatin1String("DRA") ||
                        message.tag == QLatin1String("ICO") ||
                        message.tag == QLatin1String("DEV") || message.tag.isEmpty();
    return upload && message.kind != PadMessage::Kind::Command;
}

void FakePad::answer(const PadMessage &message)
{
    // The version goes out without delay and in every acknowledgement mode, even Never. An empty
    // version ends here too, so the command gets no answer at all.
    if (message.tag == QLatin1String("VER") && message.kind == PadMessage::Kind::Command) {
        if (!m_firmwareVersion.isEmpty())
            queueReport(m_firmwareVersion.toUtf8(), 0);
        return;
    }
    if (acknowledges(message))
        queueReport(acknowledgementReport(),
                    m_acknowledgement == Acknowledgement::Delayed ? m_acknowledgementDelayMs : 0);
}

int FakePad::hostWrite(const unsigned char *data, size_t length)
{
    QList<PadMessage> decoded;
    std::function<void(const PadMessage &)> listener;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        // Counted before any check, so failed writes are included in writeAttempts although they
        // leave no record or message.
        ++m_writeAttempts;
        if (!m_attached) {
            m_lastError = QStringLiteral("No such device");
            return -1;
        }
        if (m_writesFailing || m_failingWrites > 0) {
            if (m_failingWrites > 0)
                --m_failingWrites;
            m_lastError = QStringLiteral("Broken pipe");
            return -1;
        }
        if (!data || length == 0) {
            m_lastError = QStringLiteral("Invalid argument");
            return -1;
        }
        const QByteArray bytes(reinterpret_cast<const char *>(data), int(length));
        m_reports.append({bytes, nowNs() - m_startNs});
        // Drops the report id and fills a short write up to a whole frame: 10 bytes written to a
        // 64-byte pad become 9 bytes of frame and 55 zeros. The record above keeps the bytes as
        // written.
        QByteArray frame = bytes.mid(1);
        if (frame.size() < m_reportLength)
            frame.append(QByteArray(m_reportLength - frame.size(), '\0'));
        decoded = m_decoder.feed(frame);
        for (const PadMessage &message : std::as_const(decoded)) {
            m_messages.append(message);
            answer(message);
        }
        listener = m_listener;
        m_changed.notify_all();
    }
    // Called from the local copies once the lock is released, so a listener may call the pad
    // itself, for instance to send a key event, without a deadlock.
    if (listener) {
        for (const PadMessage &message : std::as_const(decoded))
            listener(message);
    }
    return int(length);
}

// Each pass checks in a fixed order: detached, scripted failure, due report, time-out. A due
// report is thus still delivered with a time-out of 0, and a negative time-out waits without
// limit.
int FakePad::hostRead(unsigned char *data, size_t length, int timeoutMs)
{
    std::unique_lock<std::mutex> locker(m_lock);
    const qint64 deadline = timeoutMs < 0 ? -1 : nowNs() + qint64(timeoutMs) * 1000000;
    for (;;) {
        if (!m_attached) {
            m_lastError = QStringLiteral("No such device");
            return -1;
        }
        if (m_failingReads > 0) {
            --m_failingReads;
            m_lastError = QStringLiteral("Input/output error");
            return -1;
        }
        const qint64 now = nowNs();
        if (!m_input.empty() && m_input.front().dueNs <= now) {
            const QByteArray report = m_input.front().bytes;
            m_input.pop_front();
            const int n = int(qMin(size_t(report.size()), length));
            std::memcpy(data, report.constData(), size_t(n));
            return n;
        }
        if (deadline >= 0 && now >= deadline)
            return 0;
        // Sleeps until the earlier of the deadline and the first due time: with 100 ms left and a
        // report due in 30 ms it wakes after 30. The loop then checks everything again, which also
        // covers spurious wake-ups.
        qint64 wakeAt = deadline;
        if (!m_input.empty() && (wakeAt < 0 || m_input.front().dueNs < wakeAt))
            wakeAt = m_input.front().dueNs;
        if (wakeAt < 0)
            m_changed.wait(locker);
        else
            m_changed.wait_for(locker, std::chrono::nanoseconds(wakeAt - now));
    }
}

int FakePad::hostGetInputReport(unsigned char *data, size_t length)
{
    std::lock_guard<std::mutex> locker(m_lock);
    if (!m_attached) {
        m_lastError = QStringLiteral("No such device");
        return -1;
    }
    if (!data || length == 0)
        return -1;
    // One byte more than the report length, for the report id that the caller put in byte 0 and
    // that stays untouched. A 512-byte pad fills at most 513 bytes, with "V2.1.0" in bytes 1 to 6.
    const size_t n = qMin(length, size_t(m_reportLength) + 1);
    std::memset(data + 1, 0, n - 1);
    const QByteArray text = m_firmwareVersion.toUtf8().left(int(n) - 1);
    std::memcpy(data + 1, text.constData(), size_t(text.size()));
    return int(n);
}

// Succeeds with zeros over the caller's full length after byte 0, without the limit that
// hostGetInputReport applies.
int FakePad::hostGetFeatureReport(unsigned char *data, size_t length)
{
    std::lock_guard<std::mutex> locker(m_lock);
    if (!m_attached) {
        m_lastError = QStringLiteral("No such device");
        return -1;
    }
    if (!data || length == 0)
        return -1;
    std::memset(data + 1, 0, length - 1);
    return int(length);
}

// Reports success without keeping the bytes, so feature reports do not show up in outputReports or
// messages.
int FakePad::hostSendFeatureReport(const unsigned char *data, size_t length)
{
    std::lock_guard<std::mutex> locker(m_lock);
    if (!m_attached) {
        m_lastError = QStringLiteral("No such device");
        return -1;
    }
    return data ? int(length) : -1;
}

// Holds the text of the latest failure that set one; a successful call does not clear it.
QString FakePad::lastError() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_lastError;
}
