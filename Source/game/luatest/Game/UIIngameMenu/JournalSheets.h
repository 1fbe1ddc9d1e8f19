// The journal's game sheet and the scrapbook pop-up. The journal makes,
// drives and frees them; they show nothing of their own yet.
#pragma once

#include "Game/UIIngameMenu/JournalPropSheet.h"
#include "Game/UIIngameMenu/KidBrainPage.h"
#include "Game/UIIngameMenu/ScavengerHuntPage.h"

// Tab 0: the game's menu.
class EGameSheet : public EJournalPropSheet {
public:
  void Startup(EInGamePage* pPage) override { m_pPage = pPage; }
  EInGamePage* m_pPage = nullptr;
};

// The scrapbook's pop-up of one envelope.
class EScrapBookPopup {
public:
  void Startup() {}
  void Shutdown() {}
};
