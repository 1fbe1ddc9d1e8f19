/*
 * Shows the three quick power badges with their button labels, recharge levels and ammunition
 * counters. ProgramButton starts a badge's flight from the thought bubble to its button and
 * ActivatePower starts a short pop; both only set state, which animatePowers advances at the start
 * of each Render. The flight and the pop share one animated slot, and the flight goes first when
 * both are set. Textures, readiness and disabled states come from the bubble control handler, and
 * without it the helpers here report texture 0 and not disabled. Slots are checked against 0 to 2
 * before a button is touched.
 */
#include "Game/PersistentHUD.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Entity/PlayerEntity.h"
#include "Entity/PsiBlastManager.h"
#include "Game/AppCameras.h"
#include "Game/AppControls.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/BubbleControlHandler.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/UI/HUDSupport.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/UI/UserItems.h"
#include "ScriptVM/ScriptObject.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "TWGraphics/Color.h"

namespace {

EBubbleControlHandler* Bubble() { return AppControls() ? AppControls()->m_pBubbleControlHandler : nullptr; }

unsigned PresetTexture(int eSlot) {
  EBubbleControlHandler* p = Bubble();
  return p ? p->GetTextureForPresetPower((QUICKPICK)eSlot) : 0;
}

bool PowerDisabled(int eSlot) {
  EBubbleControlHandler* p = Bubble();
  return p && p->IsPowerDisabled(EBubbleControlHandler::GetQuickPickPower((QUICKPICK)eSlot));
}

// The key may be a dotted path, looked up from the global entity's script object. The result is 0
// when the world, the entity or its script object is missing.
int ButtonsGlobalInt(const char* szKey) {
  int v = 0;
  EEntity* pGlobal = AppWorld() ? AppWorld()->GetGlobalEntity() : nullptr;
  if (pGlobal && pGlobal->GetScriptObject()) pGlobal->GetScriptObject()->GetTableValue(szKey, v);
  return v;
}

// The order of the quick picks in the button array.
const int kSLOTS[3] = {1, 0, 2};

}  // namespace

EPersistentHUD::EPersistentHUD()
    : m_fAlpha(1.0f),
      m_vFlightStart(0.0f, 0.0f),
      m_vFlightEnd(0.0f, 0.0f),
      m_vFlightPos(0.0f, 0.0f),
      m_vPopOffset(0.0f, 0.0f),
      m_bProgramming(false),
      m_bActivating(false),
      m_fFlightTime(0.0f),
      m_eAnimatedButton(2) {
  setup();
}

void EPersistentHUD::setup() {
  Button(1).m_vPosition = EVec2(457.0f, 354.0f);
  Button(0).m_vPosition = EVec2(467.0f, 314.0f);
  Button(2).m_vPosition = EVec2(475.0f, 274.0f);
  InitLevel();
}

void EPersistentHUD::InitLevel() {
  // The array index is not the quick pick number: index 0 takes the texture of pick 1 and index 1
  // that of pick 0.
  for (int i = 0; i < 3; ++i) m_aButtons[i].m_hTexture = PresetTexture(kSLOTS[i]);
}

void EPersistentHUD::SetQuickPowerButton(int eSlot) {
  if (eSlot < 0 || eSlot > 2) return;
  Button(eSlot).m_bSet = true;
  Button(eSlot).m_hTexture = PresetTexture(eSlot);
}

void EPersistentHUD::ProgramButton(int eSlot) {
  EVec2 s(0.0f, 0.0f);
  ECamera* pCamera = AppCameras() ? AppCameras()->GetRenderCamera() : nullptr;
  EBubbleControlHandler* pBubble = Bubble();
  if (pCamera && pBubble) {
    // The flight starts at the bubble's place on the screen less (132, 232) in total, so a bubble
    // at (320, 240) gives (188, 8). Without a camera or handler the screen place counts as (0, 0).
    const EVec3 v = pCamera->WorldCoordsToScreen(pBubble->GetBubblePosition(), false);
    s = EVec2(v.x, v.y);
  }
  s -= EVec2(32.0f, 32.0f);
  m_bProgramming = true;
  m_fFlightTime = 0.0f;
  m_eAnimatedButton = eSlot;
  m_vFlightStart = s - EVec2(100.0f, 200.0f);
  if (eSlot < 0 || eSlot > 2) return;
  m_vFlightEnd = Button(eSlot).m_vPosition;
  Button(eSlot).m_bProgrammed = true;
  Button(eSlot).m_fActivationTime = 0.0f;
}

