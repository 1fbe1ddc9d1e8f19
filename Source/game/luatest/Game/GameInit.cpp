// Start-up of the application: the preferences file.
#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "DebugServer/DebugManager.h"
#include "DebugServer/TWConsole.h"
#include "Event/EEventAnimManager.h"
#include "Game/BubbleControlHandler.h"
#include "Game/Camera.h"
#include "Game/CameraPath.h"
#include "Game/DialogChoiceControlHandler.h"
#include "Game/FigmentControlHandler.h"
#include "Game/MenuControlHandler.h"
#include "Game/ProfileControlHandler.h"
#include "Game/SlideshowControlHandler.h"
#include "Game/TKControlHandler.h"
#include "Game/DialogueManager.h"
#include "Game/LoadingScreen.h"
#include "Game/RecordPlayback.h"
#include "Game/GameApp.h"
#include "Game/GameplayLogger.h"
#include "Game/SaveLoadGame.h"
#include "Game/ScreenOverlays.h"
#include "Game/UIMenu.h"
#include "Path/PathManager.h"
#include "PathAI/PathAIManager.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/MathUnitTest.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EGameFile.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/Profiler.h"
#include "TWUtil/UnitTest.h"
#include "ScriptVM/ScriptObject.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/EBlendAnimManager.h"
#include "Entity/PlayerEntity.h"
#include "Entity/PowerEntities.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Entity.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Scene.h"
#include "VERirezo/Trigger.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/MeshManager.h"
#include "TWUtil/StartUpFailure.h"

// Reads the preferences, builds the game's subsystems in dependency order and takes them down
// again. The constructor's defaults hold until ReadPrefs overrides them line by line through a key
// table, and StartUp then uses the result to choose data, debug server, menu and logging. Scripts
// come up in two phases: InitLua runs the boot script early, and InitLua2 runs the startup hook
// once control handlers, entities and menu exist. Initialized flags, checked by asserts, guard
// that order. Shutdown also copes with a start that ended early, so it tests what exists before
// releasing it.
EPrefs::EPrefs()
    : m_bSound(true),
      m_bDebugServer(false),
      m_bMainMenu(true),
      m_bInGameMenu(false),
      m_bDemoBuild(false),
      m_bOxmBuild(false),
      m_bStartLog(false),
      m_bScriptDebug(false),
      m_bTextureDebug(false),
      m_bAnimDebug(false),
      m_bRenderingCutscene(false),
      m_bWaitForConnect(false),
      m_bManageSounds(true),
      m_bGameplayLogging(false),
      m_bBreakOnRawString(false),
      m_bDvdEnvironment(false),
      m_bProductionLoading(true),
      m_bDebugSoundStreams(false),
      m_bSSE(false),
      m_bHardwareAudio(false),
      m_dwDebugServerAddress(0x7F000001u) {}

// ReadPrefs starts from this value, so a missing file, or one without a usable language line,
// gives English.
EGameLanguage GetDefaultGameLanguage() {
  STUBBED("check LANG envr var");
  return kLANGUAGE_English;
}

