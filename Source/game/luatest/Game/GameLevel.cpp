// Levels: requests, loading and unloading, the level pack, sky boxes and
// the reboot of the script interpreter between levels.
#include <SDL/SDL.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "DebugServer/DebugManager.h"
#include "Entity/PlayerEntity.h"
#include "Game/CameraPath.h"
#include "Game/GameApp.h"
#include "Game/TKControlHandler.h"
#include "Game/GameLevelNames.h"
#include "Game/GameplayLogger.h"
#include "Game/LoadingScreen.h"
#include "Game/SaveLoadGame.h"
#include "Game/DialogChoiceControlHandler.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/HealthBar.h"
#include "Game/UILevelPages.h"
#include "Game/UI/RankupCheering.h"
#include "Game/UIIngameMenu/IngameCreditsInterface.h"
#include "Game/UIMenu.h"
#include "Path/PathManager.h"
#include "Path/SplineController.h"
#include "PathAI/PathAIManager.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptPsiFuncs.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "TWMath/Matrix.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/String.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/BucketAlloc.h"
#include "VERirezo/Decal.h"
#include "VERirezo/Water.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Domain.h"
#include "VERirezo/EBlendAnimManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/FreezeManager.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/Text3D.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/Trigger.h"

// Takes the game from one level to the next. RequestNewLevel records a path and raises a flag;
// loadLevel later serves that request: it unloads the running level, rebuilds the script
// interpreter, reads the scene from a level pack or through its own path, then starts the level
// script. m_szRequestedLevel, m_bNewLevelRequested, m_bLevelLoaded and m_iLevelLoadedState carry
// the progress between these steps. The levelnames functions turn a path into the names, script
// paths and script classes used on the way, and the remaining methods look after pack files, sky
// boxes, figments and level sound.
bool gbLevelJustLoaded = false;

namespace {
void LevelFadeSleep(unsigned ms) { SDL_Delay(ms); }
}  // namespace

// fadeOutLevelSound waits through this pointer and calls it without a null test, so whatever
// replaces the default must be a callable function.
void (*GameApp::sm_pfnLevelFadeSleep)(unsigned ms) = LevelFadeSleep;

namespace {
// A message without arguments, delivered at once.
void LevelSendImmediate(EScriptVM& vm, const char* szName, EScriptObject* pReceiver, ...) {
  // QueueScriptMessagev takes a va_list, so the variadic tail of this function is there to give it
  // one that was properly started.
  va_list args;
  va_start(args, pReceiver);
  vm.QueueScriptMessagev(szName, pReceiver, nullptr, kMESSAGE_Immediate, "", args);
  va_end(args);
}
}  // namespace

namespace levelnames {

// Reduces a path to the upper-case level name: the last path component up to its first dot.
// "Levels/ca_cabins.plb" gives "CA_CABINS". A null path gives an empty name, and a name too long
// for the buffer is cut to size - 1 characters.
void FullLevelName(const char* szPath, char* szOut, size_t size) {
  if (!size) return;
  szOut[0] = '\0';
  if (!szPath) return;
  // The text after the last folder separator; a separator in front alone
  // leaves the whole text.
  const char* pBase = szPath;
  // A separator at the very end moves pBase onto the terminator, so "levels/" yields an empty
  // name, which LevelPathAccepted reports as naming no level.
  for (const char* p = szPath; *p; ++p)
    if ((*p == '\\' || *p == '/') && p != szPath) pBase = p + 1;
  size_t n = 0;
  // The n + 1 < size test keeps one byte free for the terminator. Since the copy stops at the
  // first dot and not the last, "a.b.plb" becomes "A".
  while (pBase[n] && pBase[n] != '.' && n + 1 < size) {
    const char c = pBase[n];
    szOut[n] = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
    ++n;
  }
  szOut[n] = '\0';
}

// Copies at most the first four characters, so szCode needs five bytes: "CA_CABINS" gives "CA_C".
// A shorter name is taken whole, and a null name gives an empty code.
void LevelCode(const char* szFullName, char szCode[5]) {
  size_t n = 0;
  for (; szFullName && n < 4 && szFullName[n]; ++n) szCode[n] = szFullName[n];
  szCode[n] = '\0';
}

// The first two characters double as the script folder: "CA_CABINS" gives
// "scripts/CA/CA_CABINS.lua".
void LevelScriptPath(const char* szFullName, char* szOut, size_t size) {
  snprintf(szOut, size, "scripts/%.2s/%s.lua", szFullName, szFullName);
}

// Only the two-letter prefix is lowered; the name after the dot keeps its case, so "CA_CABINS"
// gives "ca.CA_CABINS".
void LevelScriptClass(const char* szFullName, char* szOut, size_t size) {
  char lower[3] = {0, 0, 0};
  for (int i = 0; i < 2 && szFullName[i]; ++i) lower[i] = (char)tolower((unsigned char)szFullName[i]);
  snprintf(szOut, size, "%s.%s", lower, szFullName);
}

// Returns null for a usable name and otherwise the reason as text for the log. The lower bound
// matters because script paths, script classes and the text bank group are built from the first
// two characters; the upper bound matches the 51-byte lower-case buffer in loadLevel. Dots and
// separators are refused, so a name stays a single path component.
const char* LevelNameFault(const char* szFullName) {
  const size_t length = szFullName ? strlen(szFullName) : 0;
  if (length < 2) return "a level name has at least 2 characters";
  if (length > kMAX_LEVEL_NAME) return "a level name has at most 50 characters";
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = (unsigned char)szFullName[i];
    const bool bLetterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!bLetterOrDigit && c != '_' && c != '-') return "a level name has only letters, digits, '_' and '-'";
  }
  return nullptr;
}

// Expects the code made by LevelCode, not the full name: the comparison ignores case but covers
// the whole string, so a longer name that merely starts with one of these codes would still be
// allowed.
bool AutosaveAllowedForCode(const char* szCode) {
  static const char* const kNoAutosave[] = {"MCBB", "CABU", "STMU"};
  for (const char* szNo : kNoAutosave)
    if (!strcasecmp(szCode, szNo)) return false;
  return true;
}

}  // namespace levelnames

