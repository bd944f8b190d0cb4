// Screen-off timer, wake and brightness. The sleeping mark records whether the
// application switched the pad's screen off; it changes only when the command
// that switches the screen really went out (or was queued), so the manager's
// idea of the screen follows the pad.
#include "usbmanager.h"
#include "usbmanager_p.h"

#include "usbcommandframes.h"
#include "utilities/utilities.h"

#include <QDebug>
#include <QTimer>

#include <climits>

using Frames = UsbCommandFrames;

namespace {

constexpr long long kRestartCountdown = -1;
constexpr long long kNeverOff = 0;
constexpr long long kOffAtLogoutOnly = -10087;

// A screen-off time that runs the timer (0 and -10087 run none).
bool runsTimer(long long interval)
{
    return interval > 0;
}

// QTimer takes a 32-bit millisecond count.
int timerMilliseconds(long long interval)
{
    return int(qMin<long long>(interval, INT_MAX));
}

int clampBrightness(long long brightness)
{
    return int(qBound(0LL, brightness, 100LL));
}

} // namespace

void UsbManager::resetScreenOffTimer(long long interval)
{
    if (!d->m_screenOffTimer)
        return;
    if (interval == kRestartCountdown) {
        restartScreenOffCountdown();
        return;
    }
    if (interval != kNeverOff && interval != kOffAtLogoutOnly && !runsTimer(interval)) {
        logWarning(QStringLiteral("无效的屏幕休眠时间：%1").arg(interval), false);
        return;
    }
    d->m_screenOffInterval = interval;
    if (runsTimer(interval))
        d->m_screenOffTimer->start(timerMilliseconds(interval));
    else
        d->m_screenOffTimer->stop();
    Utilities::saveScreenOffTime(interval);
}

void UsbManager::restartScreenOffCountdown()
{
    const long long current = d->m_screenOffInterval;
    if (d->m_screenOffTimer && runsTimer(current))
        d->m_screenOffTimer->start(timerMilliseconds(current));
}

void UsbManager::stopScreenOffTimer()
{
    if (d->m_screenOffTimer)
        d->m_screenOffTimer->stop();
}

bool UsbManager::isDeviceSleeping() const
{
    return d->m_isSleeping;
}

void UsbManager::sendScreenOffPack()
{
    if (!isHidDeviceOpen() || d->m_isSleeping)
        return;
    emit sigPrintLog(QStringLiteral("发送屏幕休眠命令"));
    if (writeFrame(Frames::screenOff(getFrameLength())))
        d->m_isSleeping = true;
}

void UsbManager::addScreenOffPack()
{
    if (!isHidDeviceOpen() || d->m_isSleeping)
        return;
    emit sigPrintLog(QStringLiteral("添加屏幕休眠命令"));
    // A queue that refuses the item (picture upload running) leaves the screen on.
    if (!acceptsItems(true))
        return;
    addSendData(Frames::queueItem(SingleCommand, Frames::screenOff(getFrameLength())));
    d->m_isSleeping = true;
}

void UsbManager::sendWakeUpScreenPack()
{
    if (!isHidDeviceOpen() || !d->m_isSleeping)
        return;
    emit sigPrintLog(QStringLiteral("发送唤醒屏幕命令"));
    if (writeFrame(Frames::wakeUpScreen(getFrameLength())))
        d->m_isSleeping = false;
}

void UsbManager::addWakeUpScreenPack()
{
    if (!isHidDeviceOpen() || !d->m_isSleeping)
        return;
    emit sigPrintLog(QStringLiteral("添加唤醒屏幕命令"));
    // The queue refuses items while the mark is set, so clear it first; put it
    // back when the queue refuses the command for another reason.
    d->m_isSleeping = false;
    if (!acceptsItems(true)) {
        d->m_isSleeping = true;
        return;
    }
    addSendData(Frames::queueItem(SingleCommand, Frames::wakeUpScreen(getFrameLength())));
}

int UsbManager::getCurrentBrightness()
{
    return d->m_brightness;
}

void UsbManager::addAdjustBrightnessPack(int brightness, bool updateValue)
{
    if (!isHidDeviceOpen() || d->m_isSleeping)
        return;
    emit sigPrintLog(QStringLiteral("添加调整屏幕亮度命令"));
    if (!acceptsItems(true))
        return;
    const int percent = clampBrightness(brightness);
    d->m_brightness = percent;
    addSendData(Frames::queueItem(SingleCommand, Frames::brightness(getFrameLength(), percent)));
    Utilities::saveDeviceBrightness(getCurrentUsbDevice(), percent);
    if (updateValue)
        emit sigUpdateDeviceBrightnessDisplay(percent);
}

void UsbManager::sendAdjustBrightnessPack(int brightness, bool updateValue)
{
    if (!isHidDeviceOpen() || d->m_isSleeping)
        return;
    emit sigPrintLog(QStringLiteral("发送调整屏幕亮度命令"));
    const int percent = clampBrightness(brightness);
    if (!writeFrame(Frames::brightness(getFrameLength(), percent)))
        return;
    d->m_brightness = percent;
    Utilities::saveDeviceBrightness(getCurrentUsbDevice(), percent);
    if (updateValue)
        emit sigUpdateDeviceBrightnessDisplay(percent);
}

void UsbManager::increaseBrightness(unsigned int singleStep)
{
    addAdjustBrightnessPack(clampBrightness(static_cast<long long>(d->m_brightness) + singleStep),
                            true);
}

void UsbManager::decreaseBrightness(unsigned int singleStep)
{
    addAdjustBrightnessPack(clampBrightness(static_cast<long long>(d->m_brightness) - singleStep),
                            true);
}
