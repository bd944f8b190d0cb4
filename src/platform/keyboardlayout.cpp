/*
 * Builds a table from characters to key presses by compiling an XKB keymap and walking through its
 * keys level by level. The constructor does all the work: it settles the layout name, compiles the
 * keymap and fills the table, after which the object is only read. If the keymap cannot be had,
 * the table stays empty and just the empty text counts as typeable. Callers can check a whole text
 * with canType before they fetch its presses one by one with pressFor.
 */
#include "keyboardlayout.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace {
// The keymap's codes are the Linux key codes shifted by 8 (the X keycode range).
constexpr int XkbKeycodeOffset = 8;

// Takes the first entry of a comma-separated list: "de,us" gives "de", and an empty string stays
// empty.
QString firstOf(const QString &list)
{
    return list.section(QLatin1Char(','), 0, 0).trimmed();
}
} // namespace

// Writes through both pointers without a check, so neither may be null. A layout from the
// environment ends the search. Otherwise a variant from the environment stays in place until an
// XKBVARIANT line in the file replaces it.
void KeyboardLayout::systemLayout(QString *layout, QString *variant)
{
    *layout = firstOf(qEnvironmentVariable("XKB_DEFAULT_LAYOUT"));
    *variant = firstOf(qEnvironmentVariable("XKB_DEFAULT_VARIANT"));
    if (!layout->isEmpty())
        return;
    QFile file(QStringLiteral("/etc/default/keyboard"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The quotes are optional, and the anchor at the start keeps lines that begin with # from
        // matching. The line XKBLAYOUT="de,us" captures de,us, which is then cut to de. If a
        // setting appears twice, the later line wins.
        static const QRegularExpression setting(
            QStringLiteral("^\\s*(XKBLAYOUT|XKBVARIANT)\\s*=\\s*\"?([^\"\\n]*)\"?\\s*$"));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const QRegularExpressionMatch m = setting.match(line);
            if (!m.hasMatch())
                continue;
            if (m.captured(1) == QLatin1String("XKBLAYOUT"))
                *layout = firstOf(m.captured(2));
            else
                *variant = firstOf(m.captured(2));
        }
    }
    if (layout->isEmpty()) {
        *layout = QStringLiteral("us");
        // A variant belongs to its layout, so one found without a layout must not be combined with
        // "us".
        variant->clear();
    }
}

KeyboardLayout::KeyboardLayout(const QString &layout, const QString &variant)
{
    QString layoutName = layout;
    QString variantName = variant;
    // With an empty layout, the variant passed in is replaced as well, since systemLayout writes
    // both names.
    if (layoutName.isEmpty())
        systemLayout(&layoutName, &variantName);
    m_name =
        variantName.isEmpty() ? layoutName : QStringLiteral("%1(%2)").arg(layoutName, variantName);

    // The flag keeps libxkbcommon from reading its default names from the environment, so the
    // names worked out above decide.
    const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), &xkb_context_unref);
    if (!context) {
        qWarning() << "keyboard layout" << m_name << ": no XKB context";
        return;
    }
    // The names structure holds bare pointers into these byte arrays, so they must live until the
    // keymap is compiled.
    const QByteArray layoutBytes = layoutName.toUtf8();
    const QByteArray variantBytes = variantName.toUtf8();
    xkb_rule_names names = {};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = layoutBytes.constData();
    names.variant = variantBytes.isEmpty() ? nullptr : variantBytes.constData();
    const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
        &xkb_keymap_unref);
    if (!keymap) {
        qWarning() << "keyboard layout" << m_name << "cannot be compiled: text is pasted instead";
        return;
    }
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_SHIFT);
    // AltGr is looked up as Mod5, the real modifier that it conventionally sets in XKB keymaps.
    const xkb_mod_index_t altGrIndex = xkb_keymap_mod_get_index(keymap.get(), "Mod5");
    // A modifier index is a bit position: index 0 gives mask 1 and index 7 gives mask 128. A
    // modifier the keymap lacks gets mask 0 and so never matches.
    const xkb_mod_mask_t shiftMask = shiftIndex == XKB_MOD_INVALID ? 0 : (1u << shiftIndex);
    const xkb_mod_mask_t altGrMask = altGrIndex == XKB_MOD_INVALID ? 0 : (1u << altGrIndex);

    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap.get());
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap.get());
    // Lower levels first, so a character on a plain key is typed without Shift.
    for (xkb_level_index_t level = 0; level < 4; ++level) {
        for (xkb_keycode_t code = first; code <= last; ++code) {
            // Keycode 38, for example, becomes 30, which is KEY_A. Codes that end up at 0 or
            // below, or above KEY_MICMUTE, are skipped.
            const int key = int(code) - XkbKeycodeOffset;
            if (key <= 0 || key > KEY_MICMUTE ||
                level >= xkb_keymap_num_levels_for_key(keymap.get(), code, 0))
                continue;
            const xkb_keysym_t *symbols = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap.get(), code, 0, level, &symbols) != 1)
                continue;
            // Symbols without a character, such as dead keys, give 0. A character already in the
            // table keeps its earlier press, which came from a lower level or from a lower keycode
            // on the same level.
            const char32_t character = xkb_keysym_to_utf32(symbols[0]);
            if (character == 0 || m_presses.contains(character))
                continue;
            xkb_mod_mask_t masks[8] = {};
            const size_t count =
                xkb_keymap_key_get_mods_for_level(keymap.get(), code, 0, level, masks, 8);
            // One level can be reached by several modifier combinations, and the first that needs
            // no more than Shift and AltGr is taken. A capital letter may list Shift (mask 1) and
            // Caps Lock (mask 2); the second is passed over because its bit lies outside the
            // allowed masks.
            for (size_t i = 0; i < count; ++i) {
                if (masks[i] & ~(shiftMask | altGrMask))
                    continue; // needs a modifier that is not pressed for text
                m_presses.insert(character, Press{key, (masks[i] & shiftMask) != 0,
                                                  (masks[i] & altGrMask) != 0});
                break;
            }
        }
    }
    // A new line is the Return key.
    if (const auto enter = m_presses.constFind(U'\r'); enter != m_presses.cend())
        m_presses.insert(U'\n', enter.value());
    // Set last, so each early return above leaves the layout invalid with an empty table.
    m_valid = true;
}

std::optional<KeyboardLayout::Press> KeyboardLayout::pressFor(char32_t character) const
{
    const auto it = m_presses.constFind(character);
    if (it == m_presses.cend())
        return std::nullopt;
    return it.value();
}

bool KeyboardLayout::canType(const QString &text) const
{
    if (!m_valid)
        return text.isEmpty();
    // Converting to UCS-4 joins surrogate pairs, so a character outside the basic plane is looked
    // up once as a whole and not as two halves.
    for (const char32_t character : text.toUcs4()) {
        if (!m_presses.contains(character))
            return false;
    }
    return true;
}
