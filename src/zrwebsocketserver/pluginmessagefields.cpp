/*
 * Turns loosely typed JSON from plugin messages into plain values without ever failing: whatever
 * does not fit becomes an empty text, the fallback or a zero byte. The methods keep no state and
 * can be called in any order. forLog works the other way round, preparing received text for
 * output.
 */
#include "pluginmessagefields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// A JSON number as a 32-bit whole number; false when it is none.
bool wholeNumberOf(const QJsonValue &value, int *result)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The range is checked before the cast, because converting a double that does not fit an int
    // is undefined. 3.0 gives 3, while 3.5 and 2147483648 are rejected and leave the result
    // untouched.
    if (!std::isfinite(number) || std::trunc(number) != number ||
        number < double(std::numeric_limits<int>::min()) ||
        number > double(std::numeric_limits<int>::max()))
        return false;
    *result = int(number);
    return true;
}

} // namespace

QString PluginMessageFields::text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

int PluginMessageFields::wholeNumber(const QJsonObject &object, const QString &key, int fallback)
{
    int result = fallback;
    return wholeNumberOf(object.value(key), &result) ? result : fallback;
}

QList<unsigned char> PluginMessageFields::lampBytes(const QJsonArray &array, int maxCount)
{
    QList<unsigned char> bytes;
    // A negative maxCount counts as 0, and the minimum is taken before narrowing to int.
    const int count = int(qMin<qsizetype>(array.size(), qMax(maxCount, 0)));
    bytes.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QJsonValue value = array.at(i);
        unsigned char byte = 0;
        if (value.isDouble()) {
            const double number = std::trunc(value.toDouble());
            // 300.7 becomes 300 and then 44; -1.5 becomes -1 and then 255.
            if (std::isfinite(number) && number >= double(std::numeric_limits<int>::min()) &&
                number <= double(std::numeric_limits<int>::max()))
                byte = static_cast<unsigned char>(static_cast<unsigned int>(int(number)) & 0xffu);
        }
        // Appended even for an unusable element, so later bytes keep their positions.
        bytes.append(byte);
    }
    return bytes;
}

QString PluginMessageFields::forLog(const QString &text, int maxLength)
{
    QString out;
    // Cut before escaping, so the result can be longer than maxLength. With a limit of 3, "a", a
    // line feed and "bcd" give a\nb...(2 more).
    const QString cut = text.left(qMax(maxLength, 0));
    out.reserve(cut.size() + 8);
    for (const QChar c : cut) {
        switch (c.unicode()) {
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case 0x2028: // line and paragraph separators break lines too
        case 0x2029:
        case 0x85:
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    if (text.size() > cut.size())
        out += QStringLiteral("...(%1 more)").arg(text.size() - cut.size());
    return out;
}
