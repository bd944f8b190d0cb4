/*
 * Builds one slot widget per key that has a place in the grid, binds the current profile's actions
 * to them and routes pad key events to the slot with the matching key number. showCurrentProfile()
 * must run before events have any effect, since m_slots starts empty. Each call deletes the
 * previous slots, so pointers obtained from keySlots() or slotOfKey() do not outlive it.
 */
#include "zrkeyslotgrid.h"

#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrslotpluginlink.h"

#include <QPointer>
#include <QDebug>
#include <QGridLayout>

namespace {

bool modelReportsReleases(const QString &model)
{
    return model == QLatin1String("Corvalinth[K15V2]") || model == QLatin1String("QuillRevaOne") ||
           model == QLatin1String("Q3");
}

// The highest key number any model has.
constexpr int kLastKeyNumber = 18;

} // namespace

ZRKeySlotGrid::ZRKeySlotGrid(QWidget *parent) : QWidget(parent)
{
    // Constructing the layout with this widget as parent installs it, which the cast of layout()
    // in showCurrentProfile() relies on.
    new QGridLayout(this);
}

void ZRKeySlotGrid::clearSlots()
{
    // willDisappear() has to come before the delete, while the slot still holds its action.
    // Deleting the widget also takes it out of the grid layout.
    for (ZRActionCanvasLabel *slot : std::as_const(m_slots)) {
        if (slot->haveAction() && !ZRSlotPluginLink::isPluginRemoved(slot->getActionUUID()))
            slot->willDisappear();
        delete slot;
    }
    m_slots.clear();
}

void ZRKeySlotGrid::showCurrentProfile()
{
    clearSlots();
    auto *grid = static_cast<QGridLayout *>(layout());
    for (int key = 1; key <= kLastKeyNumber; ++key) {
        // A negative column means the number has no place, so m_slots can hold fewer than
        // kLastKeyNumber slots.
        const QPoint position = ZRActionCanvasLabel::getCoordinatesByLocation(key);
        if (position.x() < 0)
            continue;
        auto *slot = new ZRActionCanvasLabel(this);
        slot->setLocation(key);
        slot->resetActionData();
        grid->addWidget(slot, position.y(), position.x());
        m_slots.append(slot);
    }

    ZRProfileManager *profiles = ZRProfileManager::instance();
    const ProfileData profile = profiles->getProfileData(profiles->getCurrentZRProfileName(),
                                                         profiles->getCurrentZRProfilePath());
    const QList<ActionData> actions = profile.getActionDataList();
    for (const ActionData &action : actions) {
        ZRActionCanvasLabel *slot =
            slotOfKey(ZRActionCanvasLabel::getLocationByCoordinates(action.Coordinates));
        // Actions whose coordinates match no slot are skipped.
        if (slot) {
            slot->setActionData(action);
            slot->sendThisPixmap();
        }
    }
}

ZRActionCanvasLabel *ZRKeySlotGrid::slotOfKey(int key) const
{
    for (ZRActionCanvasLabel *slot : m_slots) {
        if (slot->getLocation() == key)
            return slot;
    }
    return nullptr;
}

ZRActionCanvasLabel *ZRKeySlotGrid::slotAt(int column, int row) const
{
    return slotOfKey(ZRActionCanvasLabel::getLocationByCoordinates(column, row));
}

void ZRKeySlotGrid::onPadKeyEvent(int key, int state)
{
    ZRActionCanvasLabel *slot = slotOfKey(key);
    if (!slot)
        return;
    if (modelReportsReleases(Utilities::getCurrentDevice())) {
        const bool down = state != 0;
        slot->onKeyDown(down);
        // The action first, the key's new look after it (while the key still
        // shows the action it ran).
        const QPointer<ZRActionCanvasLabel> pressed(slot);
        const QString action = slot->getActionUUID();
        if (down)
            slot->performActionKeyDown();
        else
            slot->performActionKeyUp();
        // Running the action can delete the slot or rebind it. The QPointer is null after a
        // deletion, and the other tests require the same slot on this key with the same action, so
        // no outdated picture is sent.
        if (pressed && slotOfKey(key) == pressed && pressed->getActionUUID() == action)
            pressed->sendThisPixmap();
        return;
    }
    // Here a release does nothing, as the press already starts the whole action.
    if (state != 0)
        slot->performAction(true, true, Timings::ms(Timings::PluginKeyUp));
}
