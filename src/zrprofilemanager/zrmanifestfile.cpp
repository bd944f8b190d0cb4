/*
 * Loads and saves manifest files, JSON objects whose action states may still carry old key names.
 * A read takes the text, parses it, and converts and writes back the manifest only when a cheap
 * byte search says an old key may be there. Beside that path, a strict checker that builds no
 * document lets callers accept a text, or collect its action identifiers, without parsing; its
 * refusal means "parse it", not "invalid". Saving goes through a temporary file renamed over the
 * old one, synced first unless the file system is known to order data before the rename. The mount
 * lookups are the one state kept between calls.
 */
#include "zrmanifestfile.h"

#include "shareddata/shareddata.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QHash>
#include <QJsonParseError>
#include <QMutex>
#include <QTemporaryFile>
#include <QVarLengthArray>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace {

// The type a converted value gets, whatever type the old one had; convertValue() picks the
// conversion by it.
enum class Kind { Text, Integer, Boolean };

// One renamed state key. mentionsOldKey() searches only for words beginning with F or T, so an
// entry with another first letter needs that letter added there, or its manifests are never
// converted.
struct OldKey
{
    const char *oldKey;
    const char *newKey;
    Kind kind;
};

// In the order older versions are converted; the new keys take the types of
// the current state object.
const OldKey kOldKeys[] = {
    {"TitleShow", "ShowTitle", Kind::Boolean},
    {"FFamily", "FontFamily", Kind::Text},
    {"FStyle", "FontStyle", Kind::Text},
    {"FSize", "FontSize", Kind::Integer},
    {"FUnderline", "FontUnderline", Kind::Boolean},
};

// A number is spelt out, so 12 becomes "12"; a boolean, null, array or object becomes an empty
// text.
QJsonValue toText(const QJsonValue &value)
{
    if (value.isString())
        return value;
    if (value.isDouble())
        return QString::number(value.toDouble());
    return QString();
}

// Text is trimmed and must be a whole decimal number: " 12 " gives 12, while "12.5" or "12pt"
// gives 0.
QJsonValue toInteger(const QJsonValue &value)
{
    if (value.isString()) {
        bool ok = false;
        const int number = value.toString().trimmed().toInt(&ok, 10);
        return ok ? number : 0;
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        const int integral = int(number);
        const bool fits = number >= -2147483648.0 && number <= 2147483647.0;
        // Comparing the truncated number with the original turns fractions down: 12.5 becomes 12,
        // which differs, so the result is 0 and not 12.
        return fits && double(integral) == number ? integral : 0;
    }
    return 0;
}

// A boolean stays a boolean; older writers also stored "true"/"false" texts
// and 0/1 numbers.
QJsonValue toBoolean(const QJsonValue &value, bool fallback)
{
    if (value.isBool())
        return value;
    if (value.isString()) {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        // An empty text means false even for the title, whose fallback is true; the fallback
        // serves only unknown words, nulls, arrays and objects.
        if (text == QLatin1String("false") || text == QLatin1String("0") || text.isEmpty())
            return false;
        return fallback;
    }
    if (value.isDouble())
        return value.toDouble() != 0.0;
    return fallback;
}

QJsonValue convertValue(const QJsonValue &value, Kind kind, const char *newKey)
{
    switch (kind) {
    case Kind::Text:
        return toText(value);
    case Kind::Integer:
        return toInteger(value);
    // "yes", for example, gives true for ShowTitle and false for FontUnderline.
    case Kind::Boolean:
        // A title is shown unless told otherwise; underlining is off.
        return toBoolean(value, qstrcmp(newKey, "ShowTitle") == 0);
    }
    return value;
}

// Whether the text holds a \u escape, which may spell any character of a
// key or a value. Searched with memchr for the rare backslash only.
bool holdsUnicodeEscape(const QByteArray &bytes)
{
    const char *const begin = bytes.constData();
    const char *const end = begin + bytes.size();
    for (const char *at = static_cast<const char *>(std::memchr(begin, '\\', bytes.size())); at;
         at = static_cast<const char *>(std::memchr(at + 1, '\\', size_t(end - at - 1)))) {
        // An escaped backslash followed by a plain u also counts, since the second backslash is
        // looked at by itself. Such a false alarm only costs the caller a slower path.
        if (at + 1 < end && at[1] == 'u')
            return true;
    }
    return false;
}