namespace {

// Longest line, key or value in characters. Buffers add one for the terminator, and the %300s
// widths in ApplyPrefsLine must change together with it.
const int kMAX_PREFS_LINE = 300;

// The kind tells ApplyPrefsLine which field of the table entry to use; a new kind needs its own
// case in that switch.
enum EPrefKind {
  kPREF_Switch,       // a bool of EPrefs
  kPREF_DebugSwitch,  // a bool of the debug switches
  kPREF_DebugScreen,  // selects a debug screen when true
  kPREF_CacheShaders,
  kPREF_Trace,        // a trace channel on or off
  kPREF_Language,
  kPREF_PrependResourceDir,
  kPREF_DebugServerAddress,
};

// Only the member pointer that fits the kind is set; the others are null and must not be used. The
// value field is read for debug screens and trace channels alone.
struct EPrefKey {
  const char* key;
  bool exact;  // compared with case
  EPrefKind kind;
  bool EPrefs::*prefsSwitch;
  bool EDebugHooks::*debugSwitch;
  int value;  // debug screen or trace channel
};

// These macros make keys that ignore case; entries that need an exact match or a special kind are
// written out in the table.
#define PREF(key, member) {key, false, kPREF_Switch, &EPrefs::member, nullptr, 0}
#define DEBUG_SWITCH(key, member) {key, false, kPREF_DebugSwitch, nullptr, &EDebugHooks::member, 0}
#define DEBUG_SCREEN(key, page) {key, false, kPREF_DebugScreen, nullptr, nullptr, page}
#define TRACE(key, channel) {key, false, kPREF_Trace, nullptr, nullptr, channel}

// In lookup order.
const EPrefKey kPREF_KEYS[] = {
    PREF("sound", m_bSound),
    PREF("debug_server", m_bDebugServer),
    PREF("gameplay_log", m_bGameplayLogging),
    PREF("main_menu", m_bMainMenu),
    PREF("ingame_menu", m_bInGameMenu),
    PREF("demo_build", m_bDemoBuild),
    PREF("start_log", m_bStartLog),
    PREF("wait_for_connect", m_bWaitForConnect),
    PREF("manage_sounds", m_bManageSounds),
    PREF("dvd_environment", m_bDvdEnvironment),
    PREF("production_loading", m_bProductionLoading),
    PREF("oxm_build", m_bOxmBuild),
    DEBUG_SWITCH("simple_debug_combo", SimpleDebugCombo),
    DEBUG_SWITCH("dead_lso_break", DeadLSOBreak),
    DEBUG_SWITCH("rumble_pack", Rumble),
    DEBUG_SWITCH("compress_bumpmaps", CompressBumpmaps),
    DEBUG_SWITCH("auto_reduce_textures", AutoReduceTextures),
    DEBUG_SWITCH("auto_reduce_break", AutoReduceBreak),
    DEBUG_SWITCH("showtargets", ShowTargets),
    DEBUG_SWITCH("buildtext", ShowBuildText),
    DEBUG_SWITCH("attractmode", AttractMode),
    DEBUG_SWITCH("no_hud", NoHUD),
    DEBUG_SWITCH("print_memdump", PrintMemDump),
    PREF("break_on_rawstring", m_bBreakOnRawString),
    PREF("debug_sound_streams", m_bDebugSoundStreams),
    DEBUG_SCREEN("showperformanceinfo", 1),
    DEBUG_SCREEN("showmemoryinfo", 3),
    DEBUG_SCREEN("showmemoryinfodeltas", 4),
    DEBUG_SCREEN("showplayerinfo", 7),
    DEBUG_SCREEN("showcamerainfo", 8),
    {"cacheshaders", false, kPREF_CacheShaders, nullptr, nullptr, 0},
    PREF("rendering_cutscene", m_bRenderingCutscene),
    DEBUG_SWITCH("subtitles", Subtitles),
    DEBUG_SWITCH("first_half_demo", FirstHalfDemo),
    TRACE("TT_Localization", TT_Localization),
    TRACE("TT_Physics", TT_Physics),
    TRACE("TT_Anim", TT_Anim),
    TRACE("TT_Render", TT_Render),
    TRACE("TT_Script", TT_Script),
    TRACE("TT_Action", TT_Action),
    TRACE("TT_Camera", TT_Camera),
    TRACE("TT_Sound", TT_Sound),
    TRACE("TT_Mesh", TT_Mesh),
    TRACE("TT_Developer1", TT_Developer1),
    TRACE("TT_Developer2", TT_Developer2),
    TRACE("TT_Developer3", TT_Developer3),
    TRACE("TT_Developer4", TT_Developer4),
    TRACE("TT_Developer5", TT_Developer5),
    PREF("script_debug", m_bScriptDebug),
    PREF("texture_debug", m_bTextureDebug),
    PREF("anim_debug", m_bAnimDebug),
    {"language", true, kPREF_Language, nullptr, nullptr, 0},
    {"prepend_resource_dir", true, kPREF_PrependResourceDir, nullptr, nullptr, 0},
    {"mesh_debug", true, kPREF_Trace, nullptr, nullptr, TT_Mesh},
    {"debug_server_address", false, kPREF_DebugServerAddress, nullptr, nullptr, 0},
};

#undef PREF
#undef DEBUG_SWITCH
#undef DEBUG_SCREEN
#undef TRACE

// One line of the file. Each key acts on its own setting only.
void ApplyPrefsLine(EPrefs& prefs, const char* line, EGameLanguage& language) {
  // Blank lines, indented lines and lines starting with a sign such as ';' or '[' are skipped
  // without a warning. The cast is needed because isalpha is undefined for negative char values.
  if (!isalpha((unsigned char)line[0])) return;

  // A key without a value gets an empty value, never the previous line's.
  char key[kMAX_PREFS_LINE + 1] = "";
  char value[kMAX_PREFS_LINE + 1] = "";
  // Splits at white space, so "sound 0" is a key and a value, while "sound=0" is one unknown key.
  // Text after the second word is ignored.
  sscanf(line, "%300s %300s", key, value);
  // Only a leading '0' means false. "0" and "01" switch off; "1", "off" and an empty value all
  // count as true.
  bool bValue = value[0] != '0';

  const EPrefKey* found = nullptr;
  for (const EPrefKey& k : kPREF_KEYS) {
    // The first match in table order wins, so a duplicate key further down the table would never
    // be reached.
    if (k.exact ? !strcmp(key, k.key) : !strcasecmp(key, k.key)) {
      found = &k;
      break;
    }
  }
  if (!found) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Unknown ini file command: '%s'", line);
    return;
  }

  switch (found->kind) {
    case kPREF_Switch: prefs.*(found->prefsSwitch) = bValue; break;
    case kPREF_DebugSwitch:
      // The debug switches live in the application, so these lines have an effect only once
      // gGameApp is set; StartUp sets it before reading the file.
      if (gGameApp) gGameApp->m_DebugHooks.*(found->debugSwitch) = bValue;
      break;
    case kPREF_DebugScreen:
      // A false value does not close a screen chosen earlier, and of several true lines the last
      // one wins.
      if (bValue && gGameApp) gGameApp->m_DebugHooks.DebugDisplay = found->value;
      break;
    case kPREF_CacheShaders: g_bCacheShaders = bValue; break;
    // "mesh_debug" and "TT_Mesh" drive the same channel, so the later line in the file decides.
    case kPREF_Trace: g_ErrorManager.SetEnabled((TRACETYPE)found->value, bValue); break;
    case kPREF_Language:
      // An unrecognised word leaves the language as it was. "nonsense" selects English here.
      if (!strcasecmp(value, "french")) language = kLANGUAGE_French;
      else if (!strcasecmp(value, "german")) language = kLANGUAGE_German;
      else if (!strcasecmp(value, "english") || !strcasecmp(value, "nonsense")) language = kLANGUAGE_English;
      break;
    case kPREF_PrependResourceDir: {
      if (!value[0]) break;
      // Room for "D:/", 300 characters and the terminator makes 304 bytes, which fits in the 308
      // given.
      char dir[kMAX_PREFS_LINE + 8];
      snprintf(dir, sizeof(dir), "D:/%s", value);
      if (gFile->Exists(dir, kFILELOC_AsGiven)) gFile->AddReadPath(dir, true);
      break;
    }
    case kPREF_DebugServerAddress: {
      // A dotted IPv4 address; anything else keeps the server on loopback.
      in_addr addr;
      if (inet_pton(AF_INET, value, &addr) == 1)
        prefs.m_dwDebugServerAddress = ntohl(addr.s_addr);
      else
        g_ErrorManager.TraceMessagef(TT_Warning, "debug_server_address: '%s' is not an IPv4 address", value);
      break;
    }
  }
}

}  // namespace

