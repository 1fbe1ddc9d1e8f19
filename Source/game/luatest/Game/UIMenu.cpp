/*
 * Routes input, drawing and menu commands to one of three root pages: the title page, the in-game
 * journal or the quick menu. The shared state is m_iMenuMode: 1 means the journal, 2 the quick
 * menu, and 0 the title page while no level is loaded or plain play once one is. StartUp must
 * build the pages before they can be used, and Shutdown deletes them. Handle_Controls turns an
 * input record into row, tab, accept and back calls, which RootPage, ItemSelected and GoBack pass
 * on by mode. ShowInGame and ShowQuickMenu stop sound or time and rumble, and ReturnToGame undoes
 * that.
 */
#include "Game/UIMenu.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Game/AppCameras.h"
#include "Game/AppControls.h"
#include "Game/AppFrontEnd.h"
#include "Game/AppInput.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppWorld.h"
#include "Game/BubbleControlHandler.h"
#include "Game/Camera.h"
#include "Game/ControlHandler.h"
#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"
#include "Game/ProfileControlHandler.h"
#include "Game/FigmentControlHandler.h"
#include "Game/RecordPlayback.h"
#include "Game/SaveLoadGame.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UILoadSavePages.h"
#include "Game/UILevelPages.h"
#include "Game/UIMainPage.h"
#include "TWGraphics/Color.h"
#include "ScriptVM/ScriptVM.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace {

// Indices into the shell's start-up cue table.
enum {
  kCUE_JANITORS_SACRED_HALL = 28,
  kCUE_JOURNAL_MAP_ZOOM_IN = 36,
  kCUE_JOURNAL_MAP_ZOOM_OUT = 37,
  kCUE_JOURNAL_MAP_SCROLL = 38,
};

// Stands in for a stick's deflection when the D-pad moves a row, so both share one repeat formula:
// 350 - 200 * 58.82 / 100 gives about 232 ms between rows.
const float kD_PAD_MAGNITUDE = 58.82353f;  // of 100
const int kNUM_SLOTS = kBUTTON_NUMBUTTONS;
// A slot number indexes both m_aButtonPressed and m_aAnalogButton of the input record. The tab
// slots are read as analog values, the accept slot as both.
const int kSLOT_ACCEPT = 0, kSLOT_BACK = 1, kSLOT_DELETE = 3, kSLOT_EXPAND = 4, kSLOT_PREV_TAB = 6,
          kSLOT_NEXT_TAB = 7, kSLOT_BUBBLE = 10, kSLOT_START = 11;

// Also false while there is no level object, so the menus then behave as the front end.
bool LevelLoaded() { return AppLevel() && AppLevel()->LevelLoaded(); }
ESoundManager* Sound() { return AppManagers() ? AppManagers()->m_pSoundManager : nullptr; }
// Gives 0 when there are no managers, and StopCueIfPlaying takes 0 as no cue.
unsigned StartupCue(int i) { return AppManagers() ? AppManagers()->m_auStartupSoundCues[i] : 0; }

void StopCueIfPlaying(unsigned uCue) {
  ESoundManager* pSound = Sound();
  if (pSound && uCue && pSound->SoundCueIsPlaying(uCue)) pSound->StopSoundCue(uCue, 0, 0);
}

// The rumble stops at once: both motors run down, and the device is told.
void StopRumble() {
  if (!AppInput()) return;
  AppInput()->KillRumble();
}

// Falls back to kCONTROL_NONE without a controls object, so callers can compare the type without a
// null check.
CONTROL_HANDLER_TYPE CurrentHandlerType() {
  return AppControls() ? AppControls()->GetControlHandlerType() : kCONTROL_NONE;
}

// Accept lockout applies to every button tested through here: while it runs, a press reads as not
// made but stays in the record.
bool PressedUnlocked(const Input* in, int slot, bool bLockClear) { return bLockClear && in->m_aButtonPressed[slot]; }

}  // namespace

// ---- Construction and life ----

EUIMenu::EUIMenu()
    : m_iMenuMode(0),
      m_fAcceptLockout(0.0f),
      m_aMenuTextures(kMEMTYPE_UI),
      m_aMapMeshes(kMEMTYPE_UI),
      m_bMouseOverBox(false),
      m_bLevelMenuEnabled(true),
      m_fIdleTime(0.0f),
      m_iRowsPerRightStickStep(10),
      m_pQuickPage(nullptr),
      m_pMainPage(nullptr),
      m_pInGamePage(nullptr),
      m_bQuickMenuMayClose(false),
      m_bShowingMap(false),
      m_pMapMesh(nullptr),
      m_fSavedTimeScale(1.0f),
      m_aiLastAxisSign{0, 0, 0},
      m_iLastAxisFrame(-1),
      m_iLastRowSign(0),
      m_bRowStepRepeat(false),
      m_iLastTabSign(0) {}

// Shutdown leaves null page pointers behind, so this call does no harm when the owner has shut the
// menus down already.
EUIMenu::~EUIMenu() {
  Shutdown();
  m_aMenuTextures.Empty();
  m_aMapMeshes.Empty();
}

// Builds the three root pages, shows szPage on the title page and then registers the roots for
// FindMenu. The pages are newly allocated here without a look at the old pointers, so a second
// call needs a Shutdown in between.
void EUIMenu::StartUp(const char* szPage) {
  m_pMainPage = new EMainPage();
  // Handed over before the page's StartUp, so that the setting is already in place when the page
  // starts.
  m_pMainPage->m_bLevelMenuEnabled = m_bLevelMenuEnabled;
  m_pMainPage->StartUp(nullptr);
  m_pInGamePage = new EInGamePage();
  m_pInGamePage->StartUp(nullptr);
  m_pMainPage->SetCurrentPage(szPage);
  m_pQuickPage = new EQuickPage();
  m_pQuickPage->StartUp(nullptr);
  m_bShowingMap = false;
  AddMenuToIterator(m_pMainPage);
  AddMenuToIterator(m_pInGamePage);
  AddMenuToIterator(m_pQuickPage);
  if (AppManagers() && AppManagers()->GetSaveLoadInterface())
    AppManagers()->GetSaveLoadInterface()->RefreshProfileInfo(false);
  // Comes last because the choice of map picture asks m_pInGamePage; with no journal page the list
  // would get the NoMap picture.
  LoadInGameMenuTextures();
}

