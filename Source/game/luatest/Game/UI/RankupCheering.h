// A rank-up banner of the HUD. It shows nothing yet: the HUD owner keeps
// two and draws them with the counters. Until it draws, a banner only keeps
// what it was asked to show.
#pragma once

#include <cstdio>

#include "TWMath/Vector.h"

class ERankupCheering {
public:
  // What the banner shows: 0 idle, 1 a rank-up, 2 a rank-up with a power.
  enum { kIDLE = 0, kNO_POWER = 1, kNEW_POWER = 2 };

  void Render() {}
  // Kind 1 with the text (null keeps the previous one) at the point.
  void InitCheeringNoPower(const EVec2& vPosition, const char* szText) {
    start(kNO_POWER, vPosition, 0);
    if (szText) snprintf(m_szText, sizeof(m_szText), "%s", szText);
  }
  // Kind 2 with the picture; the banner's text is always its own line.
  void InitCheeringNewPower(const EVec2& vPosition, const char* szText, unsigned hPicture) {
    (void)szText;
    start(kNEW_POWER, vPosition, hPicture);
    snprintf(m_szText, sizeof(m_szText), "%s", "/GLZF027TO/");
  }
  void RemoveCheering() { m_iKind = kIDLE; }
  // True unless the banner is showing.
  bool IsDone() const { return m_iKind == kIDLE; }
  // Fades the picture out (bHide) or back in over fTimeMs after fDelayMs;
  // nothing while the banner is idle.
  void SetCollectibleAlpha(float fTimeMs, bool bHide, float fDelayMs) {
    if (m_iKind == kIDLE) return;
    m_fFadeTime = fTimeMs > 0.0f ? fTimeMs : 100.0f;
    m_bFadeOut = bHide;
    m_fFadeDelay = fDelayMs;
  }

  int GetKind() const { return m_iKind; }
  EVec2 GetPosition() const { return m_vPosition; }
  const char* GetText() const { return m_szText; }
  unsigned GetPicture() const { return m_hPicture; }
  float GetFadeTime() const { return m_fFadeTime; }
  bool IsFadingOut() const { return m_bFadeOut; }
  float GetFadeDelay() const { return m_fFadeDelay; }

private:
  void start(int iKind, const EVec2& vPosition, unsigned hPicture) {
    m_iKind = iKind;
    m_vPosition = vPosition;
    m_hPicture = hPicture;
    m_fFadeTime = m_fFadeDelay = 0.0f;
    m_bFadeOut = false;
  }

  int m_iKind = kIDLE;
  EVec2 m_vPosition = EVec2(0.0f, 0.0f);
  unsigned m_hPicture = 0;
  char m_szText[256] = {};
  float m_fFadeTime = 0.0f;  // ms
  bool m_bFadeOut = false;
  float m_fFadeDelay = 0.0f;  // ms
};
