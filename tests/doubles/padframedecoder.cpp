/*
 * Turns the raw frames sent to a pad back into messages a test can check or print. feed() takes
 * the frames in the order they were sent: decodeFrame() reads one frame by itself, and a header
 * that announces a size opens a transfer, whose data frames appendData() gathers until that many
 * bytes are there. The transfer members hold this state between calls, so one decoder serves one
 * stream of frames. describe() writes a finished message as a line of text.
 */
#include "padframedecoder.h"

#include <QBuffer>
#include <QImageReader>

namespace {

const char *const kCommandTags[] = {"APPNEW", "ULEND", "LIG", "HAN", "DIS", "CLE", "STP", "MOD",
                                    "SET",    "VER",   "UPD", "BAT", "LOG", "DRA", "ICO", "DEV"};

// Region images carry a header of this size in front of their picture.
constexpr int RegionHeaderLength = 32;

QString tagOf(const QByteArray &frame)
{
    // The shortest tags have three letters and fill bytes 5 to 7, hence at least 8 bytes.
    if (frame.size() < 8 || !frame.startsWith("CRT") || frame.at(3) != 0 || frame.at(4) != 0)
        return QString();
    for (const char *tag : kCommandTags) {
        const QByteArray t(tag);
        // The first match wins, which works in this order because no tag is the start of another.
        if (frame.mid(5, t.size()) == t)
            return QString::fromLatin1(t);
    }
    return QString();
}

int byteAt(const QByteArray &frame, int index)
{
    // Bytes past the end read as 0, so short frames need no checks in the callers. The unsigned
    // cast keeps 0xFF at 255 instead of -1, which the test for "clear all keys" needs.
    return index < frame.size() ? static_cast<unsigned char>(frame.at(index)) : 0;
}

QString describeFields(const QList<QPair<QString, int>> &fields)
{
    QStringList parts;
    for (const auto &field : fields)
        parts << QStringLiteral("%1 %2").arg(field.first).arg(field.second);
    return parts.join(QStringLiteral(", "));
}

// Gives, for example, "JPEG 100x100", or an empty string when the bytes are no picture Qt can
// read.
QString pictureFormat(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (reader.format().isEmpty() || !size.isValid())
        return QString();
    return QStringLiteral("%1 %2x%3")
        .arg(QString::fromLatin1(reader.format().toUpper()))
        .arg(size.width())
        .arg(size.height());
}

QString meaningOf(const PadMessage &message)
{
    const QString &tag = message.tag;
    if (tag == QLatin1String("LIG"))
        return QStringLiteral("brightness");
    // The same three letters have two meanings: a frame that starts with HAN is a reply, while HAN
    // behind the CRT prefix is a command. decodeFrame() tells them apart by kind.
    if (tag == QLatin1String("HAN"))
        return message.kind == PadMessage::Kind::HeartbeatReply ? QStringLiteral("heartbeat reply")
                                                                : QStringLiteral("screen off");
    if (tag == QLatin1String("DIS"))
        return QStringLiteral("wake the screen");
    if (tag == QLatin1String("CLE")) {
        if (message.field(QStringLiteral("disconnect"), 0))
            return QStringLiteral("disconnect");
        if (message.field(QStringLiteral("key")) == 0xFF)
            return QStringLiteral("clear all keys");
        return QStringLiteral("clear key");
    }
    if (tag == QLatin1String("STP"))
        return QStringLiteral("refresh the display");
    if (tag == QLatin1String("MOD"))
        return QStringLiteral("display mode");
    if (tag == QLatin1String("SET"))
        return QStringLiteral("display direction");
    if (tag == QLatin1String("VER"))
        return QStringLiteral("firmware version query");
    if (tag == QLatin1String("UPD") || tag == QLatin1String("APPNEW"))
        return QStringLiteral("firmware update");
    if (tag == QLatin1String("ULEND"))
        return QStringLiteral("upload finished");
    if (tag == QLatin1String("lamp"))
        return QStringLiteral("lamp command");
    // Tests for Header rather than for Data, so an abandoned transfer, whose kind is Unknown, is
    // still named after its content.
    if (tag == QLatin1String("BAT"))
        return message.kind != PadMessage::Kind::Header ? QStringLiteral("key image")
                                                        : QStringLiteral("key image size");
    if (tag == QLatin1String("LOG"))
        return message.kind != PadMessage::Kind::Header ? QStringLiteral("picture")
                                                        : QStringLiteral("picture size");
    if (tag == QLatin1String("DRA"))
        return QStringLiteral("region image");
    if (tag == QLatin1String("ICO"))
        return message.kind != PadMessage::Kind::Header ? QStringLiteral("settings item data")
                                                        : QStringLiteral("settings item size");
    if (tag == QLatin1String("DEV"))
        return message.kind != PadMessage::Kind::Header
                   ? QStringLiteral("settings device data")
                   : QStringLiteral("settings device data size");
    // Only untagged messages get this far: a header without a tag, and the data gathered after it.
    if (message.kind == PadMessage::Kind::Header)
        return QStringLiteral("settings data size");
    if (message.kind == PadMessage::Kind::Data)
        return QStringLiteral("settings data");
    return QString();
}

} // namespace

