#include "utilities/timings.h"

#include <array>
#include <atomic>

namespace Timings {
namespace {

constexpr std::array<int, WaitCount> kDefaults = {
    10,     // WriteRetryPause
    50,     // ReadTimeout
    50,     // ReadErrorPause
    5000,   // ThreadJoin
    100,    // StartupDelayStep (30 steps)
    500,    // VersionQueryPause
    500,    // KeyImageHeaderAck
    500,    // SettingsHeaderAck
    3000,   // PictureHeaderAck
    20000,  // PictureAck
    300000, // AnimationAck
    20000,  // BackgroundAck
    1000,   // ItemAck
    100,    // ModeChangePause
    3000,   // RefreshAfterPicture
    20,     // DebounceTick
    1000,   // VirtualPadListenRetry
    10000,  // VirtualPadHandshake
    2000,   // VirtualPadAnswerTime
    2000,   // VirtualPadCloseGrace
    60000,  // VirtualPadWarnings
    30000,  // WebRequest
    3000,   // SiteIcon
    2000,   // DatabaseBusy
    1000,   // SamplerInterval
    1000,   // AppMonitorPass
    1000,   // VideoProbe
    30000,  // WeatherTransfer
    // WeatherPoll: one hour
    3600000,
    30000, // ScriptStart
    30000, // ScriptRun
    2000,  // ScriptClipboardHold
    15000, // KeyboardHookHold
    500,   // PluginListen
    5000,  // PluginRegister
    60000, // PluginWarnings
    1000,  // FrontApplicationPoll
    50,    // PluginKeyUp
    3015,  // LongPressUp
    50,    // DialUp
    1000,  // MultiStop
    1000,  // SecretClear
    1000,  // InstanceConnect
    5000,  // InstanceBlockInconsistent
    3000,  // SplashStart
    250,   // SplashParentWatch
    500,   // RunInBackgroundHide
    1000,  // WakeOnPressTick
    30000, // PluginStart
    20000, // PluginRestartSupervised
    20000, // PluginSupervisionStart
    60000, // PluginSupervisionPass
    1000,  // PluginStopGrace
    250,   // BackgroundUpdateCheck
    100,   // WindowReactivate
    400,   // InspectorTypingPause
    3000,  // KeychainWait
    3000,  // YouTubeRequest
    // OAuthLoginDeadline: five minutes
    300000,
    5000,  // ObsReconnect
    60000, // ObsReconnectLimit
    10000, // ObsAttempt
    1500,  // PluginRegisterCrowded
    500,   // StoreListenRetry
    300,   // StoreQuestionPace
    250,   // ScreenCaptureStart
    30000, // DownloadStall
};

struct Table
{
    Table()
    {
        for (int i = 0; i < WaitCount; ++i)
            values[i].store(kDefaults[i]);
    }
    std::array<std::atomic<int>, WaitCount> values;
};

std::array<std::atomic<int>, WaitCount> &table()
{
    static Table t;
    return t.values;
}

} // namespace

int ms(Wait wait)
{
    return table()[wait].load(std::memory_order_relaxed);
}

void setForTesting(Wait wait, int milliseconds)
{
    table()[wait].store(milliseconds, std::memory_order_relaxed);
}

void resetForTesting()
{
    for (int i = 0; i < WaitCount; ++i)
        table()[i].store(kDefaults[i], std::memory_order_relaxed);
}

} // namespace Timings
