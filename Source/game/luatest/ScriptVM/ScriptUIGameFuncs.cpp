// User-interface natives of the game's own screens: the HUD's counters,
// banners and pop-ups, the collectible record and autosaves, the journal,
// quick menu and map, the front end (bunkhouse, keypad, official level
// menu, tutorial boxes, main-menu scene, slideshow), the credits and a few
// questions about saves, the profile, play time and the language. Every
// native finds its object through the application and does nothing without it.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "DialogManager/DialogManager.h"
#include "Game/AppControls.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/DebugScreen.h"
#include "Game/MenuControlHandler.h"
#include "Game/ProfileControlHandler.h"
#include "Game/RecordPlayback.h"
#include "Game/SaveLoadGame.h"
#include "Game/SlideshowControlHandler.h"
#include "Game/UI/RankCounter.h"
#include "Game/UI/RankupCheering.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/UI/UserItems.h"
#include "Game/UIIngameMenu/JournalSheets.h"
#include "Game/UIIngameMenu/GoalSheet.h"
#include "Game/UIIngameMenu/IngameCreditsInterface.h"
#include "Game/UIMenu.h"
#include "Game/UILevelPages.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/MeshEntity.h"

namespace uigame {

const float kINV255 = 1.0f / 255.0f;
// Numbered collectibles use bits 0 to 65535 of their field.
const int kMAX_GIO_NUMBER = 65535;

bool Given(lua_State* L, int i) { return lua_gettop(L) >= i && !lua_isnil(L, i); }
// An optional number: the default when the call leaves it out or gives nil.
float OptNumber(lua_State* L, int i, float fDefault) { return Given(L, i) ? Lua_ToNumberStrict(L, i, true) : fDefault; }
// An optional number whose nil reads as 0.
float PresentNumber(lua_State* L, int i, float fDefault) {
  return lua_gettop(L) >= i ? Lua_ToNumberStrict(L, i, true) : fDefault;
}
int Trunc(float f) { return Lua_TruncToInt(f); }
int TruncArg(lua_State* L, int i) { return Trunc(Lua_ToNumberStrict(L, i, false)); }
float Num(lua_State* L, int i) { return Lua_ToNumberStrict(L, i, false); }
void PushFlag(lua_State* L, bool b) { lua_pushint(L, b ? 1 : 0); }

EUserInterfaceManager* HUD() {
  return AppManagers() && AppManagers()->GetUserInterface().IsSetup() ? &AppManagers()->GetUserInterface() : nullptr;
}
ERankupCheering* Cheering(int i) {
  EUserInterfaceManager* pHUD = HUD();
  return pHUD ? pHUD->GetRankupCheering(i) : nullptr;
}
EIngameCreditsInterface* Credits() {
  EUserInterfaceManager* pHUD = HUD();
  return pHUD ? pHUD->GetCreditsInterface() : nullptr;
}
EUIMenu* Menu() { return AppManagers() ? AppManagers()->GetUIMenu() : nullptr; }
// The journal page, when the menu manager has the page "InGameMenu".
EInGamePage* Journal() {
  EUIMenu* pMenu = Menu();
  return pMenu && pMenu->FindMenu("InGameMenu") ? pMenu->GetInGameMenu() : nullptr;
}
EQuickPage* QuickPage() {
  EUIMenu* pMenu = Menu();
  return pMenu && pMenu->FindMenu("QuickMenu") ? pMenu->GetQuickMenu() : nullptr;
}
EOfficialLevelsPage* OfficialLevels() {
  EUIMenu* pMenu = Menu();
  return pMenu ? dynamic_cast<EOfficialLevelsPage*>(pMenu->FindMenu("OfficialLevelMenu")) : nullptr;
}
EScrapBookSheet* Scrapbook() {
  EInGamePage* pJournal = Journal();
  return pJournal ? pJournal->GetScrapbookSheet() : nullptr;
}
EGoalSheet* Goals() {
  EInGamePage* pJournal = Journal();
  return pJournal ? pJournal->GetGoalsSheet() : nullptr;
}
EGameSheet* GameSheet() {
  EInGamePage* pJournal = Journal();
  return pJournal ? pJournal->GetGameSheet() : nullptr;
}
ELoadSaveGame* Saves() { return AppManagers() ? AppManagers()->GetSaveLoadInterface() : nullptr; }
EGameProfile* Profile() {
  ELoadSaveGame* pSaves = Saves();
  return pSaves ? pSaves->GetCurrentProfile() : nullptr;
}
EProfileControlHandler* Bunkhouse() { return AppControls() ? AppControls()->m_pProfileControlHandler : nullptr; }
EMenuControlHandler* MainMenuScene() { return AppControls() ? AppControls()->m_pMenuControlHandler : nullptr; }
// Switches the game's input mode (bUI: the user-interface mode) to the
// handler of the type; nothing when the application has no such handler.
void SwitchMode(CONTROL_HANDLER_TYPE eType, bool bUI) {
  if (!AppControls() || (eType != kCONTROL_NONE && !AppControls()->GetControlHandler(eType))) return;
  if (bUI)
    AppControls()->SetUIControlHandler(eType);
  else
    AppControls()->SetControlHandler(eType, nullptr);
}
bool GoalPopups() { return AppDebugHooks() && AppDebugHooks()->ShowGoalPopups; }

// The HUD counter a script names: "arrowhead" or "PSICards" (any case).
EUserItems* CounterByName(const char* szName) {
  EUserInterfaceManager* pHUD = HUD();
  if (!pHUD || !szName) return nullptr;
  if (!strcasecmp(szName, "arrowhead")) return pHUD->GetArrowHead();
  if (!strcasecmp(szName, "PSICards")) return pHUD->GetPsiCards();
  return nullptr;
}

// The renderer handle of the picture an argument names (a texture id or a
// texture name); 0 when it cannot be found or loaded.
unsigned PictureHandle(lua_State* L, int i) {
  EGameTexture* pTexture = FindTexture(L, i);
  return pTexture && pTexture->m_phTextures ? pTexture->m_phTextures[0] : 0;
}

// ---------------------------------------------------------------------------
// The collectible record in the player's saved table.

EScriptObject* PlayerScript() {
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  return pPlayer ? pPlayer->GetScriptObject() : nullptr;
}

// "saved." and at most 50 characters of the level's name.
void CollectiblePath(char* szPath, size_t uSize) {
  snprintf(szPath, uSize, "saved.%.50s", AppLevel() ? AppLevel()->GetCurrentLevelName() : "");
}

// The collectible's "GIOColNum": false without the field. A number outside
// the field's bits counts as unset, with the trace of an unset number.
bool GIONumber(EScriptObject* pCollectible, int& iNumber, bool& bUsable) {
  if (!pCollectible->GetTableValue("GIOColNum", iNumber)) return false;
  bUsable = iNumber >= 0 && iNumber <= kMAX_GIO_NUMBER;
  if (!bUsable) {
    char szLine[1024];
    snprintf(szLine, sizeof(szLine), "GIO Collectible '%s' has not had it's collectible number set",
             pCollectible->GetName());
    g_ErrorManager.TraceMessagef(TT_Warning, "%s", szLine);
  }
  return true;
}

// Files the numbered collectible's "textureName" in the level's figment
// texture list (each name once) and its position at element iNumber of the
// lookup array.
void RecordFigmentTexture(EScriptVM* pVM, EScriptObject* pPlayer, EScriptObject* pCollectible, const char* szPath,
                          int iNumber) {
  const char* szTexture = nullptr;
  if (!pCollectible->GetTableValue("textureName", szTexture) || !szTexture) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Figment: Could not get figment texture name");
    return;
  }
  char szNames[4096], szLookup[4096];
  snprintf(szNames, sizeof(szNames), "%s.figmentTextures", szPath);
  snprintf(szLookup, sizeof(szLookup), "%s.figmentTextureLookup", szPath);
  EArray<EString> names;
  pVM->GetTableArray(pPlayer, szNames, &names);
  int iIndex = -1;
  for (int i = 0; i < names.Num() && iIndex < 0; ++i) {
    if (!strcmp(*names[i], szTexture)) iIndex = i;
  }
  if (iIndex < 0) {
    iIndex = names.Num();
    pVM->CheckOrCreateTable(pPlayer, szNames);
    pVM->SetScriptTableArrayValue(pPlayer, szNames, iIndex, szTexture);
  }
  pVM->CheckOrCreateTable(pPlayer, szLookup);
  pVM->SetScriptTableArrayValue(pPlayer, szLookup, iNumber, iIndex);
}


