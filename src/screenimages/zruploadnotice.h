#pragma once

#include <QString>

#include <functional>

// The message boxes of the picture-upload windows, in one place so that tests
// can take the texts instead of a modal box.
class ZRUploadNotice
{
public:
    enum class Kind { Error, Information };
    using Hook = std::function<void(Kind kind, const QString &title, const QString &text)>;

    // Shows a modal box without parent, the single button Ok and no default
    // button; with a hook installed, hands the texts to the hook instead.
    static void show(Kind kind, const QString &title, const QString &text);
    static void setHookForTesting(Hook hook);
};
