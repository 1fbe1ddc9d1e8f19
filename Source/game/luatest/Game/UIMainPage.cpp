/*
 * Runs the title page: it owns the level, options and official-level pages, passes input and
 * drawing on to the visible one, and decides how the game starts while it is visible itself. In
 * that state RenderMenu calls startDecision, which plays the movies and requests the first level.
 * m_bLaunchAsked then keeps the following frames from deciding again, until a successful load or
 * ResetLogoIntro clears it. Whether a profile exists determines both the start and how the
 * selection moves between columns.
 */
#include "Game/UIMainPage.h"

#include <strings.h>

#include "Game/AppControls.h"
#include "Game/AppFrontEnd.h"
#include "Game/AppInput.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/BubbleControlHandler.h"
#include "Game/MenuControlHandler.h"
#include "Game/SaveLoadGame.h"
#include "Game/ScreenOverlays.h"
#include "Game/UIBoxSupport.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UILevelPages.h"
#include "Game/UIMenu.h"
#include "Game/UIPCOptions.h"
#include "ScriptVM/ScriptVM.h"
#include "TWSound/SoundManager.h"

namespace mainpage {

const char* const kLOGO_MOVIE = "workresource\\cutScenes\\prerendered\\twlogo.zoe";
const char* const kINTRO_MOVIE = "workresource\\cutScenes\\prerendered\\intro.zoe";
const int kCUE_MENU_LETTER_TOGGLE = 34;
const int kCATEGORY_ALL = 11;

void PlayToggle() {
  ESoundManager* pSound = uibox::Sound();
  if (pSound && AppManagers())
    pSound->PlaySoundCue(AppManagers()->m_auStartupSoundCues[kCUE_MENU_LETTER_TOGGLE], 0, false);
}

// Given to PlayVideo as its callback; without an input object it answers false.
bool SkipPoll() { return AppInput() && AppInput()->RendererInputCallback(); }

void PlayMovie(const char* szName) {
  if (!AppManagers()) return;
  ESoundManager* pSound = uibox::Sound();
  // The volume is handed to the movie directly, because startDecision mutes this sound category
  // before it plays one. Without a sound manager it is 1.
  const float fVolume = pSound ? pSound->GetDesiredCategoryVolume((SOUNDCATEGORY)kCATEGORY_ALL) : 1.0f;
  AppFrontEnd()->PlayVideo(szName, &SkipPoll, false, fVolume, 0, false);
}

void Fade(const EVec4& vTo) {
  if (AppManagers() && AppManagers()->m_pScreenFade)
    AppManagers()->m_pScreenFade->InitScreenFade(EVec4(0.0f, 0.0f, 0.0f, 1.0f), nullptr, vTo, nullptr, 0.0f, false, 60);
}

ELoadSaveGame* Saves() { return AppManagers() ? AppManagers()->GetSaveLoadInterface() : nullptr; }
bool OxmBuild() { return AppLevel() && AppLevel()->GetPrefs().m_bOxmBuild; }

}  // namespace mainpage


// Static, so the logo movie stays played for the whole run, even when the page is shut down and
// made again.
bool EMainPage::s_bLogoMovieShown = false;

void EMainPage::StartUp(EMenuPage*) {
  SetMaxMenuItems(kNUM_ROWS);
  m_vPosition = EVec2(0.0f, 0.0f);
  SetPageName("MainMenu");
  m_pOfficialLevels = new EOfficialLevelsPage();
  m_pOfficialLevels->StartUp(this);
  // When the level menu is disabled m_pLevelPage is not created, which is why its uses are guarded
  // by a null test.
  if (m_bLevelMenuEnabled) {
    m_pLevelPage = new ELevelPage();
    m_pLevelPage->StartUp(m_pOfficialLevels);
  }
  m_pOptionsPage = new EPCOptionsPage();
  m_pOptionsPage->StartUp(this);
  // True when the main-menu preference is off; the row moves are passed to a sub-page under this
  // condition.
  m_bStarted = !(AppLevel() && AppLevel()->GetPrefs().m_bMainMenu);
  // The page lists itself too, so that SetCurrentPage can return to it by name.
  m_Pages.AddTail(this);
  if (m_pLevelPage) m_Pages.AddTail(m_pLevelPage);
  m_Pages.AddTail(m_pOptionsPage);
  m_Pages.AddTail(m_pOfficialLevels);
  if (EUIMenu* pMenu = AppManagers() ? AppManagers()->GetUIMenu() : nullptr) {
    if (m_pLevelPage) pMenu->AddMenuToIterator(m_pLevelPage);
    pMenu->AddMenuToIterator(m_pOptionsPage);
    pMenu->AddMenuToIterator(m_pOfficialLevels);
  }
  m_iLogoStep = 0;
  m_bRequestStartMenu = false;
  EMenuPage::StartUp(nullptr);
}

