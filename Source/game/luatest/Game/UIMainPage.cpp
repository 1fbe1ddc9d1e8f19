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

#define FORWARD(op)                                                    \
  void EMainPage::op() {                                               \
    if (m_pVisiblePage && m_pVisiblePage != this) m_pVisiblePage->op(); \
  }
FORWARD(IncrementMenuSelectionRow)
FORWARD(DecrementMenuSelectionRow)
FORWARD(IncrementTabSelectionColumn)
FORWARD(DecrementTabSelectionColumn)
FORWARD(IncrementMenuSelectionColumn)
FORWARD(DecrementMenuSelectionColumn)
FORWARD(ItemSelected)
FORWARD(RenderMenu)
#undef FORWARD

EMenuPage* EMainPage::GoBack() {
  if (m_pVisiblePage && m_pVisiblePage != this) {
    EMenuPage* pNext = m_pVisiblePage->GoBack();
    m_pVisiblePage = pNext ? pNext : this;
  }
  return this;
}
