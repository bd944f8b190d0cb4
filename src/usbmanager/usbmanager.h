#pragma once

#include "imagestruct.h"
#include "threadend.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QThread>
class QTimer;
class TimerTool;
class UsbHotplugWatcher;
struct HidDeviceInfo;

// The one process-wide link to a pad: model selection, the open HID device,
// the two send queues drained by the write thread, the read thread that turns
// input reports into key events, the screen-off timer and the hot-plug
// listener.
//
// Locks, in the order they may be nested (never the other way round):
//   device lock (open/close)  ->  queue lock  ->  wait lock
//   HID write lock            ->  (device access inside writeData only)
// The write thread holds the wait lock only while it tests its flags and
// waits, never while it sends.
class UsbManager : public QObject
{
    Q_OBJECT

public:
    static UsbManager *instance();
    static void release();

    explicit UsbManager(QObject *parent = nullptr);
    ~UsbManager() override;

    UsbManager(const UsbManager &) = delete;
    UsbManager &operator=(const UsbManager &) = delete;

    // ---- Model and transport (usbmanager.cpp) ----

    void setUsbDevice(const QString &model);
    QString getCurrentUsbDevice() const;
    bool isHidDeviceOpen() const;
    bool haveFindDevice() const;
    // The HID interfaces with this pair (hid_enumerate).
    QList<HidDeviceInfo> getHidDeviceInformation(int vendorId, int productId);
    // Writes one output report of getOutputBufferLength() bytes (byte 0 the
    // report id 0) under the process-wide HID write lock, up to 4 attempts.
    bool writeData(const unsigned char *buffer);
    bool isHidReadThreadStart() const;
    bool isHidWriteThreadStart() const;
    int getFrameLength() const;
    int getOutputBufferLength() const;

    // ---- Send queues (usbmanager_queues.cpp) ----

    void addSendData(const ImageStruct &item);
    void addSendData(const QList<ImageStruct> &items);
    void prependSendData(const ImageStruct &item);
    void addBackgroundImageData(const ImageStruct &item);
    void addBackgroundImageData(const QList<ImageStruct> &items);
    void addSecondaryScreenBackgroundImageData(const ImageStruct &item);
    void addSecondaryScreenBackgroundImageData(const QList<ImageStruct> &items);
    void cancelUpload();
    void clearAllData();
    void updateUploadLogoState(bool uploading, bool refresh);
    void wakeUpAllWriteThread();
    bool isLogoUploading() const;
    // Items waiting in the main send queue and the settings queue.
    int pendingItemCount() const;

    // ---- Read thread and firmware queries (usbreadthread.cpp) ----

    QString getHardwareFirmwareVersion();
    QString getFirmwareVersion() const;
    QString getSerialNumber() const;
    bool isOldK15Version();

    // ---- Opening and closing (usbmanager_device.cpp) ----

    bool openHidDevice(const QString &model);
    bool openHidDevice(int vendorId, int productId);
    void closeHidDevice();
    void startHidReadThread();
    void stopHidReadThread();
    void startHidWriteThread();
    void stopHidWriteThread();

    // ---- Hot-plug and USB enumeration (usbmanager_usb.cpp) ----

    void startHotplugListenerThread();
    void stopHotplugListenerThread();
    bool findDevice(int vendorId, int productId);
    bool findDevice(const QString &model);
    int getMaxPacketSize(int vendorId, int productId, const QString &model, unsigned char endpoint);
    void getUsbDeviceList();
    int getHidReportDescriptor();
    bool isSupportThisDevice(int vendorId, int productId) const;

    // ---- Command frames (usbmanager_frames.cpp) ----

