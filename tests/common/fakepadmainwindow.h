#pragma once

#include "corvalinth/corvalinth.h"
#include "doubles/fakepad.h"
#include "doubles/fakepadbackend.h"
#include "shareddata/shareddata.h"
#include "utilities/utilities.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zractioncanvaswidget.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <memory>

// The main window of a test process on the fake pad world, with a Q3 pad
// plugged in (and made the current device) before the window is built.
class FakePadMainWindow
{
public:
    std::unique_ptr<FakePadBackend> world;
    std::shared_ptr<FakePad> pad;
    std::unique_ptr<Corvalinth> window;

    // The pad is plugged before the start: the hot-plug listener's first
    // report connects it once the event loop runs.
    void open()
    {
        world = std::make_unique<FakePadBackend>();
        world->install();
        Utilities::saveCurrentDevice("Q3");
        pad = world->plug("Q3");
        window = std::make_unique<Corvalinth>();
    }

    // The window first, then the fake pad world.
    void close()
    {
        window.reset();
        FakePadBackend::uninstall();
        world.reset();
    }

    // The canvas slot a pad key shows; nullptr when none does.
    ZRActionCanvasLabel *slotOfPadKey(int padKey) const
    {
        const int location = ZRActionCanvasWidget::mapToSoftwareLocation("Q3", padKey);
        for (ZRActionCanvasLabel *candidate :
             window->keyCanvas()->getCurrentDisplayActionCanvasLabel()) {
            if (candidate->getLocation() == location)
                return candidate;
        }
        return nullptr;
    }

    // Puts an action with untitled states on the slot of a pad key; the slot,
    // or nullptr when no slot shows the key.
    ZRActionCanvasLabel *putAction(int padKey, const QString &uuid, const QString &name,
                                   int states = 1) const
    {
        ZRActionCanvasLabel *slot = slotOfPadKey(padKey);
        if (!slot)
            return nullptr;
        ActionData action;
        action.UUID = uuid;
        action.Name = name;
        for (int state = 0; state < states; ++state)
            action.States.append(QJsonObject{{"Title", ""}});
        slot->setActionData(action);
        return slot;
    }

    // The slot's action as the current profile's manifest on disk keeps it.
    static QJsonObject storedAction(const ZRActionCanvasLabel *slot)
    {
        QFile file(ZRProfileManager::instance()->getCurrentZRProfilePath() + "/manifest.json");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value("Actions")
            .toObject()
            .value(ActionData::coordinatesText(slot->getColumn(), slot->getRow()))
            .toObject();
    }
};
