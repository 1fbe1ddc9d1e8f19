#include "Game/UI/UserInterfaceManager.h"

#include "Game/GameApp.h"
#include "Game/ProfileControlHandler.h"
#include "Game/SaveLoadGame.h"
#include "VERirezo/TextureManager.h"

namespace {

const char* const kTEXT_BOX_TEXTURES[3] = {
    "WorkResource\\Textures\\HUD\\Brain_BG_left.tga",
    "WorkResource\\Textures\\HUD\\Brain_BG_right.tga",
    "WorkResource\\Textures\\HUD\\Brain_BG_middle.tga",
};

uint32_t HandleOf(unsigned id) {
  EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
  return id && pTextures ? pTextures->GetTextureHandle(id) : 0;
}

}  // namespace

void EUserInterfaceManager::Setup() {
  m_bSetup = true;
  EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
  for (int i = 0; i < 3; ++i) m_aidTextBox[i] = pTextures ? pTextures->AddTexture(kTEXT_BOX_TEXTURES[i], 1, nullptr) : 0;
  if (pTextures) m_idGraphPaper = pTextures->AddTexture("workresource\\textures\\menuui\\journal\\graphpaper.dds", 1, nullptr);
}

uint32_t EUserInterfaceManager::GetTextBoxLeftTexture() const { return HandleOf(m_aidTextBox[0]); }
uint32_t EUserInterfaceManager::GetTextBoxRightTexture() const { return HandleOf(m_aidTextBox[1]); }
uint32_t EUserInterfaceManager::GetTextBoxMiddleTexture() const { return HandleOf(m_aidTextBox[2]); }

void EUserInterfaceManager::SaveProfile(int iSlot, const char* szName) {
  ELoadSaveGame* pSaves = gGameApp ? gGameApp->GetSaveLoadInterface() : nullptr;
  if (pSaves) pSaves->CreateCurrentProfile(iSlot, szName);
  if (gGameApp && gGameApp->m_pProfileControlHandler)
    gGameApp->m_pProfileControlHandler->sendBunkhouseMessage("ProfileCreated", 0);
}
