#pragma once

#include <QString>

class QJsonObject;

// Names of the profile store: profile folder identifiers, action identifiers,
// custom image names, the fixed sub-profile folder names, and the checks that
// a name read from outside (action settings, the clipboard) is one of them.
class ZRProfileNames
{
public:
    ZRProfileNames() = delete;

    // folder + "/" + name, with the platform's separators.
    static QString joinPath(const QString &folder, const QString &name);

    static const QString &profileSuffix();     // ".sdProfile"
    static const QString &manifestFileName();  // "manifest.json"
    static const QString &subProfilesFolder(); // "profiles"
    static const QString &imagesFolder();      // "Images"
    static const QString &screensaverFolderName();
    static const QString &gifDisplayFolderName();
    // "SecondaryScreenPage<n>.sdProfile".
    static QString secondaryScreenPageFolderName(quint32 pageNumber);

    // "%1-%2-%3-%4-%5.sdProfile", groups of 8, 4, 4, 4 and 12 upper-case
    // letters and digits.
    static QString drawFolderIdentifier();
    // "%1-%2-%3-%4-%5", the same groups of lower-case letters and digits.
    static QString drawActionID();
    // 27 upper-case letters and digits, a dot and the suffix.
    static QString drawImageName(const QString &suffix);

    // Whether name has the form of a drawn folder identifier (letters of
    // either case and digits, so that profiles of older versions pass).
    static bool isFolderIdentifier(const QString &name);
    // Whether name may name a sub-profile folder: a folder identifier or one of
    // the fixed names of the secondary-screen, screensaver and animated-display
    // sub-profiles. Never a path, never "." or "..".
    static bool isSubProfileFolderName(const QString &name);

    // The action that opens a sub-profile folder, and the folder a stored
    // action opens: its "ProfileUUID" setting when it is that action, else
    // empty.
    static constexpr char kOpenFolderActionUUID[] = "com.vostrel.corvalinth.profile.openchild";
    static QString folderOpenedBy(const QJsonObject &action);
};
