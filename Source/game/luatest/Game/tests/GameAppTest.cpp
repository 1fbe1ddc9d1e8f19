/*
 * Tests the application object at three depths. The frame tests use an application that was never
 * started, under a clock they move by hand, and read off the real and simulated steps, the camera
 * steps and the calls to the control handler. The start-up tests run from a temporary folder
 * holding generated fonts, scripts and textures, follow the start through its traces and the
 * objects it made, then shut the game down and check what is gone. The remaining tests cover build
 * strings, subsystem flags, delayed deletion, problem notices and the global accessors. Several
 * globals are swapped for a test and have to be put back afterwards.
 */
#include "Game/GameApp.h"

#include <SDL/SDL.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "CollisionTreeWriter.h"
#include "DebugServer/TWConsole.h"
#include "PlbWriter.h"
#include "Game/Camera.h"
#include "Game/GameplayLogger.h"
#include "Game/PCGameApp.h"
#include "Game/tests/StartGame.h"
#include "Game/UIMenu.h"
#include "TWGraphics/DDS.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "TWSound/SoundManager.h"
#include "ScriptVM/ScriptObject.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"
#include "Entity/PlayerEntity.h"
#include "Entity/PowerEntities.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Trigger.h"
#include "VERirezo/TriggerShapes.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"
#include "TWUtil/Profiler.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/EBlendAnimManager.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/tests/FontTestSupport.h"
#include "ClawStandIns.h"
#include "Entity/TeleKinesisEntity.h"
#include "Game/TKControlHandler.h"

namespace {

// The clock counts microseconds: AdvanceMs(16.0) adds 16000. It lives in a global because
// Profile_SetClock is given a plain function, which cannot carry a test object with it.
int64_t g_gameAppNow = 0;
int64_t GameAppClock() { return g_gameAppNow; }
void AdvanceMs(double ms) { g_gameAppNow += (int64_t)(ms * 1000.0); }

// An application whose platform operations only record that they ran.
class TestApp : public GameApp {
public:
  EVec2* GetMousePoint() override { return &m_vPoint; }
  void UnlockAchievement(const char*) override {}
  // The false result does not end start-up: the renderer-failure test sees ValidateGraphics and
  // InitRender called after it.
  bool InitInput(void*) override {
    m_calls.push_back("InitInput");
    return false;
  }
  void ValidateGraphics() override { m_calls.push_back("ValidateGraphics"); }
  // The call is recorded before the outcome is chosen, so a refused renderer still appears in
  // m_calls. With m_bRenderStarts false the real renderer is never touched.
  bool InitRender(void* data) override {
    m_calls.push_back("InitRender");
    return m_bRenderStarts ? GameApp::InitRender(data) : false;
  }
  // Unlike the input operations this one also runs the base version, so shut-down is tested with
  // its real release of the renderer.
  void ShutdownRender() override {
    m_calls.push_back("ShutdownRender");
    GameApp::ShutdownRender();
  }
  void UpdateInput(Input*, Input*) override { ++m_iInputReads; }
  using GameApp::WriteBuildString;

