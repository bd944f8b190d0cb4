#pragma once

#include "padframedecoder.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// A pad for tests and for the pad simulator: one of the catalogue's models
// with its report length and endpoint size. It decodes every output report the
// host writes (PadFrameDecoder), records it with a timestamp, and answers as
// the script says: acknowledgements, firmware version, heartbeat requests, key
// and knob events, read errors and failing writes. Safe to use from any number
// of threads; reads block on a condition variable until a report is due or the
// time-out ends.
class FakePad
{
public:
    // How the pad acknowledges what the host sends ("ACK", 0, 0, "OK", rest 0).
    enum class Acknowledgement {
        // Only what every pad acknowledges: picture size headers and pictures
        // ("LOG"), region images ("DRA") and settings-pack parts ("ICO", "DEV",
        // untagged). Models that do not acknowledge key images behave so.
        None,
        // Everything: each command frame, each size header and each complete
        // transfer, at once (the acknowledging models).
        Immediate,
        // Like Immediate, each acknowledgement after the delay.
        Delayed,
        // Nothing at all, not even pictures.
        Never,
    };

    struct OutputReport
    {
        QByteArray bytes; // as written: report id, then the frame
        qint64 elapsedNs; // since the pad was made
    };

    // A model of the catalogue: its USB ids, report length, endpoint size (the
    // report length) and the acknowledgements and firmware answer it gives.
    explicit FakePad(const QString &model);
    FakePad(const QString &model, int vendorId, int productId, int reportLength);

    // Report length of a model (64, 512 or 1024; 0 for a text that is not a model).
    static int reportLengthOf(const QString &model);

    QString model() const;
    int vendorId() const;
    int productId() const;
    int reportLength() const;
    int endpointSize() const;
    void setEndpointSize(int size); // before the pad is plugged

    QString serialNumber() const;
    void setSerialNumber(const QString &serialNumber);
    QString manufacturer() const;
    QString product() const;
    void setStrings(const QString &manufacturer, const QString &product);
    // Answered to "VER" (as an input report from byte 0) and to a request for an
    // input report (from byte 1); empty answers nothing to "VER" and zeros to the request.
    QString firmwareVersion() const;
    void setFirmwareVersion(const QString &version);

    Acknowledgement acknowledgement() const;
    void setAcknowledgement(Acknowledgement mode, int delayMs = 0);

    // Pad to host: input reports, padded or cut to the report length.
    void sendInputReport(const QByteArray &report, int delayMs = 0);
    // Key and knob events: "ACK", 0, 0, "OK", 0, 0, count in byte 9, event in byte 10.
    void sendKeyEvent(int count, int event, int delayMs = 0);
    void pressKey(int key);   // event 1
    void releaseKey(int key); // event 0
    void sendHeartbeat();     // "HANLDER"
    void sendResendNotice();  // "error"
    void sendAcknowledgementReport();

    // Failures: the next reads give -1; writes give -1 for the next count (or all).
    void failNextReads(int count);
    void failNextWrites(int count);
    void setWritesFailing(bool failing);

    // What the host did.
    QList<OutputReport> outputReports() const;
    QList<PadMessage> messages() const;
    int writeAttempts() const;
    int pendingInputReports() const;
    int timesOpened() const;
    void clearRecords();
    // Blocks until a message matches (or one already did) or the time is up.
    bool waitForMessage(const std::function<bool(const PadMessage &)> &matches,
                        int timeoutMs) const;
    // Called for every decoded message, on the writing thread, outside the pad's lock.
    void setMessageListener(std::function<void(const PadMessage &)> listener);

    // Attached to a bus: reads and writes of an open device fail once it is not.
    bool isAttached() const;
    void setAttached(bool attached);

    // The device side, as the HID backend uses it (hidapi's results).
    void hostOpened();
    int hostWrite(const unsigned char *data, size_t length);
    int hostRead(unsigned char *data, size_t length, int timeoutMs);
    int hostGetInputReport(unsigned char *data, size_t length);
    int hostGetFeatureReport(unsigned char *data, size_t length);
    int hostSendFeatureReport(const unsigned char *data, size_t length);
    QString lastError() const;

private:
    struct PendingReport
    {
        QByteArray bytes;
        qint64 dueNs;
    };

    qint64 nowNs() const;
    QByteArray padded(const QByteArray &report) const;
    void queueReport(const QByteArray &report, int delayMs); // lock held
    void answer(const PadMessage &message);                  // lock held
    bool acknowledges(const PadMessage &message) const;      // lock held

    const QString m_model;
    const int m_vendorId;
    const int m_productId;
    const int m_reportLength;
    const qint64 m_startNs;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    int m_endpointSize;
    QString m_serialNumber;
    QString m_manufacturer;
    QString m_product;
    QString m_firmwareVersion;
    Acknowledgement m_acknowledgement = Acknowledgement::None;
    int m_acknowledgementDelayMs = 0;
    std::deque<PendingReport> m_input;
    int m_failingReads = 0;
    int m_failingWrites = 0;
    bool m_writesFailing = false;
    bool m_attached = false;
    int m_timesOpened = 0;
    int m_writeAttempts = 0;
    QString m_lastError;
    PadFrameDecoder m_decoder;
    QList<OutputReport> m_reports;
    QList<PadMessage> m_messages;
    std::function<void(const PadMessage &)> m_listener;
};