// ---------------------------------------------------------------------------
// HUD, collectibles and autosaves.

// SetCollectedItemFlyTime(ms): the banner's picture fades out over the time.
LUA_NATIVE(SetCollectedItemFlyTime) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fTime = Num(L, 1);
  if (ERankupCheering* pBanner = Cheering(1)) pBanner->SetCollectibleAlpha(fTime, true, 0.0f);
  return 0;
}

// SetCollectedItemText(text [, show during cutscenes]).
LUA_NATIVE(SetCollectedItemText) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const char* szText = Lua_ToStringStrict(L, 1, false);
  const bool bCutscenes = PresentNumber(L, 2, 0.0f) != 0.0f;
  if (szText && AppManagers()) AppManagers()->GetDialogManager()->SetCollectedItemsText(szText, bCutscenes);
  return 0;
}

// ClearCollectedItemText(): the text goes and the banner's picture comes
// back over 2 s after 1 s.
LUA_NATIVE(ClearCollectedItemText) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (AppManagers()) AppManagers()->GetDialogManager()->ClearCollectedItemsText();
  if (ERankupCheering* pBanner = Cheering(1)) pBanner->SetCollectibleAlpha(2000.0f, false, 1000.0f);
  return 0;
}

LUA_NATIVE(HideZadeCheering) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fTime = Num(L, 1);
  if (ERankupCheering* pBanner = Cheering(1)) pBanner->SetCollectibleAlpha(fTime, true, 0.0f);
  return 0;
}

LUA_NATIVE(RestoreZadeCheering) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (ERankupCheering* pBanner = Cheering(1)) pBanner->SetCollectibleAlpha(2000.0f, false, 1000.0f);
  return 0;
}

// ShowHealth(...): the health display comes up; the arguments are ignored.
LUA_NATIVE(ShowHealth) {
  if (EUserInterfaceManager* pHUD = HUD()) pHUD->DisplayInventory(true, true);
  return 0;
}

// HideHUD(hide [, everything]): everything counts only together with hide.
LUA_NATIVE(HideHUD) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const bool bHide = Num(L, 1) != 0.0f;
  const bool bAll = PresentNumber(L, 2, 0.0f) != 0.0f;
  if (AppManagers()) AppManagers()->GetUserInterface().HideHUD(bHide, bAll);
  return 0;
}

// CollectiblePickedUp(collectible): sets the collectible's bit in the
// player's record of the level.
LUA_NATIVE(CollectiblePickedUp) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EScriptObject* pCollectible = Lua_LSOToScriptObject(L, LuaArg(1), false, false);
  EScriptObject* pPlayer = PlayerScript();
  if (!pCollectible || !pPlayer) return 0;
  EScriptVM* pVM = AppManagers()->GetScriptVM();
  char szPath[300], szField[400];
  CollectiblePath(szPath, sizeof(szPath));
  int iNumber = 0;
  bool bUsable = false;
  unsigned uBit;
  if (GIONumber(pCollectible, iNumber, bUsable)) {
    if (!bUsable) return 0;
    RecordFigmentTexture(pVM, pPlayer, pCollectible, szPath, iNumber);
    snprintf(szField, sizeof(szField), "%s.GIOCollectibles", szPath);
    uBit = (unsigned)iNumber;
  } else if (pCollectible->GetTableValue("RegCollectibleNumber", iNumber) && iNumber >= 0) {
    snprintf(szField, sizeof(szField), "%s.Collectibles", szPath);
    uBit = (unsigned)iNumber;
  } else {
    g_ErrorManager.TraceMessagef(TT_Warning, "ERROR: Could not get RegCollectibleNumber for script '%s'",
                                 pCollectible->GetName());
    return 0;
  }
  if (!pVM->SetScriptTableBitfield(pPlayer, szField, uBit, true)) {
    pVM->CheckOrCreateTable(pPlayer, szField);
    pVM->SetScriptTableBitfield(pPlayer, szField, uBit, true);
  }
  return 0;
}