// Loads the whole file into memory, applies it line by line, then sets the language and settles
// whether the data is packed. Settings the file does not name keep their current values.
void EPrefs::ReadPrefs() {
  EGameLanguage language = GetDefaultGameLanguage();

  EGameFile file;
  if (file.Open("../quillomar.ini", false)) {
    int size = file.GetFilesize();
    char* buffer = size > 0 ? static_cast<char*>(malloc((size_t)size)) : nullptr;
    // Stays 0 without a buffer, so an empty file and a failed allocation take the same path as a
    // failed read.
    int got = buffer ? file.Read(buffer, 1, size) : 0;
    file.Close();
    EMemFile mem;
    // An unreadable file counts as an empty one: the language and the
    // packed-data probe below still apply.
    if (buffer && got > 0 && mem.Open(buffer, (unsigned)got, false, true)) {
      char line[kMAX_PREFS_LINE + 1];
      while (mem.GetPos() < mem.GetSize()) {
        if (mem.ReadString(line, (int)sizeof(line)) == 0) {
          // A zero byte ends no line; step over it.
          uint8_t skipped;
          // ReadString returned 0 without moving past this byte; without the extra read the loop
          // would never end.
          mem.ReadByte(&skipped);
          continue;
        }
        ApplyPrefsLine(*this, line, language);
      }
      mem.Close();
    } else {
      // Reached when there was no buffer, nothing was read or the memory file did not open; free
      // accepts null.
      free(buffer);
    }
  }

  // Applied once after all lines, so the last valid language line counts, and also when the file
  // was missing.
  if (gGameApp) gGameApp->SetLanguage(language);

  // A preference of true skips the probe. Otherwise the probe can only turn the setting on, which
  // also sends initUIMenu down its packed-data branch.
  if (!m_bDvdEnvironment) {
    // Without the loose level files the data must come packed.
    EFile* probe = gFile->Open("Levels/CAKC.plb", FILE_READ, kFILELOC_Default);
    if (!probe) m_bDvdEnvironment = true;
    else probe->Close();
  }
}

// Start-up and shut-down

namespace {

// The error manager's console callback: every trace line goes to the console.
void ConsoleCallback(const char* szText) { SingletonTWConsole::AddString(szText); }

// Free memory that the system could give us now, in megabytes; a negative
// value when the system does not say.
double GetAvailableMemoryMB() {
  // Linux reports the figure in kB, so 2097152 becomes 2048.0 MB. The file is closed on both ways
  // out.
  if (FILE* file = fopen("/proc/meminfo", "r")) {
    char line[256];
    while (fgets(line, sizeof(line), file)) {
      unsigned long long kb = 0;
      if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        fclose(file);
        return (double)kb / 1024.0;
      }
    }
    fclose(file);
  }
  // Fallback when the kernel file has no such line. 262144 pages of 4096 bytes give 1024.0 MB;
  // multiplying as doubles avoids integer overflow. Zero free pages is a valid answer, a failed
  // query is not.
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  if (pages < 0 || pageSize <= 0) return -1.0;
  return (double)pages * (double)pageSize / (1024.0 * 1024.0);
}

// Equals 16 * 1024 * 1024. StartUp passes it only when rendering cutscenes and passes 0 otherwise.
const unsigned kANIM_CACHE_SIZE = 16777216;

// The files start-up reads by name and cannot go on without: the boot
// script (its hooks), the four fonts and the
// telekinesis claw's models (unless packed data brings them in its common
// pack). Each one missing is named; false when any is.
bool StartUpDataPresent(bool bPacked) {
  struct Need {
    const char* path;
    const char* what;
  };
  static const Need kNEEDS[] = {
      {"scripts/boot.lua", "the boot script"},
      {"workresource/fonts/Bagel_lin.twf", "a start-up font"},
      {"workresource/fonts/Arial_lin.twf", "a start-up font"},
      {"workresource/fonts/Tahoma_lin.twf", "a start-up font"},
      {"workresource/fonts/ZolNotebook_lin.twf", "a start-up font"},
  };
  static const Need kLOOSE_NEEDS[] = {
      {"characters/GenericMover.plb", "the telekinesis claw's model"},
      {"characters/CharacterProps/Zol_MeleeArmRt_2.plb", "the telekinesis hand's model"},
      {"GlobalModels/GO_GlobalObjects/TK_Arrow.plb", "the telekinesis marker's model"},
  };
  bool bPresent = true;
  // Records the failure and carries on, so one run names every missing file instead of just the
  // first. Without a file manager each file counts as missing.
  auto check = [&bPresent](const Need& need) {
    if (gFile && gFile->Exists(need.path, kFILELOC_ReadPaths)) return;
    startup::Failed("reading the game's data", "%s (%s) is missing, and the game cannot start without it", need.path,
                    need.what);
    bPresent = false;
  };
  for (const Need& need : kNEEDS) check(need);
  // Packed data (no Levels/CAKC.plb) brings the models in its common pack;
  // without one they are read as files, as loose data reads them.
  const bool bCommonPack = bPacked && gFile &&
                           (gFile->Exists("PCLevelPackFiles/common.ppf", kFILELOC_ReadPaths) ||
                            gFile->Exists("levels/packfiles/common.mpf", kFILELOC_ReadPaths));
  if (!bCommonPack)
    for (const Need& need : kLOOSE_NEEDS) check(need);
  return bPresent;
}

}  // namespace

