// The journal's kid-brain page: the nineteen brains the camp's children
// lost, as faces in a grid of seven: a silhouette until found, the polaroid
// while held, the face once returned.
#pragma once

#include <cstdint>

#include "Game/UIMenuPage.h"

struct EKidBrain {
  EKidBrain() : m_hFace(0), m_hPolaroid(0) { m_szDisplayName[0] = m_szShortName[0] = '\0'; }
  EKidBrain(const char* szShortName, const char* szLineCode);
  uint32_t m_hFace;
  uint32_t m_hPolaroid;
  char m_szDisplayName[255];
  char m_szShortName[255];
};

class EKidBrainPage : public EMenuPage {
public:
  enum { kNUM_BRAINS = 19, kPER_ROW = 7 };
  // The brain states.
  enum { kNOT_FOUND, kHELD, kRETURNED };

  EKidBrainPage();
  void DrawMenu() override;
  void StartUp(EMenuPage* pParent) override;
  void Shutdown() override {}
  void IncrementMenuSelectionRow() override;
  void DecrementMenuSelectionRow() override;
  void IncrementTabSelectionColumn() override;
  void DecrementTabSelectionColumn() override;
  void ItemSelected() override;
  void ReInit() override {}
  void RenderMenu() override;
  EMenuPage* GoBack() override;

  // From "player.stats.brains.<short name>": "redeemed", "held" (any case).
  int GetState(int i) const;
  int GetSelection() const { return m_iSelectedRow; }

  float m_fProgress;
  EKidBrain m_aBrains[kNUM_BRAINS];
  int m_iExitSelection;
  static float s_fTimer;  // ms
  // The short names of the children, which name their pictures and values.
  static const char* const kSHORT_NAMES[kNUM_BRAINS];
};
