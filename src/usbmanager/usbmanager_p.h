#pragma once

// UsbManager's state: its locks, its threads' flags and its queues. Only the
// manager's own source files include this header.

#include "imagestruct.h"
#include "threadend.h"
#include "usbmanager.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class QTimer;
class TimerTool;
class UsbHotplugWatcher;

// The frame length and the output report length (the frame and its report id)
// of the open pad or the chosen model, always stored and read together.
struct UsbFrameLengths
{
    int frame = 0;
    int buffer = 0;
};

// Locks, in the order they may be nested (never the other way round):
//   device lock (open/close)  ->  queue lock  ->  wait lock
//   HID write lock            ->  (device access inside writeData only)
// The write thread holds the wait lock only while it tests its flags and
// waits, never while it sends.
class UsbManagerPrivate
{
public:
    static std::mutex s_queueLock;    // over both send queues
    static std::mutex s_hidWriteLock; // around every output report

    TimerTool *m_timerTool = nullptr;
    std::atomic<int> m_currentPage{1};
    std::mutex m_deviceLock;
    std::shared_ptr<UsbManager::DeviceSession> m_session; // the open pad; guarded by m_sessionGuard
    mutable std::mutex m_sessionGuard;
    bool m_frameFromEndpoint = false; // the open pad's frame length came from its endpoint
    std::atomic<bool> m_deviceFound{false};
    std::atomic<bool> m_isOpen{false};
    QPointer<QThread> m_readThread;
    ThreadEnd m_readThreadEnd;
    std::atomic<bool> m_readStopRequest{false};
    std::atomic<bool> m_readStarted{false};
    QPointer<QThread> m_writeThread;
    ThreadEnd m_writeThreadEnd;
    std::atomic<bool> m_writeStopRequest{false};
    std::atomic<bool> m_writeStarting{false};
    std::atomic<bool> m_writeStarted{false};
    std::atomic<bool> m_writerIdle{true};

    // The write thread's waits: one condition for new items and
    // acknowledgements. Every flag below is written under m_waitLock.
    std::mutex m_waitLock;
    std::condition_variable m_queueWaitCondition;
    bool m_newItemPending = false;
    bool m_cancelPending = false;
    bool m_stopPending = false;
    quint64 m_ackSequence = 0; // bumped by every acknowledgement

    ImageStruct m_currentItem; // the write thread's item; guarded by the queue lock
    QList<ImageStruct> m_sendQueue;
    QList<ImageStruct> m_settingsQueue;
    std::atomic<int> m_uploadTotal{0};
    QTimer *m_screenOffTimer = nullptr;
    std::atomic<bool> m_isSleeping{true};
    std::atomic<qint64> m_screenOffInterval{1800000};
    std::atomic<bool> m_uploadCancel{false};
    std::atomic<int> m_brightness{25};
    std::atomic<bool> m_logoUploading{false};
    QString m_currentModel; // guarded by m_modelGuard
    mutable std::mutex m_modelGuard;
    std::atomic<UsbFrameLengths> m_frameLengths{UsbFrameLengths{}};
    QString m_serialNumber;                             // guarded by m_modelGuard
    QString m_firmwareVersion{QStringLiteral("1.0.0")}; // guarded by m_firmwareGuard
    bool m_firmwareQueried = false; // a caller is asking the pad; guarded by m_firmwareGuard
    mutable std::mutex m_firmwareGuard;
    UsbHotplugWatcher *m_hotplugWatcher = nullptr; // child; created by startHotplugListenerThread
};