// Returns false in two cases, missing data or a renderer that did not start, each with a reason
// recorded. Later steps rely on the objects of earlier ones, so moving a step means checking what
// it reads.
bool GameApp::StartUp(void* data) {
  EProfileZone zone("Start Up", 0, false);
  // Set first because ReadPrefs and the error callbacks reach the application through this
  // pointer.
  gGameApp = this;
  // Every step below that ends start-up says why (startup::Failed).
  startup::Clear();

  BindThreadLocalStack(&g_PrimaryStack);

  // Channel defaults come before ReadPrefs so that the TT_ lines in the file can override them.
  g_ErrorManager.SetEnabled(TT_Action, false);
  g_ErrorManager.SetEnabled(TT_Sound, false);
  g_ErrorManager.SetEnabled(TT_Camera, false);
  g_ErrorManager.SetEnabled(TT_Mesh, false);
  g_ErrorManager.SetEnabled(TT_Anim, true);

  m_Prefs.ReadPrefs();
  g_ErrorManager.SetEnabled(TT_Store, true);
  // Data the game cannot start without is named before the window opens,
  // and start-up ends there.
  if (!StartUpDataPresent(m_Prefs.m_bDvdEnvironment)) return false;

  SetPCLanguage(GetLanguage());

  // Placed after ReadPrefs, so with the main menu on it overrides a "buildtext" line in the file.
  if (m_Prefs.m_bMainMenu) m_DebugHooks.ShowBuildText = false;
  m_DebugHooks.HideContentWarnings = true;

  WriteBuildString(g_dwBuildVersionMajor, g_dwBuildVersionMinor);

  // Neither the scene manager nor the font exists yet; the console keeps
  // them and draws nothing.
  SingletonTWConsole::CreateConsole(m_pSceneManager, (unsigned)m_iTahomaFont);
  g_ErrorManager.SetConsoleCallback(ConsoleCallback);
  g_ErrorManager.SetNonfatalProblemCallback(OnNonfatalProblem);
  g_ErrorManager.AddContextCallback(DumpGameContext);

  if (m_Prefs.m_bStartLog) SingletonTWConsole::StartLogFile();

  g_ErrorManager.TraceMessagef("Save  path: %s", gFile->GetUserDataDir());
  g_ErrorManager.TraceMessagef("Write path: %s", gFile->GetWritePath() ? gFile->GetWritePath() : "");

  // The core self-test runs only when the math self-test passed; a failure
  // is traced and start-up goes on.
  if (!TWMath::UnitTest() || !TWUtil::UnitTest()) {
    g_ErrorManager.TraceMessagef("******** unit test failed ********");
  }

  if (m_Prefs.m_bDebugServer) {
    EASSERT(m_pDebugManager == NULL);
    m_pDebugManager = new EDebugManager();
    DebugServerSettings settings;
    settings.m_dwBindAddress = m_Prefs.m_dwDebugServerAddress;
    m_pDebugManager->SetServerSettings(settings);
    // A server that does not start is not fatal: the pointer goes back to null, and later uses
    // test it.
    if (!m_pDebugManager->Init(m_Prefs.m_bWaitForConnect)) {
      delete m_pDebugManager;
      m_pDebugManager = nullptr;
    }
  }

  m_pBlendAnimManager = EBlendAnimManager::createBlendAnimManager();
  m_pEventAnimManager = EEventAnimManager::createEventAnimManager();
  m_pPathAIManager = EPathAIManager::createPathAIManager();
  m_pDialogueManager = EDialogueManager::createDialogueManager();
  m_pPathManager = EPathManager::createPathManager();
  EASSERT(m_pPathManager);

  InitInput(data);
  ValidateGraphics();
  if (!InitRender(data)) {
    // A reason already recorded by the renderer is more exact, so the general one is added only
    // when there is none.
    if (!startup::HasFailed()) startup::Failed("starting the renderer", "no reason was given");
    return false;
  }

  m_pRecordPlayback = new ERecordPlayback();
  m_pRecordPlayback->StartUp();

  ECamera::ResetStaticGlobals();
  for (int i = 0; i < kNUM_CAMERAS; ++i) m_aCameras[i] = new ECamera();
  for (int i = 0; i < kNUM_CAMERA_CHANNELS; ++i) {
    m_aCameraChannels[i].Clear();
    // The first eight channels get the camera of the same index; the others are just cleared.
    // Camera 8, placed below, has no channel from this loop.
    if (i < 8) m_aCameraChannels[i].m_pCamera = m_aCameras[i];
  }

  m_pLanguageInfo = new ELanguageInfo();

  BuildDomainTree();

  static const Input s_NoInput = Input();
  m_aCameras[8]->SetPosition(EVec3(0.0f, 0.0f, 200.0f));
  m_aCameras[8]->SetRotationQuat(cg_qIdentity);
  // One update with empty input and zero elapsed time applies the new position and rotation
  // without any movement.
  m_aCameras[8]->Update(&s_NoInput, 0.0f);

  m_pMapCamera = new ECamera();
  m_pMapCamera->Init(kCAMERA_MAP);
  m_pMapCamera->SetVisibilityCheck(false);

  EMeshManager::Initialize();
  // Shutdown tests IsCreated for this cache because a failed renderer start returns before this
  // line.
  EAnimManager::Create(m_Prefs.m_bRenderingCutscene ? kANIM_CACHE_SIZE : 0);

  // Must precede InitEntities, which attaches scripts and asserts that Lua is initialized.
  InitLua();
  // When the single common pack cannot be loaded, its parts are loaded one by one instead.
  if (!LoadPackFile("common", true)) LoadIndividualPackFiles("common", true);

  InitShaders();
  if (m_pRenderer) CreateScreenTargetTextures();
  InitSound(data);

  // Lives until StartUp returns and so measures all the rest; the timers inside braces end with
  // their block and measure one step each.
  EProfileOneShot postInstall("GameApp::StartUp Post-Install total");
  {
    EProfileOneShot scope("GameApp::StartUp InitSoundFiles()");
    InitSoundFiles(data);
  }

  if (m_pSceneManager && m_pSceneManager->GetCurrentScene()) {
    EScene* pScene = m_pSceneManager->GetCurrentScene();
    if (m_pGameTextureManager) {
      const unsigned idSwirl = m_pGameTextureManager->AddTexture(
          "WorkResource\\Textures\\FXTextures\\Distortion\\Swirl.dds", kGAMETEXTURE_LOCKED, nullptr);
      pScene->GetSettings().SetDefaultTextures(m_pGameTextureManager->GetTextureHandle(idSwirl),
                                               m_pGameTextureManager->GetTextureHandle(GetRopeTexture()));
      m_idDefaultClairvoyanceMask =
          m_pGameTextureManager->AddTexture("WorkResource\\Textures\\BubbleMask.dds", kGAMETEXTURE_LOCKED, nullptr);
      m_idPsychedelicTexture = m_pGameTextureManager->AddTexture("WorkResource\\Textures\\UI\\EmoBaggage_BG.dds",
                                                                 kGAMETEXTURE_LOCKED, nullptr);
    }
    pScene->Reset();
  }
  // The dialogue manager was made before sound was started, so it is given the sound manager only
  // now.
  if (m_pDialogueManager) m_pDialogueManager->setSoundManager(m_pSoundManager);
  m_DialogManager.Init(m_pSceneManager);

  // The map's alpha mask belongs to the application, not to the texture
  // manager: it is a plain renderer texture released with the render state.
  if (m_pGameTextureManager && !m_hMapAlphaTexture) {
    char szMapAlpha[kMAX_TEXTURE_NAME] = {};
    EGameTextureManager::fixTextureFilename(szMapAlpha, "WorkResource\\Textures\\map\\MapAlpha.tga");
    HTEXTURE hMapAlpha = 0;
    HPALETTE hPalette = 0;
    m_pGameTextureManager->LoadRendererTexture(szMapAlpha, 0, &hMapAlpha, &hPalette);
    // Only the texture is kept, so a palette that came with it is released here.
    if (hPalette && m_pRenderer) m_pRenderer->DeletePalette(hPalette);
    m_hMapAlphaTexture = hMapAlpha;
  }

  // Seeds the clocks with one 60 Hz frame, so code that reads them before the first real frame
  // does not find zero.
  m_fRealDeltaTime = m_fSimDeltaTime = 1.0f / 60.0f;
  m_dRealElapsedTime = m_dSimElapsedTime = 1.0f / 60.0f;

  m_Timing.StartSubTimer("Main", 2);

  if (!m_pCameraPaths) m_pCameraPaths = CreateCameraPathPool();

  // Entities need these first: InitEntities asserts the flag and asks the dialog-choice and
  // telekinesis handlers to make entities of their own.
  InitControlHandlers();

  {
    EProfileOneShot scope("GameApp::StartUp InitEntities()");
    // Runs a full create and destroy cycle, then creates the set that stays. ShutdownEntities
    // traces every entity that survives it, so a leftover shows up at start-up.
    InitEntities();
    ShutdownEntities();
    InitEntities();
  }

  m_pMessageBoxManager = new EMessageBoxManager();
  m_pTutorialBoxManager = new ETutorialBoxManager();
  if (!m_pSaveLoadInterface) m_pSaveLoadInterface = new ELoadSaveGame();
  {
    EProfileOneShot scope("GameApp::StartUp m_pSaveLoadInterface->Startup()");
    m_pSaveLoadInterface->Startup();
  }

  m_pScreenFade = new EScreenFade();
  m_pUIMenu = new EUIMenu();

  {
    EProfileOneShot scope("GameApp::StartUp m_UserInterface.Setup()");
    m_UserInterface.Setup();
  }

  // Needs m_pUIMenu, made above, and comes before the flag that InitLua2 asserts.
  initUIMenu();
  m_pSaveLoadInterface->InitDebugProfile();

  SetInitialized(kSUBSYSTEM_UIMenu, true);

  {
    EProfileOneShot scope("GameApp::StartUp InitLua2()");
    // The startup hook may use entities and menu, so it runs after all three flags are set; the
    // level menu is then filled by script.
    InitLua2();
  }
  {
    EProfileOneShot scope("GameApp::StartUp SetupLevelMenu()");
    m_ScriptVM.RunLuaCommands("SetupLevelMenu()", nullptr, nullptr, 0);
  }

  m_pSayLineDisplayManager = new ESayLineDisplayManager();
  m_pScriptSpriteManager = new EScriptSpriteManager();
  m_p2DLinesManager = new E2DLinesManager();
  m_p2DLinesManager->StartUp();
  m_pScriptTextManager = new EScriptTextManager();
  m_pScriptTextManager->Startup();
  // The six vertices of the clairvoyance tint (InitClairvoyanceCloud).
  if (m_pRenderer && !m_hClairvoyanceTintVB)
    m_hClairvoyanceTintVB =
        m_pRenderer->CreateVertexBuffer(kVBFORMAT_POSITION_COLOR_TEXCOORD0, 6, 0, "Clairvoyance Tint");

  // Finds the gameplay-log listener, if one answers. The search announces
  // the game on the local network: only when the preferences ask for it.
  if (m_Prefs.m_bGameplayLogging) {
    m_pGameplayLogger = new EGameplayLoggerUDP();
    // The global points to the same object and owns nothing; Shutdown clears it before deleting
    // the logger.
    g_pGameplayLogger = m_pGameplayLogger;
  }

  ELoadingScreen::InitLoadingScreen();

  // The menus' mouse pointer, drawn while the game holds the mouse: the
  // options menus are worked with it, and unseen it points nowhere a
  // player can tell.
  if (m_pGameTextureManager && m_pRenderer) {
    const unsigned idCursor = m_pGameTextureManager->AddTexture("WorkResource\\Textures\\MenuUI\\Journal\\Cursor.dds",
                                                                kGAMETEXTURE_LOCKED, nullptr);
    // A texture that could not be added has id 0 and leaves the handle at 0.
    m_hCursorTexture = idCursor ? m_pGameTextureManager->GetTextureHandle(idCursor) : 0;
  }

  m_bStartUpComplete = true;

  // Sent only when a client is already connected; without one the event is dropped.
  if (m_pDebugManager && m_pDebugManager->Connected()) m_pDebugManager->SendEvent(9);

  if (!m_Prefs.m_bOxmBuild) {
    m_pRenderer->ClearRenderTarget(EVec4(0.0f, 0.0f, 0.0f, 0.0f), true, true, true, 1.0f);
    m_pRenderer->Present(true);
  }
  return true;
}

