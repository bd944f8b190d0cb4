#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The plain records that carry data between the parts of the application:
// an action bound to a slot (or offered by a plugin), the appearance of one
// state of an action, a loaded profile, a plugin manifest and a file dropped
// on a slot. They are values: copied and moved field by field, no pointers,
// no behaviour beyond their constructors. Their JSON readers never fail: a
// missing key keeps the default, a value of another type gives the empty
// value of the field's type.

// Action types of the two kinds of multi-action; only these carry "Actions"
// in their action object.
inline constexpr char kMultiActionRoutineUUID[] = "com.vostrel.corvalinth.multiactions.routine";
inline constexpr char kMultiActionRandomUUID[] = "com.vostrel.corvalinth.multiactions.random";

struct ActionData
{
    QString Coordinates = QStringLiteral("-1,-1"); // "column,row", zero-based; "-1,-1" on no slot
    QString ActionID;
    QJsonArray Actions; // items of a multi-action
    QString Icon;
    QString Name;
    QString PropertyInspectorPath;
    QJsonObject Settings;
    int State = 0;      // index into States
    QJsonArray States;  // one state object per state
    QString Controller; // "Keypad", "Knob", "SecondaryScreen", "Information"
    QJsonArray Controllers;
    bool SupportedInMultiActions = true;
    bool OnlySupportedInMultiActions = false;
    QString Tooltip;
    QString UUID; // the action type
    bool DisableCaching = false;
    bool VisibleInActionsList = true;
    bool UserTitleEnabled = true;

    ActionData() = default;
    // Member-wise: Settings stays {} and Controller empty.
    ActionData(int column, int row, const QString &actionID, const QJsonArray &actions,
               const QString &icon, const QString &name, const QString &propertyInspectorPath,
               int state, const QJsonArray &states, const QJsonArray &controllers,
               bool supportedInMultiActions, bool onlySupportedInMultiActions,
               const QString &tooltip, const QString &uuid, bool disableCaching,
               bool visibleInActionsList, bool userTitleEnabled);
    // From one entry of a plugin manifest's "Actions" array.
    explicit ActionData(const QJsonObject &manifestEntry);

    static QString coordinatesText(int column, int row);
    static bool isMultiActionUUID(const QString &uuid);
};

struct StatesData
{
    QString Image;
    QString MultiActionImage;
    QString Name;
    QString Title;
    bool ShowTitle = false;
    QString TitleColor;
    QString TitleAlignment;
    QString FontFamily;
    QString FontStyle;
    QString FontSize; // decimal text, "8" rather than 8
    bool FontUnderline = false;

    StatesData() = default;
    StatesData(const QString &image, const QString &multiActionImage, const QString &name,
               const QString &title, bool showTitle, const QString &titleColor,
               const QString &titleAlignment, const QString &fontFamily, const QString &fontStyle,
               int fontSize, bool fontUnderline);
};

struct ProfileData
{
    QString FolderName;
    QString FolderPath;
    QString ManifestPath;
    QJsonDocument Manifest;
    QString DeviceModel;
    QString DeviceUUID; // holds the model identifier of the pad
    QString Name;
    QString Version;
    QString ThemeBackground;
    QString ThemeBackgroundCover;
    int ThemeBackgroundRotateAngle = 0;

    ProfileData() = default;
    ProfileData(const QString &folderName, const QString &folderPath, const QString &manifestPath,
                const QJsonDocument &manifest, const QString &deviceModel,
                const QString &deviceUUID, const QString &name, const QString &version,
                const QString &themeBackground, const QString &themeBackgroundCover,
                int themeBackgroundRotateAngle);

    // One record per entry of the manifest's "Actions" object, in key order.
    QList<ActionData> getActionDataList() const;
};

// One main profile as lists and signals name it: folder name (ending in
// ".sdProfile"), folder path, device model identifier, display name (the
// manifest's "Name") and bound application (the manifest's "AppIdentifier":
// "*" for the device's default profile, empty for none).
struct ProfileInformation
{
    QString FolderName;
    QString FolderPath;
    QString DeviceModel;
    QString Name;
    QString AppIdentifier;

    ProfileInformation() = default;
    ProfileInformation(const QString &folderName, const QString &folderPath,
                       const QString &deviceModel, const QString &name,
                       const QString &appIdentifier);

    // Entries are the same profile when folder name and folder path are equal.
    bool sameProfile(const ProfileInformation &other) const;
    bool operator==(const ProfileInformation &other) const;
};
Q_DECLARE_METATYPE(ProfileInformation)

// One entry of an action's "Settings" object.
struct SettingsData
{
    QString Key;
    QJsonValue Value;

    SettingsData() = default;
    SettingsData(const QString &key, const QJsonValue &value) : Key(key), Value(value) {}
};

struct PluginData
{
    struct ProfilesInfo
    {
        QString Name;
        QString DeviceType;
        bool Readonly = false;
        bool DontAutoSwitchWhenInstalled = false;
    };
    struct WindowSize
    {
        int Width = 500;
        int Height = 560;
    };
    struct OSInfo
    {
        QString Platform;
        QString MinimumVersion;
    };
    struct SoftwareInfo
    {
        QString MinimumVersion;
    };
    struct MonitoredApplications
    {
        QStringList mac;
        QStringList windows;
    };

    QList<ActionData> Actions;
    QString Author;
    QString Category;
    QString CategoryIcon;
    QString CodePath;
    QString CodePathMac;
    QString CodePathWin;
    QString Description;
    QString Icon;
    QString Name;
    ProfilesInfo Profiles;
    QString PropertyInspectorPath;
    WindowSize DefaultWindowSize;
    QString URL;
    QString Version;
    int SDKVersion = 2;
    QList<OSInfo> OS;
    SoftwareInfo Software;
    MonitoredApplications ApplicationsToMonitor;
    bool PrivateAPI = false; // a built-in plugin: no uninstall
    QString PluginName;      // set by the action palette, not read
    QString PluginPath;      // set by the action palette, not read

    PluginData() = default;
    explicit PluginData(const QJsonObject &manifest);
};

struct FileInformation
{
    QString DisplayName;
    QString FileName;
    QString FilePath;
    QString SecondPath;
    QString TargetPath;
    QString FolderPath;
    QPixmap Icon;

    FileInformation() = default;
    FileInformation(const QString &displayName, const QString &fileName, const QString &filePath,
                    const QString &secondPath, const QString &targetPath, const QString &folderPath,
                    const QPixmap &icon);
};
