// Command frames: send* writes the frame at once, add* queues it for the
// write thread, get* hands it back as a queue item. The byte layout of every
// frame is UsbCommandFrames'.
#include "usbmanager.h"
#include "usbmanager_p.h"

#include "usbcommandframes.h"

#include <QDebug>
#include <QFile>

#include <tuple>

using Frames = UsbCommandFrames;

namespace {

// answersVersionQuery in the read thread compares the model with the same text, so the two
// literals must change together; otherwise the version query goes to a pad whose answer is not
// recognised.
const QLatin1String kOldFirmwareModel("Corvalinth[K15]");

// Reads a frame byte as a number for the log lines below. The cast keeps bytes above 127 positive:
// 0xF0 gives 240, not -16. A position past the end gives 0, so a short frame can still be logged.
unsigned int byteAt(const QByteArray &frame, int position)
{
    return position < frame.size() ? static_cast<unsigned char>(frame.at(position)) : 0u;
}

// The lamp frame of a command file: "CRT" followed by the file's first bytes,
// at most what one frame holds. False (with a log line) when the file cannot
// be read; nothing is to be sent then.
bool lampFrameFromFile(UsbManager &manager, const QString &fileName, QByteArray *frame)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // Both values go in with a single arg() call, so a file name that itself contains "%2" is
        // not taken for the marker of the error text.
        const QString text =
            QStringLiteral("无法读取灯光控制文件：%1（%2）").arg(fileName, file.errorString());
        qWarning().noquote() << text;
        emit manager.sigPrintLog(text);
        return false;
    }
    // The three bytes of "CRT" come off the frame length: a 512-byte frame takes at most 509 bytes
    // of the file and leaves the rest unread. A length still at its initial 0 would ask for -3
    // bytes; qMax turns that into 0.
    const int frameLength = manager.getFrameLength();
    *frame = Frames::lampCommand(frameLength, file.read(qMax(frameLength - 3, 0)));
    return true;
}

} // namespace

// The common way out for the send* commands. The length is read again here, after the caller built
// its frame with getFrameLength(), so the two can differ if the model changed in between.
bool UsbManager::writeFrame(const QByteArray &frame)
{
    const QByteArray report = Frames::outputReport(frame);
    const int length = getOutputBufferLength();
    // A report of 513 bytes against a length that is now 1025 is refused, as the write would read
    // past its end. The other way round, only the first 513 bytes of a 1025-byte report are
    // written.
    if (report.size() < length) {
        // The frame length changed while the frame was built; never write
        // past the frame.
        qWarning().noquote() << "writeFrame: frame of" << frame.size()
                             << "bytes is shorter than a report";
        return false;
    }
    return writeReport(reinterpret_cast<const unsigned char *>(report.constData()), length);
}

// Display commands (clear, refresh, mode, direction), queued or written at
// once, go out only while the queue takes items: the pad is open, its screen
// is on and no picture upload holds the queue.
void UsbManager::addClearCommand(unsigned char key)
{
    // Tested before the frame is built. addSendData repeats the test, and enqueue looks at the
    // open flag once more under the queue lock, so a close in between drops the item.
    if (!acceptsItems(true))
        return;
    addSendData(Frames::queueItem(ClearKey, Frames::clearKey(getFrameLength(), key)));
}

// Written on the caller's thread, ahead of whatever is still queued. Where the order against
// queued pictures matters, addClearCommand is the one to use.
void UsbManager::sendClearCommand(unsigned char key)
{
    if (!acceptsItems(true))
        return;
    emit sigPrintLog(QStringLiteral("发送清除单个图标显示命令"));
    std::ignore = writeFrame(Frames::clearKey(getFrameLength(), key));
}

void UsbManager::addClearAllCommand()
{
    if (!acceptsItems(true))
        return;
    addSendData(Frames::queueItem(ClearAllKeys, Frames::clearAllKeys(getFrameLength())));
}

void UsbManager::sendClearAllCommand()
{
    if (!acceptsItems(true))
        return;
    emit sigPrintLog(QStringLiteral("发送清屏命令"));
    std::ignore = writeFrame(Frames::clearAllKeys(getFrameLength()));
}

