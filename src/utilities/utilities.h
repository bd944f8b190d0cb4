#pragma once

#include <QString>
#include <QtCore/qcontainerfwd.h>
#include <QtGlobal>

class QByteArray;
class QColor;
class QDir;
class QImage;
class QJsonObject;
class QLabel;
class QPixmap;
class QSize;
struct ActionData;

// Static helpers shared by the whole application: persisted preferences, data
// folder paths, file operations, device UUIDs and random values, and the web,
// file-opening and system helpers. Each group is implemented in its own source
// file beside this header (utilities_<group>.cpp).
class Utilities
{
public:
    Utilities() = delete;

    // ---- Data folders and file operations (utilities_files.cpp) ----
    // Folders under the application data location, native separators, no
    // trailing separator. Built anew on every call; never created here.
    static QString getCorvalinthConfigPath();
    static QString getCorvalinthPluginsPath();
    static QString getCorvalinthIconsPath();
    static QString getCorvalinthProfilePath();
    static QString getCorvalinthAudioPath();
    static QString getCorvalinthImagesPath();
    static QString getCorvalinthStoreCachePath();
    static QString getCorvalinthUpdatePath();

    // Copies one file. Without overwrite an existing target makes it fail; with
    // overwrite the old target is replaced only once the new copy is complete.
    // A link at the target is replaced itself, never written through.
    [[nodiscard]] static bool copyFileToPath(QString source, QString target, bool overwrite);
    // Copies a folder's visible content into target (created when missing).
    // Links inside the source are never followed: each is skipped with a log
    // line, and so is a target sub-folder that is a link. A failed entry does
    // not stop the copy of the others. False when the source is no folder or
    // any entry was skipped or could not be copied; an existing target file
    // without overwrite is kept and is no failure.
    [[nodiscard]] static bool copyDirectoryFiles(const QString &source, const QString &target,
                                                 bool overwrite);
    // Deletion never follows a link (a link is removed as a link) and changes
    // nothing outside what it deletes: no permissions are changed to make
    // something removable. What cannot be removed is logged and stays.
    // Removes a folder with everything in it (its parents are left alone).
    static void deleteDir(const QString &folder);
    // Removes a file, link or folder; false when anything of it is left.
    [[nodiscard]] static bool deleteFileOrFolder(const QString &path);
    [[nodiscard]] static bool deleteFile(const QString &path);
    [[nodiscard]] static bool deleteFolder(const QString &path);
    // True when the folder holds at least one entry, hidden ones included.
    static bool judgeDir(QDir folder);

    // ---- Settings file (utilities_settings.cpp) ----
    // "CorvalinthConfig.plist" (INI format): every write opens it anew; reads
    // are answered from the values last read while the file keeps its
    // FileIdentity, so a value written on one thread is seen by the next read.
    // The keys a key image depends on are written only through these setters
    // (they tell the key image settings below of the write).
    static QString getCorvalinthConfigFilePath();

    static bool isResetData();
    static void updateResetDataState(bool reset);
    static void alreadyCopyDefaultProfile();
    static bool isCopyDefaultProfile();

    static bool getShowQueryExitApplicationDialogFlag();
    static void setShowQueryExitApplicationDialogFlag(bool show);
    static bool getShowQueryReplaceActionDialogFlag();
    static void setShowQueryReplaceActionDialogFlag(bool show);
    static bool getShowQueryDeleteActionDialogFlag();
    static void setShowQueryDeleteActionDialogFlag(bool show);

    // The model identifier that names no pad.
    static constexpr const char *UnknownDeviceModel = "UnknownDevice";
    // The current device model identifier; "UnknownDevice" when none is stored.
    static QString getCurrentDevice();
    static void saveCurrentDevice(const QString &model);

    // The current profile of a model. False (out-arguments untouched) for a
    // text that is no catalogue model; saveDeviceConfig then writes nothing.
    [[nodiscard]] static bool getDeviceConfig(const QString &model, QString &profileName,
                                              QString &profilePath);
    static void saveDeviceConfig(const QString &model, const QString &profileName,
                                 const QString &profilePath);
    // The settings group of a model's current profile; empty for other texts.
    static QString getDeviceConfigGroup(const QString &model);

