/*
 * Draws the rank-up banner: lines of text grow while they slide from a start point to a fixed
 * target, hold there and shrink away. With a new power, a picture rides along and then flies off
 * to stay on the HUD in front of two turning bursts. An Init call sets kind, start and text;
 * Render then advances m_fTimer and passes control to the display method for the kind, which takes
 * position and scale from slide. The timer runs on through the phases, so their limits, 500, 3500
 * and 4000 ms, count from the banner's start.
 */
#include "Game/UI/RankupCheering.h"

#include <cmath>
#include <cstdio>

#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppText.h"
#include "Game/PersistentHUD.h"
#include "Game/UI/HUDSupport.h"
#include "Game/UI/UserInterfaceManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/TextureManager.h"

// Shared by the banners: true while the bursts brighten and stay lit, false while they fade and
// stay dark. displayRankupNewPower flips it.
bool ERankupCheering::s_bBurstToggle = true;

namespace {

const char kBURST[] = "WorkResource/Textures/icons/Bubble/Clairvoyanceable_Burst.tga";
const char kBADGE[] = "WorkResource/Textures/UI/Sayline Heads/Zade_BadgeHintIcon.tga";

// Gives the game texture id, not a renderer handle; CheerHandle turns one into the other. Without
// a texture manager both give 0.
unsigned CheerTexture(const char* szPath) {
  EGameTextureManager* p = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  return p ? p->AddTexture(szPath, 1, nullptr) : 0;
}

uint32_t CheerHandle(unsigned id) {
  EGameTextureManager* p = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  return p && id ? p->GetTextureHandle(id) : 0;
}

EFont* MainFont() { return AppText() ? AppText()->GetFont((unsigned)AppText()->m_iMainFont) : nullptr; }

// Without the text system the line code itself is copied. Text longer than the buffer is cut and
// still terminated.
void CheerLocalised(char* pOut, size_t size, const char* szCode) {
  snprintf(pOut, size, "%s", AppText() ? AppText()->LookupLocalizedString(szCode) : szCode);
}

}  // namespace

// The fade time starts at 1 rather than 0 because getCollectibleAlpha divides by it even when no
// fade was asked for.
ERankupCheering::ERankupCheering()
    : m_iKind(kKIND_NONE),
      m_iPhase(0),
      m_fTimer(0.0f),
      m_vStart(0.0f, 0.0f),
      m_szText{},
      m_vTarget(320.0f, 190.0f),
      m_pFont(nullptr),
      m_vBaseScale(0.85f, 0.85f),
      m_vColour(1.0f, 1.0f, 1.0f, 1.0f),
      m_hPowerTexture(0),
      m_idBurstTexture(CheerTexture(kBURST)),
      m_idBadgeTexture(CheerTexture(kBADGE)),
      m_fSpinTimer(0.0f),
      m_fPulseTimer(0.0f),
      m_fBurstTimer(0.0f),
      m_bFadeReverse(false),
      m_fFadeTime(1.0f),
      m_fFadeTimer(1.0f),
      m_fFadeDelay(0.0f),
      m_bFading(false) {}

void ERankupCheering::initGlobal(const EVec2& vStart) {
  m_fTimer = 0.0f;
  m_vStart = vStart;
  m_iPhase = 1;
  m_fSpinTimer = m_fPulseTimer = 0.0f;
  m_pFont = MainFont();
  m_fBurstTimer = 0.0f;
}

void ERankupCheering::InitCheeringNoPower(const EVec2& vStart, const char* szLineCode) {
  m_iKind = kKIND_NO_POWER;
  m_hPowerTexture = 0;
  // A null code leaves the text of the previous banner in place.
  if (szLineCode) CheerLocalised(m_szText, sizeof(m_szText), szLineCode);
  initGlobal(vStart);
}

void ERankupCheering::InitCheeringNewPower(const EVec2& vStart, const char* /*szLineCode*/, unsigned hTexture) {
  m_iKind = kKIND_NEW_POWER;
  m_hPowerTexture = hTexture;
  CheerLocalised(m_szText, sizeof(m_szText), "/GLZF027TO/");
  initGlobal(vStart);
}

// Skips the slide and the hold. At phase 3 and 4000 ms the flight gives (4000 - 3500) / 500 = 1,
// so the text has scale 0 and the badge picture is already at its resting place.
void ERankupCheering::SetCheerToBling() {
  m_iKind = kKIND_NEW_POWER;
  m_idBadgeTexture = CheerTexture(kBADGE);
  m_hPowerTexture = CheerHandle(m_idBadgeTexture);
  CheerLocalised(m_szText, sizeof(m_szText), "/GLZF027TO/");
  m_fSpinTimer = m_fPulseTimer = m_fFadeTimer = 0.0f;
  m_fFadeTime = 100.0f;
  m_iPhase = 3;
  m_fTimer = 4000.0f;
  m_vStart = m_vTarget;
  m_pFont = MainFont();
  m_fBurstTimer = 0.0f;
}

