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

    // The media key of a multimedia index 0 to 6; 0 for any other index.
    static quint16 multimediaKeyCode(int index);
    static void mouseEvent(int event, int button, int x, int y, int amount);
    // False when the action type is no system action.
    static bool runSystemAction(const QString &actionUUID);
};
