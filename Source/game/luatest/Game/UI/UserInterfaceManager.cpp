/*
 * Owns the HUD's parts and decides frame by frame which of them are drawn; it also animates the
 * lives counter, shows save prompts and runs the demo end screen. Setup builds the parts and loads
 * the textures, InitLevel then fills the counters from the player's stats, and Shutdown frees the
 * parts. DisplayInventory just arms timers, which Render turns into fades. The save methods work
 * in a similar way: they open a prompt, and PauseModeFrame must run each frame to do the writing,
 * close the box and start a request that had to wait.
 */
#include "Game/UI/UserInterfaceManager.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "DirectX/SDLInput.h"
#include "Game/AppCameras.h"
#include "Game/AppControls.h"
#include "Game/AppFrontEnd.h"
#include "Game/AppInput.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/BubbleControlHandler.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/DialogChoiceControlHandler.h"
#include "Game/MenuControlHandler.h"
#include "Game/PersistentHUD.h"
#include "Game/ProfileControlHandler.h"
#include "Game/SaveLoadGame.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/GoalDisplays.h"
#include "Game/UI/HUDSupport.h"
#include "Game/UI/HealthBar.h"
#include "Game/UI/RankCounter.h"
#include "Game/UI/RankupCheering.h"
#include "Game/UI/UserItems.h"
#include "Game/UIIngameMenu/IngameCreditsInterface.h"
#include "Game/UIKeypad.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Matrix.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Font.h"
#include "VERirezo/TextureManager.h"

// The lives timers are in ms. The fade timer serves both the fade in and the fade out, so each
// stage sets it back to zero when it ends.
float EUserInterfaceManager::s_fLivesBounceTimer = 0.0f;
float EUserInterfaceManager::s_fLivesFadeTimer = 0.0f;
float EUserInterfaceManager::s_fLivesPulseTimer = 0.0f;
// Set during a cutscene and cleared by the first frame after it, which brings the health display
// back unless the emo bag latch was set too.
bool EUserInterfaceManager::s_bCutsceneLatch = false;
bool EUserInterfaceManager::s_bEmoBagLatch = false;

namespace {


// How a loaded HUD texture is kept: a renderer handle reset on unload, a
// renderer handle kept for the program, or the game texture id itself.
enum EHeld { kSLOT, kKEPT, kID };

// One row of the load table. For example, -11 stands for m_ahNumbers[10], the slash, and -12 for
// m_ahNumbers[11], the infinity sign.
struct SHUDTexture {
  const char* szPath;
  int iMember;  // a texture member, or -1 - n for number texture n
  EHeld eHeld;
};

// In load order.
const SHUDTexture kHUD_TEXTURES[] = {
    {"WorkResource\\Textures\\HUD\\Brain_Halo.tga", EUserInterfaceManager::kTEX_BrainHalo, kSLOT},
    {"WorkResource\\Textures\\HUD\\Brain_BG_left.tga", EUserInterfaceManager::kTEX_BrainBGLeft, kKEPT},
    {"WorkResource\\Textures\\HUD\\Brain_BG_right.tga", EUserInterfaceManager::kTEX_BrainBGRight, kKEPT},
    {"WorkResource\\Textures\\HUD\\Brain_BG_middle.tga", EUserInterfaceManager::kTEX_BrainBGMiddle, kKEPT},
    {"WorkResource\\Textures\\HUD\\Brain_border_0.dds", EUserInterfaceManager::kTEX_BrainBorder0, kSLOT},
    {"WorkResource\\Textures\\HUD\\Brain_border_1.dds", EUserInterfaceManager::kTEX_BrainBorder0 + 1, kSLOT},
    {"WorkResource\\Textures\\HUD\\Brain_border_2.dds", EUserInterfaceManager::kTEX_BrainBorder0 + 2, kSLOT},
    {"WorkResource\\Textures\\HUD\\Brain_border_3.dds", EUserInterfaceManager::kTEX_BrainBorder0 + 3, kSLOT},
    {"WorkResource\\Textures\\HUD\\Brain_1.tga", EUserInterfaceManager::kTEX_Brain1, kSLOT},
    {"WorkResource\\Textures\\HUD\\Brain_2.tga", EUserInterfaceManager::kTEX_Brain1 + 1, kSLOT},
    {"WorkResource\\Textures\\HUD\\Brain_3.tga", EUserInterfaceManager::kTEX_Brain1 + 2, kSLOT},
    {"WorkResource\\Textures\\HUD\\Brain_4.tga", EUserInterfaceManager::kTEX_Brain1 + 3, kSLOT},
    {"workresource\\textures\\HUD\\CO_Arrohead.tga", EUserInterfaceManager::kTEX_Arrowhead, kSLOT},
    {"workresource\\textures\\hud\\UI_Arrowhead0.tga", EUserInterfaceManager::kTEX_ArrowheadSprite, kID},
    {"workresource\\textures\\hud\\CO_Arrohead_ripple2.tga", EUserInterfaceManager::kTEX_ArrowheadRipple, kSLOT},
    {"workresource\\textures\\HUD\\CO_PsiCard.tga", EUserInterfaceManager::kTEX_PsiCard, kSLOT},
    {"workresource\\textures\\hud\\CO_PsiCard_sprite.tga", EUserInterfaceManager::kTEX_PsiCardSprite, kID},
    {"workresource\\textures\\hud\\CO_PsiCard_Ripple.tga", EUserInterfaceManager::kTEX_PsiCardRipple, kSLOT},
    {"workresource\\textures\\HUD\\Rank.tga", EUserInterfaceManager::kTEX_Rank, kKEPT},
    {"workresource\\textures\\Collectibles\\CO_RankUp.tga", EUserInterfaceManager::kTEX_RankUp, kKEPT},
    {"WorkResource\\Textures\\icons\\InventoryItems\\Journal.tga", EUserInterfaceManager::kTEX_JournalIcon, kKEPT},
    {"WorkResource\\Textures\\Hud\\Life_head.tga", EUserInterfaceManager::kTEX_LifeHead, kSLOT},
    {"workresource\\textures\\hud\\Number_0.tga", -1, kSLOT},
    {"workresource\\textures\\hud\\Number_1.tga", -2, kSLOT},
    {"workresource\\textures\\hud\\Number_2.tga", -3, kSLOT},
    {"workresource\\textures\\hud\\Number_3.tga", -4, kSLOT},
    {"workresource\\textures\\hud\\Number_4.tga", -5, kSLOT},
    {"workresource\\textures\\hud\\Number_5.tga", -6, kSLOT},
    {"workresource\\textures\\hud\\Number_6.tga", -7, kSLOT},
    {"workresource\\textures\\hud\\Number_7.tga", -8, kSLOT},
    {"workresource\\textures\\hud\\Number_8.tga", -9, kSLOT},
    {"workresource\\textures\\hud\\Number_9.tga", -10, kSLOT},
    {"workresource\\textures\\hud\\Number_Slash.tga", -11, kSLOT},
    {"WorkResource\\Textures\\icons\\UI_Icons\\InfinitySymbol.tga", -12, kSLOT},
    {"WorkResource\\Textures\\HUD\\Quick_Button_BG_PCnaked.tga", EUserInterfaceManager::kTEX_QuickButtonBG, kKEPT},
    {"workresource\\textures\\objects\\merit badges\\notavailable.tga", EUserInterfaceManager::kTEX_BadgeNotAvailable,
     kKEPT},
    {"workresource\\textures\\menuui\\journal\\graphpaper.dds", EUserInterfaceManager::kTEX_GraphPaper, kKEPT},
    {"WorkResource/Textures/MenuUI/Journal/FigViewer_SelectBox.tga", EUserInterfaceManager::kTEX_SelectBox, kKEPT},
    {"WorkResource\\Textures\\SaylineCloud.tga", EUserInterfaceManager::kTEX_SaylineCloud, kKEPT},
};

// The memory comes from malloc, so a part must be released with FreePart and not with delete.
template <class T>
T* MakePart() {
  return new (malloc(sizeof(T))) T();
}

// Takes the pointer by reference and clears it, so Shutdown can run again from the destructor
// without freeing a part twice.
template <class T>
void FreePart(T*& p) {
  if (!p) return;
  p->~T();
  free(p);
  p = nullptr;
}

// The waiting save requests.
enum { kWAIT_NONE, kWAIT_AUTOSAVE, kWAIT_NO_RETURN, kWAIT_PROFILE };

void CopyCut(char* pOut, size_t size, const char* szText) { snprintf(pOut, size, "%s", szText ? szText : ""); }

// Compares bare addresses. A null handler is never current, even when no control handler is set.
bool IsCurrent(const void* pHandler) {
  return pHandler && AppControls() && (const void*)AppControls()->m_pControlHandler == pHandler;
}

bool IsBunkhouse() { return AppLevel() && !strcasecmp(AppLevel()->GetCurrentLevelName(), "cabu"); }

EGameProfile* CurrentProfile() {
  ELoadSaveGame* pSaves = AppManagers() ? AppManagers()->GetSaveLoadInterface() : nullptr;
  return pSaves ? pSaves->GetCurrentProfile() : nullptr;
}

// With no current profile, saving counts as enabled.
bool SavingDisabled() {
  EGameProfile* pProfile = CurrentProfile();
  return pProfile && pProfile->GetNoSave();
}

}  // namespace

