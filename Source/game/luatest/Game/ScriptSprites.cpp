// The pictures scripts put on the screen.
#include <algorithm>
#include <new>

#include "Game/DialogChoiceControlHandler.h"
#include "Game/GameApp.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/UserInterfaceManager.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace {

// Sprites store the texture id, and this turns it into a handle both when one is added and
// whenever it is drawn. Without an application, a texture manager or an id the handle is 0.
uint32_t ScriptSpriteHandle(uint32_t uTexture) {
  EGameTextureManager* p = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
  return p && uTexture ? p->GetTextureHandle(uTexture) : 0;
}

// The thought bubble is opening or closing: script overlays stand still.
bool SpriteBubbleMoving() {
  EMeshEntity* pBubble = gGameApp ? gGameApp->GetThoughtBubble() : nullptr;
  return pBubble && (pBubble->InAction(kBAS_Open) || pBubble->InAction(kBAS_Closing));
}

// How much of a HUD-yielding sprite shows beside the HUD.
float ScriptSpriteHUDFactor(int iMode) {
  // The caller must have checked gGameApp, as RequestRenderAll does on entry.
  EUserInterfaceManager& ui = gGameApp->m_UserInterface;
  switch (iMode) {
    case 0:
      return 1.0f - ui.m_fHUDVisibility;
    case 1:
      // The more visible of the two elements decides. With a health bar at 0.25 and the lives at
      // 0.75 the sprite shows at 1 - 0.75 = 0.25.
      return 1.0f - std::max(ui.GetHealthBar()->GetAlpha(), ui.GetLivesHUDAlpha());
    case 2:
      return 1.0f - std::max(ui.m_fArrowheadAlpha, std::max(ui.m_fPsiCardAlpha, ui.m_fRankAlpha));
    default:
      return 1.0f;
  }
}

}  // namespace

