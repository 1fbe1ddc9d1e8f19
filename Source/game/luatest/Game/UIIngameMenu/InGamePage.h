// The in-game menu (the journal) page, its sub-pages and the quick menu page.
#pragma once

#include "Game/UIIngameMenu/GoalSheet.h"
#include "Game/UIIngameMenu/InGameDebugPage.h"
#include "Game/UIIngameMenu/JournalSheets.h"
#include "Game/UIIngameMenu/MapSheet.h"
#include "Game/UIIngameMenu/QuickPage.h"
#include "Game/UIIngameMenu/ScrapBookSheet.h"
#include "Game/UIMenuPage.h"
#include "TWUtil/String.h"

class EFont;

class ELoadGamePage;
class ESaveGamePage;


// The journal: a notebook that flies out of the player's hand, turns its
// pages between six tabs (game, area and camp statistics, goals, scrapbook,
// map) and hosts the sub-pages shown in its place.
class EInGamePage : public EMenuPage {
public:
  enum { kNUM_TABS = 6, kTURN_MS = 300 };

  EInGamePage();
  ~EInGamePage() override;

  void DrawMenu() override;
  void StartUp(EMenuPage* pParent) override;
  void Shutdown() override;
  void IncrementMenuSelectionRow() override;
  void DecrementMenuSelectionRow() override;
  void IncrementTabSelectionColumn() override;
  void DecrementTabSelectionColumn() override;
  void IncrementMenuSelectionColumn() override;
  void DecrementMenuSelectionColumn() override;
  void ItemSelected() override;
  void ReInit() override { m_MapSheet.ReInit(); }
  // Makes the page current (the journal itself for null) and ends any flight.
  void SetVisiblePage(EMenuPage* pPage, bool bActivate = true) override;
  void RenderMenu() override;
  // Back on a sub-page shows what it answers; back on the journal itself
  // flies it back into the hand.
  EMenuPage* GoBack() override;
  bool IsMenuAnimDone() override { return IsDebugMenuActive() || m_bAnimationDone; }

  // ---- Flight, page turn and tabs ----
  void ResetAnimationVars();
  void InitShowJournal();
  void InitHideJournal();
  // Draws the page-turn frame; answers the turn's progress, 1 when done.
  float playPageTurn();
  void SetCurrentTab(int iTab) { m_iCurrentTab = iTab; }
  int GetCurrentTab() const { return m_iCurrentTab; }
  // The journal opens on its next draw.
  void SetJustOpened(bool bPending) { m_bShowPending = bPending; }
  bool IsJustOpened() const { return m_bShowPending; }
  EVec2 GetCurrentPos() const { return m_vCurrentPos; }
  float GetScale() const { return m_fScale; }
  // Advances the two frame timers by the real frame time.
  void Frame();

  // ---- Sub-pages and sheets ----
  bool IsDebugMenuActive() const { return m_pVisiblePage && m_pVisiblePage == m_pDebugPage; }
  EInGameDebugPage* GetDebugMenu() { return m_pDebugPage; }
  ELoadGamePage* GetLoadGamePage() { return m_pLoadPage; }
  ESaveGamePage* GetSaveGamePage() { return m_pSavePage; }
  EScavengerHuntPage* GetScavengerHuntPage() { return m_pScavengerPage; }
  EKidBrainPage* GetKidBrainPage() { return m_pKidBrainPage; }
  EScrapBookPopup* GetScrapbookPopup() { return m_pScrapbookPopup; }
  EGoalSheet* GetGoalsSheet() { return &m_GoalSheet; }
  EScrapBookSheet* GetScrapbookSheet() { return &m_ScrapbookSheet; }
  EGameSheet* GetGameSheet() { return &m_GameSheet; }
  EMapSheet* GetMapSheet() { return &m_MapSheet; }
  void OffscreenRender(const Input* pInput);
  void JournalClearAllGoals() { m_GoalSheet.JournalClearAllGoals(); }
  void ClearJournalData();
  // Forgets the rumble saved when the journal opened and stops all rumble.
  void ClearLastRumbleData();
  // The current level is one of the camp levels that have a journal map.
  bool IsMapAvailable() const;
  void ResetAllMenuSelection();
  // The journal, not the debug page, is shown; true also opens it.
  void SetForceJournal(bool bForce);
  bool GetForceJournal() const { return m_bForceJournal; }
  // The level's figment picture; 0 when none is loaded.
  void SetFigmentTexture(unsigned hTexture) { m_hFigmentTexture = hTexture; }
  unsigned GetFigmentTexture() const { return m_hFigmentTexture; }
  void SetMapShown(bool bShown) { m_bMapShown = bShown; }
  bool IsMapShown() const { return m_bMapShown; }
  bool IsControlsPaused() const { return m_bControlsPaused; }
  void PauseMenuControls(bool bPause) { m_bControlsPaused = bPause; }
  // Start closes the journal only from its own page.
  bool CanUseStartButtonToExit() const { return m_pVisiblePage == this; }
  // The extra face button on the camp tab: the kid-brain page once seen.
  void XButtonSelected();
  // Opens the journal on the scavenger-hunt page alone, or closes that page.
  static void ShowScavengerHuntPage(bool bShow);
  // Figments of the level collected: the set bits among the first
  // "nFigments" of the level's "GIOCollectibles".
  static int GetCollectedFigmentCount();
  void DebugIncrementColumnSelection() {}
  void DebugDecrementColumnSelection() {}
  bool IsExitFromJournal() const { return m_bExitFromJournal; }
  void SetExitFromJournal(bool bExit) { m_bExitFromJournal = bExit; }

