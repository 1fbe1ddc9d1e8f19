#include "Game/UIIngameMenu/InGamePage.h"

#include <cstring>

#include "Game/GameApp.h"
#include "Game/UILoadSavePages.h"
#include "Game/UIMenu.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/String.h"

EInGamePage::EInGamePage() { SetPageName("InGameMenu"); }

EInGamePage::~EInGamePage() {
  delete m_pDebugPage;
  delete m_pLoadPage;
  delete m_pSavePage;
}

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

int EInGamePage::GetCollectedFigmentCount() const {
  if (!gGameApp) return 0;
  EScriptVM* pVM = gGameApp->GetScriptVM();
  EEntity* pGlobalEntity = gGameApp->GetGlobalEntity();
  EScriptObject* pGlobal = pGlobalEntity ? pGlobalEntity->GetScriptObject() : nullptr;
  EScriptObject* pHelper = pVM->FindScriptByName("FigmentHelper");
  int iFigments = 0;
  if (!pGlobal || !pHelper || !pHelper->GetTableValue("nFigments", iFigments)) return 0;
  const EString sPath(EPrintfTag(), "saved.%s.GIOCollectibles", gGameApp->GetCurrentLevelName());
  // Numbered collectibles use bits 0 to 65535 only.
  if (iFigments > 65536) iFigments = 65536;
  int iCount = 0;
  for (int i = 0; i < iFigments; ++i) iCount += pVM->GetScriptTableBitfield(pGlobal, *sPath, (unsigned)i);
  return iCount;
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
  // The load page before the save page.
  if (!m_pLoadPage) {
    m_pLoadPage = new ELoadGamePage();
    m_pLoadPage->StartUp(this);
  }
  if (!m_pSavePage) {
    m_pSavePage = new ESaveGamePage();
    m_pSavePage->StartUp(this);
  }
  if (EUIMenu* pMenu = gGameApp ? gGameApp->GetUIMenu() : nullptr) {
    pMenu->AddMenuToIterator(m_pDebugPage);
    pMenu->AddMenuToIterator(m_pLoadPage);
    pMenu->AddMenuToIterator(m_pSavePage);
  }
}

void EInGamePage::Shutdown() {
  m_pVisiblePage = this;
  delete m_pDebugPage;
  m_pDebugPage = nullptr;
  delete m_pLoadPage;
  m_pLoadPage = nullptr;
  delete m_pSavePage;
  m_pSavePage = nullptr;
}

void EInGamePage::SetVisiblePage(EMenuPage* pPage, bool bActivate) {
  if (pPage == this || !pPage) {
    m_pVisiblePage = this;
    return;
  }
  EMenuPage::SetVisiblePage(pPage, bActivate);
}

void EInGamePage::RenderMenu() {
  m_fAnimProgress = 1.0f;
  EForwardingPage::RenderMenu();
}

EMenuPage* EInGamePage::GoBack() {
  if (SubPageGoBack()) return this;
  if (EUIMenu* pMenu = gGameApp ? gGameApp->GetUIMenu() : nullptr) pMenu->ReturnToGame();
  return nullptr;
}
