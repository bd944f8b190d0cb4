/*
 * Runs a slot's multi-action on a thread of its own and stops it again. A start collects the
 * password items, waits until the store has answered for each of them, then fills a plan with the
 * items, the slot's position, the passwords and the plugin paths and hands it to a
 * ZRMultiActionRun. Starting and stopping both raise multiActionStartSerial, so an answer that
 * belongs to an earlier start no longer launches anything. An ActionID given to an item later is
 * written back only while the slot still holds that item.
 */
#include "zractioncanvaslabel.h"

#include "utilities/timings.h"
#include "zrmultiactionrun.h"
#include "zrpasswordstore.h"
#include "zrslotpluginlink.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QThread>

namespace {

// Item types the executor carries out itself; every other one goes to a plugin.
bool multiActionItemIsPlugin(const QString &uuid)
{
    // An item without a UUID names no plugin, so no path or manifest is looked up for it.
    if (uuid.isEmpty())
        return false;
    static const QStringList builtIn = {
        QStringLiteral("com.vostrel.corvalinth.device.brightness"),
        QStringLiteral("com.vostrel.corvalinth.system.website"),
        QStringLiteral("com.vostrel.corvalinth.system.open"),
        QStringLiteral("com.vostrel.corvalinth.mouse.event"),
        QStringLiteral("com.vostrel.corvalinth.soundboard.playaudio"),
        QStringLiteral("com.vostrel.corvalinth.soundboard.stopaudioplay"),
        QStringLiteral("com.vostrel.corvalinth.multiactions.delay"),
        QStringLiteral("com.vostrel.corvalinth.youtube.chatmessage"),
        QStringLiteral("com.vostrel.corvalinth.youtube.viewers")};
    return !builtIn.contains(uuid) && !ZRActionCanvasLabel::isHotkeyActionUUID(uuid) &&
           !ZRActionCanvasLabel::isTextActionUUID(uuid) &&
           !uuid.startsWith(QLatin1String("com.vostrel.corvalinth.touchbar.")) &&
           !uuid.startsWith(QLatin1String("com.vostrel.corvalinth.obsstudio."));
}

} // namespace

bool ZRActionCanvasLabel::isMultiActionRunning() const
{
    // The pending flag covers the time between the start and the last password answer, when no new
    // run exists yet.
    return multiActionPending || (multiActionRun && multiActionRun->isActive());
}

void ZRActionCanvasLabel::startPerformMultiAction()
{
    // Passwords of the items come from the keychain first; the run starts
    // once all are known, unless it was stopped meanwhile.
    const quint64 serial = ++multiActionStartSerial;
    const QJsonArray items = actionData.Actions;
    QStringList secretIDs;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString actionID = item.value(QLatin1String("ActionID")).toString();
        // Without an ActionID there is no key to ask the store with, so such an item is left out.
        // An ActionID that occurs twice is fetched once.
        if (isPasswordActionUUID(item.value(QLatin1String("UUID")).toString()) &&
            !actionID.isEmpty() && !secretIDs.contains(actionID))
            secretIDs.append(actionID);
    }
    if (secretIDs.isEmpty()) {
        launchMultiActionRun(items, {});
        return;
    }
    // Flag and counter are complete before the first fetch, so an early answer cannot launch the
    // run too soon: with three IDs the counter goes 3, 2, 1, 0 and only the last answer gets past
    // the check.
    multiActionPending = true;
    auto passwords = std::make_shared<QHash<QString, QString>>();
    auto remaining = std::make_shared<int>(int(secretIDs.size()));
    for (const QString &actionID : std::as_const(secretIDs)) {
        ZRPasswordStore::instance()->fetch(
            actionID, this,
            [this, serial, items, passwords, remaining, actionID](bool found, const QString &text) {
                // A password that is not found is simply absent from the hash; the answer still
                // counts and the run still starts.
                if (found)
                    passwords->insert(actionID, text);
                if (--*remaining > 0 || serial != multiActionStartSerial || !multiActionPending)
                    return;
                multiActionPending = false;
                launchMultiActionRun(items, *passwords);
            });
    }
}