  EVec2 m_vPoint;
  std::vector<std::string> m_calls;
  bool m_bRenderStarts = true;
  int m_iInputReads = 0;
};

// An active handler that counts its frames.
class TestHandler : public EControlHandler {
public:
  // The type is stored twice, in the base's m_eType and in m_eOwnType, so that code reading the
  // field and code calling Type() get the same answer. The handler is activated at once, so a test
  // need only point the application at it.
  TestHandler(GameApp* pApp, CONTROL_HANDLER_TYPE eType) : EControlHandler(pApp), m_eOwnType(eType) {
    m_eType = eType;
    Activate(nullptr);
  }
  CONTROL_HANDLER_TYPE Type() override { return m_eOwnType; }
  void HandleControls_Internal(Input&) override { ++m_iHandled; }
  void PostHandleControls_Internal(Input&) override { ++m_iPostHandled; }
  CONTROL_HANDLER_TYPE m_eOwnType;
  int m_iHandled = 0;
  int m_iPostHandled = 0;
};

// Frames driven by a clock the test moves.
class FrameTiming : public ::testing::Test {
protected:
  // The clock is installed before the "Main" timer starts, so the timer's first reading is already
  // on the test's time. These applications never run StartUp, so the fixture starts that timer
  // itself.
  void SetUp() override {
    g_gameAppNow = 5000000000LL;
    Profile_SetClock(GameAppClock);
    ASSERT_TRUE(m_app.m_Timing.StartSubTimer("Main", 2));
  }
  // The handlers are local to the test bodies and are gone by now, so the application's pointer is
  // cleared before the application itself is destroyed. Passing null takes the test's clock away
  // from the profiler.
  void TearDown() override {
    m_app.m_pControlHandler = nullptr;
    Profile_SetClock(nullptr);
  }
  // Time moves before InitFrame, so the frame being started measures these milliseconds as its own
  // step. The three calls then run in the order of a real frame: begin, draw, end.
  void Frame(double ms) {
    AdvanceMs(ms);
    m_app.InitFrame();
    m_app.RenderFrame();
    m_app.EndFrame();
  }
  TestApp m_app;
};

// The real step is first held between the minimum and the maximum and then multiplied by the game
// speed. For 200 ms at half speed that gives 56 ms and then 28 ms; scaling first would give 100
// ms, cut to 56. The real delta stays at the full 200 ms, since neither the bounds nor the speed
// touch it.
TEST_F(FrameTiming, SimulatedStepIsTheRealStepBoundedAndScaled) {
  struct Case {
    double realMs;
    float speed, minMs, maxMs;
    float expected;
  } cases[] = {
      {200.0, 1.0f, 0.0f, 56.0f, 0.056f},   // above the maximum
      {200.0, 0.5f, 0.0f, 56.0f, 0.028f},   // bounded before scaling
      {20.0, 1.0f, 0.0f, 56.0f, 0.02f},     // inside the bounds
      {20.0, 2.0f, 0.0f, 56.0f, 0.04f},
      {5.0, 1.0f, 10.0f, 56.0f, 0.01f},     // below the minimum
      {0.0, 1.0f, 0.0f, 56.0f, 0.0f},
  };
  for (const Case& c : cases) {
    m_app.m_DebugHooks.GameSpeed = c.speed;
    m_app.m_DebugHooks.MinFrameTimeMS = c.minMs;
    m_app.m_DebugHooks.MaxFrameTimeMS = c.maxMs;
    // The elapsed times add up over the cases, so each case compares only the growth during its
    // own frame.
    double realBefore = m_app.GetRealElapsedTime();
    double simBefore = m_app.GetSimElapsedTime();
    Frame(c.realMs);
    EXPECT_NEAR(c.realMs * 0.001, m_app.GetRealDeltaTime(), 1e-6) << c.realMs;
    EXPECT_NEAR(c.expected, m_app.GetSimDeltaTime(), 1e-6) << c.realMs << " x" << c.speed;
    EXPECT_NEAR(c.realMs * 0.001, m_app.GetRealElapsedTime() - realBefore, 1e-6);
    EXPECT_NEAR(c.expected, m_app.GetSimElapsedTime() - simBefore, 1e-6);
  }
  // One frame ran for each of the six cases, and the input was read once in each, even in the
  // frame of zero length.
  EXPECT_EQ(6, m_app.m_iFrameCount);
  EXPECT_EQ(6, m_app.m_iInputReads);
}

struct CameraStepRecord {
  ECamera* camera;
  const Input* input;
  float step;
};
// The camera hook is a plain function pointer, so the recorder finds the test's vector through
// this global. It has to be set before the hook is installed.
std::vector<CameraStepRecord>* s_pCameraSteps = nullptr;
void RecordCameraStep(ECamera* pCamera, const Input* pInput, float fStepMs) {
  s_pCameraSteps->push_back({pCamera, pInput, fStepMs});
}

// Only the current camera reads the frame's input; a camera at full speed
// runs on the real step.
TEST_F(FrameTiming, CamerasTakeTheirInputAndStep) {
  // Camera 0 is current because channel 0 points at it; camera 1 is in no channel and is marked
  // for full speed. Both are stepped by the same 40 ms frame at half game speed.
  std::vector<CameraStepRecord> steps;
  s_pCameraSteps = &steps;
  ECamera::sm_pfnModeUpdateHook = RecordCameraStep;
  m_app.m_aCameras[0] = new ECamera();
  m_app.m_aCameras[1] = new ECamera();
  m_app.m_aCameraChannels[0].m_pCamera = m_app.m_aCameras[0];
  m_app.m_aCameras[1]->SetFullSimSpeed(true);
  m_app.m_bLevelLoaded = true;
  m_app.m_DebugHooks.GameSpeed = 0.5f;
  Frame(40.0);
  // The hook and the pointer are cleared before the assertions, which may leave the test early;
  // otherwise a later camera update would write into a vector that no longer exists.
  ECamera::sm_pfnModeUpdateHook = nullptr;
  s_pCameraSteps = nullptr;
  m_app.m_bLevelLoaded = false;

  std::vector<float> steps0, steps1;
  for (const CameraStepRecord& r : steps) {
    if (r.camera == m_app.m_aCameras[0]) {
      EXPECT_EQ(&m_app.m_Input, r.input);
      steps0.push_back(r.step);
    } else {
      ASSERT_EQ(m_app.m_aCameras[1], r.camera);
      // The camera that is not current is handed some other input object, so the player's controls
      // cannot move it.
      EXPECT_NE(&m_app.m_Input, r.input);
      steps1.push_back(r.step);
    }
  }
  // A camera's frame is cut into steps of at most 18 ms with the rest last. Camera 0 has 40 ms at
  // half speed, 20 ms, which makes 18 + 2; camera 1 runs on the real 40 ms, which makes 18 + 18 +
  // 4.
  const std::vector<float> expected0 = {18.0f, 2.0f}, expected1 = {18.0f, 18.0f, 4.0f};
  ASSERT_EQ(expected0.size(), steps0.size());
  ASSERT_EQ(expected1.size(), steps1.size());
  for (size_t i = 0; i < expected0.size(); ++i) EXPECT_NEAR(expected0[i], steps0[i], 1e-3f);
  for (size_t i = 0; i < expected1.size(); ++i) EXPECT_NEAR(expected1[i], steps1[i], 1e-3f);
}

// Before the simulation the scene blends its motion blur on the real step
// and its psychedelic overlay on the simulated one; each camera takes the
// scene's clip distances.
TEST_F(FrameTiming, TheSceneBlendsItsSettingsAndClipsTheCamerasEachFrame) {
  // No start-up ran here, so the tree is built by hand before the scene's settings are reached
  // through the scene manager.
  m_app.BuildDomainTree();
  ESceneSettings& settings = m_app.GetSceneManager()->GetCurrentScene()->GetSettings();
  settings.SetMotionBlurState(kMOTIONBLURSTATE_FADE_TO_BLACK, 1000);
  settings.m_fPsychedelicAlphaTarget = 0.5f;
  settings.m_fPsychedelicBlendMs = 2000;
  settings.m_fNearClip = 20;
  settings.m_fFarClip = 900;
  m_app.m_aCameras[0] = new ECamera();
  m_app.m_bLevelLoaded = true;
  m_app.m_DebugHooks.GameSpeed = 0.25f;
  Frame(40.0);
  m_app.m_bLevelLoaded = false;
  // The real step of 40 ms out of 1000 gives 0.04; the simulated step would have given 0.01. The
  // overlay moves on the simulated 10 ms instead: 0.5 * 10 / 2000 = 0.0025.
  EXPECT_NEAR(settings.m_fMotionBlurCurrentOutput, 0.04f, 1e-5f);
  EXPECT_NEAR(settings.m_fPsychedelicAlpha, 0.5f * 10.0f / 2000.0f, 1e-6f);
  EXPECT_EQ(m_app.m_aCameras[0]->GetViewportNearZ(), 20.0f);
  EXPECT_EQ(m_app.m_aCameras[0]->GetViewportFarZ(), 900.0f);
}

// While a level is loaded, the camera-geometry display shows the current
// camera's target spheres; a screenshot without overlays shows none.
TEST_F(FrameTiming, TheCameraGeometryDisplayDrawsTheTargetSpheres) {
  // The test puts its own line manager in the global for the duration, so the pool holds only what
  // these frames draw. The old one is put back at the end because this one is local.
  EDebugLineManager lines;
  EDebugLineManager* pSaved = gDebugLine;
  gDebugLine = &lines;
  ECamera* pCamera = new ECamera();
  m_app.m_aCameras[0] = pCamera;
  m_app.m_aCameraChannels[0].m_pCamera = pCamera;
  // The camera sits upright and looks down minus Z, with its target 400 units ahead; the loop
  // below looks for lines around that point.
  pCamera->SetRotation(EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, -1));
  pCamera->SetLastBoundedTargetPosition(EVec3(0, 0, -400));
  m_app.m_bLevelLoaded = true;
  struct Case {
    int display;
    bool bScreenShotWithoutOverlays;
    bool drawn;
  };
  const Case cases[] = {{0, false, false}, {2, false, true}, {2, true, false}, {1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    // The lines of the case before are dropped first, so a case that should draw nothing cannot
    // pass or fail on old ones.
    lines.ResetFrame();
    m_app.m_DebugHooks.CollisionDisplay = c.display;
    m_app.m_DebugHooks.ScreenShotRequested = c.bScreenShotWithoutOverlays;
    // A high-resolution screenshot leaves the debug display out.
    m_app.m_DebugHooks.ScreenShotHighRes = c.bScreenShotWithoutOverlays;
    AdvanceMs(20.0);
    // Only InitFrame is called: the display adds its lines there, and they are counted before the
    // frame is drawn or ended.
    m_app.InitFrame();
    int onSphere = 0;
    for (int i = 0; i <= lines.GetPool()->GetHighestUsed(); ++i) {
      const EDebugLine& l = (*lines.GetPool())[i];
      // A slot counts when it is in use (its id is not zero) and its first vertex lies 45 units
      // from the target, within 0.05. Lines belonging to other debug shapes fall outside that
      // shell.
      onSphere += l.m_id && fabsf((l.m_aVerts[0].m_vPosition - EVec3(0, 0, -400)).Length() - 45.0f) < 0.05f;
    }
    // 24 is a lower bound, so a sphere drawn with finer segments still passes. In the cases that
    // draw nothing the count has to stay below it.
    EXPECT_EQ(c.drawn, onSphere >= 24) << onSphere;
  }
  m_app.m_DebugHooks.CollisionDisplay = 0;
  m_app.m_DebugHooks.ScreenShotRequested = false;
  m_app.m_DebugHooks.ScreenShotHighRes = false;
  m_app.m_bLevelLoaded = false;
  gDebugLine = pSaved;
}

// The 200 ms frame would normally give 56 ms, then 28 ms at half speed. A pending tick replaces
// that result with its own 0.1 s and is reset to zero, so the next frame is back at 0.028.
TEST_F(FrameTiming, OneTickIsTakenOnceAsItIs) {
  m_app.m_DebugHooks.OneTick = 0.1f;
  m_app.m_DebugHooks.GameSpeed = 0.5f;
  Frame(200.0);
  EXPECT_FLOAT_EQ(0.1f, m_app.GetSimDeltaTime()) << "neither bounded nor scaled";
  EXPECT_EQ(0.0f, m_app.m_DebugHooks.OneTick);
  Frame(200.0);
  EXPECT_FLOAT_EQ(0.028f, m_app.GetSimDeltaTime());
}

// The comparison is exact on purpose: the captured step is a constant and does not depend on the
// clock, whether the frame took 1 ms or 500.
TEST_F(FrameTiming, MovieCaptureStepsAreExactlyOneThirtieth) {
  m_app.m_DebugHooks.MovieCapture = true;
  for (double ms : {1.0, 16.0, 500.0}) {
    Frame(ms);
    EXPECT_EQ(0.033333335f, m_app.GetSimDeltaTime());
    EXPECT_NEAR(ms * 0.001, m_app.GetRealDeltaTime(), 1e-6) << "real time still follows the clock";
  }
}

// The first frame gives the clocks known values to freeze. With a slideshow or figment handler
// current, frames still count and input is still read, but the world's clock and its handlers
// stand still.
TEST_F(FrameTiming, MenuFramesFreezeSimulatedTime) {
  Frame(16.0);
  const double sim = m_app.GetSimElapsedTime();
  const float simStep = m_app.GetSimDeltaTime();
  const double real = m_app.GetRealElapsedTime();

  TestHandler slideshow(&m_app, kCONTROL_SLIDESHOW);
  m_app.m_pControlHandler = &slideshow;
  Frame(40.0);
  EXPECT_TRUE(m_app.m_bMenuFrame);
  Frame(40.0);
  EXPECT_EQ(sim, m_app.GetSimElapsedTime());
  // The simulated delta keeps its last value during menu frames and is not set to zero, so code
  // that reads it there sees the step of the last world frame.
  EXPECT_EQ(simStep, m_app.GetSimDeltaTime());
  EXPECT_NEAR(real + 0.08, m_app.GetRealElapsedTime(), 1e-6);
  EXPECT_EQ(3, m_app.m_iFrameCount);
  EXPECT_EQ(3, m_app.m_iInputReads);
  EXPECT_EQ(0, slideshow.m_iHandled) << "the world's handler gets no controls in a menu frame";

  TestHandler figment(&m_app, kCONTROL_FIGMENT);
  m_app.m_pControlHandler = &figment;
  Frame(10.0);
  EXPECT_TRUE(m_app.m_bMenuFrame);
  EXPECT_EQ(sim, m_app.GetSimElapsedTime());

  TestHandler player(&m_app, kCONTROL_PLAYER);
  m_app.m_pControlHandler = &player;
  Frame(10.0);
  EXPECT_FALSE(m_app.m_bMenuFrame);
  // Only the 10 ms of this frame are added. The 90 ms spent in the three menu frames are not made
  // up for afterwards.
  EXPECT_NEAR(sim + 0.01, m_app.GetSimElapsedTime(), 1e-6);
  EXPECT_EQ(1, player.m_iHandled);
  EXPECT_EQ(1, player.m_iPostHandled);
}

TEST_F(FrameTiming, NoPostHandlingOnAFrameWithoutSimulatedTime) {
  TestHandler player(&m_app, kCONTROL_PLAYER);
  m_app.m_pControlHandler = &player;
  Frame(0.0);
  EXPECT_EQ(0, player.m_iHandled) << "the on-foot mode stands still with the world";
  EXPECT_EQ(0, player.m_iPostHandled);
}

// The timer, set to 5, jumps back to its full value and is not counted down by the frame's 16 ms.
// The full value depends on the build preference: 100000 normally, 20000 with m_bOxmBuild.
TEST_F(FrameTiming, MenuIdleTimerRestartsEveryFrameWhileControllersAreNotIdle) {
  m_app.m_fMenuIdleTime = 5.0f;
  Frame(16.0);
  EXPECT_EQ(100000.0f, m_app.m_fMenuIdleTime);
  m_app.m_Prefs.m_bOxmBuild = true;
  Frame(16.0);
  EXPECT_EQ(20000.0f, m_app.m_fMenuIdleTime);
}

// A flag may only change state, so setting a set flag or clearing a clear one stops the program.
// Asking about several flags at once is true only when all of them are set: Lua alone does not
// answer for Lua and Entity. Each death check runs in a child process, so the flags here are
// unchanged after it.
TEST(SubsystemFlags, SettingAFlagTwiceIsFatal) {
  TestApp app;
  app.SetInitialized(kSUBSYSTEM_Lua, true);
  EXPECT_TRUE(app.IsInitialized(kSUBSYSTEM_Lua));
  EXPECT_FALSE(app.IsInitialized(kSUBSYSTEM_Lua | kSUBSYSTEM_Entity));
  EXPECT_DEATH(app.SetInitialized(kSUBSYSTEM_Lua, true), "m_dwInitializedSubsystems & subsystem");
  app.SetInitialized(kSUBSYSTEM_Lua, false);
  EXPECT_DEATH(app.SetInitialized(kSUBSYSTEM_Lua, false), "m_dwInitializedSubsystems & subsystem");
  // Entities cannot be made before the control handlers: the order of start-up is enforced by an
  // assertion. The backslashes escape the brackets, because the expected text is a regular
  // expression.
  EXPECT_DEATH(app.InitEntities(), "IsInitialized\\(kSUBSYSTEM_ControlHandler\\)");
}

// The major number is padded to four digits after the P, and the minor number is written only when
// it is not zero.
TEST(BuildString, MajorAndMinorNumbers) {
  TestApp app;
  app.WriteBuildString(602, 0);
  EXPECT_STREQ("P0602", app.GetBuildString());
  app.WriteBuildString(602, 3);
  EXPECT_STREQ("P0602.3", app.GetBuildString());
}

// Runs start-up with a preferences file of the test's own: the game looks
// for "../quillomar.ini" from the working directory.
class StartUpShutDown : public ::testing::Test {
protected:
  // Builds a folder of its own under /tmp and moves into its "run" folder, so that
  // "../quillomar.ini" falls inside the test's folder and not beside the sources.
  void SetUp() override {
    char tmpl[] = "/tmp/quillomar-app-XXXXXX";
    // mkdtemp writes the final name over the X's, so the template has to be a writable array and
    // not a string literal.
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    m_dir = tmpl;
    ASSERT_EQ(0, mkdir((m_dir + "/run").c_str(), 0755));
    ASSERT_NE(nullptr, getcwd(m_oldCwd, sizeof(m_oldCwd)));
    ASSERT_EQ(0, chdir((m_dir + "/run").c_str()));
    // The boot script gives the hooks that start-up and shut-down call; a
    // loose level file tells the game that it runs from loose files, so that
    // it reads the boot script from the folder.
    ASSERT_EQ(0, system("mkdir -p WorkResource/scripts WorkResource/Levels && touch WorkResource/Levels/CAKC.plb"));
    FILE* f = fopen("WorkResource/scripts/boot.lua", "w");
    ASSERT_NE(nullptr, f);
    // The hooks append their names to one string, so a test can later check in a single comparison
    // which ones ran, in which order and how often.
    fputs("hooks = \"\"\n"
          "function run_hook(name) hooks = hooks .. name .. \";\" end\n"
          "function SetupLevelMenu() hooks = hooks .. \"menu;\" end\n", f);
    fclose(f);
    ASSERT_TRUE(fonttest::WriteStartUpFonts("WorkResource"));
    // The claw's models, which start-up looks for before anything else.
    clawstandins::Write("WorkResource");
    // The global file manager is exchanged for one that reads and writes only the test's
    // WorkResource folder; the old one is kept for TearDown.
    m_pOldFiles = gFile;
    gFile = new EFileManager();
    gFile->AddReadPath("WorkResource", false);
    gFile->SetWritePath("WorkResource");
  }
  void TearDown() override {
    delete gFile;
    gFile = m_pOldFiles;
    // The process leaves the folder before it is removed, and later tests find the working
    // directory they expect.
    EXPECT_EQ(0, chdir(m_oldCwd));
    EXPECT_EQ(0, system(("rm -rf '" + m_dir + "'").c_str()));
  }
  // The file is looked for through the read paths first, so it goes beside
  // the run folder and beside the resource folder.
  void WritePrefs(const char* text) {
    for (const std::string& path : {m_dir + "/quillomar.ini", m_dir + "/run/quillomar.ini"}) {
      FILE* f = fopen(path.c_str(), "w");
      ASSERT_NE(nullptr, f);
      fputs(text, f);
      fclose(f);
    }
  }
  // The data a whole start-up reads beyond the fixture's: the default
  // clairvoyance mask (the psychedelic picture is missing), the map's alpha
  // mask, the clairvoyance cloud's stroke and its script class, the claws.
  void WriteGameData() {
    // The clairvoyance mask is 8 by 4 and the map's mask 16 by 2, so the sizes read back after the
    // start tell which picture was loaded.
    ASSERT_EQ(0, system("mkdir -p WorkResource/textures"));
    ASSERT_TRUE(gfxtest::WritePlainDDS("WorkResource/textures/bubblemask.dds", kTEXTUREFORMAT_8888, 8, 4));
    ASSERT_EQ(0, system("mkdir -p WorkResource/textures/map"));
    for (const char* path : {"WorkResource/textures/map/mapalpha.dds", "WorkResource/textures/phatline.dds"})
      ASSERT_TRUE(gfxtest::WritePlainDDS(path, kTEXTUREFORMAT_8888, 16, 2));
    // The clairvoyance cloud needs this class for its script object; the body does nothing but
    // pass state changes on.
    FILE* f = fopen("WorkResource/scripts/ParticleEmitter.lua", "w");
    ASSERT_NE(nullptr, f);
    fputs("function ParticleEmitter()\n"
          "  local o = CreateObject(nil)\n"
          "  o.setState = function(self, s) APISetState(self, s) end\n"
          "  return o\n"
          "end\n", f);
    fclose(f);
    clawstandins::Write("WorkResource");
  }
  // A missing text is reported but does not stop the test. The npos returned is the largest
  // size_t, so a later comparison that expects it to come last still holds.
  static size_t Find(const std::string& text, const char* what) {
    size_t pos = text.find(what);
    EXPECT_NE(std::string::npos, pos) << "missing: " << what << "\n" << text;
    return pos;
  }

