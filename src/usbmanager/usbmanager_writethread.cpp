// The write thread: drains the settings queue and the main send queue, one item
// at a time, in reports of the frame length, waiting for the pad's
// acknowledgements where the model gives them.
//
// All waiting (for new items and for acknowledgements) happens on one
// condition with the wait lock. Each waker records what it signals under that
// lock (a new item, an acknowledgement, a cancel, a stop) before it wakes the
// condition, and the writer tests those records under the lock before every
// wait, so no wake-up is lost. An acknowledgement is a count rather than a flag:
// a wait compares it with the count taken before its part's last report was
// written, so an acknowledgement that arrived earlier (say, late for the
// previous item) never satisfies it.

#include "usbmanager.h"
#include "usbmanager_p.h"

#include "usbcommandframes.h"
#include "usbdevicesession.h"
#include "utilities/timings.h"

#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstring>

namespace {

// Length of the header that serveMainItem puts before a region's data. It counts towards the size
// announced: 5000 data bytes are announced as 5032.
const int kRegionHeaderLength = 32;
// An item that is not acknowledged is sent again at most this many times.
const int kMaxRetries = 3;

// These types get a size command, report progress and wait for acknowledgements on every model,
// whatever isAcknowledgingPad() says.
bool isPicture(DataType type)
{
    return type == BootLogo || type == Screensaver || type == Animation;
}

} // namespace

// Working state of one run of writeDataToHidDevice, kept on its stack and handed to the serving
// methods. Other threads never see it, so it needs no lock.
struct UsbManager::WriterState
{
    // Not owned: the shared pointer passed to writeDataToHidDevice keeps the session alive for the
    // whole run.
    const DeviceSession *session = nullptr;
    QByteArray report; // one output report, reused
    // Restarted each turn, so the times logged for a retried item cover its latest attempt, not
    // the time since it was first sent.
    QElapsedTimer turnClock;
    ImageStruct item;  // the item being served
    int bytesSent = 0; // of the part being sent
    // Settings-pack item: the parts that were not acknowledged in this attempt.
    bool iconTimedOut = false;
    bool jsonTimedOut = false;
    bool commandTimedOut = false;

    qint64 elapsed() const { return turnClock.elapsed(); }
};

bool UsbManager::writerMustStop(const DeviceSession &session) const
{
    return d->m_writeStopRequest || !d->m_isOpen || session.closed;
}

// Apart from the two models named here, the answer depends on the firmware version still being
// unknown, so it can change while the thread runs. serveMainItem therefore asks once per item and
// uses that answer for both the header wait and the final wait.
bool UsbManager::isAcknowledgingPad() const
{
    const QString model = getCurrentUsbDevice();
    if (model == QLatin1String("DV-B7701") || model == QLatin1String("Corvalinth[K17]"))
        return true;
    return answersVersionQuery() && isFirmwareVersionUnknown();
}

bool UsbManager::isRefreshAfterPictureModel() const
{
    static const QStringList models = {
        QStringLiteral("Corvalinth[K15V2]"),
        QStringLiteral("QuillRevaOne"),
        QStringLiteral("Q3"),
        QStringLiteral("ZM42"),
        QStringLiteral("Corvalinth[K15S]"),
        QStringLiteral("DV-B7703A"),
        QStringLiteral("VXK310"),
        QStringLiteral("VXK310E"),
        QStringLiteral("VXK310R"),
        QStringLiteral("TR270"),
        QStringLiteral("Corvalinth[K19]"),
        QStringLiteral("VXK620"),
        QStringLiteral("Corvalinth[K15M]"),
        QStringLiteral("BENO"),
    };
    return models.contains(getCurrentUsbDevice());
}

// The settings queue goes first: main items wait until it is empty. With both queues empty the
// method returns false and leaves *item as it was, though *fromSettingsQueue has been written.
bool UsbManager::takeNextItem(ImageStruct *item, bool *fromSettingsQueue)
{
    std::lock_guard<std::mutex> locker(UsbManagerPrivate::s_queueLock);
    *fromSettingsQueue = !d->m_settingsQueue.isEmpty();
    QList<ImageStruct> &queue = *fromSettingsQueue ? d->m_settingsQueue : d->m_sendQueue;
    if (queue.isEmpty())
        return false;
    d->m_currentItem = queue.takeFirst();
    *item = d->m_currentItem;
    return true;
}

