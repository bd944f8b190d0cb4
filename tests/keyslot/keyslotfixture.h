#pragma once

#include "testmain.h"

#include "utilities/utilities.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// Shared set-up of the key slot tests: the real profile store on the temporary
// data location with a profile shown for one model, and a plugin catalogue
// whose built-in root holds one built-in plugin declaring the built-in action
// types the tests bind (the application's own folders come with the bundle).
namespace KeySlotFixture {

inline const QStringList &builtInActions()
{
    static const QStringList list = {
        "com.vostrel.corvalinth.system.hotkey",
        "com.vostrel.corvalinth.hardware.system.hotkey",
        "com.vostrel.corvalinth.hotkey.quickcontrol.mute",
        "com.vostrel.corvalinth.system.text",
        "com.vostrel.corvalinth.system.password",
        "com.vostrel.corvalinth.system.website",
        "com.vostrel.corvalinth.system.open",
        "com.vostrel.corvalinth.system.multimedia",
        "com.vostrel.corvalinth.mouse.event",
        "com.vostrel.corvalinth.device.brightness",
        "com.vostrel.corvalinth.multiactions.routine",
        "com.vostrel.corvalinth.multiactions.delay",
        "com.vostrel.corvalinth.page.next",
        "com.vostrel.corvalinth.youtube.viewers",
        "com.vostrel.corvalinth.soundboard.stopaudioplay",
        "com.vostrel.corvalinth.profile.rotate",
        "com.vostrel.corvalinth.touchbar.launchpad",
        "com.vostrel.corvalinth.touchbar.screenshot",
        "com.vostrel.corvalinth.touchbar.siri",
        "com.vostrel.corvalinth.touchbar.dictation",
        "com.vostrel.corvalinth.touchbar.dispatchcenter",
    };
    return list;
}

// A built-in action type with two states whose manifest images are given.
inline const char *const kTwoStateAction = "com.vostrel.corvalinth.page.next";

// Writes the built-in plugin under root and makes a fresh plugin manager on it.
inline void installBuiltInCatalogue(const QString &root)
{
    QJsonArray actions;
    for (const QString &uuid : builtInActions()) {
        QJsonObject entry{{"UUID", uuid}, {"Name", uuid}};
        if (uuid == QLatin1String(kTwoStateAction))
            entry.insert("States", QJsonArray{QJsonObject{{"Image", "Images/next"}},
                                              QJsonObject{{"Image", "Images/next2"}}});
        actions.append(entry);
    }
    const QJsonObject manifest{{"Actions", actions}, {"PrivateAPI", true}};
    QVERIFY(
        TestEnv::writeFile(root + "/com.vostrel.corvalinth.system.hotkey.sdPlugin/manifest.json",
                           QJsonDocument(manifest).toJson()));
    ZRPluginManager::release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ZRPluginManager::setPrivatePluginsRootForTesting(root);
    ZRPluginManager::instance()->loadPrivatePlugins();
}

// A new profile for the model, made the profile shown and the current device.
inline ProfileData showNewProfile(const QString &model)
{
    Utilities::saveCurrentDevice(model);
    Utilities::initDeviceUUID();
    const ProfileData profile = ZRProfileManager::instance()->createProfile(model);
    ZRProfileManager::instance()->setCurrentProfile(profile.FolderName, profile.FolderPath);
    return profile;
}

inline QString manifestPath()
{
    return ZRProfileManager::instance()->getCurrentZRProfilePath() + "/manifest.json";
}

// The action object stored under "column,row" in the manifest on disk.
inline QJsonObject storedAction(int column, int row)
{
    const QJsonObject manifest =
        QJsonDocument::fromJson(TestEnv::readFile(manifestPath())).object();
    return manifest.value("Actions")
        .toObject()
        .value(ActionData::coordinatesText(column, row))
        .toObject();
}

inline ActionData action(const QString &uuid, const QString &actionID = {},
                         const QJsonObject &settings = {})
{
    ActionData data;
    data.UUID = uuid;
    data.ActionID = actionID;
    data.Settings = settings;
    data.States = QJsonArray{QJsonObject{{"Title", ""}, {"Image", ""}}};
    return data;
}

// A slot on key `key` of the current model.
inline std::unique_ptr<ZRActionCanvasLabel> slotOnKey(int key, const QString &controller = "Keypad")
{
    auto slot = std::make_unique<ZRActionCanvasLabel>();
    slot->setLocation(key);
    slot->setController(controller);
    slot->resetActionData();
    return slot;
}

} // namespace KeySlotFixture
