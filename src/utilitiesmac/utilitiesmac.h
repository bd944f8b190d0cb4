#pragma once

#include <QList>
#include <QRect>
#include <QString>

// What the system asks the desktop about applications, the screen and the
// input permission. An application is identified by the canonical path of its
// executable. Stateless; callable from any thread.
class UtilitiesMac
{
public:
    // The programs with a window on the desktop, each once, in the desktop's order.
    static QList<QString> getAllRunningUIProcessInfo();
    // The program in front; empty when there is none.
    static QString getTheForegroundWindow();
    // Whether some process's command line holds the name as a literal,
    // case-sensitive text; the name is never part of a command.
    static bool applicationIsLaunched(const QString &name);
    static QRect getScreenBounds();
    static qreal getScreenScaleFactor();
    static void openAccessibilityWidow();
    static void openKeyboardWindow();
    static bool getAccessibilityAuthorization();
};