int PadMessage::field(const QString &name, int defaultValue) const
{
    // The first field of that name wins.
    for (const auto &f : fields) {
        if (f.first == name)
            return f.second;
    }
    return defaultValue;
}

QString PadMessage::describe() const
{
    // A tag on an Unknown message marks a transfer that feed() gave up. A BAT transfer of 1500
    // bytes for key 3 that stopped after 1024 reads "BAT (incomplete key image): key 3, size 1500,
    // missing 476".
    if (kind == Kind::Unknown && !tag.isEmpty())
        return QStringLiteral("%1 (incomplete %2): %3")
            .arg(tag, meaningOf(*this), describeFields(fields));
    if (kind == Kind::Unknown) {
        // Only the first 16 bytes are shown, with dots when there are more.
        const QByteArray head = bytes.left(16);
        return QStringLiteral("unknown report: %1%2")
            .arg(QString::fromLatin1(head.toHex(' ')),
                 bytes.size() > 16 ? QStringLiteral(" ...") : QString());
    }
    // An untagged header shows "-" in place of its tag.
    QString line =
        QStringLiteral("%1 (%2)").arg(tag.isEmpty() ? QStringLiteral("-") : tag, meaningOf(*this));
    const QString described = describeFields(fields);
    if (!described.isEmpty())
        line += QStringLiteral(": ") + described;
    if (kind == Kind::Data) {
        line += QStringLiteral("; %1 bytes").arg(bytes.size());
        const QString format = pictureFormat(bytes);
        if (!format.isEmpty())
            line += QStringLiteral(", ") + format;
    }
    // Lamp frames have no decoded fields, so up to 16 raw bytes after the CRT prefix are shown
    // instead.
    if (tag == QLatin1String("lamp"))
        line += QStringLiteral(": ") + QString::fromLatin1(bytes.mid(3, 16).toHex(' '));
    return line;
}

PadFrameDecoder::PadFrameDecoder(int frameLength) : m_frameLength(frameLength) {}

int PadFrameDecoder::frameLength() const
{
    return m_frameLength;
}

void PadFrameDecoder::setFrameLength(int frameLength)
{
    // Counts from the next data frame on; what a running transfer has gathered is kept.
    m_frameLength = frameLength;
}

bool PadFrameDecoder::inTransfer() const
{
    return m_inTransfer;
}

// Forgets a running transfer without reporting it; feed() builds its "missing" message before
// calling this.
void PadFrameDecoder::reset()
{
    m_inTransfer = false;
    m_transferTag.clear();
    m_transferFields.clear();
    m_transferSize = 0;
    m_transferData.clear();
}