// Picks the first page. Packed data or a demo build goes to the main menu and disables the level
// menu, even if "main_menu" is 0. Both main-menu branches force m_bInGameMenu on, whatever the
// file said; only the level-menu branch leaves it alone.
void GameApp::initUIMenu() {
  if (m_Prefs.m_bDvdEnvironment || m_Prefs.m_bDemoBuild) {
    m_pUIMenu->DisableLevelMenu();
    m_pUIMenu->StartUp("MainMenu");
    m_Prefs.m_bInGameMenu = true;
  } else if (m_Prefs.m_bMainMenu) {
    m_pUIMenu->StartUp("MainMenu");
    m_Prefs.m_bInGameMenu = true;
  } else {
    m_pUIMenu->StartUp("LevelMenu");
  }
}

// First script phase. The debug manager is told before any script runs, and the pack is read
// before boot.lua. The flag is set last, since it lets entities and InitLua2 proceed.
void GameApp::InitLua() {
  m_ScriptVM.Initialise();
  if (m_pDebugManager) m_pDebugManager->onInitLua();
  m_ScriptVM.ReadPackFile("common", true);
  m_ScriptVM.DoFile("scripts/boot.lua", false);
  SetInitialized(kSUBSYSTEM_Lua, true);
}

void GameApp::InitLua2() {
  EASSERT(IsInitialized(kSUBSYSTEM_Lua));
  EASSERT(IsInitialized(kSUBSYSTEM_Entity));
  EASSERT(IsInitialized(kSUBSYSTEM_UIMenu));
  // The call stands outside the assert so that it still runs in builds where asserts are compiled
  // out.
  bool bRet = m_ScriptVM.CallFunctionf("run_hook", "s", "startup");
  EASSERT(bRet);
}