  std::string m_dir;
  char m_oldCwd[4096];
  EFileManager* m_pOldFiles = nullptr;
};

// A gameplay-log listener on the loopback address: the discovery datagram of
// a start-up is pointed at it (never at the network), and it answers the
// first one when asked to.
class LoopbackLogListener {
public:
  // The port is left at 0, so the system chooses a free one and getsockname reads it back. When a
  // socket call fails, the constructor returns with m_uPort still 0; the tests assert that it is
  // not 0 before they start a game.
  explicit LoopbackLogListener(bool bAnswer) {
    m_Socket = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(at);
    if (m_Socket < 0 || bind(m_Socket, (sockaddr*)&at, sizeof(at)) != 0 ||
        getsockname(m_Socket, (sockaddr*)&at, &len) != 0)
      return;
    m_uPort = ntohs(at.sin_port);
    EGameplayLoggerUDP::SetDiscoveryDestination("127.0.0.1", m_uPort);
    // The ping comes once start-up reaches the logger, which under the
    // sanitizers on a busy machine has taken more than 20 s; the wait ends
    // as soon as it comes.
    if (bAnswer) m_Answerer = std::thread([this] { m_First = Receive(180000, true); });
  }
  // The thread uses this object and its socket, so it is joined before the socket closes;
  // destroying a thread that is still joinable would end the program. The discovery address is a
  // setting shared by the whole process and is put back to broadcast.
  ~LoopbackLogListener() {
    if (m_Answerer.joinable()) m_Answerer.join();
    EGameplayLoggerUDP::SetDiscoveryDestination("255.255.255.255", 40005);
    if (m_Socket >= 0) close(m_Socket);
  }
  // The first datagram, once the answerer has it.
  std::string First() {
    // Joining first means the thread has finished writing m_First before it is read. A second call
    // finds nothing to join and returns the same text.
    if (m_Answerer.joinable()) m_Answerer.join();
    return m_First;
  }
  // The next datagram within the time (empty when none came), answered
  // with one byte when asked.
  std::string Receive(int ms, bool bAnswer = false) {
    // A time of 0 only looks at what has already arrived and returns at once, which is how a test
    // shows that nothing was sent.
    pollfd p = {m_Socket, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return "";
    char buf[256];
    sockaddr_in from = {};
    socklen_t len = sizeof(from);
    // The sender's address is taken from the datagram, so the answer goes back to whichever port
    // the logger opened for itself.
    const ssize_t n = recvfrom(m_Socket, buf, sizeof(buf), 0, (sockaddr*)&from, &len);
    if (n <= 0) return "";
    if (bAnswer) sendto(m_Socket, "!", 1, 0, (sockaddr*)&from, len);
    // The string is built from the byte count, because the records contain zero bytes that would
    // otherwise cut it short.
    return std::string(buf, (size_t)n);
  }
  uint16_t m_uPort = 0;

private:
  int m_Socket = -1;
  std::thread m_Answerer;
  std::string m_First;
};

// The application refuses its renderer, so start-up ends part way with few parts made. Shut-down
// must then cope with cameras, handlers and subsystems that do not exist and still report success.
TEST_F(StartUpShutDown, RendererFailureEndsStartUpAndShutDownTouchesNothingMissing) {
  WritePrefs("debug_server 1\nstart_log 1\n");
  {
    TestApp app;
    app.m_bRenderStarts = false;
    EXPECT_FALSE(app.StartUp(nullptr));
    // The whole list is compared, so the failed InitRender is also the last platform call: StartUp
    // does not call ShutdownRender itself and leaves that to Shutdown.
    EXPECT_EQ((std::vector<std::string>{"InitInput", "ValidateGraphics", "InitRender"}), app.m_calls);
    EXPECT_EQ(nullptr, app.GetCamera(0));
    EXPECT_EQ(nullptr, app.GetControlHandler(kCONTROL_PLAYER));
    EXPECT_EQ(0u, app.m_dwInitializedSubsystems);
    EXPECT_FALSE(app.StartUpComplete());
    EXPECT_NE(nullptr, EBlendAnimManager::Get()) << "made before the renderer";
    EXPECT_TRUE(app.Shutdown());
    EXPECT_EQ("ShutdownRender", app.m_calls.back());
    EXPECT_EQ(nullptr, EBlendAnimManager::Get());
    EXPECT_EQ(nullptr, app.m_pRenderer);
  }
  // The inner block has destroyed the application by now, and with it the global pointer is
  // cleared.
  EXPECT_EQ(nullptr, gGameApp);
}

// One real start checked in full, because each start is slow: first the order of the traces, then
// the parts made by it, three frames, and last what Shutdown leaves behind. Sound, debug server
// and gameplay log are off, so those parts are checked for being inactive or absent.
TEST_F(StartUpShutDown, StartsEverythingInOrderAndTakesItDown) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  WritePrefs("debug_server 0\nmain_menu 1\nbuildtext 1\nrendering_cutscene 1\nsound 0\n");
  WriteGameData();
  // Without "gameplay_log 1" start-up announces nothing.
  LoopbackLogListener listener(false);
  // A port of 0 would mean that the discovery address was never pointed at this listener, and the
  // silence checked below would prove nothing.
  ASSERT_NE(0, listener.m_uPort);
  PCGameApp* app = new PCGameApp();
  std::string startLog;
  ASSERT_TRUE(StartGameCapturingItsOutput(app, &startLog)) << startLog;