void EMainPage::Shutdown() {
  // The list holds plain pointers, so it is emptied and the visible page reset before the pages
  // are deleted; otherwise both would point to freed objects.
  m_Pages.RemoveAll();
  if (m_pVisiblePage != this) m_pVisiblePage = this;
  if (m_pOfficialLevels) {
    m_pOfficialLevels->Shutdown();
    delete m_pOfficialLevels;
    m_pOfficialLevels = nullptr;
  }
  if (m_pOptionsPage) {
    m_pOptionsPage->Shutdown();
    delete m_pOptionsPage;
    m_pOptionsPage = nullptr;
  }
  if (m_pLevelPage) {
    m_pLevelPage->Shutdown();
    delete m_pLevelPage;
    m_pLevelPage = nullptr;
  }
}

void EMainPage::SetCurrentPage(const char* szName) {
  if (!szName) return;
  for (POSITION pos = m_Pages.GetHeadPosition(); pos;) {
    EMenuPage* pPage = m_Pages.GetNext(pos);
    // Names are compared with case ignored. A name found neither here nor in the menu manager
    // leaves the visible page unchanged.
    if (strcasecmp(pPage->GetPageName(), szName)) continue;
    m_pVisiblePage = pPage;
    return;
  }
  // Pages the menu manager holds beside the title page's own.
  EUIMenu* pMenu = AppManagers() ? AppManagers()->GetUIMenu() : nullptr;
  if (EMenuPage* pPage = pMenu ? pMenu->FindMenu(szName) : nullptr) {
    if (pPage != this) SetVisiblePage(pPage, true);
  }
}

void EMainPage::IncrementMenuSelectionRow() {
  if (m_bStarted && m_pVisiblePage && m_pVisiblePage != this) m_pVisiblePage->IncrementMenuSelectionRow();
}

void EMainPage::DecrementMenuSelectionRow() {
  if (m_bStarted && m_pVisiblePage && m_pVisiblePage != this) m_pVisiblePage->DecrementMenuSelectionRow();
}

void EMainPage::IncrementTabSelectionColumn() {
  if (m_pVisiblePage && m_pVisiblePage != this) {
    if (m_pVisiblePage == (EMenuPage*)m_pOptionsPage) m_pVisiblePage->IncrementTabSelectionColumn();
    return;
  }
  ELoadSaveGame* pSaves = mainpage::Saves();
  if (!(pSaves && pSaves->ProfileExists())) {
    // Without a profile the selection jumps between the two ends. With a last row of 4, rows 0 and
    // 1 go straight to 4, and the decrement goes straight back to 0.
    if (m_iSelectedRow <= 1) {
      m_iSelectedRow = m_iLastRow;
      mainpage::PlayToggle();
    }
  } else if (m_iSelectedRow < m_iLastRow) {
    mainpage::PlayToggle();
    ++m_iSelectedRow;
  }
}

void EMainPage::DecrementTabSelectionColumn() {
  if (m_pVisiblePage && m_pVisiblePage != this) {
    if (m_pVisiblePage == (EMenuPage*)m_pOptionsPage) m_pVisiblePage->DecrementTabSelectionColumn();
    return;
  }
  ELoadSaveGame* pSaves = mainpage::Saves();
  if (!(pSaves && pSaves->ProfileExists())) {
    m_iSelectedRow = 0;
    mainpage::PlayToggle();
  } else if (m_iSelectedRow > 0) {
    mainpage::PlayToggle();
    --m_iSelectedRow;
  }
}

void EMainPage::ItemSelected() {
  if (m_pVisiblePage && m_pVisiblePage != this) m_pVisiblePage->ItemSelected();
}

void EMainPage::RenderMenu() {
  if (m_pVisiblePage && m_pVisiblePage != this) m_pVisiblePage->RenderMenu();
  else if (!m_bLaunchAsked) startDecision();
}

void EMainPage::LevelLoadEnded(bool bLoaded) {
  if (!m_bLaunchAsked) return;
  // After a failure m_bLaunchAsked stays set. Clearing it would make the next RenderMenu run
  // startDecision again and request the level once more.
  if (bLoaded) {
    m_bLaunchAsked = false;
    return;
  }
  if (ELoadSaveGame* pSaves = mainpage::Saves()) pSaves->ShowLoadFailedMessage();
}

EMenuPage* EMainPage::GoBack() {
  SubPageGoBack();
  EMenuPage::GoBack();
  return nullptr;
}

void EMainPage::ReInit() {
  if (!(AppLevel() && AppLevel()->GetPrefs().m_bMainMenu)) SetCurrentPage("LevelMenu");
  m_bRequestStartMenu = false;
  if (m_pLevelPage) m_pLevelPage->ReInit();
  if (m_pOptionsPage) m_pOptionsPage->ReInit();
  if (m_pOfficialLevels) m_pOfficialLevels->ReInit();
}

