#pragma once

#include <QUrl>

// The application's one seam towards the desktop it runs on. Everything that
// would call an operating-system facility goes through the current instance,
// so the logic above it stays portable and tests can see (and script) what the
// application asked of the system.
//
// The default instance is a LinuxPlatform (linuxplatform.h), or a
// RecordingPlatform (recordingplatform.h) when the environment variable
// CORVALINTH_PLATFORM is "record". Tests may install their own implementation
// with setInstance().
class Platform
{
public:
    virtual ~Platform();

    // Hands the address to the desktop's handler for it: a web address to the
    // default browser, a local file, folder or program to its opener.
    // True when the desktop accepted it. Call on the GUI thread.
    virtual bool openUrl(const QUrl &url) = 0;

    // The implementation in use; never null while the process runs.
    static Platform *instance();

    // Test hook: installs another implementation (not owned). nullptr goes
    // back to the default one.
    static void setInstance(Platform *platform);
};
