#pragma once

#include "keydrawing.h"

namespace KeyDrawing {

// One picture for each built-in action that has no picture per choice: the
// action's palette icon and its key picture alike.
QList<Picture> actionPictures();

} // namespace KeyDrawing
