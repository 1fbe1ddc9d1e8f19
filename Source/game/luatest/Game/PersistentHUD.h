// The HUD's three quick-pick power buttons: the power icons with their
// recharge fill, the not-available badge, key labels and ammunition, the
// flight of a newly programmed power from the bubble and the pop of an
// activated one. The calls of the input modes are virtual so that
// tests can watch them.
#pragma once

#include "TWMath/Vector.h"

struct SProgrammableButton {
  SProgrammableButton() : m_vPosition(0.0f, 0.0f), m_hTexture(0), m_fActivationTime(0.0f), m_bSet(false), m_bProgrammed(false) {}
  EVec2 m_vPosition;
  unsigned m_hTexture;
  float m_fActivationTime;  // s
  bool m_bSet;
  bool m_bProgrammed;
};

class EPersistentHUD {
public:
  EPersistentHUD();
  virtual ~EPersistentHUD() {}
  void setup();
  virtual void InitLevel();
  // A power was put on the quick pick (0, 1 or 2).
  virtual void SetQuickPowerButton(int eSlot);
  // The power's icon flies from the bubble to the button.
  virtual void ProgramButton(int eSlot);
  // The button pops.
  virtual void ActivatePower(int eSlot);
  virtual void ButtonPressed(int eSlot, float fValue) {
    (void)eSlot;
    (void)fValue;
  }
  void animateButtons() {}
  void ResetButtons();
  virtual void ResetButton(int eSlot);
  virtual bool IsBadgeAnimating() const { return m_bProgramming || m_bActivating; }
  // Fade out or in over a second of real time while called every frame.
  void SetCutsceneHide();
  void SetCutsceneShow();
  float GetAlpha() const { return m_fAlpha; }
  void Render();
  // An ammunition count at the position: the infinity sign when the first
  // place texture is it (bIcon), else the digits growing leftwards.
  void drawPowerCounterText(const EVec2& vPos, const unsigned* pTextures, int iCount, bool bIcon);
  // The button of a quick pick: the array holds 1, 0, 2 in that order.
  SProgrammableButton& Button(int eSlot) { return m_aButtons[SlotIndex(eSlot)]; }
  static int SlotIndex(int eSlot) { return eSlot == 1 ? 0 : eSlot == 0 ? 1 : 2; }

  float m_fAlpha;
  SProgrammableButton m_aButtons[3];
  EVec2 m_vFlightStart, m_vFlightEnd, m_vFlightPos, m_vPopOffset;
  bool m_bProgramming;
  bool m_bActivating;
  float m_fFlightTime;  // s
  int m_eAnimatedButton;

private:
  void animatePowers();
};
