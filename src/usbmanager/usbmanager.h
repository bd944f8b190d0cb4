#pragma once

#include "imagestruct.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class UsbManagerPrivate;
struct HidDeviceInfo;
struct libusb_device_descriptor;

// The one process-wide link to a pad: model selection, the open HID device,
// the two send queues drained by the write thread, the read thread that turns
// input reports into key events, the screen-off timer and the hot-plug
// listener. Its state, locks and thread flags live in UsbManagerPrivate
// (usbmanager_p.h).
class UsbManager : public QObject
{
    Q_OBJECT

public:
    static UsbManager *instance();
    static void release();
    // For a process that ends without its shut-down (an exit from inside
    // the event loop): tells the open pad to disconnect, which clears its
    // keys, and closes it, without emitting signals and without deleting
    // the link that other threads may still hold. Nothing without a link.
    static void releaseBeforeAbruptEnd();

    explicit UsbManager(QObject *parent = nullptr);
    ~UsbManager() override;

    UsbManager(const UsbManager &) = delete;
    UsbManager &operator=(const UsbManager &) = delete;

    // ---- Model and transport (usbmanager.cpp) ----

    void setUsbDevice(const QString &model);
    [[nodiscard]] QString getCurrentUsbDevice() const;
    [[nodiscard]] bool isHidDeviceOpen() const;
    [[nodiscard]] bool haveFindDevice() const;
    // The HID interfaces with this pair (hid_enumerate).
    [[nodiscard]] QList<HidDeviceInfo> getHidDeviceInformation(int vendorId, int productId);
    // Writes one output report of getOutputBufferLength() bytes (byte 0 the
    // report id 0) under the process-wide HID write lock, up to 4 attempts.
    [[nodiscard]] bool writeData(const unsigned char *buffer);
    [[nodiscard]] bool isHidReadThreadStart() const;
    // The serial of the pad's current opening; 0 while no pad is open. Key
    // events carry the serial of the opening they were read from.
    [[nodiscard]] quint64 connectionSerial() const;
    [[nodiscard]] bool isHidWriteThreadStart() const;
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
    [[nodiscard]] bool isLogoUploading() const;
    // Items waiting in the main send queue and the settings queue.
    int pendingItemCount() const;

    // ---- Read thread and firmware queries (usbmanager_readthread.cpp) ----

    [[nodiscard]] QString getHardwareFirmwareVersion();
    [[nodiscard]] QString getFirmwareVersion() const;
    [[nodiscard]] QString getSerialNumber() const;
    [[nodiscard]] bool isOldK15Version();

    // ---- Opening and closing (usbmanager_device.cpp) ----

    [[nodiscard]] bool openHidDevice(const QString &model);
    [[nodiscard]] bool openHidDevice(int vendorId, int productId);
    void closeHidDevice();
    void startHidReadThread();
    void stopHidReadThread();
    void startHidWriteThread();
    void stopHidWriteThread();

    // ---- Hot-plug and USB enumeration (usbmanager_usb.cpp) ----

    void startHotplugListenerThread();
    void stopHotplugListenerThread();
    [[nodiscard]] bool findDevice(int vendorId, int productId);
    [[nodiscard]] bool findDevice(const QString &model);
    int getMaxPacketSize(int vendorId, int productId, const QString &model, unsigned char endpoint);
    void getUsbDeviceList();
    int getHidReportDescriptor();
    [[nodiscard]] bool isSupportThisDevice(int vendorId, int productId) const;
    // The descriptor of the first attached device with the pair; all zero when
    // there is none or the bus cannot be read. Callers include <libusb.h>.
    [[nodiscard]] libusb_device_descriptor getDeviceDescriptor(int vendorId, int productId);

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
    [[nodiscard]] bool sendPicSizeCommand(QString &digits, int size, unsigned char key);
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
    [[nodiscard]] bool writeFrame(const QByteArray &frame);

    // ---- Screen-off and brightness (usbmanager_screen.cpp) ----