void EPersistentHUD::ActivatePower(int eSlot) {
  m_bActivating = true;
  // The pop itself is timed by the button's m_fActivationTime, reset below; this timer belongs to
  // the flight.
  m_fFlightTime = 0.0f;
  m_eAnimatedButton = eSlot;
  if (eSlot >= 0 && eSlot <= 2) Button(eSlot).m_fActivationTime = 0.0f;
}

void EPersistentHUD::ResetButtons() {
  // The textures stay, whereas ResetButton clears its button's texture as well.
  for (SProgrammableButton& b : m_aButtons) b.m_bSet = false;
}

void EPersistentHUD::ResetButton(int eSlot) {
  if (eSlot < 0 || eSlot > 2) return;
  Button(eSlot).m_bSet = false;
  Button(eSlot).m_hTexture = 0;
}

void EPersistentHUD::SetCutsceneHide() {
  // One call is one frame's step, so the caller must repeat it; a full fade takes a second of real
  // time, whatever the simulation clock does.
  m_fAlpha -= hud::RealMs() / 1000.0f;
  if (m_fAlpha < 0.0f) m_fAlpha = 0.0f;
}

void EPersistentHUD::SetCutsceneShow() {
  m_fAlpha += hud::RealMs() / 1000.0f;
  if (m_fAlpha > 1.0f) m_fAlpha = 1.0f;
}

void EPersistentHUD::animatePowers() {
  const float dt = hud::RealMs() * 0.001f;
  if (m_bProgramming) {
    m_fFlightTime += dt;
    float t = m_fFlightTime / 0.3f;
    // Clamping to exactly 1 is what lets the equality test below detect the arrival.
    if (t > 1.0f) t = 1.0f;
    // The control points lie a few pixels from the end, on the side chosen by where the flight
    // starts. A start at y 8 and an end at y 354 make bUp false, so they are added to the end and
    // the badge fades in; a start with the larger y makes it fade out.
    const bool bUp = m_vFlightStart.y > m_vFlightEnd.y;
    const EVec2 p1 = bUp ? m_vFlightEnd - EVec2(2.0f, 3.0f) : m_vFlightEnd + EVec2(2.0f, 3.0f);
    const EVec2 p2 = bUp ? m_vFlightEnd - EVec2(3.0f, 5.0f) : m_vFlightEnd + EVec2(3.0f, 5.0f);
    m_vFlightPos = bezier(t, m_vFlightStart, p1, p2, m_vFlightEnd);
    if (t == 1.0f) {
      m_bProgramming = false;
      // The button gets its new texture only when the badge arrives, since the refresh in the last
      // branch does not run during a flight.
      if (m_eAnimatedButton >= 0 && m_eAnimatedButton <= 2)
        Button(m_eAnimatedButton).m_hTexture = PresetTexture(m_eAnimatedButton);
    }
    const float fOpacity = bUp ? 1.0f - t : t;
    const EVec4 vColour(1.0f, 1.0f, 1.0f, fOpacity);
    const EVec2 vPivot(64.0f, 64.0f);
    if (PowerDisabled(m_eAnimatedButton))
      hud::Sprite(hud::UI().GetTexture(EUserInterfaceManager::kTEX_BadgeNotAvailable), m_vFlightPos.x,
                  m_vFlightPos.y + 5.0f, 5, &vColour, vPivot, EVec2(0.425f, 0.425f));
    hud::Sprite(PresetTexture(m_eAnimatedButton), m_vFlightPos.x, m_vFlightPos.y, 4, &vColour, vPivot,
                EVec2(0.85f, 0.85f));
  } else if (m_bActivating) {
    SProgrammableButton* pButton = m_eAnimatedButton >= 0 && m_eAnimatedButton <= 2 ? &Button(m_eAnimatedButton) : nullptr;
    float fTime = 0.0f;
    // The addition is stored in the button first and then copied, so fTime includes this frame.
    if (pButton) fTime = pButton->m_fActivationTime += dt;
    if (fTime / 0.1f > 1.0f) {
      m_bActivating = false;
      m_vPopOffset = EVec2(0.0f, 0.0f);
    } else {
      // The time stays within 0.1 s, where the cosine is almost 1, so the badge holds an extra
      // scale of about 0.2, from 0.85 to 1.05, and then drops back.
      m_vPopOffset = EVec2(cosf(fTime) * 0.2f, cosf(fTime) * 0.2f);
    }
  } else {
    // With nothing animated the textures are fetched anew each frame, so a changed quick pick
    // shows without any further call.
    for (int i = 0; i < 3; ++i) m_aButtons[i].m_hTexture = PresetTexture(kSLOTS[i]);
  }
}

