#pragma once

#include "hookmac/cgtypes.h"

#include <QList>
#include <QObject>
#include <QString>

// Synthetic keyboard input: single keys, key combinations (also ending in a
// mouse click, codes 161 to 163) and typed text, posted through the platform
// layer. Short-lived, stateless; callable from any thread.
//
// One process-wide lock serialises each whole key, combination and text, so
// the modifiers of two threads' combinations never interleave.
class SimulatedKeyboardEvent : public QObject
{
    Q_OBJECT

public:
    explicit SimulatedKeyboardEvent(QObject *parent = nullptr);

    void sendKey(quint16 code, bool fast);
    void implementSimulateKeyboardInput(QList<quint16> &codes, bool fast);
    // Glyphs of the display table ("⌘", "V"); a glyph that is not in the table
    // makes the whole combination press nothing (logged).
    void implementSimulateKeyboardInput(QList<QString> &glyphs, bool fast);
    void sendKeyboardMouesEvent(const QList<quint16> &codes, bool fast);
    // Types the text; text with characters the keyboard layout has no key for
    // (see Platform::canTypeText) is pasted through the clipboard instead, on
    // the GUI thread (handed to it from other threads).
    void sendString(const QString &text);
    void testSimulateKeyboardInput();

    // The pause between the steps of a combination, in microseconds.
    static constexpr unsigned long NormalPauseUs = 60000;
    static constexpr unsigned long FastPauseUs = 60;
};

void postKeyboardEvent(quint16 code, bool down);
void postKeyboardEvent(quint16 code, bool down, quint64 flags);
void postUnicode(const QString &text);
void postUnicode(const QString &text, quint64 flags);