// Reverses InitLua. The shutdown hook needs a live interpreter, so it runs first, and the debug
// manager is told only after the interpreter has gone.
void GameApp::ShutdownLua() {
  bool bRet = m_ScriptVM.CallFunctionf("run_hook", "s", "shutdown");
  EASSERT(bRet);
  m_ScriptVM.Shutdown();
  if (m_pDebugManager) m_pDebugManager->onShutdownLua();
  SetInitialized(kSUBSYSTEM_Lua, false);

  // What the script host still holds once the interpreter is gone.
  if (EScriptVM::GetHostAllocsInUse() > 1) {
    // A single remaining allocation is accepted without a warning; two or more are reported with
    // their total size.
    g_ErrorManager.TraceMessagef(TT_Warning, "ScriptVM still using %d bytes in %d allocs",
                                 (int)EScriptVM::GetHostBytesInUse(), EScriptVM::GetHostAllocsInUse());
  }
}

// Creates one handler per control type, stored at the index of its type. The named pointers set
// below are typed views of the same objects, so Shutdown can go through the array alone.
void GameApp::InitControlHandlers() {
  for (int iType = 0; iType < kCONTROL_NUMTYPES; ++iType) {
    m_aControlHandlers[iType] = EControlHandlerFactory::Create(this, iType);
    EASSERT(m_aControlHandlers[iType]);
  }
  m_pControlHandler = nullptr;
  m_pUIControlHandler = nullptr;
  // The cast is unchecked: the factory must return the matching class for this type, and the same
  // holds for the casts below.
  m_pBubbleControlHandler = static_cast<EBubbleControlHandler*>(m_aControlHandlers[kCONTROL_BUBBLE]);
  m_pBubbleControlHandler->InitializeInventory();
  m_pTKControlHandler = static_cast<ETKControlHandler*>(m_aControlHandlers[kCONTROL_TELEKINESIS]);
  m_pProfileControlHandler = static_cast<EProfileControlHandler*>(m_aControlHandlers[kCONTROL_PROFILE]);
  m_pProfileControlHandler->Startup();
  m_pMenuControlHandler = static_cast<EMenuControlHandler*>(m_aControlHandlers[kCONTROL_MENU]);
  m_pDialogChoiceControlHandler =
      static_cast<EDialogChoiceControlHandler*>(m_aControlHandlers[kCONTROL_DIALOGCHOICE]);
  m_pSlideshowControlHandler = static_cast<ESlideshowControlHandler*>(m_aControlHandlers[kCONTROL_SLIDESHOW]);
  m_pSlideshowControlHandler->Startup();
  m_pFigmentControlHandler = static_cast<EFigmentControlHandler*>(m_aControlHandlers[kCONTROL_FIGMENT]);
  SetInitialized(kSUBSYSTEM_ControlHandler, true);
}

// Yields null when there is no player or when it is not an EPlayerEntity, so the cast is made only
// after the class check and callers must test the result.
EPlayerEntity* GameApp::GetPlayer1() {
  return m_pPlayer && m_pPlayer->IsA(EPlayerEntity::StaticClass()) ? static_cast<EPlayerEntity*>(m_pPlayer) : nullptr;
}

// The same checked cast as GetPlayer1, for the player's companion; null when it is missing or of
// another class.
EThoughtBubbleEntity* GameApp::GetThoughtBubble1() {
  return m_pThoughtBubble && m_pThoughtBubble->IsA(EThoughtBubbleEntity::StaticClass())
             ? static_cast<EThoughtBubbleEntity*>(m_pThoughtBubble)
             : nullptr;
}

// Creates the entities that exist outside any level, in the main domain. It can run again after
// ShutdownEntities, which clears the flag set at the end, and rebuilds the domain tree if there is
// none.
void GameApp::InitEntities() {
  EASSERT(IsInitialized(kSUBSYSTEM_ControlHandler));
  EASSERT(IsInitialized(kSUBSYSTEM_Lua));
  if (!m_pMainDomain) BuildDomainTree();
  EPlayerEntity* pPlayer = EPlayerEntity::Create(m_pMainDomain, "Ruzi");
  m_pPlayer = pPlayer;
  // The player's companion is the application's thought bubble and the
  // entity the animation display shows.
  m_pThoughtBubble = pPlayer ? pPlayer->GetBubble() : nullptr;
  m_DebugHooks.AnimDisplayEntity = m_pThoughtBubble;
  if (pPlayer) {
    pPlayer->SetupMesh("characters/divuroz.plb", kDATATYPE_COMMON, false);
    pPlayer->Reset();
  }
  m_pGlobalEntity = EMeshEntity::Create(m_pMainDomain, "Global");
  m_pGlobalEntity->AttachScript("global.GlobalClass", m_pGlobalEntity->GetName(), nullptr, false, true, true);
  LoadLocalizedTextBank("GLOBAL");
  m_pClairvoyanceCloud = CreateClairvoyanceCloudEmitter();
  // Owned directly rather than queued for deletion, so both shutdown paths delete it themselves.
  m_pPsiBlastManager = new EPsiBlastManager(m_pMainDomain, EPsiBlastManager::kNUM_BLASTS);
  m_pInvisibilityEntity = EInvisibilityEntity::Create(m_pMainDomain, "Invisibility");
  if (m_pInvisibilityEntity) m_pInvisibilityEntity->Init();
  m_pFirestartingEntity = EFirestartingEntity::Create(m_pMainDomain, "Firestarting");
  if (m_pFirestartingEntity) m_pFirestartingEntity->Init();
  // The handlers own these entities; ShutdownEntities asks them to remove what is made here.
  if (m_pDialogChoiceControlHandler) m_pDialogChoiceControlHandler->InitEntities();
  if (m_pTKControlHandler) m_pTKControlHandler->CreateClaws();
  SetInitialized(kSUBSYSTEM_Entity, true);
}