bool PadFrameDecoder::isCommandFrame(const QByteArray &frame)
{
    return !tagOf(frame).isEmpty();
}

// Reads count bytes, highest first: 0x05 0xDC gives 5 * 256 + 220 = 1500. Four bytes with the top
// bit set come out negative, and startTransfer() then gathers nothing.
int PadFrameDecoder::bigEndian(const QByteArray &frame, int from, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | quint32(byteAt(frame, from + i));
    return int(value);
}

void PadFrameDecoder::startTransfer(const QString &tag, const QList<QPair<QString, int>> &fields,
                                    int size)
{
    if (size <= 0)
        return; // a size that did not fit its field is sent as 0: nothing to gather
    m_inTransfer = true;
    m_transferTag = tag;
    m_transferFields = fields;
    m_transferSize = size;
    m_transferData.clear();
    m_transferData.reserve(size);
}

// Adds one frame to the running transfer. Returns true, with *complete filled in, only when this
// frame brought the last announced byte.
bool PadFrameDecoder::appendData(const QByteArray &frame, PadMessage *complete)
{
    // The last frame may be padded, so no more is taken than is still missing. With a frame length
    // of 1024 and a size of 1500, the first frame gives 1024 bytes and the second 476; the rest of
    // it is dropped.
    const int take =
        qMin(qMin(int(frame.size()), m_frameLength), m_transferSize - int(m_transferData.size()));
    m_transferData.append(frame.constData(), take);
    if (m_transferData.size() < m_transferSize)
        return false;
    complete->kind = PadMessage::Kind::Data;
    complete->tag = m_transferTag;
    complete->fields = m_transferFields;
    // The size of a region image counts its header too: of 1032 gathered bytes, 1000 are the
    // picture.
    complete->bytes = m_transferTag == QLatin1String("DRA") ? m_transferData.mid(RegionHeaderLength)
                                                            : m_transferData;
    // Only after the copies above, since this clears the tag, fields and data they are taken from.
    reset();
    return true;
}

// Returns the messages this frame completes: none for a data frame in mid-transfer, and up to
// three when a DRA header replaces an unfinished transfer and already holds all of its own data.
QList<PadMessage> PadFrameDecoder::feed(const QByteArray &frame)
{
    QList<PadMessage> done;
    PadMessage complete;
    // During a transfer, a frame without a known tag is data, even one that decodeFrame() would
    // call a lamp command, an untagged header or a heartbeat reply.
    if (m_inTransfer && !isCommandFrame(frame)) {
        if (appendData(frame, &complete))
            done << complete;
        return done;
    }

    const PadMessage message = decodeFrame(frame);
    if (m_inTransfer && message.kind != PadMessage::Kind::Header) {
        // A direct command between two chunks: the transfer goes on after it.
        done << message;
        return done;
    }
    if (m_inTransfer) {
        // A new header: the data announced before never came whole.
        PadMessage abandoned;
        abandoned.kind = PadMessage::Kind::Unknown;
        abandoned.tag = m_transferTag;
        abandoned.fields = m_transferFields;
        // The announced size stays among the fields, so size less missing is what did arrive.
        abandoned.fields.append(
            {QStringLiteral("missing"), m_transferSize - int(m_transferData.size())});
        abandoned.bytes = m_transferData;
        done << abandoned;
        reset();
    }

    // The header is reported at once as a message of its own; its data follows as a second message
    // with the same tag and fields.
    done << message;
    if (message.kind != PadMessage::Kind::Header)
        return done;
    startTransfer(message.tag, message.fields, message.field(QStringLiteral("size"), 0));
    // The region header is the start of its own data.
    if (m_inTransfer && message.tag == QLatin1String("DRA") && appendData(frame, &complete))
        done << complete;
    return done;
}