// Prepending makes the item the next one taken from its queue, so a retry keeps its place before
// later items. Nothing is signalled, because the writer itself calls this and looks at the queues
// again before it sleeps.
void UsbManager::putBack(const ImageStruct &item, bool toSettingsQueue)
{
    std::lock_guard<std::mutex> locker(UsbManagerPrivate::s_queueLock);
    (toSettingsQueue ? d->m_settingsQueue : d->m_sendQueue).prepend(item);
}

// Sleeps until there is a reason to start a new turn. A cancel also ends the sleep; the main loop
// then clears the record and looks at the queues again. The test is a loop because a condition can
// wake without cause, and because acknowledgements wake it too.
void UsbManager::waitForItems(const DeviceSession &session)
{
    std::unique_lock<std::mutex> locker(d->m_waitLock);
    while (!d->m_newItemPending && !d->m_cancelPending && !d->m_stopPending &&
           !writerMustStop(session)) {
        d->m_writerIdle = true;
        d->m_queueWaitCondition.wait(locker);
    }
}

// Takes the wait lock itself, so it must not be called with that lock held. Call it before writing
// the report whose answer is awaited: taken afterwards, the count could already include a quick
// answer, and the wait would run into its timeout.
quint64 UsbManager::acknowledgementMark()
{
    std::lock_guard<std::mutex> locker(d->m_waitLock);
    return d->m_ackSequence;
}

UsbManager::WaitResult UsbManager::waitForAcknowledgement(const DeviceSession &session,
                                                          int milliseconds, quint64 mark)
{
    // The deadline is fixed once, so wake-ups for other reasons do not lengthen the wait.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> locker(d->m_waitLock);
    // The order of the tests decides when several things have happened: a stop beats a cancel, and
    // a cancel beats an acknowledgement. The acknowledgement is tested before the deadline, so one
    // that arrives just as the time runs out still counts. With a mark of 7, a count of 7 keeps
    // waiting and 8 is an acknowledgement.
    for (;;) {
        if (d->m_stopPending || writerMustStop(session))
            return WaitResult::Stopped;
        if (d->m_cancelPending)
            return WaitResult::Cancelled;
        if (d->m_ackSequence != mark)
            return WaitResult::Acknowledged;
        if (std::chrono::steady_clock::now() >= deadline)
            return WaitResult::TimedOut;
        // A new item wakes the condition too; it does not end this wait.
        d->m_queueWaitCondition.wait_until(locker, deadline);
    }
}

// A pause that a stop or a closed session cuts short, in which case it returns false. New items,
// acknowledgements and cancels may wake the condition, but the loop goes back to waiting for the
// rest of the time.
bool UsbManager::pauseWriter(const DeviceSession &session, int milliseconds)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> locker(d->m_waitLock);
    while (!d->m_stopPending && !writerMustStop(session) &&
           std::chrono::steady_clock::now() < deadline)
        d->m_queueWaitCondition.wait_until(locker, deadline);
    return !(d->m_stopPending || writerMustStop(session));
}

