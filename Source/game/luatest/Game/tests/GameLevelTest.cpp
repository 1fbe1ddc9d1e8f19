// Levels: names from requests, refused requests, the camera channels, the
// entity dump, and whole levels loaded and unloaded by the running game
// from loose files and from a level pack.
#include "Game/GameApp.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CollisionTreeWriter.h"
#include "Entity/PlayerEntity.h"
#include "Game/Camera.h"
#include "Game/DialogChoiceControlHandler.h"
#include "Game/ScreenOverlays.h"
#include "NavMeshWriter.h"
#include "Game/CameraPath.h"
#include "Game/GameLevelNames.h"
#include "Game/GameShaders.h"
#include "Game/LoadingScreen.h"
#include "Game/PCGameApp.h"
#include "Game/tests/StartGame.h"
#include "TWUtil/StartUpFailure.h"
#include "Game/SaveLoadGame.h"
#include "Game/UIMenu.h"
#include "Game/RecordPlayback.h"
#include "Lua/lua.h"
#include "Path/PathManager.h"
#include "Path/SplineController.h"
#include "PathAI/PathAIManager.h"
#include "PlbWriter.h"
#include "PpfWriter.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/NavMesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"
#include "Game/ShaderConstants.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/FontWriter.h"
#include "TWGraphics/Color.h"
#include "VERirezo/Font.h"
#include "VERirezo/tests/FontTestSupport.h"
#include "ClawStandIns.h"

namespace {

TEST(LevelNames, FromTheRequestedPath) {
  struct Case {
    const char* path;
    const char* full;
    const char* code;
    const char* script;
    const char* cls;
  } cases[] = {
      {"workresource\\levels\\cakc.plb", "CAKC", "CAKC", "scripts/CA/CAKC.lua", "ca.CAKC"},
      {"workresource\\levels\\bbl1_night.plb", "BBL1_NIGHT", "BBL1", "scripts/BB/BBL1_NIGHT.lua", "bb.BBL1_NIGHT"},
      {"levels/mcbb.plb", "MCBB", "MCBB", "scripts/MC/MCBB.lua", "mc.MCBB"},
      {"cabu", "CABU", "CABU", "scripts/CA/CABU.lua", "ca.CABU"},
      {"\\stmu.plb", "\\STMU", "\\STM", "scripts/\\S/\\STMU.lua", "\\s.\\STMU"},  // a lone leading separator
      {"ab.x.plb", "AB", "AB", "scripts/AB/AB.lua", "ab.AB"},
  };
  for (const Case& c : cases) {
    char full[300], code[5], script[300], cls[300];
    levelnames::FullLevelName(c.path, full, sizeof(full));
    levelnames::LevelCode(full, code);
    levelnames::LevelScriptPath(full, script, sizeof(script));
    levelnames::LevelScriptClass(full, cls, sizeof(cls));
    EXPECT_STREQ(c.full, full) << c.path;
    EXPECT_STREQ(c.code, code) << c.path;
    EXPECT_STREQ(c.script, script) << c.path;
    EXPECT_STREQ(c.cls, cls) << c.path;
  }
}

TEST(LevelNames, LevelsThatAreNeverAutosaved) {
  struct Case {
    const char* code;
    bool allowed;
  } cases[] = {{"MCBB", false}, {"cabu", false}, {"StMu", false}, {"CAKC", true}, {"MCB", true}, {"", true}};
  for (const Case& c : cases) EXPECT_EQ(c.allowed, levelnames::AutosaveAllowedForCode(c.code)) << c.code;
}

class LevelApp : public GameApp {
public:
  EVec2* GetMousePoint() override { return &m_vPoint; }
  void UnlockAchievement(const char*) override {}
  EVec2 m_vPoint;
};

class NoteHandler : public EControlHandler {
public:
  explicit NoteHandler(CONTROL_HANDLER_TYPE eType) : EControlHandler(nullptr) { m_eType = eType; }
  CONTROL_HANDLER_TYPE Type() override { return m_eType; }
  void HandleControls_Internal(Input&) override {}
};

std::vector<std::string>* s_pLevelLines = nullptr;
void CaptureLevelLine(const char* text) {
  if (s_pLevelLines) s_pLevelLines->push_back(text ? text : "");
}

// An application with its cameras, channels and handlers, its traces
// captured.
class LevelServices : public ::testing::Test {
protected:
  void SetUp() override {
    s_pLevelLines = &m_lines;
    g_ErrorManager.SetConsoleCallback(CaptureLevelLine);
    m_pPrevApp = gGameApp;
    gGameApp = &m_app;
    for (int i = 0; i < GameApp::kNUM_CAMERAS; ++i) {
      m_app.m_aCameras[i] = new ECamera();
      m_app.m_aCameras[i]->Init(kCAMERA_CHASE);
    }
    for (int i = 0; i < 8; ++i) m_app.m_aCameraChannels[i].m_pCamera = m_app.m_aCameras[i];
    for (int i = 0; i < kCONTROL_NUMTYPES; ++i) {
      m_apHandlers[i] = new NoteHandler((CONTROL_HANDLER_TYPE)i);
      m_app.m_aControlHandlers[i] = m_apHandlers[i];
    }
    m_app.m_pControlHandler = m_apHandlers[kCONTROL_PLAYER];
  }
  void TearDown() override {
    m_app.m_pControlHandler = nullptr;
    EControlHandler::PauseControls(false, false);
    gGameApp = m_pPrevApp;
    g_ErrorManager.SetConsoleCallback(nullptr);
    s_pLevelLines = nullptr;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& s : m_lines) n += s.find(text) != std::string::npos;
    return n;
  }
  // Whether the camera's next update was marked discontinuous: an update
  // takes the mark.
  static bool TakeDiscontinuity(ECamera* pCamera) {
    static const Input s_NoInput = Input();
    pCamera->Update(&s_NoInput, 0.0f);
    return pCamera->GetLastUpdateDiscontinuous();
  }

  LevelApp m_app;
  GameApp* m_pPrevApp = nullptr;
  NoteHandler* m_apHandlers[kCONTROL_NUMTYPES];
  std::vector<std::string> m_lines;
};

TEST_F(LevelServices, RequestsThatCannotNameALevelAreRefused) {
  m_app.RequestNewLevel("workresource\\levels\\cakc.plb", false);
  EXPECT_TRUE(m_app.m_bNewLevelRequested);
  EXPECT_STREQ("workresource\\levels\\cakc.plb", m_app.m_szRequestedLevel);
  m_app.m_bNewLevelRequested = false;
  for (const char* path : {"workresource\\levels\\ca.plb", "levels/BBL1_night-2.plb", "CAKC"}) {
    m_app.RequestNewLevel(path, false);
    EXPECT_TRUE(m_app.m_bNewLevelRequested) << path;
    EXPECT_STREQ(path, m_app.m_szRequestedLevel);
    m_app.m_bNewLevelRequested = false;
  }
  m_app.RequestNewLevel("workresource\\levels\\cakc.plb", false);
  m_app.m_bNewLevelRequested = false;

  // Each refusal names the level and the reason; what was asked before stays.
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {"workresource\\levels\\x.plb", "Level 'X' (path 'workresource\\levels\\x.plb') not loaded: a level name has at least 2 characters"},
      {"levels\\.plb", "Level '' (path 'levels\\.plb') not loaded: the path names no level"},
      {"", "Level '' (path '') not loaded: the path names no level"},
      {"workresource\\levels\\" + std::string(51, 'a') + ".plb", "not loaded: a level name has at most 50 characters"},
      {"workresource\\levels\\" + std::string(300, 'a') + ".plb", "not loaded: its path is longer than 299 characters"},
      {"workresource\\levels\\ca kc.plb", "Level 'CA KC' (path 'workresource\\levels\\ca kc.plb') not loaded: a level name has only letters"},
      {"\\cakc.plb", "Level '\\CAKC'"},
      {"levels\\ca%sc.plb", "Level 'CA%SC'"},
      {"levels\\caf\xc3\xa9.plb", "a level name has only letters, digits, '_' and '-'"},
  };
  for (const auto& c : cases) {
    m_lines.clear();
    m_app.RequestNewLevel(c.path.c_str(), false);
    EXPECT_FALSE(m_app.m_bNewLevelRequested) << c.path;
    EXPECT_STREQ("workresource\\levels\\cakc.plb", m_app.m_szRequestedLevel) << c.path;
    EXPECT_EQ(1, Count(c.why)) << c.path << "\n" << (m_lines.empty() ? "" : m_lines[0]);
    EXPECT_EQ(1, Count("; the game goes on as it was")) << c.path;
  }
  // A request without a path asks for the level requested before.
  m_app.RequestNewLevel(nullptr, false);
  EXPECT_TRUE(m_app.m_bNewLevelRequested);
}

