#pragma once

#include "systemfigures.h"

#include <QList>
#include <QtGlobal>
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
    Platform() = default;
    virtual ~Platform();
    Q_DISABLE_COPY_MOVE(Platform)

    // Hands the address to the desktop's handler for it: a web address to the
    // default browser, a local file, folder or program to its opener.
    // True when the desktop accepted it. Call on the GUI thread.
    [[nodiscard]] virtual bool openUrl(const QUrl &url) = 0;

    // ---- System figures for the performance sampler; any thread ----
    // By default read from the live system (systemfigures.h).
    // Processors to average over; 0 when the system does not say.
    virtual int processorCount();
    // Tick counters per processor; false (list untouched) when unreadable.
    [[nodiscard]] virtual bool processorTicks(QList<SystemFigures::ProcessorTicks> *ticks);
    // Memory in use and in all; false (untouched) when unreadable.
    [[nodiscard]] virtual bool memoryUse(SystemFigures::MemoryUse *use);

    // The implementation in use; never null while the process runs.
    static Platform *instance();

    // Test hook: installs another implementation (not owned). nullptr goes
    // back to the default one.
    static void setInstance(Platform *platform);
};
