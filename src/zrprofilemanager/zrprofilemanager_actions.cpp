// Action identifiers and the action objects of the profile shown.

#include "zrprofilemanager.h"

#include "utilities/utilities.h"

#include <QDebug>
#include <QJsonArray>

// Builds the JSON object of an action and stores or removes such objects in the manifest of the
// current profile. Insert and remove both end in saveActionEntry, which loads the profile given by
// m_currentName and m_currentPath, changes one entry and hands the whole manifest to
// commitProfile. Entries are filed under their coordinates as text, so an insert at an occupied
// position replaces what was there. The current name and path must be set before either call;
// without a manifest to load, both return false.
QString ZRProfileManager::getTheUniqueActionID() const
{
    return m_cache.uniqueActionID();
}

// The result carries neither an "ActionID" nor a position; the position is the key the caller
// files it under. When two settings share a Key, the later one wins, because insert overwrites.
QJsonObject ZRProfileManager::prepareActionJsonObject(const QString &name,
                                                      const QList<SettingsData> &settings,
                                                      int state, const StatesData &stateData,
                                                      const QString &uuid)
{
    QJsonObject settingsObject;
    for (const SettingsData &setting : settings)
        settingsObject.insert(setting.Key, setting.Value);

    QJsonObject stateObject;
    stateObject.insert(QStringLiteral("Image"), stateData.Image);
    stateObject.insert(QStringLiteral("MultiActionImage"), stateData.MultiActionImage);
    stateObject.insert(QStringLiteral("Name"), stateData.Name);
    stateObject.insert(QStringLiteral("Title"), stateData.Title);
    stateObject.insert(QStringLiteral("ShowTitle"), stateData.ShowTitle);
    stateObject.insert(QStringLiteral("TitleColor"), stateData.TitleColor);
    stateObject.insert(QStringLiteral("TitleAlignment"), stateData.TitleAlignment);
    stateObject.insert(QStringLiteral("FontFamily"), stateData.FontFamily);
    stateObject.insert(QStringLiteral("FontStyle"), stateData.FontStyle);
    stateObject.insert(QStringLiteral("FontSize"), stateData.FontSize);
    stateObject.insert(QStringLiteral("FontUnderline"), stateData.FontUnderline);

    QJsonObject action;
    action.insert(QStringLiteral("Name"), name);
    action.insert(QStringLiteral("Settings"), settingsObject);
    action.insert(QStringLiteral("State"), state);
    action.insert(QStringLiteral("States"), QJsonArray{stateObject});
    action.insert(QStringLiteral("UUID"), uuid);
    return action;
}

// Sets (value given) or removes (null) one entry of the profile shown's
// "Actions" and writes the manifest; the cache follows only a written file.
bool ZRProfileManager::saveActionEntry(const QString &key, const QJsonValue *value)
{
    ProfileData profile = getProfileData(m_currentName, m_currentPath);
    if (profile.Manifest.isEmpty()) {
        qCritical().noquote() << (value ? "onInsertAction" : "onRemoveAction")
                              << QStringLiteral("配置文件数据为空的") << m_currentPath;
        return false;
    }
    QJsonObject manifest = profile.Manifest.object();
    const auto actionsIt = manifest.constFind(QLatin1String("Actions"));
    // A missing or malformed "Actions" is refused rather than created, so a manifest of unexpected
    // form is never written back.
    if (actionsIt == manifest.constEnd() || !actionsIt->isObject()) {
        qCritical().noquote() << "The manifest holds no \"Actions\":" << profile.ManifestPath;
        return false;
    }
    QJsonObject actions = actionsIt->toObject();
    if (value) {
        actions.insert(key, *value);
    } else {
        if (!actions.contains(key))
            return true; // nothing there: the file stays untouched
        actions.remove(key);
    }
    // actions is a copy, as QJsonObject has value semantics; without this insert the change would
    // not reach the manifest.
    manifest.insert(QStringLiteral("Actions"), actions);
    if (!commitProfile(profile, manifest)) {
        qCritical().noquote() << "The action at" << key
                              << "was not stored:" << profile.ManifestPath;
        return false;
    }
    return true;
}

bool ZRProfileManager::onInsertAction(const ActionData &actionData)
{
    const QJsonValue value = Utilities::getActionDataObject(actionData);
    // The pointer is to a local value and is used only during this call.
    return saveActionEntry(actionData.Coordinates, &value);
}

bool ZRProfileManager::onRemoveAction(int column, int row)
{
    // The entry is found only if this text equals the Coordinates it was inserted under.
    return saveActionEntry(ActionData::coordinatesText(column, row), nullptr);
}
