/*
 * Shows the player's rank and figment points, and flies collected figments and rank-up signs into
 * the counter. InitProgressAnim and InitRankupAnim queue an animation and ask for the counter to
 * be shown; Render then runs frameMove, the visibility, the rank-up, the digits and the figments
 * in that order. Each figment carries its points and adds them to the shown total when it arrives,
 * and once none are left the total is matched to the script's value. Figments borrow resting
 * places from m_aPlaces, which the constructor fills.
 */
#include "Game/UI/RankCounter.h"

#include <cmath>
#include <new>

#include "Game/AppManagers.h"
#include "Game/UI/HUDSupport.h"
#include "Game/UI/UserInterfaceManager.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ErrorManager.h"

namespace {


// The place and digit textures of a number, thousands first; the count of
// places that have one.
int RankPlaces(int value, unsigned (&places)[4]) {
  hud::UI().GetNumberTexture(value, places[0], places[1], places[2], places[3]);
  int n = 0;
  for (unsigned h : places) n += h != 0;
  return n;
}

}  // namespace

ERankCounter::ERankCounter()
    : m_fRankupTime(0.0f),
      m_vRankupStart(0.0f, 0.0f),
      m_bRankupDone(true),
      m_iShownPoints(0),
      m_iTargetRank(0),
      m_iProgress(0),
      m_iShownRank(0),
      m_fRankPopTimer(600.0f),
      m_fPointsPopTimer(600.0f),
      m_pFigments(nullptr),
      m_aPlaces(kMEMTYPE_UI) {
  m_iCount = 0;
  m_iDisplayState = kUSERITEMS_IDLE;
  m_vHomePosition = EVec2(398.0f, 47.0f);
  m_vDrawPosition = m_vHomePosition;
  m_vPosition = m_vHomePosition;
  m_bHideRequest = true;
  m_pFigments = new (malloc(sizeof(EDataArray<EFigmentItem>)))
      EDataArray<EFigmentItem>("Figment Items", kNUM_FIGMENTS, 0, kMEMTYPE_UI);
  for (int i = 0; i < kNUM_PLACES; ++i) {
    // The resting places follow a circle of radius 180 around (320, 290), half a radian apart: the
    // first is about (220, 440), the second about (160, 373).
    const float a = 0.9817477f - 0.5f * (float)i;
    m_aPlaces.AddData(EFigmentPositions(EVec2(320.0f - 180.0f * cosf(a), 290.0f + 180.0f * sinf(a))));
  }
}

ERankCounter::~ERankCounter() {
  // This must come first, as it walks the array that is destroyed next.
  clearAllFigments();
  m_pFigments->~EDataArray<EFigmentItem>();
  free(m_pFigments);
  m_pFigments = nullptr;
}

void ERankCounter::InitProgressAnim(const EVec2& vStart, unsigned hTexture, const EVec4& vColour, int iValue) {
  const EDataId id = m_pFigments->ElementNew();
  // With the array full the figment is not shown; its points still appear when frameMove next
  // takes the script's total.
  if (!id) {
    g_ErrorManager.TraceMessagef("On screen figments exceed array size");
    return;
  }
  EFigmentItem* p = m_pFigments->ElementGet(id);
  p->m_iValue = iValue;
  p->m_hTexture = hTexture;
  p->m_vStart = vStart;
  p->m_vColour = vColour;
  hud::TextureSize(hTexture, p->m_vSize.x, p->m_vSize.y);
  m_fDisplayTimer = 3000.0f;
  m_bHideRequest = false;
  m_fIconScale = 1.0f;
  // If every place is taken, the figment shares the first one.
  p->m_pSlot = &m_aPlaces[0];
  for (int i = 0; i < m_aPlaces.Num(); ++i) {
    if (!m_aPlaces[i].m_bInUse) {
      p->m_pSlot = &m_aPlaces[i];
      m_aPlaces[i].m_bInUse = true;
      break;
    }
  }
}

void ERankCounter::InitRankupAnim(const EVec2& vStart, int iRank) {
  m_fRankupTime = 0.0f;
  m_fDisplayTimer = 3000.0f;
  m_bHideRequest = false;
  m_vRankupStart = vStart;
  // The old rank stays on display until the sign has arrived; only then does Render copy the
  // target rank.
  m_bRankupDone = false;
  m_iTargetRank = iRank;
}

void ERankCounter::frameMove() {
  if (m_bPinned) {
    m_bHideRequest = true;
    m_fAlpha = 1.0f;
    m_fDisplayTimer = 2700.0f;
  }
  if (m_iDisplayState != kUSERITEMS_IDLE) showCollectible();
  const int iPoints = hud::PlayerInt("stats.figmentPoints");
  if (m_iShownPoints > 99) {
    // A hundred points make one round: 105 becomes 5 and the script object is told to go. One
    // hundred at most is taken off in a frame.
    m_iShownPoints -= 100;
    EScriptObject* pBling = AppManagers() ? AppManagers()->GetScriptVM()->FindScriptByName("RankBling") : nullptr;
    if (pBling) pBling->SendMessage("Go", nullptr, nullptr, 0);
  }
  // While figments are under way the shown total may lag behind the script, so it is matched only
  // when the array is empty.
  if (m_pFigments->GetNumUsed() == 0 && m_iShownPoints != iPoints) m_iShownPoints = iPoints;
}

