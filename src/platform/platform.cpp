#include "platform.h"

#include "linuxplatform.h"

#include <QAtomicPointer>

namespace {
QAtomicPointer<Platform> s_installed;
}

Platform::~Platform() = default;

Platform *Platform::instance()
{
    if (Platform *installed = s_installed.loadAcquire())
        return installed;
    static LinuxPlatform defaultPlatform;
    return &defaultPlatform;
}

void Platform::setInstance(Platform *platform)
{
    s_installed.storeRelease(platform);
}
