#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The fixed tables between the three forms of a keyboard key: the virtual key
// code stored in profiles and posted as synthetic input, the key name the
// hotkey picker offers and the glyph under which a recorded key is shown.
// The codes 161, 162 and 163 stand for the left, right and other mouse button.
//
// One process-wide object; the tables never change once built, so lookups from
// several threads need no lock.
class HotkeyKeyValueHandler
{
public:
    static constexpr quint16 LeftMouseButton = 161;
    static constexpr quint16 RightMouseButton = 162;
    static constexpr quint16 OtherMouseButton = 163;

    struct Row
    {
        const char *name;  // UTF-8
        const char *glyph; // UTF-8
        quint8 code;
    };

    static HotkeyKeyValueHandler *instance();
    static void release();

    // The code of a key name; 0 (also the code of "A") when unknown.
    quint8 getValue(const QString &name) const;
    // The code of a display glyph; 0 (also the code of "A") when unknown.
    quint16 getValue_Show(const QString &glyph) const;
    // The name / glyph of a code (the glyph of its low 8 bits); empty when unknown.
    QString getKey(const quint8 &code) const;
    QString getKey_Show(const quint16 &code) const;

    // Like getValue / getValue_Show, but an unknown text gives no code, so a
    // caller can tell it apart from the "A" key.
    std::optional<quint16> findValue(const QString &name) const;
    std::optional<quint16> findValue_Show(const QString &glyph) const;

    // The 122 rows in the order the tables are filled.
    static const QList<Row> &rows();

private:
    HotkeyKeyValueHandler();
    void initVirtualKey();

    QHash<QString, quint8> m_keyValue;
    QHash<QString, quint8> m_keyValueShow;
};
