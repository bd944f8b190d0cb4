#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Which Linux key (with Shift and AltGr) types each character on a keyboard
// layout, read from the layout's XKB keymap. The uinput path types text with
// it; a character the layout has no key for cannot be typed that way.
class KeyboardLayout
{
public:
    struct Press
    {
        int key = 0; // Linux key code
        bool shift = false;
        bool altGr = false;
    };

    // The layout and variant by their XKB names (for example "de" and
    // "nodeadkeys"); an empty layout means the system's (systemLayout()).
    explicit KeyboardLayout(const QString &layout = QString(), const QString &variant = QString());

    // False when the keymap could not be compiled; no character can be typed then.
    bool isValid() const { return m_valid; }
    // "de(nodeadkeys)", "us" ...
    QString name() const { return m_name; }

    std::optional<Press> pressFor(char32_t character) const;
    // Whether every character of the text has a key.
    bool canType(const QString &text) const;

    // The session's layout as far as it can be known without a display
    // server: XKB_DEFAULT_LAYOUT and XKB_DEFAULT_VARIANT, then the system
    // keyboard setting (/etc/default/keyboard), then "us". Only the first of
    // several layouts is used.
    static void systemLayout(QString *layout, QString *variant);

private:
    bool m_valid = false;
    QString m_name;
    QHash<char32_t, Press> m_presses;
};