// Whether the text holds an escape (a key may be spelt with escapes) or an
// old key in quotes. Every manifest is looked at on each start, so the text
// is searched with memchr for the rare bytes only: a backslash, and the first
// letters of the old keys, each checked for its quotes.
bool mentionsOldKey(const QByteArray &bytes)
{
    const char *const begin = bytes.constData();
    const char *const end = begin + bytes.size();
    const auto next = [end](const char *from, char c) {
        return static_cast<const char *>(std::memchr(from, c, size_t(end - from)));
    };
    if (holdsUnicodeEscape(bytes))
        return true;
    for (const char first : {'F', 'T'}) {
        // The quote before the word is tested first, so a match at the very start of the text,
        // which has no byte before it, is skipped.
        for (const char *at = next(begin, first); at; at = next(at + 1, first)) {
            if (at == begin || at[-1] != '"')
                continue;
            for (const OldKey &key : kOldKeys) {
                const size_t length = std::strlen(key.oldKey);
                // The remaining length must exceed the key's, as at[length] is read for the
                // closing quote. That quote keeps "FSizes" from matching FSize. A value spelt like
                // an old key matches too, which merely leads to a walk that finds nothing.
                if (key.oldKey[0] == first && size_t(end - at) > length &&
                    std::memcmp(at, key.oldKey, length) == 0 && at[length] == '"')
                    return true;
            }
        }
    }
    return false;
}

// A mount table field with its octal escapes (\040 for a blank) undone.
QString mountInfoField(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        bool ok = false;
        // A backslash counts as an escape only with three bytes after it that read as octal: \040
        // gives 32, a blank, and the index then skips the three digits. Otherwise the backslash is
        // kept as it is.
        const int code =
            field.at(i) == '\\' && i + 3 < field.size() ? field.mid(i + 1, 3).toInt(&ok, 8) : 0;
        if (ok) {
            out.append(char(code));
            i += 3;
        } else {
            out.append(field.at(i));
        }
    }
    return QString::fromUtf8(out);
}

// The answer of replaceIsOrdered for the folder of a manifest, asked once
// per folder (manifests are written from the GUI thread and an import thread).
bool manifestFolderOrdersReplace(const QString &folder)
{
    static QMutex lock;
    static QHash<QString, bool> known;
    // Held while the table is read as well, so two threads asking about one folder at once read it
    // a single time.
    QMutexLocker locker(&lock);
    const auto it = known.constFind(folder);
    if (it != known.constEnd())
        return *it;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    // If the table can't be opened the answer is false, and write() then syncs the data itself.
    // The answer is kept for the life of the process, whichever it is.
    const bool ordered = table.open(QIODevice::ReadOnly) &&
                         ZRManifestFile::replaceIsOrdered(table.readAll(), folder);
    known.insert(folder, ordered);
    return ordered;
}

// A strict check of JSON text, without building anything: what it accepts
// QJsonDocument parses. It accepts only the plain form the store writes
// (no escapes but the two-character ones, no exponents, short numbers, no
// deep nesting, well-formed UTF-8 without surrogates or noncharacters) and
// turns everything else down, so that a caller unsure of a text parses it.
class PlainJsonCheck
{
public:
    // Keeps bare pointers into the text, which must outlive the checker. Checking moves m_at
    // forward and nothing resets it, so an instance serves for one check.
    explicit PlainJsonCheck(const QByteArray &text)
        : m_at(reinterpret_cast<const unsigned char *>(text.constData())), m_end(m_at + text.size())
    {}

    bool isObject()
    {
        skipSpace();
        if (m_at == m_end || *m_at != '{' || !value(0))
            return false;
        // Only white space may follow the object; a second value after it makes the check fail.
        skipSpace();
        return m_at == m_end;
    }

    // Checks the text as isObject does and gathers the identifiers of its
    // actions and multi-action items, as the parsed document gives them (see
    // ZRManifestFile::actionIDsOfText). False where unsure: a key that
    // matters given twice in one object, or escaped, or an escaped value.
    bool actionIDs(QStringList *ids)
    {
        skipSpace();
        if (m_at == m_end || *m_at != '{' || !topObject(ids))
            return false;
        skipSpace();
        return m_at == m_end;
    }

private:
    // Containers nested in one another, the outermost included: value() opens one at depths 0 to
    // 63 and turns the 65th down, which also bounds the recursion.
    static constexpr int kMaxDepth = 64;

