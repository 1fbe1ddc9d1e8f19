/*
 * Draws the player's health as up to two rows of lobes and animates the shown value towards the
 * real one. Startup builds the lobe and halo arrays and must come before Render can draw lobes;
 * Shutdown frees them. Each Render reads the script values, updates the fade, moves the shown
 * health, runs the throb and then queues background, lobes and halos. The throb timer, its done
 * flag and the lobe count are static, so the movement of the shown health and the throb are tied
 * together through them.
 */
#include "Game/UI/HealthBar.h"

#include <cmath>
#include <new>

#include "Game/UI/HUDSupport.h"
#include "Game/UI/UserInterfaceManager.h"

float EHealthBar::s_fThrobTimer = 0.0f;
// True means that no throb is running, so the first change of lobe count is not held back.
bool EHealthBar::s_bThrobDone = true;
int EHealthBar::s_iLobeCount = 0;

namespace {


uint32_t HealthTex(int i) { return hud::UI().GetTexture(i); }

}  // namespace

void ProcessHit() {}

void EBrainLobe::Render(float fFill, const EVec2& vOrigin, float fAlpha, float fScaleAdd, bool /*bPresent*/,
                        float fThrob, float fCapacity) {
  const EVec2 vSize = hud::UI().GetTextureSize(EUserInterfaceManager::kTEX_Brain1);
  m_vPivot = EVec2(vSize.x / 2.0f, vSize.y / 2.0f);
  const EVec2 vPoint = vOrigin + m_vPosition;
  const EVec4 vColour(1.0f, 1.0f, 1.0f, fAlpha);
  // A lobe's own scale starts at 0, so the bar's m_fLobeScale of 1 passed in here gives the normal
  // size.
  const float s = m_fScale + fScaleAdd;
  // A lobe holding less than a quarter has no outline of its own.
  const int iBorder = (int)(fCapacity * 4.0f) - 1;
  if (iBorder >= 0 && iBorder <= 3)
    hud::Sprite(HealthTex(EUserInterfaceManager::kTEX_BrainBorder0 + iBorder), vPoint.x, vPoint.y, 2, &vColour, m_vPivot,
                EVec2(s, s));
  if (fFill > 0.0f) {
    // Picks one of four consecutive textures: a fill of 0.25 gives 0, 0.5 gives 1, 0.75 gives 2
    // and only a full lobe gives 3. The throb enlarges this filling but not the outline.
    int m = (int)(fFill * 3.0f);
    if (m > 3) m = 3;
    hud::Sprite(HealthTex(EUserInterfaceManager::kTEX_Brain1 + m), vPoint.x, vPoint.y, 3, &vColour, m_vPivot,
                EVec2(s + fThrob, s + fThrob));
  }
}

bool EPulsingHalo::Render() {
  m_fTime += hud::SimMs();
  const uint32_t hHalo = HealthTex(EUserInterfaceManager::kTEX_BrainHalo);
  const EVec2 vPivot(32.0f, 32.0f);
  // The first ring grows from 1.0 to 2.2 in 250 ms and is fully faded at 350 ms.
  const float s1 = 1.0f + 1.2f * fminf(m_fTime / 250.0f, 1.0f);
  const EVec4 c1(1.0f, 1.0f, 1.0f, 0.8f - 0.8f * fminf(m_fTime / 350.0f, 1.0f));
  hud::Sprite(hHalo, m_vPosition.x, m_vPosition.y, 0, &c1, vPivot, EVec2(s1, s1));
  // The second ring starts late, with its time already at 250 ms, so it appears at a scale of
  // about 3.75 and an opacity of 0.4. It reaches 4.6 at 340 ms and is gone at 500 ms.
  if (m_fTime >= 250.0f) {
    const float s2 = 1.4f + 3.2f * fminf(m_fTime / 340.0f, 1.0f);
    const EVec4 c2(1.0f, 1.0f, 1.0f, 0.8f - 0.8f * fminf(m_fTime / 500.0f, 1.0f));
    hud::Sprite(hHalo, m_vPosition.x, m_vPosition.y, 0, &c2, vPivot, EVec2(s2, s2));
  }
  if (m_fTime >= 600.0f) {
    m_fTime = 0.0f;
    return true;
  }
  return false;
}

EHealthBar::EHealthBar()
    : m_pLobes(nullptr),
      m_pHalos(nullptr),
      m_fShowTimer(0.0f),
      m_fLobeScale(1.0f),
      m_vPosition(0.0f, 0.0f),
      m_fAlpha(0.0f),
      m_fShownHealth(1.0f),
      m_fLastHealth(1.0f),
      m_iFadeState(1),
      m_iSpare(0),
      m_fBottom(0.0f) {}

