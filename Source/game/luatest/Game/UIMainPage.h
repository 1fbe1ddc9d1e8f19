// The title page: the root of the front end while no level is loaded. It
// holds the level lists and the options page, which are shown in its place,
// and while it is its own visible page it launches the game: the opening
// movies, then the bunkhouse, the main-menu scene or the demo level.
#pragma once

#include "Game/ProfileControlHandler.h"
#include "Game/UIForwardingPage.h"
#include "TWUtil/List.h"

class ELevelPage;
class EOfficialLevelsPage;
class EPCOptionsPage;

class EMainPage : public EForwardingPage {
public:
  enum { kNUM_ROWS = 4 };
  EMainPage() { SetPageName("MainMenu"); }
  ~EMainPage() override { m_Pages.RemoveAll(); }

  void StartUp(EMenuPage* pParent) override;
  void Shutdown() override;
  void IncrementMenuSelectionRow() override;
  void DecrementMenuSelectionRow() override;
  void IncrementTabSelectionColumn() override;
  void DecrementTabSelectionColumn() override;
  void ItemSelected() override;
  void ReInit() override;
  // A sub-page draws; the title page itself makes the start decision.
  void RenderMenu() override;
  // Back in the sub-page shown; returns no page.
  EMenuPage* GoBack() override;

  // Shows the page of the name (case ignored) from the title page's pages,
  // else from the menu manager's; nothing when no page has the name.
  void SetCurrentPage(const char* szName);
  void ResetAllMenuSelection();
  void RefreshLevelMenu();
  // Requests the bunkhouse level for the cabin type.
  void LoadBunkhouseUI(CABIN_TYPE eType);
  // Blackens the screen and goes back to the start of the launcher, which
  // may ask for its level again.
  void ResetLogoIntro();
  // The application's word on the level it tried to load. The launcher asks
  // for its level once: when that level does not load, the failed-load
  // message shows and the title page stays, asking no more.
  void LevelLoadEnded(bool bLoaded);
  bool IsLaunchPending() const { return m_bLaunchAsked; }
  // Clears the black screen once per run (not in the demo build).
  void CancelLogoIntro();
  bool IsLogoDone() const { return m_bLogoDone; }
  void SetRequestStartMenu() { m_bRequestStartMenu = true; }
  bool IsStartMenuRequested() const { return m_bRequestStartMenu; }
  EOfficialLevelsPage* GetPolishedPage() { return m_pOfficialLevels; }
  EPCOptionsPage* GetOptionsPage() { return m_pOptionsPage; }
  ELevelPage* GetLevelPage() { return m_pLevelPage; }

  // The title page takes the player's choices once started.
  bool IsStarted() const { return m_bStarted; }
  void SetStarted(bool bStarted) { m_bStarted = bStarted; }
  int GetLogoStep() const { return m_iLogoStep; }

  bool m_bLevelMenuEnabled = true;
  // The maker's logo movie plays once per run of the program.
  static bool s_bLogoMovieShown;

private:
  // The launcher, while the title page is its own visible page.
  void startDecision();

  bool m_bStarted = false;
  bool m_bRequestStartMenu = false;
  ETypedPtrList<false, EMenuPage*> m_Pages;
  ELevelPage* m_pLevelPage = nullptr;
  EPCOptionsPage* m_pOptionsPage = nullptr;
  EOfficialLevelsPage* m_pOfficialLevels = nullptr;
  int m_iLogoStep = 0;
  bool m_bLogoDone = false;
  // The launcher has asked for its level and no level has loaded since.
  bool m_bLaunchAsked = false;
};