    // A piece of the checked text, not copied. Escapes stay as written, so is() compares raw bytes
    // and text() is right only for a span without escapes.
    struct Span
    {
        const unsigned char *begin = nullptr;
        const unsigned char *end = nullptr;
        bool is(const char *word) const
        {
            const size_t length = std::strlen(word);
            return size_t(end - begin) == length && std::memcmp(begin, word, length) == 0;
        }
        bool escaped() const { return std::memchr(begin, '\\', size_t(end - begin)) != nullptr; }
        QString text() const
        {
            return QString::fromUtf8(reinterpret_cast<const char *>(begin), end - begin);
        }
    };

    // A string at m_at; its bytes between the quotes.
    bool stringSpan(Span *span)
    {
        // Needs m_at on the opening quote. string() stops just past the closing one, so the end of
        // the span lies one byte back.
        span->begin = m_at + 1;
        if (!string())
            return false;
        span->end = m_at - 1;
        return true;
    }

    // The members of the object at m_at; member(key) reads each value.
    template<typename Member>
    bool members(Member &&member)
    {
        ++m_at; // '{'
        skipSpace();
        if (m_at < m_end && *m_at == '}') {
            ++m_at;
            return true;
        }
        // Each round starts with a key, so a comma before the closing brace fails: in {"a":1,} the
        // brace stands where a quote is required. The member callback must consume its whole value
        // and nothing after it.
        for (;;) {
            skipSpace();
            Span key;
            if (m_at == m_end || *m_at != '"' || !stringSpan(&key))
                return false;
            skipSpace();
            if (m_at == m_end || *m_at != ':')
                return false;
            ++m_at;
            skipSpace();
            if (m_at == m_end || !member(key))
                return false;
            skipSpace();
            if (m_at == m_end)
                return false;
            if (*m_at == '}') {
                ++m_at;
                return true;
            }
            if (*m_at++ != ',')
                return false;
        }
    }

    // The elements of the array at m_at; element() reads each, at m_at.
    template<typename Element>
    bool elements(Element &&element)
    {
        ++m_at; // '['
        skipSpace();
        if (m_at < m_end && *m_at == ']') {
            ++m_at;
            return true;
        }
        // A trailing comma fails here as well, because the element reader then meets the closing
        // bracket, which begins no value.
        for (;;) {
            skipSpace();
            if (m_at == m_end || !element())
                return false;
            skipSpace();
            if (m_at == m_end)
                return false;
            if (*m_at == ']') {
                ++m_at;
                return true;
            }
            if (*m_at++ != ',')
                return false;
        }
    }

    // A value that is a plain string when it is one: its text, else empty.
    bool textValue(int depth, QString *text)
    {
        // Anything but a string is still checked, but leaves the text empty, so a numeric
        // identifier counts as none.
        if (*m_at != '"')
            return value(depth);
        Span span;
        // An escaped value would need decoding, so the whole check gives up and the caller has to
        // parse.
        if (!stringSpan(&span) || span.escaped())
            return false;
        *text = span.text();
        return true;
    }

    bool topObject(QStringList *ids)
    {
        bool seen = false;
        return members([&](const Span &key) {
            if (!key.is("Actions"))
                return value(1);
            if (seen)
                return false;
            seen = true;
            // The depths passed on from here down (1 to 5) are counted by hand to match those
            // value() would reach, so the nesting limit is the same as in isObject(). A new level
            // must keep to that count.
            return *m_at == '{' ? actionsObject(ids) : value(1);
        });
    }

    bool actionsObject(QStringList *ids)
    {
        // Keys met so far in this object, needed because a parsed object holds one value per key:
        // with a repeated key the identifiers of both actions would be gathered here, but only one
        // action would exist in the document.
        QVarLengthArray<Span, 64> keys;
        return members([&](const Span &key) {
            // The same key can be written as a/b or a\/b, which the byte comparison below would
            // take for two different keys.
            if (key.escaped())
                return false;
            for (const Span &other : keys) {
                if (other.end - other.begin == key.end - key.begin &&
                    std::memcmp(other.begin, key.begin, size_t(key.end - key.begin)) == 0)
                    return false;
            }
            keys.append(key);
            return *m_at == '{' ? actionObject(ids) : value(2);
        });
    }

