// The HUD owner: makes, drives and frees the HUD parts (health bar, counters,
// power buttons, goal read-outs, rank-up banners, credits roll, keypad),
// draws the lives itself, holds the HUD's shared textures and digits, runs
// the save prompts and the demo end screen.
#pragma once

#include <cstdint>

#include "TWMath/Vector.h"
#include "TWUtil/Array.h"

class ECompletedGoalDisplay;
class EHealthBar;
class EIngameCreditsInterface;
class EJournalDisplay;
class ENewGoalDisplay;
class ENumberedKeypad;
class EPersistentHUD;
class ERankCounter;
class ERankupCheering;
class EScriptObject;
class EUserItems;

class EUserInterfaceManager {
public:
  // The HUD's shared textures, in member order.
  enum {
    kTEX_BrainHalo,
    kTEX_BrainBGLeft,
    kTEX_BrainBGRight,
    kTEX_BrainBGMiddle,
    kTEX_BrainBorder0,  // to kTEX_BrainBorder0 + 3
    kTEX_Arrowhead = kTEX_BrainBorder0 + 4,
    kTEX_ArrowheadSprite,  // a game texture id
    kTEX_ArrowheadRipple,
    kTEX_Brain1,  // to kTEX_Brain1 + 3
    kTEX_PsiCard = kTEX_Brain1 + 4,
    kTEX_PsiCardRipple,
    kTEX_PsiCardSprite,  // a game texture id
    kTEX_Rank,
    kTEX_RankUp,
    kTEX_QuickButtonBG,
    kTEX_JournalIcon,
    kTEX_LifeHead,
    kTEX_BadgeNotAvailable,
    kTEX_GraphPaper,
    kTEX_SelectBox,
    kTEX_SaylineCloud,
    kNUM_HUD_TEXTURES
  };
  // The number textures: the digits, the slash and the infinity sign.
  enum { kNUM_SLASH = 10, kNUM_INFINITY = 11, kNUM_NUMBER_TEXTURES = 12 };

  EUserInterfaceManager();
  ~EUserInterfaceManager();
  EUserInterfaceManager(const EUserInterfaceManager&) = delete;
  EUserInterfaceManager& operator=(const EUserInterfaceManager&) = delete;

  // ---- Life cycle ----
  void Setup();
  void Shutdown();
  bool IsSetup() const { return m_pHealthBar != nullptr; }
  void InitLevel();
  void UnloadLevel();
  void CleanupReferences();
  void LoadHUDTextures();
  void UnloadHUDTextures();
  // Takes the sizes of the texture members and the digits.
  void measureTextures();

  // ---- Frames ----
  // The game frame's HUD.
  void Render();
  // Every menu frame: drives the save prompts.
  void PauseModeFrame();
  void HideHudForCutscene();
  // The inventory button (false, false), or the health alone (true, ...).
  void DisplayInventory(bool bHealthOnly, bool bUnused);
  void ForceHideInventory() {}
  void ProcessKeys(unsigned char) {}

  // ---- Numbers ----
  // The digit textures of a value (-1: infinity in the ones place; 0 to
  // 9999), 0 for a place not drawn.
  void GetNumberTexture(int iValue, unsigned& thousands, unsigned& hundreds, unsigned& tens, unsigned& ones) const;
  EVec2 GetNumberTextureDimensions() const { return m_vNumberSize; }
  unsigned GetNumberTextureHandle(int i) const { return m_ahNumbers[i]; }

  // ---- Parts ----
  void ResetProgrammableButtons();
  void ResetProgrammableButton(int eQuickPick);
  void AddGoalDisplay(const char* szText);
  void AddCompletedGoalDisplay(const char* szText);
  bool IsNewGoalDisplayDone() const;
  bool IsCompletedGoalDisplayDone() const;
  void DisplayGoalIndicator();
  void AddCollectibleToJournalDisplay(const char* szText, unsigned hTexture, const EVec2& vStart, const EVec2& vScale,
                                      float fTime);
  void InitProgressAnim(const EVec2& vStart, unsigned hTexture, const EVec4& vColour, int iValue);
  void ActivateGameKeypad(const char* szCode, bool bReadController, EScriptObject* pObject);
  void DeactivateGameKeypad();
  void ScriptAddNumber(int n);
  ENumberedKeypad* GetKeypad() { return m_pKeypad; }
  EIngameCreditsInterface* GetCreditsInterface() { return m_pCredits; }
  EHealthBar* GetHealthBar() { return m_pHealthBar; }
  EUserItems* GetArrowHead() { return m_pArrowHead; }
  EUserItems* GetPsiCards() { return m_pPsiCards; }
  ERankCounter* GetRankCounter() { return m_pRankCounter; }
  EPersistentHUD* GetPersistentHUD() { return m_pPowerButtons; }
  ERankupCheering* GetRankupCheering(int i) { return i ? m_pCheering2 : m_pCheering1; }

  // ---- Save prompts ----
  void SaveAutosave(const char* szDescription);
  void SavePointOfNoReturnGame(const char* szLineCode);
  void SaveProfile(int iSlot, const char* szName);
  bool IsSavingGame() const { return m_bSaving; }