  // Traces in start-up order.
  size_t save = Find(startLog, "Save  path: ");
  size_t write = Find(startLog, "Write path: ");
  // A failed self-test is traced between the paths and the renderer.
  size_t selfTest = startLog.find("******** unit test failed ********\n");
  size_t device = Find(startLog, "Created OpenGL Device");
  size_t entities = Find(startLog, "GameApp::StartUp InitEntities() completed in ");
  size_t hud = Find(startLog, "GameApp::StartUp m_UserInterface.Setup() completed in ");
  size_t lua2 = Find(startLog, "GameApp::StartUp InitLua2() completed in ");
  size_t post = Find(startLog, "GameApp::StartUp Post-Install total completed in ");
  EXPECT_LT(save, write);
  if (selfTest != std::string::npos) {
    EXPECT_LT(write, selfTest);
    EXPECT_LT(selfTest, device);
  }
  EXPECT_LT(device, entities);
  EXPECT_LT(entities, hud);
  EXPECT_LT(hud, lua2);
  EXPECT_LT(lua2, post);

  EXPECT_EQ(app, gGameApp);
  EXPECT_TRUE(app->StartUpComplete());
  ASSERT_NE(nullptr, app->m_pSoundManager) << "made with sound off";
  EXPECT_FALSE(app->m_pSoundManager->IsActive());
  EXPECT_TRUE(app->IsInitialized(kSUBSYSTEM_Lua | kSUBSYSTEM_Entity | kSUBSYSTEM_UIMenu | kSUBSYSTEM_ControlHandler));
  EXPECT_STREQ("P0602", app->GetBuildString());
  // The preferences ask for the build text with "buildtext 1", and "main_menu 1" overrides it.
  EXPECT_FALSE(app->m_DebugHooks.ShowBuildText) << "main_menu switches the build text off";
  EXPECT_TRUE(app->m_DebugHooks.HideContentWarnings);
  EXPECT_EQ(nullptr, app->GetDebugManager()) << "debug_server is off";
  EXPECT_EQ(nullptr, app->m_pGameplayLogger) << "gameplay_log is off";
  EXPECT_EQ(nullptr, g_pGameplayLogger);
  EXPECT_EQ("", listener.Receive(0)) << "no discovery datagram";
  ASSERT_NE(nullptr, app->m_pRenderer);
  EXPECT_EQ(app->m_pRenderer, g_pCurrentRenderer);
  ASSERT_TRUE(EAnimManager::IsCreated());
  // 16 * 1024 * 1024 bytes, the animation cache's 16 MB.
  EXPECT_EQ(16777216u, EAnimManager::Get()->GetCacheSize());
  EXPECT_NE(nullptr, EMeshManager::GetMeshManager());
  // Channels 0 to 7 start on the camera of the same number and later channels are empty. Camera 8,
  // checked next, therefore exists without being in a channel.
  for (int i = 0; i < GameApp::kNUM_CAMERA_CHANNELS; ++i) {
    EXPECT_EQ(i < 8 ? app->GetCamera(i) : nullptr, app->GetCameraChannel(i).m_pCamera) << i;
  }
  EXPECT_EQ(200.0f, app->GetCamera(8)->GetPosition().z);
  // Camera 8 starts with the identity orientation: looking down minus Z.
  EXPECT_EQ(EVec3(0.0f, 0.0f, -1.0f), app->GetCamera(8)->GetViewVector());
  // The view matrix undoes the camera's position, so a camera at z = 200 with no turn has -200 in
  // the translation's z.
  EXPECT_NEAR(-200.0f, app->GetCamera(8)->GetViewMatrix().m[14], 1e-3f);
  ASSERT_NE(nullptr, app->m_pMapCamera);
  EXPECT_EQ(kCAMERA_MAP, app->m_pMapCamera->GetType());
  EXPECT_FALSE(app->m_pMapCamera->GetVisibilityCheck());
  // The array is indexed by type, so a handler stored in the wrong slot would answer with a number
  // other than its index.
  for (int t = 0; t < kCONTROL_NUMTYPES; ++t) {
    ASSERT_NE(nullptr, app->GetControlHandler((CONTROL_HANDLER_TYPE)t));
    EXPECT_EQ(t, app->GetControlHandler((CONTROL_HANDLER_TYPE)t)->Type());
  }
  // The player's reset made the on-foot handler the active one.
  EXPECT_EQ(kCONTROL_PLAYER, app->GetControlHandlerType());
  ASSERT_NE(nullptr, app->GetUIMenu());
  EMainPage* pTitle = app->GetUIMenu()->GetMainMenu();
  ASSERT_NE(nullptr, pTitle);
  EXPECT_EQ(pTitle, pTitle->GetCurrentPage()) << "the title page shows itself";
  EXPECT_EQ(pTitle, app->GetUIMenu()->FindMenu("mainmenu"));
  EXPECT_EQ(41, app->GetUIMenu()->GetMenuTextures().Num());
  EXPECT_TRUE(app->m_Prefs.m_bInGameMenu);
  // No frame has run yet: the real delta starts at a sixtieth of a second, so code that runs
  // before the first frame does not see zero.
  EXPECT_FLOAT_EQ(1.0f / 60.0f, app->GetRealDeltaTime());
  ASSERT_NE(nullptr, app->m_Timing.FindTimer("Main"));
  EXPECT_TRUE(app->m_Timing.FindTimer("Main")->IsRunning());