// Owns the deletion of the three root pages. Each is shut down, deleted and set to null, so a
// repeated call finds nothing to do, and the methods that test the pointers stay usable
// afterwards.
void EUIMenu::Shutdown() {
  // The lookup list goes first, so FindMenu cannot hand out a page that is being deleted below.
  m_PageList.RemoveAll();
  if (m_pQuickPage) {
    m_pQuickPage->Shutdown();
    delete m_pQuickPage;
    m_pQuickPage = nullptr;
  }
  if (m_pInGamePage) {
    m_pInGamePage->Shutdown();
    delete m_pInGamePage;
    m_pInGamePage = nullptr;
  }
  if (m_pMainPage) {
    m_pMainPage->Shutdown();
    delete m_pMainPage;
    m_pMainPage = nullptr;
  }
}

void EUIMenu::ReInit() {
  if (m_pMainPage) m_pMainPage->ReInit();
  if (m_pInGamePage) m_pInGamePage->ReInit();
}

// Gives back the meshes that belong to the level: the map meshes and the one loaded by InitMap.
// The menu textures stay. The pointers are dropped even without a mesh manager, so nothing keeps a
// mesh of the old level.
void EUIMenu::LevelCleanup() {
  EMeshManager* pMeshes = EMeshManager::GetMeshManager();
  for (int i = 0; i < m_aMapMeshes.Num(); ++i) {
    if (pMeshes && m_aMapMeshes[i]) pMeshes->UnloadMesh(m_aMapMeshes[i]);
  }
  m_aMapMeshes.Empty();
  if (pMeshes && m_pMapMesh) pMeshes->UnloadMesh(m_pMapMesh);
  // InitMap loads only while this is null, so clearing it lets the next level bring its own map.
  m_pMapMesh = nullptr;
}

// Fills m_aMenuTextures in a fixed order, since a texture is known by its position: 12 pictures at
// 0 to 11, the six opening frames at 12 to 17, the map at 18, five more at 19 to 23, the camp sign
// at 24 and the last 16 at 25 to 40. Inserting an entry anywhere but at the end shifts all that
// follow.
void EUIMenu::LoadInGameMenuTextures() {
  static const char* const kBEFORE_OPEN[] = {
      "WorkResource\\Textures\\MenuUI\\Journal\\Zols_Journalhalf.tga",
      "WorkResource/Textures/MenuUI/Journal/Tab_Zol.dds",
      "WorkResource/Textures/MenuUI/Journal/Tab_AreaStats.dds",
      "WorkResource/Textures/MenuUI/Journal/Tab_GlobalStats.dds",
      "WorkResource/Textures/MenuUI/Journal/Tab_Goals.dds",
      "WorkResource/Textures/MenuUI/Journal/Tab_Memories.dds",
      "WorkResource/Textures/MenuUI/Journal/Tab_map.dds",
      "WorkResource\\Textures\\MenuUI\\Journal\\Zols_JournalFlip01.tga",
      "WorkResource\\Textures\\MenuUI\\Journal\\Zols_JournalFlip02.tga",
      "WorkResource\\Textures\\MenuUI\\Journal\\Zols_JournalFlip03.tga",
      "WorkResource\\Textures\\MenuUI\\Journal\\Zols_JournalFlip04.tga",
      "WorkResource\\Textures\\MenuUI\\Journal\\Zols_JournalFlip05.tga",
  };
  static const char* const kAFTER_MAP[] = {
      "WorkResource/Textures/MenuUI/Journal/Camp_MapAlpha.dds",
      "WorkResource/Textures/MenuUI/Journal/map_arrow.tga",
      "WorkResource/Textures/MenuUI/Journal/stump_icon.tga",
      "WorkResource/Textures/MenuUI/Journal/zol_icon.tga",
      "WorkResource/Textures/MenuUI/Journal/Envelope_memory.dds",
  };
  static const char* const kAFTER_SIGN[] = {
      "WorkResource/Textures/MenuUI/Journal/SoundBar.tga",
      "WorkResource/Textures/MenuUI/Journal/Options_CameraIcon.tga",
      "WorkResource/Textures/MenuUI/Journal/Options_SoundIcon.tga",
      "WorkResource/textures/menuui/journal/options_controllericon.dds",
      "WorkResource/Textures/icons/InventoryItems/Journal_Rank.tga",
      "WorkResource/Textures/icons/InventoryItems/Journal_Vault.tga",
      "WorkResource/Textures/icons/InventoryItems/Journal_BagMatched.tga",
      "WorkResource/Textures/icons/InventoryItems/Journal_ScavHunt.tga",
      "WorkResource/textures/UI/ArrowSquare.dds",
      "WorkResource/textures/MenuUI/Journal/Check.dds",
      "WorkResource/textures/MenuUI/Journal/CheckBox.dds",
      "WorkResource/textures/MenuUI/Journal/SliderBar.dds",
      "WorkResource/textures/MenuUI/Journal/Options_VideoIcon.dds",
      "WorkResource/textures/MenuUI/Journal/Options_SoundIcon.dds",
      "WorkResource/textures/MenuUI/Journal/Options_MouseIcon.dds",
      "WorkResource/textures/MenuUI/Journal/Options_ControllerIconPC.dds",
  };
  // Starting from an empty list keeps the positions the same when the textures are loaded again.
  m_aMenuTextures.Empty();
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  // Every id is appended, also that of a missing file, so no index shifts.
  auto add = [&](const char* szPath) {
    // Without a texture manager the id 0 is stored, which keeps the list at its full length.
    m_aMenuTextures.AddData(pTextures ? pTextures->AddTexture(szPath, 1, nullptr) : 0u);
  };
  // Switched on around the whole run of loads and off again at the end; an early return added in
  // between would leave the override on.
  if (AppLevel()) AppLevel()->OverrideIngameLoading(true);
  for (const char* szPath : kBEFORE_OPEN) add(szPath);
  for (int i = 1; i <= 6; ++i) {
    char szPath[64];
    snprintf(szPath, sizeof(szPath), "WorkResource/Textures/HUD/Journal_open0%d.tga", i);
    add(szPath);
  }
  // Either picture takes the same single position, so the entries after it do not depend on
  // whether the level has a map.
  const bool bMap = m_pInGamePage && m_pInGamePage->IsMapAvailable();
  add(bMap ? "WorkResource/Textures/LevelTextures/CA_Campgrounds/CA_MAP.tga"
           : "Workresource/Textures/MenuUI/Journal/NoMap.dds");
  // The first map mesh draws with the map picture (its base texture).
  if (bMap && m_aMapMeshes.Num() > 1 && m_aMapMeshes[0])
    m_aMapMeshes[0]->SetBaseTexture(m_aMenuTextures[m_aMenuTextures.Num() - 1], 0, false);
  for (const char* szPath : kAFTER_MAP) add(szPath);
  // Language 1 takes the French sign and 2 the German one; any other value, and a missing level
  // object, takes the default sign.
  const int iLanguage = AppLevel() ? (int)AppLevel()->GetLanguage() : 0;
  add(iLanguage == 1   ? "WorkResource/Textures/MenuUI/Journal/Camp_Sign_french.tga"
      : iLanguage == 2 ? "WorkResource/Textures/MenuUI/Journal/Camp_Sign_german.tga"
                       : "WorkResource/Textures/MenuUI/Journal/Camp_Sign.tga");
  for (const char* szPath : kAFTER_SIGN) add(szPath);
  if (AppLevel()) AppLevel()->OverrideIngameLoading(false);
}

