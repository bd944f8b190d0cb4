#pragma once

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include "shareddata/shareddata.h"
#include "zrprofilecache.h"
#include "zrprofilelist.h"

class QThread;

// The profile store: the profile folders under the data location's
// "profiles" folder, their manifests, the cache of loaded profiles and
// sub-profiles (pages, folders, secondary-screen pages, screensaver and
// animated display), the profile shown on the pad, unique action identifiers
// and the list of main profiles per device model.
//
// One process-wide object. Everything runs on the GUI thread except
// getTheUniqueActionID() and the cache lookups, which any thread may call.
// Every change is written to its manifest at once, atomically; the cache
// takes a change only once its manifest was written, so cache and disk agree.
// Names that come from outside (action settings, the clipboard) are checked
// before they become paths: a sub-profile folder name must have the form the
// store gives its folders and lie in the main profile's "profiles" folder.
class ZRProfileManager : public QObject
{
    Q_OBJECT

public:
    static ZRProfileManager *instance();
    static void release();

    // ---- Folders and manifests (zrprofilemanager.cpp) ----
    // Makes a new empty profile folder: a main profile folder when
    // mainFolderName is empty, else a sub-profile folder of that main profile.
    // Its name; empty when it could not be made.
    QString getNewZRProfileName(const QString &mainFolderName);
    // A free file name for a custom key image in the profile shown.
    QString getCustomImagesName(const QString &suffix);
    // A new main profile for the model with its folders and manifest, listed
    // and cached; an empty record for an unknown model or on failure (nothing
    // is then left behind).
    ProfileData createProfile(const QString &deviceModelId);
    // The manifest at the path with old state keys converted; empty when it
    // cannot be read.
    static QJsonDocument readProfile(const QString &manifestPath);
    [[nodiscard]] static bool saveProfile(const QString &manifestPath, const QJsonObject &manifest);
    [[nodiscard]] static bool saveProfile(const QString &manifestPath,
                                          const QJsonDocument &manifest);
    // A place for a debugger: builds the profile's action list and gives no
    // output. Nothing calls it.
    static void debugProfileData(const ProfileData &profile);

    // ---- Cache and the profile shown (zrprofilemanager.cpp) ----
    // A copy of the cached record; an empty record (logged) when none matches.
    ProfileData getProfileData(const QString &name, const QString &path) const;
    void addTemporaryProfileData(const ProfileData &profile);
    bool removeTemporaryProfileData(const ProfileData &profile);
    bool removeTemporaryProfileData(const QString &name, const QString &path);
    // Writes the record's manifest, then caches the record; false (cache
    // unchanged) when the write failed.
    [[nodiscard]] bool saveProfileData(const ProfileData &profile);
    // Copies of every cached record, in cache order.
    QList<ProfileData> cachedProfiles() const;

    void setCurrentProfile(const QString &name, const QString &path);
    QString getCurrentZRProfileName() const { return m_currentName; }
    QString getCurrentZRProfilePath() const { return m_currentPath; }
    QString getCurrentZRProfileManifestPath() const { return m_currentManifestPath; }
    // The main profile stored for the current device (also while one of its
    // pages or folders is shown).
    static QString getCurrentMainZRProfileName();
    static QString getCurrentMainZRProfilePath();

    // Chooses the profile shown for the current device and returns its manifest.
    QJsonDocument loadCurrentProfileData();
    // The profile to show for the device, made current and stored as the
    // device's profile in the settings. A profile of another model, or none at
    // all, makes a new one (name and path then name it). A profile that exists
    // but could not be read is never replaced: the profile shown stays and is
    // returned, and the device's setting is left as it was.
    ProfileData switchProfile(const QString &deviceModelId, QString &name, QString &path);

    // Loads a main profile folder and its sub-profiles into the cache.
    ProfileData loadProfile(const QString &folderName);
    // Loads one sub-profile of a main profile into the cache.
    ProfileData loadFolderActionProfile(const QString &mainFolderName,
                                        const QString &subFolderName);
    // Start-up: every main profile folder, oldest first, loaded and listed
    // with its device, name and bound application, after what interrupted
    // work left behind was cleared away (see sweepInterruptedWork). The number
    // loaded.
    int loadAllProfiles();
    // Clears what a program that ended in the middle of a multi-step folder
    // operation left: the staging folder of imports, folders still under
    // their building name, stale temporaries of manifest writes, and
    // sub-profile folders that no manifest of their main profile reaches
    // (only where every manifest of that profile could be read; a folder a
    // manifest names is never removed).
    void sweepInterruptedWork();

