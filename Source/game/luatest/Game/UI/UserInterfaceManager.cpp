#include "Game/UI/UserInterfaceManager.h"

#include "Game/GameApp.h"
#include "VERirezo/TextureManager.h"

void EUserInterfaceManager::Setup() {
  m_bSetup = true;
  if (EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr)
    m_idGraphPaper = pTextures->AddTexture("workresource\\textures\\menuui\\journal\\graphpaper.dds", 1, nullptr);
}
