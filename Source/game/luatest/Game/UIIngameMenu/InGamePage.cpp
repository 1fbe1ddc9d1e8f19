#include "Game/UIIngameMenu/InGamePage.h"

#include <cstring>

#include "Game/GameApp.h"
#include "Game/UIMenu.h"

EInGamePage::EInGamePage() { SetPageName("InGameMenu"); }

EInGamePage::~EInGamePage() { delete m_pDebugPage; }

bool EInGamePage::IsMapAvailable() const {
  static const char* const kMAP_LEVELS[] = {"CAKC", "CAMA", "CABH", "CARE", "CAGP",
                                            "CALI", "CALI_Night", "CASA", "CAJA"};
  const char* szLevel = gGameApp ? gGameApp->GetCurrentLevelName() : nullptr;
  if (!szLevel) return false;
  for (const char* szCode : kMAP_LEVELS) {
    if (strstr(szLevel, szCode)) return true;
  }
  return false;
}

void EInGamePage::StartUp(EMenuPage* pParent) {
  EMenuPage::StartUp(pParent);
  SetPageName("InGameMenu");
  m_bNavigateWithStick = true;
  if (!m_pDebugPage) {
    m_pDebugPage = new EInGameDebugPage();
    m_pDebugPage->StartUp(this);
    m_pDebugPage->m_bNavigateWithStick = true;
    m_pDebugPage->m_bNavigateWithTriggers = true;
  }
  if (EUIMenu* pMenu = gGameApp ? gGameApp->GetUIMenu() : nullptr) pMenu->AddMenuToIterator(m_pDebugPage);
}

void EInGamePage::Shutdown() {
  m_pVisiblePage = this;
  delete m_pDebugPage;
  m_pDebugPage = nullptr;
}

void EInGamePage::SetVisiblePage(EMenuPage* pPage, bool bActivate) {
  if (pPage == this || !pPage) {
    m_pVisiblePage = this;
    return;
  }
  EMenuPage::SetVisiblePage(pPage, bActivate);
}

#define FORWARD(op)                                                    \
  void EInGamePage::op() {                                             \
    if (m_pVisiblePage && m_pVisiblePage != this) m_pVisiblePage->op(); \
  }
FORWARD(IncrementMenuSelectionRow)
FORWARD(DecrementMenuSelectionRow)
FORWARD(IncrementTabSelectionColumn)
FORWARD(DecrementTabSelectionColumn)
FORWARD(IncrementMenuSelectionColumn)
FORWARD(DecrementMenuSelectionColumn)
FORWARD(ItemSelected)
#undef FORWARD

void EInGamePage::RenderMenu() {
  m_fAnimProgress = 1.0f;
  if (m_pVisiblePage && m_pVisiblePage != this) m_pVisiblePage->RenderMenu();
}

EMenuPage* EInGamePage::GoBack() {
  if (m_pVisiblePage && m_pVisiblePage != this) {
    EMenuPage* pNext = m_pVisiblePage->GoBack();
    m_pVisiblePage = pNext ? pNext : this;
    return this;
  }
  if (EUIMenu* pMenu = gGameApp ? gGameApp->GetUIMenu() : nullptr) pMenu->ReturnToGame();
  return nullptr;
}
