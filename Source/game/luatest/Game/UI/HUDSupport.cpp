/*
 * These free functions let HUD code read script values, frame times and the bubble, dialogue and
 * cut-scene states, and queue its sprites. Apart from UI() and ChoiceActive(), they test the
 * application object they start from and fall back to zero, null, false or doing nothing, so a HUD
 * part can run before a world or player exists. They keep no state of their own.
 */
#include "Game/UI/HUDSupport.h"

#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/DialogChoiceControlHandler.h"
#include "Game/FrameClock.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Sprite.h"

namespace hud {

// This returns a reference with no null check behind it, so the application managers must exist
// before the first call.
EUserInterfaceManager& UI() { return AppManagers()->GetUserInterface(); }

EScriptObject* PlayerScript() {
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  return pPlayer ? pPlayer->GetScriptObject() : nullptr;
}

int PlayerInt(const char* szKey) {
  int v = 0;
  if (EScriptObject* p = PlayerScript()) p->GetTableValue(szKey, v);
  return v;
}

float PlayerFloat(const char* szKey) {
  float v = 0.0f;
  if (EScriptObject* p = PlayerScript()) p->GetTableValue(szKey, v);
  return v;
}

int LevelInt(const char* szKey) {
  int v = 0;
  EScriptObject* pLevel = AppManagers() ? AppManagers()->GetScriptVM()->GetLevelScriptObject() : nullptr;
  if (pLevel) pLevel->GetTableValue(szKey, v);
  return v;
}

float SimMs() { return AppClock() ? AppClock()->GetSimDeltaTimeMS() : 0.0f; }
float RealMs() { return AppClock() ? AppClock()->GetRealDeltaTimeMS() : 0.0f; }

bool BubbleMoving() {
  EMeshEntity* pBubble = AppWorld() ? AppWorld()->GetThoughtBubble() : nullptr;
  return pBubble && (pBubble->InAction(kBAS_Open) || pBubble->InAction(kBAS_Closing));
}

bool ChoiceActive() { return EDialogChoiceControlHandler::IsActive(); }

bool InCutscene() { return AppManagers() && AppManagers()->GetScriptVM()->InCutscene(); }

void Sprite(uint32_t hTexture, float x, float y, unsigned layer, const EVec4* pColour, const EVec2& pivot,
            const EVec2& scale, float rotation) {
  ESpriteManager* pSprites = AppManagers() ? AppManagers()->m_pSpriteManager : nullptr;
  if (pSprites) pSprites->AddSprite(hTexture, x, y, layer, cg_TexFrameFlipY, pColour, &pivot, &scale, rotation);
}

void TextureSize(uint32_t hTexture, float& w, float& h) {
  unsigned uw = 0, uh = 0;
  // Handle 0 skips the query and leaves the size at 0 by 0, so a caller must test the result
  // before dividing by it, as drawPowerCounterText does.
  if (hTexture && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(hTexture, uw, uh);
  w = (float)uw;
  h = (float)uh;
}

}  // namespace hud