void ERankCounter::Render() {
  frameMove();
  if (m_bHideRequest)
    hide();
  else
    show();
  EUserInterfaceManager& ui = hud::UI();
  if (ui.GetInventoryAlpha() > m_fAlpha) m_fAlpha = ui.GetInventoryAlpha();
  // This follows the inventory's minimum opacity, so a boss battle hides the counter even with the
  // inventory up.
  if (ui.GetBossBattle() > 0) {
    m_fAlpha = 0.0f;
    clearAllFigments();
  }
  // The rank-up runs before the early returns and goes on while the counter is invisible. The
  // figments are advanced at the end, so they stand still whenever Render returns early.
  if (!m_bRankupDone) updateRankup();
  if (m_fAlpha == 0.0f) return;
  if (hud::BubbleMoving() || hud::ChoiceActive()) return;

  const uint32_t hRank = ui.GetTexture(EUserInterfaceManager::kTEX_Rank);
  const EVec2 vRank = ui.GetTextureSize(EUserInterfaceManager::kTEX_Rank);
  const float w = vRank.x, h = vRank.y;
  const EVec4 vWhite(1.0f, 1.0f, 1.0f, m_fAlpha);
  hud::Sprite(hRank, m_vDrawPosition.x, m_vDrawPosition.y, 0, &vWhite, EVec2(w / 2.0f, h / 2.0f),
              EVec2(m_fIconScale, m_fIconScale));
  const float ms = hud::SimMs();
  // The pops wait until the counter is clearly visible; otherwise they would be over before it had
  // faded in.
  if (m_fAlpha > 0.7f) {
    m_fRankPopTimer += ms;
    m_fPointsPopTimer += ms;
  }

  const EVec2 vDigit = ui.GetNumberTextureDimensions();
  const EVec2 vPivot(vDigit.x / 2.0f, vDigit.y / 2.0f);
  unsigned places[4];

  float t = m_fRankPopTimer / 400.0f;
  if (t > 1.0f) t = 1.0f;
  // The rank's scale eases from 1.28 down to 0.93 over the pop.
  float s = 0.93f + (cosf(hud::kPI * t) + 1.0f) / 2.0f * 0.35f;
  const EVec4 vGold(226.0f / 255.0f, 177.0f / 255.0f, 0.0f, m_fAlpha);
  float x = m_vDrawPosition.x + 81.0f;
  float y = m_vDrawPosition.y + 7.0f;
  float step = (vDigit.x / 2.0f - 4.0f) * s;
  int n = RankPlaces(m_iShownRank, places);
  // Moving back half a step for each further digit keeps the number centred.
  x -= (float)(n - 1) * step / 2.0f;
  for (unsigned hPlace : places) {
    if (!hPlace) continue;
    hud::Sprite(hPlace, x, y, 1, &vGold, vPivot, EVec2(s, s));
    x += step;
  }

  t = m_fPointsPopTimer / 400.0f;
  if (t > 1.0f) t = 1.0f;
  // The rank digits are already queued, so a new rank appears on the following frame, as its pop
  // begins.
  if (m_bRankupDone) m_iShownRank = m_iTargetRank;

  x = m_vDrawPosition.x + 140.0f;
  y = m_vDrawPosition.y + 15.0f;
  s = 0.8f + (cosf(hud::kPI * t) + 1.0f) / 2.0f * 0.4f;
  step = vDigit.x / 2.0f * s;
  const EVec4 vShadow(0.0f, 0.0f, 0.0f, m_fAlpha);
  n = RankPlaces(m_iShownPoints, places);
  // This shift uses the unscaled digit width, so the first digit keeps its place while the pop
  // changes the spacing.
  x -= vDigit.x * (float)(n - 1) / 4.0f;
  for (unsigned hPlace : places) {
    if (!hPlace) continue;
    hud::Sprite(hPlace, x, y - 2.0f, 1, &vWhite, vPivot, EVec2(s, s));
    hud::Sprite(hPlace, x + 1.0f, y - 1.0f, 0, &vShadow, vPivot, EVec2(s, s));
    x += step;
  }

  drawFigments();
}

