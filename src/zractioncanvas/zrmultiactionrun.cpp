/*
 * Works through a plan's items in order, turning each into key input, a signal of the slot, a
 * pasted text or a pair of plugin messages, with a wait after it. run holds the slot's run lock
 * for the whole pass and hands each item to runItem, which picks one branch by UUID and falls back
 * to runPluginItem. Work for the GUI thread goes there as queued calls that keep their own copies
 * of what they need. The waits share m_waitLock, m_wake and m_stopped, so stop can cut short
 * whichever one is in progress.
 */
#include "zrmultiactionrun.h"

#include "hookmac/simulatedkeyboardevent.h"
#include "utilities/utilities.h"
#include "winclipboard/winclipboard.h"
#include "zractioncanvaslabel.h"
#include "zrbuiltinactionrunner.h"
#include "zrsecretclipboard.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrslotpluginlink.h"

#include <QDebug>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>

namespace {

constexpr quint16 kRunReturnKey = 36;

// A delay of the item: a number, or a decimal text; fallback when absent.
int itemDelay(const QJsonObject &delays, const char *key, int fallback)
{
    // An absent key gives an undefined value, which is neither number nor string and so ends in
    // fallback. With fallback 100, the number 250 and the text "250" both give 250, while "abc"
    // and the fractional number 2.5 give 100.
    const QJsonValue value = delays.value(QLatin1String(key));
    if (value.isDouble())
        return value.toInt(fallback);
    if (value.isString()) {
        bool ok = false;
        const int number = value.toString().toInt(&ok);
        return ok ? number : fallback;
    }
    return fallback;
}

bool isObsItem(const QString &uuid)
{
    // Whole names are compared after the prefix is cut off, so a UUID with this prefix but another
    // ending is not taken here and goes on to the plugin branch.
    static const QStringList names = {
        QStringLiteral("record"),     QStringLiteral("stream"),     QStringLiteral("virtualcamera"),
        QStringLiteral("scene"),      QStringLiteral("source"),     QStringLiteral("mixeraudio"),
        QStringLiteral("studiomode"), QStringLiteral("screenshot"), QStringLiteral("transition")};
    static const QLatin1String prefix("com.vostrel.corvalinth.obsstudio.");
    return uuid.startsWith(prefix) && names.contains(uuid.mid(prefix.size()));
}

// What the GUI thread learnt when it sent a plugin item's keyDown, for its keyUp.
struct PluginItemSend
{
    // Written by the keyDown call and read by the keyUp call, both on the GUI thread, so it needs
    // no lock. The worker only keeps it alive through the shared pointer.
    bool sent = false;
    QString context;
};

} // namespace

ZRMultiActionRun::ZRMultiActionRun(ZRActionCanvasLabel *slot, ZRMultiActionPlan plan,
                                   std::shared_ptr<QMutex> slotRunLock)
    : m_slot(slot), m_plan(std::move(plan)), m_slotRunLock(std::move(slotRunLock))
{}

template<typename Work>
void ZRMultiActionRun::postToSlot(Work work)
{
    // The queued call captures this copy instead of the run itself, because the run may be gone by
    // the time the event loop gets to it. The pointer is tested there, not here, since the slot
    // can vanish in between.
    QPointer<ZRActionCanvasLabel> slot = m_slot;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [slot, work]() mutable {
            if (slot)
                work(slot.data());
        },
        Qt::QueuedConnection);
}

template<typename Work>
void ZRMultiActionRun::runOnSlotAndWait(Work work)
{
    // Shared with the queued call, because a stop lets the worker leave this function before the
    // call has run; a local flag would then be written after its stack frame is gone.
    auto done = std::make_shared<bool>(false); // under m_waitLock
    const std::weak_ptr<ZRMultiActionRun> self = weak_from_this();
    QPointer<ZRActionCanvasLabel> slot = m_slot;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, slot, work, done]() mutable {
            if (slot)
                work(slot.data());
            // The call does not keep the run alive: if the run has ended, nobody waits and there
            // is nothing to wake. Otherwise the flag is set under the lock, so the wake cannot
            // fall between the waiter's test and its sleep.
            if (const std::shared_ptr<ZRMultiActionRun> run = self.lock()) {
                QMutexLocker locker(&run->m_waitLock);
                *done = true;
                run->m_wake.wakeAll();
            }
        },
        Qt::QueuedConnection);
    // The work may already be finished here; the loop then sees done as true and does not sleep at
    // all.
    QMutexLocker locker(&m_waitLock);
    while (!*done && !m_stopped.load())
        m_wake.wait(&m_waitLock);
}

void ZRMultiActionRun::stop()
{
    // The flag is atomic, yet it is set under the lock: a waiter that has just tested it would
    // otherwise miss the wake, and an endless wait would then never end.
    QMutexLocker locker(&m_waitLock);
    m_stopped.store(true);
    m_wake.wakeAll();
}

