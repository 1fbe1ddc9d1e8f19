// The player's mental health as a row of brain lobes at the top left of the
// HUD: four points a lobe, outlined up to the maximum, filled up to the
// shown health, which runs towards the real value one point per 100 ms and
// throbs the last lobe with expanding halos when it moves.
#pragma once

#include "TWMath/Vector.h"
#include "TWUtil/Array.h"
#include "TWUtil/DataArray.h"

// One lobe's place in the bar.
struct EBrainLobe {
  EBrainLobe() : m_vPosition(0.0f, 0.0f), m_fScale(0.0f), m_vPivot(0.0f, 0.0f) {}
  ~EBrainLobe() {}
  void Startup(const EVec2& v) { m_vPosition = v; }
  void Shutdown() {}
  const EVec2& GetPosition() const { return m_vPosition; }
  // Draws the outline for the capacity (0..1) and the filling for fFill.
  void Render(float fFill, const EVec2& vOrigin, float fAlpha, float fScaleAdd, bool bPresent, float fThrob,
              float fCapacity);

  EVec2 m_vPosition;
  float m_fScale;
  EVec2 m_vPivot;
};

// One expanding halo around a lobe that changed.
struct EPulsingHalo : public EDataElement {
  EPulsingHalo() : m_fTime(0.0f), m_vPosition(0.0f, 0.0f) {}
  void InitHalo(const EVec2& v) {
    m_fTime = 0.0f;
    m_vPosition = v;
  }
  // Draws both rings; true once the halo has ended.
  bool Render();

  float m_fTime;  // ms
  EVec2 m_vPosition;
};

class EHealthBar {
public:
  enum { kNUM_LOBES = 18, kLOBES_PER_ROW = 9, kNUM_HALOS = 25 };

  EHealthBar();
  ~EHealthBar() {}
  EHealthBar(const EHealthBar&) = delete;
  EHealthBar& operator=(const EHealthBar&) = delete;

  void Startup();
  void Shutdown();
  void InitLevel() {
    m_fAlpha = 0.0f;
    m_iFadeState = 1;
  }
  // The shown health jumps to the player's "stats.psiHealth".
  void ResetHealth();
  // The shown health empties (a life was lost).
  void ResetLastHealth() { m_fShownHealth = 0.0f; }
  void SetCutsceneHide() {
    m_iFadeState = 1;
    m_fShowTimer = 0.0f;
  }
  void DisplayInventory() {}
  float GetBottomPosition() const { return m_fBottom; }
  float GetAlpha() const { return m_fAlpha; }
  void Render();

  EArray<EBrainLobe>* m_pLobes;
  EDataArray<EPulsingHalo>* m_pHalos;
  float m_fShowTimer;  // ms
  float m_fLobeScale;
  EVec2 m_vPosition;
  float m_fAlpha;
  float m_fShownHealth;
  float m_fLastHealth;
  int m_iFadeState;  // 0 fading in, 1 may fade out
  int m_iSpare;
  float m_fBottom;

  // Shared by every bar: the running throb and the lobes counted last.
  static float s_fThrobTimer;  // ms
  static bool s_bThrobDone;
  static int s_iLobeCount;
};

// Hits on the bar change nothing of its own.
void ProcessHit();