// ---- Lookup ----

EMenuPage* EUIMenu::FindMenu(const char* szName) {
  if (!szName) return nullptr;
  for (POSITION pos = m_PageList.GetHeadPosition(); pos;) {
    // GetNext also moves pos on, so a null entry is passed over without ending the search. The
    // first page with a matching name wins.
    EMenuPage* pPage = m_PageList.GetNext(pos);
    if (pPage && !strcasecmp(pPage->GetPageName(), szName)) return pPage;
  }
  return nullptr;
}

// Rows go back through the two pages that have a full reset; the quick page is not touched. The
// mouse-over indices are cleared as well, so that a stale hover does not select an item.
void EUIMenu::ResetAllMenuSelection() {
  if (m_pInGamePage) m_pInGamePage->ResetAllMenuSelection();
  if (m_pMainPage) m_pMainPage->ResetAllMenuSelection();
  ResetMouseOverSelections();
}

void EUIMenu::RefreshLevelMenu() {
  if (m_pMainPage) m_pMainPage->RefreshLevelMenu();
}

// Goes by the mode alone and does not ask whether a level is loaded. The result is null before
// StartUp and after Shutdown, which is why the callers below test it.
EMenuPage* EUIMenu::RootPage() {
  if (m_iMenuMode == 1) return m_pInGamePage;
  if (m_iMenuMode == 2) return m_pQuickPage;
  return m_pMainPage;
}

// This and the five methods after it pass one step to the root page and restart the idle count, so
// a player who moves about the menus holds off the attract mode.
void EUIMenu::IncrementMenuSelectionRow() {
  if (EMenuPage* p = RootPage()) p->IncrementMenuSelectionRow();
  m_fIdleTime = 0.0f;
}
void EUIMenu::DecrementMenuSelectionRow() {
  if (EMenuPage* p = RootPage()) p->DecrementMenuSelectionRow();
  m_fIdleTime = 0.0f;
}
void EUIMenu::IncrementTabSelectionColumn() {
  if (EMenuPage* p = RootPage()) p->IncrementTabSelectionColumn();
  m_fIdleTime = 0.0f;
}
void EUIMenu::DecrementTabSelectionColumn() {
  if (EMenuPage* p = RootPage()) p->DecrementTabSelectionColumn();
  m_fIdleTime = 0.0f;
}
void EUIMenu::IncrementMenuSelectionColumn() {
  if (EMenuPage* p = RootPage()) p->IncrementMenuSelectionColumn();
  m_fIdleTime = 0.0f;
}
void EUIMenu::DecrementMenuSelectionColumn() {
  if (EMenuPage* p = RootPage()) p->DecrementMenuSelectionColumn();
  m_fIdleTime = 0.0f;
}

// ---- Frame ----

void EUIMenu::DrawMenus() {
  // With a level loaded and mode 0 nothing is drawn, as the game itself is on screen. The return
  // also keeps the title page and this cursor out of a running level.
  if (LevelLoaded()) {
    if (m_iMenuMode == 1 && m_pInGamePage) m_pInGamePage->RenderMenu();
    else if (m_iMenuMode == 2 && m_pQuickPage) m_pQuickPage->RenderMenu();
    return;
  }
  if (m_pMainPage) m_pMainPage->RenderMenu();
  DrawMouseCursor(AppFrontEnd() ? AppFrontEnd()->m_hCursorTexture : 0);
}

void EUIMenu::OffScreenRender(const Input* pInput) {
  if (m_iMenuMode == 1 && m_pInGamePage) m_pInGamePage->OffscreenRender(pInput);
}

void EUIMenu::DrawMouseCursor(unsigned hTexture) {
  if (!AppManagers() || !g_bMouseAcquired || !AppManagers()->m_pSpriteManager) return;
  // The sprite is shifted 8 left and 4 in y from the mouse point, so a mouse at (100, 50) puts it
  // at (92, 46).
  const EVec2 vPoint = *AppInput()->GetMousePoint();
  AppManagers()->m_pSpriteManager->AddSprite(hTexture, vPoint.x - 8.0f, vPoint.y - 4.0f, 9999, cg_TexFrameFlipY);
}

// Starts a recorded playback after a spell without input. It counts only while the title page is
// its own current page, so a sub-page such as the options holds the count where it stands.
void EUIMenu::TickAttractMode() {
  if (!m_pMainPage || m_pMainPage->GetCurrentPage() != m_pMainPage || !AppManagers()) return;
  ERecordPlayback* pRecord = AppManagers()->GetRecordPlayback();
  // A recording or playback in progress must not be interrupted by a new one.
  if (pRecord && (pRecord->IsRecording() || pRecord->IsPlayBack())) return;
  m_fIdleTime += AppClock()->GetSimDeltaTime();
  // The sum of the simulation deltas has to pass 30; exactly 30 does not fire yet.
  if (m_fIdleTime / 30.0f > 1.0f) {
    if (pRecord) pRecord->AttractModePlayback(nullptr);
    m_fIdleTime = 0.0f;
    // Asks for the title page by its own name, so that it is the page shown again after the
    // playback call.
    m_pMainPage->SetCurrentPage(m_pMainPage->GetPageName());
  }
}