TEST_F(LevelServices, AssigningCamerasToChannels) {
  ECamera** cams = m_app.m_aCameras;
  for (int i = 0; i < GameApp::kNUM_CAMERAS; ++i) TakeDiscontinuity(cams[i]);
  // Each row starts from the controls paused, so that a re-derivation under
  // a chase camera shows as running controls.
  struct Case {
    const char* what;
    int cameraType;  // the camera's type before the assignment
    int camera, channel;
    bool byIndex;
    bool marked;      // the assigned camera is marked discontinuous
    bool rederived;   // the control mode was derived again
  } cases[] = {
      {"chase for chase on the main channel", kCAMERA_CHASE, 3, 0, true, true, false},
      {"the same camera by index does nothing", kCAMERA_CHASE, 3, 0, true, false, false},
      {"the same camera by object marks again", kCAMERA_CHASE, 3, 0, false, true, false},
      {"a fly camera onto the main channel", kCAMERA_FLY, 4, 0, true, true, true},
      {"replacing the fly camera", kCAMERA_CHASE, 2, 0, true, true, true},
      {"another channel never touches the controls", kCAMERA_FLY, 6, 5, true, false, false},
  };
  for (const Case& c : cases) {
    cams[c.camera]->Init((CAMERATYPE)c.cameraType);
    TakeDiscontinuity(cams[c.camera]);
    EControlHandler::PauseControls(true, false);
    if (c.byIndex)
      m_app.AssignCameraToChannel(c.camera, c.channel);
    else
      m_app.AssignCameraToChannel(cams[c.camera], c.channel);
    EXPECT_EQ(cams[c.camera], m_app.GetCameraChannel(c.channel).m_pCamera) << c.what;
    EXPECT_EQ(c.marked, TakeDiscontinuity(cams[c.camera])) << c.what;
    // Derived under a chase camera the controls run; under a fly camera
    // they stay paused; untouched they stay paused.
    const bool bRunning = !EControlHandler::ControlsPaused();
    EXPECT_EQ(c.rederived && m_app.GetCurrentCamera()->GetType() != kCAMERA_FLY, bRunning) << c.what;
  }
  // Changing a camera to or from fly derives the mode again wherever it is.
  EControlHandler::PauseControls(true, false);
  m_app.SetCameraType(7, kCAMERA_FLY);
  EXPECT_EQ(kCAMERA_FLY, m_app.GetCamera(7)->GetType());
  EXPECT_FALSE(EControlHandler::ControlsPaused()) << "the main channel shows a chase camera";
  EControlHandler::PauseControls(true, false);
  m_app.SetCameraType(7, kCAMERA_RAIL);
  EXPECT_FALSE(EControlHandler::ControlsPaused());
  EControlHandler::PauseControls(true, false);
  m_app.SetCameraType(m_app.GetCamera(5), kCAMERA_SCRIPT);
  EXPECT_TRUE(EControlHandler::ControlsPaused()) << "neither type is fly";

  // The main channel keeps its camera.
  ECamera* pMain = m_app.GetCurrentCamera();
  m_app.AssignCameraToChannel(nullptr, 0);
  EXPECT_EQ(pMain, m_app.GetCurrentCamera());
  EXPECT_EQ(1, Count("AssignCameraToChannel: the main channel needs a camera"));
  m_app.AssignCameraToChannel(nullptr, 9);
  EXPECT_EQ(nullptr, m_app.GetCameraChannel(9).m_pCamera);
}

TEST_F(LevelServices, IndicesOutOfRangeAreFatal) {
  g_ErrorManager.SetConsoleCallback(nullptr);  // the report goes to standard error
  EXPECT_DEATH(m_app.GetCameraChannel(12), "dwChannelIndex < kNUM_CAMERA_CHANNELS");
  EXPECT_DEATH(m_app.AssignCameraToChannel(0, 12), "dwChannelIndex < kNUM_CAMERA_CHANNELS");
  EXPECT_DEATH(m_app.AssignCameraToChannel(9, 0), "dwCameraIndex < kNUM_CAMERAS");
  EXPECT_DEATH(m_app.GetCamera(9), "dwCameraIndex < kNUM_CAMERAS");
  EXPECT_DEATH(m_app.GetCamera(-1), "dwCameraIndex < kNUM_CAMERAS");
}

TEST_F(LevelServices, EntityDumpListsTheActiveDomainsInThreeSections) {
  ESceneManager scenes;
  m_app.m_pSceneManager = &scenes;
  EDomain* pRoot = scenes.GetDefaultSceneRootDomain();
  EDomain* pAwake = pRoot->CreateChildDomain("Awake");
  EDomain* pAsleep = pRoot->CreateChildDomain("Asleep");
  pAsleep->SetSleepFlag(true);

  m_app.DumpEntityInfo();
  EXPECT_EQ(3, Count("Total entities in category: 0"));

  m_lines.clear();
  EMeshEntity* pRunning = EMeshEntity::Create(pAwake, "runner");
  pRunning->SetPosition(EVec3(-1.7f, 2.9f, 0.5f));
  pRunning->SetTransientFlag(ENTITYTRANSIENT_SIMULATED, true);
  EMeshEntity* pIdle = EMeshEntity::Create(pRoot, "idle");
  EEntity* pPlain = ELineParticleEntity::Create(pAwake, "plain");
  EMeshEntity* pSleeper = EMeshEntity::Create(pAsleep, "sleeper");
  ASSERT_TRUE(pRunning && pIdle && pPlain && pSleeper);
  pIdle->SetTransientFlag(ENTITYTRANSIENT_SIMULATED, false);
  m_app.DumpEntityInfo();
  const std::vector<std::string> expected = {
      "----------------------------------------------", "Simulating mesh entities in active domains",
      "----------------------------------------------", "Entity 'runner', position (-1, 2, 0)",
      "----------------------------------------------", "Total entities in category: 1",
      "----------------------------------------------", "----------------------------------------------",
      "Non-simulating mesh entities in active domains", "----------------------------------------------",
      "Entity 'idle', position (0, 0, 0)",              "----------------------------------------------",
      "Total entities in category: 1",                  "----------------------------------------------",
      "----------------------------------------------", "Non-mesh entities in active domains",
      "----------------------------------------------", "Entity 'plain'",
      "----------------------------------------------", "Total entities in category: 1",
      "----------------------------------------------"};
  std::vector<std::string> got;
  for (const std::string& line : m_lines) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    got.push_back(s);
  }
  EXPECT_EQ(expected, got);
  for (EEntity* e : {(EEntity*)pRunning, (EEntity*)pIdle, pPlain, (EEntity*)pSleeper}) {
    e->InternalDelayedDelete();
    delete e;
  }
  m_app.m_pSceneManager = nullptr;
}

TEST_F(LevelServices, MemoryStateIsWhatTheRendererHoldsOutOf960MiB) {
  float used = -1.0f, total = 0.0f;
  m_app.GetRetailMemState(used, total);
  EXPECT_EQ(0.0f, used) << "no renderer, nothing held";
  EXPECT_EQ(960.0f * 1048576.0f, total);
}

TEST_F(LevelServices, SkyBoxSlots) {
  char tmpl[] = "/tmp/quillomar-skybox-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  const std::string dir = tmpl;
  PlbSceneDesc sky;
  sky.root.name = "Sky";
  std::vector<uint8_t> bytes;
  WritePlbScene(bytes, sky);
  ASSERT_TRUE(SaveBytes(dir + "/sky.plb", bytes));
  ESceneManager scenes;
  m_app.m_pSceneManager = &scenes;
  m_app.m_pSkyBoxDomain = scenes.GetDefaultSceneRootDomain()->CreateChildDomain("SkyBox");
  const std::string path = dir + "/sky.plb";

  EXPECT_TRUE(m_app.SetSkyBox(path.c_str(), 1));
  EXPECT_TRUE(m_app.SetSkyBox(path.c_str(), 2));
  EXPECT_TRUE(m_app.m_bSkyBoxSet);
  EDomain* one = m_app.m_pSkyBoxDomain->FindDomain("SkyBox1");
  EDomain* two = m_app.m_pSkyBoxDomain->FindDomain("SkyBox2");
  ASSERT_TRUE(one && two);
  EXPECT_TRUE(one->IsSleeping());
  EXPECT_FALSE(two->IsSleeping()) << "the box loaded last is the active one";

  EXPECT_FALSE(m_app.SetSkyBox(path.c_str(), 1));
  EXPECT_EQ(1, Count("SetSkyBox: Skybox is already loaded in slot 1"));
  m_app.SetActiveSkyBox(1);
  EXPECT_FALSE(one->IsSleeping());
  EXPECT_TRUE(two->IsSleeping());
  m_app.SetActiveSkyBox(7);
  EXPECT_EQ(1, Count("SetActiveSkyBox: Did not find skybox in slot 7"));
  EXPECT_FALSE(m_app.SetSkyBox((dir + "/missing.plb").c_str(), 3));
  EXPECT_EQ(0, system(("rm -rf '" + dir + "'").c_str()));
  m_app.m_pSkyBoxDomain = nullptr;
  m_app.m_pSceneManager = nullptr;
}

// ---------------------------------------------------------------------------
// Whole levels in the running game

std::vector<std::string>* s_pGameLines = nullptr;
void CaptureGameLine(const char* text) {
  if (s_pGameLines) s_pGameLines->push_back(text ? text : "");
}