  // The boot script ran; its start-up hook and the level menu after it.
  float ok = 0.0f;
  // The script's number comes back through ok, which starts at 0, so only a script that ran and
  // found exactly this string gives 1. The exact match also shows that neither hook ran twice.
  EXPECT_TRUE(app->GetScriptVM()->RunLuaCommands("if hooks == \"startup;menu;\" then return 1 end return 0", nullptr,
                                                 &ok, 0));
  EXPECT_EQ(1.0f, ok);
  // The screen effects' pictures, kept for the whole run; a missing one
  // leaves a stand-in under its id.
  EGameTextureManager* textures = app->m_pGameTextureManager;
  ASSERT_NE(nullptr, textures);
  EGameTexture* mask = textures->FindTextureByName("textures\\bubblemask.dds");
  ASSERT_NE(nullptr, mask);
  EXPECT_EQ(mask, textures->GetTexture(app->m_idDefaultClairvoyanceMask));
  EXPECT_TRUE(mask->GetLocked());
  // The width of 8 is that of the picture the fixture wrote, which shows that the mask came from
  // the file.
  unsigned maskWidth = 0, maskHeight = 0;
  app->m_pRenderer->GetTextureDimensions(textures->GetTextureHandle(app->m_idDefaultClairvoyanceMask), maskWidth,
                                         maskHeight);
  EXPECT_EQ(8u, maskWidth);
  EXPECT_EQ(nullptr, textures->FindTextureByName("textures\\ui\\emobaggage_bg.dds"));
  EXPECT_NE(0u, app->m_idPsychedelicTexture);
  EXPECT_NE(app->m_idDefaultClairvoyanceMask, app->m_idPsychedelicTexture);
  ASSERT_NE(nullptr, app->GetGlobalEntity());
  EXPECT_STREQ("Global", app->GetGlobalEntity()->GetName());