namespace {
// Whether a request path names a level the loader can take; when not, says
// which level and why, and that the running game stays as it is.
// The request buffer holds paths shorter than kMAX_REQUEST_PATH.
enum : size_t { kMAX_REQUEST_PATH = 300 };
// szPath must not be null. Both RequestNewLevel and loadLevel ask here, so a path is held to the
// same rules when it is recorded and when it is served.
bool LevelPathAccepted(const char* szPath) {
  const size_t length = strlen(szPath);
  char szFull[kMAX_REQUEST_PATH];
  levelnames::FullLevelName(szPath, szFull, sizeof(szFull));
  const char* szFault = nullptr;
  // A path of 299 characters passes, since with its terminator it fills exactly 300 bytes. The
  // length is tested first because szFull may have been cut for a longer path and could then look
  // valid.
  if (length >= kMAX_REQUEST_PATH)
    szFault = "its path is longer than 299 characters";
  else if (!szFull[0])
    szFault = "the path names no level";
  else
    szFault = levelnames::LevelNameFault(szFull);
  if (!szFault) return true;
  g_ErrorManager.TraceMessagef(TT_Warning, "Level '%.60s%s' (path '%.80s%s') not loaded: %s; the game goes on as it was",
                               szFull, strlen(szFull) > 60 ? "..." : "", szPath, length > 80 ? "..." : "", szFault);
  return false;
}
}  // namespace

// Loads nothing itself: it leaves the path and the flags for loadLevel. A null path skips the
// check and keeps the path recorded before, so the request then asks for that level again;
// loadLevel checks the recorded path once more.
void GameApp::RequestNewLevel(const char* szPath, bool) {
  if (szPath) {
    // A path that names no level the loader can take would end the running
    // level (or the title) for nothing, or stop the game: refuse it here,
    // while nothing has changed.
    static_assert(sizeof(m_szRequestedLevel) > kMAX_REQUEST_PATH, "the request buffer holds every accepted path");
    if (!LevelPathAccepted(szPath)) return;
    memcpy(m_szRequestedLevel, szPath, strlen(szPath) + 1);
  }
  m_bNewLevelRequested = true;
  m_bCopyFrameBuffer = true;
}

namespace levelpacks {
// The level pack file of a level, or of the data every level shares.
void PackPath(const char* szName, bool bCommon, char* szPath, size_t uSize) {
  // bCommon wins over szName. The path must end in the three letters "ppf", because LoadPackFile
  // overwrites exactly the last three characters to find the animation pack.
  snprintf(szPath, uSize, "PCLevelPackFiles/%s.ppf", bCommon ? "common" : (szName ? szName : ""));
}
}  // namespace levelpacks

// Answers whether a level has something to load, without changing any state. The name has to pass
// the same rules as in a request; a level pack is enough, and otherwise the scene file at szPath
// must exist.
bool GameApp::LevelSceneExists(const char* szPath) {
  if (!szPath || !gFile) return false;
  char szFull[sizeof(m_szFullCurrentLevelName)];
  levelnames::FullLevelName(szPath, szFull, sizeof(szFull));
  if (levelnames::LevelNameFault(szFull)) return false;
  // The same condition as in LoadPackFile: a pack counts only when the loader would read it.
  if (!m_DebugHooks.MakingPackfiles && m_Prefs.m_bDvdEnvironment) {
    char szPack[4096];
    levelpacks::PackPath(szFull, false, szPack, sizeof(szPack));
    if (gFile->Exists(szPack, kFILELOC_ReadPaths)) return true;
  }
  return gFile->Exists(szPath, kFILELOC_ReadPaths);
}

// ---------------------------------------------------------------------------
// Memory reports around loading

void GameApp::ShowDebugMemory() {}
void GameApp::ShowMemoryDumpInfo() {}

// PrintMemDump takes precedence over SparseDebug. With the dump off and SparseDebug on, nothing is
// written.
void GameApp::levelMemoryReport(const char* szWhen, const char* szRule) {
  if (m_DebugHooks.PrintMemDump) {
    g_ErrorManager.TraceMessagef("Memdump %s", szWhen);
    ShowMemoryDumpInfo();
    g_ErrorManager.TraceMessagef("Memdump end");
  } else if (!m_DebugHooks.SparseDebug) {
    g_ErrorManager.TraceMessagef("%s", szRule);
    g_ErrorManager.TraceMessagef("Memory %s", szWhen);
    ShowDebugMemory();
    g_ErrorManager.TraceMessagef("%s", szRule);
  }
}

// Slot 0 is taken before the level's assets are read, slot 1 once the level script and sounds are
// in, slot 2 after the begin messages. Each holds a running total and not the growth since the
// slot before; any other index is ignored.
void GameApp::sampleLoadStatistics(int iPair) {
  if (!m_pRenderer || iPair < 0 || iPair > 2) return;
  m_afLoadVertexBytes[iPair] =
      (float)m_pRenderer->StatsGetAllocatedVertexMemory() + (float)m_pRenderer->StatsGetAllocatedIndexMemory();
  m_afLoadTextureBytes[iPair] = (float)m_pRenderer->StatsGetTotalTextureMemory();
}

// ---------------------------------------------------------------------------
// Loading