    // ---- Actions (zrprofilemanager_actions.cpp) ----
    // A new action identifier no cached action or multi-action item carries.
    // Any thread.
    QString getTheUniqueActionID() const;
    static QJsonObject prepareActionJsonObject(const QString &name,
                                               const QList<SettingsData> &settings, int state,
                                               const StatesData &stateData, const QString &uuid);

    // ---- Pages (zrprofilemanager_pages.cpp) ----
    // One page sub-profile of the main profile, cached; empty on failure
    // (then nothing is left behind).
    ProfileData createPageProfile(const QString &deviceModelId, const QString &mainFolderName);
    // The main profile's "Pages" object; the page sub-profiles it lacks (all
    // five when it has none yet, else those named whose folder is missing)
    // are made and the object written. When they could not all be made none
    // of them is kept, so the next call tries again: the result is then empty
    // for a profile without pages, else its pages that exist.
    QJsonObject createProfilePages(const QString &deviceModelId, const QString &mainFolderName,
                                   const QString &mainFolderPath);
    QJsonObject getProfilePages(const QString &folderName, const QString &folderPath) const;
    // False when the profile is not cached, when the object names an empty or
    // malformed page, or when the manifest could not be written.
    bool saveProfilePages(const QJsonObject &pages, const QString &folderName,
                          const QString &folderPath);

    // ---- Folders (zrprofilemanager_folders.cpp) ----
    ProfileData createFolderActionProfile(const QString &deviceModelId,
                                          const QString &mainFolderName);
    // The cached parent of the folder within the main profile at mainFolderPath.
    ProfileData getFolderProfileData(const QString &folderName,
                                     const QString &mainFolderPath) const;
    // Deletes the folder of the current main profile with every folder nested in it.
    bool deleteFolderActionProfile(const QString &folderName);
    // Fills the (already made) target folder with a copy of the source folder
    // tree, with new folder names and action identifiers. On failure
    // everything it made is removed again.
    bool pasteFolderActionZRProfile(const QString &sourceMainPath, const QString &sourceFolderName,
                                    const QString &targetMainPath, const QString &targetFolderName);
    bool pasteFolderActionZRProfile(const QString &sourceFolderName,
                                    const QString &targetFolderName);
    // Removes a main profile folder and every cached record of it.
    bool deleteProfile(const QString &mainFolderName);
    // Position key of a new folder's back key for the model ("column,row").
    static QString backKeyPosition(const QString &deviceModelId);

    // ---- Secondary screen, screensaver, animated display, theme (zrprofilemanager_screens.cpp) ----
    ProfileData createSecondaryScreenPageProfile(const QString &deviceModelId,
                                                 const QString &mainFolderName, quint32 pageNumber);
    QString getScreensaverProfilePath() const;
    QString getGifDisplayProfilePath() const;
    QJsonObject getScreensaverProfileData() const;
    QJsonObject getGifDisplayProfileData() const;
    bool saveScreensaverProfileData(const QString &slotKey, const QString &imagePath);
    bool saveGifDisplayProfileData(const QString &slotKey, const QString &imagePath);
    bool saveThemeBackground(const QString &value, const QString &folderName,
                             const QString &folderPath);
    bool saveThemeBackgroundCover(const QString &value, const QString &folderName,
                                  const QString &folderPath);
    bool saveThemeRotateAngle(int value, const QString &folderName, const QString &folderPath);

    // ---- List of main profiles (zrprofilemanager_list.cpp) ----
    QHash<QString, QList<ProfileInformation>> getManifestProfileNameList() const;
    QStringList getAllMainZRProfileNames() const;
    QString getNewManifestProfileName(const QString &device) const;
    bool insertManifestProfileName(const ProfileInformation &info);
    // Rename and bind act on the profile's own device list; the entry changes
    // only when the manifest was written.
    bool renameManifestProfileName(const ProfileInformation &info);
    bool saveProfileAppIdentifier(const ProfileInformation &info);
    bool removeManifestProfileName(const ProfileInformation &info);
    bool existedProfileName(const ProfileInformation &info) const;
    // The device's profiles in the display order kept in the cache database.
    QList<ProfileInformation> getDisplayProfileInformationList(const QString &device) const;

