#pragma once

#include <QtGlobal>

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <memory>

// One HID interface as the enumeration lists it (hid_enumerate).
struct HidDeviceInfo
{
    QByteArray path;
    unsigned short vendorId = 0;
    unsigned short productId = 0;
    QString serialNumber;
    unsigned short releaseNumber = 0;
    QString manufacturer;
    QString product;
    unsigned short usagePage = 0;
    unsigned short usage = 0;
    int interfaceNumber = -1;
};

// One open HID device. Results follow hidapi: the number of bytes moved, 0 for
// a read that timed out, -1 for a failure whose reason errorText() gives.
// Reading and writing may happen on different threads at the same time.
// Deleting the object closes the device (hid_close).
class HidDevice
{
public:
    HidDevice() = default;
    virtual ~HidDevice() = default;
    Q_DISABLE_COPY_MOVE(HidDevice)

    // hid_write: data[0] is the report id (0 for unnumbered reports).
    virtual int write(const unsigned char *data, size_t length) = 0;
    // hid_read_timeout: waits at most milliseconds (-1 waits without limit).
    virtual int readTimeout(unsigned char *data, size_t length, int milliseconds) = 0;
    // Whether wakeRead() ends a waiting read, so a reader may wait without limit.
    virtual bool wakesReads() const { return false; }
    // Makes the read waiting now, or else the next one, return 0 at once. Any thread.
    virtual void wakeRead() {}
    // hid_get_input_report / hid_get_feature_report: data[0] holds the report id.
    virtual int getInputReport(unsigned char *data, size_t length) = 0;
    virtual int getFeatureReport(unsigned char *data, size_t length) = 0;
    // hid_send_feature_report
    virtual int sendFeatureReport(const unsigned char *data, size_t length) = 0;
    // hid_get_report_descriptor
    virtual int getReportDescriptor(unsigned char *data, size_t length) = 0;

    // The device's strings (at most 255 characters, like a MAX_STR buffer).
    // The result is hidapi's: 0 on success, -1 on failure.
    virtual int getManufacturerString(QString *text) = 0;
    virtual int getProductString(QString *text) = 0;
    virtual int getSerialNumberString(QString *text) = 0;
    virtual int getIndexedString(int stringIndex, QString *text) = 0;

    // hid_error(handle): the reason of the last failure on this device.
    virtual QString errorText() = 0;
};

// Opening HID devices (hidapi's library-level calls).
class HidBackend
{
public:
    HidBackend() = default;
    virtual ~HidBackend() = default;
    Q_DISABLE_COPY_MOVE(HidBackend)

    virtual int init() = 0; // hid_init
    virtual int exit() = 0; // hid_exit

    // hid_open: the first device with the pair (and the serial number, when
    // not empty); null when none can be opened.
    virtual std::unique_ptr<HidDevice> open(unsigned short vendorId, unsigned short productId,
                                            const QString &serialNumber = QString()) = 0;
    // hid_open_path
    virtual std::unique_ptr<HidDevice> openPath(const QByteArray &path) = 0;
    // hid_enumerate: 0 as vendor or product id matches any.
    virtual QList<HidDeviceInfo> enumerate(unsigned short vendorId, unsigned short productId) = 0;

    // hid_error(NULL): the reason of the last failed open or enumeration.
    virtual QString errorText() = 0;

    // Why the last open or openPath that returned null failed, with the node
    // it tried (empty when none was found).
    struct OpenFailure
    {
        enum Reason { Unknown, NotFound, PermissionDenied };
        Reason reason = Unknown;
        QByteArray path;
    };
    virtual OpenFailure lastOpenFailure() { return {}; }
};
