// The menu manager, and the message and tutorial boxes that take the input
// while they are shown.
#pragma once

#include "Game/RumbleData.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIMainPage.h"
#include "Game/UIMenuPage.h"
#include "Game/UIMessageBox.h"
#include "TWMath/BoundingBox.h"
#include "TWUtil/Array.h"
#include "TWUtil/List.h"

class Input;
class EMesh;
class EMainPage;
class EInGamePage;
class EQuickPage;

// A direction newly pressed in a menu steps one row, tab or control at once
// and repeats only once it has been held this long, as long as the shell
// holds back the buttons after a press while the menus have the keys: a key
// pressed as a hand presses it (up to half a second) moves one step, where
// the stick's own pace (150 ms a row at full deflection, which every key
// reads as, and 350 ms a tab) stepped two or more. With 400 ms for the rows
// and 350 ms for the tabs a press of 0.45 s stepped twice, and so could a
// shorter one whose release a busy machine takes late.
constexpr float kMENU_FIRST_REPEAT_MS = 500.0f;

// The one menu manager: owns the title page, the journal page and the quick
// menu page, routes each frame's input to the page shown, opens and closes
// the in-game menus and keeps the journal's textures and map.
class EUIMenu {
public:
  enum { kNUM_MENU_TEXTURES = 41 };

  EUIMenu();
  ~EUIMenu();
  EUIMenu(const EUIMenu&) = delete;
  EUIMenu& operator=(const EUIMenu&) = delete;

  // Builds the pages and shows the title page's sub-page of the name
  // ("MainMenu" or "LevelMenu").
  void StartUp(const char* szPage);
  void Shutdown();
  void ReInit();
  void LevelCleanup();
  // Loads the 41 journal textures in their fixed order.
  void LoadInGameMenuTextures();
  void UnloadInGameMenuTextures() {}
  const EArray<unsigned int>& GetMenuTextures() const { return m_aMenuTextures; }

  // The first page of the name (case ignored), or null.
  EMenuPage* FindMenu(const char* szName);
  void AddMenuToIterator(EMenuPage* pPage) { m_PageList.AddTail(pPage); }
  EMainPage* GetMainMenu() { return m_pMainPage; }
  EInGamePage* GetInGameMenu() { return m_pInGamePage; }
  EQuickPage* GetQuickMenu() { return m_pQuickPage; }
  // True while the journal (1) or the quick menu (2) is open.
  bool IsInGameMenuActive() const { return m_iMenuMode != 0; }
  int GetMenuMode() const { return m_iMenuMode; }
  bool IsShowingMap() const { return m_bShowingMap; }
  // Only before StartUp: the title page then builds no level list.
  void DisableLevelMenu() { m_bLevelMenuEnabled = false; }
  bool IsLevelMenuEnabled() const { return m_bLevelMenuEnabled; }
  void ResetAllMenuSelection();
  void RefreshLevelMenu();

  // ---- Frame ----
  // Routes one frame of input to the page shown; may clear presses in it.
  bool Handle_Controls(Input* pInput);
  void DrawMenus();
  void OffScreenRender(const Input* pInput);
  // The cursor sprite at the pointer, only while the game holds the mouse.
  void DrawMouseCursor(unsigned hTexture);
  void TickAttractMode();
  void ResetAttractModeTimer() { m_fIdleTime = 0.0f; }
  float GetIdleTime() const { return m_fIdleTime; }

  // ---- Menu control ----
  void ToggleInGameMenu();
  void ShowInGame(int iTab);
  void ExitInGame();
  void ReturnToGame();
  void ShowQuickMenu(bool bMayClose);
  void ExitQuickMenu() { ReturnToGame(); }
  // True when the press was used.
  bool ItemSelected(bool bLevelLoaded, bool bStartButton);
  void GoBack();
  bool ProcessXButton();
  void IncrementMenuSelectionRow();
  void DecrementMenuSelectionRow();
  // The row step being made is the repeat of a direction held on, not a
  // fresh press (pages that go round from their last row to their first
  // stop at the end instead while a direction is held).
  bool IsRowStepRepeat() const { return m_bRowStepRepeat; }
  void IncrementTabSelectionColumn();
  void DecrementTabSelectionColumn();
  void IncrementMenuSelectionColumn();
  void DecrementMenuSelectionColumn();

  // ---- Map ----
  void InitMap(const char* szName);
  void ShowMap();
  void ExitMap() { m_bShowingMap = false; }
  void AddMapLabel(EVec3, const char*, EVec4, float) {}
  EMesh* GetMapMesh() const { return m_pMapMesh; }
  EArray<EMesh*>& GetMapMeshes() { return m_aMapMeshes; }

  // While above 0 (ms) the accept, back, start and special buttons are
  // ignored.
  float GetAcceptLockout() const { return m_fAcceptLockout; }
  void SetAcceptLockout(float ms) { m_fAcceptLockout = ms; }
  EMenuControlStates& GetControlStates() { return m_ControlStates; }

  // ---- Mouse hover over the hit boxes pages register while they draw ----
  bool IsMouseOverBox() const { return m_bMouseOverBox; }
  void UpdateMouseSelection();
  void ResetMouseOverSelections();
  void EmptyMouseOverBoxes();
  // Forgets the rumble saved when the journal opened.
  void ClearSavedRumble() { m_SavedRumble = ERumbleData(); }

private:
  EMenuPage* RootPage();

