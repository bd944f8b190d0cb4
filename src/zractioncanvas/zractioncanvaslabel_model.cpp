/*
 * Holds the action assigned to a slot and keeps the profile in step with it. setActionData() takes
 * in a whole action, adapts it to this slot's coordinates and the plugin's manifest, then redraws
 * and announces it. The other accessors work either on the action itself or, when itemSelected()
 * says so, on one item of its multi-action list. Item writers read a copy of the JSON object,
 * change it and hand it to setMultiActionItemData(); those and the whole-action setters end in
 * storeAction(), which moves passwords to the password store before the profile manager receives
 * the data.
 */
#include "zractioncanvaslabel.h"

#include "dataformatconversion/dataformatconversion.h"
#include "utilities/utilities.h"
#include "zrpasswordstore.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrslotpluginlink.h"

#include <tuple>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

// Only a real JSON boolean counts. A missing key, or a string such as "true", yields the fallback.
bool manifestFlag(const QJsonObject &entry, const char *key, bool fallback)
{
    const QJsonValue value = entry.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

} // namespace

// How far this goes depends on the location: a detached label just takes the data, one with
// NoLocation also gets coordinates, manifest values and password extraction, and a placed one is
// drawn and announced as well.
void ZRActionCanvasLabel::setActionData(const ActionData &action)
{
    // A multi-action still running belongs to the old data, so it is stopped before that data is
    // replaced.
    stopPerformMultiAction();
    actionData = action;
    pluginRemoved =
        !actionData.UUID.isEmpty() && ZRSlotPluginLink::isPluginRemoved(actionData.UUID);
    if (location == DetachedLocation)
        return;

    const QPoint position = getCoordinatesByLocation(location);
    column = position.x();
    row = position.y();
    // The coordinates come from this label's own location and overwrite those in the incoming
    // action, so an action taken from another slot does not keep its old position.
    actionData.Coordinates = ActionData::coordinatesText(column, row);

    pluginFilePath = ZRSlotPluginLink::findPluginPath(actionData.UUID);
    // Without an existing plugin path the flags and states stay as the action brought them.
    if (!actionData.UUID.isEmpty() && !pluginFilePath.isEmpty() &&
        QFileInfo::exists(pluginFilePath)) {
        const QJsonObject entry = ZRSlotPluginLink::manifestEntry(actionData.UUID);
        // The manifest wins over the values stored in the action, even where it is silent and the
        // fallback applies. These refreshed values live in memory until something calls
        // storeAction().
        actionData.SupportedInMultiActions = manifestFlag(entry, "SupportedInMultiActions", true);
        actionData.DisableCaching = manifestFlag(entry, "DisableCaching", false);
        actionData.VisibleInActionsList = manifestFlag(entry, "VisibleInActionsList", true);
        actionData.UserTitleEnabled = manifestFlag(entry, "UserTitleEnabled", true);
        // A built-in action's key has the states its manifest declares: one
        // placed by an earlier build, or imported, may hold fewer, and a
        // state it lacks would never be shown.
        if (ZRSlotPluginLink::isBuiltInAction(actionData.UUID)) {
            const QJsonArray declared = entry.value(QLatin1String("States")).toArray();
            // With one stored state and three declared, indexes 1 and 2 are appended. States
            // beyond the declared number are left alone.
            for (qsizetype i = actionData.States.size(); i < declared.size(); ++i)
                actionData.States.append(declared.at(i));
            // A state showing a picture of the built-in plugin's own folder
            // shows the one its action declares now (the pictures of an
            // earlier build); the user's own pictures stay.
            for (qsizetype i = 0; i < actionData.States.size() && i < declared.size(); ++i) {
                QJsonObject state = actionData.States.at(i).toObject();
                const QString image = state.value(QLatin1String("Image")).toString();
                const QString now =
                    declared.at(i).toObject().value(QLatin1String("Image")).toString();
                // The image is kept if it is unset, already current, has no declared replacement,
                // is an absolute path, could climb out of the plugin folder, or is not a file
                // inside that folder.
                if (image.isEmpty() || image == now || now.isEmpty() ||
                    QDir::isAbsolutePath(image) || image.contains(QLatin1String("..")) ||
                    !QFileInfo(QDir(pluginFilePath).filePath(image)).isFile())
                    continue;
                state.insert(QStringLiteral("Image"), now);
                // QJsonArray::at() returned a copy, so the changed object has to be put back.
                actionData.States.replace(i, state);
            }
        }
    }

    // A profile written before passwords went to the keychain may still hold
    // one in clear: it moves to the keychain and the profile is rewritten.
    if (takeOutPasswords())
        storeAction();

    // A label without a location has its data prepared by now, but is neither drawn nor announced
    // to a plugin.
    if (location == NoLocation)
        return;
    updateThisPixmap();
    // Plugins learn that the action appeared before they receive its title parameters; an empty
    // slot or a removed plugin gets neither.
    if (!ZRSlotPluginLink::isPluginRemoved(actionData.UUID) && !actionData.UUID.isEmpty()) {
        emit sigWillAppearForPrivatePluginAction(getActionUUID(), getContext(), getSettings());
        willAppear();
        titleParametersDidChange();
    }
}