// ---- Menu control ----

void EUIMenu::ToggleInGameMenu() {
  if (!m_pInGamePage) return;
  const bool bJournalItself = m_pInGamePage->GetCurrentPage() == m_pInGamePage;
  // On the journal itself a press of back wins over the toggle.
  if (bJournalItself && AppInput() && AppInput()->m_Input.m_aButtonPressed[kSLOT_BACK]) return;
  if (m_pInGamePage->IsControlsPaused()) return;
  if (!m_pInGamePage->IsMenuAnimDone()) return;

  const unsigned uHallCue = StartupCue(kCUE_JANITORS_SACRED_HALL);
  if (m_iMenuMode == 0) {
    ESoundManager* pSound = Sound();
    // Tested first so that the cue is not started a second time over itself.
    if (pSound && !pSound->SoundCueIsPlaying(uHallCue)) pSound->PlaySoundCue(uHallCue, 0, false);
    ShowInGame(0);
    if (AppCameras() && AppCameras()->m_pMapCamera) AppCameras()->m_pMapCamera->ResetMapCamera();
  } else if (m_iMenuMode == 1) {
    EMenuPage* pCurrent = m_pInGamePage->GetCurrentPage();
    const bool bDebug = pCurrent && !strcmp(pCurrent->GetPageName(), "DebugPage");
    if (bJournalItself || bDebug || CurrentHandlerType() == kCONTROL_PROFILE) {
      StopCueIfPlaying(uHallCue);
      if (bJournalItself) {
        if (m_pInGamePage->IsMenuAnimDone()) GoBack();
      } else {
        ReturnToGame();
      }
    } else {
      ItemSelected(true, false);
    }
  }
}

// Opens the journal on tab iTab, or the debug menu when the preferences allow neither menu and the
// journal is not forced. The journal pauses the other sounds; the debug menu freezes time through
// GameSpeed. ReturnToGame reverses whichever was done.
void EUIMenu::ShowInGame(int iTab) {
  if (!m_pInGamePage) return;
  if (AppWorld()) {
    EMeshEntity* pBubble = AppWorld()->GetThoughtBubble();
    // Returning here leaves the mode at its old value, so a caller cannot take it that the journal
    // is open after this call.
    if (pBubble && (pBubble->InAction(kBAS_Open) || pBubble->InAction(kBAS_Closing))) {
      // Opened after the next rendered frame, once the bubble is still.
      AppControls()->SetControlHandler(kCONTROL_PLAYER, nullptr);
      AppFrontEnd()->m_bShowInGameMenuRequest = true;
      return;
    }
  }
  m_iMenuMode = 1;
  // Must precede StopRumble, which runs the motors down; copied afterwards, the rumble to restore
  // on return would be lost.
  if (AppInput()) m_SavedRumble = AppInput()->m_Rumble;
  StopRumble();
  // The animation, selection and tab are set up before the page counts as just opened, so it does
  // not start from the state in which it was last closed.
  m_pInGamePage->ResetAnimationVars();
  m_pInGamePage->ResetMenuSelection();
  m_pInGamePage->SetCurrentTab(iTab);
  m_pInGamePage->SetJustOpened(true);
  if (!AppLevel()) return;
  const EPrefs& prefs = AppLevel()->GetPrefs();
  if (!prefs.m_bMainMenu && !prefs.m_bInGameMenu && !m_pInGamePage->GetForceJournal()) {
    m_pInGamePage->SetVisiblePage(m_pInGamePage->GetDebugMenu(), true);
    float& fScale = AppDebugHooks()->GameSpeed;
    // Only a running speed is saved. At speed 1 the first opening saves 1 and sets 0; another
    // opening then finds 0 and keeps the saved 1, where saving again would leave the game frozen
    // on return.
    if (fScale != 0.0f) {
      m_fSavedTimeScale = fScale;
      fScale = 0.0f;
    }
  } else {
    if (ESoundManager* pSound = Sound()) pSound->PauseNonMenu();
    AppRenderState()->m_bCopyFrameBuffer = true;
    AppFrontEnd()->m_bSkipSwap = true;
  }
}

// Closes either menu and restores the time scale, sounds and rumble. In mode 0 it does nothing, so
// it cannot overwrite the running game's speed or rumble with saved values.
void EUIMenu::ReturnToGame() {
  if (m_iMenuMode == 0) return;
  // Time was frozen only for the debug menu, so only then is the saved scale put back.
  if (m_pInGamePage && m_pInGamePage->IsDebugMenuActive() && AppDebugHooks()) {
    AppDebugHooks()->GameSpeed = m_fSavedTimeScale;
  }
  if (AppManagers()) AppManagers()->GetUserInterface().ForceHideInventory();
  m_iMenuMode = 0;
  if (m_pInGamePage) m_pInGamePage->SetForceJournal(false);
  if (ESoundManager* pSound = Sound()) pSound->ResumeNonMenu();
  // The map cues belong to the menu and would otherwise play on into the game.
  StopCueIfPlaying(StartupCue(kCUE_JOURNAL_MAP_ZOOM_IN));
  StopCueIfPlaying(StartupCue(kCUE_JOURNAL_MAP_ZOOM_OUT));
  StopCueIfPlaying(StartupCue(kCUE_JOURNAL_MAP_SCROLL));
  ELoadSaveGame* pSaves = AppManagers() ? AppManagers()->GetSaveLoadInterface() : nullptr;
  // A pending load is about to replace this game, so its saved rumble is dropped and the motors
  // stay off.
  if (pSaves && pSaves->IsLoadPending()) {
    if (m_pInGamePage) m_pInGamePage->ClearLastRumbleData();
    StopRumble();
  } else if (AppInput()) {
    AppInput()->m_Rumble = m_SavedRumble;
  }
}

