// The number keypad of the HUD.
#pragma once

class ENumberedKeypad {
public:
  // Whether the keypad is up and takes the input.
  bool IsActive() const { return false; }
};
