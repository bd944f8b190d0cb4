#pragma once

// Shared set-up of the key canvas tests: the real profile store on the
// temporary data location, the fake pad behind the USB manager, the recording
// platform, and one canvas.

#include "doubles/fakepad.h"
#include "doubles/fakepadbackend.h"
#include "platform/platform.h"
#include "platform/recordingplatform.h"
#include "testmain.h"
#include "usbmanager/usbmanager.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zractioncanvaswidget.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest/QtTest>

#include <memory>

class CanvasFixture
{
public:
    void setUp()
    {
        Platform::setInstance(&platform);
        world = std::make_unique<FakePadBackend>();
        world->install();
        Timings::setForTesting(Timings::VersionQueryPause, 20);
        Timings::setForTesting(Timings::ReadTimeout, 200);
    }

    void tearDown()
    {
        if (UsbManager *usb = UsbManager::instance()) {
            usb->closeHidDevice();
            UsbManager::release();
        }
        FakePadBackend::uninstall();
        world.reset();
        Platform::setInstance(nullptr);
        Timings::resetForTesting();
    }

    // A new main profile for the model, made current and shown.
    ProfileData showNewProfile(const QString &model)
    {
        Utilities::saveCurrentDevice(model);
        Utilities::initDeviceUUID();
        ProfileData profile = ZRProfileManager::instance()->createProfile(model);
        ZRProfileManager::instance()->setCurrentProfile(profile.FolderName, profile.FolderPath);
        Utilities::saveDeviceConfig(model, profile.FolderName, profile.FolderPath);
        return profile;
    }

    // Writes the actions (by position text) into the manifest of the profile
    // shown and reloads the cache.
    static void putActions(const QJsonObject &actions)
    {
        ZRProfileManager *profiles = ZRProfileManager::instance();
        QJsonObject manifest = profiles
                                   ->getProfileData(profiles->getCurrentZRProfileName(),
                                                    profiles->getCurrentZRProfilePath())
                                   .Manifest.object();
        QJsonObject stored = manifest.value("Actions").toObject();
        for (auto it = actions.begin(); it != actions.end(); ++it)
            stored.insert(it.key(), it.value());
        manifest.insert("Actions", stored);
        ProfileData record = profiles->getProfileData(profiles->getCurrentZRProfileName(),
                                                      profiles->getCurrentZRProfilePath());
        record.Manifest = QJsonDocument(manifest);
        QVERIFY(profiles->saveProfileData(record));
    }

    static QJsonObject action(const QString &uuid, const QString &actionID,
                              const QString &title = {}, const QJsonObject &settings = {})
    {
        return QJsonObject{
            {"UUID", uuid}, {"ActionID", actionID},
            {"Name", uuid}, {"Settings", settings},
            {"State", 0},   {"States", QJsonArray{QJsonObject{{"Title", title}, {"Image", ""}}}}};
    }

    // Plugs and opens a pad of the model; its records are then cleared.
    bool openPad(const QString &model)
    {
        UsbManager *usb = UsbManager::instance();
        if (usb->isHidDeviceOpen())
            usb->closeHidDevice();
        if (pad)
            world->unplug(pad);
        pad = world->plug(model);
        pad->setAcknowledgement(FakePad::Acknowledgement::Immediate);
        usb->setUsbDevice(model);
        if (!usb->openHidDevice(model))
            return false;
        if (!QTest::qWaitFor([usb] { return usb->pendingItemCount() == 0; }, 15000))
            return false;
        QTest::qWait(100);
        pad->clearRecords();
        return true;
    }

    // The slot of the canvas list with this key number.
    static ZRActionCanvasLabel *slotOfKey(ZRActionCanvasWidget *canvas, int key)
    {
        for (ZRActionCanvasLabel *slot : canvas->getCurrentDisplayActionCanvasLabel()) {
            if (slot->getLocation() == key)
                return slot;
        }
        return nullptr;
    }

    // Waits until the pad has taken every queued item, then its tags in order.
    QStringList padTags(int settleMs = 100)
    {
        UsbManager *usb = UsbManager::instance();
        [[maybe_unused]] const bool drained =
            QTest::qWaitFor([usb] { return usb->pendingItemCount() == 0; }, 15000);
        QTest::qWait(settleMs);
        QStringList tags;
        for (const PadMessage &message : pad->messages()) {
            if (message.kind != PadMessage::Kind::Data)
                tags << message.tag;
        }
        return tags;
    }

    RecordingPlatform platform;
    std::unique_ptr<FakePadBackend> world;
    std::shared_ptr<FakePad> pad;
};