// Makes no parts: their pointers stay null until Setup, and the methods that forward to a part
// test for that.
EUserInterfaceManager::EUserInterfaceManager()
    : m_fHUDVisibility(0.0f),
      m_fArrowheadAlpha(0.0f),
      m_fPsiCardAlpha(0.0f),
      m_fRankAlpha(0.0f),
      m_fLivesAlpha(0.0f),
      m_iLivesShown(0),
      m_iLivesState(1),
      m_iLivesLastSeen(0),
      m_pPowerButtons(nullptr),
      m_pHealthBar(nullptr),
      m_pArrowHead(nullptr),
      m_pPsiCards(nullptr),
      m_pRankCounter(nullptr),
      m_pKeypad(nullptr),
      m_pJournalDisplay(nullptr),
      m_pCheering1(nullptr),
      m_pCheering2(nullptr),
      m_pNewGoalDisplay(nullptr),
      m_pCompletedGoalDisplay(nullptr),
      m_pCredits(nullptr),
      m_fInventoryAlpha(0.0f),
      m_aHandleSlots(kMEMTYPE_UI),
      m_aLoadedTextures(kMEMTYPE_UI),
      m_ahTextures{},
      m_idGraphPaper(0),
      m_iDemoEndSelection(-1),
      m_iSaveSlot(0),
      m_bHideAll(false),
      m_bSaving(false),
      m_bSavePending(false),
      m_fSaveDelay(0.0f),
      m_uMessageBoxId(0),
      m_fPromptTime(0.0f),
      m_szSaveDescription{},
      m_iProfileSlot(0),
      m_bProfilePending(false),
      m_szProfileName{},
      m_vNumberSize(0.0f, 0.0f),
      m_ahNumbers{},
      m_fInventoryTimer(0.0f),
      m_bShowingEndDemo(false),
      m_bEndDemoTimed(false),
      m_fEndDemoPromptDelay(0.0f),
      m_fEndDemoTimeout(0.0f),
      m_iWaitingKind(kWAIT_NONE),
      m_iWaitingSlot(0),
      m_szWaiting{},
      m_iBossBattle(0) {
  for (EVec2& v : m_avTextureSizes) v = EVec2(0.0f, 0.0f);
}

// The application shuts the HUD down; an owner that never did (a test's
// application) still frees the parts.
EUserInterfaceManager::~EUserInterfaceManager() { Shutdown(); }

// ---------------------------------------------------------------------------
// Life cycle