// The cloud of lines that clairvoyance draws round the screen; it waits
// inactive until clairvoyance starts.
ELineParticleEntity* GameApp::CreateClairvoyanceCloudEmitter() {
  ELineParticleEntity* pCloud = ELineParticleEntity::Create(m_pMainDomain, "Clairvoyance_Cloud");
  pCloud->SetPeriod(1.0f, 1.0f);
  pCloud->SetMaxParticles(4000);
  pCloud->SetParticleDensity(30.0f);
  pCloud->InitParticleEmitter();
  // The angles are a quarter and three quarters of pi, or 45 and 135 degrees.
  pCloud->SetConeAngle(0.785398f, 2.356194f);
  pCloud->SetParticleSpeed(1.0f, 10.0f);
  pCloud->SetParticleStartSize(15.0f, 15.0f);
  pCloud->SetMaxParticlesPerSec(100.0f);
  pCloud->SetParticleLifetime(1.0f / 3.0f, 1.0f / 3.0f);
  pCloud->SetMaxStartOffset(20.0f);
  pCloud->SetStartColor(1.0f, 1.0f, 1.0f, 0.25f);
  if (m_pGameTextureManager)
    pCloud->SetTexture(
        m_pGameTextureManager->AddTexture("workresource/textures/phatline.tga", kGAMETEXTURE_LOCKED, nullptr));
  pCloud->SetFlag(kPARTICLEEMITTER_POINTSPRITE);
  pCloud->SetFlag(kPARTICLEEMITTER_NOPHYSICS);
  pCloud->SetActive(false);
  pCloud->SetFlag(kPARTICLEEMITTER_NOZBUFFER);
  pCloud->SetFlag(kPARTICLEEMITTER_RELATIVE);
  pCloud->SetFlag(kPARTICLEEMITTER_POSTONLY);
  pCloud->AttachScript("ParticleEmitter", "Clairvoyance_Cloud", nullptr, false, true, true);
  return pCloud;
}

// Undoes InitEntities while scripts and control handlers still run. Deletions are queued first,
// pointers to the entities are cleared, and only then are the script removals and the entity
// cleanup carried out.
void GameApp::ShutdownEntities() {
  EASSERT(IsInitialized(kSUBSYSTEM_ControlHandler));
  EASSERT(IsInitialized(kSUBSYSTEM_Lua));
  DelayedDelete(m_pPlayer);
  DelayedDelete(m_pGlobalEntity);
  DelayedDelete(m_pClairvoyanceCloud);
  delete m_pPsiBlastManager;
  m_pPsiBlastManager = nullptr;
  DelayedDelete(m_pInvisibilityEntity);
  m_pInvisibilityEntity = nullptr;
  DelayedDelete(m_pFirestartingEntity);
  m_pFirestartingEntity = nullptr;
  if (m_pDialogChoiceControlHandler) m_pDialogChoiceControlHandler->ShutdownEntities();
  if (m_pTKControlHandler) m_pTKControlHandler->DestroyClaws();
  // These point at entities or scripts about to go; left set, the debug display or DumpGameContext
  // could read a destroyed object.
  m_DebugHooks.AnimDisplayEntity = nullptr;
  m_pClairvoyanceTarget = nullptr;
  m_pCurrentEntity = nullptr;
  m_pCurrentScriptObject = nullptr;
  m_pThoughtBubble = nullptr;
  m_ScriptVM.ProcessRemovals();
  CleanupDestroyedEntities(false);
  SetInitialized(kSUBSYSTEM_Entity, false);
  // Walks whatever entities still exist after the cleanup, so a deletion that was forgotten is
  // named in the trace.
  for (EEntityIter it(nullptr); it; ++it) g_ErrorManager.TraceMessagef(TT_Warning, "Entity not destroyed: %s", it->GetName());
}

// Builds the tree: under the root stand MainGame, SkyBox and Inventory, with Level inside MainGame
// and InvItems inside Inventory. Only MainGame is created with the collision manager. Because
// Level is a child, clearing MainGame takes it along, which Shutdown relies on.
void GameApp::BuildDomainTree() {
  if (!m_pSceneManager) m_pSceneManager = new ESceneManager();
  EDomain* pRoot = m_pSceneManager->GetDefaultSceneRootDomain();
  m_pMainDomain = pRoot->CreateChildDomain("MainGame", &ECollisionManager::sm_CM);
  m_pLevelDomain = m_pMainDomain->CreateChildDomain("Level");
  m_pSkyBoxDomain = pRoot->CreateChildDomain("SkyBox");
  m_pInventoryDomain = pRoot->CreateChildDomain("Inventory");
  m_pInvItemsDomain = m_pInventoryDomain->CreateChildDomain("InvItems");
  m_pSceneManager->SetActiveDomain(m_pMainDomain);
}