// Sets up a picture fade, ignored while idle. A time of zero or less becomes 100 ms, which also
// keeps the later division valid.
void ERankupCheering::SetCollectibleAlpha(float fTime, bool bReverse, float fDelay) {
  if (m_iKind == kKIND_NONE) return;
  m_fFadeTime = fTime <= 0.0f ? 100.0f : fTime;
  m_bFadeReverse = bReverse;
  m_fFadeDelay = fDelay;
  m_fFadeTimer = 0.0f;
  m_bFading = true;
}

// Moves the fade on by one frame, so it must be called once a frame. The result is the inverse of
// the picture's alpha: 50 ms into a forward fade of 200 ms it returns 0.75 and the picture is
// drawn at 0.25.
float ERankupCheering::getCollectibleAlpha() {
  const float ms = hud::SimMs();
  m_fFadeDelay -= ms;
  if (m_fFadeDelay > 0.0f) return m_bFadeReverse ? 0.0f : 1.0f;
  m_fFadeDelay = 0.0f;
  m_fFadeTimer += ms;
  float e = m_fFadeTimer / m_fFadeTime;
  if (e > 1.0f) {
    m_fFadeTimer = m_fFadeTime;
    // A finished forward fade hands the picture back to the HUD's own alpha. A reverse one stays
    // active, since ending it would make the picture reappear.
    if (!m_bFadeReverse) m_bFading = false;
    e = 1.0f;
  }
  if (m_bFadeReverse) return e < 0.0f ? 0.0f : e;
  return 1.0f - e;
}

void ERankupCheering::Render() {
  if (m_iKind == kKIND_NONE) return;
  m_fTimer += hud::SimMs();
  if (m_iKind == kKIND_NO_POWER)
    displayRankupNoPower();
  else
    displayRankupNewPower();
}

// Position and growth share one 500 ms ramp. While shrinking, the position is already at the
// target and the scale falls from 3500 to 4000 ms: at 3750 ms it is half the base scale. The
// shrinking phases start no earlier than 3500 ms, so q needs no lower limit.
void ERankupCheering::slide(EVec2& vPos, EVec2& vScale) const {
  float p = m_fTimer / 500.0f;
  if (p > 1.0f) p = 1.0f;
  vPos = m_vStart + (m_vTarget - m_vStart) * p;
  float s = p;
  const bool bShrinking = (m_iKind == kKIND_NO_POWER && m_iPhase == 0) || (m_iKind == kKIND_NEW_POWER && m_iPhase == 3);
  if (bShrinking) {
    float q = (m_fTimer - 3500.0f) / 500.0f;
    if (q > 1.0f) q = 1.0f;
    s = 1.0f - q;
  }
  vScale = EVec2(s * m_vBaseScale.x, s * m_vBaseScale.y);
}

void ERankupCheering::displayRankupNoPower() {
  if (m_iPhase != 0 && m_iPhase != 1 && m_iPhase != 2) return;
  const float t = m_fTimer;
  // Tested before drawing, so the banner goes idle at 4000 ms without one more frame at scale
  // zero.
  if (m_iPhase == 0 && (t - 3500.0f) / 500.0f > 1.0f) {
    m_iKind = kKIND_NONE;
    return;
  }
  EVec2 vPos, vScale;
  slide(vPos, vScale);
  const float L = 30.0f * vScale.y;
  if (EFont* pFont = m_pFont) {
    char szHeading[255];
    CheerLocalised(szHeading, sizeof(szHeading), "/GLZD362TO/");
    int ascent = 0, descent = 0;
    const float total = pFont->GetStringHeight(szHeading, ascent, descent) + L;
    const float y = vPos.y - total / 2.0f;
    pFont->DisplayText2(vPos.x, y, szHeading, 9, &m_vColour, nullptr, &vScale, 1, 0.0f, false, &vPos);
    pFont->DisplayText2(vPos.x, y + L, m_szText, 9, &m_vColour, nullptr, &vScale, 1, 0.0f, false, &vPos);
  }
  // The exact comparison holds because slide clamps its ramp to exactly 1, which leaves the base
  // scale unchanged.
  const bool bArrived = vScale.x == m_vBaseScale.x && m_iPhase != 0;
  if (bArrived && (t - 500.0f) / 3000.0f > 1.0f) m_iPhase = 0;
  else if (m_iPhase == 1 && t / 500.0f >= 1.0f) m_iPhase = 2;
}

