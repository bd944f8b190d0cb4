#pragma once

#include <QString>

// The texts the palette reads from plugin folders: the localisation file of
// the current language, a plugin's category heading, and translated action
// names and tool tips. Files are read on every call; nothing is cached.
namespace ZRPaletteTexts {

// "<pluginsFolder>/<pluginFolderName>/<language>.json" for the current
// interface language (the file need not exist), native separators.
QString localisationFile(const QString &pluginsFolder, const QString &pluginFolderName);
// The string under a top-level key of a JSON file; empty when missing.
QString topLevelText(const QString &jsonFile, const QString &key);
// The string under key inside the object of the action UUID; empty when missing.
QString actionText(const QString &jsonFile, const QString &actionUUID, const QString &key);
// The category heading of a plugin: fixed texts for the built-in plugins,
// else its localisation file's "Category", else its manifest's, else "Custom".
QString pluginCategory(const QString &pluginFolderName, const QString &pluginsFolder);
// The translated "Custom" heading.
QString customCategory();

} // namespace ZRPaletteTexts
