/*
 * Decides which implementation platform calls reach: an installed pointer wins, otherwise a
 * default is built on first use. The other bodies are fallbacks for subclasses that do not
 * override them.
 */
#include "platform.h"

#include "linuxplatform.h"
#include "recordingplatform.h"

#include <QAtomicPointer>

namespace {
QAtomicPointer<Platform> s_installed;
}

Platform::~Platform() = default;
Platform::HookListener::~HookListener() = default;

int Platform::processorCount()
{
    return SystemFigures::onlineProcessors();
}

bool Platform::processorTicks(QList<SystemFigures::ProcessorTicks> *ticks)
{
    return SystemFigures::readProcessorTicks(ticks);
}

bool Platform::memoryUse(SystemFigures::MemoryUse *use)
{
    return SystemFigures::readMemoryUse(use);
}

QImage Platform::grabScreen(const QRect & /*area*/, QString *reason)
{
    if (reason)
        *reason = QStringLiteral("screen capture is not available on this desktop");
    return {};
}

Platform *Platform::instance()
{
    if (Platform *installed = s_installed.loadAcquire())
        return installed;
    // Built once even when threads race here, so a later change of the variable has no effect. The
    // object is never deleted.
    static Platform *const defaultPlatform = []() -> Platform * {
        if (qEnvironmentVariable("CORVALINTH_PLATFORM") == QLatin1String("record"))
            return new RecordingPlatform;
        return new LinuxPlatform;
    }();
    return defaultPlatform;
}

void Platform::setInstance(Platform *platform)
{
    // Pairs with the acquire load in instance(): a thread that sees the pointer also sees the
    // object behind it.
    s_installed.storeRelease(platform);
}
