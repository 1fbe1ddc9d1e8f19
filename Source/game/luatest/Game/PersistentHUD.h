// The HUD's three quick-pick power buttons. Only the calls of the input
// modes so far; the buttons draw nothing yet.
#pragma once

class EPersistentHUD {
public:
  // A quick-pick button was pressed with the value (256 from the modes).
  void ButtonPressed(int eSlot, float fValue) {
    (void)eSlot;
    (void)fValue;
  }
  // The slot's power was activated: its button pops.
  void ActivatePower(int eSlot) { (void)eSlot; }
  // Calls of the HUD owner.
  void InitLevel() {}
  void Render() {}
  void SetCutsceneHide() {}
  void SetCutsceneShow() {}
  bool IsBadgeAnimating() const { return false; }
  void ResetButtons() {}
  void ResetButton(int eSlot) { (void)eSlot; }
};
