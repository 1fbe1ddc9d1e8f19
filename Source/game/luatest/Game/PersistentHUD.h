// The HUD's three quick-pick power buttons. Only the calls of the input
// modes so far; the buttons draw nothing yet. The calls are virtual so that
// tests can watch them.
#pragma once

class EPersistentHUD {
public:
  virtual ~EPersistentHUD() {}
  // A quick-pick button was pressed with the value (256 from the modes).
  virtual void ButtonPressed(int eSlot, float fValue) {
    (void)eSlot;
    (void)fValue;
  }
  // The slot's power was activated: its button pops.
  virtual void ActivatePower(int eSlot) { (void)eSlot; }
  // The slot was given a new power.
  virtual void ProgramButton(int eSlot) { (void)eSlot; }
  // The slot took another slot's old power.
  virtual void SetQuickPowerButton(int eSlot) { (void)eSlot; }
  // The slot was emptied.
  virtual void ResetButton(int eSlot) { (void)eSlot; }
  // The buttons start over (a level, confusion).
  virtual void InitLevel() {}
  // A merit badge is being shown over the buttons.
  virtual bool IsBadgeAnimating() const { return false; }
  // Calls of the HUD owner.
  void Render() {}
  void SetCutsceneHide() {}
  void SetCutsceneShow() {}
  void ResetButtons() {}
};
