#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class ZRActionCanvasLabel;

// Everything one multi-action run needs, taken on the GUI thread before it
// starts, so that the worker touches neither the slot nor the plugin host.
struct ZRMultiActionPlan
{
    QJsonArray items; // the run's own copy of the Actions array
    int column = -1;  // position of the slot
    int row = -1;
    QString ownerActionID;                 // ActionID of the slot's multi-action when the run began
    QHash<QString, QString> pluginPaths;   // item UUID -> folder of its plugin
    QHash<QString, int> userDesiredStates; // item UUID -> "userDesiredState"
    QHash<QString, QString> passwords;     // item ActionID -> password text
};

// One run of a multi-action: its body runs on a worker thread of its own and
// carries the items out one after another with their hold and gap waits.
// What must happen on the GUI thread (messages to plugins, clipboard pastes,
// signals of the slot, storing a new item ActionID) is posted there and
// reaches the slot only while it still exists.
//
// Each run has its own cancellation: a stop ends every wait of this run at
// once, also a negative (endless) or very long one, and no later run can
// revive it. Runs of one slot are serialised by the slot's run lock.
//
// A clipboard paste is the one GUI-thread step the worker waits for (the
// next item must not type before the pasted text arrived); that wait ends
// at a stop like every other. Made with std::make_shared only.
class ZRMultiActionRun : public std::enable_shared_from_this<ZRMultiActionRun>
{
public:
    ZRMultiActionRun(ZRActionCanvasLabel *slot, ZRMultiActionPlan plan,
                     std::shared_ptr<QMutex> slotRunLock);
    Q_DISABLE_COPY_MOVE(ZRMultiActionRun)

    // The worker body.
    void run();
    // Any thread: ends the run's waits; the item being carried out finishes
    // (a plugin item still sends its keyUp) and nothing further starts.
    void stop();
    bool isStopped() const { return m_stopped.load(); }
    bool isFinished() const { return m_finished.load(); }
    // Neither stopped nor finished.
    bool isActive() const { return !isStopped() && !isFinished(); }

private:
    // Waits ms milliseconds, until a stop when negative; returns at once when
    // stopped (also when the stop came before).
    void waitFor(int ms);
    void runItem(int index, const QJsonObject &item, int hold, int gap, bool last);
    void runPluginItem(int index, const QJsonObject &item, const QString &uuid, int hold, int gap,
                       bool last);
    void runTextItem(const QJsonObject &item, const QString &uuid);
    // Runs work on the GUI thread with the slot, when the slot still exists.
    template<typename Work>
    void postToSlot(Work work);
    // The same, then waits until the work has run (or the slot is gone, or
    // the run is stopped).
    template<typename Work>
    void runOnSlotAndWait(Work work);

    QPointer<ZRActionCanvasLabel> m_slot;
    ZRMultiActionPlan m_plan;
    std::shared_ptr<QMutex> m_slotRunLock;
    QMutex m_waitLock;
    QWaitCondition m_wake;
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_finished{false};
};