// Needs only an open pad: unlike the display commands, it also goes out while the screen is off or
// a logo upload is running.
void UsbManager::sendDisconnectCommand()
{
    if (!isHidDeviceOpen())
        return;
    logInfo(QStringLiteral("sendDisconnectCommand"));
    emit sigPrintLog(QStringLiteral("发送断开连接命令"));
    std::ignore = writeFrame(Frames::disconnect(getFrameLength()));
}

void UsbManager::addFinishCommand()
{
    if (!acceptsItems(true))
        return;
    addSendData(getFinishCommand());
}

// Tests no state and queues nothing; placing the item is up to the caller. Page and frame length
// are read when the item is built, so a later page change does not alter a refresh that is already
// queued.
ImageStruct UsbManager::getFinishCommand()
{
    return Frames::queueItem(
        RefreshDisplay, Frames::refresh(getFrameLength(), getCurrentUsbDevice(), d->m_currentPage));
}

// Queued rather than written, so the mode change keeps its place behind the items added before it.
void UsbManager::addModeChangedCommand(unsigned char mode)
{
    if (!acceptsItems(true))
        return;
    emit sigPrintLog(QStringLiteral("发送切换模式命令"));
    addSendData(Frames::queueItem(DisplayModeChange, Frames::modeChange(getFrameLength(), mode)));
}

void UsbManager::sendChangeDirectionCommand(unsigned char first, unsigned char second)
{
    if (!acceptsItems(true))
        return;
    emit sigPrintLog(QStringLiteral("发送切换左右显示命令"));
    std::ignore = writeFrame(Frames::direction(getFrameLength(), first, second));
}

// Has the same item type as getFinishCommand, RefreshDisplay, but carries a different frame, built
// without the model or the page.
ImageStruct UsbManager::getUploadFinishedCommand()
{
    return Frames::queueItem(RefreshDisplay, Frames::uploadFinished(getFrameLength()));
}

// False means the size did not fit and nothing was written, so the image data must not follow.
// True means only that the size fitted: the result of the write itself is not passed on.
bool UsbManager::sendPicSizeCommand(QString &digits, int size, unsigned char key)
{
    bool fits = false;
    const QByteArray frame = Frames::keyImageSize(getFrameLength(), digits, size, key, &fits);
    if (!fits) {
        // A zero size would make the pad take the image's data for commands.
        logWarning(QStringLiteral("图标数据过大，无法发送，位号：%1 数据大小：%2")
                       .arg(unsigned(key))
                       .arg(size),
                   true);
        return false;
    }
    std::ignore = writeFrame(frame);
    emit sigPrintLog(
        QStringLiteral("发送图标数据大小，位号：%1 数据大小：%2 高位数据：%3 低位数据：%4")
            .arg(unsigned(key))
            .arg(size)
            .arg(byteAt(frame, 10))
            .arg(byteAt(frame, 11)));
    return true;
}

// Tests neither the connection nor the screen and reports no result, so the caller has to choose
// the moment.
void UsbManager::sendLogoSizeCommand(QString &digits, int size, unsigned char position)
{
    const QByteArray frame = Frames::pictureSize(getFrameLength(), digits, size, position);
    std::ignore = writeFrame(frame);
    // arg() fills the lowest marker left, so the size lands in %2 although there is no %1, and the
    // four bytes follow in %3 to %6.
    emit sigPrintLog(QStringLiteral("发送Logo数据大小，数据大小：%2 第八位数据：%3 第九位数据：%4 "
                                    "第十位数据：%5 第一位数据：%6")
                         .arg(size)
                         .arg(byteAt(frame, 8))
                         .arg(byteAt(frame, 9))
                         .arg(byteAt(frame, 10))
                         .arg(byteAt(frame, 11)));
}

