// A rank-up banner: it slides to the middle of the screen with a heading
// and a line; the plain kind shrinks away, the new-power kind flies the
// power's picture to the top right, where it stays between two turning
// bursts until removed.
#pragma once

#include <cstdint>

#include "TWMath/Vector.h"

class EFont;

class ERankupCheering {
public:
  enum { kKIND_NONE = 0, kKIND_NO_POWER = 1, kKIND_NEW_POWER = 2 };

  ERankupCheering();
  void InitCheeringNoPower(const EVec2& vStart, const char* szLineCode);
  void InitCheeringNewPower(const EVec2& vStart, const char* szLineCode, unsigned hTexture);
  // Straight to the picture at rest, its text already gone.
  void SetCheerToBling();
  void RemoveCheering() { m_iKind = kKIND_NONE; }
  bool IsDone() const { return m_iKind == kKIND_NONE || m_iPhase == 0; }
  // Fades the picture out (bReverse) or back in after fDelay, over fTime.
  void SetCollectibleAlpha(float fTime, bool bReverse, float fDelay);
  float getCollectibleAlpha();
  void Render();

  // The bursts' alternation, shared by all banners.
  static bool s_bBurstToggle;

  int m_iKind;
  int m_iPhase;  // 1 sliding in, 2 holding, 3 power shown, 0 closing
  float m_fTimer;  // ms
  EVec2 m_vStart;
  char m_szText[255];
  EVec2 m_vTarget;
  EFont* m_pFont;
  EVec2 m_vBaseScale;
  EVec4 m_vColour;
  unsigned m_hPowerTexture;
  unsigned m_idBurstTexture;
  unsigned m_idBadgeTexture;
  float m_fSpinTimer, m_fPulseTimer, m_fBurstTimer;  // ms
  bool m_bFadeReverse;
  float m_fFadeTime, m_fFadeTimer, m_fFadeDelay;  // ms
  bool m_bFading;

private:
  void initGlobal(const EVec2& vStart);
  void displayRankupNoPower();
  void displayRankupNewPower();
  // Slide position and text scale at the banner's time.
  void slide(EVec2& vPos, EVec2& vScale) const;
};