// Cuts the bytes into output reports and sets *mark just before the last one, for the caller's
// wait. With 2500 bytes and a frame of 1024, the chunks are 1024, 1024 and 452, and the mark is
// taken before the third. Empty input would leave *mark untouched, so callers skip empty parts.
UsbManager::Step UsbManager::sendBytes(WriterState &state, const QByteArray &bytes, DataType type,
                                       quint64 *mark)
{
    const int n = int(bytes.size());
    const bool reportsProgress = isPicture(type) || type == BackgroundPart;
    state.bytesSent = 0;
    int frame = getFrameLength();
    for (int offset = 0; offset < n; offset += frame) {
        if (writerMustStop(*state.session))
            return Step::EndThread;
        // Frame and report length of one moment: the model may change between
        // two reports, never within one.
        const UsbFrameLengths lengths = d->m_frameLengths.load();
        // The loop's step uses this same value, so the offset moves on by the length that this
        // chunk was cut to. If the frame drops from 1024 to 512 after the first report, the second
        // starts at 1024 and the third at 1536, with no gap or overlap.
        frame = lengths.frame;
        // The buffer grows when a model needs longer reports and never shrinks; the length passed
        // to writeReport is what limits the report sent.
        if (state.report.size() < lengths.buffer)
            state.report.resize(lengths.buffer);
        const int chunk = qMin(n - offset, frame);
        if (offset + chunk >= n)
            *mark = acknowledgementMark();
        auto *report = reinterpret_cast<unsigned char *>(state.report.data());
        // Clearing the reused buffer pads a short last chunk with zeros instead of bytes from the
        // report before. Data starts at byte 1, since byte 0 is the place of the HID report number
        // and stays zero.
        std::memset(report, 0, size_t(state.report.size()));
        std::memcpy(report + 1, bytes.constData() + offset, size_t(chunk));
        const bool written = writeReport(report, lengths.buffer);
        // The count moves on even when the write failed, so it tells how far the loop got, not
        // what the pad received. A failed write just leaves out the progress signal.
        state.bytesSent += chunk;
        if (reportsProgress && written)
            emit sigUpdateLogoUploadProgress(state.bytesSent);
    }
    // The cancel is looked at after the last report, so a part whose size was announced is written
    // to its end first. Reading and clearing in one step means the same cancel is not acted on
    // twice.
    if (d->m_uploadCancel.exchange(false))
        return Step::EndTurn;
    return Step::Next;
}

// Puts a copy with a raised count at the front of its queue, or returns false when the tries are
// used up. An item starting at 0 is sent again with counts 1, 2 and 3, so four times in all, and
// the caller then reports the failure.
bool UsbManager::retryLater(WriterState &state, bool toSettingsQueue)
{
    if (state.item.retries >= kMaxRetries)
        return false;
    ImageStruct again = state.item;
    ++again.retries;
    putBack(again, toSettingsQueue);
    return true;
}

void UsbManager::scheduleRefreshAfterPicture()
{
    const int delay = Timings::ms(Timings::RefreshAfterPicture);
    // The writer thread blocks in condition waits and runs no event loop, so a timer started here
    // would not fire. The queued call moves its start to the manager's own thread, where
    // m_logoUploading is cleared and the display refreshed after the delay.
    QMetaObject::invokeMethod(
        this,
        [this, delay] {
            QTimer::singleShot(delay, this, [this] {
                d->m_logoUploading = false;
                emit sigRefreshDisplay();
            });
        },
        Qt::QueuedConnection);
}

void UsbManager::reportCancelled(const ImageStruct &item)
{
    emit sigPrintLog(QStringLiteral("上传已取消，数据类型：%1").arg(int(item.type)));
    emit sigUploadCancelled();
}

// One part (icon or JSON) of a settings-pack item.
UsbManager::Step UsbManager::serveSettingsPart(WriterState &state, const QByteArray &part,
                                               bool isJson)
{
    const ImageStruct &item = state.item;
    const int size = int(part.size());
    QString digits;
    getHexadecimalCount(size, digits);
    // Taken before the size header goes out, so an immediate answer counts. sendBytes later
    // replaces it, which keeps a late answer to the header from passing for the answer to the
    // data.
    quint64 mark = acknowledgementMark();
    sendSettingsPackHead(digits, size, uchar(item.page), uchar(item.position), item.type, isJson);
    WaitResult result =
        waitForAcknowledgement(*state.session, Timings::ms(Timings::SettingsHeaderAck), mark);
    if (result == WaitResult::Stopped)
        return Step::EndThread;
    // A missing answer to the header is logged and the data is sent all the same. A cancel falls
    // through here as well: m_cancelPending stays set until the next turn, so the wait after the
    // data still sees it if sendBytes has not ended the turn.
    if (result == WaitResult::TimedOut) {
        logWarning((isJson
                        ? QStringLiteral(
                              "K17保存配置时Json数据大小发送超时，页号：%1 位号：%2 数据大小：%3")
                        : QStringLiteral(
                              "K17保存配置时图标数据大小发送超时，页号：%1 位号：%2 数据大小：%3"))
                       .arg(item.page)
                       .arg(item.position)
                       .arg(size),
                   true);
    }

    const Step sent = sendBytes(state, part, item.type, &mark);
    if (sent != Step::Next) {
        if (sent == Step::EndTurn)
            reportCancelled(item);
        return sent;
    }

    result = waitForAcknowledgement(*state.session, Timings::ms(Timings::ItemAck), mark);
    switch (result) {
    case WaitResult::Stopped:
        return Step::EndThread;
    case WaitResult::Cancelled:
        reportCancelled(item);
        return Step::EndTurn;
    case WaitResult::Acknowledged:
        emit sigPrintLog(
            (isJson ? QStringLiteral("K17保存配置时Json数据发送完成，数据类型：%1，耗时：%2ms")
                    : QStringLiteral("K17保存配置时图标数据发送完成，数据类型：%1，耗时：%2ms"))
                .arg(int(item.type))
                .arg(state.elapsed()));
        return Step::Next;
    case WaitResult::TimedOut:
        break;
    }
    logWarning(
        (isJson
             ? QStringLiteral(
                   "K17保存配置时Json数据发送超时，发送结果：%1，页号：%2 位号：%3，数据大小：%4")
             : QStringLiteral(
                   "K17保存配置时图标数据发送超时，发送结果：%1，页号：%2 位号：%3，数据大小：%4"))
            .arg(state.bytesSent)
            .arg(item.page)
            .arg(item.position)
            .arg(size),
        true);
    (isJson ? state.jsonTimedOut : state.iconTimedOut) = true;
    return Step::Next;
}