void ZRMultiActionRun::waitFor(int ms)
{
    if (ms == 0)
        return;
    QMutexLocker locker(&m_waitLock);
    if (ms < 0) {
        while (!m_stopped.load())
            m_wake.wait(&m_waitLock);
        return;
    }
    // One deadline is fixed before the loop, so a wake without a stop does not start the time
    // afresh: woken after 300 of 1000 ms, the wait goes on for the remaining 700.
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (!m_stopped.load() && !deadline.hasExpired())
        m_wake.wait(&m_waitLock, deadline);
}

void ZRMultiActionRun::run()
{
    // A second run of the same slot waits here until the first has ended.
    QMutexLocker serial(m_slotRunLock.get());
    const QJsonArray items = m_plan.items;
    // The stop flag is tested before each item. A run stopped while still queued for the lock
    // carries out nothing and goes straight to being finished.
    for (qsizetype index = 0; index < items.size() && !m_stopped.load(); ++index) {
        const QJsonObject item = items.at(index).toObject();
        const QJsonObject delays = item.value(QLatin1String("MultiActionDelays")).toObject();
        // Delay1 is the hold (1 ms by default) and Delay2 the gap before the next item (100 ms by
        // default).
        runItem(int(index), item, itemDelay(delays, "Delay1", 1), itemDelay(delays, "Delay2", 100),
                index == items.size() - 1);
    }
    m_finished.store(true);
}

void ZRMultiActionRun::runItem(int index, const QJsonObject &item, int hold, int gap, bool last)
{
    const QString uuid = item.value(QLatin1String("UUID")).toString();
    const QJsonObject settings = item.value(QLatin1String("Settings")).toObject();
    // Used by the branches that have nothing to do between hold and gap. The last item has no
    // successor to keep apart from, so its gap is dropped.
    const auto holdAndGap = [this, hold, gap, last] {
        waitFor(hold);
        if (!last)
            waitFor(gap);
    };

    if (uuid.isEmpty()) {
        holdAndGap();
        return;
    }
    // A delay item is its own wait, without hold and gap. A missing or unreadable delay counts as
    // 1000 ms; zero and negative values are skipped here, so a negative one does not become the
    // endless wait it would be in waitFor.
    if (uuid == QLatin1String("com.vostrel.corvalinth.multiactions.delay")) {
        const int delay =
            settings.contains(QLatin1String("delay")) ? itemDelay(settings, "delay", 1000) : 1000;
        if (delay > 0)
            waitFor(delay);
        return;
    }
    // Media keys are not carried out inside a multi-action: such an item goes
    // the plugin road below, which no running plugin answers.
    if (uuid != QLatin1String("com.vostrel.corvalinth.system.multimedia") &&
        ZRBuiltInActionRunner::run(uuid, settings)) {
        holdAndGap();
        return;
    }
    if (ZRActionCanvasLabel::isTextActionUUID(uuid)) {
        runTextItem(item, uuid);
        holdAndGap();
        return;
    }
    if (uuid == QLatin1String("com.vostrel.corvalinth.soundboard.playaudio")) {
        // The file is checked on the worker and only the signal is posted. A bad path is logged
        // and the item still takes its hold and gap, which keeps the timing of the items after it.
        const QFileInfo file(settings.value(QLatin1String("path")).toString());
        if (file.exists() && file.isFile())
            postToSlot(
                [index](ZRActionCanvasLabel *slot) { emit slot->sigStartAudioPlay(slot, index); });
        else if (file.exists())
            qCritical().noquote() << QStringLiteral("无法识别当前音频文件路径！");
        else
            qCritical().noquote() << QStringLiteral("音频文件不存在");
        holdAndGap();
        return;
    }
    if (uuid == QLatin1String("com.vostrel.corvalinth.soundboard.stopaudioplay")) {
        postToSlot([](ZRActionCanvasLabel *slot) { emit slot->sigStopAudioPlay(QString()); });
        holdAndGap();
        return;
    }
    if (isObsItem(uuid)) {
        postToSlot([uuid, settings](ZRActionCanvasLabel *slot) {
            emit slot->sigKeyDownForPrivatePluginAction(uuid, settings, false, slot->getContext());
        });
        holdAndGap();
        return;
    }
    if (uuid == QLatin1String("com.vostrel.corvalinth.youtube.chatmessage")) {
        const QString message = settings.value(QLatin1String("chatmessage")).toString();
        postToSlot([message](ZRActionCanvasLabel *slot) {
            emit slot->sigSendYouTubeChatMessage(message);
        });
        holdAndGap();
        return;
    }
    if (uuid == QLatin1String("com.vostrel.corvalinth.youtube.viewers")) {
        postToSlot([](ZRActionCanvasLabel *slot) { emit slot->sigGetYouTubeViewersCounts(); });
        holdAndGap();
        return;
    }
    // Hold and gap are passed on rather than waited here, because the hold has to lie between
    // keyDown and keyUp.
    runPluginItem(index, item, uuid, hold, gap, last);
}