    void addClearCommand(unsigned char key);
    void sendClearCommand(unsigned char key);
    void addClearAllCommand();
    void sendClearAllCommand();
    void sendDisconnectCommand();
    void addFinishCommand();
    ImageStruct getFinishCommand();
    void addModeChangedCommand(unsigned char mode);
    void sendChangeDirectionCommand(unsigned char first, unsigned char second);
    ImageStruct getUploadFinishedCommand();
    // Writes the "BAT" size header of a key image. A size too large for the
    // header's 2-byte field is refused with a log line and nothing is written;
    // the caller must then drop the image instead of sending its data.
    bool sendPicSizeCommand(QString &digits, int size, unsigned char key);
    void sendLogoSizeCommand(QString &digits, int size, unsigned char position);
    void sendSecondaryScreenPicInfo(QString &sizeDigits, int size, unsigned char key,
                                    QString &widthDigits, int width, QString &heightDigits,
                                    int height, QString &xDigits, int x, QString &yDigits, int y);
    void sendSettingsPackHead(QString &digits, int size, unsigned char page, unsigned char key,
                              DataType type, bool isJson);
    void getHexadecimalCount(int value, QString &digits);
    void insertK17Settings(QList<ImageStruct> &items);
    void wakeUpOneWriteThread();
    qint32 sendHidFeatureReport();
    qint32 getHidFeatureReport();
    qint32 getHidInputReport();
    // Writes one command frame (frame length bytes) as an output report.
    bool writeFrame(const QByteArray &frame);

    // ---- Screen-off and brightness (usbmanager_screen.cpp) ----

    void resetScreenOffTimer(long long interval);
    void stopScreenOffTimer();
    bool isDeviceSleeping() const;

signals:
    void sigPrintLog(const QString &logText);
    void sigHandleKeyEvents(int count, int keyEvent);
    void sigWriteThreadHasStarted();
    void sigSetUploadProgressMaxSize(int size);
    void sigUpdateUploadProgress(int progress);
    void sigUpdateLogoUploadProgress(int progress);
    void sigLogoUploaded();
    void sigLogoUploadError();
    void sigExceededLogoSizeLimit();
    void sigUsbDeviceStateChanged(int vid, int pid, const QString &serialNumber, bool isArrived);
    void sigSuccessfullyConnectedToHidDevice();
    void sigClosedHidDeviceConnection();
    void sigUpdateFirmwareVersionDisplay(const QString &version);
    void sigUpdateDeviceBrightnessDisplay(int deviceBrightness);
    void sigRefreshDisplay();
    // A picture, background or settings-pack upload was cancelled while it
    // was being sent; no success or error signal follows for it.
    void sigUploadCancelled();

public slots:
    // Command frames (usbmanager_frames.cpp) and screen (usbmanager_screen.cpp).
    void sendGetHardwareFirmwareVersion();
    void sendUpdateFirmwareCommandOld();
    void sendUpdateFirmwareCommand();
    void addHeartbeatPack();
    void sendHeartbeatPack();
    void addScreenOffPack();
    void sendScreenOffPack();
    void addWakeUpScreenPack();
    void sendWakeUpScreenPack();
    int getCurrentBrightness();
    void addAdjustBrightnessPack(int brightness, bool updateValue);
    void sendAdjustBrightnessPack(int brightness, bool updateValue);
    void increaseBrightness(unsigned int singleStep);
    void decreaseBrightness(unsigned int singleStep);
    void addLampControlCommand(const QString &commandFile);
    void addLampControlCommand(const QList<unsigned char> &commandArray);
    void sendLampControlCommand(const QString &commandFile);
    void sendLampControlCommand(const QList<unsigned char> &commandArray);

    void onCurrentPageChanged(int page);

private:
    struct DeviceSession;
    struct WriterState;
    enum class WaitResult { Acknowledged, TimedOut, Cancelled, Stopped };
    enum class Wake { NewItem, Acknowledgement, Cancel, Stop };
    enum class Step { Next, EndTurn, EndThread };

    // Thread bodies.
    void readDataFromHidDevice(const std::shared_ptr<DeviceSession> &session);
    void writeDataToHidDevice(const std::shared_ptr<DeviceSession> &session);