    void resetScreenOffTimer(long long interval);
    void stopScreenOffTimer();
    [[nodiscard]] bool isDeviceSleeping() const;

signals:
    void sigPrintLog(const QString &logText);
    void sigHandleKeyEvents(int count, int keyEvent);
    // The same event with the serial of the opening it was read from, so that
    // a receiver can drop events of a pad that was closed in the meantime.
    void sigKeyEventOfConnection(quint64 connection, int count, int keyEvent);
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
    friend class UsbManagerPrivate;
    struct DeviceSession;
    struct WriterState;
    enum class WaitResult { Acknowledged, TimedOut, Cancelled, Stopped };
    enum class Wake { NewItem, Acknowledgement, Cancel, Stop };
    enum class Step { Next, EndTurn, EndThread };

    // Thread bodies.
    void readDataFromHidDevice(const std::shared_ptr<DeviceSession> &session);
    void writeDataToHidDevice(const std::shared_ptr<DeviceSession> &session);

    // Read thread (usbmanager_readthread.cpp).
    void handleInputReport(const unsigned char *report, int bufferLength, quint64 connection);
    [[nodiscard]] bool isDebouncedModel() const;
    // A "Corvalinth[K15]" new enough to answer the firmware version query.
    [[nodiscard]] bool answersVersionQuery() const;
    [[nodiscard]] bool isFirmwareVersionUnknown() const;

    // Write thread (usbmanager_writethread.cpp).
    [[nodiscard]] bool writerMustStop(const DeviceSession &session) const;
    [[nodiscard]] bool isAcknowledgingPad() const;
    [[nodiscard]] bool isRefreshAfterPictureModel() const;
    [[nodiscard]] bool takeNextItem(ImageStruct *item, bool *fromSettingsQueue);
    void putBack(const ImageStruct &item, bool toSettingsQueue);
    void waitForItems(const DeviceSession &session);
    // The acknowledgement count to compare a later wait with; taken before the
    // last report of a part is written, so an older acknowledgement never
    // satisfies the wait.
    quint64 acknowledgementMark();
    WaitResult waitForAcknowledgement(const DeviceSession &session, int milliseconds, quint64 mark);
    // Sleeps, ending early when the writer is stopped; false when it was.
    [[nodiscard]] bool pauseWriter(const DeviceSession &session, int milliseconds);
    void runWriterStartup(const DeviceSession &session);
    Step sendBytes(WriterState &state, const QByteArray &bytes, DataType type, quint64 *mark);
    Step serveSettingsItem(WriterState &state);
    Step serveSettingsPart(WriterState &state, const QByteArray &part, bool isJson);
    Step serveMainItem(WriterState &state);
    Step finishPicture(WriterState &state, WaitResult result);
    // Puts the item back for another try while tries are left (true); false,
    // with the count reset, when they are used up.
    [[nodiscard]] bool retryLater(WriterState &state, bool toSettingsQueue);
    void scheduleRefreshAfterPicture();
    void reportCancelled(const ImageStruct &item);

    // Opening (usbmanager_device.cpp).
    [[nodiscard]] bool openHidDeviceAs(const QString &model, int vendorId, int productId);
    [[nodiscard]] bool isOpenAs(const QStringList &models, const QString &request);
    [[nodiscard]] std::shared_ptr<DeviceSession> currentSession() const;

    // Queue helpers: append under the queue lock and wake the writer.
    [[nodiscard]] bool acceptsItems(bool honourLogoUpload) const;
    void enqueue(const QList<ImageStruct> &items, bool atFront);
    void clearQueuesLocked();
    // Records what a waker signals under the wait lock and wakes the writer
    // (new items wake it only while it is idle or an upload was cancelled).
    void wakeWriter(Wake reason);

    // Starts the screen-off countdown anew with the current time, when that
    // time runs the timer (clamped to what QTimer takes).
    void restartScreenOffCountdown();

    // Log helpers: a qInfo / qWarning / qCritical line, optionally also sent
    // to the debug window.
    void logInfo(const QString &text);
    void logWarning(const QString &text, bool toDebugWindow);
    void logCritical(const QString &text, bool toDebugWindow);

    // writeData with the report length given: the length the report was built
    // for, whatever the model has become since.
    [[nodiscard]] bool writeReport(const unsigned char *report, int length);

    // Access to the open device for the frame builders; -1 when no pad is open.
    int hidSendFeatureReport(const unsigned char *data, size_t length);
    int hidGetFeatureReport(unsigned char *data, size_t length);
    int hidGetInputReport(unsigned char *data, size_t length);
    QString hidErrorText();

    static UsbManager *instancePointer;
    std::unique_ptr<UsbManagerPrivate> d;
};