void EHealthBar::Startup() {
  m_vPosition = EVec2(50.0f, 41.0f);
  // Both arrays are built in malloc memory, so Shutdown has to call the destructors itself and
  // then free. Run Shutdown before a second Startup, which overwrites the pointers.
  m_pLobes = new (malloc(sizeof(EArray<EBrainLobe>))) EArray<EBrainLobe>(kMEMTYPE_Misc);
  m_pHalos = new (malloc(sizeof(EDataArray<EPulsingHalo>)))
      EDataArray<EPulsingHalo>("Brain Halo", kNUM_HALOS, 0, kMEMTYPE_UI);
  for (int r = 0; r < 2; ++r) {
    for (int i = 0; i < kLOBES_PER_ROW; ++i) {
      EBrainLobe lobe;
      // Lobe 9, the first of the second row, lands at (8, 21), shifted half-way under the row
      // above.
      lobe.Startup(EVec2((r ? 8.0f : 0.0f) + 30.0f * (float)i, 21.0f * (float)r));
      m_pLobes->AddData(lobe);
    }
  }
  ResetHealth();
}

void EHealthBar::Shutdown() {
  if (m_pHalos) {
    m_pHalos->~EDataArray<EPulsingHalo>();
    free(m_pHalos);
    m_pHalos = nullptr;
  }
  if (m_pLobes) {
    m_pLobes->~EArray<EBrainLobe>();
    free(m_pLobes);
    m_pLobes = nullptr;
  }
}

void EHealthBar::ResetHealth() {
  m_fShownHealth = hud::PlayerFloat("stats.psiHealth");
  m_fLastHealth = m_fShownHealth;
}