void ZRActionCanvasLabel::storeAction()
{
    // Must come before the insert, which hands actionData to the profile manager.
    takeOutPasswords();
    // The released folder is removed only after the profile manager accepted the action; on
    // refusal it stays, and the label keeps the action in memory.
    if (ZRProfileManager::instance()->onInsertAction(actionData))
        removeReleasedFolder();
    else
        qWarning() << "The action of key" << location << "is kept on the key only";
}

// Checks the action's own settings, then those of each item in its Actions list, and returns
// whether anything changed. Because the text is removed from the settings once handed over, a
// second call finds nothing and returns false; setActionData() relies on this when it calls
// storeAction() right afterwards.
bool ZRActionCanvasLabel::takeOutPasswords()
{
    const QString textKey = QStringLiteral("pastedText");
    bool changed = false;
    if (isPasswordActionUUID(actionData.UUID) && actionData.Settings.contains(textKey)) {
        // The keychain entry is named after the ActionID: one is made first.
        if (actionData.ActionID.isEmpty())
            actionData.ActionID = ZRProfileManager::instance()->getTheUniqueActionID();
        ZRPasswordStore::instance()->store(actionData.ActionID,
                                           actionData.Settings.value(textKey).toString());
        actionData.Settings.remove(textKey);
        changed = true;
    }
    for (qsizetype i = 0; i < actionData.Actions.size(); ++i) {
        QJsonObject item = actionData.Actions.at(i).toObject();
        QJsonObject settings = item.value(QLatin1String("Settings")).toObject();
        if (!isPasswordActionUUID(item.value(QLatin1String("UUID")).toString()) ||
            !settings.contains(textKey))
            continue;
        QString itemID = item.value(QLatin1String("ActionID")).toString();
        if (itemID.isEmpty()) {
            itemID = ZRProfileManager::instance()->getTheUniqueActionID();
            // The new identifier has to be written into the item too, otherwise the stored
            // password could not be found again.
            item.insert(QStringLiteral("ActionID"), itemID);
        }
        ZRPasswordStore::instance()->store(itemID, settings.value(textKey).toString());
        settings.remove(textKey);
        // Settings and item are both copies, so the change goes back in two steps: settings into
        // the item, then the item into the array.
        item.insert(QStringLiteral("Settings"), settings);
        actionData.Actions.replace(i, item);
        changed = true;
    }
    return changed;
}

void ZRActionCanvasLabel::setMultiActionCurrentItemIndex(int index)
{
    // Negative values collapse to -1, so -5 becomes -1. There is no upper limit here; the item
    // accessors compare the index with the current list size when they use it.
    multiActionCurrentItemIndex = index < -1 ? -1 : index;
}

QString ZRActionCanvasLabel::getActionID() const
{
    if (itemSelected())
        return selectedItem().value(QLatin1String("ActionID")).toString();
    return actionData.ActionID;
}

void ZRActionCanvasLabel::setActionID(const QString &actionID)
{
    if (!itemSelected()) {
        actionData.ActionID = actionID;
        storeAction();
        return;
    }
    // Only an existing item takes an identifier: setting one must not append.
    if (multiActionCurrentItemIndex >= actionData.Actions.size()) {
        qWarning() << "No multi-action item" << multiActionCurrentItemIndex
                   << "to take an ActionID";
        return;
    }
    QJsonObject item = selectedItem();
    item.insert(QStringLiteral("ActionID"), actionID);
    setMultiActionItemData(item, multiActionCurrentItemIndex);
}