void EMainPage::ResetAllMenuSelection() {
  m_iSelectedRow = 0;
  if (m_pLevelPage) m_pLevelPage->ResetMenuSelection();
  if (m_pOptionsPage) m_pOptionsPage->ResetMenuSelection();
  if (m_pOfficialLevels) m_pOfficialLevels->ResetMenuSelection();
}

void EMainPage::RefreshLevelMenu() {
  if (m_pLevelPage) m_pLevelPage->RefreshLevelMenu();
}

void EMainPage::LoadBunkhouseUI(CABIN_TYPE eType) {
  // The level is requested first; the cabin type then goes to the profile handler, if there is
  // one, and the profile list is read again.
  if (!AppLevel()) return;
  AppLevel()->RequestNewLevel("workresource\\Levels\\cabu.plb", false);
  if (AppControls()->m_pProfileControlHandler) AppControls()->m_pProfileControlHandler->SetCabinType(eType);
  if (ELoadSaveGame* pSaves = mainpage::Saves()) pSaves->RefreshProfileInfo(false);
}

void EMainPage::ResetLogoIntro() {
  m_iLogoStep = 0;
  // Lets RenderMenu call startDecision again once this page is visible.
  m_bLaunchAsked = false;
  SetVisiblePage(this, true);
  mainpage::Fade(EVec4(0.0f, 0.0f, 0.0f, 1.0f));
  if (AppControls() && AppControls()->m_pMenuControlHandler)
    AppControls()->m_pMenuControlHandler->ResetStartButtonPress();
}

void EMainPage::CancelLogoIntro() {
  // Acts once, as m_bLogoDone is set below, and not at all in a build with m_bOxmBuild.
  if (m_bLogoDone || mainpage::OxmBuild()) return;
  mainpage::Fade(EVec4(0.0f, 0.0f, 0.0f, 0.0f));
  m_iLogoStep = 3;
  m_bLogoDone = true;
  if (ELoadSaveGame* pSaves = mainpage::Saves()) pSaves->HasSpaceForSaveGame(nullptr);
}

void EMainPage::startDecision() {
  // This clears m_bLaunchAsked, so each path below that requests a level must set it again, or the
  // next frame would start over.
  ResetLogoIntro();
  if (!AppLevel()) return;
  ELoadSaveGame* pSaves = mainpage::Saves();
  const bool bOxm = mainpage::OxmBuild();
  if (!bOxm && pSaves && pSaves->ProfileExists()) {
    // A returning player: the logo once per run, then the main-menu scene.
    if (!s_bLogoMovieShown) {
      mainpage::PlayMovie(mainpage::kLOGO_MOVIE);
      s_bLogoMovieShown = true;
    }
    AppLevel()->RequestNewLevel("workresource\\levels\\stmu.plb", false);
    m_bLaunchAsked = true;
    return;
  }
  AppInput()->m_bMovieSkipped = false;
  if (ESoundManager* pSound = uibox::Sound()) {
    // DoWork is called by hand so that the mute is processed before the movie starts.
    pSound->MuteCategory((SOUNDCATEGORY)mainpage::kCATEGORY_ALL, 0.0f);
    pSound->DoWork(0.01f);
  }
  if (!s_bLogoMovieShown) {
    mainpage::PlayMovie(mainpage::kLOGO_MOVIE);
    s_bLogoMovieShown = true;
  }
  // Unlike the logo, the intro plays each time this path is taken.
  mainpage::PlayMovie(mainpage::kINTRO_MOVIE);
  if (AppControls()->m_pBubbleControlHandler) AppControls()->m_pBubbleControlHandler->ResetInventorySelection();
  AppManagers()->GetUserInterface().ResetProgrammableButtons();
  // A player without a profile goes to the cabin to create one. The other build makes a demo
  // profile if needed, then resets the script state and empties the scrapbook before it requests
  // its level.
  if (!bOxm) {
    LoadBunkhouseUI(kCABIN_CREATE);
    m_bLaunchAsked = true;
    return;
  }
  if (pSaves && !pSaves->ProfileExists()) pSaves->InitDemoProfile();
  AppManagers()->GetScriptVM()->RunLuaCommands("Global:prepareNewGame()", nullptr, nullptr, 0);
  EUIMenu* pMenu = AppManagers()->GetUIMenu();
  if (pMenu && pMenu->GetInGameMenu()) pMenu->GetInGameMenu()->GetScrapbookSheet()->RemoveAllScrapbookItems();
  AppLevel()->RequestNewLevel("workresource\\Levels\\Cakc.plb", false);
  m_bLaunchAsked = true;
}