    // Last folders of the file dialogs, ending in "/". Saving an empty text is ignored.
    static QString getOpenFilePath();
    // Where a picture is chosen: the folder last remembered for open-file
    // dialogs when it still exists, else the user's Pictures folder, else home.
    static QString getOpenPicturePath();
    static void saveOpenFilePath(const QString &folder);
    static QString getSaveFilePath();
    static void saveSaveFilePath(const QString &folder);
    static QString getSelectAudioFilePath();
    static void saveSelectAudioFilePath(const QString &folder);

    static int getRotationAngle();
    static void saveRotationAngle(int angle);
    // Milliseconds; 0 never, -10087 follow the system.
    static qint64 getScreenOffTime();
    static void saveScreenOffTime(qint64 time);
    // Percent; the default depends on the edition.
    static int getDeviceBrightness(const QString &model);
    static void saveDeviceBrightness(const QString &model, int percent);

    // Interface language index, resolved from the edition and the system locale
    // and stored on first use.
    static int getLanguage();
    static void saveLanguage(int index);
    // Language code of the current index ("en", "zh_CN", "ko", ...).
    static QString getLanguageString();

    static bool useLargeIcon();
    // The current model, the large-icon choice and the user's rotation (what
    // a key image's size and turn depend on), from one look at the settings
    // file; on the main thread kept while the file is watched and unchanged
    // (WatchedFileIdentity), so that composing a key makes no system call.
    struct KeyImageSettings
    {
        QString model;
        bool largeIcon = false;
        int rotationAngle = 0;
    };
    static KeyImageSettings getKeyImageSettings();
    static void saveUseLargeIconFlags(bool large);

    // Whether the virtual-pad link's password was stored when it was last
    // read, set or cleared (only that; the password itself lives in the
    // keychain). False, `set` untouched, when that was never noted.
    [[nodiscard]] static bool getVirtualPadPasswordNoted(bool *set);
    static void saveVirtualPadPasswordNoted(bool set);
    // Whether the OBS connection's password could not be kept in the keychain
    // when OBS last identified the application (the connection's address and
    // port are kept; the next start asks for the password).
    static bool getObsPasswordNotKept();
    static void saveObsPasswordNotKept(bool notKept);

    // ---- Device catalogue (utilities_device.cpp) ----
    // Model identifiers, display names and USB ids of the pad models. Texts are
    // compared exactly; an empty model means the saved current device.
    static bool isSoftwareSupportDevice(const QString &model);
    static QString getDeviceInfoName(QString model);
    static QString getDeviceByDeviceInfoName(const QString &name);
    static QString getDeviceByVidPid(int vid, int pid, const QString &serialNumber);
    static QJsonObject getDeviceInfo(QString model);
    static QSize getDeviceInfoSize(QString model);
    static QStringList getSupportAdjustBrightnessDevices();
    static QStringList getSupportGetDeviceVersionDevices();
    // Every model identifier of the catalogue, in catalogue order.
    static QStringList getAllDevices();
    // The USB vendor and product id of a model identifier; false (ids left
    // untouched) for a text that is not one.
    [[nodiscard]] static bool getDeviceVidPid(const QString &model, int *vid, int *pid);
    // Every model identifier with this USB id pair, in catalogue order, whatever
    // the edition supports (two pairs are shared by two models each).
    static QStringList getDevicesWithVidPid(int vid, int pid);

    // ---- Device UUIDs and random values (utilities_random.cpp) ----
    // Makes a fresh random device UUID for every catalogue model (once per run).
    static void initDeviceUUID();
    // The device UUID of a model (empty text: the current device); empty for
    // texts outside the catalogue and before initDeviceUUID.
    static QString getDeviceUUID(QString model);
    static QString getDeviceUUIDK15();
    static QString getDeviceUUIDDVB7701();
    static QString getDeviceUUIDK15V2();
    static QString getDeviceUUIDQuillRevaOne();
    static QString getDeviceUUIDQ3();
    static QString getDeviceUUIDZM42();
    static QString getDeviceUUIDK15S();
    static QString getDeviceUUIDDVB7703A();
    static QString getDeviceUUIDVXK310();
    static QString getDeviceUUIDVXK310E();
    static QString getDeviceUUIDVXK310R();
    static QString getDeviceUUIDTR270();
    static QString getDeviceUUIDBENO();
    static QString getDeviceUUIDK17();
    static QString getDeviceUUIDK18();
    static QString getDeviceUUIDK15M();
    static QString getDeviceUUIDK19();
    static QString getDeviceUUIDVXK620();
    static QString getDeviceUUIDK19A();
    static QString getDeviceUUIDJ05();
    static QString getDeviceUUIDJ07();
    static QString getDeviceUUIDW4();

