/*
 * Answers small questions about the running game through the global managers, world and renderer,
 * testing these for null so that callers may ask before they exist. A missing one comes back as
 * null, false, 0 or an empty size, which a caller cannot tell from a real "no".
 */
#include "Game/UIBoxSupport.h"

#include <cstdio>

#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIMenu.h"
#include "TWGraphics/Renderer.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/TextureManager.h"

namespace uibox {

EUIMenu* Menu() { return AppManagers() ? AppManagers()->GetUIMenu() : nullptr; }
bool InGameMenuActive() { return Menu() && Menu()->IsInGameMenuActive(); }
bool DebugPageShowing() {
  EUIMenu* pMenu = Menu();
  return pMenu && pMenu->GetInGameMenu() && pMenu->GetInGameMenu()->IsDebugMenuActive();
}
bool BubbleMoving() {
  EMeshEntity* pBubble = AppWorld() ? AppWorld()->GetThoughtBubble() : nullptr;
  return pBubble && (pBubble->InAction(kBAS_Open) || pBubble->InAction(kBAS_Closing));
}
ESoundManager* Sound() { return AppManagers() ? AppManagers()->m_pSoundManager : nullptr; }
unsigned RenderHandle(unsigned id) {
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  return pTextures && id ? pTextures->GetTextureHandle(id) : 0;
}
void TextureSize(unsigned hTexture, unsigned& w, unsigned& h) {
  // Cleared first, so the caller never reads its own old values when the lookup is skipped.
  w = h = 0;
  if (hTexture && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(hTexture, w, h);
}
// Null text becomes an empty string, because %s must not be given null.
void CopyText(char* pOut, size_t max, const char* szText) { snprintf(pOut, max, "%s", szText ? szText : ""); }

}  // namespace uibox
