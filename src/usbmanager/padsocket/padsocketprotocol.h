#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>

// The framing spoken on the pad simulator's socket (docs/pad-simulator.md):
// every message is a 4-byte big-endian length N, then N bytes: one byte of
// kind and N - 1 bytes of payload.
namespace PadSocketProtocol {

enum Kind : unsigned char {
    // Simulator to application.
    Plug = 0x01,                // JSON object describing the pad now attached
    Unplug = 0x02,              // the pad was pulled out
    Input = 0x03,               // one input report
    InputReportAnswer = 0x04,   // answer to GetInputReport: the buffer, report id first
    FeatureReportAnswer = 0x05, // answer to GetFeatureReport: the buffer, report id first
    // Application to simulator.
    Open = 0x11,             // the application opened the pad
    Close = 0x12,            // the application closed it
    Output = 0x13,           // one output report: report id, then the frame
    GetInputReport = 0x14,   // report id (1 byte), buffer length (2 bytes, big-endian)
    GetFeatureReport = 0x15, // the same for a feature report
    SendFeatureReport = 0x16 // the feature report, report id first
};

// Longest message accepted; anything longer ends the connection.
constexpr int MaxMessageLength = 1 << 20;
// Largest report length and endpoint size a plugged pad may have.
constexpr int MaxReportLength = 4096;

struct Message
{
    unsigned char kind = 0;
    QByteArray payload;
};

QByteArray encode(unsigned char kind, const QByteArray &payload = QByteArray());

// Splits a byte stream into messages.
class Reader
{
public:
    // Adds received bytes; false when the stream is broken (a length out of range).
    bool append(const QByteArray &bytes);
    // The next complete message, if any.
    bool next(Message *message);

private:
    QByteArray m_buffer;
    bool m_broken = false;
};

// The fields of a Plug message: all eight are required; the ids are whole
// numbers from 0 to 65535, the two lengths from 1 to 4096, the model a text
// that is not empty and the other three texts.
struct PadDescription
{
    QString model;
    int vendorId = 0;
    int productId = 0;
    int reportLength = 0;
    int endpointSize = 0;
    QString serialNumber;
    QString manufacturer;
    QString product;

    QJsonObject toJson() const;
    // False, with a warning naming the field, when a field is missing, of the
    // wrong type or out of range; description is then left as it was.
    [[nodiscard]] static bool fromJson(const QByteArray &json, PadDescription *description);
};

} // namespace PadSocketProtocol
