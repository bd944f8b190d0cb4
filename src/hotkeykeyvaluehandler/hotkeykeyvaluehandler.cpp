/*
 * Translates between key codes and two spellings of each key, a name such as "Command" and a
 * display glyph such as "⌘". The table in rows() is the single source: the constructor copies it
 * into one hash per spelling, and lookups by text use these directly, while lookups by code search
 * them. The hashes are not changed by any lookup, so threads can share the instance without a
 * lock. The instance is made on first use and lives until release().
 */
#include "hotkeykeyvaluehandler.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {
std::atomic<HotkeyKeyValueHandler *> s_instance{nullptr};
QMutex s_instanceMutex;

// A linear search, since the hashes are keyed by text. Codes are unique in the table, so the order
// of the search does not affect the result. An unknown code gives an empty string.
template<typename Hash>
QString keyOf(const Hash &hash, quint8 code)
{
    for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
        if (it.value() == code)
            return it.key();
    }
    return {};
}
} // namespace

const QList<HotkeyKeyValueHandler::Row> &HotkeyKeyValueHandler::rows()
{
    // Built once, on the first call, and the reference stays valid afterwards. Names, glyphs and
    // codes must each stay unique: a repeated text would replace the earlier row's code in its
    // hash, and a repeated code would make the search by code ambiguous. The codes follow no
    // numeric order ("6" is 22, "5" is 23), so they cannot be computed from a digit or letter.
    static const QList<Row> table = {
        {"Left mouse button", "Left mouse button", 161},
        {"Right mouse button", "Right mouse button", 162},
        {"Other mouse button", "Other mouse button", 163},
        {"A", "A", 0},
        {"S", "S", 1},
        {"D", "D", 2},
        {"F", "F", 3},
        {"H", "H", 4},
        {"G", "G", 5},
        {"Z", "Z", 6},
        {"X", "X", 7},
        {"C", "C", 8},
        {"V", "V", 9},
        {"ISO_Section", "ISO_Section", 10},
        {"B", "B", 11},
        {"Q", "Q", 12},
        {"W", "W", 13},
        {"E", "E", 14},
        {"R", "R", 15},
        {"Y", "Y", 16},
        {"T", "T", 17},
        {"1", "1", 18},
        {"2", "2", 19},
        {"3", "3", 20},
        {"4", "4", 21},
        {"6", "6", 22},
        {"5", "5", 23},
        {"=", "=", 24},
        {"9", "9", 25},
        {"7", "7", 26},
        {"-", "-", 27},
        {"8", "8", 28},
        {"0", "0", 29},
        {"]", "]", 30},
        {"O", "O", 31},
        {"U", "U", 32},
        {"[", "[", 33},
        {"I", "I", 34},
        {"P", "P", 35},
        {"Return", "↵", 36},
        {"L", "L", 37},
        {"J", "J", 38},
        {"'", "'", 39},
        {"K", "K", 40},
        {";", ";", 41},
        {"\\", "\\", 42},
        {",", ",", 43},
        {"/", "/", 44},
        {"N", "N", 45},
        {"M", "M", 46},
        {".", ".", 47},
        {"Tap", "⇥", 48},
        {"Space", "Space", 49},
        {"`", "`", 50},
        {"Backspace", "⌫", 51},
        {"Esc", "⎋", 53},
        {"R-Command", "R⌘", 54},
        {"Command", "⌘", 55},
        {"Shift", "⇧", 56},
        {"CapsLock", "CapsLock", 57},
        {"Option", "⌥", 58},
        {"Control", "⌃", 59},
        {"R-Shift", "R⇧", 60},
        {"R-Option", "R⌥", 61},
        {"R-Control", "R⌃", 62},
        {"Fn", "fn", 63},
        {"F17", "F17", 64},
        {"NumPad .", "NumPad .", 65},
        {"NumPad *", "NumPad *", 67},
        {"NumPad +", "NumPad +", 69},
        {"NumPad Clear", "NumPad Clear", 71},
        {"VolumeUp", "VolumeUp", 72},
        {"VolumeDown", "VolumeDown", 73},
        {"Mute", "Mute", 74},
        {"NumPad /", "NumPad /", 75},
        {"NumPad Enter", "NumPad Enter", 76},
        {"NumPad -", "NumPad -", 78},
        {"F18", "F18", 79},
        {"F19", "F19", 80},
        {"NumPad =", "NumPad =", 81},
        {"NumPad 0", "NumPad 0", 82},
        {"NumPad 1", "NumPad 1", 83},
        {"NumPad 2", "NumPad 2", 84},
        {"NumPad 3", "NumPad 3", 85},
        {"NumPad 4", "NumPad 4", 86},
        {"NumPad 5", "NumPad 5", 87},
        {"NumPad 6", "NumPad 6", 88},
        {"NumPad 7", "NumPad 7", 89},
        {"F20", "F20", 90},
        {"NumPad 8", "NumPad 8", 91},
        {"NumPad 9", "NumPad 9", 92},
        {"JIS_Yen", "JIS_Yen", 93},
        {"JIS_Underscore", "JIS_Underscore", 94},
        {"JIS_KeypadComma", "JIS_KeypadComma", 95},
        {"F5", "F5", 96},
        {"F6", "F6", 97},
        {"F7", "F7", 98},
        {"F3", "F3", 99},
        {"F8", "F8", 100},
        {"F9", "F9", 101},
        {"JIS_Eisu", "JIS_Eisu", 102},
        {"F11", "F11", 103},
        {"JIS_Kana", "JIS_Kana", 104},
        {"F13", "F13", 105},
        {"F16", "F16", 106},
        {"F14", "F14", 107},
        {"F10", "F10", 109},
        {"F12", "F12", 111},
        {"F15", "F15", 113},
        {"Help", "Help", 114},
        {"Home", "↖", 115},
        {"PgUp", "⇞", 116},
        {"Del", "⌦", 117},
        {"F4", "F4", 118},
        {"End", "↘", 119},
        {"F2", "F2", 120},
        {"PgDown", "⇟", 121},
        {"F1", "F1", 122},
        {"←", "←", 123},
        {"→", "→", 124},
        {"↓", "↓", 125},
        {"↑", "↑", 126},
    };
    return table;
}

