#include "shareddata.h"

#include <QJsonValue>

namespace {

// Sets field from obj[key] only when the key is present; a value of another
// type gives the field type's empty value (QJsonValue's conversions do that).
template<typename T, typename Convert>
void readIfPresent(const QJsonObject &obj, const char *key, T &field, Convert convert)
{
    const auto it = obj.constFind(QLatin1String(key));
    if (it != obj.constEnd())
        field = convert(*it);
}

void readText(const QJsonObject &obj, const char *key, QString &field)
{
    readIfPresent(obj, key, field, [](const QJsonValue &v) { return v.toString(); });
}

void readBool(const QJsonObject &obj, const char *key, bool &field)
{
    readIfPresent(obj, key, field, [](const QJsonValue &v) { return v.toBool(); });
}

void readInt(const QJsonObject &obj, const char *key, int &field)
{
    readIfPresent(obj, key, field, [](const QJsonValue &v) { return v.toInt(0); });
}

void readArray(const QJsonObject &obj, const char *key, QJsonArray &field)
{
    readIfPresent(obj, key, field, [](const QJsonValue &v) { return v.toArray(); });
}

void readObject(const QJsonObject &obj, const char *key, QJsonObject &field)
{
    readIfPresent(obj, key, field, [](const QJsonValue &v) { return v.toObject(); });
}

void readTextList(const QJsonObject &obj, const char *key, QStringList &field)
{
    readIfPresent(obj, key, field, [](const QJsonValue &v) {
        QStringList list;
        const QJsonArray items = v.toArray();
        list.reserve(items.size());
        for (const QJsonValue &item : items)
            list.append(item.toString()); // an element that is no text gives ""
        return list;
    });
}

} // namespace

// ---- ActionData ----

ActionData::ActionData(int column, int row, const QString &actionID, const QJsonArray &actions,
                       const QString &icon, const QString &name,
                       const QString &propertyInspectorPath, int state, const QJsonArray &states,
                       const QJsonArray &controllers, bool supportedInMultiActions,
                       bool onlySupportedInMultiActions, const QString &tooltip,
                       const QString &uuid, bool disableCaching, bool visibleInActionsList,
                       bool userTitleEnabled)
    : Coordinates(coordinatesText(column, row)), ActionID(actionID), Actions(actions), Icon(icon),
      Name(name), PropertyInspectorPath(propertyInspectorPath), State(state), States(states),
      Controllers(controllers), SupportedInMultiActions(supportedInMultiActions),
      OnlySupportedInMultiActions(onlySupportedInMultiActions), Tooltip(tooltip), UUID(uuid),
      DisableCaching(disableCaching), VisibleInActionsList(visibleInActionsList),
      UserTitleEnabled(userTitleEnabled)
{}

ActionData::ActionData(const QJsonObject &manifestEntry)
{
    readText(manifestEntry, "Icon", Icon);
    readText(manifestEntry, "Name", Name);
    readObject(manifestEntry, "Settings", Settings);
    readText(manifestEntry, "PropertyInspectorPath", PropertyInspectorPath);
    readArray(manifestEntry, "States", States);
    readArray(manifestEntry, "Controllers", Controllers);
    readBool(manifestEntry, "SupportedInMultiActions", SupportedInMultiActions);
    readBool(manifestEntry, "OnlySupportedInMultiActions", OnlySupportedInMultiActions);
    readText(manifestEntry, "Tooltip", Tooltip);
    readText(manifestEntry, "UUID", UUID);
    readBool(manifestEntry, "DisableCaching", DisableCaching);
    readBool(manifestEntry, "VisibleInActionsList", VisibleInActionsList);
    readBool(manifestEntry, "UserTitleEnabled", UserTitleEnabled);
}

QString ActionData::coordinatesText(int column, int row)
{
    return QStringLiteral("%1,%2").arg(column).arg(row);
}

bool ActionData::isMultiActionUUID(const QString &uuid)
{
    return uuid == QLatin1String(kMultiActionRoutineUUID) ||
           uuid == QLatin1String(kMultiActionRandomUUID);
}

// ---- StatesData ----

StatesData::StatesData(const QString &image, const QString &multiActionImage, const QString &name,
                       const QString &title, bool showTitle, const QString &titleColor,
                       const QString &titleAlignment, const QString &fontFamily,
                       const QString &fontStyle, int fontSize, bool fontUnderline)
    : Image(image), MultiActionImage(multiActionImage), Name(name), Title(title),
      ShowTitle(showTitle), TitleColor(titleColor), TitleAlignment(titleAlignment),
      FontFamily(fontFamily), FontStyle(fontStyle), FontSize(QString::number(fontSize)),
      FontUnderline(fontUnderline)
{}

// ---- ProfileData ----

ProfileData::ProfileData(const QString &folderName, const QString &folderPath,
                         const QString &manifestPath, const QJsonDocument &manifest,
                         const QString &deviceModel, const QString &deviceUUID, const QString &name,
                         const QString &version, const QString &themeBackground,
                         const QString &themeBackgroundCover, int themeBackgroundRotateAngle)
    : FolderName(folderName), FolderPath(folderPath), ManifestPath(manifestPath),
      Manifest(manifest), DeviceModel(deviceModel), DeviceUUID(deviceUUID), Name(name),
      Version(version), ThemeBackground(themeBackground),
      ThemeBackgroundCover(themeBackgroundCover),
      ThemeBackgroundRotateAngle(themeBackgroundRotateAngle)
{}