  // The domain tree, with the entities made through their class records in
  // "MainGame"; those of the first InitEntities are all gone.
  ESceneManager* scenes = app->GetSceneManager();
  ASSERT_NE(nullptr, scenes);
  // The tree expected here has MainGame, SkyBox and Inventory under the root, Level under MainGame
  // and InvItems under Inventory. FindDomain is called on the root but finds domains deeper down
  // as well.
  EDomain* root = scenes->GetDefaultSceneRootDomain();
  ASSERT_NE(nullptr, root);
  EDomain* main = root->FindDomain("MainGame");
  ASSERT_NE(nullptr, main);
  EXPECT_EQ(main, scenes->GetActiveDomain());
  EXPECT_EQ(&ECollisionManager::sm_CM, main->GetCollisionManager());
  EXPECT_EQ(main, root->FindDomain("Level")->GetParent());
  EXPECT_EQ(root, root->FindDomain("SkyBox")->GetParent());
  EXPECT_EQ(root, root->FindDomain("Inventory")->GetParent());
  EXPECT_EQ(root->FindDomain("Inventory"), root->FindDomain("InvItems")->GetParent());
  ASSERT_NE(nullptr, app->GetPlayer());
  EXPECT_STREQ("Ruzi", app->GetPlayer()->GetName());
  EXPECT_TRUE(app->GetPlayer()->IsA(EPlayerEntity::StaticClass(), true));
  EXPECT_TRUE(app->GetGlobalEntity()->IsA(EMeshEntity::StaticClass(), true));
  EXPECT_EQ(main, app->GetPlayer()->GetOwnerDomain());
  EXPECT_EQ(main, app->GetGlobalEntity()->GetOwnerDomain());
  // The player's companion and backpack live in the game's domain; after
  // its reset it stands still at the start, visible, in "Stand".
  EPlayerEntity* player = app->GetPlayer1();
  ASSERT_EQ(player, app->GetPlayer());
  ASSERT_NE(nullptr, player->GetBubble());
  ASSERT_NE(nullptr, player->GetKnapsack());
  // The companion is reached in two ways, from the player and from the application, and both have
  // to name the same entity; the cast brings the pointers to one type.
  EXPECT_EQ(static_cast<EMeshEntity*>(player->GetBubble()), app->GetThoughtBubble());
  EXPECT_EQ(app->GetThoughtBubble(), app->m_DebugHooks.AnimDisplayEntity);
  EXPECT_EQ(main, player->GetBubble()->GetOwnerDomain());
  EXPECT_EQ(main, player->GetKnapsack()->GetOwnerDomain());
  EXPECT_EQ(30.0f, player->GetViewCone());
  EXPECT_TRUE(player->GetEntityFlag(ENTITY_DRAWSHADOW | ENTITY_CAMERA_INVIS_INTERIOR | ENTITY_LIGHT_RIG));
  EXPECT_EQ(EVec3(0, 2, 1), player->GetPosition());
  EXPECT_EQ(EVec3(0, 0, 0), player->GetVelocity());
  EXPECT_TRUE(player->GetVisible());
  EXPECT_EQ(1.0f, player->GetAlpha());
  EXPECT_FALSE(player->IsConfused());
  EXPECT_TRUE(player->IsJumpingEnabled());
  EXPECT_EQ(0, player->GetNumCustomIdles());
  // The clairvoyance cloud waits, inactive, for clairvoyance to start.
  ASSERT_NE(nullptr, app->m_pClairvoyanceCloud);
  ELineParticleEntity* cloud = dynamic_cast<ELineParticleEntity*>(app->m_pClairvoyanceCloud);
  ASSERT_NE(nullptr, cloud);
  EXPECT_STREQ("Clairvoyance_Cloud", cloud->GetName());
  EXPECT_EQ(main, cloud->GetOwnerDomain());
  EXPECT_FALSE(cloud->GetActive());
  // Only these bits are required to be set; masking the flags first leaves others free to differ.
  const uint32_t cloudFlags = 0x4000u | 0x200000u | 0x40000u | 0x100u | 0x400000u;
  EXPECT_EQ(cloudFlags, cloud->GetFlags() & cloudFlags);
  EXPECT_EQ(4000, cloud->GetDeferredMaxParticles()) << "the slots are made when it first emits";
  EXPECT_EQ(30.0f, cloud->GetParticleDensity());
  EXPECT_EQ(1.0f, cloud->GetMinPeriod());
  EXPECT_EQ(1.0f, cloud->GetMaxPeriod());
  // The angles are in radians: a quarter and three quarters of pi, so 45 and 135 degrees.
  EXPECT_FLOAT_EQ(0.785398f, cloud->GetMinConeAngle());
  EXPECT_FLOAT_EQ(2.356194f, cloud->GetMaxConeAngle());
  EXPECT_EQ(10.0f, cloud->GetMaxParticleSpeed());
  EXPECT_EQ(15.0f, cloud->GetParticleMaxSize());
  EXPECT_EQ(100.0f, cloud->GetMaxParticlesPerSec());
  EXPECT_FLOAT_EQ(1.0f / 3.0f, cloud->GetMaxParticleLifetime());
  EXPECT_EQ(20.0f, cloud->GetMaxStartOffset());
  // The tolerance is one step of an 8-bit channel, since 0.25 * 255 = 63.75 falls between two
  // steps.
  EXPECT_NEAR(0.25f, cloud->GetStartColor().w, 1.0f / 255.0f);
  ASSERT_NE(nullptr, textures->GetTexture(cloud->GetTexture()));
  EXPECT_STREQ("textures\\phatline.dds", textures->GetTexture(cloud->GetTexture())->m_szName);
  EXPECT_TRUE(textures->GetTexture(cloud->GetTexture())->GetLocked());
  ASSERT_NE(nullptr, cloud->GetScriptObject()) << startLog;
  EXPECT_STREQ("Clairvoyance_Cloud", cloud->GetScriptObject()->GetName());
  // The map's mask is the application's own renderer texture.
  ASSERT_NE(0u, app->m_hMapAlphaTexture);
  unsigned mapWidth = 0, mapHeight = 0;
  app->m_pRenderer->GetTextureDimensions(app->m_hMapAlphaTexture, mapWidth, mapHeight);
  EXPECT_EQ(16u, mapWidth);
  EXPECT_EQ(2u, mapHeight);
  // The mask was loaded straight into the renderer, so the texture manager does not know its name
  // and would not free it; the handle is checked for zero after Shutdown.
  EXPECT_EQ(nullptr, textures->FindTextureByName("textures\\map\\mapalpha.dds"));
  // The three telekinesis claws, hidden, in the game's domain.
  ETKControlHandler* tk = static_cast<ETKControlHandler*>(app->GetControlHandler(kCONTROL_TELEKINESIS));
  // The first claw does not follow the numbering of the other two, so the names are listed and not
  // built from the index.
  const char* const clawNames[3] = {"TKClaw", "TelekinesisClaw1", "TelekinesisClaw2"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(nullptr, tk->GetClaw(i)) << startLog;
    EXPECT_STREQ(clawNames[i], tk->GetClaw(i)->GetName());
    EXPECT_FALSE(tk->GetClaw(i)->GetVisible());
    EXPECT_EQ(main, tk->GetClaw(i)->GetOwnerDomain());
    EXPECT_FALSE(tk->GetClaw(i)->GetPhysics()->GetFlag(PHYSICS_COLLIDER | PHYSICS_COLLIDEE));
  }
  EXPECT_EQ(tk->GetClaw(0), tk->GetActiveClaw());
  // The player with its companion (and the companion's six emitters) and
  // backpack, the global entity, the clairvoyance cloud, the six psi
  // blasts, the invisibility and firestarting entities, the choice
  // bubble's cloud and three trail clouds (the test's "Ruzi" class makes no
  // emitters), and the three claws with their hands, camera targets,
  // markers and line emitters.
  int live = 0;
  // A null domain makes the iterator walk the entities of all domains. The sum is 9 for the
  // player's group, 1 global entity, 1 clairvoyance cloud, 6 blasts, 2 power entities, 4 other
  // clouds and 3 claws of 5 entities each: 38. A new entity made at start-up changes this number.
  for (EEntityIter it(nullptr); it; ++it) ++live;
  EXPECT_EQ(38, live);
  ASSERT_NE(nullptr, app->m_pPsiBlastManager);
  for (int i = 0; i < EPsiBlastManager::kNUM_BLASTS; ++i) {
    EPsiBlastEntity* pBlast = app->m_pPsiBlastManager->GetPsiBlast(i);
    ASSERT_NE(nullptr, pBlast) << i;
    EXPECT_EQ("PsiBlast" + std::to_string(i), pBlast->GetName());
    EXPECT_EQ(app->m_pMainDomain, pBlast->GetOwnerDomain());
  }
  // The two entities have different classes, so they are cast to their common base to share one
  // loop.
  for (EEntity* p : {(EEntity*)app->m_pInvisibilityEntity, (EEntity*)app->m_pFirestartingEntity}) {
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(app->m_pMainDomain, p->GetOwnerDomain()) << p->GetName();
    EXPECT_FALSE(p->GetVisible()) << p->GetName();
  }
  EXPECT_STREQ("Invisibility", app->m_pInvisibilityEntity->GetName());
  EXPECT_STREQ("Firestarting", app->m_pFirestartingEntity->GetName());
  EXPECT_EQ(std::string::npos, startLog.find("Entity not destroyed"));

  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(app->InitFrame());
    EXPECT_TRUE(app->RenderFrame());
    EXPECT_TRUE(app->EndFrame());
  }
  EXPECT_EQ(3, app->m_iFrameCount);