void EPersistentHUD::Render() {
  // This comes before the tests that hide the HUD, so a flight or pop runs to its end while the
  // badges are hidden.
  animatePowers();
  if (!AppWorld()) return;
  // The script values are read only where they matter: the clairvoyance
  // switch while the cloud is up, the confusion ammunition while a button
  // holds confusion.
  EPlayerEntity* pPlayer = AppWorld()->GetPlayer1();
  // Clairvoyance hides the badges unless the script says the player controls it. Confusion hides
  // them too, except while the thought bubble is opening or closing.
  if (AppManagers()->m_bHideHUD || AppDebugHooks()->DebugDisplay != 0 ||
      (AppRenderState()->m_bClairvoyanceActive && ButtonsGlobalInt("player.bPlayerControlledClairvoyance") == 0) ||
      (pPlayer && pPlayer->IsConfused() && !hud::BubbleMoving()))
    return;

  EUserInterfaceManager& ui = hud::UI();
  bool bConfusionShown = false;
  for (int eSlot = 0; eSlot < 3; ++eSlot) bConfusionShown |= EBubbleControlHandler::GetQuickPickPower((QUICKPICK)eSlot) == 5;
  const int iBlastAmmo = AppManagers()->m_pPsiBlastManager ? AppManagers()->m_pPsiBlastManager->GetAmmo() : 0;
  const int iConfusionAmmo = bConfusionShown ? ButtonsGlobalInt("player.stats.confusionAmmo") : 0;
  unsigned aBlast[4], aConfusion[4];
  // The arrays are filled backwards, which puts the lowest place at index 0, where
  // drawPowerCounterText starts.
  ui.GetNumberTexture(iBlastAmmo, aBlast[3], aBlast[2], aBlast[1], aBlast[0]);
  ui.GetNumberTexture(iConfusionAmmo, aConfusion[3], aConfusion[2], aConfusion[1], aConfusion[0]);

  const EVec4 vFull(1.0f, 1.0f, 1.0f, m_fAlpha), vDim(1.0f, 1.0f, 1.0f, m_fAlpha * 0.3f);
  const EVec2 vPivot(64.0f, 64.0f);
  hud::Sprite(ui.GetTexture(EUserInterfaceManager::kTEX_QuickButtonBG), 479.0f, 317.0f, 0, &vFull, vPivot,
              EVec2(1.2f, 1.2f));

  if (EFont* pFont = AppText()->GetFont((unsigned)AppText()->m_iMainFont)) {
    static const struct {
      int slot;
      const char* szToken;
    } kLABELS[3] = {{2, "/RightFlipper/"}, {1, "/WhiteButton/"}, {0, "/BlackButton/"}};
    for (const auto& label : kLABELS) {
      // ReplaceButtonTokens works in a buffer of the localised text's size.
      char sz[EAppText::kLOCALIZED_TEXT_SIZE];
      // The length is cut to leave room for the terminator written below.
      const size_t len = std::min(strlen(label.szToken), sizeof(sz) - 1);
      memcpy(sz, label.szToken, len);
      sz[len] = '\0';
      AppText()->ReplaceButtonTokens(sz);
      const EVec2& p = Button(label.slot).m_vPosition;
      pFont->drawIcon(sz, p.x + 100.0f, p.y + 77.0f, 10, &vFull, nullptr, EVec2(1.0f, 1.0f), false, false);
    }
  }

  ESpriteManager* pSprites = AppManagers()->m_pSpriteManager;
  const EVec2 vBase(0.85f, 0.85f);
  for (int eSlot : {2, 1, 0}) {
    const SProgrammableButton& b = Button(eSlot);
    const EVec2 vOffset = m_bActivating && m_eAnimatedButton == eSlot ? m_vPopOffset : EVec2(0.0f, 0.0f);
    float fraction = 0.0f;
    // Only the fraction is used, not the returned answer; without a handler it stays 0.
    if (EBubbleControlHandler* pBubble = Bubble()) pBubble->IsPowerReady(eSlot, &fraction);
    // The bright part covers 0.26 of the badge when the fraction is 0, 0.446 at a half and 0.632
    // when it is 1.
    float fill = fraction * 0.372f + 0.26f;
    if (fill < 0.0f) fill = 0.0f;
    if (fill > 1.0f) fill = 1.0f;
    // A badge in flight is left out because animatePowers draws the sign along with it.
    if (PowerDisabled(eSlot) && !(m_bProgramming && m_eAnimatedButton == eSlot))
      hud::Sprite(ui.GetTexture(EUserInterfaceManager::kTEX_BadgeNotAvailable), b.m_vPosition.x, b.m_vPosition.y + 5.0f,
                  2, &vFull, vPivot, vBase * 0.5f);
    const EVec2 vScale = vBase + vOffset;
    // The whole badge is queued at 0.3 of the opacity, then a bright copy cropped to the fill. The
    // copy goes straight to the sprite manager because hud::Sprite takes no crop.
    hud::Sprite(b.m_hTexture, b.m_vPosition.x, b.m_vPosition.y, 1, &vDim, vPivot, vScale);
    if (pSprites && b.m_hTexture) {
      const EVec2 vCrop(1.0f, fill);
      pSprites->AddSprite(b.m_hTexture, b.m_vPosition.x, b.m_vPosition.y, 1, cg_TexFrameFlipY, &vFull, &vPivot, &vScale,
                          0.0f, &vCrop);
    }
  }

  for (int eSlot : {2, 0, 1}) {
    const int iPower = EBubbleControlHandler::GetQuickPickPower((QUICKPICK)eSlot);
    // Only these two powers have a counter: 5 takes the confusion count and 7 the blast count. A
    // count of -1 is drawn as a single icon.
    if (iPower != 5 && iPower != 7) continue;
    const bool bConfusion = iPower == 5;
    const EVec2& p = Button(eSlot).m_vPosition;
    drawPowerCounterText(EVec2(p.x + 13.0f, p.y + (eSlot == 2 ? 53.0f : 50.0f)), bConfusion ? aConfusion : aBlast, 4,
                         (bConfusion ? iConfusionAmmo : iBlastAmmo) == -1);
  }
}

