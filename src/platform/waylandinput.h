#pragma once

#include "keyboardlayout.h"
#include "uinputwriter.h"

#include <QHash>
#include <QMutex>
#include <QPointF>
#include <QSize>
#include <QString>

#include <atomic>

// Synthetic input on a Wayland session, where XTest reaches nothing: keys,
// combinations, media and volume keys, typed text, clicks and the wheel go
// through uinput virtual devices, so whatever window has the focus receives
// them like input from a real keyboard and mouse. One device carries keys,
// buttons and the wheel; a second, absolute one only moves the pointer to a
// given position (over the area given, the whole desktop). Virtual key codes
// become Linux key codes by LinuxKeyCodes; text is typed with the keys of the
// keyboard layout, and text the layout has no keys for is refused by
// canType() (the caller pastes it instead).
//
// Nothing is posted while the screen is locked. Thread-safe.
class WaylandInput
{
public:
    // The devices are created at once on the path ("/dev/uinput", or a plain
    // file that then receives the records; see UInputWriter).
    WaylandInput(const QString &devicePath, const QSize &desktopArea,
                 const KeyboardLayout &layout = KeyboardLayout());
    ~WaylandInput();
    Q_DISABLE_COPY_MOVE(WaylandInput)

    // Whether the key device exists; when not, describe() says why.
    bool available() const;
    // One line for the log: the path in use, or why there is none.
    QString describe() const;
    QString layoutName() const { return m_layout.name(); }

    void postKey(quint16 code, bool down, quint64 flags);
    void postUnicodeUnit(char16_t unit, bool down, quint64 flags);
    bool canType(const QString &text) const;
    // A negative coordinate clicks where the pointer is.
    void postMouseEvent(int button, int type, const QPointF &position);
    void postScrollWheel(int vertical, int horizontal);
    // 0 on success; -1 for a key number without a Linux key, -2 without device.
    int postAuxKey(quint8 key, bool down);

    void setScreenLocked(bool locked);
    bool screenLocked() const { return m_locked.load(); }

    // Destroys the devices (also done by the destructor).
    void close();

private:
    bool mayPost();
    void holdFlags(quint64 flags, bool down);

    QString m_path;
    KeyboardLayout m_layout;
    UInputWriter m_keys;
    UInputWriter m_pointer;
    QString m_description;
    std::atomic<bool> m_locked{false};
    std::atomic<bool> m_lockReported{false};

    QMutex m_textMutex;
    char16_t m_pendingHigh[2] = {0, 0};
    QHash<quint32, KeyboardLayout::Press> m_textPresses;
};
