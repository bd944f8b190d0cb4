/*
 * Builds zero-filled frames and writes tags and fields at fixed offsets. The tagged builders start
 * from commandFrame() and add fields through putByte(), which drops what lies past the end, so a
 * frame keeps its length whatever is written. Size headers take a number twice, as hexadecimal
 * digits and as a value: fillSizeField() lets the digit count choose how many bytes to write and
 * takes their content from the value. Nothing is kept between calls; outputReport() and
 * queueItem() wrap a finished frame.
 */
#include "usbmanager/usbcommandframes.h"

#include <cstring>

namespace {

// Writes one byte when the position lies inside the frame; a frame shorter than
// a command's fields simply loses the fields beyond its end.
void putByte(QByteArray &frame, int position, unsigned char value)
{
    if (position >= 0 && position < frame.size())
        frame[position] = static_cast<char>(value);
}

// The text must end in a null byte, which is not written itself, so an empty text changes nothing.
void putText(QByteArray &frame, int position, const char *text)
{
    for (int i = 0; text[i] != '\0'; ++i)
        putByte(frame, position + i, static_cast<unsigned char>(text[i]));
}

void setFits(bool *fits, bool value)
{
    if (fits)
        *fits = value;
}

} // namespace

void UsbCommandFrames::prependHexDigits(qint64 value, QString &digits)
{
    static const char hex[] = "0123456789ABCDEF";
    if (value <= 0)
        return;
    QString prefix;
    // The remainder yields the lowest digit first, so each one is prepended: 418 gives 2, then A,
    // then 1, which reads 1A2.
    while (value > 0) {
        prefix.prepend(QLatin1Char(hex[value % 16]));
        value /= 16;
    }
    digits.prepend(prefix);
}

QString UsbCommandFrames::hexDigits(qint64 value)
{
    QString digits;
    prependHexDigits(value, digits);
    return digits;
}

// The digits must belong to the value: with fewer of them, the upper bytes of the value are left
// out and the result is still true.
bool UsbCommandFrames::fillSizeField(QByteArray &frame, int offset, int width,
                                     const QString &digits, qint64 value)
{
    const int digitCount = digits.size();
    if (digitCount > 2 * width)
        return false;
    // Two digits share a byte, rounded up; qMax still gives one byte when digits is empty, as it
    // is for 0.
    const int bytes = qMax(1, (digitCount + 1) / 2);
    const quint64 bits = static_cast<quint64>(value);
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bytes - 1 - i);
        // The value is right-aligned in its field: 418 with digits 1A2, offset 9 and width 3 takes
        // two bytes, 0x01 at 10 and 0xA2 at 11, and byte 9 stays zero.
        putByte(frame, offset + width - bytes + i,
                static_cast<unsigned char>((bits >> shift) & 0xFF));
    }
    return true;
}

QByteArray UsbCommandFrames::commandFrame(int frameLength, const char *tag)
{
    // A negative length gives an empty frame, into which putByte() writes nothing.
    QByteArray frame(qMax(frameLength, 0), '\0');
    putText(frame, 0, "CRT");
    // A three-letter tag fills bytes 5 to 7, so fields can start at byte 8.
    putText(frame, 5, tag);
    return frame;
}

QByteArray UsbCommandFrames::outputReport(const QByteArray &frame)
{
    QByteArray report(1, '\0');
    report.append(frame);
    return report;
}

ImageStruct UsbCommandFrames::queueItem(DataType kind, const QByteArray &frame)
{
    ImageStruct item;
    item.type = kind;
    item.key = 0;
    item.data = frame;
    return item;
}

QByteArray UsbCommandFrames::brightness(int frameLength, int percent)
{
    QByteArray frame = commandFrame(frameLength, "LIG");
    // Clamped before the cast, which would otherwise wrap: 300 becomes 100, not 44.
    putByte(frame, 10, static_cast<unsigned char>(qBound(0, percent, 100)));
    return frame;
}

QByteArray UsbCommandFrames::screenOff(int frameLength)
{
    return commandFrame(frameLength, "HAN");
}

QByteArray UsbCommandFrames::wakeUpScreen(int frameLength)
{
    return commandFrame(frameLength, "DIS");
}

QByteArray UsbCommandFrames::clearKey(int frameLength, unsigned char key)
{
    QByteArray frame = commandFrame(frameLength, "CLE");
    // Byte 10 stays zero here; disconnect() uses the same tag but puts text in bytes 10 and 11.
    putByte(frame, 11, key);
    return frame;
}

QByteArray UsbCommandFrames::clearAllKeys(int frameLength)
{
    return clearKey(frameLength, 0xFF);
}

QByteArray UsbCommandFrames::disconnect(int frameLength)
{
    QByteArray frame = commandFrame(frameLength, "CLE");
    putText(frame, 10, "DC");
    return frame;
}

unsigned char UsbCommandFrames::refreshPageCode(const QString &model, int page)
{
    if (model != QLatin1String("Corvalinth[J07]") && model != QLatin1String("W4") &&
        model != QLatin1String("Corvalinth[J05]"))
        return 0;
    if (page == 2)
        return 0x22;
    if (page == 3)
        return 0x23;
    // Page 1 and any other page that is not 2 or 3 end up here.
    return 0x21;
}