// UI_SetNumCollectibles(counter, count).
LUA_NATIVE(UI_SetNumCollectibles) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  const int iCount = TruncArg(L, 2);
  if (EUserItems* pCounter = CounterByName(szName)) pCounter->SetNumCollectibles(iCount);
  return 0;
}

// UI_AdjustCollectible(counter, amount, entity): a positive amount flies in
// from the entity, a negative one is taken off.
LUA_NATIVE(UI_AdjustCollectible) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  const int iAmount = TruncArg(L, 2);
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(3), false);
  EUserItems* pCounter = CounterByName(szName);
  if (pCounter && pEntity && iAmount != 0) pCounter->AddCollectible(iAmount, pEntity, false);
  return 0;
}

// UI_AddFigment(texture, x, y, red, green, blue, points): a figment flies
// from the point to the rank counter.
LUA_NATIVE(UI_AddFigment) {
  if (!_lh_checkArgs(L, 7, 7)) return 0;
  EGameTexture* pTexture = FindTexture(L, 1);
  const EVec2 vStart(Num(L, 2), Num(L, 3));
  const EVec4 vColour(Num(L, 4) * kINV255, Num(L, 5) * kINV255, Num(L, 6) * kINV255, 1.0f);
  const int iPoints = TruncArg(L, 7);
  if (!pTexture) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Could not find texture for this figment");
    return 0;
  }
  if (EUserInterfaceManager* pHUD = HUD())
    pHUD->InitProgressAnim(vStart, pTexture->m_phTextures ? pTexture->m_phTextures[0] : 0, vColour, iPoints);
  return 0;
}

LUA_NATIVE(CustomAutosave) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  if (EUserInterfaceManager* pHUD = HUD()) pHUD->SavePointOfNoReturnGame(szName);
  return 0;
}

LUA_NATIVE(Autosave) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (EUserInterfaceManager* pHUD = HUD()) pHUD->SaveAutosave("Autosave");
  return 0;
}

// RegisterCollectible(collectible): 1 while the collectible is still to be
// picked up, 0 once it was. An ordinary collectible takes the next bit of
// the level.
LUA_NATIVE(RegisterCollectible) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EScriptObject* pCollectible = Lua_LSOToScriptObject(L, LuaArg(1), false, false);
  if (!pCollectible || !AppManagers()) return 0;
  EScriptVM* pVM = AppManagers()->GetScriptVM();
  char szPath[300], szField[400];
  CollectiblePath(szPath, sizeof(szPath));
  int iNumber = 0;
  bool bUsable = false;
  unsigned uBit;
  if (GIONumber(pCollectible, iNumber, bUsable)) {
    if (!bUsable) {
      lua_pushint(L, 0);
      return 1;
    }
    snprintf(szField, sizeof(szField), "%s.GIOCollectibles", szPath);
    uBit = (unsigned)iNumber;
  } else {
    uBit = (unsigned)AppLevel()->m_iCollectibleCounter++;
    pVM->SetScriptTableValueAsFloat(pCollectible, "RegCollectibleNumber", (int)uBit);
    snprintf(szField, sizeof(szField), "%s.Collectibles", szPath);
  }
  EScriptObject* pPlayer = PlayerScript();
  PushFlag(L, !(pPlayer && pVM->GetScriptTableBitfield(pPlayer, szField, uBit)));
  return 1;
}

// ---------------------------------------------------------------------------
// Journal goals, scrapbook and journal control.

// JournalAddGoal(text [, parent id [, summary [, flag [, kind]]]]): the
// goal's id; kind 0 adds nothing, kind 1 (the default) makes a "U:0." goal.
LUA_NATIVE(JournalAddGoal) {
  if (!_lh_checkArgs(L, 1, 5)) return 0;
  const char* szText = Lua_ToStringStrict(L, 1, false);
  const char* szParent = lua_gettop(L) >= 2 ? Lua_ToStringStrict(L, 2, true) : nullptr;
  const char* szSummary = Given(L, 3) ? Lua_ToStringStrict(L, 3, true) : "No Summary";
  const int iFlag = Trunc(OptNumber(L, 4, 0.0f));
  const int iKind = Trunc(OptNumber(L, 5, 1.0f));
  if (iKind == 0) return 0;
  EInGamePage* pJournal = Journal();
  if (!pJournal) return 0;
  EGoalSheet* pGoals = pJournal->GetGoalsSheet();
  if (!pGoals) return 0;
  char szParentCopy[150];
  if (szParent) snprintf(szParentCopy, sizeof(szParentCopy), "%s", szParent);
  const int iFlags = (iFlag == 1 ? kGOAL_FLAG_1 : 0) | (iKind == 1 ? kGOAL_FLAG_2 : 0);
  const char* szId = pGoals->JournalAddGoal(szParent ? szParentCopy : nullptr, szText, szSummary, (GOAL_FLAGS)iFlags);
  if (szId)
    lua_pushstring(L, szId);
  else
    lua_pushnil(L);
  return 1;
}

LUA_NATIVE(JournalCompletedGoal) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szId = Lua_ToStringStrict(L, 1, false);
  EGoalSheet* pGoals = Goals();
  if (!pGoals || !szId) return 0;
  char szCopy[150];
  snprintf(szCopy, sizeof(szCopy), "%s", szId);
  pGoals->JournalGoalCompleted(szCopy);
  return 0;
}

LUA_NATIVE(JournalRemoveAllGoals) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (EGoalSheet* pGoals = Goals()) pGoals->JournalClearAllGoals();
  return 0;
}

// The two scrapbook item natives: (first text, second text, envelope
// prefix). An item without an envelope prefix is refused.
enum EItemKind { kITEM_SCRAPBOOK, kITEM_EMOBAG };
int AddScrapbookItem(lua_State* L, const char* szNative, EItemKind eKind) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  const char* szFirst = Lua_ToStringStrict(L, 1, false);
  const char* szSecond = Lua_ToStringStrict(L, 2, false);
  const char* szPrefix = lua_gettop(L) >= 3 ? Lua_ToStringStrict(L, 3, true) : nullptr;
  EScrapBookSheet* pSheet = Scrapbook();
  if (!pSheet) return 0;
  if (!szPrefix) {
    g_ErrorManager.TraceMessagef("%s: invalid argument %d", szNative, 3);
    return 0;
  }
  if (eKind == kITEM_SCRAPBOOK)
    pSheet->RegisterScrapbookItem(szSecond, szFirst, szPrefix);
  else
    pSheet->RegisterEmoBagItem(szSecond, szFirst, szPrefix);
  return 0;
}