  // ---- Demo end screen ----
  void EnableEndDemoTexture(bool bShow, bool bTimed);
  void ShowDemoEndTexture();
  bool IsShowingEndDemo() const { return m_bShowingEndDemo; }

  // The script function HideHUD: hides the power buttons, with bAll the
  // whole HUD but the demo end screen and the credits.
  void HideHUD(bool bHide, bool bAll);
  bool IsHideAll() const { return m_bHideAll; }

  // ---- Read-outs ----
  // A shared texture: a renderer handle, or for the two flying pictures a
  // game texture id.
  uint32_t GetTexture(int i) const { return m_ahTextures[i]; }
  // Its size in texels, taken when the textures were loaded or unloaded.
  EVec2 GetTextureSize(int i) const { return m_avTextureSizes[i]; }
  // The text-box strip's pieces (the brain background), renderer handles.
  uint32_t GetTextBoxLeftTexture() const { return m_ahTextures[kTEX_BrainBGLeft]; }
  uint32_t GetTextBoxRightTexture() const { return m_ahTextures[kTEX_BrainBGRight]; }
  uint32_t GetTextBoxMiddleTexture() const { return m_ahTextures[kTEX_BrainBGMiddle]; }
  // The game texture id of the graph paper that menu sheets are drawn on.
  unsigned GetGraphPaperTexture() const { return m_idGraphPaper; }
  float GetInventoryAlpha() const { return m_fInventoryAlpha; }
  float GetInventoryTimer() const { return m_fInventoryTimer; }
  float GetLivesHUDAlpha() const { return m_fLivesAlpha; }
  // The level script's "bBossBattle", read once a frame before the counters
  // draw (0 without a level script).
  int GetBossBattle() const { return m_iBossBattle; }

  // The HUD alpha: the largest alpha of the visible counters and the
  // inventory, kept each frame; script sprites and text yield to it.
  float m_fHUDVisibility;
  // The counters' alphas of the frame, as script sprites read them.
  float m_fArrowheadAlpha;
  float m_fPsiCardAlpha;
  float m_fRankAlpha;
  float m_fLivesAlpha;

  // The lives display's timers and the cut-scene latches, one set for the
  // whole program.
  static float s_fLivesBounceTimer, s_fLivesFadeTimer, s_fLivesPulseTimer;  // ms
  static bool s_bCutsceneLatch, s_bEmoBagLatch;

  // Lives display state.
  int m_iLivesShown;
  int m_iLivesState;  // 0 appearing, 1 settled
  int m_iLivesLastSeen;

private:
  void renderLives();
  // Starts the prompt of a save or a profile creation.
  void startPrompt(const char* szLineCode, float fPromptMs);
  // The profile is made now and the bunkhouse told.
  void createProfile();
  // Keeps a request made while a prompt is up; started when it closes.
  bool deferRequest(int iKind, const char* szText, int iSlot);

  EPersistentHUD* m_pPowerButtons;
  EHealthBar* m_pHealthBar;
  EUserItems* m_pArrowHead;
  EUserItems* m_pPsiCards;
  ERankCounter* m_pRankCounter;
  ENumberedKeypad* m_pKeypad;
  EJournalDisplay* m_pJournalDisplay;
  ERankupCheering* m_pCheering1;
  ERankupCheering* m_pCheering2;
  ENewGoalDisplay* m_pNewGoalDisplay;
  ECompletedGoalDisplay* m_pCompletedGoalDisplay;
  EIngameCreditsInterface* m_pCredits;
  float m_fInventoryAlpha;
  EArray<unsigned int*> m_aHandleSlots;
  EArray<unsigned int> m_aLoadedTextures;
  uint32_t m_ahTextures[kNUM_HUD_TEXTURES];
  EVec2 m_avTextureSizes[kNUM_HUD_TEXTURES];
  unsigned m_idGraphPaper;
  int m_iDemoEndSelection;  // -1 none, 0 or 1
  int m_iSaveSlot;
  bool m_bHideAll;
  bool m_bSaving;
  bool m_bSavePending;
  float m_fSaveDelay;  // ms
  uint32_t m_uMessageBoxId;
  float m_fPromptTime;  // ms
  char m_szSaveDescription[256];
  int m_iProfileSlot;
  bool m_bProfilePending;
  char m_szProfileName[255];
  EVec2 m_vNumberSize;
  unsigned m_ahNumbers[kNUM_NUMBER_TEXTURES];
  float m_fInventoryTimer;  // ms
  bool m_bShowingEndDemo;
  bool m_bEndDemoTimed;
  float m_fEndDemoPromptDelay;  // ms
  float m_fEndDemoTimeout;      // ms
  // The request that came while a prompt was up: 0 none, 1 autosave,
  // 2 point of no return (its line code), 3 profile.
  int m_iWaitingKind;
  int m_iWaitingSlot;
  char m_szWaiting[256];
  int m_iBossBattle;
};