// Returns the new sprite's id, or 0 when memory runs out. A fade time of -1 means no fading: the
// alpha in vColor then stays in force, while with other values RequestRenderAll computes the alpha
// itself.
uint32_t EScriptSpriteManager::AddSprite(uint32_t uTexture, const EVec2& vPosition, float fScaleX, float fScaleY,
                                         float fFadeTime, float fRotation, float fFillX, float fFillY,
                                         bool bShowInCutscene, uint32_t uLayer, const EVec4& vColor) {
  SScriptSprite* p = new (std::nothrow) SScriptSprite;
  if (!p) return 0;
  unsigned w = 0, h = 0;
  const uint32_t hTexture = ScriptSpriteHandle(uTexture);
  if (hTexture && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(hTexture, w, h);
  p->m_uTexture = uTexture;
  p->m_uId = m_uLastId + 1;
  p->m_vPosition = vPosition;
  // The pivot is the middle of the texture, so 64 by 32 gives (32, 16). If the size can't be read
  // it stays at (0, 0).
  p->m_vPivot = EVec2((float)w / 2.0f, (float)h / 2.0f);
  p->m_bFadingIn = true;
  p->m_vScale = EVec2(fScaleX, fScaleY);
  p->m_fFadeTime = fFadeTime;
  p->m_fFadeElapsed = 0.0f;
  p->m_fRotation = fRotation;
  p->m_vColor = vColor;
  p->m_bShowInCutscene = bShowInCutscene;
  p->m_uLayer = uLayer;
  p->m_vFill = EVec2(fFillX, fFillY);
  p->m_bFadeWithHUD = true;
  p->m_iHUDFadeMode = 0;
  try {
    m_Sprites.AddTail(p);
  } catch (const std::bad_alloc&) {
    delete p;
    return 0;
  }
  // The counter moves on only after the list has taken the sprite, so a failed add uses up no id.
  return m_uLastId = p->m_uId;
}

SScriptSprite* EScriptSpriteManager::GetSprite(uint32_t uId) {
  for (POSITION pos = m_Sprites.GetHeadPosition(); pos;) {
    SScriptSprite* p = m_Sprites.GetNext(pos);
    if (p->m_uId == uId) return p;
  }
  return nullptr;
}

// The alpha given here lasts only on a sprite with fade time -1. For the others the next fade step
// in RequestRenderAll overwrites it, and just the colour channels stay.
void EScriptSpriteManager::ColorSprite(uint32_t uId, const EVec4& vColor) {
  if (SScriptSprite* p = GetSprite(uId)) p->m_vColor = vColor;
}

void EScriptSpriteManager::SetSpriteEnableFadeForHUD(uint32_t uId, bool bEnable, int iMode) {
  for (POSITION pos = m_Sprites.GetHeadPosition(); pos;) {
    SScriptSprite* p = m_Sprites.GetNext(pos);
    if (p->m_uId != uId) continue;
    p->m_bFadeWithHUD = bEnable;
    p->m_iHUDFadeMode = iMode;
  }
}

void EScriptSpriteManager::RemoveSprite(uint32_t uId) {
  for (POSITION pos = m_Sprites.GetHeadPosition(); pos;) {
    // GetNext moves pos on to the following entry, so the sprite's own position is kept for
    // RemoveAt.
    const POSITION at = pos;
    SScriptSprite* p = m_Sprites.GetNext(pos);
    if (p->m_uId != uId) continue;
    // A sprite with a fade time is only switched to fading out here. RequestRenderAll deletes it
    // once its alpha has reached 0, so GetSprite still finds it until then.
    if (p->m_fFadeTime != -1.0f) {
      p->m_bFadingIn = false;
      p->m_fFadeElapsed = 0.0f;
    } else {
      m_Sprites.RemoveAt(at);
      delete p;
    }
    return;
  }
}

// Numbering starts again at 1, so ids handed out before a purge must not be used after it.
void EScriptSpriteManager::PurgeSprites() {
  while (!m_Sprites.IsEmpty()) delete m_Sprites.RemoveHead();
  m_uLastId = 0;
}

void EScriptSpriteManager::RequestRenderAll() {
  // Leaving here also stops the fade clocks, so fades resume where they were once the bubble has
  // settled.
  if (!gGameApp || SpriteBubbleMoving()) return;
  const bool bCutscene = gGameApp->GetScriptVM()->InCutscene();
  const float dt = gGameApp->GetSimDeltaTime();
  const bool bQueue = !EDialogChoiceControlHandler::IsActive() && gGameApp->m_pSpriteManager;
  const float fHUD = gGameApp->m_UserInterface.m_fHUDVisibility;
  for (POSITION pos = m_Sprites.GetHeadPosition(); pos;) {
    const POSITION at = pos;
    SScriptSprite* p = m_Sprites.GetNext(pos);
    // A sprite hidden by a cutscene skips its fade step too and continues the fade afterwards.
    if (bCutscene && !p->m_bShowInCutscene) continue;
    // The fade out ends at exactly 0 because its progress is capped at 1, which makes this
    // comparison reliable. A sprite still marked as fading in is kept even at alpha 0.
    if (p->m_vColor.w == 0.0f && !p->m_bFadingIn) {
      m_Sprites.RemoveAt(at);
      delete p;
      continue;
    }
    if (p->m_fFadeTime != -1.0f) {
      p->m_fFadeElapsed += dt;
      // The lower limit of 0.01 keeps a fade time of 0 from dividing by zero. With a fade time of
      // 2 and 0.5 elapsed f is 0.25, so the alpha is 0.25 on the way in and 0.75 on the way out.
      const float f = std::min(1.0f, p->m_fFadeElapsed / std::max(p->m_fFadeTime, 0.01f));
      p->m_vColor.w = p->m_bFadingIn ? f : 1.0f - f;
    }
    float a = p->m_vColor.w;
    // The HUD factor goes into the local value only. Stored in m_vColor.w it would pile up on
    // unfaded sprites from pass to pass and could trip the removal test above.
    if (fHUD > 0.0f && p->m_bFadeWithHUD) a *= ScriptSpriteHUDFactor(p->m_iHUDFadeMode);
    a = std::min(1.0f, std::max(0.0f, a));
    // The test comes after the fade step, so sprites go on fading and get removed while a dialog
    // choice keeps them off the screen.
    if (!bQueue) continue;
    const EVec4 colour(p->m_vColor.x, p->m_vColor.y, p->m_vColor.z, a);
    gGameApp->m_pSpriteManager->AddSprite(ScriptSpriteHandle(p->m_uTexture), p->m_vPosition.x, p->m_vPosition.y,
                                          p->m_uLayer, cg_TexFrameFlipY, &colour, &p->m_vPivot, &p->m_vScale,
                                          p->m_fRotation, &p->m_vFill);
  }
}