// The envelope of a movie: "CA" for the intro and the "slac" movies, else
// the file name's first two letters in upper case.
void MoviePrefix(const char* szPath, char szPrefix[3]) {
  char szLower[500];
  snprintf(szLower, sizeof(szLower), "%s", szPath);
  for (char* p = szLower; *p; ++p) *p = (char)tolower((unsigned char)*p);
  if (strstr(szLower, "intro") || strstr(szLower, "slac")) {
    strcpy(szPrefix, "CA");
    return;
  }
  const char* szName = strrchr(szLower, '/');
  if (!szName) szName = strrchr(szLower, '\\');
  szName = szName ? szName + 1 : szLower;
  szPrefix[0] = (char)toupper((unsigned char)szName[0]);
  szPrefix[1] = szName[0] ? (char)toupper((unsigned char)szName[1]) : '\0';
  szPrefix[2] = '\0';
}

LUA_NATIVE(JournalAddScrapbookItem) { return AddScrapbookItem(L, "JournalAddScrapbookItem", kITEM_SCRAPBOOK); }

LUA_NATIVE(JournalAddEmoBagItem) { return AddScrapbookItem(L, "JournalAddEmoBagItem", kITEM_EMOBAG); }

LUA_NATIVE(JournalAddMovie) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szPath = Lua_ToStringStrict(L, 1, false);
  EScrapBookSheet* pSheet = Scrapbook();
  if (!pSheet || !szPath) return 0;
  char szPrefix[3];
  MoviePrefix(szPath, szPrefix);
  pSheet->RegisterMovieToScrapbook(szPath, szPrefix);
  return 0;
}

LUA_NATIVE(RegisterScrapbookEnvelope) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  const char* szDescription = Lua_ToStringStrict(L, 2, false);
  const char* szPrefix = Lua_ToStringStrict(L, 3, false);
  if (EScrapBookSheet* pSheet = Scrapbook()) pSheet->RegisterEnvelope(szName, szDescription, szPrefix);
  return 0;
}

// ShowQuickPickMenu([show]): opens the quick menu, or with 0 returns to the
// game.
LUA_NATIVE(ShowQuickPickMenu) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const bool bShow = lua_gettop(L) == 0 || Lua_ToNumberStrict(L, 1, true) != 0.0f;
  EUIMenu* pMenu = Menu();
  if (!pMenu) return 0;
  if (bShow)
    pMenu->ShowQuickMenu(false);
  else
    pMenu->ExitQuickMenu();
  return 0;
}

// ShowJournal(n): opens the journal while a level runs outside a cutscene.
LUA_NATIVE(ShowJournal) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  Num(L, 1);
  if (!AppLevel() || !AppLevel()->LevelLoaded() || AppManagers()->GetScriptVM()->InCutscene()) return 0;
  EInGamePage* pJournal = Journal();
  if (!pJournal) return 0;
  pJournal->SetForceJournal(true);
  Menu()->ToggleInGameMenu();
  return 0;
}

LUA_NATIVE(ExitJournal) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (EUIMenu* pMenu = Menu()) pMenu->ExitInGame();
  return 0;
}

LUA_NATIVE(JournalAddGameMenuItem) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const char* szLabel = Lua_ToStringStrict(L, 1, false);
  const char* szText = Lua_ToStringStrict(L, 2, false);
  if (EGameSheet* pSheet = GameSheet()) pSheet->AddCustomMenu(szLabel, szText);
  return 0;
}

LUA_NATIVE(JournalRemoveGameMenuItem) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (EGameSheet* pSheet = GameSheet()) pSheet->ClearCustomMenu();
  return 0;
}

// ---------------------------------------------------------------------------
// Quick menu, map, collectible fly-in and journal queries.

LUA_NATIVE(AddQuickMenuItem) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const char* szLabel = Lua_ToStringStrict(L, 1, false);
  const char* szCommand = Lua_ToStringStrict(L, 2, false);
  if (EQuickPage* pPage = QuickPage()) pPage->AddMenuItem(szLabel, szCommand);
  return 0;
}

LUA_NATIVE(ClearAllQuickMenuItems) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (EQuickPage* pPage = QuickPage()) pPage->ClearMenuItems();
  return 0;
}

LUA_NATIVE(SetQuickMenuTextColor) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  EQuickPage* pPage = QuickPage();
  if (!pPage) return 0;
  pPage->SetTextColor(EVec4(Num(L, 1) * kINV255, Num(L, 2) * kINV255, Num(L, 3) * kINV255, 1.0f));
  return 0;
}

// SetQuickMenuFont(n): fonts 1 to 4; any other number selects 1.
LUA_NATIVE(SetQuickMenuFont) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  int iFont = TruncArg(L, 1);
  if (iFont > 4 || iFont <= 0) iFont = 1;
  if (EQuickPage* pPage = QuickPage()) pPage->SetFont(iFont);
  return 0;
}

LUA_NATIVE(InitMap) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  if (EUIMenu* pMenu = Menu()) pMenu->InitMap(szName);
  return 0;
}

LUA_NATIVE(ShowMap) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (EUIMenu* pMenu = Menu()) pMenu->ShowMap();
  return 0;
}

// AddMapLabel(object [, red, green, blue, alpha [, size]]): the map shows
// no labels; the object is still checked.
LUA_NATIVE(AddMapLabel) {
  if (!_lh_checkArgs(L, 1, 6)) return 0;
  const void* pTable = lua_topointer(L, 1);
  if (!pTable) {
    g_ErrorManager.TraceMessagef("Error: not lua object");
    return 0;
  }
  EScriptObject* pObject = APIFastFindScript(L, pTable);
  if (!pObject) {
    g_ErrorManager.TraceMessagef("Error: not script object");
    return 0;
  }
  const EVec4 vColour(OptNumber(L, 2, 231.0f) * kINV255, OptNumber(L, 3, 203.0f) * kINV255,
                      OptNumber(L, 4, 0.0f) * kINV255, OptNumber(L, 5, 255.0f) * kINV255);
  const float fSize = OptNumber(L, 6, 30.0f);
  const char* szLabel = nullptr;
  pObject->GetTableValue("label", szLabel);
  EEntity* pEntity = pObject->GetEntity();
  const EVec3 vPosition = pEntity ? pEntity->GetPosition() / 100.0f : EVec3(0.0f, 0.0f, 0.0f);
  if (EUIMenu* pMenu = Menu()) pMenu->AddMapLabel(vPosition, szLabel, vColour, fSize);
  return 0;
}

