#pragma once

// Shared set-up of the property inspector tests: the real plugin server, the
// plugin catalogue with one built-in plugin declaring the built-in actions the
// tests bind, the real profile store on the temporary data location with a
// profile shown, a fake "Corvalinth[K15V2]" behind the real device link, a
// real key canvas, and the inspector wired to the canvas's slots as the main
// window wires them.

#include "../plugins/pluginserverfixture.h"

#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zractioncanvaswidget.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrpropertypanel/zractionpropertypanellabel.h"
#include "zrpropertypanel/zrpropertypanelwidget.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

class InspectorFixture
{
public:
    static constexpr const char *Prefix = "com.vostrel.corvalinth.";

    static QString builtIn(const char *member) { return QLatin1String(Prefix) + member; }

    static QStringList builtInMembers()
    {
        return {"system.website",
                "system.open",
                "system.text",
                "system.password",
                "mouse.event",
                "soundboard.playaudio",
                "page.goto",
                "device.brightness",
                "network.udp",
                "profile.rotate",
                "profile.openchild",
                "page.next",
                "touchbar.showdesktop",
                "touchbar.siri",
                "youtube.viewers",
                "obsstudio.record",
                "system.hotkey",
                "multiactions.routine",
                "multiactions.delay"};
    }

    bool setUp()
    {
        if (!plugins.setUp())
            return false;
        // The built-in plugin of the tests declares the built-in actions.
        QJsonArray actions;
        for (const QString &member : builtInMembers())
            actions.append(QJsonObject{{"UUID", QLatin1String(Prefix) + member},
                                       {"Name", member},
                                       {"States", QJsonArray{QJsonObject{{"Image", ""}}}}});
        const QString folder =
            plugins.builtInRoot + QStringLiteral("/com.vostrel.corvalinth.system.hotkey.sdPlugin");
        if (!TestEnv::writeFile(
                folder + "/manifest.json",
                QJsonDocument(QJsonObject{{"Actions", actions}, {"PrivateAPI", true}}).toJson()))
            return false;
        std::ignore = CatalogueFixture::freshManager(plugins.builtInRoot)->getPrivatePluginsData();

        Utilities::saveCurrentDevice(QLatin1String(PluginServerFixture::Model));
        Utilities::initDeviceUUID();
        ZRProfileManager *profiles = ZRProfileManager::instance();
        const ProfileData profile =
            profiles->createProfile(QLatin1String(PluginServerFixture::Model));
        profiles->setCurrentProfile(profile.FolderName, profile.FolderPath);
        Utilities::saveDeviceConfig(QLatin1String(PluginServerFixture::Model), profile.FolderName,
                                    profile.FolderPath);
        if (!plugins.openPad())
            return false;

        canvas = std::make_unique<ZRActionCanvasWidget>();
        canvas->showWithoutModeWidget();
        inspector = std::make_unique<ZRPropertyInspectorWidget>();
        wire();
        settle();
        return true;
    }

    void tearDown()
    {
        inspector.reset();
        canvas.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        plugins.tearDown();
    }

    // The relays of the main window between the slots and the inspector, and
    // those of the plugin server that reach the canvas.
    void wire()
    {
        ZRPropertyInspectorWidget *panel = inspector.get();
        for (ZRActionCanvasLabel *slot : canvas->getAllActionCanvasLabel()) {
            QObject::connect(slot, &ZRActionCanvasLabel::sigShowSelectActionTipsWidget, panel,
                             &ZRPropertyInspectorWidget::showSelectActionTipsWidget);
            QObject::connect(slot, &ZRActionCanvasLabel::sigShowAddActionTipsWidget, panel,
                             &ZRPropertyInspectorWidget::showAddActionTipsWidget);
            QObject::connect(slot, &ZRActionCanvasLabel::sigShowActionPropertyInspectorWidget,
                             panel, &ZRPropertyInspectorWidget::showActionPropertyInspectorWidget);
            QObject::connect(
                slot, &ZRActionCanvasLabel::tryToUpdateChoosingLabelPixmap, panel,
                &ZRPropertyInspectorWidget::updatePropertyInspectorActionCanvasLabelPixmap);
        }
        ZRWebSocketServer *server = plugins.server;
        QObject::connect(server, &ZRWebSocketServer::sigRegisterPropertyInspector, canvas.get(),
                         &ZRActionCanvasWidget::onRegisterPropertyInspector);
        QObject::connect(server, &ZRWebSocketServer::sigPropertyInspectorDidDisappear, canvas.get(),
                         &ZRActionCanvasWidget::onPropertyInspectorDidDisappear);
        QObject::connect(server, &ZRWebSocketServer::sigSetSettings, canvas.get(),
                         &ZRActionCanvasWidget::onSetSettings);
        QObject::connect(server, &ZRWebSocketServer::sigGetSettings, canvas.get(),
                         &ZRActionCanvasWidget::onGetSettings);
    }

    // The slot of a key number (1 to 15 on the model).
    ZRActionCanvasLabel *slotOfKey(int key) const
    {
        for (ZRActionCanvasLabel *slot : canvas->getCurrentDisplayActionCanvasLabel()) {
            if (slot->getLocation() == key)
                return slot;
        }
        return nullptr;
    }

    // Binds an action to the key's slot and selects it in the inspector, as a
    // click on the key does.
    ZRActionCanvasLabel *show(int key, const QString &uuid, const QJsonObject &settings = {},
                              const QString &title = {}, const QString &controller = "Keypad")
    {
        ZRActionCanvasLabel *slot = slotOfKey(key);
        if (!slot)
            return nullptr;
        slot->setController(controller);
        ActionData data;
        data.UUID = uuid;
        data.Name = uuid.section('.', -2);
        data.ActionID = QStringLiteral("test-%1").arg(key);
        data.Settings = settings;
        data.States = QJsonArray{QJsonObject{{"Title", title}, {"Image", ""}},
                                 QJsonObject{{"Title", title}, {"Image", ""}}};
        slot->setActionData(data);
        emit slot->sigShowActionPropertyInspectorWidget(slot);
        return slot;
    }

    // The action stored for the key in the manifest on disk.
    static QJsonObject storedAction(const ZRActionCanvasLabel *slot)
    {
        const QString path =
            ZRProfileManager::instance()->getCurrentZRProfilePath() + "/manifest.json";
        return QJsonDocument::fromJson(TestEnv::readFile(path))
            .object()
            .value("Actions")
            .toObject()
            .value(ActionData::coordinatesText(slot->getColumn(), slot->getRow()))
            .toObject();
    }

    // The key images the pad received since the last clear.
    int keyImagesSent()
    {
        settle();
        int count = 0;
        for (const PadMessage &message : plugins.pad->messages()) {
            if (message.kind == PadMessage::Kind::Header && message.tag == QLatin1String("BAT"))
                ++count;
        }
        return count;
    }

    void clearPad()
    {
        settle();
        plugins.pad->clearRecords();
    }

    // Waits until the device link has handed every queued item to the pad.
    static void settle()
    {
        UsbManager *usb = UsbManager::instance();
        [[maybe_unused]] const bool drained =
            QTest::qWaitFor([usb] { return usb->pendingItemCount() == 0; }, 15000);
        QTest::qWait(50);
    }

    template<typename T>
    T *child(const char *name) const
    {
        return inspector->findChild<T *>(QLatin1String(name));
    }

    PluginServerFixture plugins;
    std::unique_ptr<ZRActionCanvasWidget> canvas;
    std::unique_ptr<ZRPropertyInspectorWidget> inspector;
};