void EUserInterfaceManager::Setup() {
  // A second Setup frees the first set of parts, which would otherwise leak when the pointers are
  // overwritten.
  if (IsSetup()) Shutdown();
  m_pHealthBar = MakePart<EHealthBar>();
  m_pArrowHead = MakePart<EArrowHead>();
  m_pPsiCards = MakePart<EPSICards>();
  m_pPowerButtons = MakePart<EPersistentHUD>();
  m_pRankCounter = MakePart<ERankCounter>();
  m_pKeypad = MakePart<ENumberedKeypad>();
  m_pCheering1 = MakePart<ERankupCheering>();
  m_pCheering2 = MakePart<ERankupCheering>();
  m_pNewGoalDisplay = MakePart<ENewGoalDisplay>();
  m_pJournalDisplay = MakePart<EJournalDisplay>();
  m_pCompletedGoalDisplay = MakePart<ECompletedGoalDisplay>();
  m_pCredits = MakePart<EIngameCreditsInterface>();
  m_pCompletedGoalDisplay->Startup();
  m_pNewGoalDisplay->Startup();
  m_pKeypad->Startup();
  m_pHealthBar->Startup();
  // Other code reaches the power buttons through this pointer. It is not an owner; Shutdown clears
  // it before the buttons are freed.
  if (AppManagers()) AppManagers()->m_pPersistentHUD = m_pPowerButtons;

  // Cleared before loading, because LoadHUDTextures returns at once without a texture manager and
  // would leave old handles behind.
  for (uint32_t& h : m_ahTextures) h = 0;
  for (EVec2& v : m_avTextureSizes) v = EVec2(0.0f, 0.0f);
  for (unsigned& h : m_ahNumbers) h = 0;
  m_fHUDVisibility = m_fInventoryAlpha = 0.0f;
  m_bSaving = m_bSavePending = m_bProfilePending = false;
  m_fSaveDelay = m_fPromptTime = 0.0f;
  m_uMessageBoxId = 0;
  m_iWaitingKind = kWAIT_NONE;
  m_bShowingEndDemo = m_bEndDemoTimed = false;
  m_fEndDemoPromptDelay = m_fEndDemoTimeout = 0.0f;
  m_iDemoEndSelection = -1;
  // The shown and last seen lives start equal to the real number, so the counter does not bounce
  // on its first frame.
  m_iLivesShown = m_iLivesLastSeen = hud::PlayerInt("stats.ruziLives");
  m_iLivesState = 1;
  m_fLivesAlpha = 0.0f;
  LoadHUDTextures();
}

void EUserInterfaceManager::InitLevel() {
  if (!IsSetup()) return;
  // The counters are set straight to the player's stats. For rank and points this sets the shown
  // value together with the target, so the level does not open with the counters running up.
  m_pArrowHead->SetNumCollectibles(hud::PlayerInt("stats.arrowheads"));
  m_pRankCounter->SetRank(hud::PlayerInt("stats.rank"));
  m_pRankCounter->SetProgress(hud::PlayerInt("stats.figmentPoints"));
  m_pPsiCards->SetNumCollectibles(hud::PlayerInt("stats.cardsInInv"));
  m_pPowerButtons->InitLevel();
  m_pHealthBar->InitLevel();
  m_iLivesShown = m_iLivesLastSeen = hud::PlayerInt("stats.ruziLives");
  m_iLivesState = 1;
  m_fInventoryAlpha = 0.0f;
  m_fInventoryTimer = 0.0f;
}

void EUserInterfaceManager::UnloadLevel() {
  if (IsSetup()) {
    m_pRankCounter->UnloadLevel();
    m_pArrowHead->UnloadLevel();
    m_pPsiCards->UnloadLevel();
    m_pJournalDisplay->UnloadLevel();
    m_pNewGoalDisplay->ClearGoal();
    m_pCompletedGoalDisplay->ClearGoal();
  }
  // The hide flags and the demo screen are reset even when the parts were never built, so they
  // cannot carry over into the next level.
  m_bShowingEndDemo = false;
  m_bHideAll = false;
  if (AppManagers()) AppManagers()->m_bHideHUD = false;
}

void EUserInterfaceManager::Shutdown() {
  // The health bar has its own Shutdown, which must run while the object still exists. HUD
  // textures are not released here; UnloadHUDTextures does that.
  if (m_pHealthBar) m_pHealthBar->Shutdown();
  FreePart(m_pHealthBar);
  FreePart(m_pCompletedGoalDisplay);
  FreePart(m_pNewGoalDisplay);
  FreePart(m_pRankCounter);
  FreePart(m_pArrowHead);
  FreePart(m_pCredits);
  FreePart(m_pPsiCards);
  // Cleared only if it still points at this manager's buttons, so a pointer set by another owner
  // survives.
  if (AppManagers() && AppManagers()->m_pPersistentHUD == m_pPowerButtons) AppManagers()->m_pPersistentHUD = nullptr;
  FreePart(m_pPowerButtons);
  FreePart(m_pKeypad);
  FreePart(m_pJournalDisplay);
  FreePart(m_pCheering1);
  FreePart(m_pCheering2);
}

void EUserInterfaceManager::CleanupReferences() {
  if (m_pPsiCards) m_pPsiCards->CleanupReferences();
  if (m_pArrowHead) m_pArrowHead->CleanupReferences();
  if (m_pKeypad) m_pKeypad->CleanupReferences();
}

// Loads the table's textures and records how each can be undone. Handles marked kSLOT and ids
// marked kID are listed for UnloadHUDTextures; kKEPT textures enter neither list and so outlive an
// unload.
void EUserInterfaceManager::LoadHUDTextures() {
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  if (!pTextures) return;
  AppLevel()->OverrideIngameLoading(true);
  for (const SHUDTexture& t : kHUD_TEXTURES) {
    const unsigned id = pTextures->AddTexture(t.szPath, 1, nullptr);
    // Negative members count down from -1, so -1 - (-3) = 2 picks the texture of the digit 2.
    unsigned* pMember = t.iMember >= 0 ? &m_ahTextures[t.iMember] : &m_ahNumbers[-1 - t.iMember];
    if (t.eHeld == kID) {
      *pMember = id;
      // An id is listed for deletion but not as a handle slot: writing a renderer handle into a
      // member that holds an id would mix up two kinds of number.
      m_aLoadedTextures.AddData(id);
      continue;
    }
    *pMember = pTextures->GetTextureHandle(id);
    if (t.eHeld == kSLOT) {
      // Stores the member's address, not its value, so that unloading can overwrite the handle in
      // place.
      m_aHandleSlots.AddData(pMember);
      m_aLoadedTextures.AddData(id);
    }
    // The graph paper is needed in both forms, so its id is kept next to the handle.
    if (t.iMember == kTEX_GraphPaper) m_idGraphPaper = id;
  }
  AppLevel()->OverrideIngameLoading(false);
  measureTextures();
}

