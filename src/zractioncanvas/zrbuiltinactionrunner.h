#pragma once

#include <QJsonObject>
#include <QString>

// The built-in actions that need nothing of a key slot: pad brightness, web
// sites, hotkeys, opening files, media keys, mouse events and the system
// actions. A key press and a multi-action item run them alike, with the
// Settings of the action or of the item. Callable from any thread; each
// operation blocks its caller for its own pauses.
class ZRBuiltInActionRunner
{
public:
    ZRBuiltInActionRunner() = delete;

    // Carries out the action when it is one of the above; false (nothing
    // done) for any other action type.
    static bool run(const QString &actionUUID, const QJsonObject &settings);

    // Why the action cannot run with these Settings (a web site without an
    // address, an opener without a file, a hotkey without keys, a mouse event
    // without its event, a text without text, a scene switch without its
    // scene); empty when it has what it needs or is another action type.
    static QString missingSetting(const QString &actionUUID, const QJsonObject &settings);
    // True (after logging the reason, once per action type, reason and
    // Settings for the whole run) when missingSetting names a reason: the
    // caller then does nothing.
    static bool refuseUnconfigured(const QString &actionUUID, const QJsonObject &settings);

    // The media key of a multimedia index 0 to 6; 0 for any other index.
    static quint16 multimediaKeyCode(int index);
    static void mouseEvent(int event, int button, int x, int y, int amount);
    // False when the action type is no system action.
    static bool runSystemAction(const QString &actionUUID);
    // The system actions of another desktop: the launcher and the screenshot
    // tool of this one, or a short notice where it has no counterpart.
    static void runDesktopCounterpart(const QString &name);
};