    // Reads one action. Its items are held back in a local list until the closing brace, since the
    // UUID that decides whether they count may stand after them in the text.
    bool actionObject(QStringList *ids)
    {
        QString id;
        QString uuid;
        QStringList items;
        bool seenID = false;
        bool seenUUID = false;
        bool seenItems = false;
        const bool read = members([&](const Span &key) {
            if (key.is("ActionID")) {
                // std::exchange returns the earlier flag, so the first occurrence passes and a
                // second one ends the check.
                if (std::exchange(seenID, true))
                    return false;
                return textValue(3, &id);
            }
            if (key.is("UUID")) {
                if (std::exchange(seenUUID, true))
                    return false;
                return textValue(3, &uuid);
            }
            if (key.is("Actions")) {
                if (std::exchange(seenItems, true))
                    return false;
                return *m_at == '[' ? itemsArray(&items) : value(3);
            }
            return value(3);
        });
        if (!read)
            return false;
        // Items of an action that isn't a multi-action are dropped, though their text was still
        // checked. Kept ones go before the action's own identifier.
        if (ActionData::isMultiActionUUID(uuid))
            *ids += items;
        if (!id.isEmpty())
            ids->append(id);
        return true;
    }

    bool itemsArray(QStringList *items)
    {
        return elements([&] { return *m_at == '{' ? itemObject(items) : value(4); });
    }

    // Adds the identifier of one item; an item with no identifier, or an empty one, passes without
    // adding anything.
    bool itemObject(QStringList *items)
    {
        QString id;
        bool seenID = false;
        const bool read = members([&](const Span &key) {
            if (!key.is("ActionID"))
                return value(5);
            if (std::exchange(seenID, true))
                return false;
            return textValue(5, &id);
        });
        if (read && !id.isEmpty())
            items->append(id);
        return read;
    }

    // Digits before and after the point together; sign and point don't count, so -12.50 has four.
    // A decimal of up to 15 digits fits a double without losing any of them.
    static constexpr int kMaxDigits = 15;

    void skipSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    // Doesn't look at what follows the word: in "truer" the caller meets the r where a comma or
    // closing bracket is due and fails.
    bool literal(const char *word)
    {
        for (; *word; ++word, ++m_at) {
            if (m_at == m_end || *m_at != static_cast<unsigned char>(*word))
                return false;
        }
        return true;
    }

    // Reads any one value at m_at and leaves m_at just past it. After a failure the position is of
    // no use, and the callers pass the false straight up.
    bool value(int depth)
    {
        skipSpace();
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '{':
            return depth < kMaxDepth && object(depth + 1);
        case '[':
            return depth < kMaxDepth && array(depth + 1);
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            // Everything not recognised above ends up here, stray characters included; they fail
            // for want of a digit.
            return number();
        }
    }

    bool object(int depth)
    {
        return members([&](const Span &) { return value(depth); });
    }

    bool array(int depth)
    {
        return elements([&] { return value(depth); });
    }

    bool string()
    {
        ++m_at; // '"'
        while (m_at < m_end) {
            const unsigned char c = *m_at;
            if (c == '"') {
                ++m_at;
                return true;
            }
            // JSON allows no bare control characters in a string, so a raw line break or tab ends
            // the check.
            if (c < 0x20)
                return false;
            if (c == '\\') {
                // The test for 0 is needed because strchr also finds the terminator of its list,
                // so a zero byte after the backslash would otherwise pass as an escape.
                if (m_at + 1 == m_end || !std::strchr("\"\\/bfnrt", m_at[1]) || m_at[1] == 0)
                    return false;
                m_at += 2;
            } else if (c < 0x80) {
                ++m_at;
            } else if (!utf8Character()) {
                return false;
            }
        }
        return false;
    }

    // One multi-byte UTF-8 character: shortest form, no surrogate, no
    // noncharacter, at most U+10FFFF.
    bool utf8Character()
    {
        // Decodes the character at m_at and moves past it. For example E2 82 AC gives 2, then
        // 0x82, then 0x20AC, which is at least 0x800 and so the shortest form for three bytes.
        const unsigned char lead = *m_at;
        int length = 0;
        char32_t code = 0;
        // C0 and C1 are left out, as they could only begin overlong two-byte forms of ASCII
        // characters.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (m_end - m_at < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((m_at[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (m_at[i] & 0x3F);
        }
        // The smallest code that needs this many bytes; E0 80 80 decodes to 0, lies below 0x800
        // and is refused. The mask 0xFFFE in the next test catches the last two codes of every
        // plane, such as U+FFFF and U+1FFFE.
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
            (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE)
            return false;
        m_at += length;
        return true;
    }

    bool number()
    {
        if (*m_at == '-')
            ++m_at;
        int digits = 0;
        const auto digitsRun = [this, &digits] {
            const unsigned char *start = m_at;
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            digits += int(m_at - start);
            return m_at > start;
        };
        if (m_at == m_end)
            return false;
        // A leading zero stands alone. For 01 the reading stops at the 1, which the caller refuses
        // because it is neither a comma nor a closing bracket.
        if (*m_at == '0')
            ++m_at, ++digits;
        else if (!digitsRun())
            return false;
        if (m_at < m_end && *m_at == '.') {
            ++m_at;
            if (!digitsRun())
                return false;
        }
        // Exponents and long numbers are left to the parser.
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E'))
            return false;
        return digits <= kMaxDigits;
    }

    const unsigned char *m_at;
    const unsigned char *const m_end;
};

} // namespace