UsbManager::Step UsbManager::serveSettingsItem(WriterState &state)
{
    const ImageStruct &item = state.item;
    // The state outlives the item, so marks left from an earlier item or attempt must go, or they
    // would cause a needless retry.
    state.iconTimedOut = false;
    state.jsonTimedOut = false;
    state.commandTimedOut = false;
    // The order is icon, then JSON, then the command below. Empty parts are skipped, so an item
    // may carry just one of them.
    for (const bool isJson : {false, true}) {
        const QByteArray &part = isJson ? item.settingsData : item.data;
        if (part.isEmpty())
            continue;
        const Step step = serveSettingsPart(state, part, isJson);
        if (step != Step::Next)
            return step;
    }

    if (!item.settingsCommand.isEmpty()) {
        quint64 mark = 0;
        const Step sent = sendBytes(state, item.settingsCommand, item.type, &mark);
        if (sent != Step::Next) {
            if (sent == Step::EndTurn)
                reportCancelled(item);
            return sent;
        }
        const WaitResult result =
            waitForAcknowledgement(*state.session, Timings::ms(Timings::ItemAck), mark);
        if (result == WaitResult::Stopped)
            return Step::EndThread;
        if (result == WaitResult::Cancelled) {
            reportCancelled(item);
            return Step::EndTurn;
        }
        if (result == WaitResult::Acknowledged) {
            emit sigPrintLog(
                QStringLiteral("K17保存配置时其他命令发送完成，数据类型：%1，耗时：%2ms")
                    .arg(int(item.type))
                    .arg(state.elapsed()));
        } else {
            logWarning(QStringLiteral("K17保存配置时其他命令发送超时，发送结果：%1，数据大小：%2")
                           .arg(state.bytesSent)
                           .arg(item.settingsCommand.size()),
                       true);
            state.commandTimedOut = true;
        }
    }

    // The whole item goes again while it has tries left; the count is the
    // item's own, so a pad that acknowledges one part and never another
    // cannot hold the queue.
    if (state.iconTimedOut || state.jsonTimedOut || state.commandTimedOut) {
        // Returning here skips the progress signal, so an item counts as done when it succeeds or
        // has no tries left, not at each attempt.
        if (retryLater(state, true))
            return Step::EndTurn;
        const QList<QPair<bool, QString>> failures = {
            {state.iconTimedOut,
             QStringLiteral("K17保存配置时图标数据发送失败，数据类型：%1，耗时：%2ms")},
            {state.jsonTimedOut,
             QStringLiteral("K17保存配置时Json数据发送失败，数据类型：%1，耗时：%2ms")},
            {state.commandTimedOut,
             QStringLiteral("K17保存配置时其他命令发送失败，数据类型：%1，耗时：%2ms")},
        };
        for (const auto &failure : failures) {
            if (failure.first)
                emit sigPrintLog(failure.second.arg(int(item.type)).arg(state.elapsed()));
        }
    }

    int left = 0;
    {
        std::lock_guard<std::mutex> locker(UsbManagerPrivate::s_queueLock);
        left = int(d->m_settingsQueue.size());
    }
    // The item has already left the queue, so it is included in the result: with a total of 10 and
    // 4 left, this reports 6. The size is copied under the lock and the signal sent after
    // releasing it, so a receiver that uses the queue does not block on it.
    emit sigUpdateUploadProgress(d->m_uploadTotal - left);
    return Step::Next;
}

