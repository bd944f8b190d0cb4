#pragma once

#include <QDir>
#include <QTextStream>

// Draws the key pictures of the built-in OBS Studio actions into the OBS
// plugin's "Images" folder under the bundled plugins' folder: one picture per
// action, and an active one for each toggle action. false (reported on
// errors) when a picture cannot be written.
bool drawObsPictures(const QDir &bundledPlugins, QTextStream &errors);
