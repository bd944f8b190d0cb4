#pragma once

#include <limits>

// The mouse action's "xCoordinate" or "yCoordinate" when its field was left
// empty: no position (a click goes where the pointer is, a move does
// nothing). Every other number, 0 and negative ones included, is a desktop
// position; the desktop reaches into negative coordinates where a screen lies
// left of or above the primary one.
inline constexpr int kMouseActionEmptyCoordinate = std::numeric_limits<int>::min();