bool ZRManifestFile::replaceIsOrdered(const QByteArray &mountInfo, const QString &folder)
{
    // Each line: id parent major:minor root mount-point options [optional...] -
    // type source super-options. The longest mount point above folder holds it.
    QString bestPoint;
    // Stays false when no mount line fits, so an unknown file system is treated as one that needs
    // the sync.
    bool bestOrdered = false;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf(QByteArray("-"));
        // Six fixed fields come first, so the dash can't stand before index 6, and three more must
        // follow it. In "36 25 8:1 / /home rw shared:1 - ext4 /dev/sda1 rw" it is at 7, the type
        // at 8 and the options at 10.
        if (separator < 6 || separator + 3 >= fields.size())
            continue;
        const QString point = mountInfoField(fields.at(4));
        // The slash is added before comparing so that /home doesn't claim /homework. The root is
        // handled apart, since adding one to it would ask for "//".
        const bool above = point == QLatin1String("/")
                               ? folder.startsWith(QLatin1Char('/'))
                               : folder == point || folder.startsWith(point + '/');
        // A point of equal length is let through on purpose: of two mounts on one point, the later
        // line replaces the earlier.
        if (!above || point.size() < bestPoint.size())
            continue;
        const QByteArray type = fields.at(separator + 1);
        const QList<QByteArray> options = fields.at(separator + 3).split(',');
        bool ordered = false;
        // ext4 normally flushes a new file's data when it is renamed over an old one;
        // noauto_da_alloc turns that off, and data=writeback gives up the order between data and
        // journal.
        if (type == "ext4" || type == "ext3")
            ordered = !options.contains("noauto_da_alloc") && !options.contains("data=writeback");
        else if (type == "btrfs")
            ordered = true;
        bestPoint = point;
        bestOrdered = ordered;
    }
    return bestOrdered;
}

// Renames the old keys of one state in place: {"FSize":"12"} becomes {"FontSize":12}. Returns true
// if any old key was there, even when its value was not used.
bool ZRManifestFile::convertOldStateKeysOfState(QJsonObject &state)
{
    bool found = false;
    for (const OldKey &key : kOldKeys) {
        const QString oldKey = QLatin1String(key.oldKey);
        const auto it = state.constFind(oldKey);
        if (it == state.constEnd())
            continue;
        found = true;
        // Copied before the removal, which invalidates the iterator.
        const QJsonValue value = *it;
        state.remove(oldKey);
        const QString newKey = QLatin1String(key.newKey);
        // A new key already present wins, and the old value is dropped.
        if (!state.contains(newKey))
            state.insert(newKey, convertValue(value, key.kind, key.newKey));
    }
    return found;
}

bool ZRManifestFile::convertOldStateKeys(QJsonObject &manifest)
{
    const auto actionsIt = manifest.constFind(QLatin1String("Actions"));
    if (actionsIt == manifest.constEnd() || !actionsIt->isObject())
        return false;
    QJsonObject actions = actionsIt->toObject();
    bool found = false;
    for (auto it = actions.begin(); it != actions.end(); ++it) {
        if (!it->isObject())
            continue;
        // QJsonObject and QJsonArray hand out copies, so a changed state has to be put back into
        // its array, the array into its action, the action into the actions and those into the
        // manifest. Skipping one of these steps loses the change.
        QJsonObject action = it->toObject();
        QJsonArray states = action.value(QLatin1String("States")).toArray();
        bool actionChanged = false;
        for (qsizetype i = 0; i < states.size(); ++i) {
            if (!states.at(i).isObject())
                continue;
            QJsonObject state = states.at(i).toObject();
            if (convertOldStateKeysOfState(state)) {
                states.replace(i, state);
                actionChanged = true;
            }
        }
        if (actionChanged) {
            action.insert(QStringLiteral("States"), states);
            *it = action;
            found = true;
        }
    }
    if (found)
        manifest.insert(QStringLiteral("Actions"), actions);
    return found;
}

