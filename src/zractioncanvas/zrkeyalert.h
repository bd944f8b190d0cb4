#pragma once

#include <QImage>

// The alert look of a key that did not act: the key's picture darkened, a
// yellow warning triangle with an exclamation mark over it. Shown for a
// moment (kShownMs), then the key's own picture returns.
class ZRKeyAlert
{
public:
    ZRKeyAlert() = delete;

    static constexpr int kShownMs = 1500;

    // The picture with the alert drawn over it (null stays null).
    static QImage look(const QImage &key);
};