void EHealthBar::Render() {
  const float ms = hud::SimMs();
  const float health = hud::PlayerFloat("stats.psiHealth");
  const float maximum = hud::PlayerFloat("stats.maxHealth");

  m_fShowTimer -= ms;
  if (m_fShowTimer < 0.0f) m_fShowTimer = 0.0f;

  // After ResetLastHealth has emptied the bar, a full refill is taken over at once instead of
  // being counted up. The lobe count is set here too, so the jump raises no halo, and the bar
  // fades in from nothing.
  if (m_fShownHealth == 0.0f && health == maximum) {
    s_fThrobTimer = 0.0f;
    m_fShowTimer = 2700.0f;
    m_fAlpha = 0.0f;
    s_bThrobDone = true;
    s_iLobeCount = (int)ceilf(health / 4.0f);
    if (m_pHalos) m_pHalos->DeleteAll();
    ResetHealth();
    m_iFadeState = 0;
  }
  // A change during a cut-scene is adopted without movement, so it neither shows the bar nor
  // starts a throb.
  if (hud::InCutscene() && m_fLastHealth != health) m_fShownHealth = m_fLastHealth = health;

  const float diff = health - m_fShownHealth;
  bool bChanged = false;
  if (m_fLastHealth != health) {
    m_fLastHealth = health;
    bChanged = true;
  }
  const bool bMoving = fabsf(diff) > 0.0f;
  // Movement returns the state to fading in on each frame, which also renews the 2700 ms show time
  // below; the fade-out waits until that has run down.
  if (bMoving) m_iFadeState = 0;

  if (m_iFadeState == 1 && m_fAlpha > 0.0f && m_fShowTimer == 0.0f) {
    m_fAlpha -= ms / 1000.0f;
    if (m_fAlpha < 0.0f) m_fAlpha = 0.0f;
  } else if (m_iFadeState == 0) {
    m_fAlpha += ms / 1000.0f;
    if (m_fAlpha > 1.0f) {
      m_fAlpha = 1.0f;
      m_iFadeState = 1;
    }
    if (bMoving) m_fShowTimer = 2700.0f;
  }

  // The duration is 100 ms a point, so the speed does not depend on the distance. With 8 points to
  // lose it is 800 ms, and a 16 ms frame moves 0.02 of the way, 0.16 points.
  const double duration = fabs((double)diff) / 72.0 * 7200.0;
  const float step = duration > 0.0 ? (float)(ms / duration) : 0.0f;
  const float predicted = m_fShownHealth + step * diff;
  // The shown health may not cross into another lobe while a throb is still running; it waits
  // until the throb is done. A long frame can overshoot, so the result is clamped to the real
  // health.
  if (!((int)ceilf(predicted / 4.0f) != s_iLobeCount && !s_bThrobDone)) {
    m_fShownHealth += step * diff;
    if ((diff < 0.0f && m_fShownHealth < health) || (diff > 0.0f && m_fShownHealth > health)) m_fShownHealth = health;
  }

  float throb = 0.0f;
  if (bMoving || !s_bThrobDone) {
    s_fThrobTimer += ms;
    float q = s_fThrobTimer / 190.0f;
    if (q >= 1.0f) {
      q = 1.0f;
      s_fThrobTimer = 0.0f;
      s_bThrobDone = true;
    } else {
      s_bThrobDone = false;
    }
    // The throb rises from 0 to 0.3 at 95 ms and is back at 0 at 190 ms, so it can restart without
    // a jump while health is moving.
    throb = (1.0f - cosf(2.0f * hud::kPI * q)) / 2.0f * 0.3f;
  }

  const int n = (int)ceilf(m_fShownHealth / 4.0f);
  if (n != s_iLobeCount) {
    s_iLobeCount = n;
    if (bMoving) bChanged = true;
  }

  const float fInventory = hud::UI().GetInventoryAlpha();
  if (fInventory > m_fAlpha) m_fAlpha = fInventory;

  const float rows = ceilf(maximum / 4.0f / 9.0f);
  // One row gives a background stretch of 0.7 and two rows 1.2. The bottom edge is worked out
  // before the early return, so GetBottomPosition stays current while the bar is hidden.
  const float v = rows / 2.0f + 0.2f;
  const EVec2 vOrigin(m_vPosition.x, m_vPosition.y - 7.0f);
  const float bgY = m_vPosition.y + (1.0f - v) * 15.0f;
  const EVec2 vCap = hud::UI().GetTextureSize(EUserInterfaceManager::kTEX_BrainBGRight);
  const float cw = vCap.x, ch = vCap.y;
  m_fBottom = ch * v + bgY;

  if (m_fAlpha <= 0.0f) return;

  const EVec4 vColour(1.0f, 1.0f, 1.0f, m_fAlpha);
  const EVec2 vZero(0.0f, 0.0f);
  hud::Sprite(HealthTex(EUserInterfaceManager::kTEX_BrainBGLeft), m_vPosition.x, bgY, 1, &vColour, vZero, EVec2(1.0f, v));

  float capacityLeft = maximum / 4.0f;
  float remaining = m_fShownHealth;
  int drawn = 0;
  for (int i = 0; m_pLobes && i < m_pLobes->Num() && i < kNUM_LOBES; ++i) {
    EBrainLobe& lobe = (*m_pLobes)[i];
    float fill = 0.0f;
    if (remaining > 0.0f) fill = remaining > 4.0f ? 1.0f : remaining / 4.0f;
    const bool bPresent = maximum > 4.0f * (float)i;
    float lobeThrob = 0.0f;
    // Only the last, partly filled lobe throbs. With 9 points shown, n is 3 and lobe 2 has a fill
    // of 0.25; with exactly 8, lobe 1 is full and nothing throbs.
    if (i == n - 1 && fill < 1.0f) {
      lobeThrob = throb;
      if (bChanged && m_pHalos) {
        if (EDataId id = m_pHalos->ElementNew()) m_pHalos->ElementGet(id)->InitHalo(lobe.GetPosition() + vOrigin);
      }
    }
    if (bPresent) {
      float capacity;
      // A maximum of 10 gives capacities of 1, 1 and 0.5, and no fourth lobe.
      if (capacityLeft > 1.0f) {
        capacity = 1.0f;
        capacityLeft -= 1.0f;
      } else {
        capacity = capacityLeft;
      }
      lobe.Render(fill, vOrigin, m_fAlpha, m_fLobeScale, bPresent, lobeThrob, capacity);
      ++drawn;
    }
    remaining -= 4.0f;
    if (remaining < 0.0f) remaining = 0.0f;
  }

  if (drawn > kLOBES_PER_ROW) drawn = kLOBES_PER_ROW;
  const float width = (float)drawn * 30.0f - (float)drawn * 0.7f;
  const float mw = hud::UI().GetTextureSize(EUserInterfaceManager::kTEX_BrainBGMiddle).x;
  // The right cap starts r before the bar's end, so the middle piece has to cover the width less
  // the left cap and r.
  const float r = cw / 2.75f;
  float mx = mw > 0.0f ? (width - (cw + r)) / mw : 0.0f;
  if (mx < 0.95f) mx = 0.095f;
  hud::Sprite(HealthTex(EUserInterfaceManager::kTEX_BrainBGMiddle), m_vPosition.x + cw, bgY, 0, &vColour, vZero,
              EVec2(mx, v));
  hud::Sprite(HealthTex(EUserInterfaceManager::kTEX_BrainBGRight), m_vPosition.x + width - r, bgY, 1, &vColour, vZero,
              EVec2(1.0f, v));

  if (m_fShownHealth == 0.0f) {
    m_iFadeState = 1;
    m_fShowTimer = 0.0f;
  }

  // Halos age only inside their own Render, so they stand still while the bar is less than half
  // visible. Free slots in the array have an id of zero.
  if (m_fAlpha >= 0.5f && m_pHalos) {
    for (int i = 0; i <= m_pHalos->GetHighestUsed(); ++i) {
      EPulsingHalo& halo = (*m_pHalos)[i];
      if (!halo.m_id) continue;
      if (halo.Render()) m_pHalos->ElementDelete(&halo);
    }
  }
}