// Replaces the whole list and stores it; the selected item index is not adjusted to the new
// length.
void ZRActionCanvasLabel::setMultiActionData(const QJsonArray &actions)
{
    actionData.Actions = actions;
    storeAction();
}

// An index out of range gives an empty object, so the getters built on it return empty values or 0
// instead of failing.
QJsonObject ZRActionCanvasLabel::getMultiActionItemData(int index) const
{
    if (index < 0 || index >= actionData.Actions.size())
        return {};
    return actionData.Actions.at(index).toObject();
}

void ZRActionCanvasLabel::setMultiActionItemData(const QJsonObject &item, int index)
{
    // An index equal to the size is allowed and appends. With three items, 0 to 2 replace, 3
    // appends, and 4 is refused with a warning and nothing stored.
    if (index < 0 || index > actionData.Actions.size()) {
        qWarning() << "Multi-action item index" << index << "is out of range";
        return;
    }
    if (index < actionData.Actions.size())
        actionData.Actions.replace(index, item);
    else
        actionData.Actions.append(item);
    storeAction();
}

QJsonObject ZRActionCanvasLabel::getMultiActionItemSettingsData(int index) const
{
    return getMultiActionItemData(index).value(QLatin1String("Settings")).toObject();
}

void ZRActionCanvasLabel::setMultiActionItemSettingsData(const QJsonObject &settings, int index)
{
    // Reading the item first preserves its other keys. For an index equal to the list size the
    // read gives an empty object, so the appended item holds only these settings.
    QJsonObject item = getMultiActionItemData(index);
    item.insert(QStringLiteral("Settings"), settings);
    setMultiActionItemData(item, index);
}

QJsonObject ZRActionCanvasLabel::getMultiActionItemDelaysData(int index) const
{
    return getMultiActionItemData(index).value(QLatin1String("MultiActionDelays")).toObject();
}

void ZRActionCanvasLabel::setMultiActionItemDelaysData(const QJsonObject &delays, int index)
{
    // Same read, change and write-back as for the settings, with the same append at the end of the
    // list.
    QJsonObject item = getMultiActionItemData(index);
    item.insert(QStringLiteral("MultiActionDelays"), delays);
    setMultiActionItemData(item, index);
}

QJsonObject ZRActionCanvasLabel::itemAwareSettings() const
{
    if (itemSelected())
        return getMultiActionItemSettingsData(multiActionCurrentItemIndex);
    return actionData.Settings;
}

// The given object replaces the old settings entirely; keys it lacks are lost, so callers wanting
// to change one value must start from the current settings.
void ZRActionCanvasLabel::setSettings(const QJsonObject &settings)
{
    if (itemSelected()) {
        setMultiActionItemSettingsData(settings, multiActionCurrentItemIndex);
        return;
    }
    actionData.Settings = settings;
    storeAction();
}

int ZRActionCanvasLabel::getState() const
{
    // An item without a numeric State reads as state 0.
    if (itemSelected())
        return selectedItem().value(QLatin1String("State")).toInt(0);
    return actionData.State;
}

void ZRActionCanvasLabel::setState(int state)
{
    if (!itemSelected()) {
        actionData.State = state;
        storeAction();
        return;
    }
    QJsonObject item = selectedItem();
    item.insert(QStringLiteral("State"), state);
    setMultiActionItemData(item, multiActionCurrentItemIndex);
}

QJsonArray ZRActionCanvasLabel::getStates() const
{
    if (itemSelected())
        return selectedItem().value(QLatin1String("States")).toArray();
    return actionData.States;
}

void ZRActionCanvasLabel::setStates(const QJsonArray &states)
{
    if (!itemSelected()) {
        actionData.States = states;
        storeAction();
        return;
    }
    QJsonObject item = selectedItem();
    item.insert(QStringLiteral("States"), states);
    setMultiActionItemData(item, multiActionCurrentItemIndex);
}

