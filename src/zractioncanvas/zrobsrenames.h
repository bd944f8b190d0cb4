#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// OBS names that keys keep in their settings (a scene's, an input's),
// rewritten when OBS renames them. A rule {"action": action UUID, "key":
// settings key} says which setting of which action holds such a name; per
// key, and per multi-action step, the first rule whose setting equals the
// old name gives it the new one.
class ZRObsRenames
{
public:
    ZRObsRenames() = delete;

    // The action object, and its multi-action steps, rewritten; true when
    // anything changed.
    static bool rewriteAction(QJsonObject &action, const QJsonArray &rules, const QString &oldName,
                              const QString &newName);
    // Every key of the main profile folder's manifest and of its sub-profiles
    // (pages, folders, screens), through the profile cache where the profile
    // is cached. The number of keys rewritten; a manifest that cannot be
    // written is logged and left as it was.
    static int rewriteProfile(const QString &mainFolderPath, const QJsonArray &rules,
                              const QString &oldName, const QString &newName);
};