// Each measure comes as a number together with its digit string. The strings are non-const
// references, so a caller needs a named QString for each and cannot pass a temporary.
void UsbManager::sendSecondaryScreenPicInfo(QString &sizeDigits, int size, unsigned char key,
                                            QString &widthDigits, int width, QString &heightDigits,
                                            int height, QString &xDigits, int x, QString &yDigits,
                                            int y)
{
    const QByteArray frame =
        Frames::regionHeader(getFrameLength(), sizeDigits, size, key, {widthDigits, width},
                             {heightDigits, height}, {xDigits, x}, {yDigits, y});
    std::ignore = writeFrame(frame);
    // Seventeen values for seventeen markers, filled from the lowest up. A value added or moved in
    // the chain shifts all those after it, so text and chain must be changed together.
    emit sigPrintLog(
        QStringLiteral("发送图标信息，位号：%1 数据大小：%2 高位数据：%3 中位数据：%4 "
                       "低位数据：%5 宽：%6 高位数据：%7 低位数据：%8 高：%9 "
                       "高位数据：%10 低位数据：%11 X：%12 高位数据：%13 低位数据：%14 "
                       "Y：%15 高位数据：%16 低位数据：%17")
            .arg(unsigned(key))
            .arg(size)
            .arg(byteAt(frame, 9))
            .arg(byteAt(frame, 10))
            .arg(byteAt(frame, 11))
            .arg(width)
            .arg(byteAt(frame, 13))
            .arg(byteAt(frame, 14))
            .arg(height)
            .arg(byteAt(frame, 15))
            .arg(byteAt(frame, 16))
            .arg(x)
            .arg(byteAt(frame, 17))
            .arg(byteAt(frame, 18))
            .arg(y)
            .arg(byteAt(frame, 19))
            .arg(byteAt(frame, 20)));
}

// isJson goes into the frame but not into the log line, which shows the type as its enum number.
void UsbManager::sendSettingsPackHead(QString &digits, int size, unsigned char page,
                                      unsigned char key, DataType type, bool isJson)
{
    const QByteArray frame =
        Frames::settingsPackHead(getFrameLength(), digits, size, page, key, type, isJson);
    std::ignore = writeFrame(frame);
    emit sigPrintLog(QStringLiteral("发送数据大小，文件类型：%1 页号：%2 位号：%3 数据大小：%4 "
                                    "高位数据：%5 低位数据：%6")
                         .arg(int(type))
                         .arg(unsigned(page))
                         .arg(unsigned(key))
                         .arg(size)
                         .arg(byteAt(frame, 9))
                         .arg(byteAt(frame, 10)));
}

void UsbManager::getHexadecimalCount(int value, QString &digits)
{
    Frames::prependHexDigits(value, digits);
}

// Replaces the settings queue instead of appending, so items of an earlier call that still wait
// there are dropped. An empty list empties the queue and announces a maximum of 0. Only an open
// pad is needed: neither a dark screen nor a logo upload holds this back.
void UsbManager::insertK17Settings(QList<ImageStruct> &items)
{
    if (!isHidDeviceOpen())
        return;
    logInfo(QStringLiteral("insertK17Settings"));
    const int total = int(items.size());
    {
        // The pad may have closed since the first test, so the flag is tested again under the
        // lock. Total and queue change under the same lock and therefore match.
        std::lock_guard<std::mutex> locker(UsbManagerPrivate::s_queueLock);
        if (!d->m_isOpen)
            return;
        d->m_uploadTotal = total;
        d->m_settingsQueue = items;
    }
    // Emitted after the queue lock is released: a directly connected slot may call
    // pendingItemCount, which takes the same non-recursive mutex and would deadlock.
    emit sigSetUploadProgressMaxSize(total);
    wakeWriter(Wake::NewItem);
}

void UsbManager::wakeUpOneWriteThread()
{
    // There is one writer; waking it is waking all.
    wakeUpAllWriteThread();
}

// Gives -1 without a log line when no pad is open; otherwise the result of the HID call, where a
// negative value is logged as an error.
qint32 UsbManager::sendHidFeatureReport()
{
    if (!isHidDeviceOpen())
        return -1;
    // Only three bytes are named; the language sets the other fourteen to zero.
    unsigned char report[17] = {0x02, 0xA0, 0x0A};
    const int result = hidSendFeatureReport(report, sizeof report);
    if (result < 0)
        logCritical(
            QStringLiteral("Send hid feature report return an error: %1").arg(hidErrorText()),
            false);
    return result;
}

qint32 UsbManager::getHidFeatureReport()
{
    if (!isHidDeviceOpen())
        return -1;
    // The call below is told 17 bytes whatever the pad's report length is. With the lengths still
    // at their initial 0, the buffer would otherwise be empty and both the next line and the call
    // would write outside it.
    QByteArray buffer(qMax(getOutputBufferLength(), 17), '\0');
    buffer[0] = 2;
    const int result = hidGetFeatureReport(reinterpret_cast<unsigned char *>(buffer.data()), 17);
    if (result < 0)
        logCritical(
            QStringLiteral("Get hid feature report return an error: %1").arg(hidErrorText()),
            false);
    else
        qDebug().noquote() << "getHidFeatureReport:" << QByteArray(buffer.constData()).toHex(' ');
    return result;
}