    // Read thread (usbreadthread.cpp).
    void handleInputReport(const unsigned char *report, int bufferLength);
    bool isDebouncedModel() const;
    // A "Corvalinth[K15]" new enough to answer the firmware version query.
    bool answersVersionQuery() const;
    bool isFirmwareVersionUnknown() const;

    // Write thread (usbwritethread.cpp).
    bool writerMustStop(const DeviceSession &session) const;
    bool isAcknowledgingPad() const;
    bool isRefreshAfterPictureModel() const;
    bool takeNextItem(ImageStruct *item, bool *fromSettingsQueue);
    void putBack(const ImageStruct &item, bool toSettingsQueue);
    void waitForItems(const DeviceSession &session);
    // The acknowledgement count to compare a later wait with; taken before the
    // last report of a part is written, so an older acknowledgement never
    // satisfies the wait.
    quint64 acknowledgementMark();
    WaitResult waitForAcknowledgement(const DeviceSession &session, int milliseconds, quint64 mark);
    // Sleeps, ending early when the writer is stopped; false when it was.
    bool pauseWriter(const DeviceSession &session, int milliseconds);
    void runWriterStartup(const DeviceSession &session);
    Step sendBytes(WriterState &state, const QByteArray &bytes, DataType type, quint64 *mark);
    Step serveSettingsItem(WriterState &state);
    Step serveSettingsPart(WriterState &state, const QByteArray &part, bool isJson);
    Step serveMainItem(WriterState &state);
    Step finishPicture(WriterState &state, WaitResult result);
    // Puts the item back for another try while tries are left (true); false,
    // with the count reset, when they are used up.
    bool retryLater(WriterState &state, bool toSettingsQueue);
    void scheduleRefreshAfterPicture();
    void reportCancelled(const ImageStruct &item);

    // Opening (usbmanager_device.cpp).
    bool openHidDeviceAs(const QString &model, int vendorId, int productId);
    bool isOpenAs(const QStringList &models, const QString &request);
    std::shared_ptr<DeviceSession> currentSession() const;

    // Queue helpers: append under the queue lock and wake the writer.
    bool acceptsItems(bool honourLogoUpload) const;
    void enqueue(const QList<ImageStruct> &items, bool atFront);
    void clearQueuesLocked();
    // Records what a waker signals under the wait lock and wakes the writer
    // (new items wake it only while it is idle or an upload was cancelled).
    void wakeWriter(Wake reason);

    // Log helpers: a qInfo / qWarning / qCritical line, optionally also sent
    // to the debug window.
    void logInfo(const QString &text);
    void logWarning(const QString &text, bool toDebugWindow);
    void logCritical(const QString &text, bool toDebugWindow);

    // Access to the open device for the frame builders; -1 when no pad is open.
    int hidSendFeatureReport(const unsigned char *data, size_t length);
    int hidGetFeatureReport(unsigned char *data, size_t length);
    int hidGetInputReport(unsigned char *data, size_t length);
    QString hidErrorText();

    static UsbManager *instancePointer;
    static std::mutex s_queueLock;    // over both send queues
    static std::mutex s_hidWriteLock; // around every output report

    TimerTool *m_timerTool = nullptr;
    std::atomic<int> m_currentPage{1};
    std::mutex m_deviceLock;
    std::shared_ptr<DeviceSession> m_session; // the open pad; guarded by m_sessionGuard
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
    std::atomic<int> m_frameLength{0};
    std::atomic<int> m_outputBufferLength{0};
    QString m_serialNumber;                             // guarded by m_modelGuard
    QString m_firmwareVersion{QStringLiteral("1.0.0")}; // guarded by m_firmwareGuard
    mutable std::mutex m_firmwareGuard;
    UsbHotplugWatcher *m_hotplugWatcher = nullptr; // child; created by startHotplugListenerThread
};