QByteArray UsbCommandFrames::refresh(int frameLength, const QString &model, int page)
{
    QByteArray frame = commandFrame(frameLength, "STP");
    putByte(frame, 9, refreshPageCode(model, page));
    return frame;
}

QByteArray UsbCommandFrames::modeChange(int frameLength, unsigned char mode)
{
    QByteArray frame = commandFrame(frameLength, "MOD");
    putByte(frame, 10, mode);
    return frame;
}

QByteArray UsbCommandFrames::direction(int frameLength, unsigned char first, unsigned char second)
{
    QByteArray frame = commandFrame(frameLength, "SET");
    putByte(frame, 10, first);
    putByte(frame, 11, second);
    return frame;
}

QByteArray UsbCommandFrames::firmwareVersionQuery(int frameLength)
{
    return commandFrame(frameLength, "VER");
}

QByteArray UsbCommandFrames::firmwareUpdateOld(int frameLength)
{
    return commandFrame(frameLength, "UPD");
}

QByteArray UsbCommandFrames::firmwareUpdate(int frameLength)
{
    return commandFrame(frameLength, "APPNEW");
}

QByteArray UsbCommandFrames::uploadFinished(int frameLength)
{
    return commandFrame(frameLength, "ULEND");
}

QByteArray UsbCommandFrames::heartbeatReply(int frameLength)
{
    QByteArray frame(qMax(frameLength, 0), '\0');
    // The letters stand at byte 0, while screenOff() has the same ones at byte 5, behind CRT.
    putText(frame, 0, "HAN");
    return frame;
}

QByteArray UsbCommandFrames::lampCommand(int frameLength, const QByteArray &bytes)
{
    QByteArray frame(qMax(frameLength, 0), '\0');
    putText(frame, 0, "CRT");
    // The caller's bytes start right after CRT, with no gap or tag: a 64-byte frame takes 61 of
    // them and drops the rest. For a frame shorter than 3 bytes the count is 0, so memcpy never
    // gets a negative one.
    const int count = qMin<qsizetype>(bytes.size(), qMax(frame.size() - 3, 0));
    if (count > 0)
        std::memcpy(frame.data() + 3, bytes.constData(), count);
    return frame;
}

QByteArray UsbCommandFrames::lampCommand(int frameLength, const QList<unsigned char> &bytes)
{
    const int count = qMin<qsizetype>(bytes.size(), qMax(frameLength - 3, 0));
    QByteArray caller(count, '\0');
    for (int i = 0; i < count; ++i)
        caller[i] = static_cast<char>(bytes.at(i));
    return lampCommand(frameLength, caller);
}

QByteArray UsbCommandFrames::keyImageSize(int frameLength, const QString &digits, int size,
                                          unsigned char key, bool *fits)
{
    QByteArray frame = commandFrame(frameLength, "BAT");
    // Two bytes hold up to four digits, 65535 at most. When the size does not fit, the frame is
    // still returned with bytes 10 and 11 zero, so the caller has to look at fits before using it.
    setFits(fits, fillSizeField(frame, 10, 2, digits, size));
    putByte(frame, 12, key);
    return frame;
}

QByteArray UsbCommandFrames::pictureSize(int frameLength, const QString &digits, qint64 size,
                                         unsigned char position, bool *fits)
{
    QByteArray frame = commandFrame(frameLength, "LOG");
    setFits(fits, fillSizeField(frame, 8, 4, digits, size));
    putByte(frame, 12, position);
    return frame;
}

QByteArray UsbCommandFrames::regionHeader(int frameLength, const QString &digits, int size,
                                          unsigned char key, const RegionField &width,
                                          const RegionField &height, const RegionField &x,
                                          const RegionField &y, bool *fits)
{
    QByteArray frame = commandFrame(frameLength, "DRA");
    bool allFit = fillSizeField(frame, 9, 3, digits, size);
    putByte(frame, 12, key);
    // The call stands before allFit so that it runs even after an earlier field failed; the other
    // way round, && would skip it and leave the remaining fields zero.
    allFit = fillSizeField(frame, 13, 2, width.digits, width.value) && allFit;
    allFit = fillSizeField(frame, 15, 2, height.digits, height.value) && allFit;
    allFit = fillSizeField(frame, 17, 2, x.digits, x.value) && allFit;
    allFit = fillSizeField(frame, 19, 2, y.digits, y.value) && allFit;
    setFits(fits, allFit);
    return frame;
}

QByteArray UsbCommandFrames::settingsPackHead(int frameLength, const QString &digits, int size,
                                              unsigned char page, unsigned char key, int kind,
                                              bool flag, bool *fits)
{
    QByteArray frame;
    if (kind == 7 || kind == 8 || kind == 9) {
        frame = commandFrame(frameLength, "ICO");
        putByte(frame, 8, flag ? 0x0F : 0x05);
    } else if (kind == 10) {
        frame = commandFrame(frameLength, "DEV");
    } else {
        // The empty tag leaves bytes 5 to 7 zero; size, page and key are still filled in below.
        frame = commandFrame(frameLength, "");
    }
    setFits(fits, fillSizeField(frame, 9, 2, digits, size));
    putByte(frame, 11, page);
    putByte(frame, 12, key);
    return frame;
}
