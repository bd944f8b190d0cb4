// Device UUIDs and random values. Everything random here serves as an
// identifier or a token, so it comes from the system's cryptographic generator.

#include "utilities.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace {

// Each letter stands here once, while the digits 0 to 5 stand three times and 6 to 9 twice, 26
// digits in 78 characters. A draw is uniform over positions, so a digit comes up one time in
// three; in the two single-case alphabets below it is one in two.
const char kMixedAlphabet[] =
    "ABCDabcd0123EFGHefgh4567IJKLijkl8901MNOPmnop2345QRSTqrst6789UVWXuvwx0123YZyz45";
const char kUpperAlphabet[] = "ABCD0123EFGH4567IJKL8901MNOP2345QRST6789UVWX0123YZ45";
const char kLowerAlphabet[] = "abcd0123efgh4567ijkl8901mnop2345qrst6789uvwx0123yz45";
const char kDigits[] = "0123456789";

const unsigned int kDeviceUUIDLength = 32;

// One device UUID per catalogue model, made in this order for every run.
struct DeviceUUID
{
    const char *model;
    QString uuid;
};

// The uuid fields stay empty until initDeviceUUID fills them, so that call has to come before any
// lookup.
DeviceUUID g_deviceUUIDs[] = {
    {"Corvalinth[K15]", {}},
    {"DV-B7701", {}},
    {"Corvalinth[K15V2]", {}},
    {"QuillRevaOne", {}},
    {"Q3", {}},
    {"ZM42", {}},
    {"Corvalinth[K15S]", {}},
    {"DV-B7703A", {}},
    {"VXK310", {}},
    {"VXK310E", {}},
    {"VXK310R", {}},
    {"TR270", {}},
    {"BENO", {}},
    {"Corvalinth[K17]", {}},
    {"Corvalinth[K18]", {}},
    {"Corvalinth[K15M]", {}},
    {"Corvalinth[K19]", {}},
    {"VXK620", {}},
    {"Corvalinth[K19A]", {}},
    {"Corvalinth[J05]", {}},
    {"Corvalinth[J07]", {}},
    {"W4", {}},
};

// The match is exact, case and brackets included. An empty result means either an unlisted model
// or a table not yet filled.
QString uuidOf(const QString &model)
{
    for (const DeviceUUID &entry : g_deviceUUIDs) {
        if (model == QLatin1String(entry.model))
            return entry.uuid;
    }
    return QString();
}

} // namespace

// With both flags false the result is digits only, which getsARandomServerPort relies on. A length
// of 0 gives an empty string.
QString Utilities::getRandomString(unsigned int length, bool upper, bool lower)
{
    const char *alphabet = kDigits;
    if (upper && lower)
        alphabet = kMixedAlphabet;
    else if (upper)
        alphabet = kUpperAlphabet;
    else if (lower)
        alphabet = kLowerAlphabet;
    // qstrlen leaves out the closing NUL and bounded() stays below size, so the NUL is never
    // picked.
    const quint32 size = quint32(qstrlen(alphabet));

    QRandomGenerator *generator = QRandomGenerator::system();
    QString result;
    result.reserve(int(length));
    for (unsigned int i = 0; i < length; ++i)
        result.append(QLatin1Char(alphabet[generator->bounded(size)]));
    return result;
}

// Both bounds are inclusive. When minLength exceeds maxLength, the length is simply maxLength.
QString Utilities::getRandomString(unsigned int minLength, unsigned int maxLength, bool upper,
                                   bool lower)
{
    unsigned int length = maxLength;
    if (minLength <= maxLength) {
        // Widened to 64 bits because the full range, 0 to the largest unsigned int, would wrap to
        // a span of 0. For 4 and 5 the span is 2, bounded() gives 0 or 1, and the length is 4 or
        // 5.
        const quint64 span = quint64(maxLength) - minLength + 1;
        length = minLength + unsigned(QRandomGenerator::system()->bounded(quint64(0), span));
    }
    return getRandomString(length, upper, lower);
}

