#pragma once

#include "doubles/fakesessionobserver.h"
#include "language/languageutilities.h"
#include "platform/recordingplatform.h"
#include "utilities/resourcesfolder.h"

namespace MainWindowEnvironment {

// What a main window built in a test process stands on: English texts, the
// recording platform, the built-in plugins of the source tree (whatever the
// build laid out), and a desktop session that never locks.
inline void prepare(RecordingPlatform *platform)
{
    LanguageUtilities::initLanguage();
    LanguageUtilities::setLanguageString("en");
    Platform::setInstance(platform);
    ResourcesFolder::setPathForTesting(qEnvironmentVariable("CORVALINTH_SOURCE_DIR") + "/bundle");
    SystemSessionObserver::setFactoryForTesting(
        [](QObject *parent) { return new FakeSessionObserver(parent); });
}

// Undoes prepare() once the window is gone.
inline void restore()
{
    SystemSessionObserver::setFactoryForTesting({});
    Platform::setInstance(nullptr);
    ResourcesFolder::setPathForTesting(QString());
}

} // namespace MainWindowEnvironment