void GameApp::loadLevel() {
  // The whole load runs in this one call. There are two early ways out: a refused path returns
  // with the running level untouched, while a missing scene returns after the old level is gone,
  // leaving the menus and no level loaded.
  static const char kRule25[] = "=========================";
  static const char kRule22[] = "======================";
  // A request without a path of its own (none recorded yet) is refused
  // before anything running is taken down.
  if (!LevelPathAccepted(m_szRequestedLevel)) {
    m_bNewLevelRequested = false;
    return;
  }
  const bool bWasLoaded = m_bLevelLoaded;
  // The rebuilt interpreter runs the boot script's start-up hook again, and
  // a level that hook asks for must not take the place of this request.
  char szServing[sizeof(m_szRequestedLevel)];
  memcpy(szServing, m_szRequestedLevel, sizeof(szServing));
  if (bWasLoaded) {
    // unloadLevel holds the thread for about half a second in its sound fade alone, so the loading
    // text has to be up before it starts.
    ELoadingScreen::DisplayLoadingTextOneshot();
    // Must come before the reboot: unloading sends end messages to the level's scripts and removes
    // the level script, which needs the old interpreter alive.
    unloadLevel();
    RebootLuaAndEntities();
  } else if (m_bLevelRanSinceReboot) {
    // The level before was unloaded on the way back to the start menu: its
    // interpreter still holds what that level's scripts made.
    RebootLuaAndEntities();
  }
  memcpy(m_szRequestedLevel, szServing, sizeof(szServing));

  // A loaded saved game brings its tables and is never autosaved over.
  bool bAutosave = true;
  // Comes after the reboot so that the saved tables land in the interpreter the new level will
  // use.
  if (m_pSaveLoadInterface && m_pSaveLoadInterface->IsLoadPending()) {
    m_pSaveLoadInterface->LoadTableToGame(true);
    m_pSaveLoadInterface->ClearPendingLoad();
    bAutosave = false;
    if (m_pPlayer && m_pPlayer->GetScriptObject())
      LevelSendImmediate(m_ScriptVM, "Loading", m_pPlayer->GetScriptObject());
  }

  ResetFrame();
  if (m_pRenderer) m_pRenderer->RestoreSize();
  if (m_pSpriteManager) m_pSpriteManager->RestoreSize();
  if (m_pText3DManager) m_pText3DManager->RestoreSize();
  EffectStoresLevelLoaded();
  if (m_pDebugLineManager) m_pDebugLineManager->RestoreSize();
  if (m_pDebugTriManager) m_pDebugTriManager->RestoreSize();
  if (m_pMeshFragManager) m_pMeshFragManager->CompactArrays(false);
  FreeUnusedBlocksInBuckets();

  // The names change only here, after unloadLevel has logged the old full name and blanked the
  // short code. From this point logs, script paths and sound banks refer to the new level.
  levelnames::FullLevelName(m_szRequestedLevel, m_szFullCurrentLevelName, sizeof(m_szFullCurrentLevelName));
  levelnames::LevelCode(m_szFullCurrentLevelName, m_szCurrentLevelName);
  if (g_pGameplayLogger) {
    g_pGameplayLogger->Logf(0x4C4F4144u, "S", m_szFullCurrentLevelName);  // 'LOAD' 
  }
  stopMenuMusic();
  if (EPathAIManager* pPathAI = EPathAIManager::Get()) pPathAI->Reset();
  ResetCameras();
  g_ErrorManager.TraceMessagef("Loading new level '%s'", m_szFullCurrentLevelName);

  if (m_pPlayer && m_pPlayer->GetScriptObject()) {
    char szSaved[301];
    // The buffer fits the format exactly: 6 characters for "saved.", at most 294 for the code and
    // 1 terminator make 301. The table belongs to the four-character code, such as "saved.CA_C",
    // so levels that share a code share it.
    snprintf(szSaved, sizeof(szSaved), "saved.%.294s", m_szCurrentLevelName);
    m_ScriptVM.CheckOrCreateTable(m_pPlayer->GetScriptObject(), szSaved);
  }
  if (m_pGameTextureManager) m_pGameTextureManager->PurgeTextures(true);
  m_fClairvoyanceMaskValue = 0.0f;
  ELoadingScreen::DisplayLoadingScreen();
  levelMemoryReport("post unload level", kRule25);
  sampleLoadStatistics(0);

  // The level directory's recent levels, before the level's files are read.
  if (m_pUIMenu && m_pUIMenu->FindMenu("LevelMenu") && !m_Prefs.m_bOxmBuild)
    ELevelPage::AddLevelToPreferences(m_szFullCurrentLevelName);

  // Both characters exist because LevelPathAccepted has refused names shorter than two.
  // "CA_CABINS" selects the text bank "CA".
  char szGroup[3] = {m_szFullCurrentLevelName[0], m_szFullCurrentLevelName[1], 0};
  LoadLocalizedTextBank(szGroup);

  bool bSceneLoaded = false;
  // A true result says that a pack was found and recognised, not that the scene is in. A pack with
  // a damaged section therefore skips the fallback below and arrives at the bSceneLoaded test with
  // false.
  if (!LoadPackFile(m_szFullCurrentLevelName, false, &bSceneLoaded)) {
    LoadIndividualPackFiles(m_szFullCurrentLevelName, false);
    bSceneLoaded = m_pLevelDomain && m_pLevelDomain->LoadDomain(m_szRequestedLevel, 2);
  }
  if (!bSceneLoaded) {
    // Without its scene there is no level to run: the menus come back and
    // the load ends with no level loaded.
    if (m_pUIMenu) m_pUIMenu->ReInit();
    g_ErrorManager.TraceMessagef(TT_Warning, "Level '%s' did not load", m_szFullCurrentLevelName);
    m_bNewLevelRequested = false;
    if (EMainPage* pTitle = m_pUIMenu ? m_pUIMenu->GetMainMenu() : nullptr) pTitle->LevelLoadEnded(false);
    return;
  }
  if (EMainPage* pTitle = m_pUIMenu ? m_pUIMenu->GetMainMenu() : nullptr) pTitle->LevelLoadEnded(true);
  processLevelFigments();
  m_fDelayedStartTime = 1.0f;
  SetDelayedStartMusic();
  SetDelayedStartAmbFx();
  m_bLevelLoaded = false;
  // Clearing the flag here also drops any request that the start-up hook raised while the
  // interpreter was being rebuilt.
  m_bNewLevelRequested = false;

  // Paired with the Unregister call in unloadLevel, which takes the same domain out again before
  // its contents are cleared.
  if (m_pLevelDomain) ECollisionManager::sm_CM.Register(m_pLevelDomain);
  if (EPlayerEntity* pPlayer = GetPlayer1()) pPlayer->Reset();
  if (m_pPlayer && m_pPlayer->GetPhysics()) {
    // The player outlasts single scenes, so the placement and gravity direction it brings along
    // are replaced before the level script can position it.
    EMat4 identity;
    identity.LoadIdentity();
    m_pPlayer->GetPhysics()->SetAbsTrans(identity, 11);
    m_pPlayer->GetPhysics()->SetGravityDir(EVec3(0.0f, 1.0f, 0.0f));
  }
  if (m_pTKControlHandler) m_pTKControlHandler->LoadMeshes(m_szCurrentLevelName);
  // No handler is in control while each one is initialised for the level. The player handler takes
  // over only after the level script has been created.
  SetControlHandler(kCONTROL_NONE, nullptr);
  EControlHandler::StaticInit();
  for (EControlHandler* pHandler : m_aControlHandlers)
    if (pHandler) pHandler->LevelInit();

  g_ErrorManager.TraceMessagef("Initializing level script (if there is one)");
  EASSERT(strlen(m_szFullCurrentLevelName) >= 2);
  char szPath[300], szClass[300];
  levelnames::LevelScriptPath(m_szFullCurrentLevelName, szPath, sizeof(szPath));
  levelnames::LevelScriptClass(m_szFullCurrentLevelName, szClass, sizeof(szClass));
  // The class may already be known from a script pack, in which case no loose file needs to exist.
  // The default script is used only when both the class lookup and the file test fail.
  if (!m_ScriptVM.GetBaseClass(szClass, nullptr, true) && !gFile->Exists(szPath, kFILELOC_ReadPaths)) {
    snprintf(szClass, sizeof(szClass), "%s", "global.DefaultLevelScript");
    g_ErrorManager.TraceMessagef("Level script not found. Using Global.DefaultLevelScript instead");
  }
  // The object name "LevelScript" is a contract with unloadLevel, which finds the script by that
  // name in order to remove it.
  m_ScriptVM.CreateScriptObject(szClass, "LevelScript", nullptr, nullptr, false, true, false, true);

  if (m_Prefs.m_bManageSounds) {
    // Room for the longest accepted name, 50 characters, plus the terminator.
    char szLower[51];
    snprintf(szLower, sizeof(szLower), "%s", m_szFullCurrentLevelName);
    for (char* p = szLower; *p; ++p) *p = (char)tolower((unsigned char)*p);
    LoadSoundData(szLower, false, false);
  }

  SetControlHandler(kCONTROL_PLAYER, nullptr);
  m_bLevelLoaded = true;
  // Stays set even if the level is unloaded outside loadLevel, so the next load still knows that
  // the interpreter holds leftovers. Only RebootLuaAndEntities clears it.
  m_bLevelRanSinceReboot = true;
  // Overrides the 1.0 set before the script was created, so the shorter delay is the one in force
  // when loading ends.
  m_fDelayedStartTime = 0.5f;
  SetDelayedStartMusic();
  SetDelayedStartAmbFx();
  sampleLoadStatistics(1);

  // Save is called before the begin messages go out, ahead of whatever the scripts do in answer to
  // them. It also needs a created profile that permits saving and a slot 0 that accepts the save.
  if (bAutosave && m_pSaveLoadInterface && !m_Prefs.m_bOxmBuild &&
      levelnames::AutosaveAllowedForCode(m_szCurrentLevelName)) {
    EGameProfile* pProfile = m_pSaveLoadInterface->GetCurrentProfile();
    if (pProfile && pProfile->IsProfileCreated() && !pProfile->GetNoSave() &&
        m_pSaveLoadInterface->CanSaveGameInSlot(0, "Autosave", false))
      m_pSaveLoadInterface->Save("Autosave", 0, true);
  }

  // m_iLevelLoadedState marks how far the start has come: 0 after an unload, 1 once PreBeginLevel
  // is sent, 2 once BeginLevel is sent, 3 near the end of the load. A handler for BeginLevel thus
  // runs in state 1 and one for PostBeginLevel in state 2.
  m_ScriptVM.SendStateMessageToAllScripts(kSSM_PreBeginLevel);
  m_iLevelLoadedState = 1;
  m_ScriptVM.SendStateMessageToAllScripts(kSSM_BeginLevel);
  m_iLevelLoadedState = 2;
  // The loading screen covers the first two messages; PostBeginLevel is sent after it has been
  // hidden and a garbage collection has run.
  ELoadingScreen::HideLoadingScreen();
  m_ScriptVM.ForceGarbageCollection();
  m_ScriptVM.SendStateMessageToAllScripts(kSSM_PostBeginLevel);
  sampleLoadStatistics(2);
  gbLevelJustLoaded = true;
  FreeUnusedBlocksInBuckets();

  if (EScene* pScene = m_pSceneManager ? m_pSceneManager->GetCurrentScene() : nullptr) {
    ESceneSettings& settings = pScene->GetSettings();
    // Only a scene that brought no environment map of its own gets the default reflection.
    if (!settings.m_hEnvironmentMap && m_pGameTextureManager)
      settings.m_hEnvironmentMap = m_pGameTextureManager->GetTextureHandle(m_pGameTextureManager->AddTexture(
          "Workresource\\Textures\\Cubemaps\\default_reflection.dds", 0, nullptr));
  }
  if (EHealthBar* pHealth = m_UserInterface.GetHealthBar()) pHealth->ResetHealth();
  // The journal's map of the camp, in the levels that have one.
  if (m_pUIMenu) {
    EArray<EMesh*>& maps = m_pUIMenu->GetMapMeshes();
    EInGamePage* pJournal = m_pUIMenu->GetInGameMenu();
    EMeshManager* pMeshes = EMeshManager::GetMeshManager();
    if (pJournal && pJournal->IsMapAvailable() && pMeshes) {
      static const char* const kMAPS[5] = {"CA_MAP.plb", "CA_MAP_CABHoverlay.plb", "CA_MAP_CAGPoverlay.plb",
                                           "CA_MAP_CAMAoverlay.plb", "CA_MAP_CAREoverlay.plb"};
      // The array receives the base map first and the four overlays after it, in the order of
      // kMAPS.
      for (const char* szMap : kMAPS) {
        char szPath[300];
        snprintf(szPath, sizeof(szPath), "WorkResource\\Levels\\CA_Campgrounds\\%s", szMap);
        maps.AddData(pMeshes->LoadMesh(szPath, kDATATYPE_LEVEL_MISC));
      }
    } else {
      maps.Empty();
    }
  }
  // Both colours are black and differ only in alpha, 1 in the first and 0 in the second.
  if (m_pScreenFade)
    m_pScreenFade->InitScreenFade(EVec4(0.0f, 0.0f, 0.0f, 1.0f), nullptr, EVec4(0.0f, 0.0f, 0.0f, 0.0f), nullptr, 0.5f,
                                  false, 50);
  m_Timing.LatchSubTimer("Main");
  if (m_pUIMenu) m_pUIMenu->ResetAttractModeTimer();
  if (m_pRenderer) {
    m_pRenderer->RestoreRenderTarget();
    m_pRenderer->ClearRenderTarget(EVec4(0.0f, 0.0f, 0.0f, 0.0f), true, false, false, 1.0f);
  }

  g_ErrorManager.TraceMessagef("%s", kRule22);
  g_ErrorManager.TraceMessagef("Asset load progression");
  g_ErrorManager.TraceMessagef("%s", kRule22);
  static const char* const kPairs[3] = {"Initial: %.3f MB Vertex, %.3f MB Texture",
                                        "Level  : %.3f MB Vertex, %.3f MB Texture",
                                        "Scripts: %.3f MB Vertex, %.3f MB Texture"};
  // The samples are in bytes: 52428800 divided by 1048576 prints as 50.000 MB.
  for (int i = 0; i < 3; ++i)
    g_ErrorManager.TraceMessagef(kPairs[i], m_afLoadVertexBytes[i] / 1048576.0f, m_afLoadTextureBytes[i] / 1048576.0f);
  g_ErrorManager.TraceMessagef("%s", kRule22);
  levelMemoryReport("post level load", kRule22);

  if (m_pDebugManager && m_pDebugManager->Connected()) m_pDebugManager->SendEvent(3);
  if (m_pDialogChoiceControlHandler) m_pDialogChoiceControlHandler->PreloadLevelTexture();
  m_iLevelLoadedState = 3;
  m_ScriptVM.ForceGarbageCollection();
  m_fMenuIdleTime = m_Prefs.m_bOxmBuild ? 20000.0f : 100000.0f;
  if (m_Prefs.m_bOxmBuild) m_fDemoTimer = GetDemoTimeout();
  // A power already earned keeps its badge on screen from the start.
  if (EScriptObject* pGlobal = m_ScriptVM.FindScriptByName("Global")) {
    bool bBling = false;
    for (const char* szKey : {"saved.Global.bTelekinesisAvailable", "saved.Global.bFirestartingAvailable",
                              "saved.Global.bInvisibilityAvailable"}) {
      // Starting from 0 means a value that is not filled in counts as not earned. One key equal to
      // 1 is enough for the badge.
      int v = 0;
      pGlobal->GetTableValue(szKey, v);
      bBling |= v == 1;
    }
    if (bBling)
      if (ERankupCheering* pBanner = m_UserInterface.GetRankupCheering(1)) pBanner->SetCheerToBling();
  }
}