// CollectibleToJournalDisplay(picture, text, start x, y, end x, y): the
// picture flies into the journal for 4.3 s with the text.
LUA_NATIVE(CollectibleToJournalDisplay) {
  if (!_lh_checkArgs(L, 6, 6)) return 0;
  const unsigned hPicture = PictureHandle(L, 1);
  const char* szText = Lua_ToStringStrict(L, 2, false);
  const EVec2 vStart(Num(L, 3), Num(L, 4)), vEnd(Num(L, 5), Num(L, 6));
  EUserInterfaceManager* pHUD = HUD();
  if (!pHUD) return 0;
  pHUD->AddCollectibleToJournalDisplay(szText, hPicture, vStart, vEnd, 4300.0f);
  if (ERankupCheering* pBanner = Cheering(1)) pBanner->SetCollectibleAlpha(500.0f, true, 0.0f);
  return 0;
}

LUA_NATIVE(ShowScavengerHuntSheet) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bShow = Num(L, 1) != 0.0f;
  if (!AppDebugHooks() || AppDebugHooks()->MakingPackfiles) return 0;
  if (EInGamePage* pJournal = Journal()) pJournal->ShowScavengerHuntPage(bShow);
  return 0;
}

LUA_NATIVE(GetCollectedFigmentCount) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  EInGamePage* pJournal = Journal();
  lua_pushint(L, pJournal ? pJournal->GetCollectedFigmentCount() : 0);
  return 1;
}

LUA_NATIVE(IsExitFromJournal) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  EInGamePage* pJournal = Journal();
  PushFlag(L, pJournal && pJournal->IsExitFromJournal());
  return 1;
}

// ---------------------------------------------------------------------------
// Bunkhouse, keypad, official level menu and tutorial boxes.

// BunkhouseUIAnimComplete([value]): without a value, or with 1, the screen
// takes input once its camera move is done; any other value stops it.
LUA_NATIVE(BunkhouseUIAnimComplete) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const bool bDone = lua_gettop(L) == 0 || Trunc(Lua_ToNumberStrict(L, 1, true)) == 1;
  EProfileControlHandler* pBunkhouse = Bunkhouse();
  if (!pBunkhouse) return 0;
  if (!bDone)
    pBunkhouse->SetReadyForInput(false);
  else if (pBunkhouse->IsCamWaypointDone())
    pBunkhouse->SetReadyForInput(true);
  return 0;
}

LUA_NATIVE(BunkhouseUIShowKeyboardUI) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const bool bShow = Trunc(PresentNumber(L, 1, 1.0f)) == 1;
  if (EProfileControlHandler* pBunkhouse = Bunkhouse()) pBunkhouse->SetKeyboardShown(bShow);
  return 0;
}

LUA_NATIVE(BunkhouseUIPauseControls) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const bool bPause = Trunc(PresentNumber(L, 1, 1.0f)) == 1;
  if (EProfileControlHandler* pBunkhouse = Bunkhouse()) pBunkhouse->SetControlsPaused(bPause);
  return 0;
}

// BunkhouseUIGetBunkDisplayName(bunk): the name of profile 1, 2 or 3.
LUA_NATIVE(BunkhouseUIGetBunkDisplayName) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iBunk = TruncArg(L, 1);
  EProfileControlHandler* pBunkhouse = Bunkhouse();
  if (!pBunkhouse) return 0;
  lua_pushstring(L, pBunkhouse->GetProfileDisplayNameIndex(iBunk - 1));
  return 1;
}

// InitKeypad(code [, object [, debounce]]): the keypad opens; the object
// hears "KeypadEntry" when it closes.
LUA_NATIVE(InitKeypad) {
  if (!_lh_checkArgs(L, 1, 3)) return 0;
  const char* szCode = Lua_ToStringStrict(L, 1, false);
  EScriptObject* pObject = lua_gettop(L) >= 2 ? Lua_LSOToScriptObject(L, LuaArg(2), false, false) : nullptr;
  const bool bDebounce = OptNumber(L, 3, 1.0f) != 0.0f;
  if (EUserInterfaceManager* pHUD = HUD()) pHUD->ActivateGameKeypad(szCode, bDebounce, pObject);
  return 0;
}

LUA_NATIVE(ExitKeypad) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (EUserInterfaceManager* pHUD = HUD()) pHUD->DeactivateGameKeypad();
  return 0;
}

// KeypadAddNumber(n): presses key n - 1 (0 the digit 0, 10 delete, 12
// enter); numbers that name no key are ignored.
LUA_NATIVE(KeypadAddNumber) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int n = TruncArg(L, 1);
  if (n < 0 || n > 12) return 0;
  if (EUserInterfaceManager* pHUD = HUD()) pHUD->ScriptAddNumber(n);
  return 0;
}

LUA_NATIVE(AddPolishedMenuTitle) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szTitle = Lua_ToStringStrict(L, 1, false);
  EOfficialLevelsPage* pPage = OfficialLevels();
  if (!pPage) return 0;
  lua_pushint(L, pPage->AddLevelSeparator(szTitle));
  return 1;
}

LUA_NATIVE(AddLevelsToPolishedMenu) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const int iSeparator = TruncArg(L, 1);
  const char* szLevel = Lua_ToStringStrict(L, 2, false);
  const char* szLabel = Lua_ToStringStrict(L, 3, false);
  EOfficialLevelsPage* pPage = OfficialLevels();
  if (pPage && iSeparator >= 0 && iSeparator < pPage->GetNumGroups())
    pPage->AddLevelsToSeparator(iSeparator, szLevel, szLabel);
  return 0;
}

