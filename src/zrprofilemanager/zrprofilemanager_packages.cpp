// Profile packages: export of a main profile to a package file and import of
// a package as a new main profile.

#include "zrprofilemanager.h"

#include <QDebug>

bool ZRProfileManager::exportProfile(const QString &profileFolderPath,
                                     const QString &targetFilePath)
{
    qWarning() << "ZRProfileManager: export not available yet" << profileFolderPath
               << targetFilePath;
    return false;
}

bool ZRProfileManager::importProfile(const QString &packagePath)
{
    qWarning() << "ZRProfileManager: import not available yet" << packagePath;
    return false;
}
