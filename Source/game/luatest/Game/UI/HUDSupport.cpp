#include "Game/UI/HUDSupport.h"

#include "Game/DialogChoiceControlHandler.h"
#include "Game/GameApp.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Sprite.h"

namespace hud {

EUserInterfaceManager& UI() { return gGameApp->m_UserInterface; }

EScriptObject* PlayerScript() {
  EEntity* pPlayer = gGameApp ? gGameApp->GetPlayer() : nullptr;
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
  EScriptObject* pLevel = gGameApp ? gGameApp->GetScriptVM()->GetLevelScriptObject() : nullptr;
  if (pLevel) pLevel->GetTableValue(szKey, v);
  return v;
}

float SimMs() { return gGameApp ? gGameApp->GetSimDeltaTimeMS() : 0.0f; }
float RealMs() { return gGameApp ? gGameApp->GetRealDeltaTimeMS() : 0.0f; }

bool BubbleMoving() {
  EMeshEntity* pBubble = gGameApp ? gGameApp->GetThoughtBubble() : nullptr;
  return pBubble && (pBubble->InAction(kBAS_Open) || pBubble->InAction(kBAS_Closing));
}

bool ChoiceActive() { return EDialogChoiceControlHandler::IsActive(); }

bool InCutscene() { return gGameApp && gGameApp->GetScriptVM()->InCutscene(); }

void Sprite(uint32_t hTexture, float x, float y, unsigned layer, const EVec4* pColour, const EVec2& pivot,
            const EVec2& scale, float rotation) {
  ESpriteManager* pSprites = gGameApp ? gGameApp->m_pSpriteManager : nullptr;
  if (pSprites) pSprites->AddSprite(hTexture, x, y, layer, cg_TexFrameFlipY, pColour, &pivot, &scale, rotation);
}

void TextureSize(uint32_t hTexture, float& w, float& h) {
  unsigned uw = 0, uh = 0;
  if (hTexture && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(hTexture, uw, uh);
  w = (float)uw;
  h = (float)uh;
}

}  // namespace hud