UsbManager::Step UsbManager::finishPicture(WriterState &state, WaitResult result)
{
    const ImageStruct &item = state.item;
    switch (result) {
    case WaitResult::Stopped:
        return Step::EndThread;
    case WaitResult::Cancelled:
        reportCancelled(item);
        return Step::Next;
    case WaitResult::Acknowledged:
        emit sigLogoUploaded();
        emit sigPrintLog(QStringLiteral("Logo或屏保或动图发送完成，数据类型：%1，耗时：%2ms")
                             .arg(int(item.type))
                             .arg(state.elapsed()));
        // On success the refresh waits for a delay; after the final failure below it follows at
        // once. In both cases m_logoUploading is cleared before the refresh signal.
        if (isRefreshAfterPictureModel())
            scheduleRefreshAfterPicture();
        return Step::Next;
    case WaitResult::TimedOut:
        break;
    }
    logWarning(QStringLiteral("Logo或屏保或动图发送超时，发送结果：%1，位号：%2，数据大小：%3")
                   .arg(state.bytesSent)
                   .arg(item.key)
                   .arg(item.data.size()),
               true);
    // The error signal is held back until the last try has failed, so a timeout followed by a
    // retry shows up as a log warning only.
    if (!retryLater(state, false)) {
        emit sigLogoUploadError();
        emit sigPrintLog(QStringLiteral("Logo或屏保或动图发送失败，数据类型：%1，耗时：%2ms")
                             .arg(int(item.type))
                             .arg(state.elapsed()));
        if (isRefreshAfterPictureModel()) {
            d->m_logoUploading = false;
            emit sigRefreshDisplay();
        }
    }
    return Step::Next;
}