void ZRActionCanvasLabel::launchMultiActionRun(const QJsonArray &items,
                                               const QHash<QString, QString> &passwords)
{
    // Destroying a QThread that is still running aborts the program, so only a finished one is
    // deleted on the spot.
    if (multiActionThread && multiActionThread->isFinished()) {
        delete multiActionThread;
        multiActionThread = nullptr;
    } else if (multiActionThread) {
        // A stopped run that has not ended yet: its thread goes when it ends.
        connect(multiActionThread, &QThread::finished, multiActionThread, &QObject::deleteLater);
        multiActionThread = nullptr;
    }

    ZRMultiActionPlan plan;
    plan.items = items;
    const QPoint position = getCoordinatesByLocation(location);
    plan.column = position.x();
    plan.row = position.y();
    plan.ownerActionID = actionData.ActionID;
    plan.passwords = passwords;
    for (const QJsonValue &value : items) {
        const QString uuid = value.toObject().value(QLatin1String("UUID")).toString();
        // Several items of one plugin share a UUID; its path and manifest are looked up for the
        // first of them.
        if (!multiActionItemIsPlugin(uuid) || plan.pluginPaths.contains(uuid))
            continue;
        plan.pluginPaths.insert(uuid, ZRSlotPluginLink::findPluginPath(uuid));
        const QJsonValue supported =
            ZRSlotPluginLink::manifestEntry(uuid).value(QLatin1String("SupportedInMultiActions"));
        // Only an explicit false in the manifest gives 1; true, a missing entry or a value of
        // another type gives 0.
        plan.userDesiredStates.insert(uuid, supported.isBool() && !supported.toBool() ? 1 : 0);
    }

    auto run = std::make_shared<ZRMultiActionRun>(this, std::move(plan), multiActionMutex);
    multiActionRun = run;
    // The lambda holds its own shared pointer, so the run object outlives a later change of
    // multiActionRun for as long as the thread needs it.
    multiActionThread = QThread::create([run] { run->run(); });
    multiActionThread->start(QThread::InheritPriority);
}

void ZRActionCanvasLabel::stopPerformMultiAction()
{
    // Clearing the flag and raising the serial cancels a start that still waits for passwords; a
    // run already under way is asked to stop below.
    multiActionPending = false;
    ++multiActionStartSerial;
    if (multiActionRun)
        multiActionRun->stop();
    if (!multiActionThread)
        return;
    // Blocks the calling thread, but for no longer than the MultiStop time.
    if (multiActionThread->isRunning())
        multiActionThread->wait(QDeadlineTimer(Timings::ms(Timings::MultiStop)));
    if (multiActionThread->isFinished()) {
        delete multiActionThread;
    } else {
        // Still inside an operation that blocks (a long typed text, a system
        // script): it ends on its own and holds nothing of this slot.
        connect(multiActionThread, &QThread::finished, multiActionThread, &QObject::deleteLater);
    }
    multiActionThread = nullptr;
}

void ZRActionCanvasLabel::onMultiActionItemActionID(const QString &ownerActionID, int index,
                                                    const QString &itemUUID,
                                                    const QString &newActionID)
{
    // Written only when the slot holds the same multi-action and the item is
    // still the one the run began with, without an ActionID.
    if (actionData.UUID != QLatin1String(kMultiActionRoutineUUID) ||
        actionData.ActionID != ownerActionID || index < 0 || index >= actionData.Actions.size())
        return;
    // Qt's JSON containers hand out copies, so the changed item has to be put back into the array
    // and the array back into the slot.
    QJsonObject item = actionData.Actions.at(index).toObject();
    if (item.value(QLatin1String("UUID")).toString() != itemUUID ||
        !item.value(QLatin1String("ActionID")).toString().isEmpty())
        return;
    item.insert(QStringLiteral("ActionID"), newActionID);
    QJsonArray actions = actionData.Actions;
    actions.replace(index, item);
    setMultiActionData(actions);
}