void EUserInterfaceManager::measureTextures() {
  float w, h;
  for (int i = 0; i < kNUM_HUD_TEXTURES; ++i) {
    // These two members hold texture ids, not renderer handles, so they must not be passed on as
    // handles; 0 is measured instead.
    const bool bId = i == kTEX_ArrowheadSprite || i == kTEX_PsiCardSprite;
    hud::TextureSize(bId ? 0 : m_ahTextures[i], w, h);
    m_avTextureSizes[i] = EVec2(w, h);
  }
  // The size of the digit 0 stands for all number textures when the lives counter spaces and
  // centres its digits.
  hud::TextureSize(m_ahNumbers[0], w, h);
  m_vNumberSize = EVec2(w, h);
}

void EUserInterfaceManager::UnloadHUDTextures() {
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  for (int i = 0; i < m_aLoadedTextures.Num(); ++i) {
    if (pTextures) pTextures->DeleteTexture(m_aLoadedTextures[i], true);
  }
  m_aLoadedTextures.Empty();
  // Members whose textures were just deleted are pointed at the black texture, or at 0 without a
  // render state, so none keeps a stale handle.
  const unsigned hLuminance = AppRenderState() ? AppRenderState()->m_hBlackTexture : 0;
  for (int i = 0; i < m_aHandleSlots.Num(); ++i) *m_aHandleSlots[i] = hLuminance;
  m_aHandleSlots.Empty();
  // The digits now share the replacement texture, so measuring again would change their size. The
  // old size is put back to keep the spacing of numbers.
  const EVec2 vNumberSize = m_vNumberSize;
  measureTextures();
  m_vNumberSize = vNumberSize;
}