  // The output of shut-down is captured only to keep it out of the test's log; the text is thrown
  // away.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(app->Shutdown());
  testing::internal::GetCapturedStderr();
  // Shutdown releases the parts but leaves the application object alive, so its pointers can still
  // be read here. The object is deleted afterwards, and only then is gGameApp null.
  EXPECT_EQ(nullptr, app->m_pSoundManager);
  EXPECT_EQ(nullptr, app->m_pRenderer);
  EXPECT_EQ(nullptr, g_pCurrentRenderer);
  EXPECT_FALSE(app->IsInitialized(kSUBSYSTEM_Lua));
  EXPECT_FALSE(EAnimManager::IsCreated());
  EXPECT_EQ(nullptr, EMeshManager::GetMeshManager());
  EXPECT_EQ(nullptr, EBlendAnimManager::Get());
  EXPECT_EQ(nullptr, app->m_pMapCamera);
  EXPECT_EQ(nullptr, app->GetGlobalEntity());
  EXPECT_EQ(nullptr, app->GetPlayer());
  EXPECT_EQ(nullptr, app->m_pClairvoyanceCloud);
  EXPECT_EQ(0u, app->m_hMapAlphaTexture);
  EXPECT_EQ(0, gEntities.GetNumSlots()) << "the game's domains were cleared";
  EXPECT_FALSE(SingletonTWConsole::Exists());
  delete app;
  EXPECT_EQ(nullptr, gGameApp);
  // The test closes SDL's video itself after the game is gone, so the next test's game opens it
  // anew.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// With "gameplay_log 1" start-up looks for the listener: the discovery
// datagram, "PINGs" and three blanks, then the host name in 12 bytes; the
// answer's sender takes the records.
TEST_F(StartUpShutDown, TheGameplayLogLooksForItsListenerWhenThePreferencesAskForIt) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  WritePrefs("debug_server 0\nsound 0\ngameplay_log 1\n");
  WriteGameData();
  // The listener has to exist before the game starts, because its constructor is what sends the
  // discovery datagram to this port. It answers from a thread, as the start blocks the test's own.
  LoopbackLogListener listener(true);
  ASSERT_NE(0, listener.m_uPort);
  PCGameApp* app = new PCGameApp();
  std::string startLog;
  ASSERT_TRUE(StartGameCapturingItsOutput(app, &startLog)) << startLog;

