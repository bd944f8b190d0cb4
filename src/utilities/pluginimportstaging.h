#pragma once

#include <QString>

// The staging folders of plugin imports: an import is unpacked or copied into
// "plugins/.import-<uuid>/" of the data location, checked there and only then
// moved into place, so that a failed or interrupted import leaves nothing in
// the plugin folder that would load at the next start.
namespace PluginImportStaging {

// A new, empty staging folder inside the plugin folder (made); empty when it
// cannot be made (logged).
QString create(const QString &pluginsFolder);

// Removes a staging folder and everything in it, links as links.
void remove(const QString &stagingFolder);

// Removes the staging folders an earlier run left (it was killed while it
// imported); the number removed.
int removeLeftovers(const QString &pluginsFolder);

// Moves the plugin folder `name` out of a staging folder into the plugin
// folder once it passes the checks of an import: the staging folder holds
// exactly that folder, which is a real folder with a regular "manifest.json".
// An installed plugin of that name (a folder, or a link to one elsewhere) is
// replaced; what a link points to is never touched. The staging folder is
// removed in every case. False (logged) when nothing was installed.
[[nodiscard]] bool install(const QString &stagingFolder, const QString &name,
                           const QString &pluginsFolder);

} // namespace PluginImportStaging