// Splits a value into one texture per decimal place, with 0 for an unused place: 42 gives tens 4
// and ones 2. The value -1 means infinity and uses the ones place alone. Text of more than four
// characters, such as 12345, leaves every place at 0.
void EUserInterfaceManager::GetNumberTexture(int iValue, unsigned& thousands, unsigned& hundreds, unsigned& tens,
                                             unsigned& ones) const {
  thousands = hundreds = tens = ones = 0;
  if (iValue == -1) {
    ones = m_ahNumbers[kNUM_INFINITY];
    return;
  }
  // The value's decimal text, as "%d" writes it (made by hand: this runs for
  // every counter of every frame).
  char sz[16];
  int n = 0;
  {
    // Negating as unsigned also works for the smallest int, whose positive value does not fit an
    // int. Ten characters are enough for any 32 bit value.
    unsigned u = iValue < 0 ? 0u - (unsigned)iValue : (unsigned)iValue;
    char backwards[10];
    int k = 0;
    do {
      backwards[k++] = (char)('0' + u % 10u);
      u /= 10u;
    } while (u != 0u);
    if (iValue < 0) sz[n++] = '-';
    while (k > 0) sz[n++] = backwards[--k];
  }
  // A minus sign gives no texture, so -7 comes out as an empty tens place and a 7.
  auto digit = [&](int i) -> unsigned {
    const int d = sz[i] - '0';
    return d >= 0 && d <= 9 ? m_ahNumbers[d] : 0;
  };
  switch (n) {
    case 4:
      thousands = digit(0);
      hundreds = digit(1);
      tens = digit(2);
      ones = digit(3);
      break;
    case 3:
      hundreds = digit(0);
      tens = digit(1);
      ones = digit(2);
      break;
    case 2:
      tens = digit(0);
      ones = digit(1);
      break;
    case 1:
      ones = digit(0);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// The frame

void EUserInterfaceManager::Render() {
  if (!AppControls() || !IsSetup()) return;
  // The demo end screen replaces the whole HUD, so it is tested before menus, credits and hide
  // flags.
  if (m_bShowingEndDemo) {
    ShowDemoEndTexture();
    return;
  }
  if (IsCurrent(AppControls()->m_pMenuControlHandler) || IsCurrent(AppControls()->m_pProfileControlHandler)) return;
  if (m_pCredits->IsShowing()) {
    // Holding the demo timer at its full time keeps it from running out while the credits roll.
    if (AppLevel()->GetPrefs().m_bOxmBuild) AppFrontEnd()->m_fDemoTimer = AppFrontEnd()->GetDemoTimeout();
    m_pCredits->Render();
    return;
  }
  // Both flags are needed to hide everything. With m_bHideHUD alone the counters go on and only
  // the power buttons are held back, further down.
  if (AppManagers()->m_bHideHUD && m_bHideAll) return;

  const bool bCounters = !hud::BubbleMoving();

  if (!hud::InCutscene()) {
    // After a cutscene with the emo bag running, the first frame just clears the latches. The
    // buttons get their show call one frame later, and the health display is not opened.
    if (!s_bEmoBagLatch) m_pPowerButtons->SetCutsceneShow();
    if (s_bCutsceneLatch && !s_bEmoBagLatch) DisplayInventory(true, false);
    s_bCutsceneLatch = s_bEmoBagLatch = false;
  } else {
    int iEmoBag = 0;
    if (EScriptObject* pGlobal = AppManagers()->GetScriptVM()->FindScriptByName("Global")) {
      pGlobal->GetTableValue("levelScript.emoBagCollectionRunning", iEmoBag);
      // The latch holds once set, so the script value may drop back to zero before the cutscene
      // ends.
      if (iEmoBag > 0) s_bEmoBagLatch = true;
    }
    HideHudForCutscene();
    s_bCutsceneLatch = true;
  }

  // Drawn before the map test, so an active keypad is still shown while the map is open.
  if (m_pKeypad->IsActive()) m_pKeypad->Render();
  if (AppManagers()->GetUIMenu() && AppManagers()->GetUIMenu()->IsShowingMap()) return;

  const float ms = hud::SimMs();
  // The timer only runs down once the alpha is full. A request of 2700 ms thus gives one second of
  // fade in, 2.7 seconds at full alpha and one second of fade out.
  if (m_fInventoryTimer > 0.0f) {
    m_fInventoryAlpha += ms / 1000.0f;
    if (m_fInventoryAlpha >= 1.0f) {
      m_fInventoryAlpha = 1.0f;
      m_fInventoryTimer -= ms;
    }
  } else {
    m_fInventoryAlpha -= ms / 1000.0f;
    if (m_fInventoryAlpha < 0.0f) m_fInventoryAlpha = 0.0f;
  }

  const bool bChoice = IsCurrent(AppControls()->m_pDialogChoiceControlHandler);
  m_iBossBattle = hud::LevelInt("bBossBattle");
  if (bCounters) {
    // Takes the largest alpha among the unpinned counters and the inventory. Pinned counters are
    // left out, so one that is held on screen does not count. While a bubble moves, the value of
    // the last frame stays.
    m_fHUDVisibility = 0.0f;
    if (!m_pPsiCards->IsPinned() && m_pPsiCards->GetAlpha() > m_fHUDVisibility) m_fHUDVisibility = m_pPsiCards->GetAlpha();
    if (!m_pArrowHead->IsPinned() && m_pArrowHead->GetAlpha() > m_fHUDVisibility)
      m_fHUDVisibility = m_pArrowHead->GetAlpha();
    if (!m_pRankCounter->IsPinned() && m_pRankCounter->GetAlpha() > m_fHUDVisibility)
      m_fHUDVisibility = m_pRankCounter->GetAlpha();
    if (m_fInventoryAlpha > m_fHUDVisibility) m_fHUDVisibility = m_fInventoryAlpha;
    if (!bChoice) {
      m_pHealthBar->Render();
      m_pCheering1->Render();
      m_pCheering2->Render();
      m_pArrowHead->Render();
      m_pRankCounter->Render();
      m_pPsiCards->Render();
    }
    // Called even during a dialog choice, because its timers must go on; it leaves before drawing
    // in that case.
    renderLives();
  }
  m_fArrowheadAlpha = m_pArrowHead->GetAlpha();
  m_fPsiCardAlpha = m_pPsiCards->GetAlpha();
  m_fRankAlpha = m_pRankCounter->GetAlpha();

  // Goal and journal displays wait until the inventory has faded out completely, so the two do not
  // appear together.
  if (!hud::InCutscene() && !bChoice && m_fInventoryAlpha == 0.0f && bCounters &&
      !AppRenderState()->m_bClairvoyanceActive) {
    m_pJournalDisplay->Render();
    m_pNewGoalDisplay->Render();
    m_pCompletedGoalDisplay->Render();
  }

  // The bubble controls and a running badge animation force the buttons on. Otherwise a spoken
  // line hides them unless it is mere chatter, and so do a choice or the hide flag.
  bool bButtons = IsCurrent(AppControls()->m_pBubbleControlHandler) || m_pPowerButtons->IsBadgeAnimating();
  if (!bButtons) {
    ESayLineDisplayManager* pSay = AppManagers()->m_pSayLineDisplayManager;
    const bool bSayLineQuiet = !pSay || !pSay->IsActive() || pSay->IsCurrentDialogChatter();
    bButtons = bSayLineQuiet && !hud::ChoiceActive() && !AppManagers()->m_bHideHUD;
  }
  if (bButtons) m_pPowerButtons->Render();
}

// State 0 shows a change of lives and state 1 is rest. m_iLivesShown trails the real number until
// the bounce is over, and the difference between them is what starts state 0.
void EUserInterfaceManager::renderLives() {
  const float ms = hud::SimMs();
  const int iLives = hud::PlayerInt("stats.ruziLives");
  float wobble = 0.0f;
  int iShown = m_iLivesShown;
  // Runs once when a life is lost from rest; the state test stops it from restarting the bounce on
  // each frame of the change.
  if (m_iLivesShown > iLives && m_iLivesState != 0) {
    s_fLivesBounceTimer = 0.0f;
    m_pHealthBar->ResetLastHealth();
  }
  if (m_iLivesShown != iLives) m_iLivesState = 0;
  // Catches a further change during a running bounce, which then starts over with the new number.
  if (m_iLivesLastSeen != iLives) {
    m_iLivesLastSeen = iLives;
    s_fLivesBounceTimer = 0.0f;
  }

  if (m_iLivesState == 0) {
    s_fLivesFadeTimer += ms;
    m_fLivesAlpha = s_fLivesFadeTimer / 1000.0f;
    if (m_fLivesAlpha > 1.0f) m_fLivesAlpha = 1.0f;
    // The counter is fully visible after 1000 ms and stays so until 2700 ms. Then the state
    // returns to rest, where the other branch fades it out over a second.
    if (s_fLivesFadeTimer / 2700.0f >= 1.0f) {
      s_fLivesFadeTimer = 0.0f;
      m_iLivesState = 1;
    }
  } else if (m_fLivesAlpha > 0.0f) {
    s_fLivesFadeTimer += ms;
    m_fLivesAlpha = 1.0f - s_fLivesFadeTimer / 1000.0f;
    if (m_fLivesAlpha <= 0.0f) {
      s_fLivesFadeTimer = 0.0f;
      m_fLivesAlpha = 0.0f;
    }
  }

  if (m_iLivesState == 0) {
    s_fLivesBounceTimer += ms;
    float t = s_fLivesBounceTimer / 800.0f;
    // The number changes halfway, at 400 ms, when the bounce is at its largest: 0.9 + 0.35 = 1.25
    // times the digit's size.
    if (t >= 0.5f) iShown = iLives;
    // From here the shown number matches the real one, so the state is no longer forced back to 0.
    // The clamp holds the wobble at about zero for the rest of the stage.
    if (t > 1.0f) {
      t = 1.0f;
      m_iLivesShown = iLives;
    }
    wobble = sinf(t * hud::kPI) * 0.35f;
  }

  float fAlpha = m_fLivesAlpha > m_pHealthBar->GetAlpha() ? m_fLivesAlpha : m_pHealthBar->GetAlpha();
  float x = 40.0f;
  // The last life is always drawn at full alpha and pulses every 800 ms. This replaces the wobble
  // worked out above.
  if (iLives == 1) {
    fAlpha = 1.0f;
    s_fLivesPulseTimer += ms;
    float t = s_fLivesPulseTimer / 800.0f;
    if (t > 1.0f) t = 1.0f;
    wobble = sinf(t * hud::kPI) * 0.35f;
    if (t >= 1.0f) s_fLivesPulseTimer = 0.0f;
  }
  const float y = m_pHealthBar->GetBottomPosition();
  if (IsCurrent(AppControls()->m_pDialogChoiceControlHandler)) return;

  const EVec4 vColour(1.0f, 1.0f, 1.0f, fAlpha);
  hud::Sprite(m_ahTextures[kTEX_LifeHead], 40.0f, y - 50.0f, 0, &vColour, EVec2(0.0f, 0.0f), EVec2(1.0f, 1.0f));
  unsigned places[4];
  // Places are filled with the ones first, because the digits are drawn from right to left.
  GetNumberTexture(iShown, places[3], places[2], places[1], places[0]);
  x += 77.0f;
  const float s = 0.9f + wobble;
  const EVec2 vPivot(m_vNumberSize.x / 2.0f, m_vNumberSize.y / 2.0f);
  for (unsigned hPlace : places) {
    // A zero handle is an unused place. It is skipped without moving x, so shorter numbers leave
    // no gap.
    if (!hPlace) continue;
    hud::Sprite(hPlace, x, y - 2.0f, 0, &vColour, vPivot, EVec2(s, s));
    // The step scales with the bounce to keep the digits together: with 32 wide digits at rest it
    // is (16 - 2.5) * 0.9 = 12.15.
    x -= (m_vNumberSize.x / 2.0f - 2.5f) * s;
  }
}

void EUserInterfaceManager::HideHudForCutscene() {
  m_fInventoryAlpha -= hud::RealMs() / 1000.0f;
  if (m_fInventoryAlpha < 0.0f) m_fInventoryAlpha = 0.0f;
  // Without clearing the timer, Render would fade the inventory back in during the cutscene.
  m_fInventoryTimer = 0.0f;
  if (!IsSetup()) return;
  m_pHealthBar->SetCutsceneHide();
  m_pArrowHead->SetCutsceneHide();
  m_pPsiCards->SetCutsceneHide();
  m_pPowerButtons->SetCutsceneHide();
  m_pRankCounter->SetCutsceneHide();
}

// Opens the inventory display for a while. With bHealthOnly just the shared inventory timer is
// armed; otherwise the counters and the health bar are told as well. Nothing happens in a
// cutscene, while a bubble moves or over the map.
void EUserInterfaceManager::DisplayInventory(bool bHealthOnly, bool /*bUnused*/) {
  if (!AppManagers()) return;
  if (hud::InCutscene() || hud::BubbleMoving()) return;
  if (AppManagers()->GetUIMenu() && AppManagers()->GetUIMenu()->IsShowingMap()) return;
  int iBoss = 0, iZolNoHealth = 0;
  if (EScriptObject* pLevel = AppManagers()->GetScriptVM()->GetLevelScriptObject()) {
    pLevel->GetTableValue("bBossBattle", iBoss);
    // The no-health flag is read only in a boss battle; elsewhere it stays 0 and the health
    // display is allowed.
    if (iBoss > 0) pLevel->GetTableValue("bZolNoHealth", iZolNoHealth);
  }
  if (bHealthOnly) {
    if (!iZolNoHealth) m_fInventoryTimer = 2700.0f;
    return;
  }
  float fDistance = 0.0f;
  ECamera* pCamera = AppCameras()->GetRenderCamera();
  EEntity* pPlayer = AppWorld()->GetPlayer();
  if (pCamera && pPlayer) {
    // The inverse of the view matrix turns camera space into world space, so its translation is
    // the camera's position. Without a camera or a player the distance stays 0.
    const EVec3 vCamera = pCamera->GetViewMatrix().Inverse().GetTranslation();
    const EVec3 d = vCamera - pPlayer->GetPosition();
    fDistance = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
  }
  // In a boss battle the collectible counters stay closed; health may still be shown.
  if (!iBoss && IsSetup()) {
    m_pArrowHead->DisplayInventory(fDistance);
    m_pPsiCards->DisplayInventory(fDistance);
    m_pRankCounter->DisplayInventory(fDistance);
  }
  if (!iZolNoHealth) {
    if (m_pHealthBar) m_pHealthBar->DisplayInventory();
    m_fInventoryTimer = 2700.0f;
  }
}

// ---------------------------------------------------------------------------
// Parts

void EUserInterfaceManager::ResetProgrammableButtons() {
  if (m_pPowerButtons) m_pPowerButtons->ResetButtons();
}

void EUserInterfaceManager::ResetProgrammableButton(int eQuickPick) {
  if (m_pPowerButtons) m_pPowerButtons->ResetButton(eQuickPick);
}

void EUserInterfaceManager::AddGoalDisplay(const char* szText) {
  if (m_pNewGoalDisplay) m_pNewGoalDisplay->AddGoal(szText);
}

void EUserInterfaceManager::AddCompletedGoalDisplay(const char* szText) {
  if (m_pCompletedGoalDisplay) m_pCompletedGoalDisplay->AddGoal(szText);
}

// A missing display counts as done, so a caller waiting for it is not held up forever.
bool EUserInterfaceManager::IsNewGoalDisplayDone() const { return !m_pNewGoalDisplay || m_pNewGoalDisplay->IsDone(); }

bool EUserInterfaceManager::IsCompletedGoalDisplayDone() const {
  return !m_pCompletedGoalDisplay || m_pCompletedGoalDisplay->IsDone();
}

void EUserInterfaceManager::DisplayGoalIndicator() {
  if (m_pJournalDisplay) m_pJournalDisplay->ShowJournalIcon(300.0f, 1600.0f);
}

void EUserInterfaceManager::AddCollectibleToJournalDisplay(const char* szText, unsigned hTexture, const EVec2& vStart,
                                                           const EVec2& vScale, float fTime) {
  if (m_pJournalDisplay) m_pJournalDisplay->AddCollectible(szText, hTexture, vStart, vScale, fTime);
}

void EUserInterfaceManager::InitProgressAnim(const EVec2& vStart, unsigned hTexture, const EVec4& vColour, int iValue) {
  if (m_pRankCounter) m_pRankCounter->InitProgressAnim(vStart, hTexture, vColour, iValue);
}

void EUserInterfaceManager::ActivateGameKeypad(const char* szCode, bool bReadController, EScriptObject* pObject) {
  if (m_pKeypad) m_pKeypad->InitKeypad(szCode, bReadController, pObject);
}

void EUserInterfaceManager::DeactivateGameKeypad() {
  if (m_pKeypad) m_pKeypad->ExitKeypad();
}

void EUserInterfaceManager::ScriptAddNumber(int n) {
  if (m_pKeypad) m_pKeypad->ScriptAddNumber(n);
}

void EUserInterfaceManager::HideHUD(bool bHide, bool bAll) {
  if (AppManagers()) AppManagers()->m_bHideHUD = bHide;
  // bAll has no effect without bHide, so HideHUD(false, true) clears both flags.
  m_bHideAll = bAll && bHide;
}

// ---------------------------------------------------------------------------
// Save prompts

bool EUserInterfaceManager::deferRequest(int iKind, const char* szText, int iSlot) {
  // Holds back a request while a prompt is up and returns true to tell the caller to stop. There
  // is room for one: a later request replaces the one waiting. The raw text is stored, since the
  // caller runs again with it.
  if (!m_bSaving) return false;
  m_iWaitingKind = iKind;
  m_iWaitingSlot = iSlot;
  CopyCut(m_szWaiting, sizeof(m_szWaiting), szText);
  return true;
}

void EUserInterfaceManager::startPrompt(const char* szLineCode, float fPromptMs) {
  m_bSaving = true;
  char szText[255];
  CopyCut(szText, sizeof(szText), AppText()->LookupLocalizedString(szLineCode));
  EMessageBoxManager* pBoxes = AppManagers()->m_pMessageBoxManager;
  m_uMessageBoxId = pBoxes ? pBoxes->AddMessageBox(szText, 8, nullptr, false) : 0;
  // The box time and the delay before the work run side by side. With an 800 ms prompt the save
  // comes at 350 ms and the box stays for about 450 ms more.
  m_fPromptTime = fPromptMs;
  m_fSaveDelay = 350.0f;
}

void EUserInterfaceManager::SaveAutosave(const char* szDescription) {
  if (!AppManagers() || SavingDisabled()) return;
  // This must come before the description and slot are set, because a save still pending reads
  // those same members.
  if (deferRequest(kWAIT_AUTOSAVE, szDescription, 0)) return;
  CopyCut(m_szSaveDescription, 255, szDescription);
  m_iSaveSlot = 0;
  ELoadSaveGame* pSaves = AppManagers()->GetSaveLoadInterface();
  // Nothing has been marked as pending yet, so a refused slot leaves no prompt and no later write.
  if (!pSaves || !pSaves->CanSaveGameInSlot(0, m_szSaveDescription, true)) return;
  m_bSavePending = true;
  startPrompt("/GLZD507TO/", 800.0f);
}

void EUserInterfaceManager::SavePointOfNoReturnGame(const char* szLineCode) {
  if (!AppText() || SavingDisabled()) return;
  // Defers the line code, not the translated text, because this method translates it when it runs
  // again.
  if (deferRequest(kWAIT_NO_RETURN, szLineCode, 6)) return;
  CopyCut(m_szSaveDescription, 255, AppText()->LookupLocalizedString(szLineCode ? szLineCode : ""));
  m_iSaveSlot = 6;
  ELoadSaveGame* pSaves = AppManagers()->GetSaveLoadInterface();
  if (!pSaves || !pSaves->CanSaveGameInSlot(6, m_szSaveDescription, true)) return;
  m_bSavePending = true;
  startPrompt("/GLZD435TO/", 2000.0f);
}

void EUserInterfaceManager::SaveProfile(int iSlot, const char* szName) {
  if (!IsBunkhouse()) return;
  if (deferRequest(kWAIT_PROFILE, szName, iSlot)) return;
  m_iProfileSlot = iSlot;
  CopyCut(m_szProfileName, sizeof(m_szProfileName), szName);
  EProfileControlHandler* pProfiles = AppControls()->m_pProfileControlHandler;
  // Once the space warning has been accepted, the profile is created at once, without a prompt or
  // delay.
  if (pProfiles && pProfiles->m_bSpaceWarningAccepted) {
    createProfile();
    return;
  }
  m_bProfilePending = true;
  startPrompt("/GLZD434TO/", 800.0f);
}

void EUserInterfaceManager::createProfile() {
  if (ELoadSaveGame* pSaves = AppManagers()->GetSaveLoadInterface())
    pSaves->CreateCurrentProfile(m_iProfileSlot, m_szProfileName);
  if (EProfileControlHandler* pProfiles = AppControls()->m_pProfileControlHandler)
    pProfiles->sendBunkhouseMessage("ProfileCreated", 0);
}

// Runs the prompt on real time, so it ends even when game time stands still. The work is tested
// before the box's time, so even a single frame of 900 ms writes the save before the box is
// removed.
void EUserInterfaceManager::PauseModeFrame() {
  if (!m_bSaving || !AppManagers()) return;
  const float ms = hud::RealMs();
  m_fPromptTime -= ms;
  m_fSaveDelay -= ms;
  if (m_fSaveDelay < 0.0f) m_fSaveDelay = 0.0f;
  if (m_bProfilePending && m_fSaveDelay == 0.0f) {
    // The level is tested again because it can change during the delay. In that case the profile
    // is dropped, not kept for later.
    if (IsBunkhouse()) createProfile();
    m_bProfilePending = false;
  } else if (m_bSavePending && m_fSaveDelay == 0.0f) {
    // The slot's old save is replaced only once the new one is written, so
    // a failed write leaves it in place.
    if (ELoadSaveGame* pSaves = AppManagers()->GetSaveLoadInterface())
      pSaves->Save(m_szSaveDescription, m_iSaveSlot, true);
    m_bSavePending = false;
  }
  if (m_fPromptTime > 0.0f) return;
  m_fPromptTime = 0.0f;
  if (AppManagers()->m_pMessageBoxManager) AppManagers()->m_pMessageBoxManager->DeleteMessageBoxId(m_uMessageBoxId);
  // Must be cleared before the waiting request is started, or deferRequest would just put it back
  // in the queue.
  m_bSaving = false;

  const int iKind = m_iWaitingKind;
  m_iWaitingKind = kWAIT_NONE;
  // A local copy, so the request does not read its text from the buffer that deferRequest writes
  // to.
  char szText[256];
  CopyCut(szText, sizeof(szText), m_szWaiting);
  if (iKind == kWAIT_AUTOSAVE)
    SaveAutosave(szText);
  else if (iKind == kWAIT_NO_RETURN)
    SavePointOfNoReturnGame(szText);
  else if (iKind == kWAIT_PROFILE)
    SaveProfile(m_iWaitingSlot, szText);
}

// ---------------------------------------------------------------------------
// Demo end screen

void EUserInterfaceManager::EnableEndDemoTexture(bool bShow, bool bTimed) {
  m_bShowingEndDemo = bShow;
  m_bEndDemoTimed = bTimed;
  // A timed screen holds back its prompts for 5 seconds and ends after 25. An untimed one leaves
  // both timers as they are.
  if (bShow && bTimed) {
    m_fEndDemoPromptDelay = 5000.0f;
    m_fEndDemoTimeout = 25000.0f;
  }
  if (!AppManagers()) return;
  ESoundManager* pSound = AppManagers()->m_pSoundManager;
  if (bShow) {
    // A game speed of 0 stops the game behind the screen, so ShowDemoEndTexture counts its own
    // timers in real time. Closing the screen must go through here to restore the speed and the
    // sounds.
    AppDebugHooks()->GameSpeed = 0.0f;
    if (pSound) pSound->PauseAll();
  } else {
    AppDebugHooks()->GameSpeed = 1.0f;
    if (pSound) pSound->ResumeAll();
    AppLevel()->m_bResumeNonMenuSoundRequest = true;
  }
}

void EUserInterfaceManager::ShowDemoEndTexture() {
  uint32_t hTexture = 0;
  if (EGameTextureManager* pTextures = AppManagers()->GetGameTextureManager()) {
    AppLevel()->OverrideIngameLoading(true);
    hTexture = pTextures->GetTextureHandle(pTextures->AddTexture("WorkResource/Textures/PreviewText.dds", 8, nullptr));
    AppLevel()->OverrideIngameLoading(false);
  }
  const bool bAccept = ZARInput_UIInputPressed(kUI_INPUT_ACCEPT);
  // Acts on the selection left by the previous frame; it is cleared further down, after the boxes
  // are drawn.
  const bool bChoice1 = m_iDemoEndSelection == 1 && bAccept;
  bool bChoice0 = m_iDemoEndSelection == 0 && bAccept;
  if (m_bEndDemoTimed) {
    // Both idle timers are topped up each frame, so this screen's own timeout decides when it
    // ends.
    AppFrontEnd()->m_fDemoTimer = AppFrontEnd()->GetDemoTimeout();
    AppFrontEnd()->m_fMenuIdleTime = 100000.0f;
    const float ms = hud::RealMs();
    m_fEndDemoPromptDelay -= ms;
    m_fEndDemoTimeout -= ms;
    if (m_fEndDemoPromptDelay < 0.0f) m_fEndDemoPromptDelay = 0.0f;
    if (m_fEndDemoTimeout < 0.0f) {
      m_fEndDemoTimeout = 0.0f;
      // A timeout counts as choosing item 0, which quits. The prompt delay is over by then, so the
      // test below is reached.
      bChoice0 = true;
    }
  }
  float w, h;
  hud::TextureSize(hTexture, w, h);
  // Stretches the picture over the 640 by 480 screen. The size tests prevent a division by zero
  // when the texture is not available.
  if (hTexture && w > 0.0f && h > 0.0f)
    hud::Sprite(hTexture, 0.0f, 0.0f, 97, nullptr, EVec2(0.0f, 0.0f), EVec2(640.0f / w, 480.0f / h));

  if (m_fEndDemoPromptDelay <= 0.0f) {
    if (EFont* pFont = AppText()->GetFont((unsigned)AppText()->m_iMainFont)) {
      const EVec4 vWhite(1.0f, 1.0f, 1.0f, 1.0f), vOver(0.8f, 0.8f, 0.8f, 1.0f);
      const EVec2 vScale(1.0f, 1.0f);
      struct {
        const char* szCode;
        float x;
      } items[2] = {{"/GLZG041TO/", 500.0f}, {"/GLPC070TO/", 30.0f}};
      for (int i = 0; i < 2; ++i) {
        char szText[255];
        CopyCut(szText, sizeof(szText), AppText()->LookupLocalizedString(items[i].szCode));
        // The box gets the address of the selection and its own index, which ties each line of
        // text to a value of m_iDemoEndSelection.
        EMenuBox box(&m_iDemoEndSelection, i, false, false, nullptr);
        pFont->DisplayText2(items[i].x, 455.0f, szText, 98, m_iDemoEndSelection == i ? &vOver : &vWhite, nullptr,
                            &vScale, 98, 0.0f, false, nullptr, 0.0f, &box);
      }
    }
    if (AppInput()->m_Input.m_aButtonPressed[kBUTTON_B] || bChoice0) {
      AppLevel()->m_bQuit = true;
    } else if (AppInput()->m_Input.m_aButtonPressed[kBUTTON_A] || bChoice1) {
      AppLevel()->ReturnToStartMenu();
      // Restores game speed and sound before leaving. The return also skips the cursor, since the
      // screen is now closed.
      EnableEndDemoTexture(false, false);
      return;
    }
  }
  // Cleared each frame before the mouse update, so a line the mouse has left cannot be accepted
  // later.
  m_iDemoEndSelection = -1;
  if (EUIMenu* pMenu = AppManagers()->GetUIMenu()) {
    pMenu->UpdateMouseSelection();
    pMenu->DrawMouseCursor(AppFrontEnd()->m_hCursorTexture);
  }
}