// Starts the game in a folder of the test's own: a boot script, the
// default level script, two levels with their scenes and level scripts.
// The level scripts record the load state each state message sees
// through the test's native "NoteState".
class RunningLevels : public ::testing::Test {
protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    char tmpl[] = "/tmp/quillomar-levels-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    m_dir = tmpl;
    ASSERT_NE(nullptr, getcwd(m_oldCwd, sizeof(m_oldCwd)));
    ASSERT_EQ(0, system(("mkdir -p '" + m_dir + "/run/WorkResource/scripts/ca' '" + m_dir +
                         "/run/WorkResource/scripts/global' '" + m_dir + "/run/WorkResource/Levels' '" + m_dir +
                         "/run/WorkResource/PCLevelPackFiles'")
                            .c_str()));
    ASSERT_EQ(0, chdir((m_dir + "/run").c_str()));
    Write("WorkResource/scripts/boot.lua",
          "function run_hook(name) end\n"
          "function SetupLevelMenu() end\n");
    ASSERT_TRUE(fonttest::WriteStartUpFonts("WorkResource"));
    clawstandins::Write("WorkResource");
    // A level class: records its state messages and keeps a saved table.
    const char* kLevelClass =
        "function %s()\n"
        "  local o = CreateObject(nil)\n"
        "  o.setState = function(self, s) APISetState(self, s) end\n"
        "  o.onPreBeginLevel = function(self) NoteState('pre') self.pendingStateMessage = nil end\n"
        "  o.onBeginLevel = function(self) NoteState('begin') self.pendingStateMessage = nil end\n"
        "  o.onPostBeginLevel = function(self) NoteState('post') self.pendingStateMessage = nil end\n"
        "  o.onEndLevel = function(self) NoteState('end') end\n"
        "  return o\n"
        "end\n";
    char text[1024];
    snprintf(text, sizeof(text), kLevelClass, "CAKC");
    Write("WorkResource/scripts/ca/CAKC.lua", text);
    snprintf(text, sizeof(text), kLevelClass, "DefaultLevelScript");
    Write("WorkResource/scripts/global/DefaultLevelScript.lua", text);
    Write("WorkResource/scripts/global/GlobalClass.lua",
          "function GlobalClass()\n"
          "  local o = CreateObject(nil)\n"
          "  o.setState = function(self, s) APISetState(self, s) end\n"
          "  o.saved = {}\n"
          "  return o\n"
          "end\n");
    const std::vector<uint8_t> bytes = MakeRoomScene();
    m_scene = bytes;
    ASSERT_TRUE(SaveBytes("WorkResource/Levels/CAKC.plb", bytes));
    ASSERT_TRUE(SaveBytes("WorkResource/Levels/CAGP.plb", bytes));
    m_pOldFiles = gFile;
    gFile = new EFileManager();
    gFile->AddReadPath("WorkResource", false);
    gFile->SetWritePath("WorkResource");
    s_pGameLines = &m_lines;
  }
  void TearDown() override {
    if (m_dir.empty()) return;
    s_pGameLines = nullptr;
    delete gFile;
    gFile = m_pOldFiles;
    EXPECT_EQ(0, chdir(m_oldCwd));
    EXPECT_EQ(0, system(("rm -rf '" + m_dir + "'").c_str()));
  }
  void Write(const char* path, const char* text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  void WritePrefs(const char* text) {
    for (const std::string& path : {m_dir + "/quillomar.ini", m_dir + "/run/quillomar.ini"}) Write(path.c_str(), text);
  }
  // The started game; null, the test failed with the start's reason and
  // output and the partly started game shut down, when it did not start.
  PCGameApp* Start() {
    PCGameApp* app = new PCGameApp();
    std::string startLog;
    if (!StartGameCapturingItsOutput(app, &startLog)) {
      ADD_FAILURE() << "the game did not start: " << (startup::HasFailed() ? startup::Failure() : "no step named")
                    << "\n" << startLog;
      testing::internal::CaptureStderr();
      app->Shutdown();
      testing::internal::GetCapturedStderr();
      delete app;
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return nullptr;
    }
    g_ErrorManager.SetConsoleCallback(CaptureGameLine);
    RegisterNative(app);
    return app;
  }
  void Stop(PCGameApp* app) {
    g_ErrorManager.SetConsoleCallback(nullptr);
    testing::internal::CaptureStderr();
    app->Shutdown();
    testing::internal::GetCapturedStderr();
    delete app;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  static int NoteState(lua_State* L) {
    const char* what = lua_isstring(L, 1) ? lua_tostring(L, 1) : "?";
    s_notes += std::string(what) + std::to_string(gGameApp->GetLevelLoadedState()) + ";";
    return 0;
  }
  static void RegisterNative(PCGameApp* app) { lua_register(app->GetScriptVM()->GetGlobalState(), "NoteState", NoteState); }
  // One global-input step serves the request.
  void Request(PCGameApp* app, const char* path) {
    app->RequestNewLevel(path, false);
    Input none;
    app->ProcessGlobalInput(none);
    ASSERT_FALSE(app->m_bNewLevelRequested);
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& s : m_lines) n += s.find(text) != std::string::npos;
    return n;
  }
  bool Global(PCGameApp* app, const char* code) {
    float ok = 0.0f;
    return app->GetScriptVM()->RunLuaCommands(code, nullptr, &ok, 0) && ok == 1.0f;
  }

  std::string m_dir;
  char m_oldCwd[4096];
  EFileManager* m_pOldFiles = nullptr;
  std::vector<std::string> m_lines;
  std::vector<uint8_t> m_scene;
  static std::string s_notes;
};
std::string RunningLevels::s_notes;