void EPersistentHUD::drawPowerCounterText(const EVec2& vPos, const unsigned* pTextures, int iCount, bool bIcon) {
  const EVec4 vFull(1.0f, 1.0f, 1.0f, m_fAlpha);
  if (bIcon) {
    if (!pTextures[0]) return;
    float w, h;
    hud::TextureSize(pTextures[0], w, h);
    if (w <= 0.0f || h <= 0.0f) return;
    // The scales bring a texture of any size to 28 by 24, for example 0.4375 by 0.375 for 64 by
    // 64. The size test above keeps the divisions from meeting zero.
    hud::Sprite(pTextures[0], vPos.x - 22.0f, vPos.y, 3, &vFull, EVec2(w / 2.0f, h / 2.0f),
                EVec2(28.0f / w, 24.0f / h));
    return;
  }
  const EVec2 vDigit = hud::UI().GetNumberTextureDimensions();
  float x = vPos.x;
  for (int i = 0; i < iCount; ++i) {
    if (!pTextures[i]) continue;
    hud::Sprite(pTextures[i], x, vPos.y, 1, &vFull, vDigit * 0.5f, EVec2(1.0f, 1.0f));
    // Digits run from right to left, half a texture width apart. An empty place is skipped before
    // this step and so leaves no gap.
    x -= vDigit.x / 2.0f;
  }
}