// ---------------------------------------------------------------------------
// Unloading

// The player stops following whatever path the level gave it: the
// controller goes inactive, out of sync, formation and animation modes, lets
// go of its external controller and of the path.
static void stopPlayerSpline(EEntity* pPlayer) {
  ESplineController* pSpline = pPlayer ? pPlayer->GetSplineControllerIfAny() : nullptr;
  // A controller that holds no path is left exactly as it is, flags included.
  if (!pSpline || !pSpline->getSplinePath()) return;
  pSpline->setActive(false);
  pSpline->setSync(false);
  pSpline->setFormationFlag(false);
  pSpline->setAnimationFlag(false);
  pSpline->setExternalController(nullptr);
  pSpline->setPath(0u);
}

// Falls into two parts. The cleanup outside the m_bLevelLoaded block runs on each call; the block
// itself, with the script messages and the domain, mesh and sound purges, runs only when a level
// finished loading. The order within the block matters, because scripts must hear of the end
// before the things they refer to disappear.
void GameApp::unloadLevel() {
  static const char kRule[] = "======================";
  fadeOutLevelSound();
  if (g_pGameplayLogger) {
    g_pGameplayLogger->Logf(0x554E4C44u, "S", m_szFullCurrentLevelName);  // 'UNLD' 
  }
  levelMemoryReport("pre level unload", kRule);

  UnloadTextMeshTextures();
  if (m_pRenderer) m_pRenderer->BlockOnFence();
  if (m_pUIMenu) m_pUIMenu->LevelCleanup();
  if (EIngameCreditsInterface* pCredits = m_UserInterface.GetCreditsInterface()) pCredits->UnloadLevel();
  if (m_pFreezeManager) m_pFreezeManager->LevelReset();
  if (m_pLevelDomain) ECollisionManager::sm_CM.Unregister(m_pLevelDomain);
  SetControlHandler(kCONTROL_NONE, nullptr);
  if (m_pTKControlHandler) m_pTKControlHandler->UnloadMeshes(nullptr);
  if (m_pGameTextureManager) m_pGameTextureManager->PurgeTextures(true);
  if (EPathAIManager* pPathAI = EPathAIManager::Get()) pPathAI->Reset();
  UnloadLocalizedLevelTextBank();
  // Water stays off until the next level's script enables it.
  m_DebugHooks.ShowWater = false;

  if (m_bLevelLoaded) {
    // Raised across the end messages and the script removal, so code called from there can tell an
    // unload from normal play.
    m_bLevelUnloading = true;
    // Every power ends with the level, whatever it was doing.
    _InterruptZolPowers(true);
    // Sent while the level domain, the paths and the level script are all still in place, so
    // handlers can reach them a last time.
    m_ScriptVM.SendStateMessageToAllScripts(kSSM_EndLevel);
    stopPlayerSpline(m_pPlayer);
    if (m_pWaterManager) m_pWaterManager->EndLevel();
    if (m_pBlendAnimManager) m_pBlendAnimManager->FinishAsyncRequests();
    if (EAnimManager::IsCreated()) EAnimManager::Get()->onEndLevel();
    if (m_pLevelDomain) m_pLevelDomain->Clear();
    if (m_pInvItemsDomain) m_pInvItemsDomain->Clear();
    m_aFigments.Empty();
    m_bLevelLoaded = false;
    for (EControlHandler* pHandler : m_aControlHandlers) {
      EASSERT(pHandler);
      if (pHandler) pHandler->LevelCleanup();
    }
    if (m_pPathManager) m_pPathManager->purge();
    if (EScriptObject* pLevelScript = m_ScriptVM.FindScriptByName("LevelScript")) {
      g_ErrorManager.TraceMessagef("Removing Level Script");
      m_ScriptVM.RemoveScript(pLevelScript, true);
    }
    // Clearing the sky box domain also frees the slot names. If a child called "SkyBox0" stayed
    // behind, SetSkyBox would refuse slot 0 in the next level.
    if (m_bSkyBoxSet) {
      if (m_pSkyBoxDomain) m_pSkyBoxDomain->Clear();
      m_bSkyBoxSet = false;
    }
    // The player's script object remains, but its "notSaved" table starts blank, so values kept
    // there do not pass into the next level.
    if (m_pPlayer && m_pPlayer->GetScriptObject())
      m_ScriptVM.SetScriptTableValueToBlankTable(m_pPlayer->GetScriptObject(), "notSaved");
    m_ScriptVM.UnloadingLevel();
    m_iLevelLoadedState = 0;
    m_bLevelUnloading = false;
    // Entities destroyed by the steps above are cleaned up before the mesh cache is purged below.
    CleanupDestroyedEntities(false);
    purgeLevelSound();
    // Mesh triggers let go of their meshes before the purge; every other trigger goes after it.
    ETriggerBase::onUnloadLevel1();
    EMeshManager* pMeshes = EMeshManager::GetMeshManager();
    if (pMeshes) pMeshes->PurgeCache(false);
    ETriggerBase::onUnloadLevel2();
    if (pMeshes && g_ErrorManager.IsEnabled(TT_Developer4) && !m_DebugHooks.SparseDebug) pMeshes->DumpDebugInfo();
  }
  if (m_pSayLineDisplayManager) m_pSayLineDisplayManager->LevelPurge();
  m_DialogManager.SetProximityHint(nullptr, false);
  m_UserInterface.UnloadLevel();
  m_iCollectibleCounter = 0;
  if (m_pUIMenu && m_pUIMenu->GetInGameMenu()) m_pUIMenu->GetInGameMenu()->SetExitFromJournal(false);
  if (m_p2DLinesManager) m_p2DLinesManager->Purge();
  if (m_pScriptSpriteManager) m_pScriptSpriteManager->PurgeSprites();
  if (m_pScriptTextManager) m_pScriptTextManager->PurgeAllLines();

  if (m_pUIMenu && InControlHandler(kCONTROL_MENU)) SetControlHandler(kCONTROL_PLAYER, nullptr);
  if (EInGamePage* pJournal = m_pUIMenu ? m_pUIMenu->GetInGameMenu() : nullptr) {
    pJournal->SetMapShown(false);
    pJournal->SetFigmentTexture(0);
    if (m_pUIMenu->IsInGameMenuActive()) m_pUIMenu->ReturnToGame();
  }
  if (m_pDebugManager && m_pDebugManager->Connected()) m_pDebugManager->SendEvent(2);
  if (m_pDecalManager) m_pDecalManager->Clear();
  if (m_pCameraPaths) DeleteUnkeptCameraPaths(*m_pCameraPaths);
  if (EPlayerEntity* pPlayer = GetPlayer1()) pPlayer->OnUnloadLevel();
  if (m_pRenderer) {
    m_pRenderer->ReleaseUnusedVertexPools();
    m_pRenderer->FlushVideoMem();
  }
  // Blanks only the four-character code; the full name stays until the next load overwrites it.
  m_szCurrentLevelName[0] = '\0';
  if (EScene* pScene = m_pSceneManager ? m_pSceneManager->GetCurrentScene() : nullptr) {
    pScene->Reset();
    if (m_pLightManager) {
      m_pLightManager->m_SceneFactors = ESceneLightFactors();  // the scene's light factors are back to 1
      // Read after the scene's Reset, so the light manager receives the colour of the reset
      // settings and not that of the level just left.
      m_pLightManager->SetPsiLightColor(pScene->GetSettings().m_vPsiLightColor);
    }
  }
  if (m_pDialogChoiceControlHandler) m_pDialogChoiceControlHandler->ResetDialogBubble();
  if (m_pMeshFragManager) m_pMeshFragManager->CreateDummyBlendVBs();
}