// Asks for one input report directly, apart from the read thread's loop. The dump leaves out the
// first byte and ends at the first zero byte, because the copy is made from a C string.
qint32 UsbManager::getHidInputReport()
{
    if (!isHidDeviceOpen())
        return -1;
    QByteArray buffer(getOutputBufferLength(), '\0');
    const int result =
        hidGetInputReport(reinterpret_cast<unsigned char *>(buffer.data()), size_t(buffer.size()));
    if (result < 0)
        logCritical(QStringLiteral("Get hid input report return an error: %1").arg(hidErrorText()),
                    false);
    else
        qDebug().noquote() << "getHidInputReport:" << QByteArray(buffer.constData() + 1).toHex(' ');
    return result;
}

// Only sends the question. The answer arrives in the read thread, where handleInputReport
// recognises text starting with "V1.", "V2." or "V3." and stores it as the firmware version.
void UsbManager::sendGetHardwareFirmwareVersion()
{
    if (!isHidDeviceOpen() || getCurrentUsbDevice() != kOldFirmwareModel)
        return;
    emit sigPrintLog(QStringLiteral("发送获取固件版本号命令"));
    std::ignore = writeFrame(Frames::firmwareVersionQuery(getFrameLength()));
}

// Limited to the one model; sendUpdateFirmwareCommand has its own frame and takes any open pad.
void UsbManager::sendUpdateFirmwareCommandOld()
{
    if (!isHidDeviceOpen() || getCurrentUsbDevice() != kOldFirmwareModel)
        return;
    logInfo(QStringLiteral("发送固件升级命令"));
    emit sigPrintLog(QStringLiteral("发送固件升级命令"));
    std::ignore = writeFrame(Frames::firmwareUpdateOld(getFrameLength()));
}

void UsbManager::sendUpdateFirmwareCommand()
{
    if (!isHidDeviceOpen())
        return;
    logInfo(QStringLiteral("发送固件升级命令"));
    emit sigPrintLog(QStringLiteral("发送固件升级命令"));
    std::ignore = writeFrame(Frames::firmwareUpdate(getFrameLength()));
}

// Goes through addSendData, so the reply is dropped while the screen is off or a logo upload runs.
// sendHeartbeatPack replies in those states too.
void UsbManager::addHeartbeatPack()
{
    if (!isHidDeviceOpen())
        return;
    addSendData(Frames::queueItem(SingleCommand, Frames::heartbeatReply(getFrameLength())));
}

// The read thread calls this for a "HANLDER" report, and only while the writer is idle.
void UsbManager::sendHeartbeatPack()
{
    if (!isHidDeviceOpen())
        return;
    std::ignore = writeFrame(Frames::heartbeatReply(getFrameLength()));
}

// The conditions run from left to right: without an open pad the file is not touched, a missing
// file is passed over silently, and one that exists but cannot be opened leaves a log line.
void UsbManager::addLampControlCommand(const QString &commandFile)
{
    QByteArray frame;
    if (isHidDeviceOpen() && QFile::exists(commandFile) &&
        lampFrameFromFile(*this, commandFile, &frame))
        addSendData(Frames::queueItem(SingleCommand, frame));
}

// An empty list queues nothing. As with the file variant, addSendData still drops the item while
// the screen is off or a logo is uploading.
void UsbManager::addLampControlCommand(const QList<unsigned char> &commandArray)
{
    if (!isHidDeviceOpen() || commandArray.isEmpty())
        return;
    addSendData(
        Frames::queueItem(SingleCommand, Frames::lampCommand(getFrameLength(), commandArray)));
}

// Makes the same file checks as the queued variant but needs no lit screen, as the frame does not
// pass through addSendData.
void UsbManager::sendLampControlCommand(const QString &commandFile)
{
    QByteArray frame;
    if (isHidDeviceOpen() && QFile::exists(commandFile) &&
        lampFrameFromFile(*this, commandFile, &frame))
        std::ignore = writeFrame(frame);
}

void UsbManager::sendLampControlCommand(const QList<unsigned char> &commandArray)
{
    if (!isHidDeviceOpen() || commandArray.isEmpty())
        return;
    std::ignore = writeFrame(Frames::lampCommand(getFrameLength(), commandArray));
}
