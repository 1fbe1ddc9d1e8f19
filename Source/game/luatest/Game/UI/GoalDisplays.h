// The HUD's journal read-outs: a new goal's text slides on, holds and slides
// into the journal icon; a completed goal's text is struck through and
// fades; the journal icon shows on its own, and a collected item's picture
// flies into it with its name beside it.
#pragma once

#include <cstdint>

#include "TWMath/Vector.h"
#include "TWUtil/Array.h"
#include "TWUtil/String.h"

// The journal icon with the items flying into it (simulated time).
class EJournalDisplay {
public:
  EJournalDisplay();
  void UnloadLevel();
  void Render();
  // Fades the icon in over fFadeMs; the fade-out starts fHoldMs after.
  void ShowJournalIcon(float fFadeMs, float fHoldMs);
  void AddCollectible(const char* szLineCode, unsigned hTexture, const EVec2& vStart, const EVec2& vHold,
                      float fDurationMs);
  float GetCollectibleAlpha() const { return m_fItemAlpha; }
  void ProcessCollectible();

  float m_fIconFadeTime, m_fIconTimer, m_fIconHoldTime;  // ms
  float m_fIconFadingOut;  // 0 fading in and holding, 1 fading out
  unsigned m_hItemTexture;
  EVec2 m_vItemStart, m_vItemHold;
  float m_fItemDuration;  // ms
  bool m_bItemActive;
  float m_fItemTimer;  // ms
  char m_szLabel[256];
  const char* m_pLabel;
  EVec2 m_vIconPosition;
  bool m_bIconShowing;
  float m_fItemAlpha;
};

// The read-out of a goal just added (real time).
class ENewGoalDisplay {
public:
  ENewGoalDisplay();
  void Startup();
  void AddGoal(const char* szLineCode);
  void ClearGoal();
  void Render();
  bool IsDone() const { return m_bDone; }

  float m_fSlideTimer, m_fDisplayTimer, m_fJournalTimer;  // ms
  int m_iPhase;  // 0 slide on, 1 display, 2 show journal, 3 slide to journal, 4 hide journal
  EString m_sSpare;
  bool m_bDone;
  EVec2 m_vTextPosition;
  EVec4 m_vTextColour;
  float m_fTextWidth;
  EArray<EString> m_aLines;
  EVec2 m_vTextScale;
  float m_fJournalAlpha;
  float m_fClipFactor;
  uint32_t m_uAppearCue, m_uSlideCue;
  bool m_bSlidePlayed, m_bAppearPlayed, m_bJustAdded;
};

// The struck-through read-out of a goal just completed (real time).
class ECompletedGoalDisplay {
public:
  ECompletedGoalDisplay();
  void Startup();
  void AddGoal(const char* szLineCode);
  void ClearGoal();
  void Render();
  bool IsDone() const { return m_bDone; }

  float m_fSlideTimer, m_fDisplayTimer, m_fFadeTimer;  // ms
  int m_iPhase;  // 0 slide on, 1 display, 5 fade
  EString m_sSpare;
  bool m_bDone;
  EVec2 m_vTextPosition;
  EVec4 m_vTextColour;
  float m_fTextWidth;
  EArray<EString> m_aLines;
  EVec2 m_vTextScale;
  float m_fScratchTimer;  // ms
  uint32_t m_uScratchCue;
  bool m_bScratchPlayed;
};
