// The in-game menu (the journal) page, the quick menu page and the journal's
// debug page.
#pragma once

#include "Game/UIIngameMenu/InGameDebugPage.h"
#include "Game/UIIngameMenu/MapSheet.h"
#include "Game/UIIngameMenu/ScrapBookSheet.h"
#include "Game/UIForwardingPage.h"
#include "Game/UIMenuPage.h"

class EGameSheet;
class EGoalSheet;
class ELoadGamePage;
class ESaveGamePage;


// The journal's root page. Row, tab, accept and back go to the page shown in
// its place while that is another page.
class EInGamePage : public EForwardingPage {
public:
  EInGamePage();
  ~EInGamePage() override;

  void StartUp(EMenuPage* pParent) override;
  void Shutdown() override;
  void RenderMenu() override;
  // Back on a sub-page shows what it answers; back on the journal itself
  // closes it.
  EMenuPage* GoBack() override;
  // Given the journal itself, shows the journal again; any other page is
  // activated.
  void SetVisiblePage(EMenuPage* pPage, bool bActivate = true) override;

  // The journal shows its debug page.
  bool IsDebugMenuActive() const { return m_pVisiblePage && m_pVisiblePage == m_pDebugPage; }
  EInGameDebugPage* GetDebugMenu() { return m_pDebugPage; }
  ELoadGamePage* GetLoadGamePage() { return m_pLoadPage; }
  ESaveGamePage* GetSaveGamePage() { return m_pSavePage; }
  // The journal's timers while another screen owns the menu frame; the
  // opening animation ends with the first frame the journal sees.
  void Frame() { m_fAnimProgress = 1.0f; }
  void OffscreenRender(const Input*) {}
  // Removes every journal goal of the goals sheet (no goals are kept yet).
  void JournalClearAllGoals() {}
  void ClearJournalData() {}
  void ClearLastRumbleData() { m_bRumbleCleared = true; }
  // The current level is one of the camp levels that have a journal map.
  bool IsMapAvailable() const;
  void ResetAllMenuSelection() { ResetMenuSelection(); }
  EScrapBookSheet* GetScrapbookSheet() { return &m_ScrapbookSheet; }
  // The goals and game sheets; null until the journal builds them.
  EGoalSheet* GetGoalsSheet() { return m_pGoalsSheet; }
  EGameSheet* GetGameSheet() { return m_pGameSheet; }
  EGoalSheet* m_pGoalsSheet = nullptr;  // not owned
  EGameSheet* m_pGameSheet = nullptr;   // not owned
  // Opens the journal on the scavenger-hunt page (true), or leaves that
  // page while the in-game menu is open (false); no such page yet.
  void ShowScavengerHuntPage(bool bShow) { (void)bShow; }
  // The set bits among the first "nFigments" (of the script object
  // "FigmentHelper") of the global script's "saved.<level>.GIOCollectibles".
  int GetCollectedFigmentCount() const;
  // The player left for the start menu from the journal; cleared when a
  // level is unloaded.
  bool IsExitFromJournal() const { return m_bExitFromJournal; }
  void SetExitFromJournal(bool bExit) { m_bExitFromJournal = bExit; }
  EMapSheet* GetMapSheet() { return &m_MapSheet; }
  // The next opening of the in-game menu shows the journal.
  void SetForceJournal(bool bForce) { m_bForceJournal = bForce; }
  bool GetForceJournal() const { return m_bForceJournal; }
  // The picture of the level's figments; 0 when none is loaded.
  void SetFigmentTexture(unsigned hTexture) { m_hFigmentTexture = hTexture; }
  unsigned GetFigmentTexture() const { return m_hFigmentTexture; }
  void SetMapShown(bool bShown) { m_bMapShown = bShown; }
  bool IsMapShown() const { return m_bMapShown; }

  // The journal's flashing selection highlight and the curved underline of
  // page titles. Until the journal draws them they are only recorded: the
  // latest of each and how many were asked for.
  struct EDrawnBox {
    EVec2 vPosition, vSize;
    unsigned uLayer;
  };
  void DrawFlashingBox(EVec2 vPosition, EVec2 vSize, unsigned uLayer) {
    m_LastFlashingBox = EDrawnBox{vPosition, vSize, uLayer};
    ++m_nFlashingBoxes;
  }
  void DrawCurvedUnderline(EVec2 vPosition, float fWidth, unsigned uLayer) {
    m_LastUnderline = EDrawnBox{vPosition, EVec2(fWidth, 0.0f), uLayer};
    ++m_nUnderlines;
  }
  EDrawnBox m_LastFlashingBox = EDrawnBox{EVec2(0.0f, 0.0f), EVec2(0.0f, 0.0f), 0};
  EDrawnBox m_LastUnderline = EDrawnBox{EVec2(0.0f, 0.0f), EVec2(0.0f, 0.0f), 0};
  int m_nFlashingBoxes = 0, m_nUnderlines = 0;

  bool IsControlsPaused() const { return m_bControlsPaused; }
  void PauseMenuControls(bool bPause) { m_bControlsPaused = bPause; }
  // Start closes the journal only from its own page.
  bool CanUseStartButtonToExit() const { return m_pVisiblePage == this; }
  void XButtonSelected() {}
  // Starts the opening animation: until the journal's next frame it takes
  // no input (the press that opened it does not close it again).
  void ResetAnimationVars() { m_fAnimProgress = 0.0f; }
  void SetCurrentTab(int iTab) { m_iCurrentTab = iTab; }
  int GetCurrentTab() const { return m_iCurrentTab; }
  void SetJustOpened(bool bOpened) { m_bJustOpened = bOpened; }
  bool IsJustOpened() const { return m_bJustOpened; }
  // Real milliseconds the accept button has been held.
  float m_fAcceptHoldTime = 0.0f;
  bool m_bRumbleCleared = false;

private:
  bool m_bExitFromJournal = false;
  bool m_bForceJournal = false;
  bool m_bControlsPaused = false;
  bool m_bJustOpened = false;
  bool m_bMapShown = false;
  int m_iCurrentTab = 0;
  unsigned m_hFigmentTexture = 0;
  EInGameDebugPage* m_pDebugPage = nullptr;
  ELoadGamePage* m_pLoadPage = nullptr;
  ESaveGamePage* m_pSavePage = nullptr;
  EScrapBookSheet m_ScrapbookSheet;
  EMapSheet m_MapSheet;
};

// The script-filled quick menu.
class EQuickPage : public EMenuPage {
public:
  EQuickPage() { SetPageName("QuickMenu"); }
  void StartUp(EMenuPage* pParent) override {
    EMenuPage::StartUp(pParent);
    SetPageName("QuickMenu");
  }
  // Starts the opening fade, or suppresses it.
  void InitQuickMenu() { m_bInitFade = true; }
  void DisableInitFade() { m_bInitFade = false; }
  bool IsInitFading() const { return m_bInitFade; }
  // Script items: label and command text (no items are kept yet).
  virtual void AddMenuItem(const char* szLabel, const char* szCommand) {
    (void)szLabel;
    (void)szCommand;
  }
  virtual void ClearMenuItems() {}
  void SetTextColor(const EVec4& vColour) { m_vTextColour = vColour; }
  EVec4 GetTextColor() const { return m_vTextColour; }
  // A 1-based position in the application's font list.
  void SetFont(int iFont) { m_iFont = iFont; }
  int GetFont() const { return m_iFont; }

private:
  bool m_bInitFade = false;
  EVec4 m_vTextColour = EVec4(1.0f, 1.0f, 1.0f, 1.0f);
  int m_iFont = 1;
};
