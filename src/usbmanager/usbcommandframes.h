#pragma once

#include "usbmanager/imagestruct.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Byte layout of every command frame the application sends to a pad.
//
// A frame is exactly one frame length long (the model's report length) and
// starts all zero. Command frames carry "CRT" in bytes 0-2, two zero bytes and
// the command tag from byte 5 on, followed by the command's fields at fixed
// positions. Size fields are big-endian and are filled only when the value's
// hexadecimal digits fit the field; otherwise the field stays zero and the
// builder reports that the value did not fit.
//
// These functions only build bytes; UsbManager decides when a frame is written
// or queued.
class UsbCommandFrames
{
public:
    UsbCommandFrames() = delete;

    // Prepends the upper-case hexadecimal digits of value (>= 0) to digits.
    // 0 has no digits and leaves the text unchanged.
    static void prependHexDigits(qint64 value, QString &digits);

    // The upper-case hexadecimal digits of value, no leading zeros ("" for 0).
    static QString hexDigits(qint64 value);

    // Fills the width-byte field at offset of frame with value, big-endian,
    // from the digit count of digits: d <= 2 fills the last byte, d <= 4 the
    // last two, and so on. Returns false and leaves the field zero when the
    // digits do not fit (more than 2 * width of them).
    static bool fillSizeField(QByteArray &frame, int offset, int width, const QString &digits,
                              qint64 value);

    // An all-zero frame of frameLength bytes with "CRT" and the tag at byte 5.
    static QByteArray commandFrame(int frameLength, const char *tag);

    // One output report: report id 0 followed by the frame.
    static QByteArray outputReport(const QByteArray &frame);

    // A send-queue item carrying one ready frame (key 0, other fields default).
    static ImageStruct queueItem(DataType kind, const QByteArray &frame);

    static QByteArray brightness(int frameLength, int percent);                 // "LIG"
    static QByteArray screenOff(int frameLength);                               // "HAN"
    static QByteArray wakeUpScreen(int frameLength);                            // "DIS"
    static QByteArray clearKey(int frameLength, unsigned char key);             // "CLE"
    static QByteArray clearAllKeys(int frameLength);                            // "CLE" 0xFF
    static QByteArray disconnect(int frameLength);                              // "CLE" "DC"
    static QByteArray refresh(int frameLength, const QString &model, int page); // "STP"
    static QByteArray modeChange(int frameLength, unsigned char mode);          // "MOD"
    static QByteArray direction(int frameLength, unsigned char first,
                                unsigned char second);       // "SET"
    static QByteArray firmwareVersionQuery(int frameLength); // "VER"
    static QByteArray firmwareUpdateOld(int frameLength);    // "UPD"
    static QByteArray firmwareUpdate(int frameLength);       // "APPNEW"
    static QByteArray uploadFinished(int frameLength);       // "ULEND"
    static QByteArray heartbeatReply(int frameLength);       // "HAN" without "CRT"

    // "CRT" followed by at most frameLength - 3 caller bytes.
    static QByteArray lampCommand(int frameLength, const QByteArray &bytes);
    static QByteArray lampCommand(int frameLength, const QList<unsigned char> &bytes);

    // Refresh page code of byte 9 of "STP" (0 on models without pages).
    static unsigned char refreshPageCode(const QString &model, int page);

    // Size headers. *fits (when given) tells whether every size field could
    // hold its value; a field that could not is left zero.
    static QByteArray keyImageSize(int frameLength, const QString &digits, int size,
                                   unsigned char key, bool *fits = nullptr); // "BAT"
    static QByteArray pictureSize(int frameLength, const QString &digits, qint64 size,
                                  unsigned char position, bool *fits = nullptr); // "LOG"
    struct RegionField
    {
        QString digits;
        int value = 0;
    };
    static QByteArray regionHeader(int frameLength, const QString &digits, int size,
                                   unsigned char key, const RegionField &width,
                                   const RegionField &height, const RegionField &x,
                                   const RegionField &y, bool *fits = nullptr); // "DRA"
    // kind 7, 8, 9: "ICO" (byte 8 = 0x0F with the flag, 0x05 without);
    // kind 10: "DEV"; any other kind: no tag.
    static QByteArray settingsPackHead(int frameLength, const QString &digits, int size,
                                       unsigned char page, unsigned char key, int kind, bool flag,
                                       bool *fits = nullptr);
};
