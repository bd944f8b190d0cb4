#pragma once

#include <QString>

namespace KeyDrawing {

// Writes the built-in icon pack (a ".sdIconPack" folder with its manifest,
// its list of icons and the icons) into the folder of icon packs; false
// (and a line on standard error) when a file cannot be written.
bool writeIconPack(const QString &iconPacksFolder);

} // namespace KeyDrawing
