#pragma once

#include <string>
#include <vector>

// Real input on the X display of $DISPLAY through XTest, as a person's mouse
// and keyboard give it: the X server delivers it to whichever client holds
// the focus or a grab. False when there is no display or no XTest.

// Moves the pointer to the screen position and clicks the left button there.
bool xtestClick(int x, int y);

// Moves the pointer to the screen position.
bool xtestMove(int x, int y);

// Presses the keys named by their keysym names ("Control_L", "Shift_L", "k")
// in order and releases them in the reverse order.
bool xtestChord(const std::vector<std::string> &keysymNames);
