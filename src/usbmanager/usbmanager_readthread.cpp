// The read thread: input reports of the open pad, sorted into resend notices,
// heartbeats, firmware versions, acknowledgements and key events.

#include "usbmanager.h"
#include "usbmanager_p.h"

#include "timertool.h"
#include "usbdevicesession.h"
#include "utilities/timings.h"

#include <QDebug>
#include <QThread>

#include <cstring>
#include <vector>

namespace {

const char kOldK15Serial[] = "3FFFEFD81FFF";
// Debounce of the 64-byte models: at most one key event per this many ms.
const unsigned long long kDebounceMs = 200;

bool startsWith(const unsigned char *report, int length, const char *text)
{
    const int n = int(std::strlen(text));
    return length >= n && std::memcmp(report, text, size_t(n)) == 0;
}

// The text from `from` up to the first zero byte or the end, as UTF-8.
QString textUpToZero(const unsigned char *buffer, int from, int length)
{
    int end = from;
    while (end < length && buffer[end] != 0)
        ++end;
    return QString::fromUtf8(reinterpret_cast<const char *>(buffer + from), end - from);
}

QString dumpText(const unsigned char *report, int length)
{
    QString text;
    text.reserve(length * 3);
    for (int i = 0; i < length; ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QString::number(report[i], 16);
    }
    text += QLatin1Char(';');
    return text;
}

} // namespace

bool UsbManager::answersVersionQuery() const
{
    return getCurrentUsbDevice() == QLatin1String("Corvalinth[K15]") &&
           getSerialNumber() != QLatin1String(kOldK15Serial);
}

bool UsbManager::isFirmwareVersionUnknown() const
{
    std::lock_guard<std::mutex> locker(d->m_firmwareGuard);
    return d->m_firmwareVersion.isEmpty();
}

bool UsbManager::isDebouncedModel() const
{
    const QString model = getCurrentUsbDevice();
    return model == QLatin1String("Corvalinth[K15]") || model == QLatin1String("DV-B7701") ||
           model == QLatin1String("Corvalinth[K17]");
}

void UsbManager::readDataFromHidDevice(const std::shared_ptr<DeviceSession> &session)
{
    if (!d->m_isOpen)
        return;
    d->m_readStarted = true;
    std::vector<unsigned char> buffer;
    d->m_timerTool->setCurrentTime(0);
    logInfo(QStringLiteral("启动接收数据线程。"));

    // A device whose reads a close can wake is read without a time limit, so
    // a silent pad costs no wake-ups; any other is read in short slices, with
    // the stop request looked at between them.
    const int readWait = session->device->wakesReads() ? -1 : Timings::ms(Timings::ReadTimeout);
    while (d->m_isOpen && !d->m_readStopRequest && !session->closed) {
        const int length = getFrameLength();
        if (int(buffer.size()) != length)
            buffer.assign(size_t(length), 0);
        else
            std::fill(buffer.begin(), buffer.end(), 0);
        const int n = session->device->readTimeout(buffer.data(), buffer.size(), readWait);
        if (n < 0) {
            logCritical(QStringLiteral("读取数据失败：%1").arg(session->device->errorText()), true);
            QThread::msleep(unsigned(Timings::ms(Timings::ReadErrorPause)));
            continue;
        }
        if (n == 0) {
            if (d->m_timerTool->getCurrentTime() > kDebounceMs)
                d->m_timerTool->setCurrentTime(kDebounceMs);
            continue;
        }
        if (d->m_readStopRequest || session->closed)
            break;
        // The report is handled first: a key event reaches the GUI thread
        // ahead of the report's dump for the debug window.
        handleInputReport(buffer.data(), length, session->serial);
        emit sigPrintLog(
            QStringLiteral("读取数据：%1").arg(dumpText(buffer.data(), qMin(n, length))));
    }
}