// While this returns early, Render still advances m_fTimer but the phase stands still. Afterwards
// the phase catches up by one step a frame.
void ERankupCheering::displayRankupNewPower() {
  if (!AppRenderState() || AppRenderState()->m_bClairvoyanceActive || (m_iPhase == 3 && AppManagers()->m_bHideHUD))
    return;
  const float t = m_fTimer;
  const EPersistentHUD* pButtons = hud::UI().GetPersistentHUD();
  const float h = pButtons ? pButtons->GetAlpha() : 1.0f;
  const float c = getCollectibleAlpha();
  const float fPictureAlpha = m_bFading && h > 0.0f ? 1.0f - c : h;

  const float real = hud::RealMs();
  m_fSpinTimer += real;
  m_fPulseTimer += real;
  // The lit half of the cycle lasts 3 seconds and the dark half 5; each flip restarts the 500 ms
  // burst ramp.
  const float period = s_bBurstToggle ? 3000.0f : 5000.0f;
  if (m_fPulseTimer / period > 1.0f) {
    s_bBurstToggle = !s_bBurstToggle;
    m_fPulseTimer = 0.0f;
    m_fBurstTimer = 0.0f;
  }

  EVec2 vPos, vScale;
  slide(vPos, vScale);
  const float L = 30.0f * vScale.y;
  EFont* pFont = m_pFont;
  char szMiddle[255];
  CheerLocalised(szMiddle, sizeof(szMiddle), "/GLZC008TO/");
  float y = vPos.y;
  if (pFont && (m_iPhase == 1 || m_iPhase == 2 || m_iPhase == 3)) {
    char szHeading[255];
    CheerLocalised(szHeading, sizeof(szHeading), "/GLZD362TO/");
    int ascent = 0, descent = 0;
    const float total = 2.0f * L + pFont->GetStringHeight(szHeading, ascent, descent);
    y = vPos.y - total / 2.0f;
    // Once the text has shrunk to nothing it is skipped, and just the picture and its bursts
    // remain.
    if (sqrtf(vScale.x * vScale.x + vScale.y * vScale.y) > 0.0f) {
      pFont->DisplayText2(vPos.x, y + L, szHeading, 9, &m_vColour, nullptr, &vScale, 1, 0.0f, false, &vPos);
      pFont->DisplayText2(vPos.x, y + 2.0f * L, szMiddle, 9, &m_vColour, nullptr, &vScale, 1, 0.0f, false, &vPos);
      pFont->DisplayText2(vPos.x, y + 3.0f * L, m_szText, 9, &m_vColour, nullptr, &vScale, 1, 0.0f, false, &vPos);
    }
  }
  if (m_hPowerTexture) {
    float w, hh;
    hud::TextureSize(m_hPowerTexture, w, hh);
    const float fLongest = pFont ? (float)(pFont->TextLength(szMiddle) > pFont->TextLength(m_szText)
                                               ? pFont->TextLength(szMiddle)
                                               : pFont->TextLength(m_szText))
                                 : 0.0f;
    // Fits the picture to a width of 110 before the banner's scale: a 128 wide texture gets about
    // 0.86, on both axes to keep its shape.
    const float base = w > 0.0f ? 110.0f / w : 0.0f;
    if (m_iPhase == 1 || m_iPhase == 2) {
      const float W = fLongest * vScale.x;
      const EVec4 vWhite(1.0f, 1.0f, 1.0f, 1.0f);
      hud::Sprite(m_hPowerTexture, vPos.x - W / 2.0f, y + 3.0f * L, 1, &vWhite, EVec2(0.0f, 0.0f),
                  EVec2(base * vScale.x, base * vScale.y));
    } else if (m_iPhase == 3) {
      float q = (t - 3500.0f) / 500.0f;
      if (q > 1.0f) q = 1.0f;
      // Uses the base scale, not the shrinking one, so the flight's starting point stays fixed
      // while the text collapses.
      const float W = fLongest * m_vBaseScale.x;
      const EVec2 from(vPos.x - W / 2.0f, y + 3.0f * L), to(497.0f, 225.0f);
      const EVec2 at = from + (to - from) * q;
      const EVec4 vPicture(1.0f, 1.0f, 1.0f, fPictureAlpha);
      hud::Sprite(m_hPowerTexture, at.x, at.y, 1, &vPicture, EVec2(0.0f, 0.0f),
                  EVec2(base * m_vBaseScale.x, base * m_vBaseScale.y));
      m_fBurstTimer += hud::SimMs();
      float b = m_fBurstTimer / 500.0f;
      if (b > 1.0f) b = 1.0f;
      if (!s_bBurstToggle) b = 1.0f - b;
      // The bursts are never brighter than the picture, so they vanish along with it.
      const float fBurstAlpha = fPictureAlpha < b ? fPictureAlpha : b;
      if (m_fSpinTimer >= 2500.0f) m_fSpinTimer = 0.0f;
      const float angle = m_fSpinTimer / 2500.0f * 360.0f;
      const uint32_t hBurst = CheerHandle(m_idBurstTexture);
      float bw, bh;
      hud::TextureSize(hBurst, bw, bh);
      const EVec4 vBurst(1.0f, 1.0f, 1.0f, fBurstAlpha);
      const EVec2 vPivot(bw / 2.0f, bh / 2.0f), vBurstScale(2.2f, 2.2f);
      hud::Sprite(hBurst, at.x + 16.0f, at.y + 10.0f, 0, &vBurst, vPivot, vBurstScale, angle);
      hud::Sprite(hBurst, at.x + 16.0f, at.y + 10.0f, 0, &vBurst, vPivot, vBurstScale, -angle);
    }
  }
  // The phase moves after drawing, one step at most. Phase 3 has no end here: the picture stays
  // until the banner is started again.
  if (m_iPhase == 1 && t / 500.0f >= 1.0f)
    m_iPhase = 2;
  else if (m_iPhase == 2 && (t - 500.0f) / 3000.0f >= 1.0f)
    m_iPhase = 3;
}