UsbManager::Step UsbManager::serveMainItem(WriterState &state)
{
    const ImageStruct &item = state.item;
    if (item.data.isEmpty()) {
        return Step::Next;
    }

    QByteArray bytes = item.data;
    // These types carry their size and place in a header inside the data itself, so no separate
    // size command is sent for them further down.
    if (item.type == BackgroundPart || item.type == SecondaryScreenImage) {
        const int size = int(item.data.size()) + kRegionHeaderLength;
        const QRect &r = item.rect;
        const auto field = [](int value) {
            return UsbCommandFrames::RegionField{UsbCommandFrames::hexDigits(value), value};
        };
        // QRect's right() and bottom() are the last column and row inside the rectangle, hence the
        // + 1. A region at (10, 20) of 100 by 50 has right 109 and bottom 69, which gives 100 and
        // 50 again.
        bytes = UsbCommandFrames::regionHeader(
                    kRegionHeaderLength, UsbCommandFrames::hexDigits(size), size, uchar(item.key),
                    field(r.right() - r.left() + 1), field(r.bottom() - r.top() + 1),
                    field(r.left()), field(r.top())) +
                item.data;
    }

    const int size = int(bytes.size());
    const bool acknowledging = isAcknowledgingPad();
    quint64 mark = 0;
    if (isPicture(item.type)) {
        QString digits;
        getHexadecimalCount(size, digits);
        // Animations may use eight hex digits for the size, other pictures six: 0xFFFFFF passes
        // and 0x1000000 does not. A picture that does not fit is dropped before its header or data
        // goes out.
        const bool fits =
            item.type == Animation ? digits.size() <= 8 : digits.size() <= 6 && size < 0x1000000;
        if (!fits) {
            emit sigExceededLogoSizeLimit();
            return Step::Next;
        }
        emit sigSetUploadProgressMaxSize(size);
        mark = acknowledgementMark();
        sendLogoSizeCommand(digits, size, uchar(item.key));
        const WaitResult result =
            waitForAcknowledgement(*state.session, Timings::ms(Timings::PictureHeaderAck), mark);
        if (result == WaitResult::Stopped)
            return Step::EndThread;
        // As with settings parts, a timeout on the header does not hold back the data, and a
        // cancel is left for the checks that follow it.
        if (result == WaitResult::TimedOut) {
            logWarning(QStringLiteral("Logo或屏保或动图大小发送超时，位置：%1 数据大小：%2")
                           .arg(item.key)
                           .arg(size),
                       true);
        }
    } else if (item.type == KeyImage) {
        QString digits;
        getHexadecimalCount(size, digits);
        mark = acknowledgementMark();
        if (!sendPicSizeCommand(digits, size, uchar(item.key))) {
            // Too large for its header: sending the data would make the pad
            // take image bytes for commands.
            return Step::Next;
        }
        if (acknowledging) {
            const WaitResult result = waitForAcknowledgement(
                *state.session, Timings::ms(Timings::KeyImageHeaderAck), mark);
            if (result == WaitResult::Stopped)
                return Step::EndThread;
            if (result == WaitResult::TimedOut) {
                logWarning(QStringLiteral("图片大小发送超时，位置：%1 数据大小：%2")
                               .arg(item.key)
                               .arg(size),
                           true);
            }
        }
    }

    const Step sent = sendBytes(state, bytes, item.type, &mark);
    // A cancel during a key image or another small item ends the turn without the cancelled
    // signal, which is kept for pictures and background parts.
    if (sent != Step::Next) {
        if (sent == Step::EndTurn && (isPicture(item.type) || item.type == BackgroundPart))
            reportCancelled(item);
        return sent;
    }

    if (isPicture(item.type)) {
        const int wait =
            Timings::ms(item.type == Animation ? Timings::AnimationAck : Timings::PictureAck);
        return finishPicture(state, waitForAcknowledgement(*state.session, wait, mark));
    }

    if (item.type == BackgroundPart) {
        // Parts before the last are not waited for; the one acknowledgement awaited after the last
        // part stands for the whole background.
        if (!item.isLastPart) {
            emit sigPrintLog(QStringLiteral("背景图部分上传完成，数据类型：%1，耗时：%2ms")
                                 .arg(int(item.type))
                                 .arg(state.elapsed()));
            return Step::Next;
        }
        const WaitResult result =
            waitForAcknowledgement(*state.session, Timings::ms(Timings::BackgroundAck), mark);
        switch (result) {
        case WaitResult::Stopped:
            return Step::EndThread;
        case WaitResult::Cancelled:
            reportCancelled(item);
            break;
        case WaitResult::Acknowledged:
            emit sigLogoUploaded();
            emit sigPrintLog(QStringLiteral("背景图发送完成，数据类型：%1，耗时：%2ms")
                                 .arg(int(item.type))
                                 .arg(state.elapsed()));
            break;
        // There is no retry here: the earlier parts have left the queue, so sending this item
        // again would repeat just the last part. The upload is reported as failed at the first
        // timeout.
        case WaitResult::TimedOut:
            emit sigLogoUploadError();
            logWarning(QStringLiteral("背景图发送超时，发送结果：%1，位号：%2，数据大小：%3")
                           .arg(state.bytesSent)
                           .arg(item.key)
                           .arg(size),
                       true);
            break;
        }
        return Step::Next;
    }

    // Without acknowledgements the item counts as done once its last report has been handed to
    // writeReport, and it is never retried.
    if (!acknowledging) {
        emit sigPrintLog(QStringLiteral("数据发送完成，数据类型：%1，耗时：%2ms")
                             .arg(int(item.type))
                             .arg(state.elapsed()));
        return Step::Next;
    }
    const WaitResult result =
        waitForAcknowledgement(*state.session, Timings::ms(Timings::ItemAck), mark);
    switch (result) {
    case WaitResult::Stopped:
        return Step::EndThread;
    case WaitResult::Cancelled:
        return Step::Next;
    case WaitResult::Acknowledged:
        emit sigPrintLog(QStringLiteral("数据发送完成，数据类型：%1，耗时：%2ms")
                             .arg(int(item.type))
                             .arg(state.elapsed()));
        return Step::Next;
    case WaitResult::TimedOut:
        break;
    }
    logWarning(QStringLiteral("数据发送超时，发送结果：%1，位号：%2，数据大小：%3")
                   .arg(state.bytesSent)
                   .arg(item.key)
                   .arg(size),
               true);
    if (!retryLater(state, false)) {
        emit sigPrintLog(QStringLiteral("数据发送失败，数据类型：%1，耗时：%2ms")
                             .arg(int(item.type))
                             .arg(state.elapsed()));
    }
    return Step::Next;
}