    // ---- Profile packages (zrprofilemanager_packages.cpp) ----
    // A package is a zip archive of a main profile folder's visible content
    // ("manifest.json" at its root), deflated at level 9. Each export and
    // import is a job of its own with its own zip service, working files and
    // target, so jobs running at the same time never mix.
    //
    // Packs the main profile folder into a package at targetFilePath (an
    // existing file there is replaced once the package is complete). False
    // when the job could not start: no folder, no target, or an entry name too
    // long for a package (logged). The end is told by sigExportProfileFinished.
    [[nodiscard]] bool exportProfile(const QString &profileFolderPath,
                                     const QString &targetFilePath);
    // Unpacks a ".corvalinthProfile" or ".veldrindeckProfile" file into a new
    // main profile folder, then loads, renames and lists it (see
    // loadImportedProfile). False when the job could not start (logged unless
    // the file is missing or has another suffix); the end is told by
    // sigImportProfile (a profile of the current device), or
    // sigImportProfileFailed, after which nothing of the job is left.
    [[nodiscard]] bool importProfile(const QString &packagePath);
    // Readies a freshly unpacked main profile folder in the profiles root:
    // the first page of "Pages" (and "Current" when it was the first) named
    // after the new folder, page names and folder references that are not
    // sub-profile folders of this profile dropped, a new ActionID for every
    // action and multi-action item of the profile and its sub-profiles,
    // "AppIdentifier" cleared; every manifest written and cached. An empty
    // record (logged, nothing cached) when the folder holds no readable
    // manifest or a manifest could not be written.
    ProfileData loadImportedProfile(const QString &folderName);
    // The display name an imported profile named name gets on the device: the
    // name while free, else the name with the "ACopyOf" suffix, then with the
    // suffix, a blank and 1, 2, ... until one is free.
    QString getNewManifestProfileCopyName(const QString &deviceModelId, const QString &name) const;
    // Moves a folder sub-profile of a main profile to a new folder name and
    // renews its actions' ActionIDs and the folders it opens, recursively.
    // Empty record (logged) for names that are not sub-profile folders.
    ProfileData loadImportedFolderActionProfile(const QString &mainFolderName,
                                                const QString &oldFolderName,
                                                const QString &newFolderName);
    // First start: installs the edition's default profile packages from the
    // Resources folder, with the same checked unpacking as every package,
    // each staged and moved into the profiles root complete. The settings
    // flag "DefaultProfileCopyState/copyState" is set once every package
    // present was installed; one that failed is tried again at the next
    // start. Each package is noted with its folder name before its install
    // starts, so that a program ending at any point never installs one twice.
    void importDefaultProfile();

signals:
    // A package was imported as a new main profile of the current device.
    void sigImportProfile(const QString &deviceUUID, const ProfileInformation &profileInformation);
    // An import ended without a profile; nothing of it was kept.
    void sigImportProfileFailed(const QString &packagePath);
    // An export ended: success true when the package is at targetFilePath.
    void sigExportProfileFinished(const QString &targetFilePath, bool success);

public slots:
    // Stores the action in the profile shown under its coordinates; false when
    // the profile shown has no manifest data, no "Actions", or the manifest
    // could not be written.
    bool onInsertAction(const ActionData &actionData);
    bool onRemoveAction(int column, int row);

    // The zip services' reports of package jobs; each finds its job by the
    // service that sent it.
    void onPackgeProfileProgressChanged(const QString &filePath, const QString &progress);
    void onPackgeProfileProgressInfoChanged(const QString &info);
    void onUnPackgeProfileProgressChanged(const QString &filePath, const QString &progress);
    void onUnPackgeProfileFinished(const QString &filePath, const QString &fileName);

private slots:
    void onPackageProfileFailed(const QString &filePath, const QString &info);
    void onUnPackageProfileFailed(const QString &filePath, const QString &info);

private:
    explicit ZRProfileManager(QObject *parent = nullptr);
    ~ZRProfileManager() override;

    static ZRProfileManager *instancePointer;

