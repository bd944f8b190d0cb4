#pragma once

#include <QList>
#include <QtGlobal>

// Virtual key codes of the key tables (/*HotkeyKeyValueHandler*/) to Linux
// input key codes (linux/input-event-codes.h), for the uinput path of Wayland
// sessions; the X11 path has its own table of key symbols (x11desktop.cpp).
// The modifiers follow the same rule as there and as Qt: Command is Control,
// Control is Super (Meta) and Option is Alt.
class LinuxKeyCodes
{
public:
    LinuxKeyCodes() = delete;

    // The Linux key code of a virtual key code; 0 where there is none.
    static int keyOf(quint16 code);
    // The virtual key code of a Linux key code; -1 for none.
    static int codeOfKey(int key);
    // The Linux key code of an auxiliary key number (media, volume,
    // brightness); 0 for a number without a counterpart.
    static int auxKeyOf(quint8 key);
    // Every Linux key code the two tables can post.
    static QList<int> allKeys();
    // Whether the virtual key code is a modifier key (Command, Shift, ...).
    static bool isModifier(quint16 code);
};