QList<ActionData> ProfileData::getActionDataList() const
{
    QList<ActionData> list;
    if (Manifest.isEmpty() || !Manifest.isObject())
        return list;
    const QJsonObject manifest = Manifest.object();
    if (!manifest.contains(QLatin1String("Actions")))
        return list;
    const QJsonObject actions = manifest.value(QLatin1String("Actions")).toObject();
    list.reserve(actions.size());
    // QJsonObject keeps its keys sorted as text: "10,0" comes before "2,0".
    for (auto it = actions.constBegin(); it != actions.constEnd(); ++it) {
        ActionData action;
        const QJsonObject entry = it->toObject();
        if (!entry.isEmpty()) {
            action.Coordinates = it.key();
            readText(entry, "ActionID", action.ActionID);
            readArray(entry, "Actions", action.Actions);
            readText(entry, "Name", action.Name);
            readObject(entry, "Settings", action.Settings);
            readInt(entry, "State", action.State);
            readArray(entry, "States", action.States);
            readText(entry, "UUID", action.UUID);
        }
        list.append(action);
    }
    return list;
}

// ---- ProfileInformation ----

ProfileInformation::ProfileInformation(const QString &folderName, const QString &folderPath,
                                       const QString &deviceModel, const QString &name,
                                       const QString &appIdentifier)
    : FolderName(folderName), FolderPath(folderPath), DeviceModel(deviceModel), Name(name),
      AppIdentifier(appIdentifier)
{}

bool ProfileInformation::sameProfile(const ProfileInformation &other) const
{
    return FolderName == other.FolderName && FolderPath == other.FolderPath;
}

bool ProfileInformation::operator==(const ProfileInformation &other) const
{
    return sameProfile(other) && DeviceModel == other.DeviceModel && Name == other.Name &&
           AppIdentifier == other.AppIdentifier;
}

// ---- PluginData ----

PluginData::PluginData(const QJsonObject &manifest)
{
    if (manifest.contains(QLatin1String("Actions"))) {
        const QJsonArray entries = manifest.value(QLatin1String("Actions")).toArray();
        Actions.reserve(entries.size());
        for (const QJsonValue &entry : entries)
            Actions.append(ActionData(entry.toObject()));
    }
    readText(manifest, "Author", Author);
    readText(manifest, "Category", Category);
    readText(manifest, "CategoryIcon", CategoryIcon);
    readText(manifest, "CodePath", CodePath);
    readText(manifest, "CodePathMac", CodePathMac);
    readText(manifest, "CodePathWin", CodePathWin);
    readText(manifest, "Description", Description);
    readText(manifest, "Icon", Icon);
    readText(manifest, "Name", Name);

    const QJsonValue profiles = manifest.value(QLatin1String("Profiles"));
    if (profiles.isObject()) {
        const QJsonObject group = profiles.toObject();
        readText(group, "Name", Profiles.Name);
        readText(group, "DeviceType", Profiles.DeviceType);
        readBool(group, "Readonly", Profiles.Readonly);
        readBool(group, "DontAutoSwitchWhenInstalled", Profiles.DontAutoSwitchWhenInstalled);
    }

    readText(manifest, "PropertyInspectorPath", PropertyInspectorPath);

    const QJsonArray size = manifest.value(QLatin1String("DefaultWindowSize")).toArray();
    if (size.size() == 2) {
        DefaultWindowSize.Width = size.at(0).toInt(0);
        DefaultWindowSize.Height = size.at(1).toInt(0);
    }

    readText(manifest, "URL", URL);
    readText(manifest, "Version", Version);
    readInt(manifest, "SDKVersion", SDKVersion);

    if (manifest.contains(QLatin1String("OS"))) {
        const QJsonArray systems = manifest.value(QLatin1String("OS")).toArray();
        for (const QJsonValue &system : systems) {
            const QJsonObject entry = system.toObject();
            OSInfo os;
            readText(entry, "Platform", os.Platform);
            readText(entry, "MinimumVersion", os.MinimumVersion);
            OS.append(os);
        }
    }

    if (manifest.contains(QLatin1String("Software"))) {
        const QJsonObject software = manifest.value(QLatin1String("Software")).toObject();
        readText(software, "MinimumVersion", Software.MinimumVersion);
    }

    if (manifest.contains(QLatin1String("ApplicationsToMonitor"))) {
        const QJsonObject apps = manifest.value(QLatin1String("ApplicationsToMonitor")).toObject();
        readTextList(apps, "mac", ApplicationsToMonitor.mac);
        readTextList(apps, "windows", ApplicationsToMonitor.windows);
    }

    readBool(manifest, "PrivateAPI", PrivateAPI);
}

// ---- FileInformation ----

FileInformation::FileInformation(const QString &displayName, const QString &fileName,
                                 const QString &filePath, const QString &secondPath,
                                 const QString &targetPath, const QString &folderPath,
                                 const QPixmap &icon)
    : DisplayName(displayName), FileName(fileName), FilePath(filePath), SecondPath(secondPath),
      TargetPath(targetPath), FolderPath(folderPath), Icon(icon)
{}
