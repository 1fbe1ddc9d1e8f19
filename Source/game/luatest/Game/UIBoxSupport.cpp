#include "Game/UIBoxSupport.h"

#include <cstdio>

#include "Game/GameApp.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIMenu.h"
#include "TWGraphics/Renderer.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/TextureManager.h"

namespace uibox {

EUIMenu* Menu() { return gGameApp ? gGameApp->GetUIMenu() : nullptr; }
bool InGameMenuActive() { return Menu() && Menu()->IsInGameMenuActive(); }
bool DebugPageShowing() {
  EUIMenu* pMenu = Menu();
  return pMenu && pMenu->GetInGameMenu() && pMenu->GetInGameMenu()->IsDebugMenuActive();
}
bool BubbleMoving() {
  EMeshEntity* pBubble = gGameApp ? gGameApp->GetThoughtBubble() : nullptr;
  return pBubble && (pBubble->InAction(kBAS_Open) || pBubble->InAction(kBAS_Closing));
}
ESoundManager* Sound() { return gGameApp ? gGameApp->m_pSoundManager : nullptr; }
unsigned RenderHandle(unsigned id) {
  EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
  return pTextures && id ? pTextures->GetTextureHandle(id) : 0;
}
void TextureSize(unsigned hTexture, unsigned& w, unsigned& h) {
  w = h = 0;
  if (hTexture && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(hTexture, w, h);
}
void CopyText(char* pOut, size_t max, const char* szText) { snprintf(pOut, max, "%s", szText ? szText : ""); }

}  // namespace uibox
