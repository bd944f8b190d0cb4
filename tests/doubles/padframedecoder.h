#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One thing the host sent to a pad, as the pad understands it.
struct PadMessage
{
    enum class Kind {
        Command,        // a single command frame ("LIG", "CLE", "STP", ... or a lamp command)
        Header,         // a size header announcing data ("BAT", "LOG", "ICO", "DEV" or untagged)
        Data,           // the complete data a header announced, or a region image ("DRA")
        HeartbeatReply, // "HAN" without "CRT"
        Unknown,        // a report the pad does not understand
    };

    Kind kind = Kind::Unknown;
    // The command tag ("LIG", "BAT", "APPNEW", ...); "lamp" for a lamp command, the
    // header's tag for data, "HAN" for the heartbeat reply, empty when untagged.
    QString tag;
    // Named fields in frame order ("key", "size", "brightness", "page", ...).
    QList<QPair<QString, int>> fields;
    // Command, header, heartbeat and unknown: the frame; data: the payload
    // (for "DRA" without its 32-byte region header).
    QByteArray bytes;

    int field(const QString &name, int defaultValue = -1) const;
    // One line for people: the tag, what it means and its fields; for key images
    // the size, key and picture format.
    QString describe() const;
};

// Turns the stream of frames a host writes into PadMessages: command frames
// are decoded by their tag, and the data announced by a size header is
// gathered across the following frames. A complete command frame arriving in
// the middle of data (a direct command written between two chunks) is taken as
// that command, not as data.
class PadFrameDecoder
{
public:
    explicit PadFrameDecoder(int frameLength);

    int frameLength() const;
    void setFrameLength(int frameLength);

    // One frame (an output report without its report id). Returns the messages
    // it completes, in order.
    QList<PadMessage> feed(const QByteArray &frame);
    bool inTransfer() const;
    void reset();

    // Whether the frame is a command frame with a known tag ("CRT", two zero bytes, tag).
    static bool isCommandFrame(const QByteArray &frame);
    // Big-endian value of bytes [from, from + count).
    static int bigEndian(const QByteArray &frame, int from, int count);

private:
    PadMessage decodeFrame(const QByteArray &frame);
    // Adds a frame to the data being gathered; true when that completed it.
    bool appendData(const QByteArray &frame, PadMessage *complete);
    void startTransfer(const QString &tag, const QList<QPair<QString, int>> &fields, int size);

    int m_frameLength;
    // Data being gathered.
    bool m_inTransfer = false;
    QString m_transferTag;
    QList<QPair<QString, int>> m_transferFields;
    int m_transferSize = 0;
    QByteArray m_transferData;
};
