#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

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
    // Every key of the main profile folders' manifests and of their
    // sub-profiles (pages, folders, screens), through the profile cache
    // where a manifest is cached and from its file where it is not. Each
    // manifest is written whole, replacing the old one; one that cannot be
    // written is logged and left as it was. The number of keys rewritten.
    static int rewriteProfiles(const QStringList &mainFolderPaths, const QJsonArray &rules,
                               const QString &oldName, const QString &newName);
    // Whether a key of those main profile folders' manifests or of their
    // sub-profiles (or a step of a key's multi-action) runs a built-in OBS
    // action; read from the files.
    static bool hasObsKeys(const QStringList &mainFolderPaths);
    // The main profile folders of the pad model (the profile list's entries,
    // and the profile shown).
    static QStringList mainFoldersOfDevice(const QString &deviceModel);

private:
    // The manifests of the main profile folders and of their sub-profiles.
    static QStringList manifestsOf(const QStringList &mainFolderPaths);
};