// AddTutorialBox(text [, picture [, first choice [, second choice [,
// object]]]]): the box's id, or -1; nothing while input is recorded or
// played back.
LUA_NATIVE(AddTutorialBox) {
  if (!_lh_checkArgs(L, 1, 5)) return 0;
  if (!AppManagers()) return 0;
  if (ERecordPlayback* pRecorder = AppManagers()->GetRecordPlayback()) {
    if (pRecorder->IsPlayBack() || pRecorder->IsRecording()) return 0;
  }
  const char* szText = Lua_ToStringStrict(L, 1, true);
  if (!szText) {
    g_ErrorManager.TraceMessagef("WARN: AddTutorialBox text is nil");
    lua_pushid(L, ETutorialBoxManager::kINVALID_ID);
    return 1;
  }
  const unsigned hPicture = Given(L, 2) ? PictureHandle(L, 2) : 0;
  const char* szFirst = lua_gettop(L) >= 3 ? Lua_ToStringStrict(L, 3, true) : nullptr;
  const char* szSecond = lua_gettop(L) >= 4 ? Lua_ToStringStrict(L, 4, true) : nullptr;
  EScriptObject* pObject = lua_gettop(L) >= 5 ? Lua_LSOToScriptObject(L, LuaArg(5), false, false) : nullptr;
  ETutorialBoxManager* pBoxes = AppManagers()->m_pTutorialBoxManager;
  lua_pushid(L, pBoxes ? pBoxes->AddTutuorialBox(szText, hPicture, szFirst, szSecond, pObject)
                       : (uint32_t)ETutorialBoxManager::kINVALID_ID);
  return 1;
}

// ---------------------------------------------------------------------------
// Rank-up counter, input modes, mood and camera settings.

LUA_NATIVE(HUDRankup) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const EVec2 vAt(Num(L, 1), Num(L, 2));
  const int iRank = TruncArg(L, 3);
  EUserInterfaceManager* pHUD = HUD();
  if (ERankCounter* pCounter = pHUD ? pHUD->GetRankCounter() : nullptr) pCounter->InitRankupAnim(vAt, iRank);
  return 0;
}

LUA_NATIVE(ActivateBunkControlHandler) {
  SwitchMode(kCONTROL_PROFILE, false);
  return 0;
}

LUA_NATIVE(DeactivateBunkControlHandler) {
  if (EProfileControlHandler* pBunkhouse = Bunkhouse()) pBunkhouse->Deactivate();
  SwitchMode(kCONTROL_PLAYER, false);
  return 0;
}

LUA_NATIVE(ActivateMainMenuControlHandler) {
  SwitchMode(kCONTROL_MENU, false);
  return 0;
}

LUA_NATIVE(DeactivateMainMenuControlHandler) {
  if (EMenuControlHandler* pScene = MainMenuScene()) pScene->Deactivate();
  SwitchMode(kCONTROL_PLAYER, false);
  return 0;
}

LUA_NATIVE(ActivateFigmentControlHandler) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  SwitchMode(kCONTROL_FIGMENT, true);
  return 0;
}

// ActivateSlideshowControlHandler(first slide, count, title).
LUA_NATIVE(ActivateSlideshowControlHandler) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const char* szFirst = Lua_ToStringStrict(L, 1, false);
  const int iCount = TruncArg(L, 2);
  const char* szTitle = Lua_ToStringStrict(L, 3, false);
  SwitchMode(kCONTROL_SLIDESHOW, true);
  if (ESlideshowControlHandler* pShow = AppControls() ? AppControls()->m_pSlideshowControlHandler : nullptr)
    pShow->InitSlides(szFirst, iCount, szTitle);
  return 0;
}

LUA_NATIVE(DeactivateSlideshowControlHandler) {
  SwitchMode(kCONTROL_NONE, true);
  return 0;
}

// The player's mood is not kept: the setters read their arguments only.
LUA_NATIVE(InitPlayerMood) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  Num(L, 1);
  PresentNumber(L, 2, 0.0f);
  return 0;
}

LUA_NATIVE(GetPlayerMaxMood) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  lua_pushint(L, 0);
  return 1;
}

LUA_NATIVE(SetPlayerMaxMood) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  Num(L, 1);
  return 0;
}

LUA_NATIVE(AdjustPlayerMood) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  Num(L, 1);
  return 0;
}

LUA_NATIVE(GetPlayerMood) {
  lua_pushint(L, 0);
  return 1;
}

// The camera-inversion natives: ([value]) into the current profile's
// setting, which the game takes over at once; no value switches it off.
int SetInversion(lua_State* L, const char* szSetting) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const bool bOn = lua_gettop(L) >= 1 && Lua_ToNumberStrict(L, 1, true) != 0.0f;
  if (EGameProfile* pProfile = Profile()) {
    pProfile->SetSetting(szSetting, bOn);
    pProfile->UpdateOptionsToGame();
  }
  return 0;
}

LUA_NATIVE(SetCamInvertPitch) { return SetInversion(L, "InvertCamHoriz"); }

LUA_NATIVE(SetCamInvertYaw) { return SetInversion(L, "InvertCamVert"); }

LUA_NATIVE(SetCamFirstPersonInvertPitch) { return SetInversion(L, "InvertFPCam"); }

// ---------------------------------------------------------------------------
// Rank-up banners, main-menu scene, HUD counters and queries.

LUA_NATIVE(RankupCheerNoPower) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const EVec2 vAt(Num(L, 1), Num(L, 2));
  const char* szText = Lua_ToStringStrict(L, 3, false);
  if (ERankupCheering* pBanner = Cheering(0)) pBanner->InitCheeringNoPower(vAt, szText);
  return 0;
}

LUA_NATIVE(IsRankupCheerDone) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  ERankupCheering* pBanner = Cheering(0);
  PushFlag(L, !pBanner || pBanner->IsDone());
  return 1;
}

// RankupCheerNewPower(x, y, text, picture): a picture that cannot be found
// or loaded is not drawn.
LUA_NATIVE(RankupCheerNewPower) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  const EVec2 vAt(Num(L, 1), Num(L, 2));
  const char* szText = Lua_ToStringStrict(L, 3, false);
  const unsigned hPicture = PictureHandle(L, 4);
  if (ERankupCheering* pBanner = Cheering(1)) pBanner->InitCheeringNewPower(vAt, szText, hPicture);
  return 0;
}

LUA_NATIVE(RemoveRankupCheer) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (ERankupCheering* pBanner = Cheering(1)) pBanner->RemoveCheering();
  return 0;
}

LUA_NATIVE(DrawMainMenuText) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iItem = TruncArg(L, 1) - 1;
  EMenuControlHandler* pScene = MainMenuScene();
  if (pScene && iItem >= 0 && iItem <= 3) pScene->InitMenuItem(iItem);
  return 0;
}