    // Manifests are written on the GUI thread only (checked in debug builds).
    static void assertGuiThread(const char *where);

    // Folder of the main profile's sub-profiles (native separators).
    static QString subProfilesPath(const QString &mainFolderPath);
    // Where packages are unpacked and readied before their folder is moved
    // into the profiles root: beside it, never inside it.
    static QString stagingRoot();
    // A folder identifier free in the profiles root, the staging root and
    // parent (when given); nothing is made.
    static QString drawFreeFolderName(const QString &parent);
    // The hidden name under which a new folder of parent is built; the
    // folder gets its own name only when complete.
    static QString buildingPath(const QString &parent, const QString &name);
    // Gives a built folder its own name; false (logged) when a folder of
    // that name exists or the rename failed.
    static bool finishBuilding(const QString &building, const QString &folderPath);
    // The page folder names (after page 1) of a main profile's manifest.
    static QSet<QString> pageNamesOf(const QJsonObject &mainManifest);
    // Builds a sub-profile folder with its manifest (and an "Images" folder
    // holding a copy of backImage named backImageName, when given) under its
    // building name, then names it; its record (not cached) or an empty one.
    static ProfileData buildSubProfile(const QString &profilesFolder, const QJsonObject &manifest,
                                       const QString &backImage = QString(),
                                       const QString &backImageName = QString());
    // A main profile folder as the start finds it: its manifest and those of
    // its sub-profile folders, each read once; the main one and those that
    // may open folders are parsed (the sweep walks them, the cache keeps
    // them), the others only checked to be JSON objects the cache can parse
    // when they are first used.
    struct MainFolderContents
    {
        QString path;
        bool hasManifest = false;
        QJsonDocument manifest;
        // The sub-profile folders, by name (case ignored), building ones left out.
        QStringList subFolders;
        // The sub-profile folders that hold a manifest file, with its
        // document where it was parsed (those that may open folders, which
        // the sweep walks, and those the check left to the parser), else an
        // empty one (only checked, or unreadable).
        QHash<QString, QJsonDocument> subManifests;
        // Whether the main manifest, and which sub-profile manifests, may
        // hold open-folder actions (the others cannot, by their text).
        bool mainOpensFolders = false;
        QSet<QString> subsOpeningFolders;
        bool everyManifestRead = true;
    };
    // Lists and reads a main profile folder, removing on the way what an
    // interrupted write or build left in it.
    static MainFolderContents readMainFolder(const QString &mainFolderPath);
    // Removes the sub-profile folders that no manifest of the profile reaches
    // (only when every manifest could be read) and drops them from contents.
    static void sweepUnreachedFolders(MainFolderContents &contents);
    // Removes the staging folder of imports and the main folders still
    // under their building name.
    static void sweepProfilesRoot();
    // The staging folder for a main folder of that name, made empty; empty
    // (logged) when it cannot be made.
    static QString readyStagingFolder(const QString &folderName);
    // Removes an import's staging folder, and the staging root with it when
    // no other import uses it; false when the folder stays.
    static bool dropStagingFolder(const QString &staging);
    // Whether name is an existing sub-profile folder below filesFolderPath
    // that is not one of pages.
    static bool isSubProfileFolderOf(const QString &filesFolderPath, const QString &name,
                                     const QSet<QString> &pages);
    // The sub-profile folder named by outside input, when the name has a
    // sub-profile's form and the folder lies inside the "profiles" folder of
    // the main profile; empty (logged) otherwise.
    static QString resolveSubProfileFolder(const QString &mainFolderPath, const QString &name);
    // The folder path of a main profile named by outside input; empty (logged)
    // unless it is a plain ".sdProfile" name inside the profiles root.
    static QString resolveMainProfileFolder(const QString &mainFolderName);
    // The "profiles" folder of a main profile named by outside input, made when
    // missing; empty (logged) when the name is refused or the folder cannot be made.
    static QString readySubProfilesFolder(const QString &mainFolderName);
    // Writes the manifest and caches the record with it; false (cache
    // unchanged) when the write failed.
    bool commitProfile(ProfileData profile, const QJsonObject &manifest);
    // Reads the manifest, applies change, writes it and updates the cached
    // record when there is one.
    bool changeManifestKey(const QString &folderName, const QString &folderPath, const QString &key,
                           const QJsonValue &value);
    // Writes a fresh sub-profile manifest into a made folder and caches it.
    ProfileData writeSubProfile(const QString &folderName, const QString &folderPath,
                                const QJsonObject &manifest);
    static QJsonObject subProfileManifest(const QString &deviceModelId);
    bool saveActionEntry(const QString &key, const QJsonValue *value);
    bool deleteFolderTree(const QString &mainFolderPath, const QString &folderName,
                          QSet<QString> &visited);
    bool pasteFolderTree(const QString &sourceMainPath, const QString &sourceFolderName,
                         const QString &targetMainPath, const QString &targetFolderName,
                         QSet<QString> &visitedSources, QSet<QString> &newIDs,
                         QStringList &madeFolders, QList<ProfileData> &madeRecords);
    bool saveSpecialEntry(const QString &folderPath, const QString &slotKey,
                          const QString &imagePath);
    static QJsonObject readSpecialManifest(const QString &folderPath);
    bool changeListEntry(const ProfileInformation &info, const QString &key,
                         const QJsonValue &value, bool rename);
    // Drops the default name of an older language for the current one.
    void translateDefaultName(ProfileData &profile);