// Replaces the interpreter while keeping its saveable state, which crosses over in a string held
// outside it. Entities have script objects, so they are shut down before Lua and brought up after
// it; the state is put back once the entities exist again and before InitLua2 runs.
void GameApp::RebootLuaAndEntities() {
  EString state;
  if (m_pSaveLoadInterface) m_pSaveLoadInterface->SaveLuaSaveableStateToString(state);
  ShutdownEntities();
  ShutdownLua();
  InitLua();
  InitEntities();
  if (m_pSaveLoadInterface) m_pSaveLoadInterface->LoadLuaSaveableStateFromString(state);
  InitLua2();
  m_bLevelRanSinceReboot = false;
}

// ---------------------------------------------------------------------------
// Pack files

bool GameApp::LoadPackFile(const char* szName, bool bCommon, bool* pbSceneLoaded) {
  // The return value and *pbSceneLoaded say different things: true means a pack was opened and its
  // header accepted, while only the flag tells whether the scene came in. The flag is cleared
  // first, so it is defined on each way out.
  if (pbSceneLoaded) *pbSceneLoaded = false;
  if (m_DebugHooks.MakingPackfiles || !m_Prefs.m_bDvdEnvironment) return false;
  char szPath[4096];
  levelpacks::PackPath(szName, bCommon, szPath, sizeof(szPath));
  bool bResult = false;
  if (EFile* pFile = gFile->Open(szPath, FILE_READ, kFILELOC_ReadPaths)) {
    EFileReader reader(pFile, kAUTOCLOSE_Yes);
    bResult = ReadLevelPack(reader, bCommon, pbSceneLoaded);
    // An unrecognised pack ends the work here. If there is no pack at all, control goes on, and
    // the animation pack is still read although the result stays false.
    if (!bResult) return false;
  }
  // The animation pack beside it: "ppf" becomes "apf".
  const size_t length = strlen(szPath);
  // Only the last three letters change and the terminator stays: "PCLevelPackFiles/CA_CABINS.ppf"
  // becomes "PCLevelPackFiles/CA_CABINS.apf".
  memcpy(szPath + length - 3, "apf", 3);
  if (EFile* pFile = gFile->Open(szPath, FILE_READ, kFILELOC_ReadPaths)) {
    EFileReader reader(pFile, kAUTOCLOSE_Yes);
    if (EAnimManager::IsCreated()) EAnimManager::Get()->ReadPackFile(reader, bCommon);
  }
  return bResult;
}