LUA_NATIVE(HideMainMenuText) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iItem = TruncArg(L, 1) - 1;
  EMenuControlHandler* pScene = MainMenuScene();
  if (pScene && iItem >= 0 && iItem <= 3) pScene->CloseMenuItem(iItem);
  return 0;
}

// ShowHUDCollectible(counter, show): 1 the rank counter, 2 the arrowheads.
LUA_NATIVE(ShowHUDCollectible) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const int iCounter = TruncArg(L, 1);
  const bool bShow = Num(L, 2) != 0.0f;
  EUserInterfaceManager* pHUD = HUD();
  if (!pHUD) return 0;
  EUserItems* pCounter = iCounter == 1 ? pHUD->GetRankCounter() : iCounter == 2 ? pHUD->GetArrowHead() : nullptr;
  if (pCounter) pCounter->ScriptShowCollectable(bShow);
  return 0;
}

LUA_NATIVE(IsSubtitlesEnabled) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  PushFlag(L, AppDebugHooks() && AppDebugHooks()->Subtitles);
  return 1;
}

LUA_NATIVE(MainMenuProcessSelection) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iItem = TruncArg(L, 1) - 1;
  EMenuControlHandler* pScene = MainMenuScene();
  if (pScene && iItem >= 0 && iItem <= 3) pScene->ProcessMenuSelection(iItem);
  return 0;
}

LUA_NATIVE(PauseMenuControlHandler) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bPause = Num(L, 1) != 0.0f;
  if (EMenuControlHandler* pScene = MainMenuScene()) pScene->m_bPaused = bPause;
  return 0;
}

LUA_NATIVE(ShowMainMenuText) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bShow = Num(L, 1) != 0.0f;
  if (EMenuControlHandler* pScene = MainMenuScene()) pScene->EnableMenuText(bShow);
  return 0;
}

// ClearZolTable(): empties the scripts' saved state and stops both banners.
LUA_NATIVE(ClearZolTable) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (ELoadSaveGame* pSaves = Saves()) pSaves->ClearSavedTable();
  for (int i = 0; i < 2; ++i) {
    if (ERankupCheering* pBanner = Cheering(i)) pBanner->RemoveCheering();
  }
  return 0;
}

LUA_NATIVE(IsMainMenuStartPressed) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  EUIMenu* pMenu = Menu();
  EMainPage* pMain = pMenu ? pMenu->GetMainMenu() : nullptr;
  PushFlag(L, pMain && pMain->IsStarted());
  return 1;
}

// ---------------------------------------------------------------------------
// Goal pop-ups and saved-game queries.

// AddCompletedGoalDisplay(text [, goal id]): the pop-up shows only while
// goal pop-ups are on; the journal's goal is marked completed either way.
LUA_NATIVE(AddCompletedGoalDisplay) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const char* szText = Lua_ToStringStrict(L, 1, false);
  const char* szId = lua_gettop(L) >= 2 ? Lua_ToStringStrict(L, 2, true) : nullptr;
  if (GoalPopups()) {
    if (EUserInterfaceManager* pHUD = HUD()) pHUD->AddCompletedGoalDisplay(szText);
  }
  EGoalSheet* pGoals = Goals();
  if (szId && pGoals) {
    char szCopy[150];
    snprintf(szCopy, sizeof(szCopy), "%s", szId);
    pGoals->JournalGoalCompleted(szCopy);
  }
  return 0;
}

LUA_NATIVE(AddNewGoalDisplay) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szText = Lua_ToStringStrict(L, 1, false);
  EUserInterfaceManager* pHUD = HUD();
  if (pHUD && GoalPopups()) pHUD->AddGoalDisplay(szText);
  return 0;
}

LUA_NATIVE(IsNewGoalDisplayDone) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  EUserInterfaceManager* pHUD = HUD();
  PushFlag(L, !GoalPopups() || !pHUD || pHUD->IsNewGoalDisplayDone());
  return 1;
}

LUA_NATIVE(IsCompletedGoalDisplayDone) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  EUserInterfaceManager* pHUD = HUD();
  PushFlag(L, !GoalPopups() || !pHUD || pHUD->IsCompletedGoalDisplayDone());
  return 1;
}

LUA_NATIVE(DoesContinueExist) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  ELoadSaveGame* pSaves = Saves();
  PushFlag(L, pSaves && pSaves->ContinueExists());
  return 1;
}

LUA_NATIVE(DoesAnyGameProfileExist) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  ELoadSaveGame* pSaves = Saves();
  PushFlag(L, pSaves && pSaves->ProfileExists());
  return 1;
}

// ---------------------------------------------------------------------------
// Credits and text.

// Arguments 4 to 11 of the two credits-text natives.
struct SCreditsLayout {
  EVec2 vHeadingScale, vBodyScale;
  float fHeadingSpacing, fBodySpacing, fWrapWidth;
  int iStyle;
};
SCreditsLayout ReadCreditsLayout(lua_State* L) {
  SCreditsLayout a;
  a.vHeadingScale = EVec2(OptNumber(L, 4, 1.0f), OptNumber(L, 5, 1.0f));
  a.vBodyScale = EVec2(OptNumber(L, 6, 1.0f), OptNumber(L, 7, 1.0f));
  a.fHeadingSpacing = OptNumber(L, 8, 40.0f);
  a.fBodySpacing = OptNumber(L, 9, 40.0f);
  a.fWrapWidth = OptNumber(L, 10, 500.0f);
  a.iStyle = Trunc(OptNumber(L, 11, -1.0f));
  return a;
}

// AddCreditsTextToMesh(heading, body [, mesh [, heading scale x, y [, body
// scale x, y [, heading spacing [, body spacing [, width [, style]]]]]]]):
// the record's line count; nothing without a mesh entity.
LUA_NATIVE(AddCreditsTextToMesh) {
  if (!_lh_checkArgs(L, 2, 11)) return 0;
  const char* szHeading = Lua_ToStringStrict(L, 1, false);
  const char* szBody = Lua_ToStringStrict(L, 2, false);
  EMeshEntity* pMesh = Given(L, 3) ? Lua_LSOToMeshEntity(L, LuaArg(3), true) : nullptr;
  const SCreditsLayout a = ReadCreditsLayout(L);
  EMenuControlHandler* pScene = MainMenuScene();
  if (!pMesh || !pScene) return 0;
  lua_pushint(L, pScene->AddCreditTextToPoly(szHeading, szBody, a.vBodyScale, a.vHeadingScale, a.fBodySpacing,
                                             a.fHeadingSpacing, pMesh, a.fWrapWidth, a.iStyle));
  return 1;
}