  // ---- Drawing shared by the journal's pages ----
  void renderAreaMenu();
  void renderCampMenu();
  void drawAreaMentalStats(float x, float y);
  void drawAreaRealStats(float x, float y);
  void drawCollectedEmotionalBaggage(float x, float y);
  void drawStatItem(const EVec2& vPos, const EVec2* pCloudOffset, const EVec2* pTextOffset, unsigned hIcon,
                    const char* szLabel, const char* szValue, bool bCloud, const EVec2* pIconSize,
                    const EVec2* pTextScale, const EVec4* pLabelColour, const EVec4* pIconColour);
  void DrawGoalBracket(EVec2 a, EVec2 b, unsigned uDepth);
  void DrawCheckmark(EVec2 vPos, EVec2 vSize, unsigned uDepth);
  void DrawCurvedUnderline(EVec2 vPos, float fWidth, unsigned uDepth, const EVec4* pColour = nullptr);
  // The y to give DrawCurvedUnderline for a heading drawn by pFont at that
  // baseline and vertical scale: the stroke, which rises from where it
  // starts, then passes clear under the heading's lowest letters.
  float CurvedUnderlineY(EFont* pFont, const char* szHeading, float fBaseline, float fScaleY) const;
  void DrawWaveyLine(EVec2 vPos, float fLength, float fWidth, unsigned uDepth, const EVec4* pColour = nullptr);
  void DrawFlashingBox(EVec2 vPos, EVec2 vSize, unsigned uDepth);
  void DrawFlashingCurvedBox(EVec2 vPos, EVec2 vSize, unsigned uDepth);

  // The toggles of the two flashing boxes, one pair for the program: every
  // flashing box of a frame shares their phase.
  static int s_iBoxToggle, s_iCurvedBoxToggle;

  uint32_t m_uCueUp, m_uCueDown, m_uCueTabs;
  // Real milliseconds the accept button has been held.
  float m_fAcceptHoldTime;
  float m_afFrameTimer[2];  // ms: A (flashing box), B (curved box)
  bool m_bHideFrame;
  unsigned m_hFigmentTexture;
  float m_fScale;
  bool m_bShowPending;
  bool m_bExitFromJournal;
  EArray<EString> m_aMapLevels;
  bool m_bForceJournal;
  int m_iCurrentTab;
  bool m_bTurnForward;
  float m_fPageTurnTime;   // ms; 300: no turn
  float m_fTimeSinceShown;  // s
  float m_fFlightTime;     // s
  EVec2 m_vRestPos, m_vCurrentPos, m_vFlightStart, m_vFlightTarget, m_vControlPoint;
  bool m_bControlsPaused;
  int m_iTabCount;
  bool m_bTabWrap = true;  // the tab after the last is the first
  bool m_bAnimationDone;
  int m_iMatchedBags;
  EArray<EString> m_aTabTutorials;
  bool m_bMapShown;
  bool m_bRumbleCleared;
  float m_fAreaPulseTime, m_fCampPulseTime;  // ms

private:
  // The sheet of the current tab, null on the statistics tabs.
  EJournalPropSheet* currentSheet();
  // Draws the current tab's content and title at the displayed scale.
  void drawTabContent(int iTab, float d);
  void changeTab(int iTab, bool bForward, bool bStep);
  // The screen point of the player's left hand.
  EVec2 handPosition() const;

  EScavengerHuntPage* m_pScavengerPage;
  EInGameDebugPage* m_pDebugPage;
  ELoadGamePage* m_pLoadPage;
  ESaveGamePage* m_pSavePage;
  EMenuPage* m_pOptionsPage;
  EKidBrainPage* m_pKidBrainPage;
  EScrapBookPopup* m_pScrapbookPopup;
  EGoalSheet m_GoalSheet;
  EScrapBookSheet m_ScrapbookSheet;
  EGameSheet m_GameSheet;
  EMapSheet m_MapSheet;
};

