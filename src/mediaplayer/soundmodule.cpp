/*
 * Finds the sound module's library, loads it on the first request and hands the same object to
 * later callers. Two file-wide variables hold the outcome, a failed attempt included, and are not
 * locked, so calls belong on one thread.
 */
#include "soundmodule.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include "utilities/moduleentry.h"

namespace {

const char *const kSoundModuleFile = "libcorvalinth_sound.so";

SoundModule *s_soundModule = nullptr;
bool s_soundModuleTried = false;

// Beside the executable, as installed; a build tree keeps benchmark programs in
// a folder beside bin/, so bin/ beside the executable's folder is looked at too.
QString soundModulePath()
{
    const QString folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty())
        return QString();
    const QString beside = folder + QLatin1Char('/') + QLatin1String(kSoundModuleFile);
    if (QFileInfo::exists(beside))
        return beside;
    // For a program in /opt/app/bench this gives /opt/app/bin/. When neither file exists, the path
    // beside the executable is returned, so the load is tried at the installed place.
    const QString inBin = QDir::cleanPath(folder + QStringLiteral("/../bin/")) + QLatin1Char('/') +
                          QLatin1String(kSoundModuleFile);
    return QFileInfo::exists(inBin) ? inBin : beside;
}

} // namespace

bool SoundModule::isLoaded()
{
    return s_soundModule != nullptr;
}

SoundModule *SoundModule::instance()
{
    if (s_soundModule || s_soundModuleTried)
        return s_soundModule;
    // Set before the attempt, so a failure is final for this run: later calls return null without
    // searching or logging again.
    s_soundModuleTried = true;
    const QString path = soundModulePath();
    if (path.isEmpty()) {
        qCritical() << "The sound module was not looked for: the application's folder is "
                       "unknown; sounds are not played.";
        return nullptr;
    }
    auto entry = reinterpret_cast<SoundModuleEntry>(
        loadModuleEntry(path, "corvalinthSoundModule", QStringLiteral("sound module"),
                        QStringLiteral("sounds are not played")));
    if (!entry)
        return nullptr;
    s_soundModule = entry();
    if (s_soundModule)
        qInfo().noquote() << "Sound module loaded:" << QDir::toNativeSeparators(path);
    return s_soundModule;
}