    // Random text from the system's cryptographic generator: upper and/or lower
    // case letters with digits, or digits only when neither flag is set.
    static QString getRandomString(unsigned int length, bool upper, bool lower);
    // As above with a length drawn from [minLength, maxLength] (maxLength when
    // the range is empty).
    static QString getRandomString(unsigned int minLength, unsigned int maxLength, bool upper,
                                   bool lower);
    // A random TCP port from 1024 to 65535 (not checked for being free).
    static quint16 getsARandomServerPort();

    // ---- Web, file-opening and system helpers (utilities_web.cpp) ----
    // None of these reports a failure to its caller; failures are logged.

    // Opens a web address in the default browser. Addresses without "http://"
    // or "https://" are tried as http, then as https. Returns at once; the
    // address is opened on the GUI thread's next turn.
    static void openWebUrl(QString url);
    // openFileUrl() when something exists at the path; otherwise nothing.
    static void openFile(const QString &path);
    // Opens a local file, folder or program with the desktop's handler.
    // Returns at once; opened on the GUI thread's next turn.
    static void openFileUrl(const QString &path);
    // Sends one request with an empty body on a thread of its own and drops
    // the answer: method 1 POST, 3 PUT, 4 DELETE, anything else GET. The
    // caller's address is trimmed in place. The request is abandoned after
    // Timings::ms(Timings::WebRequest).
    static void sendHttpReqult(QString &url, int method);
    // Starts the program at the path as a child process, without a shell.
    static void openExecutableFile(const QString &path);
    // Always false on this platform.
    static bool checkApplicationLaunchState(const QString &path);

    // "<product type> <product version>".
    static QString getSysInfo();
    // Family of the application's current default font.
    static QString getSoftwareDefaultFontFamily();
    // First non-loopback IPv4 address of the host, "127.0.0.1" when none.
    static QString getHostIpAddress();
    // Hardware address of the first interface that is up, running and not a
    // loopback; empty when there is none.
    static QString getHostMacAddress();

    // Lets a label grow in both directions and wrap its words; false for null.
    [[nodiscard]] static bool QLabelDisplaysTextAdaptively(QLabel *label);
    // The file name without its last suffix (an application bundle's name
    // where the path is one).
    static QString getApplicationFileName(const QString &path);
    // The desktop's icon for the path at 256 x 256; empty when nothing is there.
    static QPixmap getApplicationIcon(const QString &path);
    // True when no pixel at column 49 or more and row 49 or more is visible
    // (always true for images under 50 pixels high).
    static bool pixmapIsOnly48Bit(const QPixmap &pixmap);
    // The icon of the web site at the address, fetched through a hidden web
    // view; blocks the caller in a local event loop for at most
    // Timings::ms(Timings::SiteIcon). Empty when the site gives none in time.
    static QPixmap getWebUrlIcon(const QString &url);
    // The image centred unscaled on a width x height canvas of the colour, in
    // the image's own format; a larger image is cropped on all sides.
    static QImage resizeImage(const QImage &image, int width, int height, const QColor &background);
    // The address as it may stand in a log: without user information, query
    // and fragment, which may carry credentials or tokens.
    static QString urlForLog(const QString &address);

    // ---- Shared records: the action object (utilities_records.cpp) ----
    // The JSON object of an action as profiles, the clipboard and the
    // multi-action editor store it. "Actions" only for the two multi-action
    // types; no coordinates, icon, inspector path, controllers, tooltip or flags.
    static QJsonObject getActionDataObject(const ActionData &action);
    // Reads an action object back; missing keys and wrong types give empty values.
    static ActionData QJsonObjectToActionData(const QJsonObject &object);