// Reads the sections in their fixed order: textures, meshes, scripts and, for a level's own pack,
// the scene. False is returned only for a bad header, which lets loadLevel turn to the individual
// files; damage further in returns true with the scene flag unset, which makes loadLevel give up
// on the level.
bool GameApp::ReadLevelPack(EFileReader& reader, bool bCommon, bool* pbSceneLoaded) {
  uint32_t magic = 0;
  reader << magic;
  if (reader.Err() || magic != kLEVEL_PACK_MAGIC) return false;
  // The sections have no lengths: each reader must take exactly its own
  // bytes, and a damaged one leaves nothing to read the rest from.
  if (m_pGameTextureManager && !m_pGameTextureManager->ReadPackFile(reader, bCommon)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Level pack '%s': damaged texture section", reader.GetName());
    return true;
  }
  if (EMeshManager* pMeshes = EMeshManager::GetMeshManager()) pMeshes->ReadPackFile(reader);
  // The mesh reader's result is not looked at, so a failed read there shows through reader.Err(),
  // which is tested before the script section is begun.
  if (reader.Err() || !m_ScriptVM.ReadPackFile(reader)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Level pack '%s': damaged mesh or script section", reader.GetName());
    return true;
  }
  if (!bCommon && m_pLevelDomain) {
    EScene* pScene = m_pSceneManager ? m_pSceneManager->GetCurrentScene() : nullptr;
    // The scene is marked as coming from a pack for exactly the length of this LoadDomain call,
    // and the mark is removed whether or not the load succeeds.
    if (pScene) pScene->SetLoadingFromPackfile(true);
    const bool bScene = m_pLevelDomain->LoadDomain(reader, 2);
    if (pScene) pScene->SetLoadingFromPackfile(false);
    if (pbSceneLoaded) *pbSceneLoaded = bScene;
  }
  return true;
}