HotkeyKeyValueHandler::HotkeyKeyValueHandler()
{
    initVirtualKey();
}

void HotkeyKeyValueHandler::initVirtualKey()
{
    m_keyValue.reserve(rows().size());
    m_keyValueShow.reserve(rows().size());
    for (const Row &row : rows()) {
        // Decoded as UTF-8 because the glyphs are multi-byte: "⌘" takes three bytes and must
        // become one character to match the text looked up.
        m_keyValue.insert(QString::fromUtf8(row.name), row.code);
        m_keyValueShow.insert(QString::fromUtf8(row.glyph), row.code);
    }
}

HotkeyKeyValueHandler *HotkeyKeyValueHandler::instance()
{
    // The usual path takes no lock. The acquire load pairs with the release store below, so a
    // thread that sees the pointer also sees the filled hashes.
    if (HotkeyKeyValueHandler *existing = s_instance.load(std::memory_order_acquire))
        return existing;
    QMutexLocker locker(&s_instanceMutex);
    // Checked again because another thread may have made the instance while this one waited for
    // the mutex. A relaxed load is enough here, as the mutex already orders the two threads.
    HotkeyKeyValueHandler *existing = s_instance.load(std::memory_order_relaxed);
    if (!existing) {
        existing = new HotkeyKeyValueHandler;
        s_instance.store(existing, std::memory_order_release);
    }
    return existing;
}

void HotkeyKeyValueHandler::release()
{
    QMutexLocker locker(&s_instanceMutex);
    // Does nothing when there is no instance, and a later instance() makes a new one. Pointers
    // handed out before dangle from here on, so no thread may still be using one; the mutex does
    // not protect lookups.
    delete s_instance.exchange(nullptr, std::memory_order_acq_rel);
}

quint8 HotkeyKeyValueHandler::getValue(const QString &name) const
{
    // Unknown names give 0, which is also the code of "A". Callers that must tell the two apart
    // use findValue(), which returns an empty optional for an unknown name.
    return m_keyValue.value(name, 0);
}

quint16 HotkeyKeyValueHandler::getValue_Show(const QString &glyph) const
{
    return m_keyValueShow.value(glyph, 0);
}

QString HotkeyKeyValueHandler::getKey(const quint8 &code) const
{
    return keyOf(m_keyValue, code);
}

QString HotkeyKeyValueHandler::getKey_Show(const quint16 &code) const
{
    // Only the low byte is looked up: 311 (0x137) is reduced to 55 and gives "⌘". The codes in the
    // table fit in a byte, the highest being 163.
    return keyOf(m_keyValueShow, quint8(code & 0xFF));
}

std::optional<quint16> HotkeyKeyValueHandler::findValue(const QString &name) const
{
    const auto it = m_keyValue.constFind(name);
    if (it == m_keyValue.cend())
        return std::nullopt;
    return it.value();
}

std::optional<quint16> HotkeyKeyValueHandler::findValue_Show(const QString &glyph) const
{
    // Matches the display glyphs only: "⌘" finds 55, while the name "Command" finds nothing here
    // and belongs to findValue().
    const auto it = m_keyValueShow.constFind(glyph);
    if (it == m_keyValueShow.cend())
        return std::nullopt;
    return it.value();
}