// SetCreditsText(heading, body, record [, as AddCreditsTextToMesh]): the
// record's new line count, or 0.
LUA_NATIVE(SetCreditsText) {
  if (!_lh_checkArgs(L, 3, 11)) return 0;
  const char* szHeading = Lua_ToStringStrict(L, 1, true);
  const char* szBody = Lua_ToStringStrict(L, 2, true);
  const int iRecord = TruncArg(L, 3);
  const SCreditsLayout a = ReadCreditsLayout(L);
  EMenuControlHandler* pScene = MainMenuScene();
  lua_pushint(L, pScene ? pScene->SetTextOnPoly(szHeading, szBody, iRecord, a.vHeadingScale, a.fHeadingSpacing,
                                                a.vBodyScale, a.fBodySpacing, a.fWrapWidth, a.iStyle)
                        : 0);
  return 1;
}

LUA_NATIVE(PurgeCreditsText) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (EMenuControlHandler* pScene = MainMenuScene()) pScene->PurgeCreditsText();
  return 0;
}

// GetStringDims(font, text [, scale x [, scale y [, spacing [, width]]]]):
// the wrapped text's width and height: the first line's ascent, a spacing
// for every further line and the last line's descent, times the y scale.
LUA_NATIVE(GetStringDims) {
  if (!_lh_checkArgs(L, 2, 6)) return 0;
  const int iFont = TruncArg(L, 1);
  const char* szText = Lua_ToStringStrict(L, 2, false);
  const float fScaleX = OptNumber(L, 3, 1.0f), fScaleY = OptNumber(L, 4, 1.0f);
  const float fSpacing = OptNumber(L, 5, 40.0f), fWidth = OptNumber(L, 6, 500.0f);
  EFont* pFont = AppText() && iFont > 0 ? AppText()->GetFont((unsigned)iFont) : nullptr;
  if (!pFont) return 0;
  EArray<EString> lines;
  const float fTextWidth = pFont->WordWrap(szText ? szText : "", fWidth, lines, fScaleX);
  float fHeight = 0.0f;
  int iDescent = 0;
  for (int i = 0; i < lines.Num(); ++i) {
    char szLine[255];
    snprintf(szLine, sizeof(szLine), "%s", *lines[i] ? *lines[i] : "");
    int iAscent = 0;
    iDescent = 0;
    pFont->GetStringHeight(szLine, iAscent, iDescent);
    fHeight += (i == 0 ? (float)iAscent : fSpacing) * fScaleY;
  }
  if (lines.Num() > 0) fHeight += (float)iDescent * fScaleY;
  lua_pushnumber(L, fTextWidth);
  lua_pushnumber(L, fHeight);
  return 2;
}

LUA_NATIVE(AddEndingCredits) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const char* szHeading = Lua_ToStringStrict(L, 1, true);
  const char* szNames = Lua_ToStringStrict(L, 2, true);
  if (EIngameCreditsInterface* pCredits = Credits()) pCredits->AddCredits(szHeading, szNames);
  return 0;
}

LUA_NATIVE(InitEndingCredits) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (EIngameCreditsInterface* pCredits = Credits()) pCredits->Init(true);
  return 0;
}

LUA_NATIVE(IsEndCreditsDone) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  EIngameCreditsInterface* pCredits = Credits();
  PushFlag(L, !pCredits || pCredits->IsDone());
  return 1;
}

LUA_NATIVE(IsPCBuild) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  lua_pushint(L, 1);
  return 1;
}

LUA_NATIVE(StopEndingCredits) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (EIngameCreditsInterface* pCredits = Credits()) pCredits->EndCredits();
  return 0;
}

LUA_NATIVE(ShowDemoEndScreen) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bShow = Num(L, 1) != 0.0f;
  if (EUserInterfaceManager* pHUD = HUD()) pHUD->EnableEndDemoTexture(bShow, false);
  return 0;
}

// AddFontTexturedMesh(entity, text [, red, green, blue [, scale x, scale y
// [, width [, centre y]]]]): the text, drawn into a texture the entity's mesh
// wears; colour 0 to 255 each.
LUA_NATIVE(AddFontTexturedMesh) {
  if (!_lh_checkArgs(L, 2, 9)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const char* szText = Lua_ToStringStrict(L, 2, false);
  const float aDefaults[7] = {255, 255, 255, 0.95f, 0.95f, 600, 240};
  float a[7];
  for (int i = 0; i < 7; ++i) a[i] = lua_gettop(L) > i + 2 ? Lua_ToNumberStrict(L, i + 3, true) : aDefaults[i];
  if (AppText())
    AppText()->AddProceduralTextOnMeshEntity(pEntity, szText, EVec4(a[0] / 255.0f, a[1] / 255.0f, a[2] / 255.0f, 1.0f),
                                            EVec2(a[3], a[4]), a[5], a[6]);
  return 0;
}

LUA_NATIVE(RemoveAllFontTexturedMeshes) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (AppText()) AppText()->UnloadTextMeshTextures();
  return 0;
}

// ---------------------------------------------------------------------------
// Game information.

LUA_NATIVE(GetCurrentProfileName) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  EGameProfile* pProfile = Profile();
  const char* szName = pProfile ? pProfile->GetProfileDisplayName() : nullptr;
  lua_pushstring(L, szName ? szName : "");
  return 1;
}

LUA_NATIVE(GetGameTimePlayedSecs) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  lua_pushnumber(L, AppLevel() ? AppLevel()->GetPlayedTimeSecs() : 0.0f);
  return 1;
}

// GetLanguage(): 2 French, 3 German, 1 any other language.
LUA_NATIVE(GetLanguage) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  const int iLanguage = AppLevel() ? (int)AppLevel()->GetLanguage() : 0;
  lua_pushint(L, iLanguage == 1 ? 2 : iLanguage == 2 ? 3 : 1);
  return 1;
}

}  // namespace uigame