// Reads the separate texture, mesh and script packs when no level pack could be used. The result
// speaks for the scripts alone, and the scene is left to the caller.
bool GameApp::LoadIndividualPackFiles(const char* szName, bool bCommon) {
  if (m_DebugHooks.MakingPackfiles || !m_Prefs.m_bDvdEnvironment) return false;
  if (m_pGameTextureManager) m_pGameTextureManager->ReadPackFile(szName, bCommon);
  if (EMeshManager* pMeshes = EMeshManager::GetMeshManager()) pMeshes->ReadPackFile(szName);
  return m_ScriptVM.ReadPackFile(szName, false);
}

// ---------------------------------------------------------------------------
// Sky boxes

bool GameApp::SetSkyBox(const char* szScenePath, unsigned slot) {
  // Each slot is a child domain with a name made from its number, so slot 2 is "SkyBox2". An
  // occupied slot is refused with a warning and not replaced.
  char szName[50];
  snprintf(szName, sizeof(szName), "SkyBox%i", (int)slot);
  if (!m_pSkyBoxDomain) return false;
  const EList<EDomain*>& children = m_pSkyBoxDomain->GetChildDomains();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    // GetNext also advances pos, so it may be called only once per round.
    if (!strcmp(children.GetNext(pos)->GetName(), szName)) {
      g_ErrorManager.TraceMessagef(TT_Warning, "SetSkyBox: Skybox is already loaded in slot %i", (int)slot);
      return false;
    }
  }
  EDomain* pNewDomain = m_pSkyBoxDomain->CreateChildDomain(szName);
  EASSERT(pNewDomain);
  const bool bLoaded = pNewDomain->LoadDomain(szScenePath, 2);
  if (bLoaded) {
    // A newly loaded sky box becomes the active one at once, which puts those in the other slots
    // to sleep.
    SetActiveSkyBox(slot);
    m_bSkyBoxSet = true;
  }
  return bLoaded;
}

// Keeps at most one sky box awake. If the slot does not exist, every sky box ends up asleep and a
// warning is logged.
void GameApp::SetActiveSkyBox(unsigned slot) {
  char szName[50];
  snprintf(szName, sizeof(szName), "SkyBox%i", (int)slot);
  if (!m_pSkyBoxDomain) return;
  bool bFound = false;
  const EList<EDomain*>& children = m_pSkyBoxDomain->GetChildDomains();
  for (POSITION pos = children.GetTailPosition(); pos;) {
    EDomain* pChild = children.GetPrev(pos);
    const bool bThis = !strcmp(pChild->GetName(), szName);
    bFound |= bThis;
    // Sets the flag only where it has to change. The chosen box satisfies the test when it is
    // asleep (true == true) and is woken; another box satisfies it when it is awake (false ==
    // false) and is put to sleep.
    if (pChild->IsSleeping() == bThis) pChild->SetSleepFlag(!bThis);
  }
  if (!bFound) g_ErrorManager.TraceMessagef(TT_Warning, "SetActiveSkyBox: Did not find skybox in slot %i", (int)slot);
}