    // One export or import in progress, keyed by its zip service.
    struct PackageJob
    {
        QString folderName;  // import: the new main folder
        QString folderPath;  // export: the main profile folder; import: where it is unpacked
        QString archivePath; // export: the working archive beside the profile
        QString targetPath;  // export: where the package goes
        QString packagePath; // import: the package chosen
    };
    void finishExport(QObject *service, bool packed);
    void failImport(const PackageJob &job, const QString &reason);
    // A freshly unpacked main folder on its way to becoming a profile: its
    // sub-profiles readied (written, not yet cached) and the identifiers drawn.
    struct ImportedFolder
    {
        QString folderName;
        QString folderPath;  // where the folder is to live, in the profiles root
        QString stagingPath; // where its files are until adopted; empty: in place
        QSet<QString> pages; // the page folder names its "Pages" keeps
        QString filesPath() const { return stagingPath.isEmpty() ? folderPath : stagingPath; }
        QList<QPair<ProfileData, QJsonObject>> subProfiles;
        QSet<QString> taken;
        bool ready = false;
    };
    // Where the manifest of a sub-profile of an imported folder is now.
    static QString importedManifestPath(const ImportedFolder &folder, const QString &sub);
    // Checks the folder names below the main folder (removing what is no
    // sub-profile folder), renews the sub-profiles' actions and writes their
    // manifests. Touches nothing the store holds but the identifier set, so
    // it may run on a worker thread while the folder is known to no one else.
    void readyImportedSubProfiles(ImportedFolder &folder) const;
    // Caches the readied sub-profiles (renewing any identifier drawn again
    // meanwhile) and readies, writes once and caches the main manifest; with
    // rename, under a display name free on its device.
    ProfileData adoptImportedMain(ImportedFolder &folder, bool rename);
    // The whole adoption of a readied folder: main profile, known device,
    // listed. On failure everything of the folder is removed again.
    bool adoptImportedFolder(ImportedFolder &folder, ProfileInformation *info);
    // Renews the ActionIDs of a manifest's actions and multi-action items
    // (none of cached profiles nor of taken) and clears folder references
    // that name no sub-profile folder of the main profile.
    // A folder reference is kept only when it names an existing sub-profile
    // folder below filesFolderPath that is no page (pages).
    void renewImportedActions(QJsonObject &manifest, const QString &filesFolderPath,
                              const QSet<QString> &pages, QSet<QString> &taken) const;
    // Gives a loaded, imported profile a free name, and lists it.
    bool registerImportedProfile(ProfileData profile, ProfileInformation *info);
    // Unpacks, loads and lists one default package; false on failure (then
    // nothing of it is left).
    bool installDefaultPackage(const QString &packagePath, const QString &folderName);
    // Waits for the import threads still readying folders.
    void waitForImports();

    QList<QThread *> m_importThreads;
    QHash<QObject *, PackageJob> m_exportJobs;
    QHash<QObject *, PackageJob> m_importJobs;
    ZRProfileCache m_cache;
    QString m_currentName;
    QString m_currentPath;
    QString m_currentManifestPath;
    ZRProfileList m_list;
};
