// The journal's game sheet, its scavenger-hunt and kid-brain pages and the
// scrapbook pop-up. The journal makes, drives and frees them; they show
// nothing of their own yet.
#pragma once

#include "Game/UIIngameMenu/JournalPropSheet.h"
#include "Game/UIMenuPage.h"

// Tab 0: the game's menu.
class EGameSheet : public EJournalPropSheet {
public:
  void Startup(EInGamePage* pPage) override { m_pPage = pPage; }
  // Replaces the custom entry with the label and its selection text; the
  // sheet keeps no entry yet.
  virtual void AddCustomMenu(const char* szLabel, const char* szText) {
    (void)szLabel;
    (void)szText;
  }
  virtual void ClearCustomMenu() {}
  EInGamePage* m_pPage = nullptr;
};

// The sixteen objects of the scavenger hunt, found or silhouetted.
class EScavengerHuntPage : public EMenuPage {
public:
  EScavengerHuntPage() { SetPageName("ScavengerHuntMenu"); }
  void StartUp(EMenuPage* pParent) override {
    EMenuPage::StartUp(pParent);
    SetPageName("ScavengerHuntMenu");
  }
  // Back hands the journal its own page again.
  EMenuPage* GoBack() override { return nullptr; }
};

// The nineteen kid brains: missing, held or returned.
class EKidBrainPage : public EMenuPage {
public:
  EKidBrainPage() { SetPageName("KidBrainMenu"); }
  void StartUp(EMenuPage* pParent) override {
    EMenuPage::StartUp(pParent);
    SetPageName("KidBrainMenu");
  }
  EMenuPage* GoBack() override { return nullptr; }
};

// The scrapbook's pop-up of one envelope.
class EScrapBookPopup {
public:
  void Startup() {}
  void Shutdown() {}
};