  int m_iMenuMode;
  float m_fAcceptLockout;
  EArray<unsigned int> m_aMenuTextures;
  ERumbleData m_SavedRumble;
  EArray<EMesh*> m_aMapMeshes;
  bool m_bMouseOverBox;
  bool m_bLevelMenuEnabled;
  ETypedPtrList<false, EMenuPage*> m_PageList;
  float m_fIdleTime;  // simulated seconds
  int m_iRowsPerRightStickStep;
  EMenuControlStates m_ControlStates;
  EQuickPage* m_pQuickPage;
  EMainPage* m_pMainPage;
  EInGamePage* m_pInGamePage;
  bool m_bQuickMenuMayClose;
  bool m_bShowingMap;
  EMesh* m_pMapMesh;
  float m_fSavedTimeScale;
  // The sign of the left vertical, horizontal and right vertical axes in the
  // last frame that routed input, and that frame's number.
  int m_aiLastAxisSign[3];
  int m_iLastAxisFrame;
  // The way the rows were stepped (+1 down, -1 up, 0 none) the last time
  // the menus stepped or looked at them.
  int m_iLastRowSign;
  bool m_bRowStepRepeat;
  // The same for the tabs (+1 next, -1 previous), by the horizontal value.
  int m_iLastTabSign;
};

// Per-language layout values of the menus, the journal and the HUD; each
// getter reads the game's language when it is called.
class ELanguageInfo {
public:
  ELanguageInfo() {}
  // Pixels between two glyphs of a font: 3 in English, else 2.
  static int GetFontKerningLength();
  // Pixels on each side of an inline icon.
  static int GetFontIconSpacing(bool bLong) { return bLong ? 19 : 16; }
  static float GetFigmentViewerBorderPos();
  static EVec2 GetFigmentJoystickTextPos();
  static EVec2 GetFigmentJoystickTextScale();
  static EVec2 GetFigmentAbuttonTextPos();
  static EVec2 GetFigmentAbuttonTextScale();
  static EVec2 GetFigmentExitButtonTextPos();
  static EVec2 GetFigmentExitButtonTextScale();
  static float GetProfileHandlerCreateBunkTitleMaxWordWrap();
  static EVec2 GetSlideshowTitleScale();
  static EVec2 GetSlideshowTitlePos();
  static float GetDialogBubbleMaxWordWrap();
  static float GetUICollectibleTextAdjustment();
  static EVec2 GetTutorialBoxScale();
  static float GetTutorialBoxExtraWordWrap();
  static float GetTutorialBoxResizeExtraWordWrap();
  static EVec2 GetInGameMenuStatItemScale();
  static EVec2 GetCampMenuRankOffset();
  static EVec2 GetCampMenuVaultOffset();
  static EVec2 GetCampMenuArrowheadsOffset();
  static EVec2 GetCampMenuEmoBagOffset();
  static EVec2 GetCampMenuScavHuntOffset();
  static EVec2 GetCampMenuZadeTextOffset();
  static EVec2 GetCampMenuCobwebsOffset();
  static EVec2 GetCampMenuPSICoreOffset();
  static int GetScrapbookMenuFont();
  static EVec2 GetScrapbookMenuFontScale();
  static float GetScrapbookTextOffset();
  static float GetScrapbookIconOffset();
  static float GetScrapbookIconWidth();
  static float GetScrapbookFlashingBoxOffset();
  static EVec2 GetGameSheetStartPos();
  static EVec2 GetGameSheetTextScale();
  static float GetGameSheetHeightOffset();
  static EVec2 GetGameSheetBBSpritePos();
  static EVec2 GetGameSheetBBTextPos();
  static EVec2 GetGameSheetMMSpritePos();
  static EVec2 GetGameSheetMMTextPos();
  static float GetGameSheetOarsmanWordWrap();
  static EVec2 GetMapSheetScale();
  static EVec2 GetGameSheetOffset();
  static EVec2 GetScavengerHuntTitleScale();
  static EVec2 GetScavengerHuntOffset();
  static EVec2 GetScavengerHuntBGScale();
  static float GetScavengerHuntWordWrap();
  static EVec2 GetScavengerHuntSummaryPos();
  static EVec2 GetScavengerHuntExitTextPos();
  static EVec2 GetScavengerHuntExitTextScale();
  static EVec2 GetGoalSheetTitleTextScale();
  static EVec2 GetGoalSheetTitleTextOffset();
  static EVec2 GetKidPageOffset();
  static EVec2 GetKidPageFaceTextureOffset();
  static EVec2 GetKidPageFaceBGTextureOffset();
  static EVec2 GetKidPageFaceTextOffset();
  static EVec2 GetKidPageExitTextPos();
  static EVec2 GetKeypadIconScale();
  static EVec2 GetKeypadExitTextPos();
  static EVec2 GetKeypadScale();
  static float GetMainMenuHandlerMinScale();
  static EVec2 GetMainMenuHandlerTitlePos();
  static EVec2 GetLoadMenuBGSize();
  static EVec2 GetLoadMenuStartPos();
  static float GetLoadMenuWordWrapLength();
  static EVec2 GetLoadMenuTextScale();
  static EVec2 GetLoadMenuAButtonPos();
  static EVec2 GetSaveMenuBGSize();
  static EVec2 GetSaveMenuStartPos();
  static float GetSaveMenuWordWrapLength();
  static EVec2 GetSaveMenuTextScale();
  static EVec2 GetSaveMenuAButtonPos();
  static EVec2 GetSaveMenuBButtonPos();
  static float GetSaylineHeightOffset();
};

// The hit boxes registered this frame, filled as text is drawn: the menu
// manager's mouse boxes.
EArray<EMenuBox>& GetMenuHitBoxes();
