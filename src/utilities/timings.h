#pragma once

// Every fixed wait of the application in one table. Production code only reads
// it; tests may shorten single entries through setForTesting() so that a
// time-out path runs in milliseconds instead of minutes.
namespace Timings {

enum Wait {
    WriteRetryPause,       // between two attempts of one output report
    ReadTimeout,           // one read of the read thread (short: a close waits for it)
    ReadErrorPause,        // after a failed read
    ThreadJoin,            // how long a stop waits for a thread to end
    StartupDelayStep,      // start-up delay of some editions: one step ...
    VersionQueryPause,     // after each firmware version query at start-up
    KeyImageHeaderAck,     // after "BAT" on an acknowledging pad
    SettingsHeaderAck,     // after "ICO" / "DEV"
    PictureHeaderAck,      // after "LOG"
    PictureAck,            // after a boot logo or screensaver
    AnimationAck,          // after an animation
    BackgroundAck,         // after the last part of a background picture
    ItemAck,               // after any other item on an acknowledging pad
    ModeChangePause,       // after a display-mode change
    RefreshAfterPicture,   // single-shot refresh after an acknowledged picture
    DebounceTick,          // tick of the read thread's elapsed-time counter
    VirtualPadListenRetry, // virtual-pad link: next listen attempt after a failed one
    VirtualPadHandshake,   // virtual-pad link: time a new client has to authenticate
    VirtualPadAnswerTime,  // virtual-pad link: a full table drops those waiting longer first
    VirtualPadCloseGrace,  // virtual-pad link: time a closing client has to answer the close
    VirtualPadWarnings,    // virtual-pad link: one warning of a kind per this period
    WebRequest,            // a background web request is abandoned after this
    SiteIcon,              // how long a web site's icon is awaited
    DatabaseBusy,         // how long a cache database statement waits for another connection's lock
    SamplerInterval,      // performance sampler: default time between two samples
    AppMonitorPass,       // plugins' watched applications: time between two passes
    VideoProbe,           // soundboard: longest wait for a file to tell whether it has video
    WeatherTransfer,      // weather request: aborted after this long without data moving
    WeatherPoll,          // weather request: time between two polls
    ScriptStart,          // how long a script interpreter has to start
    ScriptRun,            // how long a script interpreter may run before it is stopped
    ScriptClipboardHold,  // script mode: how long a pasted text stays offered after the paste keys
    KeyboardHookHold,     // the keyboard hook gives the keyboard back after this
    PluginListen,         // plugin server: next listen attempt after a failed one
    PluginRegister,       // plugin server: time a new connection has to register
    PluginWarnings,       // plugin server: one refusal warning of a kind per this period
    FrontApplicationPoll, // front-application monitor: time between two checks
    PluginKeyUp,          // a pressed plugin key: keyUp follows keyDown after this
    LongPressUp,          // ... and after this when its settings ask for a long press
    DialUp,               // a pressed plugin knob: dialUp follows dialDown after this
    MultiStop,            // how long a multi-action stop waits for its worker to end
    SecretClear,          // a pasted password leaves the clipboard after this
    InstanceConnect,      // single-instance guard: a later launch's time to reach the primary
    InstanceBlockInconsistent, // single-instance guard: a block kept inconsistent this long is reset
    SplashStart,               // start-up waits this long for the splash program to start
    SplashParentWatch,         // the splash program looks this often whether its application lives
    RunInBackgroundHide,       // "--RunInBackground": the window hides this long after start-up
    WakeOnPressTick,           // a mouse press wakes the pad at most once per this tick
    PluginStart,               // how long a plugin launch waits for a native plugin to start
    PluginRestartSupervised,   // a restarted native plugin is supervised after this
    PluginSupervisionStart,    // after the first show: every plugin supervised, supervision starts
    PluginSupervisionPass,     // plugin supervision: time between two passes
    PluginStopGrace,           // a stopping plugin has this long to end before it is killed
    BackgroundUpdateCheck,     // the silent update check runs this long after start-up
    WindowReactivate,          // a window brought back is activated once more after this
    InspectorTypingPause,      // a path typed into the inspector is applied after this pause
    KeychainWait,          // longest wait for the keychain to answer a read the caller needs now
    YouTubeRequest,        // a YouTube Data API request is given up after this
    OAuthLoginDeadline,    // a browser login that has not come back by then has failed
    ObsReconnect,          // OBS link: first reconnect attempt after a lost connection
    ObsReconnectLimit,     // OBS link: longest wait between failing reconnect attempts
    ObsAttempt,            // OBS link: a connection not identified within this is given up
    PluginRegisterCrowded, // plugin server: time to register for a connection beyond its
                           // peer's waiting slots
    StoreListenRetry,      // store server: next listen attempt after a failed one
    StoreQuestionPace,     // store page: shortest time between two questions to the user
    ScreenCaptureStart,    // a screen capture grabs the screen this long after the window went
    DownloadStall, // downloader and store: a request or host lookup with no data moving this long
                   // is given up
    WaitCount
};

// The wait in milliseconds.
int ms(Wait wait);

// Test-only: replaces one wait; resetForTesting() restores the whole table.
void setForTesting(Wait wait, int milliseconds);
void resetForTesting();

} // namespace Timings