// Prepares the pad before the main loop: an optional delay, the version query, then a wake-up and
// the saved brightness as the first queued commands. The loop sends those two, as nothing here
// serves the queue.
void UsbManager::runWriterStartup(const DeviceSession &session)
{
    if (ZRCoreConfiguration::getSoftwareUUID() == QLatin1String("Dromvale-51903")) {
        for (int step = 0; step < 30; ++step) {
            if (!pauseWriter(session, Timings::ms(Timings::StartupDelayStep)))
                break;
        }
    }

    if (answersVersionQuery()) {
        // Asks up to three times and stops early once the version is known, which is checked after
        // each pause.
        for (int attempt = 0; attempt < 3 && isFirmwareVersionUnknown() && !writerMustStop(session);
             ++attempt) {
            sendGetHardwareFirmwareVersion();
            if (!pauseWriter(session, Timings::ms(Timings::VersionQueryPause)))
                break;
        }
    }

    // A close during the waits above queues nothing.
    if (writerMustStop(session))
        return;
    {
        std::lock_guard<std::mutex> locker(UsbManagerPrivate::s_queueLock);
        clearQueuesLocked();
    }
    // addWakeUpScreenPack does nothing unless the screen is marked as sleeping, so the mark is set
    // to force the command out whatever the pad's real state. Queuing it clears the mark again,
    // which the brightness command needs, since it is skipped while the mark is set. The two calls
    // must therefore stay in this order.
    d->m_isSleeping = true;
    addWakeUpScreenPack();
    const QString model = getCurrentUsbDevice();
    if (Utilities::getSupportAdjustBrightnessDevices().contains(model))
        addAdjustBrightnessPack(Utilities::getDeviceBrightness(model), true);
}

void UsbManager::writeDataToHidDevice(const std::shared_ptr<DeviceSession> &session)
{
    if (!d->m_isOpen || session->closed)
        return;
    d->m_writeStarted = true;
    runWriterStartup(*session);

    WriterState state;
    state.session = session.get();
    // Sized for the current model; sendBytes enlarges it if a later model needs more.
    state.report = QByteArray(getOutputBufferLength(), '\0');
    logInfo(QStringLiteral("启动发送数据线程。"));
    emit sigWriteThreadHasStarted();

    while (d->m_isOpen && !session->closed) {
        if (d->m_writeStopRequest)
            break;
        state.turnClock.start();
        // A cancel aimed at the previous item must not hit the next one, so both cancel records
        // are cleared before an item is taken.
        d->m_uploadCancel = false;
        d->m_writerIdle = false;
        {
            // The records are cleared before the queues are looked at, not after. An item added
            // once takeNextItem has found them empty sets m_newItemPending again, so waitForItems
            // returns at once; clearing later would lose that signal and leave the item lying
            // until the next wake-up.
            std::lock_guard<std::mutex> locker(d->m_waitLock);
            d->m_newItemPending = false;
            d->m_cancelPending = false;
        }

        bool fromSettingsQueue = false;
        if (!takeNextItem(&state.item, &fromSettingsQueue)) {
            waitForItems(*session);
            continue;
        }

        const Step step = fromSettingsQueue ? serveSettingsItem(state) : serveMainItem(state);
        // Next and EndTurn are treated alike here: both lead to the next turn, where a retried
        // item is found at the front of its queue.
        if (step == Step::EndThread)
            break;
        // The pause after a mode change keeps the next item back for a while. It also follows an
        // attempt that timed out, so a retry is delayed as well.
        if (state.item.type == DisplayModeChange &&
            !pauseWriter(*session, Timings::ms(Timings::ModeChangePause))) {
            break;
        }
    }
}
