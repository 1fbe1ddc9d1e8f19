// Keys pressed in the game's window on an X display, as a player's keyboard
// gives them to it, from the test's own process.
#pragma once

#include <string>
#include <vector>

namespace sample {

// Whether a viewable window named "Quillomar" shows on the display.
bool GameWindowShows(const std::string& display);

// The keys sent down (or up) to the game's window, as xdotool's keydown and
// keyup with --window send them. Names are X keysym names ("w", "space",
// "KP_4", "Escape"), or ctrl, shift, alt; "ctrl+g" is keys pressed
// together. With holdMs of 0 or more the keys go down, stay down that long
// and come up again. Returns once the X server has handled every key, so
// that they wait in the game's queue; false when the window is not there or
// a key has no name.
bool SendGameKeys(const std::string& display, const std::vector<std::string>& keys, bool bDown, int holdMs = -1);

}  // namespace sample