PadMessage PadFrameDecoder::decodeFrame(const QByteArray &frame)
{
    PadMessage message;
    // Each message first keeps its whole frame, headers included; appendData() sets the bytes of a
    // Data message to the gathered content instead.
    message.bytes = frame;
    auto add = [&message](const char *name, int value) {
        message.fields.append({QString::fromLatin1(name), value});
    };

    if (frame.startsWith("HAN")) {
        message.kind = PadMessage::Kind::HeartbeatReply;
        message.tag = QStringLiteral("HAN");
        return message;
    }
    if (!frame.startsWith("CRT")) {
        message.kind = PadMessage::Kind::Unknown;
        return message;
    }

    const QString tag = tagOf(frame);
    message.tag = tag;
    // The default for a CRT frame. Tags without a branch below, such as VER or DIS, stay commands
    // without fields.
    message.kind = PadMessage::Kind::Command;
    if (tag == QLatin1String("LIG")) {
        add("brightness", byteAt(frame, 10));
    } else if (tag == QLatin1String("CLE")) {
        // Tested before the key is read: 'C' in byte 11 would otherwise pass for key 67.
        if (byteAt(frame, 10) == 'D' && byteAt(frame, 11) == 'C')
            add("disconnect", 1);
        else
            add("key", byteAt(frame, 11));
    } else if (tag == QLatin1String("STP")) {
        add("page code", byteAt(frame, 9));
    } else if (tag == QLatin1String("MOD")) {
        add("mode", byteAt(frame, 10));
    } else if (tag == QLatin1String("SET")) {
        add("first", byteAt(frame, 10));
        add("second", byteAt(frame, 11));
    } else if (tag == QLatin1String("BAT")) {
        message.kind = PadMessage::Kind::Header;
        add("key", byteAt(frame, 12));
        // The width of the size differs by tag, 2 bytes here, 4 for LOG and 3 for DRA, but in
        // these three it ends at byte 11, just before the key or position.
        add("size", bigEndian(frame, 10, 2));
    } else if (tag == QLatin1String("LOG")) {
        message.kind = PadMessage::Kind::Header;
        add("position", byteAt(frame, 12));
        add("size", bigEndian(frame, 8, 4));
    } else if (tag == QLatin1String("DRA")) {
        message.kind = PadMessage::Kind::Header;
        add("key", byteAt(frame, 12));
        add("size", bigEndian(frame, 9, 3));
        add("width", bigEndian(frame, 13, 2));
        add("height", bigEndian(frame, 15, 2));
        add("x", bigEndian(frame, 17, 2));
        add("y", bigEndian(frame, 19, 2));
    } else if (tag == QLatin1String("ICO") || tag == QLatin1String("DEV")) {
        message.kind = PadMessage::Kind::Header;
        if (tag == QLatin1String("ICO"))
            add("json", byteAt(frame, 8) == 0x0F ? 1 : 0);
        add("page", byteAt(frame, 11));
        add("key", byteAt(frame, 12));
        // Here the size sits one byte earlier than in BAT, in bytes 9 and 10, because byte 11
        // holds the page.
        add("size", bigEndian(frame, 9, 2));
    } else if (tag.isEmpty()) {
        // A header without a tag has zeros in bytes 3 to 8 and a size above 0 in bytes 9 and 10.
        // It must reach byte 12, where the key is.
        const bool untaggedHeader = frame.size() > 12 && byteAt(frame, 3) == 0 &&
                                    byteAt(frame, 4) == 0 && bigEndian(frame, 5, 4) == 0 &&
                                    bigEndian(frame, 9, 2) > 0;
        if (untaggedHeader) {
            message.kind = PadMessage::Kind::Header;
            add("page", byteAt(frame, 11));
            add("key", byteAt(frame, 12));
            add("size", bigEndian(frame, 9, 2));
        } else {
            // Any other CRT frame lands here, also one that is too short or has a tag not in
            // kCommandTags.
            message.tag = QStringLiteral("lamp");
        }
    }
    return message;
}