// The order matters: ReturnToGame, reached through the toggle, restores the time scale only while
// the debug menu is still the active page. The journal is made the visible page again after that.
void EUIMenu::ExitInGame() {
  if (m_iMenuMode != 0) ToggleInGameMenu();
  if (m_pInGamePage && m_pInGamePage->IsDebugMenuActive()) m_pInGamePage->SetVisiblePage(m_pInGamePage, false);
}

// With bMayClose false, GoBack leaves the menu open until an item has been selected, and the page
// is set up by InitQuickMenu. With true it can be closed at once and comes up without its initial
// fade.
void EUIMenu::ShowQuickMenu(bool bMayClose) {
  m_iMenuMode = 2;
  StopRumble();
  if (ESoundManager* pSound = Sound()) pSound->PauseNonMenu();
  m_bQuickMenuMayClose = bMayClose;
  if (!m_pQuickPage) return;
  if (bMayClose) m_pQuickPage->DisableInitFade();
  else m_pQuickPage->InitQuickMenu();
}

// Passes accept or start to whatever is in front. True tells Handle_Controls that the press is
// used up, so it clears the accept slot; false leaves the press for others.
bool EUIMenu::ItemSelected(bool bLevelLoaded, bool bStartButton) {
  // A profile item under the mouse comes before any page; -1 means that the mouse is over none.
  if (AppControls() && CurrentHandlerType() == kCONTROL_PROFILE && AppControls()->m_pProfileControlHandler &&
      AppControls()->m_pProfileControlHandler->m_iMouseOverIndex != -1) {
    AppControls()->m_pProfileControlHandler->ItemSelected();
    return true;
  }
  if (bLevelLoaded) {
    if (m_iMenuMode == 1) {
      if (!m_pInGamePage || m_pInGamePage->IsControlsPaused()) return false;
      m_pInGamePage->ItemSelected();
      return true;
    }
    if (m_iMenuMode == 2) {
      if (m_pQuickPage) m_pQuickPage->ItemSelected();
      // A choice has been made, so back may close the quick menu from here on.
      m_bQuickMenuMayClose = true;
      return true;
    }
    m_fIdleTime = 0.0f;
    return false;
  }
  if (!m_pMainPage) return true;
  const bool bOxm = AppLevel() && AppLevel()->GetPrefs().m_bOxmBuild;
  if (!bOxm) {
    // Before the title page is started, start with the logo done starts it, while start during the
    // logo, or accept at any time, cancels the logo intro. Once it is started, both buttons select
    // the current item. In the other build, presses do nothing until the page has been started
    // elsewhere.
    if (bStartButton && !m_pMainPage->IsStarted() && m_pMainPage->IsLogoDone()) m_pMainPage->SetStarted(true);
    else if (m_pMainPage->IsStarted()) m_pMainPage->ItemSelected();
    else m_pMainPage->CancelLogoIntro();
  } else if (m_pMainPage->IsStarted()) {
    m_pMainPage->ItemSelected();
  }
  return true;
}

// In a level the mode decides: the debug menu returns straight to the game, the journal steps back
// through its own pages, and the quick menu closes only if it may. In the front end the title page
// handles it and the idle count restarts.
void EUIMenu::GoBack() {
  if (LevelLoaded()) {
    if (m_iMenuMode == 1 && m_pInGamePage) {
      if (m_pInGamePage->IsDebugMenuActive()) ReturnToGame();
      else m_pInGamePage->GoBack();
    } else if (m_iMenuMode == 2) {
      if (m_bQuickMenuMayClose) ReturnToGame();
    }
    return;
  }
  if (m_pMainPage) m_pMainPage->GoBack();
  m_fIdleTime = 0.0f;
}

// Asks to delete a saved game, on the load and save pages only. True means that the press was
// used; on any other page it stays in the record.
bool EUIMenu::ProcessXButton() {
  if (m_iMenuMode == 0 || !m_pInGamePage) return false;
  EMenuPage* pCurrent = m_pInGamePage->GetCurrentPage();
  if (!pCurrent) return false;
  const char* szName = pCurrent->GetPageName();
  // The page name is what makes each cast valid: only an ELoadGamePage may be named LoadGameMenu,
  // and only an ESaveGamePage SaveGameMenu.
  if (!strcasecmp(szName, "LoadGameMenu")) static_cast<ELoadGamePage*>(pCurrent)->ConfirmDelSavedGame();
  else if (!strcasecmp(szName, "SaveGameMenu")) static_cast<ESaveGamePage*>(pCurrent)->ConfirmDelSavedGame();
  else return false;
  return true;
}

// ---- Map ----

void EUIMenu::InitMap(const char* szName) {
  // The first mesh loaded stays until LevelCleanup; later calls with another name have no effect
  // before that.
  if (m_pMapMesh || !szName) return;
  if (EMeshManager* pMeshes = EMeshManager::GetMeshManager()) m_pMapMesh = pMeshes->LoadMesh(szName, kDATATYPE_LEVEL_MISC);
}

void EUIMenu::ShowMap() {
  // Without a mesh the flag must stay off, since Handle_Controls gives the menus no input but back
  // and slot 10 while the map shows.
  if (!m_pMapMesh) return;
  m_bShowingMap = true;
  if (AppCameras() && AppCameras()->m_pMapCamera) AppCameras()->m_pMapCamera->SetMapCameraType(1);
}

// ---- Input routing ----