bool ZRManifestFile::mayHoldString(const QByteArray &text, const char *word)
{
    const size_t length = std::strlen(word);
    return ::memmem(text.constData(), size_t(text.size()), word, length) != nullptr ||
           holdsUnicodeEscape(text);
}

// The text is emptied first, so after a failure it holds nothing from an earlier call. An empty
// file still counts as read; it is fromText() that turns it down.
bool ZRManifestFile::readText(const QString &path, QByteArray *text)
{
    text->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path))
            qCritical().noquote() << QStringLiteral("文件不存在：") << path;
        else
            qCritical().noquote() << QStringLiteral("无法打开文件：") << path << file.errorString();
        return false;
    }
    *text = file.readAll();
    return true;
}

// The path serves for messages and for writing a converted manifest back, so parsing a text can
// change the file. A text that is no JSON object gives a null document.
QJsonDocument ZRManifestFile::fromText(const QString &path, const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCritical().noquote() << "Manifest is no JSON object:" << path << error.errorString();
        return QJsonDocument();
    }
    // Most manifests hold no old key at all: only those whose text names one
    // are walked.
    if (!mentionsOldKey(bytes))
        return document;
    QJsonObject manifest = document.object();
    if (!convertOldStateKeys(manifest))
        return document;
    // A failed write doesn't fail the read: the caller gets the converted manifest, and the file
    // keeps its old keys until a later read converts them again.
    if (!write(path, manifest))
        qWarning().noquote() << "Converted manifest kept in memory only:" << path;
    return QJsonDocument(manifest);
}

// The text handed out is what was read from the disk, so after a conversion it still holds the old
// keys while the returned document has the new ones.
QJsonDocument ZRManifestFile::read(const QString &path, QByteArray *text)
{
    QByteArray bytes;
    const bool opened = readText(path, &bytes);
    if (text)
        *text = bytes;
    return opened ? fromText(path, bytes) : QJsonDocument();
}

bool ZRManifestFile::isPlainObject(const QByteArray &text)
{
    return PlainJsonCheck(text).isObject();
}

// Old keys are ruled out first, so a manifest due for conversion takes the parsing path. The
// identifiers go to a local list, because the check may fail after finding some; on false, ids is
// left untouched.
bool ZRManifestFile::actionIDsOfText(const QByteArray &text, QStringList *ids)
{
    QStringList found;
    if (mentionsOldKey(text) || !PlainJsonCheck(text).actionIDs(&found))
        return false;
    *ids = found;
    return true;
}

// True means fromText() would parse the text and return it unconverted, without writing to the
// file.
bool ZRManifestFile::takenAsItIs(const QByteArray &text)
{
    return !mentionsOldKey(text) && isPlainObject(text);
}

// Replaces the whole file or leaves the old one as it was: until the rename only the temporary
// file is touched, and on each failure before it that file is removed by its destructor.
bool ZRManifestFile::write(const QString &path, const QJsonObject &manifest)
{
    const QByteArray bytes = QJsonDocument(manifest).toJson(QJsonDocument::Indented);
    // The new file is made beside the old one and renamed over it; the old
    // file's permissions carry over.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open()) {
        qCritical().noquote() << QStringLiteral("无法打开文件：") << path << file.errorString();
        return false;
    }
    // A temporary file is created for its owner alone, so without this step other users would lose
    // their access to the manifest. A new manifest gets 0644.
    const QFileDevice::Permissions permissions =
        QFileInfo::exists(path) ? QFile::permissions(path)
                                : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Made absolute because the mount points it is compared with begin with a slash.
    const QString folder = QFileInfo(path).absolutePath();
    // The order matters: flush() hands Qt's buffer to the kernel, and only then can fdatasync put
    // the data on disk. Without a sync or an ordering file system, a crash could leave the new
    // name on an empty or partial file.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.setPermissions(permissions) ||
        (!manifestFolderOrdersReplace(folder) && ::fdatasync(file.handle()) != 0)) {
        qCritical().noquote() << QStringLiteral("无法写入文件：") << path << file.errorString();
        return false;
    }
    // The system call is used because QFile::rename refuses to replace an existing file. Both
    // names lie in one folder, so the replacement is atomic.
    if (::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(path).constData()) != 0) {
        qCritical().noquote() << QStringLiteral("无法写入文件：") << path << qt_error_string(errno);
        return false;
    }
    // The temporary name no longer exists after the rename, so there is nothing left for the
    // destructor to remove.
    file.setAutoRemove(false);
    return true;
}