// Positions refer to the zero-filled buffer, not only to the bytes read.
void UsbManager::handleInputReport(const unsigned char *report, int bufferLength,
                                   quint64 connection)
{
    if (startsWith(report, bufferLength, "error")) {
        emit sigPrintLog(QStringLiteral("接收到重发命令"));
        return;
    }
    if (startsWith(report, bufferLength, "HANLDER")) {
        if (d->m_writerIdle)
            sendHeartbeatPack();
        return;
    }
    if (answersVersionQuery()) {
        const QString text = textUpToZero(report, 0, bufferLength);
        if (text.startsWith(QLatin1String("V1.")) || text.startsWith(QLatin1String("V2.")) ||
            text.startsWith(QLatin1String("V3."))) {
            {
                std::lock_guard<std::mutex> locker(d->m_firmwareGuard);
                d->m_firmwareVersion = text;
            }
            emit sigUpdateFirmwareVersionDisplay(text);
            emit sigPrintLog(QStringLiteral("固件版本：") + text);
            if (d->m_writerIdle) {
                emit sigPrintLog(QStringLiteral("唤醒发送数据线程"));
                std::lock_guard<std::mutex> locker(d->m_waitLock);
                d->m_queueWaitCondition.notify_all();
            }
            return;
        }
    }
    const bool isAck = bufferLength >= 10 && startsWith(report, bufferLength, "ACK") &&
                       report[5] == 'O' && report[6] == 'K';
    if (isAck && report[9] == 0) {
        if (!d->m_writerIdle) {
            emit sigPrintLog(QStringLiteral("唤醒发送数据线程"));
            wakeWriter(Wake::Acknowledgement);
        }
        return;
    }
    if (bufferLength < 11)
        return;
    const int count = report[9];
    const int keyEvent = report[10];
    if (isDebouncedModel()) {
        if (!d->m_writerIdle || d->m_timerTool->getCurrentTime() < kDebounceMs)
            return;
        emit sigHandleKeyEvents(count, keyEvent);
        emit sigKeyEventOfConnection(connection, count, keyEvent);
        d->m_timerTool->setCurrentTime(0);
        return;
    }
    emit sigHandleKeyEvents(count, keyEvent);
    emit sigKeyEventOfConnection(connection, count, keyEvent);
}

QString UsbManager::getHardwareFirmwareVersion()
{
    const auto known = [](const QString &version) {
        return !version.isEmpty() && version != QLatin1String("0");
    };
    {
        std::lock_guard<std::mutex> locker(d->m_firmwareGuard);
        // A version the pad gave is kept for the connection; an empty or "0"
        // answer is asked again. While one caller asks, others get what is
        // stored instead of waiting on the pad as well.
        if (known(d->m_firmwareVersion) || d->m_firmwareQueried)
            return d->m_firmwareVersion;
        if (!d->m_isOpen)
            return QString();
        d->m_firmwareQueried = true;
    }
    std::vector<unsigned char> buffer(size_t(getOutputBufferLength()), 0);
    QString text;
    if (hidGetInputReport(buffer.data(), buffer.size()) == -1) {
        logCritical(QStringLiteral("无法获取设备的固件版本：%1").arg(hidErrorText()), false);
    } else {
        text = textUpToZero(buffer.data(), 1, int(buffer.size()));
        if (text.isEmpty())
            text = QStringLiteral("0");
    }
    std::lock_guard<std::mutex> locker(d->m_firmwareGuard);
    d->m_firmwareQueried = false;
    // A version read from the pad's reports meanwhile stays.
    if (!known(d->m_firmwareVersion) && !text.isEmpty())
        d->m_firmwareVersion = text;
    return d->m_firmwareVersion;
}

QString UsbManager::getFirmwareVersion() const
{
    const QString serial = getSerialNumber();
    if (getCurrentUsbDevice() == QLatin1String("Corvalinth[K15]") &&
        serial == QLatin1String(kOldK15Serial))
        return QStringLiteral("V1.K15.") + serial;
    std::lock_guard<std::mutex> locker(d->m_firmwareGuard);
    return d->m_firmwareVersion;
}

QString UsbManager::getSerialNumber() const
{
    std::lock_guard<std::mutex> locker(d->m_modelGuard);
    return d->m_serialNumber;
}

bool UsbManager::isOldK15Version()
{
    if (!d->m_isOpen)
        return true;
    std::vector<unsigned char> buffer(size_t(getOutputBufferLength()), 0);
    if (hidGetInputReport(buffer.data(), buffer.size()) == -1) {
        logCritical(QStringLiteral("无法获取设备的固件版本：%1").arg(hidErrorText()), false);
        return true;
    }
    return textUpToZero(buffer.data(), 1, int(buffer.size())).isEmpty();
}