namespace {

int AxisSign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

// Reads one input record for the menus, in a fixed order: rows, tabs, slot 10, start, accept or
// back, delete, expand. False means that the record was turned away early; true means that it ran
// through to the end, not that a button was used. Presses that are used are cleared in the record
// for whoever reads it next.
bool EUIMenu::Handle_Controls(Input* in) {
  if (!in) return false;

  // The input layer writes a movement or look key's axis in the frame of its
  // release as well, so that every consumer sees even the shortest press.
  // For navigation that frame ends the hold: a direction that the menus
  // read the last time they read the keys, whose keys have all gone up now,
  // reads as at rest (frames in between that the menus did not read change
  // nothing). A press that the repeat delay outlasts by less than a frame
  // thus moves one row, while a press seen only in its release frame still
  // moves once.
  int32_t aAxis[3] = {in->m_nMoveY, in->m_nMoveX, in->m_nLookY};
  {
    // Indexed like aAxis: forward and back, left and right, look up and down. Negative values
    // point up or left.
    static const GAME_ACTION kTOWARD_MINUS[3] = {kACTION_MOVEFORWARD, kACTION_MOVELEFT, kACTION_LOOKUP};
    static const GAME_ACTION kTOWARD_PLUS[3] = {kACTION_MOVEBACKWARD, kACTION_MOVERIGHT, kACTION_LOOKDOWN};
    const int iFrame = AppClock() ? AppClock()->m_iFrameCount : 0;
    for (int i = 0; i < 3; ++i) {
      const int iSign = AxisSign(aAxis[i]);
      const bool bHeldBefore = iSign != 0 && m_aiLastAxisSign[i] == iSign;
      // Recorded once per frame count, after bHeldBefore has read the old value. With MoveY at
      // -100 in frames 10 to 12 and the key released in 12, the stored -1 matches and the axis
      // becomes 0. For a tap seen only in frame 12 the stored sign is 0, so the axis stays and one
      // row moves.
      if (iFrame != m_iLastAxisFrame) m_aiLastAxisSign[i] = iSign;
      if (bHeldBefore && ZARInput_WasActionLetGo(iSign < 0 ? kTOWARD_MINUS[i] : kTOWARD_PLUS[i])) aAxis[i] = 0;
    }
    m_iLastAxisFrame = iFrame;
  }
  const int32_t iMoveY = aAxis[0], iMoveX = aAxis[1], iLookY = aAxis[2];
  const bool bLevel = LevelLoaded();
  // A level without an open menu belongs to the game, so its input passes by untouched.
  if (bLevel && m_iMenuMode == 0) return false;

  EInGamePage* pJournal = m_pInGamePage;
  EMenuPage* pJournalPage = pJournal ? pJournal->GetCurrentPage() : nullptr;
  // While the journal's controls are paused, start alone is refused. Back and slot 10 are let
  // through because their steps below lift the pause.
  if (pJournal && pJournal->IsControlsPaused() && in->m_aButtonPressed[kSLOT_START] &&
      !in->m_aButtonPressed[kSLOT_BACK] && !in->m_aButtonPressed[kSLOT_BUBBLE])
    return false;
  // Input waits until the page has finished its animation.
  if (bLevel && pJournalPage && !pJournalPage->IsMenuAnimDone()) return false;

  if (m_bShowingMap) {
    if (in->m_aButtonPressed[kSLOT_BACK] || in->m_aButtonPressed[kSLOT_BUBBLE]) ExitMap();
    // False even after ExitMap, so the press that closes the map does not also work a page in this
    // update.
    return false;
  }
  if (m_iMenuMode != 0 && pJournalPage && pJournalPage->IsShowingSaveWarning()) return false;

  // Step 5: the sticks and the D-pad.
  float fLeftY = 0.0f, fLeftYMag = 0.0f, fRightY = 0.0f, fRightYMag = 0.0f;
  // Values up to 15 either way count as rest: 15 gives 0, while 16 gives a direction of 0.16 and a
  // magnitude of 16. The direction is a fraction and the magnitude is out of 100.
  if (iMoveY > 15 || iMoveY < -15) {
    fLeftY = iMoveY / 100.0f;
    fLeftYMag = (float)(iMoveY < 0 ? -iMoveY : iMoveY);
  }
  if (iLookY > 15 || iLookY < -15) {
    fRightY = iLookY / 100.0f;
    fRightYMag = (float)(iLookY < 0 ? -iLookY : iLookY);
  }
  float fHoriz = iMoveX / 100.0f;
  float fHorizMag = fHoriz < 0.0f ? -fHoriz : fHoriz;
  // A slanted push works one way only, the stronger: with X at 70 and Y at 50 the row direction is
  // dropped, with X at 30 the tab direction.
  if (fLeftY != 0.0f && fHoriz != 0.0f) {
    if (fHorizMag * 100.0f > fLeftYMag) {
      fLeftY = 0.0f;
      fLeftYMag = 0.0f;
    } else {
      fHoriz = 0.0f;
      fHorizMag = 0.0f;
    }
  }
  if (fLeftY != 0.0f && fRightY != 0.0f) {
    // Two equal pushes cancel out, even in the same direction; otherwise the stronger stick stays.
    // From here on at most one of the two is not 0.
    if (fLeftYMag == fRightYMag) {
      fLeftY = fRightY = 0.0f;
      fLeftYMag = fRightYMag = 0.0f;
    } else if (fLeftYMag < fRightYMag) {
      fLeftY = 0.0f;
      fLeftYMag = 0.0f;
    } else {
      fRightY = 0.0f;
      fRightYMag = 0.0f;
    }
  }
  bool bRowFromDPad = false;
  if (fLeftY == 0.0f && fRightY == 0.0f) {
    // Remembered before the hat is cleared below, as bPressedAnew must ask for the D-pad's own
    // keys. The hat counts in hundredths of a degree from up: 0 is up, 18000 down and -1 centred.
    bRowFromDPad = in->m_aPOV[0] == 18000 || in->m_aPOV[0] == 0;
    if (in->m_aPOV[0] == 18000) {
      fLeftY = 1.0f;
      fLeftYMag = kD_PAD_MAGNITUDE;
    } else if (in->m_aPOV[0] == 0) {
      fLeftY = -1.0f;
      fLeftYMag = kD_PAD_MAGNITUDE;
    }
    // The direction is used up here, so a later reader of the record does not act on it again.
    // Sideways values stay for the tab step.
    if (fLeftY != 0.0f) in->m_aPOV[0] = -1;
  }

  // Step 6: timers on real time.
  const float fMs = AppClock() ? AppClock()->GetRealDeltaTimeMS() : 0.0f;
  m_ControlStates.UpdateTimer(fMs);
  m_fAcceptLockout -= fMs;
  // Clamped because bLockClear tests for exactly 0.
  if (m_fAcceptLockout < 0.0f) m_fAcceptLockout = 0.0f;
  const bool bLockClear = m_fAcceptLockout == 0.0f;
  // A reference to one timer shared by rows and tabs: a step in either makes the other wait.
  float& fRepeat = m_ControlStates.m_afTimers[0];

  // Step 7: rows.
  const bool bPaging = m_iMenuMode == 0 || (pJournal && pJournal->AllowPage());
  const bool bTen = fRightY != 0.0f && bPaging;
  // The right stick jumps several rows, ten by default, where paging is allowed. Elsewhere it
  // moves a single row, like the left stick.
  const int iSteps = bTen ? m_iRowsPerRightStickStep : 1;
  const float fDir = bTen ? fRightY : (fLeftY != 0.0f ? fLeftY : fRightY);
  const float fMag = bTen ? fRightYMag : (fLeftY != 0.0f ? fLeftYMag : fRightYMag);
  const int iRowSign = fDir > 0.0f ? 1 : (fDir < 0.0f ? -1 : 0);
  // A direction is held on when the menus read it the last time they read
  // the keys and none of its keys went down since: frames in which a tip
  // or a message box had the keys, or the page was still flying in, leave
  // a held key held. A key that went down in this update is a new press,
  // even in the same direction.
  const bool bPressedAnew =
      iRowSign != 0 && (bTen || (fLeftY == 0.0f && fRightY != 0.0f)
                            ? ZARInput_WasActionPressed(iRowSign < 0 ? kACTION_LOOKUP : kACTION_LOOKDOWN)
                        : bRowFromDPad ? ZARInput_WasInputPressed(iRowSign < 0 ? kINPUT_DPAD_UP : kINPUT_DPAD_DOWN)
                                       : ZARInput_WasActionPressed(iRowSign < 0 ? kACTION_MOVEFORWARD : kACTION_MOVEBACKWARD));
  const bool bHeldOn = m_iLastRowSign == iRowSign && !bPressedAnew;
  const bool bFreshRow = iRowSign != 0 && !bHeldOn;
  m_iLastRowSign = iRowSign;
  // A fresh press moves at once and does not wait for the timer; a held direction moves when the
  // timer is at 0.
  if ((fRepeat == 0.0f || bFreshRow) && fDir != 0.0f) {
    // True only while the steps of a held direction run, so a page can tell a repeat from a new
    // press inside its row methods.
    m_bRowStepRepeat = !bFreshRow;
    for (int i = 0; i < iSteps; ++i) {
      if (fDir > 0.0f) IncrementMenuSelectionRow();
      else DecrementMenuSelectionRow();
    }
    m_bRowStepRepeat = false;
    // A harder push repeats faster: magnitude 100 waits 150 ms, 50 waits 250 ms and 16 waits 318
    // ms. After a fresh press the wait is at least kMENU_FIRST_REPEAT_MS, so a short press does
    // not run on.
    fRepeat = 350.0f - 200.0f * fMag / 100.0f;
    if (bFreshRow && fRepeat < kMENU_FIRST_REPEAT_MS) fRepeat = kMENU_FIRST_REPEAT_MS;
  }

  // Step 8: tabs, with the flags of the journal's current page.
  pJournalPage = pJournal ? pJournal->GetCurrentPage() : nullptr;
  const bool bTriggers = pJournalPage && pJournalPage->CanNavigateWithTriggers();
  const bool bStick = pJournalPage && pJournalPage->CanNavigateWithStick();
  // A row step just taken has set the timer, so rows and tabs do not both move in one update.
  const bool bTabsBlocked = fRepeat > 0.0f && (bTriggers || bStick);
  // The D-pad gives the sideways direction only while the stick is near rest; its strength of
  // about 0.59 passes the 0.2 test below.
  if (fHorizMag <= 0.2f) {
    if (in->m_aPOV[0] == 9000) {
      fHoriz = 1.0f;
      fHorizMag = kD_PAD_MAGNITUDE / 100.0f;
      in->m_aPOVChanged[0] = -1;
    } else if (in->m_aPOV[0] == 27000) {
      fHoriz = -1.0f;
      fHorizMag = kD_PAD_MAGNITUDE / 100.0f;
      in->m_aPOVChanged[0] = -1;
    }
  }
  // A sideways direction is new, as a row direction is, when the menus did
  // not see it the last time they read the keys or one of its keys went
  // down in this update.
  const int iTabSign = fHorizMag >= 0.2f ? (fHoriz > 0.0f ? 1 : -1) : 0;
  // Unlike a fresh row, a fresh tab does not skip the timer; it only chooses the longer or shorter
  // wait after the step.
  const bool bFreshTab =
      iTabSign != 0 && (m_iLastTabSign != iTabSign ||
                        ZARInput_WasActionPressed(iTabSign < 0 ? kACTION_MOVELEFT : kACTION_MOVERIGHT));
  m_iLastTabSign = iTabSign;
  if (CurrentHandlerType() != kCONTROL_MENU && !bTabsBlocked) {
    if (bTriggers && (in->m_aAnalogButton[kSLOT_PREV_TAB] > 48 || in->m_aAnalogButton[kSLOT_NEXT_TAB] > 48)) {
      // With both triggers down the next tab wins. A held trigger steps again each time the 330 ms
      // have run out, since the analog value is not cleared.
      if (in->m_aAnalogButton[kSLOT_NEXT_TAB] > 48) {
        IncrementTabSelectionColumn();
        in->m_aButtonPressed[kSLOT_NEXT_TAB] = 0;
      } else {
        DecrementTabSelectionColumn();
        in->m_aButtonPressed[kSLOT_PREV_TAB] = 0;
      }
      fRepeat = 330.0f;
    } else if (bStick && fHorizMag >= 0.2f) {
      if (fHoriz > 0.0f) IncrementTabSelectionColumn();
      else DecrementTabSelectionColumn();
      fRepeat = bFreshTab ? kMENU_FIRST_REPEAT_MS : 350.0f;
    }
  }

  // Step 9: slot 10 goes back and reopens the thought bubble.
  if (PressedUnlocked(in, kSLOT_BUBBLE, bLockClear)) {
    // Taken before GoBack, which may close the menu; this handler is the one asked to open the
    // bubble afterwards.
    EControlHandler* pHandler = AppControls() ? AppControls()->GetControlHandler() : nullptr;
    const bool bCutscene = AppManagers() && AppManagers()->GetScriptVM()->InCutscene();
    // In a level it needs an open menu, a handler that allows the bubble and no cutscene. In the
    // front end it is simply another back button, as the bubble itself opens only in a level.
    if ((m_iMenuMode != 0 && pHandler && pHandler->CanOpenThoughtBubble() && !bCutscene) || !bLevel) {
      GoBack();
      in->m_aButtonPressed[kSLOT_BUBBLE] = 0;
      if (pJournal) pJournal->PauseMenuControls(false);
      if (bLevel && pHandler && AppControls()->m_pBubbleControlHandler)
        pHandler->OpenThoughtBubble(AppControls()->m_pBubbleControlHandler->GetBubbleMode(), false);
    }
  }

  // Step 10: start, accept or back.
  if (PressedUnlocked(in, kSLOT_START, bLockClear)) {
    if (!bLevel && m_iMenuMode == 0) {
      if (AppDebugHooks() && AppDebugHooks()->Rumble && AppDebugHooks()->RumbleSaved) StopRumble();
      if (ItemSelected(false, true)) in->m_aButtonPressed[kSLOT_ACCEPT] = 0;
    } else if (m_iMenuMode != 0) {
      // Where the page does not let start leave the journal, start acts as back.
      if (pJournal && pJournal->CanUseStartButtonToExit()) {
        ToggleInGameMenu();
        in->m_aButtonPressed[kSLOT_START] = 0;
        pJournal->PauseMenuControls(false);
      } else {
        GoBack();
      }
    }
  } else if (PressedUnlocked(in, kSLOT_ACCEPT, bLockClear)) {
    if (ItemSelected(bLevel, false)) in->m_aButtonPressed[kSLOT_ACCEPT] = 0;
  } else if (PressedUnlocked(in, kSLOT_BACK, bLockClear) && (!bLevel || m_iMenuMode != 0)) {
    GoBack();
    in->m_aButtonPressed[kSLOT_BACK] = 0;
    if (pJournal) pJournal->PauseMenuControls(false);
  }

  // Steps 11 to 13: delete and expand.
  if (PressedUnlocked(in, kSLOT_DELETE, bLockClear) && bLevel && m_iMenuMode != 0) {
    if (ProcessXButton()) in->m_aButtonPressed[kSLOT_DELETE] = 0;
  }
  // The press is not cleared here, so in the front end the next test still sees it.
  if (PressedUnlocked(in, kSLOT_EXPAND, bLockClear) && pJournal && pJournal->GetCurrentPage() == pJournal) {
    pJournal->XButtonSelected();
  }
  if (PressedUnlocked(in, kSLOT_EXPAND, bLockClear) && !bLevel) {
    if (EMenuPage* pOfficial = FindMenu("OfficialLevelMenu")) static_cast<EOfficialLevelsPage*>(pOfficial)->ExpandMenu();
    // Cleared whether or not the level page was found.
    in->m_aButtonPressed[kSLOT_EXPAND] = 0;
  }

  // Step 14: how long accept is held.
  if (pJournal) {
    // Adds up real milliseconds while accept is down. Letting go, or a running lockout, sets it
    // back to 0, so a hold counts only from the end of the lockout.
    if (in->m_aAnalogButton[kSLOT_ACCEPT] && bLockClear) pJournal->m_fAcceptHoldTime += fMs;
    else pJournal->m_fAcceptHoldTime = 0.0f;
  }

  // Step 15: in the front end nothing of the record reaches later readers.
  if (!bLevel) {
    // Has to follow the hold time above, which still needs the analog value of accept. The axes
    // are not cleared.
    for (int i = 0; i < kNUM_SLOTS; ++i) {
      in->m_aButtonPressed[i] = 0;
      in->m_aAnalogButton[i] = 0;
    }
  }
  return true;
}

// ---- Mouse ----

void EUIMenu::UpdateMouseSelection() {
  m_bMouseOverBox = false;
  if (!AppInput()) return;
  const EVec2 vPoint = *AppInput()->GetMousePoint();
  EArray<EMenuBox>& boxes = GetMenuHitBoxes();
  int* pLastHitTarget = nullptr;
  bool bHit = false;
  for (int i = 0; i < boxes.Num(); ++i) {
    const EMenuBox& box = boxes[i];
    // A miss writes -1 only if the last box hit did not use the same target. With boxes of values
    // 0 and 1 on one target and the mouse in the first, 0 is written and the miss on the second
    // leaves it. With the mouse in the second, the first writes -1 and the second then writes 1.
    if (PtInBox(vPoint, box.m_Box)) {
      pLastHitTarget = box.m_pTarget;
      bHit = true;
      m_bMouseOverBox = true;
      if (box.m_pTarget) *box.m_pTarget = box.m_iValue;
      // Runs on every update in which the mouse is inside, also for a box without a target.
      if (box.m_pfnCallback) box.m_pfnCallback();
    } else if (box.m_bClearOnLeave && box.m_pTarget && !(bHit && box.m_pTarget == pLastHitTarget)) {
      *box.m_pTarget = -1;
    }
  }
}

// Sets the hover indices to -1, meaning no item, on the journal, its scrapbook sheet and the load
// and save pages. Of the control handlers only the one in use is reset. An active tutorial box
// clears its own.
void EUIMenu::ResetMouseOverSelections() {
  if (m_pInGamePage) {
    m_pInGamePage->GetScrapbookSheet()->m_iMouseOverIndex = -1;
    m_pInGamePage->m_iMouseOverIndex = -1;
  }
  if (EMenuPage* p = FindMenu("LoadGameMenu")) p->m_iMouseOverIndex = -1;
  if (EMenuPage* p = FindMenu("SaveGameMenu")) p->m_iMouseOverIndex = -1;
  if (!AppControls()) return;
  const CONTROL_HANDLER_TYPE eType = CurrentHandlerType();
  if (eType == kCONTROL_PROFILE && AppControls()->m_pProfileControlHandler)
    AppControls()->m_pProfileControlHandler->m_iMouseOverIndex = -1;
  if (eType == kCONTROL_FIGMENT && AppControls()->m_pFigmentControlHandler)
    AppControls()->m_pFigmentControlHandler->m_iMouseOverIndex = -1;
  if (AppManagers()->m_pTutorialBoxManager && AppManagers()->m_pTutorialBoxManager->IsActive())
    AppManagers()->m_pTutorialBoxManager->ResetMouseoverSelection();
}

void EUIMenu::EmptyMouseOverBoxes() { GetMenuHitBoxes().Empty(); }
