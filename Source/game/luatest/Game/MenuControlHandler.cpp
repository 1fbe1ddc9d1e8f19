#include "Game/MenuControlHandler.h"

#include "Game/GameApp.h"
#include "Game/UIMainPage.h"
#include "Game/UIMenu.h"

EMenuControlHandler::EMenuControlHandler(GameApp* pGameApp) : EPlayerControlHandler(pGameApp) {}

EMenuControlHandler::~EMenuControlHandler() {}

void EMenuControlHandler::ResetStartButtonPress() {
  EUIMenu* pMenu = gGameApp ? gGameApp->GetUIMenu() : nullptr;
  if (pMenu && pMenu->GetMainMenu()) pMenu->GetMainMenu()->SetStarted(false);
}