void ZRMultiActionRun::runTextItem(const QJsonObject &item, const QString &uuid)
{
    const QJsonObject settings = item.value(QLatin1String("Settings")).toObject();
    const bool enter = settings.value(QLatin1String("isSendingEnter")).toBool(false);
    const bool paste = settings.value(QLatin1String("useCopyAndPaste")).toBool(false);
    const bool secret = ZRActionCanvasLabel::isPasswordActionUUID(uuid);
    QString text;
    if (secret) {
        const auto it =
            m_plan.passwords.constFind(item.value(QLatin1String("ActionID")).toString());
        // Without a stored password nothing is typed, not even the return key; the caller still
        // waits hold and gap.
        if (it == m_plan.passwords.constEnd()) {
            qWarning() << "A password item of a multi-action has no password";
            return;
        }
        text = *it;
    } else {
        text = settings.value(QLatin1String("pastedText")).toString();
    }
    if (paste) {
        // The clipboard belongs to the GUI thread; the run goes on once the
        // text is pasted, so that the next item never overtakes it.
        runOnSlotAndWait([text, enter, secret](ZRActionCanvasLabel *slot) {
            if (!secret) {
                slot->onCopyPasteTextData(text, enter);
                return;
            }
            // The order matters: the secret must be on the clipboard before the paste keys are
            // sent, and return follows the paste so that it comes after the text.
            ZRSecretClipboard::copySecret(text);
            QList<QString> keys = WinClipboard().getPasteCommand();
            SimulatedKeyboardEvent().implementSimulateKeyboardInput(keys, true);
            if (enter)
                SimulatedKeyboardEvent().sendKey(kRunReturnKey, true);
        });
        return;
    }
    // Typing does not need the clipboard, so it is done directly on the worker thread.
    SimulatedKeyboardEvent().sendString(text);
    if (enter)
        SimulatedKeyboardEvent().sendKey(kRunReturnKey, true);
}

void ZRMultiActionRun::runPluginItem(int index, const QJsonObject &item, const QString &uuid,
                                     int hold, int gap, bool last)
{
    const QString pluginPath = m_plan.pluginPaths.value(uuid);
    // The part common to both messages is built once. Each queued call owns a copy of it and adds
    // event, context and device itself.
    QJsonObject payload;
    payload.insert(QStringLiteral("settings"), item.value(QLatin1String("Settings")).toObject());
    payload.insert(QStringLiteral("coordinates"),
                   QJsonObject{{QStringLiteral("column"), m_plan.column},
                               {QStringLiteral("row"), m_plan.row}});
    payload.insert(QStringLiteral("state"), item.value(QLatin1String("State")).toInt(0));
    payload.insert(QStringLiteral("userDesiredState"), m_plan.userDesiredStates.value(uuid, 0));
    payload.insert(QStringLiteral("isInMultiAction"), true);
    QJsonObject message;
    message.insert(QStringLiteral("action"), uuid);
    message.insert(QStringLiteral("payload"), payload);

    // keyDown: on the GUI thread the plugin's connection is looked up; an
    // item without ActionID gets one there, written back when the slot still
    // holds the same multi-action and item.
    auto send = std::make_shared<PluginItemSend>();
    const QString itemActionID = item.value(QLatin1String("ActionID")).toString();
    const QString ownerActionID = m_plan.ownerActionID;
    postToSlot([send, message, pluginPath, itemActionID, ownerActionID, index,
                uuid](ZRActionCanvasLabel *slot) mutable {
        // With no connection, sent stays false, which also suppresses the keyUp; the worker does
        // not learn of it and waits hold and gap as usual.
        if (!ZRSlotPluginLink::isPluginConnected(pluginPath))
            return;
        QString context = itemActionID;
        if (context.isEmpty()) {
            context = ZRProfileManager::instance()->getTheUniqueActionID();
            slot->onMultiActionItemActionID(ownerActionID, index, uuid, context);
        }
        // The context is kept so that the keyUp carries the same one as the keyDown, also when it
        // was created just now and is not in the run's copy of the items.
        send->sent = true;
        send->context = context;
        message.insert(QStringLiteral("event"), QStringLiteral("keyDown"));
        message.insert(QStringLiteral("context"), context);
        message.insert(QStringLiteral("device"),
                       Utilities::getDeviceUUID(Utilities::getCurrentDevice()));
        ZRSlotPluginLink::sendToPluginFolder(pluginPath, message);
    });
    // Both messages are queued to the same receiver, so the keyDown is handled before the keyUp. A
    // stop during the hold only shortens it: the keyUp is still posted, and the plugin is not left
    // with a pressed key.
    waitFor(hold);
    // The keyUp of a sent keyDown goes out also when the slot is gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [send, message, pluginPath]() mutable {
            if (!send->sent)
                return;
            message.insert(QStringLiteral("event"), QStringLiteral("keyUp"));
            message.insert(QStringLiteral("context"), send->context);
            message.insert(QStringLiteral("device"),
                           Utilities::getDeviceUUID(Utilities::getCurrentDevice()));
            ZRSlotPluginLink::sendToPluginFolder(pluginPath, message);
        },
        Qt::QueuedConnection);
    if (!last)
        waitFor(gap);
}