// Draws until the number lies in 1024 to 65535; whether the port is free is not checked here.
quint16 Utilities::getsARandomServerPort()
{
    quint16 port = 0;
    while (port < 1024) {
        bool ok = false;
        // Four or five digits, leading zeros allowed: "08080" gives 8080, "0080" gives 80 and is
        // drawn again, and "70000" overflows quint16, so ok is false and the loop goes on.
        port = getRandomString(4, 5, false, false).toUShort(&ok, 10);
        if (!ok)
            port = 0;
    }
    return port;
}

// Calling this again replaces every UUID, so strings fetched earlier no longer match the table.
void Utilities::initDeviceUUID()
{
    QStringList made;
    for (DeviceUUID &entry : g_deviceUUIDs) {
        QString uuid;
        // Redrawn until it differs from those made before it in this call, so no two models share
        // one.
        do {
            uuid = getRandomString(kDeviceUUIDLength, true, false);
        } while (made.contains(uuid));
        made.append(uuid);
        entry.uuid = uuid;
    }
}

// An empty model stands for the current device in the settings file; a model not in the table
// gives an empty string.
QString Utilities::getDeviceUUID(QString model)
{
    if (model.isEmpty())
        model = getCurrentDevice();
    return uuidOf(model);
}

// This getter and those below pass a fixed model name that must be spelled as in g_deviceUUIDs; a
// mismatch still compiles and returns an empty string.
QString Utilities::getDeviceUUIDK15()
{
    return uuidOf(QStringLiteral("Corvalinth[K15]"));
}
QString Utilities::getDeviceUUIDDVB7701()
{
    return uuidOf(QStringLiteral("DV-B7701"));
}
QString Utilities::getDeviceUUIDK15V2()
{
    return uuidOf(QStringLiteral("Corvalinth[K15V2]"));
}
QString Utilities::getDeviceUUIDQuillRevaOne()
{
    return uuidOf(QStringLiteral("QuillRevaOne"));
}
QString Utilities::getDeviceUUIDQ3()
{
    return uuidOf(QStringLiteral("Q3"));
}
QString Utilities::getDeviceUUIDZM42()
{
    return uuidOf(QStringLiteral("ZM42"));
}
QString Utilities::getDeviceUUIDK15S()
{
    return uuidOf(QStringLiteral("Corvalinth[K15S]"));
}
QString Utilities::getDeviceUUIDDVB7703A()
{
    return uuidOf(QStringLiteral("DV-B7703A"));
}
QString Utilities::getDeviceUUIDVXK310()
{
    return uuidOf(QStringLiteral("VXK310"));
}
QString Utilities::getDeviceUUIDVXK310E()
{
    return uuidOf(QStringLiteral("VXK310E"));
}
QString Utilities::getDeviceUUIDVXK310R()
{
    return uuidOf(QStringLiteral("VXK310R"));
}
QString Utilities::getDeviceUUIDTR270()
{
    return uuidOf(QStringLiteral("TR270"));
}
QString Utilities::getDeviceUUIDBENO()
{
    return uuidOf(QStringLiteral("BENO"));
}
QString Utilities::getDeviceUUIDK17()
{
    return uuidOf(QStringLiteral("Corvalinth[K17]"));
}
QString Utilities::getDeviceUUIDK18()
{
    return uuidOf(QStringLiteral("Corvalinth[K18]"));
}
QString Utilities::getDeviceUUIDK15M()
{
    return uuidOf(QStringLiteral("Corvalinth[K15M]"));
}
QString Utilities::getDeviceUUIDK19()
{
    return uuidOf(QStringLiteral("Corvalinth[K19]"));
}
QString Utilities::getDeviceUUIDVXK620()
{
    return uuidOf(QStringLiteral("VXK620"));
}
QString Utilities::getDeviceUUIDK19A()
{
    return uuidOf(QStringLiteral("Corvalinth[K19A]"));
}
QString Utilities::getDeviceUUIDJ05()
{
    return uuidOf(QStringLiteral("Corvalinth[J05]"));
}
QString Utilities::getDeviceUUIDJ07()
{
    return uuidOf(QStringLiteral("Corvalinth[J07]"));
}
// The key is the bare "W4", without the "Corvalinth[...]" form used for J05 and J07.
QString Utilities::getDeviceUUIDW4()
{
    return uuidOf(QStringLiteral("W4"));
}