void ERankCounter::updateRankup() {
  m_fRankupTime += hud::SimMs();
  float p = m_fRankupTime / 500.0f;
  if (p >= 1.0f) {
    m_fRankPopTimer = 0.0f;
    m_fIconScale = 1.0f;
    p = 1.0f;
    m_bRankupDone = true;
  }
  // The end is worked out anew each frame so that the sign follows a counter that is still moving.
  const EVec2 vEnd(m_vDrawPosition.x + 133.0f, m_vDrawPosition.y);
  const EVec2 vPoint = m_vRankupStart + (vEnd - m_vRankupStart) * p;
  float fOpacity = 1.0f;
  if (p > 0.7f) {
    // The sign is opaque for the first 350 ms and then fades; at p = 0.85 half of it is left.
    fOpacity = 1.0f - (p - 0.7f) / 0.3f;
    if (fOpacity < 0.0f) fOpacity = 0.0f;
  }
  const EVec4 vColour(1.0f, 1.0f, 1.0f, fOpacity);
  hud::Sprite(hud::UI().GetTexture(EUserInterfaceManager::kTEX_RankUp), vPoint.x, vPoint.y, 0, &vColour,
              EVec2(0.0f, 0.0f), EVec2(1.0f, 1.0f));
}

void ERankCounter::drawFigments() {
  const float ms = hud::SimMs();
  for (int i = 0; i <= m_pFigments->GetHighestUsed(); ++i) {
    EFigmentItem& f = (*m_pFigments)[i];
    if (!f.m_id) continue;
    const float w = f.m_vSize.x, h = f.m_vSize.y;
    // Both components come to 100 / w, which keeps the proportions: a 200 by 100 texture gets 0.5
    // and is drawn 100 by 50. The zero test covers a figment without a known texture size.
    const EVec2 big = w > 0.0f && h > 0.0f ? EVec2(100.0f / w, (h / w) * 100.0f / h) : EVec2(0.0f, 0.0f);
    const EVec2 small = w > 0.0f && h > 0.0f ? EVec2(50.0f / w, (h / w) * 50.0f / h) : EVec2(0.0f, 0.0f);
    f.m_fTime += ms;
    // Stage 0 flies to the resting place, 1 waits there, 2 flies to the counter and 3 fades out.
    // Stage 3 keeps the running time of stage 2, so p stays at 1 during the fade.
    const float duration = f.m_iStage == 0 ? 300.0f : f.m_iStage == 1 ? 1000.0f : 500.0f;
    float p = f.m_fTime / duration;
    if (p > 1.0f) p = 1.0f;
    float fade = 0.0f;
    const EVec2 vPlace = f.m_pSlot ? f.m_pSlot->m_vPosition : EVec2(0.0f, 0.0f);
    EVec2 from = f.m_vStart, to = vPlace, scale;
    if (f.m_iStage == 0) {
      if (p == 1.0f) {
        f.m_fTime = 0.0f;
        f.m_iStage = 1;
      }
      scale = EVec2(1.0f + (big.x - 1.0f) * p, 1.0f + (big.y - 1.0f) * p);
    } else if (f.m_iStage == 1) {
      if (p == 1.0f) {
        // The place is free for another figment from here on, but the pointer is kept because
        // stage 2 still starts from its position.
        if (f.m_pSlot) f.m_pSlot->m_bInUse = false;
        f.m_iStage = 2;
        f.m_fTime = 0.0f;
      }
      p = 1.0f;
      scale = big;
    } else {
      from = vPlace;
      to = EVec2(m_vPosition.x + 180.0f, m_vPosition.y + 52.0f);
      scale = big + (small - big) * p;
      if (p == 1.0f) f.m_iStage = 3;
      if (f.m_iStage == 3) fade = f.m_fFadeTime / 400.0f;
    }
    const EVec2 vPoint = from + (to - from) * p;
    if (fade > 1.0f) fade = 1.0f;
    f.m_vColour.w = 1.0f - fade;
    // The pivot is the corner, so the sprite is moved back by its whole drawn size: one 100 wide
    // begins 100 left of the path point.
    hud::Sprite(f.m_hTexture, vPoint.x - scale.x * w, vPoint.y - scale.y * h, 0, &f.m_vColour, EVec2(0.0f, 0.0f),
                scale);
    if (p == 1.0f && f.m_iStage == 3) {
      if (f.m_fFadeTime == 0.0f) {
        m_fPointsPopTimer = 0.0f;
        m_iShownPoints += f.m_iValue;
        // Clearing the value keeps the points from being added twice, both when a zero time step
        // leaves the fade time at 0 and when clearAllFigments removes the figment during its fade.
        f.m_iValue = 0;
      }
      f.m_fFadeTime += ms;
      if (fade == 1.0f) m_pFigments->ElementDelete(&f);
    }
  }
}

void ERankCounter::clearAllFigments() {
  for (int i = 0; i <= m_pFigments->GetHighestUsed(); ++i) {
    EFigmentItem& f = (*m_pFigments)[i];
    if (!f.m_id) continue;
    if (f.m_pSlot) f.m_pSlot->m_bInUse = false;
    // Points still in flight are added at once, so removing the figments loses none; a figment
    // that has already paid holds 0.
    m_iShownPoints += f.m_iValue;
    f.m_iValue = 0;
    m_pFigments->ElementDelete(&f);
  }
}

void ERankCounter::UnloadLevel() {
  m_vDrawPosition = m_vHomePosition;
  m_fPointsPopTimer = 0.0f;
  clearAllFigments();
  EUserItems::UnloadLevel();
}
