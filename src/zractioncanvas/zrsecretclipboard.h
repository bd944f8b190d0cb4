#pragma once

#include <QString>

// Puts a secret (a password) on the clipboard for one paste: marked so that
// clipboard managers neither show nor keep it, and taken off the clipboard
// again shortly after, unless something else was copied meanwhile.
// GUI thread only.
class ZRSecretClipboard
{
public:
    ZRSecretClipboard() = delete;

    // The format clipboard managers read to recognise a secret, and its value.
    static constexpr const char *HintFormat = "x-kde-passwordManagerHint";
    static constexpr const char *HintValue = "secret";

    static void copySecret(const QString &text);
};