    // ---- Translation helpers (utilities_language.cpp) ----
    // The language code handed to plugins and to the store page.
    static QString getTranslatedFileName();
    // Whether name is the default profile's name in one of the loaded languages.
    static bool isDefaultSceneName(const QString &name);
    // The default profile's name in the current language.
    static QString getCurrentLanguageDefaultSceneName();

    // ---- Cache database: display orders (utilities_displaylists.cpp) ----
    // "DataCache.db" in the configuration folder.
    static QString getDataCacheFilePath();
    // Whether model may name a profile-order table: a catalogue model or
    // "UnknownDevice" (the current device before any pad was seen).
    static bool isDisplayProfileModel(const QString &model);
    // Creates the profile-order table of model when it is missing.
    static bool ensureDisplayProfileTable(const QString &model);
    // The stored profile order of model; when nothing is stored, stores and
    // returns the given list.
    static QList<QString> getDisplayProfileList(const QString &model,
                                                const QList<QString> &profiles);
    // Replaces the stored order in one transaction; the old order stays on failure.
    [[nodiscard]] static bool updateDisplayProfileList(const QString &model,
                                                       const QList<QString> &profiles);
    [[nodiscard]] static bool insertDisplayProfileItem(const QString &model,
                                                       const QString &profile);
    [[nodiscard]] static bool deleteDisplayProfileItem(const QString &model,
                                                       const QString &profile);
    [[nodiscard]] static bool updateDisplayProfileItem(const QString &model,
                                                       const QString &newProfile,
                                                       const QString &oldProfile);
    // The device display names the device selector shows, in display order.
    static QList<QString> getDisplayDeviceList();
    // Appends a device to the shown list; false when empty, already listed or
    // the insert failed.
    [[nodiscard]] static bool updateDisplayDeviceList(const QString &device);

    // ---- Plugin host helpers ----
    // Defined in the plugin manager's library (src/zrpluginmanager/utilities_*.cpp),
    // as they read the plugin catalogue: link corvalinth_pluginmanager to use them.

    // The registration information a plugin is handed when it starts (JSON:
    // "application", "colors", "devicePixelRatio", "devices", "plugin"), from
    // its folder name ("<plugin UUID>.sdPlugin") and the manifest just read.
    static QJsonObject prepareInfo(const QString &folderName, const QJsonObject &manifest);
    // The same for a property-inspector page, from the plugin folder that
    // declares the inspected action (its manifest is read here); empty when
    // nothing exists at the path.
    static QJsonObject prepareInfo(const QString &pluginPath);

    // Plugin localisation files ("en.json", "zh_CN.json", ...) and categories.
    // Files are read anew on every call; missing files, invalid JSON and
    // missing keys read as empty texts.
    // The localisation file of the current language in a plugin folder (it
    // need not exist).
    static QString getTranslatedFilePath(const QString &pluginFolderPath);
    static QString getTranslatedFilePath(const QString &parentFolderPath,
                                         const QString &pluginFolderName);
    // A top-level text of a JSON file (a localisation file or a manifest).
    static QString getPluginOrLocalizationTranslatedText(const QString &jsonFilePath,
                                                         const QString &key);
    // A text of the object stored under the action UUID in a localisation file.
    static QString getActionTranslatedText(const QString &jsonFilePath, const QString &actionUUID,
                                           const QString &key);
    // The category heading of a plugin folder, and of an action type: fixed
    // for the built-in ones, else from the localisation file (a plugin also
    // from its manifest), else the translated "Custom".
    static QString getPluginCategory(const QString &pluginFolderName,
                                     const QString &parentFolderPath);
    static QString getActionCategory(const QString &actionUUID);

    // Data URIs. The image file's bytes of a "data:image/..." text (base64 or
    // literal data after a few fixed prefixes); empty when no known form is found.
    static QByteArray getImageFromDataURIScheme(const QString &uri);
    // Whether a text is an image data URI: it begins with "data:image" in any
    // letter case.
    static bool isImageDataURI(const QString &text);
    // The text of a "data:,", "data:text/plain," (and the like) text: what
    // remains once the known prefixes are removed.
    static QString getTextFromDataURIScheme(const QString &uri);
};