// Yields one entry per array element, in order, so indexes match the JSON; an element that is not
// an object still produces an entry with defaults.
QList<StatesData> ZRActionCanvasLabel::StatesJsonArrayToStatesData(const QJsonArray &states)
{
    QList<StatesData> list;
    list.reserve(states.size());
    for (const QJsonValue &value : states) {
        const QJsonObject object = value.toObject();
        StatesData data;
        // These defaults hold only while the key is absent. A ShowTitle that is present but not a
        // boolean reads as false.
        data.ShowTitle = true;
        data.FontSize = QStringLiteral("8");
        // An absent key leaves the field untouched, whereas a present key that is not a string
        // sets it to an empty string.
        const auto text = [&object](const char *key, QString &field) {
            if (object.contains(QLatin1String(key)))
                field = object.value(QLatin1String(key)).toString();
        };
        text("Image", data.Image);
        text("MultiActionImage", data.MultiActionImage);
        text("Name", data.Name);
        text("Title", data.Title);
        text("TitleColor", data.TitleColor);
        text("TitleAlignment", data.TitleAlignment);
        text("FontFamily", data.FontFamily);
        text("FontStyle", data.FontStyle);
        if (object.contains(QLatin1String("ShowTitle")))
            data.ShowTitle = object.value(QLatin1String("ShowTitle")).toBool();
        if (object.contains(QLatin1String("FontUnderline")))
            data.FontUnderline = object.value(QLatin1String("FontUnderline")).toBool();
        if (object.contains(QLatin1String("FontSize"))) {
            const QJsonValue size = object.value(QLatin1String("FontSize"));
            // Accepts the size as text or number: "12" and 12 both give "12". Text that is not a
            // whole number, such as "12pt", gives "0", and so does a fractional number like 10.5.
            data.FontSize = size.isString() ? QString::number(size.toString().toInt())
                                            : QString::number(size.toInt());
        }
        list.append(data);
    }
    return list;
}

// An empty result means there is no such file to look for: either the name is not a custom image
// name or no profile is current.
QString ZRActionCanvasLabel::customImagePathOf(const QString &image)
{
    if (!isCustomImageName(image))
        return {};
    const QString profilePath = ZRProfileManager::instance()->getCurrentZRProfilePath();
    if (profilePath.isEmpty())
        return {};
    return QDir::toNativeSeparators(profilePath + QStringLiteral("/Images/") + image);
}

// Has to run before the new image is written, since it finds the old file through the name still
// held in the states.
void ZRActionCanvasLabel::tryToRemoveOldImage()
{
    // The state whose image is about to be replaced: the one setImage writes.
    int state =
        itemSelected() ? selectedItem().value(QLatin1String("State")).toInt(0) : actionData.State;
    const QJsonObject settings = itemAwareSettings();
    // A State inside the settings takes precedence over the one kept on the action or item.
    if (settings.contains(QLatin1String("State")))
        state = settings.value(QLatin1String("State")).toInt();
    const QJsonArray states = getStates();
    if (state < 0 || state >= states.size())
        return;
    const QString image = states.at(state).toObject().value(QLatin1String("Image")).toString();
    // Only a picture the application stored goes: a generated name (27 letters
    // and digits and an extension) in the profile's "Images" folder.
    static const QRegularExpression generatedImageName(
        QStringLiteral("^[A-Za-z0-9]{27}\\.[A-Za-z0-9]{1,5}$"));
    const QString path = customImagePathOf(image);
    // The pattern admits no path separator, so a matching name cannot point outside the Images
    // folder. A name of 26 characters plus ".png" fails and its file is kept.
    if (path.isEmpty() || !generatedImageName.match(image).hasMatch())
        return;
    std::ignore = Utilities::deleteFile(path); // only an existing regular file goes
}

// The encoded bytes are held on the label, outside actionData, so storeAction() does not pass them
// to the profile.
void ZRActionCanvasLabel::setTmpBackgroundImage(const QImage &image)
{
    tmpBackgroundImage =
        DataFormatConversion::QImageToQByteArray(image, "PNG", 100, false, 0, false, false);
}

void ZRActionCanvasLabel::setTmpTransparentBackgroundImage(const QImage &image)
{
    tmpTransparentBackgroundImage =
        DataFormatConversion::QImageToQByteArray(image, "PNG", 100, false, 0, false, false);
}

// The target path set here becomes the text that startActionDrag() puts into the drag's mime data.
void ZRActionCanvasLabel::setFileInformation(const FileInformation &information)
{
    fileInformation = information;
}