  const std::string ping = listener.First();
  // Eight bytes for the tag and its blanks plus twelve for the host name.
  ASSERT_EQ(20u, ping.size());
  EXPECT_EQ(std::string("PINGs   "), ping.substr(0, 8));
  char host[256] = "";
  ASSERT_EQ(0, gethostname(host, sizeof(host)));
  // A host name of twelve characters or more fills its field and leaves no room for a closing
  // zero, so the length is bounded by strnlen. "buildmachine01" would arrive as "buildmachine".
  EXPECT_EQ(std::string(host).substr(0, 12), std::string(ping.c_str() + 8, strnlen(ping.c_str() + 8, 12)));
  ASSERT_NE(nullptr, app->m_pGameplayLogger);
  EXPECT_EQ((EGameplayLoggerBase*)app->m_pGameplayLogger, g_pGameplayLogger);
  // The answer counts only within 100 ms; a machine too busy to give it in
  // time leaves the logger without a listener, which start-up survives.
  if (app->m_pGameplayLogger->IsConnected()) {
    g_pGameplayLogger->Logf(0x4C4F4144u, "S", "CAKC");  // 'LOAD'
    const std::string record = listener.Receive(5000);
    // The record is 20 bytes: the four letters of the tag, the format in lower case with a zero
    // and two blanks to fill eight, then the text padded with zeros to twelve. The length is given
    // because the literal contains zeros.
    EXPECT_EQ(std::string("LOADs\0  CAKC\0\0\0\0\0\0\0\0", 20), record);
  }
  testing::internal::CaptureStderr();
  EXPECT_TRUE(app->Shutdown());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(nullptr, g_pGameplayLogger);
  delete app;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A mesh volume a level's script made is still there when the game is
// closed in that level, which is never unloaded: shut-down frees it, and its
// mesh, before the mesh manager goes (it leaked, and its mesh was freed
// under it). So does it free the other volumes (here a sphere), which the
// handles table kept at exit.
TEST_F(StartUpShutDown, ShutDownFreesTheMeshVolumesLeftInTheLevel) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  WritePrefs("debug_server 0\nsound 0\n");
  WriteGameData();
  {
    // A closed box, 20 on a side.
    std::vector<EVec3> v;
    // The three low bits of i choose the sign of x, y and z, so corner 5 (binary 101) is (10, -10,
    // 10).
    for (int i = 0; i < 8; ++i)
      v.push_back(EVec3(i & 1 ? 10.0f : -10.0f, i & 2 ? 10.0f : -10.0f, i & 4 ? 10.0f : -10.0f));
    // Each row lists a face's corners counter-clockwise as seen from outside, so the triangles all
    // face outward.
    const uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<collisionwriter::Poly> polys;
    for (const auto& f : faces) {
      // A face is cut into two triangles that share its first corner: {0, 2, 3, 1} gives 0, 2, 3
      // and 0, 3, 1. Six faces make twelve triangles.
      for (int t = 0; t < 2; ++t) {
        collisionwriter::Poly p;
        p.v[0] = f[0], p.v[1] = f[t + 1], p.v[2] = f[t + 2], p.flags = 0x400;
        polys.push_back(p);
      }
    }
    PlbMeshDesc box;
    box.name = "Box";
    box.collisionTree = collisionwriter::WriteCollisionTree(v, polys, 318);
    const std::vector<uint8_t> bytes = MakeSingleMeshScene(box);
    FILE* f = fopen("WorkResource/box.plb", "wb");
    ASSERT_NE(nullptr, f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  PCGameApp* app = new PCGameApp();
  std::string startLog;
  ASSERT_TRUE(StartGameCapturingItsOutput(app, &startLog)) << startLog;
  // As "TriggerMesh_New" makes it.
  ETriggerMesh* pVolume = new ETriggerMesh("box.plb", MatrixTranslate(EVec3(0.0f, 0.0f, 0.0f)));
  ASSERT_TRUE(pVolume->IsValid());
  // The handle is kept because shut-down frees the volume: afterwards the pointer may not be used,
  // while looking up the handle gives null.
  const unsigned hVolume = pVolume->GetHandle();
  ASSERT_EQ(pVolume, ETriggerBase::Get(hVolume));
  // As "TriggerSphere_New" makes it.
  const unsigned hSphere = ETriggerSphere::Create(ESphere(EVec3(0.0f, 50.0f, 0.0f), 40.0f), nullptr);
  ASSERT_NE(nullptr, ETriggerBase::Get(hSphere));

  testing::internal::CaptureStderr();
  EXPECT_TRUE(app->Shutdown());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(nullptr, ETriggerBase::Get(hVolume));
  EXPECT_EQ(nullptr, ETriggerBase::Get(hSphere));
  delete app;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A delayed deletion marks the entity dead at once but frees it in EndFrame, which also clears the
// application's pointers to it. Code that still holds the entity during the frame can go on using
// it.
TEST(DelayedDeletion, EntitiesStayUntilTheEndOfTheFrameAndLoseTheirReferences) {
  TestApp app;
  EEntity* player = new EMeshEntity(nullptr, "Ruzi");
  EEntity* other = new EMeshEntity(nullptr, "Other");
  EEntity* kept = new EMeshEntity(nullptr, "Kept");
  app.m_pPlayer = player;
  app.m_pCurrentEntity = other;
  app.m_pGlobalEntity = kept;
  // The id is taken now because the entity cannot be asked for it once EndFrame has freed it.
  const uint32_t playerId = player->GetScriptId();

  app.DelayedDelete(player);
  app.DelayedDelete(other);
  app.DelayedDelete(other);  // a second request for a dead entity is ignored
  app.DelayedDelete((EEntity*)nullptr);
  EXPECT_TRUE(player->IsDead());
  EXPECT_EQ(player, EEntity::FromScriptId(playerId)) << "still allocated until the frame ends";
  EXPECT_FALSE(kept->IsDead());
  // Four requests leave two entries: the repeated one and the null one add nothing, so no entity
  // is freed twice.
  EXPECT_EQ(2, app.m_aDelayedDeleteEntities.Num());

  app.EndFrame();
  EXPECT_EQ(nullptr, app.m_pPlayer);
  EXPECT_EQ(nullptr, app.m_pCurrentEntity);
  EXPECT_EQ(kept, app.m_pGlobalEntity);
  EXPECT_EQ(nullptr, EEntity::FromScriptId(playerId));
  EXPECT_EQ(0, app.m_aDelayedDeleteEntities.Num());
  app.EndFrame();  // nothing left to do
  // This entity was never queued and the application did not free it, so the test does.
  delete kept;
}

// Script objects are stricter than entities: a second request is not ignored but stops the program
// and names the object. The failing call runs in a child process, so here the object stays queued
// once and EndFrame frees it normally.
TEST(DelayedDeletion, ReKillingADeadScriptObjectIsFatal) {
  TestApp app;
  EScriptObject* object = new EScriptObject();
  object->SetName("Doomed");
  app.m_pCurrentScriptObject = object;
  app.DelayedDelete(object);
  EXPECT_TRUE(object->IsDead());
  EXPECT_DEATH(app.DelayedDelete(object), "Re-killing a dead script: Doomed");
  app.EndFrame();
  EXPECT_EQ(nullptr, app.m_pCurrentScriptObject);
  EXPECT_EQ(0, app.m_aDelayedDeleteScriptObjects.Num());
}

TEST(NonfatalProblem, StartsTheNoticeAndKeepsTheMessage) {
  TestApp app;
  gGameApp = &app;
  // Of the 300 characters only the first 127 are kept, so a long message is cut and does not
  // overrun its place. The countdown is set to 500 by the same call.
  GameApp::OnNonfatalProblem(std::string(300, 'x').c_str());
  EXPECT_EQ(500, app.m_DebugHooks.CheckMessageLogCountdown);
  EXPECT_EQ(std::string(127, 'x'), app.m_DebugHooks.GetLastImportantMessage());
  // A shorter message has to replace the long one completely, with none of the old x's left behind
  // it.
  GameApp::OnNonfatalProblem("short");
  EXPECT_STREQ("short", app.m_DebugHooks.GetLastImportantMessage());
  gGameApp = nullptr;
  GameApp::OnNonfatalProblem("no application");  // nothing to record it in
}

TEST(GameContext, ReportsTheBuildAndTheMemoryTheSystemHasFree) {
  TestApp app;
  gGameApp = &app;
  app.WriteBuildString(602, 0);
  testing::internal::CaptureStderr();
  GameApp::DumpGameContext();
  std::string text = testing::internal::GetCapturedStderr();
  gGameApp = nullptr;
  EXPECT_NE(std::string::npos, text.find("Build: P0602\n")) << text;
  size_t pos = text.find("Avail Mem: ");
  ASSERT_NE(std::string::npos, pos) << text;
  // Starts at -1, so a number that was never read cannot pass as an amount of memory.
  double mb = -1.0;
  ASSERT_EQ(1, sscanf(text.c_str() + pos, "Avail Mem: %lf MB", &mb)) << text;
  EXPECT_GT(mb, 0.0);
  long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  // The free amount changes from moment to moment, so it is only bounded by the machine's total.
  // Pages times page size over 1024 * 1024 gives megabytes: 4194304 pages of 4096 bytes are 16384
  // MB.
  EXPECT_LE(mb, (double)pages * pageSize / (1024.0 * 1024.0)) << "no more than the machine has";
}

// The engine reaches the application's parts through the small headers'
// accessors, which every assignment of gGameApp points at the parts of the
// application assigned (one part left out would keep answering the last
// application's, or null).
TEST(RunningApp, PartsFollowEveryAssignment) {
  GameApp* pSaved = gGameApp;
  // Two applications are needed: on the second pass an accessor that was not moved would still
  // answer with the first one's part and fail the comparison.
  PCGameApp first, second;
  for (PCGameApp* p : {&first, &second}) {
    gGameApp = p;
    EXPECT_EQ(p, gGameApp);
    // The application has many bases, and each lies at its own address inside it. The casts give
    // the address of the base in question, which is what the accessor has to return.
    EXPECT_EQ(static_cast<EFrameClock*>(p), AppClock());
    EXPECT_EQ(static_cast<EAppCameras*>(p), AppCameras());
    EXPECT_EQ(static_cast<EAppManagers*>(p), AppManagers());
    EXPECT_EQ(static_cast<EAppWorld*>(p), AppWorld());
    EXPECT_EQ(static_cast<EAppLevel*>(p), AppLevel());
    EXPECT_EQ(static_cast<EAppControls*>(p), AppControls());
    EXPECT_EQ(static_cast<EAppText*>(p), AppText());
    EXPECT_EQ(static_cast<EAppInput*>(p), AppInput());
    EXPECT_EQ(static_cast<EAppFrontEnd*>(p), AppFrontEnd());
    EXPECT_EQ(static_cast<EAppSound*>(p), AppSound());
    EXPECT_EQ(static_cast<EAppRenderState*>(p), AppRenderState());
    EXPECT_EQ(&p->m_DebugHooks, AppDebugHooks());
    EXPECT_EQ(&p->m_UserInterface, &AppManagers()->GetUserInterface());
  }
  // Assigning null has to reach every accessor as well, so that engine code can tell from any of
  // them that no application is running.
  gGameApp = nullptr;
  EXPECT_EQ(nullptr, AppClock());
  EXPECT_EQ(nullptr, AppCameras());
  EXPECT_EQ(nullptr, AppManagers());
  EXPECT_EQ(nullptr, AppWorld());
  EXPECT_EQ(nullptr, AppLevel());
  EXPECT_EQ(nullptr, AppControls());
  EXPECT_EQ(nullptr, AppText());
  EXPECT_EQ(nullptr, AppInput());
  EXPECT_EQ(nullptr, AppFrontEnd());
  EXPECT_EQ(nullptr, AppSound());
  EXPECT_EQ(nullptr, AppRenderState());
  EXPECT_EQ(nullptr, AppDebugHooks());
  // The former application is put back before the two local ones are destroyed at the end of the
  // test.
  gGameApp = pSaved;
}

}  // namespace
