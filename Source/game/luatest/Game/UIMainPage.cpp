#include "Game/UIMainPage.h"

#include <strings.h>

#include "Game/GameApp.h"
#include "Game/UIMenu.h"

void EMainPage::StartUp(EMenuPage* pParent) {
  EMenuPage::StartUp(pParent);
  SetPageName("MainMenu");
}

void EMainPage::SetCurrentPage(const char* szName) {
  if (!szName || !strcasecmp(szName, GetPageName())) {
    SetVisiblePage(this, false);
    return;
  }
  EUIMenu* pMenu = gGameApp ? gGameApp->GetUIMenu() : nullptr;
  if (EMenuPage* pPage = pMenu ? pMenu->FindMenu(szName) : nullptr) SetVisiblePage(pPage, true);
}

EMenuPage* EMainPage::GoBack() {
  SubPageGoBack();
  return this;
}