TEST_F(RunningLevels, LoadsFromLooseFilesAndRebootsBetweenLevels) {
  WritePrefs("debug_server 0\nsound 0\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  s_notes.clear();
  Request(app, "workresource\\levels\\cakc.plb");
  EXPECT_TRUE(app->LevelLoaded());
  EXPECT_EQ(3, app->GetLevelLoadedState());
  EXPECT_STREQ("CAKC", app->GetFullCurrentLevelName());
  EXPECT_STREQ("CAKC", app->m_szCurrentLevelName);
  EXPECT_EQ("pre0;begin1;post2;", s_notes) << "each message sees the state set after the one before";
  EXPECT_EQ(0, Count("Level script not found"));
  ASSERT_NE(nullptr, app->GetScriptVM()->FindScriptByName("LevelScript"));
  ASSERT_NE(nullptr, app->m_pLevelDomain->FindMesh("Floor")) << "the scene was read into \"Level\"";
  EXPECT_EQ(0, Count("Removing Level Script")) << "the first load neither unloads nor reboots";

  // The first level's globals go with the interpreter; of its camera
  // paths only the kept one stays.
  ASSERT_TRUE(app->GetScriptVM()->RunLuaCommands("gFirstLevel = 1", nullptr, nullptr, 0));
  ASSERT_NE(nullptr, app->m_pCameraPaths);
  app->m_pCameraPaths->ElementNew();
  app->m_pCameraPaths->ElementGet(app->m_pCameraPaths->ElementNew())->SetKeep(true);
  ASSERT_EQ(2, app->m_pCameraPaths->GetNumUsed());
  s_notes.clear();
  Request(app, "workresource\\levels\\cagp.plb");
  EXPECT_EQ(1, Count("Removing Level Script"));
  EXPECT_EQ("end3;", s_notes) << "EndLevel in the old interpreter; the new one lacks the test's native";
  EXPECT_STREQ("CAGP", app->GetFullCurrentLevelName());
  EXPECT_EQ(1, Count("Level script not found. Using Global.DefaultLevelScript instead"));
  EXPECT_FALSE(Global(app, "if gFirstLevel == 1 then return 1 end return 0"));
  EXPECT_EQ(1, app->m_pCameraPaths->GetNumUsed());
  EXPECT_EQ(3, app->GetLevelLoadedState());

  // A level whose scene is missing ends with no level loaded and the menus back.
  EMainPage* pTitle = app->GetUIMenu()->GetMainMenu();
  EMenuPage* pShown = app->GetUIMenu()->GetInGameMenu()->GetDebugMenu();
  pTitle->SetVisiblePage(pShown, false);
  Request(app, "workresource\\levels\\none.plb");
  EXPECT_FALSE(app->LevelLoaded());
  EXPECT_EQ(pShown, pTitle->GetCurrentPage()) << "with main_menu on the menus come back on the page shown";
  EXPECT_EQ(1, Count("Level 'NONE' did not load"));
  EXPECT_EQ(nullptr, app->GetScriptVM()->FindScriptByName("LevelScript"));
  Stop(app);
}

// A boot script whose start-up hook asks for a level (as a level maker's
// does to start on it) asks again each time the interpreter is rebuilt
// between levels; the level requested is still the one that loads.
TEST_F(RunningLevels, TheStartUpHooksLevelDoesNotReplaceTheLevelRequested) {
  Write("WorkResource/scripts/boot.lua",
        "function run_hook(name) if name == 'startup' then LoadNewLevel('CAKC') end end\n"
        "function SetupLevelMenu() end\n");
  WritePrefs("debug_server 0\nsound 0\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  Input none;
  ASSERT_TRUE(app->m_bNewLevelRequested);
  app->ProcessGlobalInput(none);
  ASSERT_TRUE(app->LevelLoaded());
  EXPECT_STREQ("CAKC", app->GetFullCurrentLevelName());
  Request(app, "workresource\\levels\\cagp.plb");
  EXPECT_STREQ("CAGP", app->GetFullCurrentLevelName());
  EXPECT_EQ(1, Count("Loading new level 'CAGP'"));
  Stop(app);
}

// A request the loader cannot take changes nothing: before any level (a
// request with no path recorded yet) and with a level running, which goes
// on with its level script, its interpreter and its scene.
TEST_F(RunningLevels, ARequestTheLoaderCannotTakeLeavesWhatRuns) {
  ASSERT_TRUE(SaveBytes("WorkResource/Levels/X.plb", m_scene));
  WritePrefs("debug_server 0\nsound 0\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  Request(app, nullptr);
  EXPECT_FALSE(app->LevelLoaded());
  EXPECT_EQ(1, Count("Level '' (path '') not loaded: the path names no level"));
  EXPECT_EQ(0, Count("Loading new level"));

  Request(app, "workresource\\levels\\cakc.plb");
  ASSERT_TRUE(app->LevelLoaded());
  ASSERT_TRUE(app->GetScriptVM()->RunLuaCommands("gStillHere = 1", nullptr, nullptr, 0));
  EScriptObject* pLevelScript = app->GetScriptVM()->FindScriptByName("LevelScript");
  for (const char* path : {"workresource\\levels\\X.plb", "workresource\\levels\\C K.plb"}) {
    Request(app, path);
    EXPECT_TRUE(app->LevelLoaded()) << path;
    EXPECT_EQ(3, app->GetLevelLoadedState()) << path;
    EXPECT_STREQ("CAKC", app->GetFullCurrentLevelName()) << path;
    EXPECT_EQ(pLevelScript, app->GetScriptVM()->FindScriptByName("LevelScript")) << path;
    EXPECT_NE(nullptr, app->m_pLevelDomain->FindMesh("Floor")) << path;
  }
  EXPECT_EQ(1, Count("Level 'X' (path 'workresource\\levels\\X.plb') not loaded: a level name has at least 2 characters"));
  EXPECT_EQ(1, Count("Level 'C K' (path 'workresource\\levels\\C K.plb') not loaded"));
  EXPECT_EQ(1, Count("Loading new level"));
  EXPECT_EQ(0, Count("Removing Level Script"));
  EXPECT_TRUE(Global(app, "if gStillHere == 1 then return 1 end return 0")) << "the interpreter was not rebuilt";
  Stop(app);
}

// After a return to the start menu the next level starts a fresh interpreter
// too, as every load after the first does (the level that ran last is gone;
// only the saveable state crosses), and finds its level script.
TEST_F(RunningLevels, TheLoadAfterAReturnToTheStartMenuRebootsTheInterpreter) {
  WritePrefs("debug_server 0\nsound 0\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  Request(app, "workresource\\levels\\cakc.plb");
  ASSERT_TRUE(app->LevelLoaded());
  ASSERT_TRUE(app->GetScriptVM()->RunLuaCommands("gFirstLevel = 1 gLSO.Global.saved = { kept = 7 }", nullptr, nullptr, 0));

  app->m_bReturnToStartMenuRequested = true;
  Input none;
  app->ProcessGlobalInput(none);
  ASSERT_FALSE(app->LevelLoaded());
  EXPECT_TRUE(Global(app, "if gFirstLevel == 1 then return 1 end return 0")) << "the return itself does not reboot";

  Request(app, "workresource\\levels\\cakc.plb");
  ASSERT_TRUE(app->LevelLoaded());
  EXPECT_FALSE(Global(app, "if gFirstLevel == 1 then return 1 end return 0"));
  EXPECT_TRUE(Global(app, "if gLSO.Global.saved.kept == 7 then return 1 end return 0"));
  EXPECT_EQ(0, Count("Level script not found"));
  EXPECT_NE(nullptr, app->GetScriptVM()->FindScriptByName("LevelScript"));
  Stop(app);
}

// The camp's levels load the journal's five map scenes afresh each time;
// other levels have none.
TEST_F(RunningLevels, CampLevelsLoadTheJournalsMapScenes) {
  ASSERT_EQ(0, mkdir("WorkResource/Levels/CA_Campgrounds", 0755));
  for (const char* name :
       {"CA_MAP", "CA_MAP_CABHoverlay", "CA_MAP_CAGPoverlay", "CA_MAP_CAMAoverlay", "CA_MAP_CAREoverlay"})
    ASSERT_TRUE(SaveBytes(std::string("WorkResource/Levels/CA_Campgrounds/") + name + ".plb", m_scene));
  ASSERT_TRUE(SaveBytes("WorkResource/Levels/BVRC.plb", m_scene));
  WritePrefs("debug_server 0\nsound 0\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  EArray<EMesh*>& maps = app->GetUIMenu()->GetMapMeshes();
  struct Step {
    const char* level;
    int meshes;
  } steps[] = {{"workresource\\levels\\cakc.plb", 5},
               {"workresource\\levels\\cagp.plb", 5},
               {"workresource\\levels\\bvrc.plb", 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.level);
    Request(app, step.level);
    ASSERT_TRUE(app->LevelLoaded());
    ASSERT_EQ(step.meshes, maps.Num());
    for (int i = 0; i < maps.Num(); ++i) EXPECT_NE(nullptr, maps[i]) << i;
  }
  Stop(app);
}

// A load ends by starting the half-second fade in from black and keeping
// the choice bubble's screenshot background only in mental levels; an
// unload closes a choice bubble left open and gives the controls back.
TEST_F(RunningLevels, TheLoadFadesInFromBlackAndTheUnloadClosesTheChoiceBubble) {
  WritePrefs("debug_server 0\nsound 0\n");
  // CAGP calls itself mental as it begins.
  Write("WorkResource/scripts/ca/CAGP.lua",
        "function CAGP()\n"
        "  local o = CreateObject(nil)\n"
        "  o.setState = function(self, s) APISetState(self, s) end\n"
        "  o.onBeginLevel = function(self) gLSO.Global.levelScript = {levelType = 'Mental'} "
        "self.pendingStateMessage = nil end\n"
        "  return o\n"
        "end\n");
  ASSERT_EQ(0, system("mkdir -p WorkResource/Textures/UI"));
  ASSERT_TRUE(gfxtest::WritePlainDDS("WorkResource/Textures/UI/Oatmeal_BG.dds", kTEXTUREFORMAT_8888, 8, 8));
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  EScreenFade* fade = app->m_pScreenFade;
  EDialogChoiceControlHandler* bubble = app->m_pDialogChoiceControlHandler;
  ASSERT_NE(nullptr, fade);
  ASSERT_NE(nullptr, bubble);
  fade->InitScreenFade(EVec4(1, 0, 0, 0), nullptr, EVec4(0, 1, 0, 0), nullptr, 0.0f, true, 7);
  ASSERT_TRUE(fade->FadeIsTransparent());

  Request(app, "workresource\\levels\\cakc.plb");
  ASSERT_TRUE(app->LevelLoaded());
  EXPECT_FALSE(fade->FadeIsTransparent());
  auto rgba = [](const EVec4& v) {
    return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z) + " " + std::to_string(v.w);
  };
  EXPECT_EQ(rgba(EVec4(0, 0, 0, 1)), rgba(fade->GetStartColor()));
  EXPECT_EQ(rgba(EVec4(0, 0, 0, 0)), rgba(fade->GetEndColor()));
  EXPECT_FLOAT_EQ(0.5f, fade->GetDuration());
  EXPECT_EQ(50u, fade->GetLayer());
  EXPECT_EQ(EScreenFade::kKIND_FADE_OUT_START, fade->GetKind());
  EXPECT_STREQ("", fade->GetCurrentState().m_szTexture);
  EXPECT_EQ(0u, bubble->GetScreenshotBackground()) << "not a mental level";

  // A question left open when the level goes.
  const CONTROL_HANDLER_TYPE before = app->GetControlHandlerType();
  ASSERT_NE(kCONTROL_DIALOGCHOICE, before);
  bubble->InitDialogBubble(false, false, true);
  bubble->AddDialogLine("Stay");
  bubble->AddDialogLine("Go");
  ASSERT_TRUE(bubble->IsShowing());
  ASSERT_EQ(kCONTROL_DIALOGCHOICE, app->GetControlHandlerType());
  Request(app, "workresource\\levels\\cagp.plb");
  ASSERT_TRUE(app->LevelLoaded());
  EXPECT_FALSE(bubble->IsShowing());
  EXPECT_FALSE(EDialogChoiceControlHandler::IsActive());
  EXPECT_NE(kCONTROL_DIALOGCHOICE, app->GetControlHandlerType());
  EXPECT_NE(0u, bubble->GetScreenshotBackground()) << "a mental level keeps the background";
  EXPECT_FLOAT_EQ(0.5f, fade->GetDuration()) << "the second load fades in again";
  Stop(app);
}

// The powers end with the level that used them, before the scripts hear of
// its end, whatever they were doing: a fully invisible player, whom only a
// forced interruption makes visible, is made visible.
TEST_F(RunningLevels, TheUnloadEndsThePowersWithForceBeforeTheEndLevelMessage) {
  WritePrefs("debug_server 0\nsound 0\n");
  Write("WorkResource/scripts/Ruzi.lua",
        "function Ruzi()\n"
        "  local o = CreateObject(nil)\n"
        "  o.setState = function(self, s) APISetState(self, s) end\n"
        "  o.stopMelee = function(self) NoteIdeal() end\n"
        "  return o\n"
        "end\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  Request(app, "workresource\\levels\\cakc.plb");
  ASSERT_TRUE(app->LevelLoaded());
  lua_register(app->GetScriptVM()->GetGlobalState(), "NoteIdeal", [](lua_State*) -> int {
    EPlayerEntity* pPlayer = gGameApp->GetPlayer1();
    s_notes += "ideal" + std::to_string(pPlayer ? (int)pPlayer->GetIdealInvisibility() : -1) + ";";
    return 0;
  });
  EPlayerEntity* pPlayer = app->GetPlayer1();
  ASSERT_NE(nullptr, pPlayer);
  pPlayer->SetIdealInvisibility(1.0f);
  pPlayer->UpdateVisuals(1000.0f);
  ASSERT_EQ(1.0f, pPlayer->GetCurInvisibility());
  s_notes.clear();
  Request(app, "workresource\\levels\\cagp.plb");
  ASSERT_TRUE(app->LevelLoaded());
  EXPECT_EQ(0u, s_notes.find("ideal0;end3;")) << s_notes;
  Stop(app);
}

TEST_F(RunningLevels, SavedTablesOutliveTheInterpreterBetweenLevels) {
  WritePrefs("debug_server 0\nsound 0\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  Request(app, "workresource\\levels\\cakc.plb");
  ASSERT_TRUE(app->LevelLoaded());
  ASSERT_TRUE(app->GetScriptVM()->RunLuaCommands(
      "gLSO.Global.saved = { CAKC = { visits = 3, name = 'kitchen' } }  gLSO.Global.unsaved = 7", nullptr, nullptr, 0));
  Request(app, "workresource\\levels\\cagp.plb");
  ASSERT_EQ(1, Count("Removing Level Script")) << "the interpreter was rebooted";
  EXPECT_TRUE(Global(app, "if gLSO.Global.saved.CAKC.visits == 3 then return 1 end return 0"));
  EXPECT_TRUE(Global(app, "if gLSO.Global.saved.CAKC.name == 'kitchen' then return 1 end return 0"));
  EXPECT_TRUE(Global(app, "if gLSO.Global.unsaved == nil then return 1 end return 0")) << "only the saved tables come back";
  Stop(app);
}

// What one level leaves in the path AI, the player's spline controller and
// the entities' frame stamps is gone when the next starts: the unload of a
// return to the start menu, a load after it, and a load over a running
// level; an input recording restarts every domain's frame stamps.
TEST_F(RunningLevels, LevelChangesAndRecordingsStartTheLandedSubsystemsAfresh) {
  WritePrefs("debug_server 0\nsound 0\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  Request(app, "workresource\\levels\\cakc.plb");
  ASSERT_TRUE(app->LevelLoaded());
  EPathAIManager* ai = EPathAIManager::Get();
  ASSERT_NE(nullptr, ai);
  auto fillPathAI = [&]() {
    for (int i = 0; i < 3; ++i)
      ai->AddAIBoid(0, EMeshEntity::Create(app->m_pLevelDomain, ("Boid" + std::to_string(i)).c_str()));
    for (int i = 0; i < 2; ++i)
      ai->AddAIObstacle(0, EMeshEntity::Create(app->m_pLevelDomain, ("Rock" + std::to_string(i)).c_str()));
    ai->GetFlock().SetupFence(0, 0.0f, 0.0f, 100.0f, 0.0f);
    ai->GetFlock().setNumFences(1);
    ASSERT_EQ(3, ai->GetNumBoids());
    ASSERT_EQ(3u, ai->GetFlock().GetNumBoids());
    ASSERT_EQ(2u, ai->GetFlock().GetNumObstacles());
  };
  auto expectFresh = [&](const char* when) {
    EXPECT_EQ(0, ai->GetNumBoids()) << when;
    EXPECT_EQ(0, ai->GetNumObstacles()) << when;
    EXPECT_EQ(0, ai->GetNumFences()) << when;
    EXPECT_EQ(0u, ai->GetFlock().GetNumBoids()) << when << ": no boid of the last level steers the flock";
    EXPECT_EQ(0u, ai->GetFlock().GetNumObstacles()) << when;
    EXPECT_EQ(0u, ai->GetFlock().GetNumFences()) << when;
  };
  fillPathAI();

  // Frame stamps in each of the game's domains.
  EEntity* sky = EMeshEntity::Create(app->m_pSkyBoxDomain, "SkyThing");
  EEntity* item = EMeshEntity::Create(app->m_pInvItemsDomain, "Item");
  EEntity* inLevel = app->m_pLevelDomain->FindEntity("Boid0");
  ASSERT_NE(nullptr, inLevel);
  app->m_iFrameCount = 77;
  for (EEntity* e : {app->m_pPlayer, sky, item, inLevel}) {
    e->ProcessFrame(1.0f);
    ASSERT_EQ(77u, e->GetFrameCount()) << e->GetName();
  }
  ERecordPlayback* rec = app->GetRecordPlayback();
  ASSERT_NE(nullptr, rec);
  rec->InitRecord("fresh", nullptr);
  ASSERT_TRUE(rec->IsRecording());
  for (EEntity* e : {app->m_pPlayer, sky, item, inLevel}) EXPECT_EQ(0u, e->GetFrameCount()) << e->GetName();
  rec->StopRecording();
  rec->Record(Input(), 0.0f);
  EXPECT_FALSE(rec->IsRecording());

  // The player follows a path of the level in every mode the unload undoes
  // (set up after the frames above: in sync with an entity on no path it
  // would leave the path at its next frame).
  EPathManager* paths = EPathManager::Get();
  ASSERT_NE(nullptr, paths);
  const unsigned handle = paths->getNewPath();
  ASSERT_NE(0u, handle);
  const EVec3 points[3] = {EVec3(0, 0, 0), EVec3(100, 0, 0), EVec3(200, 0, 50)};
  ESplineController* spline = app->m_pPlayer->getSplineController();
  spline->setPath(handle);
  spline->createSplinePath(5.0f, kSPLINEPATH_LOOPING, 3, points, nullptr);
  spline->setSync(true);
  spline->setFormationFlag(true);
  spline->setAnimationFlag(true);
  spline->setConformJointsFlag(true);
  spline->setExternalController(app->GetGlobalEntity());
  ASSERT_EQ(2, paths->getRefCount(handle));
  // A controller that outlives the level follows another of its paths.
  ESplineController survivor;
  survivor.setPathManager(paths);
  survivor.setPath(paths->getNewPath());
  ASSERT_NE(nullptr, survivor.getSplinePath());

  // Back to the start menu: the unload runs without a reboot, so the same
  // player is still there.
  app->m_bReturnToStartMenuRequested = true;
  Input none;
  app->ProcessGlobalInput(none);
  ASSERT_FALSE(app->LevelLoaded());
  expectFresh("after the unload");
  EXPECT_EQ(spline, app->m_pPlayer->GetSplineControllerIfAny());
  EXPECT_EQ(nullptr, spline->getSplinePath());
  EXPECT_EQ(0, paths->GetNumPaths()) << "the unload deletes the level's paths, also those a script still holds";
  EXPECT_EQ(nullptr, paths->getPath(handle));
  EXPECT_EQ(nullptr, survivor.getSplinePath()) << "a controller on a deleted path follows none";
  EXPECT_EQ(0u, spline->GetFlags() & (ESplineController::kFLAG_Active | ESplineController::kFLAG_Sync));
  EXPECT_EQ(0u, spline->GetFlagsB() & (ESplineController::kFLAGB_Formation | ESplineController::kFLAGB_Animation));
  EXPECT_NE(0u, spline->GetFlagsB() & ESplineController::kFLAGB_ConformJoints) << "the other modes stay";

  // The load after it and a load over a running level.
  Request(app, "workresource\\levels\\cakc.plb");
  ASSERT_TRUE(app->LevelLoaded());
  expectFresh("after the load");
  fillPathAI();
  EXPECT_EQ((int)EPathAIManager::kBoidHandle + 3, ai->AddAIBoid(0, app->m_pPlayer));
  Request(app, "workresource\\levels\\cagp.plb");
  ASSERT_TRUE(app->LevelLoaded());
  expectFresh("after a load over a level");
  EXPECT_EQ((int)EPathAIManager::kBoidHandle, ai->AddAIBoid(0, app->m_pPlayer)) << "the first slot is free again";
  ai->Reset();
  app->DelayedDelete(sky);
  Stop(app);
}

// Water a level's script switches on stays on for that level only: the
// unload of a return to the start menu and the one of a level change both
// switch it off.
TEST_F(RunningLevels, ScriptWaterLastsUntilTheLevelIsUnloaded) {
  WritePrefs("debug_server 0\nsound 0\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  Request(app, "workresource\\levels\\cakc.plb");
  ASSERT_TRUE(app->LevelLoaded());
  EXPECT_FALSE(app->m_DebugHooks.ShowWater);
  ASSERT_TRUE(app->GetScriptVM()->RunLuaCommands("EnableWater(1)", nullptr, nullptr, 0));
  EXPECT_TRUE(app->m_DebugHooks.ShowWater);

  app->m_bReturnToStartMenuRequested = true;
  Input none;
  app->ProcessGlobalInput(none);
  ASSERT_FALSE(app->LevelLoaded());
  EXPECT_FALSE(app->m_DebugHooks.ShowWater) << "the return to the start menu";

  Request(app, "workresource\\levels\\cakc.plb");
  ASSERT_TRUE(app->LevelLoaded());
  EXPECT_FALSE(app->m_DebugHooks.ShowWater);
  ASSERT_TRUE(app->GetScriptVM()->RunLuaCommands("EnableWater(1)", nullptr, nullptr, 0));
  ASSERT_TRUE(app->m_DebugHooks.ShowWater);
  Request(app, "workresource\\levels\\cagp.plb");
  ASSERT_TRUE(app->LevelLoaded());
  EXPECT_FALSE(app->m_DebugHooks.ShowWater) << "the level change";
  Stop(app);
}

// A level whose navigation comes in a file of its own, named by the level
// file: that file adds no mesh, so the scene keeps its navigation mesh, whose
// triangles are the level floor's. The collision display's navigation mode
// draws its connector; the unload lets it go.
TEST_F(RunningLevels, NavigationWithoutAMeshBelongsToTheScene) {
  WritePrefs("debug_server 0\nsound 0\n");
  // Two floor cells of 100 x 100, two triangles each; the second triangle
  // stands on no collision triangle and joins the first and the third.
  const std::vector<EVec3> verts = {EVec3(0, 0, 0),   EVec3(100, 0, 0), EVec3(0, 0, 100),
                                    EVec3(100, 0, 100), EVec3(200, 0, 0), EVec3(200, 0, 100)};
  const int tris[4][3] = {{0, 1, 2}, {1, 3, 2}, {1, 4, 3}, {4, 5, 3}};
  std::vector<collisionwriter::Poly> polys;
  NavPlaygroundDesc pg;
  for (int t = 0; t < 4; ++t) {
    collisionwriter::Poly p;
    for (int k = 0; k < 3; ++k) p.v[k] = (uint32_t)tris[t][k];
    p.flags = kSurfacePhysical | kSurfaceNav;
    p.nav = (uint32_t)(t << 8);
    polys.push_back(p);
    NavPolyDesc n;
    n.collisionPoly = t == 1 ? -1 : t;
    for (int k = 0; k < 3; ++k)
      for (int u = 0; u < 4; ++u)
        for (int j = 0; j < 3 && u != t; ++j)
          if (tris[u][j] == tris[t][(k + 1) % 3] && tris[u][(j + 1) % 3] == tris[t][k]) n.neighbour[k] = u;
    pg.polys.push_back(n);
  }
  PlbSceneDesc level;
  level.root.name = "Room";
  PlbMeshDesc floor;
  floor.name = "Floor";
  floor.collisionTree = collisionwriter::WriteCollisionTree(verts, polys, 318);
  level.root.meshes.push_back(floor);
  level.root.references.push_back("workresource\\levels\\canvnav.plb");
  std::vector<uint8_t> bytes;
  WritePlbScene(bytes, level);
  ASSERT_TRUE(SaveBytes("WorkResource/Levels/CANV.plb", bytes));
  PlbSceneDesc nav;
  nav.root.name = "Navigation";
  nav.navCount = 1;
  WriteNavMesh({pg}, 318, nav.navBytes);
  bytes.clear();
  WritePlbScene(bytes, nav);
  ASSERT_TRUE(SaveBytes("WorkResource/Levels/CANVNAV.plb", bytes));

  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  Request(app, "workresource\\levels\\canv.plb");
  ASSERT_TRUE(app->LevelLoaded());
  EScene* scene = app->GetSceneManager()->GetCurrentScene();
  ENavMesh* own = scene->GetOwnNavMesh();
  ASSERT_NE(nullptr, own) << "the navigation file's mesh is kept by the scene";
  EXPECT_EQ(own, scene->GetNavMesh());
  EXPECT_EQ(nullptr, own->GetMesh());
  EMesh* floorMesh = app->m_pLevelDomain->FindMesh("Floor");
  ASSERT_NE(nullptr, floorMesh);
  EXPECT_EQ(floorMesh, scene->GetFirstCollisionMesh());
  EXPECT_EQ(nullptr, floorMesh->GetNavMesh());
  ASSERT_EQ(1, own->GetNumPlaygrounds());
  EVec3 tri[3];
  ASSERT_TRUE(own->GetPlayground(0)->GetCollisionTri(3, tri)) << "the floor's triangle 3";
  EXPECT_EQ(EVec3(200, 0, 0), tri[0]);
  EXPECT_EQ(EVec3(200, 0, 100), tri[1]);
  EXPECT_FALSE(own->GetPlayground(0)->GetCollisionTri(1, tri)) << "the connector has none";
  const EVec3 from(20, 0, 20), to(180, 0, 80);
  EVec3 dir;
  ASSERT_TRUE(own->IsReachable(0, 0, 0, 3, 10.0f, &from, &to, &dir, nullptr, nullptr, 0, 0));
  EXPECT_NEAR(1.0f, dir.Length(), 1e-4f);
  EXPECT_GT(dir.x, 0.0f);

  // The frame's update draws the connector only in the navigation mode: an
  // arrow from the centre of the walkable triangle on one side to the centre
  // of the one on the other.
  const EVec3 c0(100.0f / 3, 0, 100.0f / 3), c2(400.0f / 3, 0, 100.0f / 3);
  // Seen whatever the game's camera looks at.
  ECamera seeAll;
  seeAll.SetVisibilityCheck(false);
  ECamera::SetLockedVisCamera(&seeAll);
  auto connectorArrowsOfAFrame = [&](int display) {
    app->m_DebugHooks.CollisionDisplay = display;
    app->InitFrame();
    int n = 0;
    const EDataArray<EDebugLine>& pool = *app->m_pDebugLineManager->GetPool();
    for (int i = 0; i <= pool.GetHighestUsed(); ++i) {
      const EDebugLine& l = pool[i];
      if (!l.m_id) continue;
      const EVec3 &p = l.m_aVerts[0].m_vPosition, &q = l.m_aVerts[1].m_vPosition;
      const bool ends = ((p - c0).Length() < 0.01f && (q - c2).Length() < 0.01f) ||
                        ((p - c2).Length() < 0.01f && (q - c0).Length() < 0.01f);
      n += ends && l.m_aVerts[0].m_dwColor == 0xFFFF0000u;
    }
    app->RenderFrame();
    app->EndFrame();
    return n;
  };
  EXPECT_EQ(0, connectorArrowsOfAFrame(0));
  EXPECT_EQ(1, connectorArrowsOfAFrame(1));
  ECamera::SetLockedVisCamera(nullptr);
  app->m_DebugHooks.CollisionDisplay = 0;

  // Back to the start menu: the scene lets its navigation mesh go.
  app->m_bReturnToStartMenuRequested = true;
  Input none;
  app->ProcessGlobalInput(none);
  EXPECT_EQ(nullptr, scene->GetOwnNavMesh());
  EXPECT_EQ(nullptr, scene->GetNavMesh());
  Stop(app);
}

TEST_F(RunningLevels, LoadsFromALevelPack) {
  WritePrefs("debug_server 0\nsound 0\n");
  // The pack holds the scene; no loose scene exists for this level.
  ASSERT_TRUE(SaveBytes("WorkResource/PCLevelPackFiles/CAPK.ppf",
                        MakeLevelPack(EmptyTextureSection(), EmptyMeshSection(), EmptyScriptSection(), m_scene)));
  // A pack that does not start with "PPAK" is passed over.
  std::vector<uint8_t> bad = MakeLevelPack(EmptyTextureSection(), EmptyMeshSection(), EmptyScriptSection(), m_scene);
  bad[0] = 'X';
  ASSERT_TRUE(SaveBytes("WorkResource/PCLevelPackFiles/CAKC.ppf", bad));
  // Started from loose files (the boot script is one), then reading packs.
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  app->m_Prefs.m_bDvdEnvironment = true;
  bool bScene = false;
  EXPECT_TRUE(app->LoadPackFile("CAPK", false, &bScene));
  EXPECT_TRUE(bScene);
  EXPECT_FALSE(app->LoadPackFile("CAKC", false, &bScene));
  EXPECT_FALSE(app->LoadPackFile("NONE", false, &bScene));
  app->m_pLevelDomain->Clear();

  Request(app, "workresource\\levels\\capk.plb");
  EXPECT_TRUE(app->LevelLoaded());
  ASSERT_NE(nullptr, app->m_pLevelDomain->FindMesh("Floor"));
  // The switches that keep the packs shut.
  app->m_DebugHooks.MakingPackfiles = true;
  EXPECT_FALSE(app->LoadPackFile("CAPK", false, &bScene));
  EXPECT_FALSE(app->LoadIndividualPackFiles("CAPK", false));
  app->m_DebugHooks.MakingPackfiles = false;
  app->m_Prefs.m_bDvdEnvironment = false;
  EXPECT_FALSE(app->LoadPackFile("CAPK", false, &bScene));
  Stop(app);
}

// Records what the level sequence asks of the sound manager.
class SoundRecorder : public ESoundManager {
 public:
  std::string calls;
  int works = 0;
  bool menuMusicPlaying = false;
  uint32_t GetSoundCue(const char* szName) override { return std::string(szName) == "Janitor'sSacredHall" ? 29 : 0; }
  bool SoundCueIsPlaying(uint32_t uCue) override { return uCue == 29 && menuMusicPlaying; }
  void StopSoundCue(uint32_t uCue, uint32_t uSource, uint32_t uInstance) override {
    calls += "stop" + std::to_string(uCue) + "," + std::to_string(uSource) + "," + std::to_string(uInstance) + ";";
  }
  void MuteCategory(SOUNDCATEGORY eCategory, float fFade) override {
    calls += "mute" + std::to_string((int)eCategory) + "," + std::to_string(fFade).substr(0, 4) + ";";
  }
  void DoWork(float fSeconds) override {
    if (fSeconds == 0.01f) ++works;
  }
  void StopAll() override { calls += "stopall;"; }
  void PurgeBanks(const char* szLevel, const char* szVariant, bool bAll) override {
    calls += std::string("purge ") + (szLevel ? szLevel : "null") + "," + szVariant + "," + (bAll ? "1" : "0") + ";";
  }
  void PauseAll() override { calls += "pause;"; }
  void ResumeAll() override { calls += "resume;"; }
  void UnmuteCategory(SOUNDCATEGORY eCategory) override { calls += "unmute" + std::to_string((int)eCategory) + ";"; }
};

int g_levelFadeSleeps = 0;
void CountLevelFadeSleep(unsigned ms) { g_levelFadeSleeps += ms == 10; }

TEST_F(RunningLevels, TheUnloadFadesTheSoundAndPurgesAllButTheComingLevelsBanks) {
  WritePrefs("debug_server 0\nsound 0\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  Request(app, "workresource\\levels\\cakc.plb");
  ASSERT_TRUE(app->LevelLoaded());

  SoundRecorder recorder;
  ESoundManager* pOwn = app->m_pSoundManager;
  app->m_pSoundManager = &recorder;
  void (*pfnSleep)(unsigned) = GameApp::sm_pfnLevelFadeSleep;
  GameApp::sm_pfnLevelFadeSleep = CountLevelFadeSleep;
  g_levelFadeSleeps = 0;
  const bool bManage = app->m_Prefs.m_bManageSounds;
  app->m_Prefs.m_bManageSounds = true;
  recorder.menuMusicPlaying = true;

  Request(app, "workresource\\levels\\cagp.plb");
  EXPECT_EQ("mute11,0.49;stopall;purge cagp,_night,0;pause;resume;unmute11;stop29,0,0;", recorder.calls)
      << "fade, then purge keeping the coming level's banks, then the menu music stops at the load";
  EXPECT_EQ(50, recorder.works);
  EXPECT_EQ(50, g_levelFadeSleeps);

  // Without manage_sounds no bank is purged; the rest of the sequence stays.
  recorder.calls.clear();
  recorder.menuMusicPlaying = false;
  app->m_Prefs.m_bManageSounds = false;
  Request(app, "workresource\\levels\\cakc.plb");
  EXPECT_EQ("mute11,0.49;stopall;pause;resume;unmute11;", recorder.calls);

  app->m_Prefs.m_bManageSounds = bManage;
  GameApp::sm_pfnLevelFadeSleep = pfnSleep;
  app->m_pSoundManager = pOwn;
  Stop(app);
}

TEST_F(RunningLevels, TheLoadingScreenLivesFromStartUpToShutDown) {
  WritePrefs("debug_server 0\nsound 0\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  ASSERT_NE(nullptr, ELoadingScreen::m_pLoadingScreen);
  EXPECT_FALSE(ELoadingScreen::IsRunning());
  EDomain* root = app->GetSceneManager()->GetDefaultSceneRootDomain();
  EXPECT_NE(nullptr, root->FindDomain("LoadingScreenDomain"));
  ELoadingScreen* pFirst = ELoadingScreen::m_pLoadingScreen;
  EXPECT_TRUE(ELoadingScreen::InitLoadingScreen());
  EXPECT_EQ(pFirst, ELoadingScreen::m_pLoadingScreen) << "a second start keeps the instance";
  // The one-shot frame draws and presents.
  ELoadingScreen::DisplayLoadingTextOneshot();

  // With a font of one opaque white glyph, the text of one letter is drawn
  // 42 times: once on layer 6 in white, five shadows on layer 5 and 36
  // outline copies on layer 4, all in opaque black, each at its place.
  std::vector<uint32_t> pixels(8 * 8, 0xFFFFFFFFu);
  ASSERT_TRUE(SaveBytes("WorkResource/loadfont_lin.twf", TwfFromGrid(pixels.data(), 8, 8, 8, 8, 'A', 6, 0)));
  app->m_iMainFont = (int)app->LoadFont("loadfont.twf");
  ASSERT_NE(0, app->m_iMainFont);
  snprintf(ELoadingScreen::m_pLoadingScreen->m_szText, sizeof(ELoadingScreen::m_pLoadingScreen->m_szText), "A");
  ELoadingScreen::DisplayLoadingTextOneshot();
  ESpriteManager* sprites = app->m_pSpriteManager;
  ASSERT_EQ(42, sprites->GetSortedCount());
  int perLayer[8] = {};
  for (int i = 0; i < sprites->GetSortedCount(); ++i) {
    const ESprite* sprite = sprites->GetSpriteArray()->ElementGet(sprites->GetSortList()[i]);
    ASSERT_NE(nullptr, sprite);
    ASSERT_LT(sprite->m_dwLayer, 8u);
    ++perLayer[sprite->m_dwLayer];
    const uint32_t expected = sprite->m_dwLayer == 6 ? 0xFFFFFFFFu : 0xFF000000u;
    EXPECT_EQ(expected, sprite->m_dwColor) << "layer " << sprite->m_dwLayer;
  }
  EXPECT_EQ(1, perLayer[6]);
  EXPECT_EQ(5, perLayer[5]);
  EXPECT_EQ(36, perLayer[4]);
  Stop(app);
  EXPECT_EQ(nullptr, ELoadingScreen::m_pLoadingScreen);
  EXPECT_TRUE(ELoadingScreen::DestroyLoadingScreen());
}

// Start-up loads its four fonts as ids 1 to 4 and makes the clairvoyance
// tint's buffer, which then holds the six vertices the tint writes.
TEST_F(RunningLevels, StartUpFontsAndTheTintBufferReadBack) {
  WritePrefs("debug_server 0\nsound 0\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  EXPECT_EQ(4, app->m_lFonts.Num());
  const struct {
    int id;
    const char* file;
  } fonts[] = {{app->m_iMainFont, "Bagel_lin.twf"},
               {app->m_iArialFont, "Arial_lin.twf"},
               {app->m_iTahomaFont, "Tahoma_lin.twf"},
               {app->m_iZolFont, "ZolNotebook_lin.twf"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(i + 1, fonts[i].id);
    ASSERT_NE(nullptr, app->GetFont((unsigned)(i + 1)));
    EXPECT_NE(std::string::npos, std::string(app->GetFont((unsigned)(i + 1))->GetFilename()).find(fonts[i].file))
        << app->GetFont((unsigned)(i + 1))->GetFilename();
  }

  ASSERT_NE(0u, app->m_hClairvoyanceTintVB);
  const EVec4 colour(1.0f, 0.5f, 0.0f, 0.25f);
  app->InitClairvoyanceCloud(colour);
  const float w = (float)app->m_pRenderer->GetDisplayWidth(), h = (float)app->m_pRenderer->GetDisplayHeight();
  const float expected[6][4] = {{0, h, 0, 1}, {w, h, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {w, h, 1, 1}, {w, 0, 1, 0}};
  const uint8_t* bytes = (const uint8_t*)app->m_pRenderer->LockVertexBuffer(app->m_hClairvoyanceTintVB, 6, 0, 0);
  ASSERT_NE(nullptr, bytes);
  for (int i = 0; i < 6; ++i) {
    float pos[3], uv[2];
    uint32_t diffuse;
    memcpy(pos, bytes + 24 * i, 12);
    memcpy(&diffuse, bytes + 24 * i + 12, 4);
    memcpy(uv, bytes + 24 * i + 16, 8);
    EXPECT_EQ(expected[i][0], pos[0]) << i;
    EXPECT_EQ(expected[i][1], pos[1]) << i;
    EXPECT_EQ(0.0f, pos[2]) << i;
    EXPECT_EQ(ColorVectorToRGBA(colour), diffuse) << i;
    EXPECT_EQ(expected[i][2], uv[0]) << i;
    EXPECT_EQ(expected[i][3], uv[1]) << i;
  }
  app->m_pRenderer->UnlockVertexBuffer(app->m_hClairvoyanceTintVB);
  app->ExitClairvoyanceCloud();
  Stop(app);
}

// While a level is loaded every frame draws the texts on meshes into their
// textures, which the meshes then wear; scripts and the level unload remove
// them with their textures.
TEST_F(RunningLevels, FramesDrawTheTextsOnMeshesAndTheUnloadRemovesThem) {
  WritePrefs("debug_server 0\nsound 0\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  Request(app, "workresource\\levels\\cakc.plb");
  ASSERT_TRUE(app->LevelLoaded());
  EGameTextureManager* textures = app->m_pGameTextureManager;
  EModelFrag* model = EModelFragManager::ModelFragNew();
  {
    EMesh mesh;
    EMeshFrag* frag = app->m_pMeshFragManager->MeshFragNew();
    *frag = *model;
    frag->m_pMesh = &mesh;
    mesh.AddMeshFrag(frag);
    EMeshEntity sign(nullptr, "sign");
    sign.SetMesh(THE_EMPTY_MESH, false);
    sign.SetMesh(&mesh, true);
    auto add = [&]() {
      app->AddProceduralTextOnMeshEntity(&sign, "Exit", EVec4(1, 1, 1, 1), EVec2(1, 1), 600.0f, 240.0f);
      return app->m_aTextMeshes[app->m_aTextMeshes.Num() - 1].m_hTexture;
    };

    unsigned hTexture = add();
    EXPECT_EQ(0u, frag->GetBaseTexture());
    EXPECT_TRUE(app->InitFrame());
    const EGameTexture* pTexture = textures->FindTextureByHandle(hTexture);
    ASSERT_NE(nullptr, pTexture);
    EXPECT_EQ(pTexture->m_id, frag->GetBaseTexture());

    ASSERT_TRUE(app->GetScriptVM()->RunLuaCommands("RemoveAllFontTexturedMeshes()", nullptr, nullptr, 0));
    EXPECT_EQ(0, app->m_aTextMeshes.Num());
    EXPECT_EQ(nullptr, textures->FindTextureByHandle(hTexture));

    hTexture = add();
    Request(app, "workresource\\levels\\cagp.plb");
    EXPECT_EQ(0, app->m_aTextMeshes.Num());
    EXPECT_EQ(nullptr, textures->FindTextureByHandle(hTexture));
    sign.SetMesh(nullptr, false);
  }
  EModelFragManager::ModelFragDelete(model);
  Stop(app);
}

// The current scene's distance and height fog reach the shader setters as
// fog layers 1 and 2, and pick the layered fog module.
TEST_F(RunningLevels, SceneFogReachesTheShaderLayers) {
  WritePrefs("debug_server 0\nsound 0\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  ASSERT_NE(nullptr, app->m_pSceneShading);
  ESceneSettings& settings = app->GetSceneManager()->GetCurrentScene()->GetSettings();
  const struct {
    bool distance, height;
    int fragment;
  } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}, {true, true, 1}};
  for (const auto& c : cases) {
    settings.m_bDistanceFog = c.distance;
    settings.m_bHeightFog = c.height;
    settings.m_fDistanceFogStart = 2000;
    settings.m_fDistanceFogEnd = 20000;
    settings.m_fHeightFogStart = 300;
    settings.m_fHeightFogEnd = -3000;
    app->SyncShaderDrawState();
    const ESceneShading& shading = *app->m_pSceneShading;
    EXPECT_EQ(c.fragment, shading.GetFogShaderFragment());
    EXPECT_EQ(c.distance, shading.m_aFogLayers[0].m_bOn);
    EXPECT_EQ(c.height, shading.m_aFogLayers[1].m_bOn);
    EXPECT_EQ(2000.0f, shading.m_aFogLayers[0].m_fStart);
    EXPECT_EQ(20000.0f, shading.m_aFogLayers[0].m_fEnd);
    EXPECT_EQ(300.0f, shading.m_aFogLayers[1].m_fStart);
    EXPECT_EQ(-3000.0f, shading.m_aFogLayers[1].m_fEnd);
  }
  Stop(app);
}

// A loaded level's frame puts the pass state back, and the frame's
// screenshot switch leaves a BMP of the display in the write folder.
TEST_F(RunningLevels, TheFrameLeavesThePassStateAndWritesItsScreenshot) {
  WritePrefs("debug_server 0\nsound 0\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  Request(app, "workresource\\levels\\cakc.plb");
  ASSERT_TRUE(app->LevelLoaded());
  app->m_DebugHooks.ScreenShotRequested = true;
  EXPECT_TRUE(app->RenderFrame());
  EXPECT_EQ(0, app->m_iRenderMode);
  EXPECT_EQ(kRENDERDOMAIN_SCENE, app->m_eRenderDomain);
  EXPECT_EQ(app->GetCurrentCamera(), app->GetRenderCamera());
  EXPECT_EQ(nullptr, app->GetRenderChannel());
  EXPECT_FALSE(app->m_DebugHooks.ScreenShotRequested) << "one shot per request";

  std::ifstream in("WorkResource/Dask_SS_1.bmp", std::ios::binary);
  ASSERT_TRUE(in.good());
  const std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t w = app->m_pRenderer->GetDisplayWidth(), h = app->m_pRenderer->GetDisplayHeight();
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ('B', bmp[0]);
  EXPECT_EQ('M', bmp[1]);
  EXPECT_EQ(54 + ((3 * w + 3) & ~(size_t)3) * h, bmp.size());
  app->RenderFrame();
  EXPECT_FALSE(std::ifstream("WorkResource/Dask_SS_2.bmp").good()) << "no request, no second shot";
  Stop(app);
}

// A script's refresh request waits for the next frame's drawing, which
// serves it and leaves the other table's request alone.
TEST_F(RunningLevels, ScriptShaderRefreshIsServedByTheNextFrame) {
  WritePrefs("debug_server 0\nsound 0\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  EGameShaders* shaders = app->GetGameShaders();
  ASSERT_NE(nullptr, shaders);
  ASSERT_TRUE(app->GetScriptVM()->RunLuaCommands("RefreshVertexShaders()", nullptr, nullptr, 0));
  EXPECT_TRUE(app->m_DebugHooks.RefreshVertexShadersRequested);
  EXPECT_FALSE(app->m_DebugHooks.RefreshPixelShadersRequested);
  m_lines.clear();
  app->RenderFrame();
  EXPECT_FALSE(app->m_DebugHooks.RefreshVertexShadersRequested);
  EXPECT_FALSE(shaders->IsVertexShaderRefreshRequested());
  // The vertex shaders were looked for again, the pixel shaders were not.
  EXPECT_GT(Count("Couldn't load shader source: Workresource\\VertexShaders\\XRay.vsh"), 0);
  EXPECT_EQ(0, Count("Couldn't load shader source: Workresource\\PixelShaders"));
  Stop(app);
}

// A long shader build shows "Assembling Shaders..." in the first font from
// (50, 435) over a black frame: each of its 20 letters and its shadow.
TEST_F(RunningLevels, ShaderBuildProgressFrameShowsItsText) {
  WritePrefs("debug_server 0\nsound 0\n");
  PCGameApp* app = Start();
  ASSERT_NE(nullptr, app);
  EGameShaders* shaders = app->GetGameShaders();
  ASSERT_NE(nullptr, shaders);
  ASSERT_NE(nullptr, app->GetFont(1)) << "start-up's main font";
  shaders->m_pfnProgressFrame(shaders, true);
  ESpriteManager* sprites = app->m_pSpriteManager;
  const int kSprites = 2 * 20;
  ASSERT_EQ(kSprites, sprites->GetSortedCount());
  float left = 1e9f, top = 1e9f;
  for (int i = 0; i < sprites->GetSortedCount(); ++i) {
    const ESprite* sprite = sprites->GetSpriteArray()->ElementGet(sprites->GetSortList()[i]);
    ASSERT_NE(nullptr, sprite);
    for (const EVec2& corner : sprite->m_avCorners) {
      left = std::min(left, corner.x);
      top = std::min(top, corner.y);
    }
  }
  EXPECT_NEAR(50.0f, left, 0.5f);
  // Start-up's main font stands its glyphs on y: their tops are 8 rows up.
  EXPECT_NEAR(435.0f - 8.0f, top, 2.0f);
  // A second text frame starts from no sprites.
  shaders->m_pfnProgressFrame(shaders, true);
  EXPECT_EQ(kSprites, sprites->GetSortedCount());
  // The closing frame takes them away: the next frame starts with none.
  shaders->m_pfnProgressFrame(shaders, false);
  EXPECT_EQ(0, sprites->GetSpriteArray()->GetNumUsed());
  EXPECT_EQ(0, sprites->GetSortedCount());
  Stop(app);
}

}  // namespace
