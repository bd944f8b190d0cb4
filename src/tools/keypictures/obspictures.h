#pragma once

#include "keydrawing.h"

namespace KeyDrawing {

// The key pictures of the built-in OBS Studio actions, in the OBS plugin's
// folder: one picture per action, and an active one for each toggle action.
QList<Picture> obsPictures();

} // namespace KeyDrawing