// Each step takes down only what start-up made, so that a start-up that
// ended early (the renderer did not start) shuts down cleanly too.
bool GameApp::Shutdown() {
  // The active handler is let go before its entities are destroyed; the asserts further down check
  // that none has become active since.
  SetControlHandler(kCONTROL_NONE, nullptr);
  ELoadingScreen::DestroyLoadingScreen();

  // The entities of the game's domains go while the script host still runs.
  // The collision world lets go of the level before its domain goes.
  if (m_pLevelDomain && ECollisionManager::sm_CM.GetRootDomain() == m_pLevelDomain)
    ECollisionManager::sm_CM.Unregister(m_pLevelDomain);
  // The blasts go with the manager, before "MainGame" is emptied.
  delete m_pPsiBlastManager;
  m_pPsiBlastManager = nullptr;
  if (m_pMainDomain) m_pMainDomain->Clear();
  m_pLevelDomain = nullptr;  // it went with "MainGame"
  // Created in the main domain and so gone with its Clear; the pointers are only reset, as
  // deleting them would free the entities twice.
  m_pInvisibilityEntity = nullptr;
  m_pFirestartingEntity = nullptr;
  if (m_pInvItemsDomain) m_pInvItemsDomain->Clear();
  DelayedDelete(m_pPlayer);
  DelayedDelete(m_pGlobalEntity);
  DelayedDelete(m_pClairvoyanceCloud);
  if (m_pDialogChoiceControlHandler) m_pDialogChoiceControlHandler->ShutdownEntities();
  // Carries out the deletions queued above, while the script host is still running.
  CleanupDestroyedEntities(false);

  m_DialogManager.Shutdown();

  // These two are shut down again in the loop over all handlers below, so their Shutdown must
  // accept a second call.
  if (m_aControlHandlers[kCONTROL_SLIDESHOW]) m_aControlHandlers[kCONTROL_SLIDESHOW]->Shutdown();
  if (m_aControlHandlers[kCONTROL_FIGMENT]) m_aControlHandlers[kCONTROL_FIGMENT]->Shutdown();

  if (m_pScreenFade) {
    m_pScreenFade->Shutdown();
    delete m_pScreenFade;
    m_pScreenFade = nullptr;
  }

  delete m_pMapCamera;
  m_pMapCamera = nullptr;

  if (m_Prefs.m_bDebugServer && m_pDebugManager) {
    m_pDebugManager->Shutdown(true);
    delete m_pDebugManager;
    m_pDebugManager = nullptr;
  }

  m_UserInterface.Shutdown();
  if (m_pUIMenu) m_pUIMenu->Shutdown();
  if (m_pSayLineDisplayManager) m_pSayLineDisplayManager->Shutdown();
  if (m_pScriptSpriteManager) m_pScriptSpriteManager->Shutdown();
  if (m_pSaveLoadInterface) m_pSaveLoadInterface->Shutdown();
  if (m_p2DLinesManager) m_p2DLinesManager->Shutdown();
  if (m_pScriptTextManager) m_pScriptTextManager->Shutdown();

  for (EControlHandler* handler : m_aControlHandlers) {
    if (handler) handler->Shutdown();
  }

  EASSERT(GetControlHandlerType() == kCONTROL_NONE);
  // A start that ended before InitLua has no interpreter, and calling the shutdown hook would then
  // fail. The asserts on both sides check that the hook does not activate a handler.
  if (IsInitialized(kSUBSYSTEM_Lua)) ShutdownLua();
  EASSERT(GetControlHandlerType() == kCONTROL_NONE);

  // A level left running has no unload: the mesh volumes its scripts made
  // let go of their meshes here, before the meshes go, and every other
  // volume goes with them.
  ETriggerBase::onUnloadLevel1();
  ETriggerBase::onUnloadLevel2();
  EMeshManager::Destroy();
  // A start that failed before the cache was made has none to let go.
  if (EAnimManager::IsCreated()) EAnimManager::Destroy();
  // The destroy functions are static and do not touch the application's copies, so the pointers
  // are reset by hand below.
  EBlendAnimManager::destroyBlendAnimManager();
  EEventAnimManager::destroyEventAnimManager();
  EDialogueManager::destroyDialogueManager();
  EPathAIManager::destroyPathAIManager();
  m_pBlendAnimManager = nullptr;
  m_pEventAnimManager = nullptr;
  m_pDialogueManager = nullptr;
  m_pPathAIManager = nullptr;

  ShutdownSound();

  // The log file is closed before the console that writes it is taken down, and the error
  // manager's callback to the console is then removed.
  if (m_Prefs.m_bStartLog) SingletonTWConsole::StopLogFile();
  SingletonTWConsole::ShutdownConsole();
  g_ErrorManager.SetConsoleCallback(nullptr);

  if (m_pRecordPlayback) m_pRecordPlayback->Close();

  // Cleared only if it still refers to this logger, and before the delete, so the global never
  // points at freed memory.
  if (g_pGameplayLogger == m_pGameplayLogger) g_pGameplayLogger = nullptr;
  delete m_pGameplayLogger;
  m_pGameplayLogger = nullptr;

  // Comes after the managers and menus above, and releases the plain renderer textures, such as
  // the map's alpha mask, that no manager owns.
  ShutdownRender();
  return true;
}

// Registered in StartUp as the error manager's context callback, so it may be called at awkward
// moments: each pointer is tested, and missing strings are traced as empty text.
void GameApp::DumpGameContext() {
  STUBBED("memory info");
  if (!gGameApp) return;
  g_ErrorManager.TraceMessagef("Build: %s", gGameApp->GetBuildString() ? gGameApp->GetBuildString() : "");
  if (gGameApp->m_pCurrentEntity) g_ErrorManager.TraceMessagef("Entity: %s", gGameApp->m_pCurrentEntity->GetName());
  if (gGameApp->m_pCurrentScriptObject) {
    const char* name = gGameApp->m_pCurrentScriptObject->GetName();
    g_ErrorManager.TraceMessagef("LSO: %s", name ? name : "");
  }
  double mb = GetAvailableMemoryMB();
  // Zero is a real reading; only the negative value from GetAvailableMemoryMB means that the
  // system gave no figure.
  if (mb >= 0.0) g_ErrorManager.TraceMessagef("Avail Mem: %.1f MB", mb);
  else g_ErrorManager.TraceMessagef("Avail Mem: unknown");
}

// Registered in StartUp for problems the game survives: it raises the on-screen notice and keeps
// the message for it. Without an application there is nowhere to show it, so it is dropped.
void GameApp::OnNonfatalProblem(const char* szMessage) {
  if (!gGameApp) return;
  gGameApp->m_DebugHooks.ShowCheckMessageLogMessage();
  gGameApp->m_DebugHooks.SetLastImportantMessage(szMessage);
}
