// The rank badge with the rank in gold and the figment points in white.
// Each collected figment grows where it was found, pauses at one of fifteen
// places on a large circle and shrinks into the counter, where its points
// count; every 100 points the counter wraps and tells the scripts.
#pragma once

#include "Game/UI/UserItems.h"
#include "TWUtil/Array.h"

// One pause place on the circle.
struct EFigmentPositions {
  EFigmentPositions() : m_vPosition(0.0f, 0.0f), m_bInUse(false) {}
  explicit EFigmentPositions(const EVec2& v) : m_vPosition(v), m_bInUse(false) {}
  EVec2 m_vPosition;
  bool m_bInUse;
};

// One figment on its way to the counter.
struct EFigmentItem : public EDataElement {
  EFigmentItem()
      : m_hTexture(0), m_vColour(1.0f, 1.0f, 1.0f, 1.0f), m_vStart(0.0f, 0.0f), m_pSlot(nullptr), m_fTime(0.0f),
        m_fFadeTime(0.0f), m_iValue(0), m_iStage(0), m_vSize(0.0f, 0.0f) {}

  unsigned m_hTexture;
  EVec4 m_vColour;
  EVec2 m_vStart;
  EFigmentPositions* m_pSlot;  // not owned
  float m_fTime;               // ms in the current stage
  float m_fFadeTime;           // ms since it reached the counter
  int m_iValue;                // points; 0 once counted
  int m_iStage;                // 0 grow, 1 pause, 2 shrink, 3 arrived
  EVec2 m_vSize;               // the picture's size, taken when it starts
};

class ERankCounter : public EUserItems {
public:
  enum { kNUM_FIGMENTS = 20, kNUM_PLACES = 15 };

  ERankCounter();
  ~ERankCounter() override;
  void Render() override;
  void UnloadLevel() override;
  void frameMove() override;

  void SetRank(int r) { m_iTargetRank = m_iShownRank = r; }
  void SetProgress(int p) { m_iShownPoints = m_iProgress = p; }
  // Starts a figment at the screen point; dropped with a trace when 20 fly.
  void InitProgressAnim(const EVec2& vStart, unsigned hTexture, const EVec4& vColour, int iValue);
  // Starts the rank-up badge at the screen point; the rank shows at its end.
  void InitRankupAnim(const EVec2& vStart, int iRank);
  void drawFigments();
  void updateRankup();
  // Ends every figment, counting its points at once.
  void clearAllFigments();

  float m_fRankupTime;  // ms
  EVec2 m_vRankupStart;
  bool m_bRankupDone;
  int m_iShownPoints;
  int m_iTargetRank;
  int m_iProgress;
  int m_iShownRank;
  float m_fRankPopTimer;    // ms
  float m_fPointsPopTimer;  // ms
  EDataArray<EFigmentItem>* m_pFigments;
  EArray<EFigmentPositions> m_aPlaces;
};