// ---------------------------------------------------------------------------
// Neighbours of the level sequence

void GameApp::processLevelFigments() {
  // Clears the journal's figment texture first, so a level without figments does not keep the one
  // from the level before.
  if (m_pUIMenu && m_pUIMenu->GetInGameMenu()) m_pUIMenu->GetInGameMenu()->SetFigmentTexture(0);
  if (!m_pFreezeManager) return;
  bool bFirst = true;
  for (EHandleAllocatorIter<FFrozenEntity, uint16_t, uint16_t> it(m_pFreezeManager->GetRecords()); it; ++it) {
    char szClass[256];
    snprintf(szClass, sizeof(szClass), "%s", m_pFreezeManager->GetClassName(it->m_uClass));
    if (strcasecmp(szClass, "global.collectibles.Figment") == 0) {
      // Only a record still in its initial frozen state supplies its text. Any other figment is
      // added to m_aFigments all the same, parsed from null.
      const char* szVars = it->GetState() == kFS_InitialFrozen ? it->m_szText : nullptr;
      EFigmentInfo info;
      info.ParseData(szVars);
      m_aFigments.AddData(info);
      char szTexture[4096];
      unsigned hTexture = 0;
      if (ReadEditVariable(szVars, "self.textureName", szTexture, (int)sizeof(szTexture)) && m_pGameTextureManager)
        hTexture = m_pGameTextureManager->AddTexture(szTexture, 8, nullptr);
      if (bFirst) {
        // The collected figment's scale models are read once so that their
        // textures are at hand when the first is picked up.
        bFirst = false;
        for (int i = 1; i <= 5; ++i) {
          char szMesh[128];
          snprintf(szMesh, sizeof(szMesh), "globalmodels/co_collectibles/FigmentScale%i.plb", i);
          EMeshManager* pMeshes = EMeshManager::GetMeshManager();
          if (EMesh* pMesh = pMeshes ? pMeshes->LoadMesh(szMesh, kDATATYPE_LEVEL_CHARACTER) : nullptr)
            pMeshes->UnloadMesh(pMesh);
        }
        if (m_pUIMenu && m_pUIMenu->GetInGameMenu()) m_pUIMenu->GetInGameMenu()->SetFigmentTexture(hTexture);
      }
    } else if (strcmp(szClass, "global.collectibles.SplineFigment") == 0) {
      // Spline figments are only counted here, so a count of 2 becomes 3; their details enter
      // m_aFigments through RegisterSplineFigment.
      if (EScriptObject* pHelper = m_ScriptVM.FindScriptByName("FigmentHelper")) {
        int n = 0;
        pHelper->GetTableValue("nFigments", n);
        pHelper->SetTableValue("nFigments", n + 1);
      }
    }
  }
}

// Appends to the same list that processLevelFigments fills and unloadLevel empties, so an entry
// lasts only as long as the loaded level.
void GameApp::RegisterSplineFigment(const char* szData) {
  EFigmentInfo info;
  info.ParseData(szData);
  m_aFigments.AddData(info);
}

// Only raises a flag. loadLevel sets m_fDelayedStartTime just before calling this and its ambience
// counterpart.
void GameApp::SetDelayedStartMusic() { m_bDelayedMusicStart = true; }

void GameApp::SetDelayedStartAmbFx() { m_bDelayedAmbienceStart = true; }

void GameApp::stopMenuMusic() {
  if (!m_pSoundManager) return;
  const uint32_t uCue = m_pSoundManager->GetSoundCue("Janitor'sSacredHall");
  if (m_pSoundManager->SoundCueIsPlaying(uCue)) m_pSoundManager->StopSoundCue(uCue, 0, 0);
}

// Blocks for 50 steps of 10 ms while feeding DoWork 0.01 each time, 0.5 in total. That is slightly
// more than the 0.49 fade, so the mute has run out before StopAll cuts the sounds. The sound
// manager has to be driven by hand because the caller does not return in between.
void GameApp::fadeOutLevelSound() {
  if (!m_pSoundManager) return;
  m_pSoundManager->MuteCategory(kSOUNDCAT_ALL, 0.49f);
  for (int i = 0; i < 50; ++i) {
    sm_pfnLevelFadeSleep(10);
    m_pSoundManager->DoWork(0.01f);
  }
  m_pSoundManager->StopAll();
}

// Runs after the level's scripts have been told of the end and the sounds have been stopped by
// fadeOutLevelSound.
void GameApp::purgeLevelSound() {
  if (!m_pSoundManager) return;
  m_pSoundManager->DumpConcurrency();
  if (m_Prefs.m_bManageSounds) {
    // The coming level's banks stay; with no level coming every unkept bank goes.
    char szLevel[301] = "";
    // m_szRequestedLevel keeps its text after a request is served, so the flag decides whether it
    // names a coming level. With the flag up, "Levels/CA_Cabins.plb" gives "ca_cabins", the same
    // lower-case form that loadLevel passes to LoadSoundData.
    if (m_bNewLevelRequested) {
      levelnames::FullLevelName(m_szRequestedLevel, szLevel, sizeof(szLevel));
      for (char* p = szLevel; *p; ++p) *p = (char)tolower((unsigned char)*p);
    }
    m_pSoundManager->PurgeBanks(szLevel[0] ? szLevel : nullptr, "_night", false);
  }
  m_pSoundManager->PauseAll();
  m_pSoundManager->ResumeAll();
  // Undoes the mute from fadeOutLevelSound, which would otherwise carry over into the next level.
  m_pSoundManager->UnmuteCategory(kSOUNDCAT_ALL);
  m_pSoundManager->ClearConcurrency();
}
