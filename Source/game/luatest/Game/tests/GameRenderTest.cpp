// Normals packed into colours for the render set-up's textures.
#include <gtest/gtest.h>
#include <unistd.h>

#include "Game/GameRender.h"

namespace {

// These tests run a real application's render set-up on a small display and compare what it
// produces with known numbers, from packed normals and texture sizes to pixels read back from the
// frame buffer. The display tests share a fixture that gives the application its own data folder,
// and a test writes its settings file before starting the renderer, since start-up reads it. A
// derived fixture adds a camera and a begun frame for drawing tests. The remaining tests use an
// application without a renderer. Globals such as gGameApp and gFile point at test objects
// meanwhile and are put back afterwards.
TEST(NormalVectorToRGBA, PacksEachComponentRoundedHalfAwayFromZero) {
  // A component c becomes (c + 1) * 127.5, rounded, so -0.5 gives 63.75 and then 64 (0x40), and
  // 0.25 gives 159.375 and then 159 (0x9F). Alpha takes the top byte, followed by x, y and z.
  struct Case {
    EVec3 v;
    uint32_t expected;
  } cases[] = {
      {EVec3(0, 0, 1), 0xFF8080FFu},     // 127.5 rounds up to 128
      {EVec3(-1, -1, -1), 0xFF000000u},  // alpha is always 255
      {EVec3(1, 1, 1), 0xFFFFFFFFu},
      {EVec3(1, 0, -1), 0xFFFF8000u},    // x red, y green, z blue
      {EVec3(-0.5f, 0.5f, 0.25f), 0xFF40BF9Fu},  // 63.75, 191.25, 159.375
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, NormalVectorToRGBA(c.v)) << c.v.x << " " << c.v.y << " " << c.v.z;
}

// Only y is out of range here, and the expected message names y, so the death must come from that
// component's own check. EXPECT_DEATH runs the call in a child process, which leaves the test
// program alive.
TEST(NormalVectorToRGBADeathTest, ComponentsOutsideTheUnitRangeAreFatal) {
  EXPECT_DEATH(NormalVectorToRGBA(EVec3(0, 1.01f, 0)), "v.y >= -1.0f && v.y <= 1.0f");
}

}  // namespace

// ---------------------------------------------------------------------------
// The render set-up of the application, on the test display.

#include <SDL/SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Game/Camera.h"
#include "Game/GameShaderPasses.h"
#include "Game/PCGameApp.h"
#include "TWGraphics/Rect.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Matrix.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/tests/FileTestSupport.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Light.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshLights.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/ParticleManager.h"
#include "VERirezo/ParticleRenderHooks.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/tests/FontTestSupport.h"

namespace {

// Owns a complete application with its own file manager and data folder. The renderer is not
// started in SetUp, so that a test can first write settings, parse a command line or set the
// simulation time.
class RenderSetup : public ::testing::Test {
protected:
  void SetUp() override {
    // GTEST_SKIP returns from this function at once, so m_pApp stays null. TearDown and the
    // derived fixture's SetUp both test that pointer to find out whether there is anything to work
    // with.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    // The environment is changed before the file manager is made, and gFile is set before the
    // application is made. TearDown undoes these steps in reverse.
    m_pXdg = new filetest::ScopedEnv("XDG_DATA_HOME", (m_dir / "xdg").c_str());
    m_pFiles = new EFileManager();
    // Start-up's fonts are read from the test's data folder.
    filetest::MakeDirs(m_dir / "data");
    ASSERT_TRUE(fonttest::WriteStartUpFonts(m_dir / "data"));
    m_pFiles->AddReadPath((m_dir / "data").c_str(), false);
    m_pOldFiles = gFile;
    gFile = m_pFiles;
    filetest::MakeDirs(m_pFiles->GetUserDataDir());
    m_pApp = new PCGameApp();
    gGameApp = m_pApp;
  }
  void TearDown() override {
    // With no application there is no renderer to stop. Otherwise the renderer stops while the
    // application and gFile are still in place, and gFile gets its old value back before the
    // test's manager is deleted, so the global is not left pointing at a deleted object.
    if (!m_pApp) return;
    Stop();
    gGameApp = nullptr;
    delete m_pApp;
    gFile = m_pOldFiles;
    delete m_pFiles;
    delete m_pXdg;
  }
  // Opening with "w" replaces the text of an earlier case. The user data folder must exist
  // already, which SetUp sees to. A failed ASSERT in here leaves only this helper, not the test
  // that called it.
  void WriteSettings(const std::string& text) {
    FILE* f = fopen((std::string(m_pFiles->GetUserDataDir()) + "/DisplaySettings.ini").c_str(), "w");
    ASSERT_NE(nullptr, f);
    fputs(text.c_str(), f);
    fclose(f);
  }
  // Input is released after a successful start so that the test window does not hold on to the
  // mouse and keyboard of the display it runs on.
  bool Start() {
    const bool started = m_pApp->InitRender(nullptr);
    if (started) SDL_WM_GrabInput(SDL_GRAB_OFF);
    return started;
  }
  // The renderer pointer is the guard, so TearDown may call this again after a test has already
  // stopped. Tests that start several times also rely on ShutdownRender leaving the pointer null,
  // because InitRender dies when it is set.
  void Stop() {
    if (m_pApp->m_pRenderer) {
      m_pApp->ShutdownRender();
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }
  void Size(unsigned h, unsigned& w, unsigned& ht) { m_pApp->m_pRenderer->GetTextureDimensions(h, w, ht); }

  // Held by value, so the folder object is destroyed with the fixture, after TearDown has deleted
  // the file manager that uses its paths.
  filetest::TempDir m_dir;
  filetest::ScopedEnv* m_pXdg = nullptr;
  EFileManager* m_pFiles = nullptr;
  // The value gFile had before the test; it is borrowed and must not be deleted here.
  EFileManager* m_pOldFiles = nullptr;
  // Null until SetUp has got through all its earlier steps, which makes it the sign that the
  // fixture is usable.
  PCGameApp* m_pApp = nullptr;
};

// A size from the file counts only when both width and height are given: a lone ScreenWidth=640
// still yields 800 x 600. The last case turns the switches off, and SimpleShading is the one that
// moves the opposite way.
TEST_F(RenderSetup, DisplaySettingsAndSwitches) {
  struct Case {
    const char* file;  // null: no file
    unsigned width, height;
    bool on;  // the switches the file sets
    unsigned flags;
  } cases[] = {
      {nullptr, 800, 600, true, 3},
      {"[DisplaySettings]\nScreenWidth=640\n", 800, 600, true, 3},
      {"[DisplaySettings]\nScreenHeight=480\n", 800, 600, true, 3},
      {"[DisplaySettings]\nScreenWidth=640\nScreenHeight=480\n", 640, 480, true, 3},
      {"[DisplaySettings]\nFSAA=false\nFSFX=false\nAdvancedShading=false\nVSync=false\nShadows=false\n", 800, 600,
       false, 0},
  };
  for (const Case& c : cases) {
    // The settings of one case change these switches on the shared application, so each case
    // begins from the defaults.
    m_pApp->m_DebugHooks = EDebugHooks();
    if (c.file) WriteSettings(c.file);
    else remove((std::string(m_pFiles->GetUserDataDir()) + "/DisplaySettings.ini").c_str());
    ASSERT_TRUE(Start()) << (c.file ? c.file : "no file");
    EXPECT_EQ(c.width, m_pApp->m_pRenderer->GetDisplayWidth()) << (c.file ? c.file : "no file");
    EXPECT_EQ(c.height, m_pApp->m_pRenderer->GetDisplayHeight());
    const EDebugHooks& h = m_pApp->m_DebugHooks;
    EXPECT_EQ(c.on, h.ShowGlare);
    EXPECT_EQ(c.on, h.ShowDistortion);
    EXPECT_EQ(c.on, h.ShowBumpmaps);
    EXPECT_EQ(c.on, h.ShowSpecularLight);
    EXPECT_EQ(!c.on, h.SimpleShading);
    EXPECT_EQ(c.on, h.ShowShadows);
    EXPECT_EQ(c.flags, m_pApp->m_dwRendererFlags);
    // The file sets none of these switches, so they must keep their default values in every case,
    // including the one that turns the others off.
    EXPECT_TRUE(h.VisibilityTesting && h.ShowScene && h.ShowMonitors && !h.ShowWater && !h.DebugLights);
    Stop();
    // The settings object outlives Stop. Without this reset, the 640 x 480 of the fourth case
    // would carry over into the fifth, whose file names no size and which expects 800 x 600.
    m_pApp->m_GraphicsSettings.SetSettingValue(EGraphicsSettings::s_szScreenWidth, 800);
    m_pApp->m_GraphicsSettings.SetSettingValue(EGraphicsSettings::s_szScreenHeight, 600);
  }
  m_pApp->m_DebugHooks = EDebugHooks();
  // The defaults give 3, which is 2 + 1. Dropping antialiasing takes away 2 and triple buffering
  // adds 4, so the result is 4 + 1 = 5.
  m_pApp->m_DebugHooks.TripleBuffering = true;
  m_pApp->m_DebugHooks.FullSceneAntialias = false;
  EXPECT_EQ(5u, m_pApp->GetIdealRendererFlags());
}

// A width or height named on the command line decides the window over the
// settings file and the renderer's own default, each on its own.
TEST_F(RenderSetup, CommandLineSizeDecidesTheWindow) {
  // ParseCommandLine writes to globals that outlive the fixture, so their values are kept here and
  // put back at the end for later tests.
  const unsigned oldW = g_dwDisplayWidth, oldH = g_dwDisplayHeight;
  const bool oldWGiven = g_bDisplayWidthGiven, oldHGiven = g_bDisplayHeightGiven;
  // Width and height are decided separately: "-height 400" over a 640 x 480 file gives 640 x 400,
  // and "-width 720" without a file gives 720 x 600. A width of 0 counts as not given, so the
  // file's 640 stands.
  struct Case {
    const char* file;  // null: no file
    std::vector<const char*> args;
    unsigned width, height;
  } cases[] = {
      {nullptr, {}, 800, 600},
      {nullptr, {"-width", "320", "-height", "200"}, 320, 200},
      {"[DisplaySettings]\nScreenWidth=640\nScreenHeight=480\n", {"-width", "512", "-height", "384"}, 512, 384},
      {"[DisplaySettings]\nScreenWidth=640\nScreenHeight=480\n", {"-height", "400"}, 640, 400},
      {nullptr, {"-width", "720"}, 720, 600},
      {"[DisplaySettings]\nScreenWidth=640\nScreenHeight=480\n", {"-width", "0"}, 640, 480},
  };
  for (const Case& c : cases) {
    // These sizes are set but marked as not given. The first case has no file and no arguments and
    // must still open at 800 x 600, which shows that the globals' values alone do not decide the
    // size.
    g_dwDisplayWidth = 640;
    g_dwDisplayHeight = 480;
    g_bDisplayWidthGiven = g_bDisplayHeightGiven = false;
    // The first entry stands for the program name, as in a real argument list, so the options
    // begin at index 1.
    std::vector<const char*> argv = {"quillomar"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    m_pApp->ParseCommandLine((int)argv.size(), const_cast<char**>(argv.data()));
    if (c.file) WriteSettings(c.file);
    else remove((std::string(m_pFiles->GetUserDataDir()) + "/DisplaySettings.ini").c_str());
    const std::string what = std::string(c.file ? "file" : "no file") + (c.args.empty() ? "" : " " + std::string(c.args[0]));
    ASSERT_TRUE(Start()) << what;
    EXPECT_EQ(c.width, m_pApp->m_pRenderer->GetDisplayWidth()) << what;
    EXPECT_EQ(c.height, m_pApp->m_pRenderer->GetDisplayHeight()) << what;
    // The renderer's own idea of its size and the real window are checked separately, since one
    // could be right without the other. The surface belongs to SDL and is not freed here.
    SDL_Surface* window = SDL_GetVideoSurface();
    ASSERT_NE(nullptr, window) << what;
    EXPECT_EQ((int)c.width, window->w) << what;
    EXPECT_EQ((int)c.height, window->h) << what;
    Stop();
    m_pApp->m_GraphicsSettings.SetSettingValue(EGraphicsSettings::s_szScreenWidth, 800);
    m_pApp->m_GraphicsSettings.SetSettingValue(EGraphicsSettings::s_szScreenHeight, 600);
  }
  g_dwDisplayWidth = oldW;
  g_dwDisplayHeight = oldH;
  g_bDisplayWidthGiven = oldWGiven;
  g_bDisplayHeightGiven = oldHGiven;
}

// A settings file saved under the unconverted name (the user folder and the
// file name joined by a backslash, one file beside the folder) is moved into
// the folder and read from there.
TEST_F(RenderSetup, SettingsSavedUnderTheBackslashNameAreMovedAndRead) {
  const std::string dir = m_pFiles->GetUserDataDir();
  const std::string raw = dir + "\\DisplaySettings.ini", converted = dir + "/DisplaySettings.ini";
  // With no file under the converted name, the 640 x 480 checked below can come only from the
  // backslash-named file, as the defaults are 800 x 600.
  remove(converted.c_str());
  FILE* f = fopen(raw.c_str(), "w");
  ASSERT_NE(nullptr, f);
  fputs("[DisplaySettings]\nScreenWidth=640\nScreenHeight=480\n", f);
  fclose(f);
  ASSERT_TRUE(Start());
  EXPECT_EQ(640u, m_pApp->m_pRenderer->GetDisplayWidth());
  EXPECT_EQ(480u, m_pApp->m_pRenderer->GetDisplayHeight());
  // access returns 0 when the file exists, so the old name must be gone and the new one present. A
  // copy that left the old file behind would fail here.
  EXPECT_NE(0, access(raw.c_str(), F_OK));
  EXPECT_EQ(0, access(converted.c_str(), F_OK));
  Stop();
  m_pApp->m_GraphicsSettings.SetSettingValue(EGraphicsSettings::s_szScreenWidth, 800);
  m_pApp->m_GraphicsSettings.SetSettingValue(EGraphicsSettings::s_szScreenHeight, 600);
}

TEST_F(RenderSetup, ScreenTargetsAndTheirRelease) {
  WriteSettings("[DisplaySettings]\nScreenWidth=800\nScreenHeight=600\n");
  ASSERT_TRUE(Start());
  ERenderer* r = m_pApp->m_pRenderer;
  EXPECT_EQ(m_pApp->m_pMeshFragManager, m_pApp->GetMeshFragManager());
  EXPECT_NE(nullptr, gDebugLine);
  EXPECT_NE(nullptr, gDebugTri);
  m_pApp->CreateScreenTargetTextures();
  // The handles are copied when this table is built, so it has to come after
  // CreateScreenTargetTextures. Level 0 follows the display, while the smaller levels start at 320
  // x 240 and halve each time to 160 x 120 and 80 x 60. The square ones halve from 512 down to 64.
  struct Case {
    unsigned handle, w, h;
  } cases[] = {
      {m_pApp->m_ahScreenImage[0][0], 800, 600},  {m_pApp->m_ahScreenDepth[0], 800, 600},
      {m_pApp->m_ahScreenImage[1][0], 320, 240},  {m_pApp->m_ahScreenImage[1][1], 320, 240},
      {m_pApp->m_ahScreenDepth[1], 320, 240},     {m_pApp->m_ahScreenImage[2][1], 160, 120},
      {m_pApp->m_ahScreenImage[3][0], 80, 60},    {m_pApp->m_ahScreenDepth[3], 80, 60},
      {m_pApp->m_ahSquareImage[0][0], 512, 512},  {m_pApp->m_ahSquareDepth[0], 512, 512},
      {m_pApp->m_ahSquareImage[1][1], 256, 256},  {m_pApp->m_ahSquareImage[2][0], 128, 128},
      {m_pApp->m_ahSquareDepth[3], 64, 64},       {m_pApp->m_hGlareTexture, 320, 240},
      {m_pApp->m_hMotionBlurTexture, 160, 120},   {m_pApp->m_hQueryImage, 32, 32},
      {m_pApp->m_hQueryDepth, 32, 32},
  };
  for (const Case& c : cases) {
    ASSERT_NE(0u, c.handle) << c.w;
    unsigned w = 0, h = 0;
    Size(c.handle, w, h);
    EXPECT_EQ(c.w, w);
    EXPECT_EQ(c.h, h);
  }
  // The full-size level has a single image, so its second slot stays 0, unlike levels 1 and 2,
  // whose second images are checked above.
  EXPECT_EQ(0u, m_pApp->m_ahScreenImage[0][1]);
  EXPECT_EQ(0u, m_pApp->m_ahSquareImage[0][1]);
  EXPECT_EQ(kTEXTURETYPE_DEPTHBUFFER, r->GetTextureType(m_pApp->m_ahScreenDepth[2]));
  EXPECT_EQ(m_pApp->GetScreenImageTexture(), m_pApp->m_pGameTextureManager->GetTextureHandle(m_pApp->m_idScreenImageTexture));
  EXPECT_STREQ("Screen Image Texture", m_pApp->m_pGameTextureManager->GetTexture(m_pApp->m_idScreenImageTexture)->m_szName);

  // Everything made after the renderer started is given back before it stops.
  m_pApp->releaseRenderResources();
  EXPECT_EQ(0, r->StatsGetUsedTextures());
  EXPECT_EQ(0, r->StatsGetUsedVBs());
  EXPECT_EQ(0, r->StatsGetUsedPalettes());
  EXPECT_EQ(nullptr, gDebugLine);
  EXPECT_EQ(0u, m_pApp->m_hUnitWorldBoxVB);
}

// The drawing passes and the particle manager live exactly as long as the
// render set-up, and particle drawing reaches the application meanwhile.
TEST_F(RenderSetup, ShaderPassesAndParticleManagerFollowTheRenderSetUp) {
  struct Case {
    const char* file;
    bool cheapWater;
  } cases[] = {
      {"[DisplaySettings]\nAdvancedShading=true\n", false},
      {"[DisplaySettings]\nAdvancedShading=false\n", true},
  };
  for (const Case& c : cases) {
    m_pApp->m_DebugHooks = EDebugHooks();
    WriteSettings(c.file);
    // The time is set before the start because the passes must already hold it once the render
    // set-up is finished, as the check for 905 below shows.
    m_pApp->SetSimElapsedTime(905.0);
    ASSERT_TRUE(Start()) << c.file;
    EShaderPasses* passes = m_pApp->GetShaderPasses();
    EParticleManager* particles = m_pApp->GetParticleManager();
    ASSERT_NE(nullptr, passes) << c.file;
    ASSERT_NE(nullptr, particles);
    ASSERT_NE(nullptr, m_pApp->GetGameShaders());
    EXPECT_EQ(c.cheapWater, passes->m_bCheapWater) << c.file;
    EXPECT_EQ(905.0, passes->m_dSimElapsedTime);
    // Emitters queued from now on reach this manager.
    EXPECT_EQ(particles, EParticleManager::GetActive());
    EXPECT_NE(nullptr, particles->GetEmitterArray());

    // The hooks read the application's transforms, screen targets and camera.
    m_pApp->CreateScreenTargetTextures();
    // Checked for non-zero first, because the comparison on the next line would also pass if both
    // sides were 0.
    EXPECT_NE(0u, g_ParticleRenderHooks.pfnGetScreenImageTexture());
    EXPECT_EQ(m_pApp->GetScreenImageTexture(), g_ParticleRenderHooks.pfnGetScreenImageTexture());
    EXPECT_EQ(m_pApp->GetScreenDepthTexture(), g_ParticleRenderHooks.pfnGetScreenDepthTexture());
    // The three components differ, so reading back y = 2 and z = 3 shows that the matrix arrived
    // unchanged through each hook.
    EMat4 m;
    m.SetTranslation(EVec3(1, 2, 3));
    g_ParticleRenderHooks.pfnSetModelToWorld(m);
    EXPECT_EQ(2.0f, m_pApp->GetModelToWorld().GetTranslation().y);
    g_ParticleRenderHooks.pfnSetWorldToModel(m);
    EXPECT_EQ(3.0f, m_pApp->GetWorldToModel().GetTranslation().z);
    ECamera camera;
    camera.SetPosition(EVec3(0, 0, 0));
    camera.SetRotation(EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, -1));
    camera.SetViewportWidth(800);
    camera.SetViewportHeight(600);
    camera.UpdateMatrices();
    // The camera looks down negative z, so this box, 2 units on a side, is centred 100 units ahead
    // and covers a small part of the screen.
    const EBox3 box(EVec3(-1, -1, -101), EVec3(1, 1, -99));
    ERect rect;
    g_ParticleRenderHooks.pfnCalculateScreenRect(&camera, box, rect);
    const ERect expected = camera.CalculateScreenRect(box);
    EXPECT_EQ(expected.left, rect.left);
    EXPECT_EQ(expected.right, rect.right);
    EXPECT_EQ(expected.top, rect.top);
    EXPECT_EQ(expected.bottom, rect.bottom);
    EXPECT_LT(rect.right - rect.left, 800);  // not the whole screen of the plain hook

    Stop();
    // After the stop the pointers are null, but the hook itself can still be called and answers 0.
    // Code that draws particles can therefore ask without knowing whether the renderer is running.
    EXPECT_EQ(nullptr, m_pApp->GetShaderPasses());
    EXPECT_EQ(nullptr, m_pApp->GetParticleManager());
    EXPECT_EQ(nullptr, m_pApp->GetGameShaders());
    EXPECT_EQ(nullptr, EParticleManager::GetActive());
    EXPECT_EQ(0u, g_ParticleRenderHooks.pfnGetScreenImageTexture());
  }
}

// The frame empties the application's particle manager, then orders what
// the frame queued; the render frame starts the particle render state.
TEST_F(RenderSetup, TheFrameResetsAndOrdersTheQueuedEmitters) {
  ASSERT_TRUE(Start());
  EParticleManager* particles = m_pApp->GetParticleManager();
  ASSERT_NE(nullptr, particles);
  EDomain root(nullptr, nullptr);
  EDomain* level = root.CreateChildDomain("Level", &ECollisionManager::sm_CM);
  EParticleEmitterEntity* e = EParticleEmitterEntity::Create(level, "emitter");
  e->InitPosition(EVec3(0, 0, 100));
  e->SetMaxParticles(4);
  e->SetActive(true);
  // With no speed and two initial particles out of at most four, one short Update is enough to
  // give a known count of 2 for the checks below.
  e->SetParticleSpeed(0, 0);
  e->SetInitialParticles(2);
  e->Update(0.01f);
  ASSERT_EQ(2, e->GetNumActiveParticles());

  // AddEmitter is static and reaches the application's manager through the active one, so it has
  // to come after Start.
  EParticleManager::AddEmitter(e);
  m_pApp->PreprocessRenderManagers();
  EXPECT_EQ(1, particles->GetNumActiveEmitters());
  EXPECT_EQ(2, particles->GetFrameParticleCount());
  // A frame without the scene leaves the queue unordered.
  m_pApp->ResetFrame();
  EXPECT_EQ(0, particles->GetFrameParticleCount());
  EParticleManager::AddEmitter(e);
  // With the scene off, PreprocessRenderManagers leaves the queued emitter alone and the active
  // count stays 0.
  m_pApp->m_DebugHooks.ShowScene = false;
  m_pApp->PreprocessRenderManagers();
  EXPECT_EQ(0, particles->GetNumActiveEmitters());
  m_pApp->m_DebugHooks.ShowScene = true;
  // The emitter queued while the scene was off is still waiting. The reset must drop it, because
  // otherwise the next call, with the scene on again, would count 1.
  m_pApp->ResetFrame();
  m_pApp->PreprocessRenderManagers();
  EXPECT_EQ(0, particles->GetNumActiveEmitters());

  // The emitter is disposed of here, while the root domain on the stack above it still exists.
  e->InternalDelayedDelete();
  delete e;
}

// The value 16 is merely a non-null pointer. It is never followed, because InitRender checks it
// before doing anything else, so this test needs no display.
TEST(RenderSetupDeathTest, ASecondInitRenderIsFatal) {
  EXPECT_DEATH(
      {
        PCGameApp app;
        app.m_pRenderer = reinterpret_cast<ERenderer*>(16);
        app.InitRender(nullptr);
      },
      "m_pRenderer == NULL");
}

// Pictures of a 64 x 48 display read back from the frame buffer.
class RenderPictures : public RenderSetup {
protected:
  // A skip in the base SetUp returns only from that function, so m_pApp has to be tested here
  // before going on. The settings are written before Start because it reads them, and the screen
  // targets are made before the frame begins.
  void SetUp() override {
    RenderSetup::SetUp();
    if (!m_pApp) return;
    WriteSettings("[DisplaySettings]\nScreenWidth=64\nScreenHeight=48\n");
    ASSERT_TRUE(Start());
    m_pRenderer = m_pApp->m_pRenderer;
    m_pApp->CreateScreenTargetTextures();
    m_pRenderer->BeginRender();
    m_Camera.SetPosition(EVec3(0, 0, 0));
    m_Camera.SetRotation(EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, -1));
    m_Camera.SetViewportWidth(64);
    m_Camera.SetViewportHeight(48);
    m_Camera.UpdateMatrices();
    // The camera is handed over in two places, as the current render camera and as that of channel
    // 0. Both are pointers to a fixture member, and TearDown clears both.
    m_pApp->SetRenderCamera(&m_Camera);
    m_pApp->m_aCameraChannels[0].m_pCamera = &m_Camera;
  }
  // The frame begun in SetUp must end while the renderer still exists, so the base TearDown, which
  // shuts it down, comes last. m_pRenderer is null if the start failed, and then no frame was
  // begun.
  void TearDown() override {
    if (m_pApp) {
      m_pApp->SetRenderCamera(nullptr);
      m_pApp->m_aCameraChannels[0].m_pCamera = nullptr;
      if (m_pRenderer) m_pRenderer->EndRender();
    }
    RenderSetup::TearDown();
  }
  // The GL functions are looked up at run time through SDL. Each pixel fills one uint32_t, 64 * 48
  // = 3072 in all, with the bottom row first. The read must happen inside the frame, before
  // EndRender.
  std::vector<uint32_t> ReadBack() {
    typedef void (*ReadPixelsFn)(int, int, int, int, unsigned, unsigned, void*);
    typedef void (*FinishFn)();
    ReadPixelsFn readPixels = (ReadPixelsFn)SDL_GL_GetProcAddress("glReadPixels");
    FinishFn finish = (FinishFn)SDL_GL_GetProcAddress("glFinish");
    std::vector<uint32_t> pixels(64 * 48);
    // Waits for all drawing issued so far to complete before the pixels are read.
    finish();
    readPixels(0, 0, 64, 48, 0x1908 /* RGBA */, 0x1401 /* unsigned byte */, pixels.data());
    return pixels;
  }
  // Red as RGBA bytes in memory order.
  static bool IsRed(uint32_t p) { return (p & 0xFFFFFF) == 0x0000FF; }
  int CountRed(const std::vector<uint32_t>& pixels) {
    int n = 0;
    for (uint32_t p : pixels) n += IsRed(p);
    return n;
  }
  // An opaque blue quad 40 units wide, 50 units ahead, written to depth.
  void OpaqueQuad() {
    // Culling and alpha testing are switched off so that the quad is drawn whichever way it faces
    // and none of its pixels are dropped, as the tests count on it to hide what lies behind.
    ERenderState state;
    state.m_eBlendMode = kBLENDMODE_DECAL;
    state.m_eCullMode = kCULL_NONE;
    state.m_bAlphaTestEnable = false;
    m_pRenderer->SetRenderState(&state);
    // The scale applies first and the translation second, so a unit quad reaching 1 to each side
    // grows to 20 and then sits at z = -50. In the other order the distance would be scaled too.
    m_pApp->SetModelToWorld(MatrixTranslate(0, 0, -50) * MatrixScale(20, 20, 20));
    m_pApp->SetShaderConstantColor(EVec4(0, 0, 1, 1));
    m_pApp->RenderUnitWorldQuad();
  }
  ERenderer* m_pRenderer = nullptr;
  ECamera m_Camera;
};

TEST_F(RenderPictures, ColorClearFillsEveryPixelAndKeepsDepth) {
  m_pRenderer->ClearRenderTarget(EVec4(0, 0, 0, 1), true, true, true, 1.0f);
  OpaqueQuad();
  // The clear has to cover the blue quad as well as the empty background, so all 3072 pixels must
  // come back red.
  m_pApp->RenderColorClear(EVec4(1, 0, 0, 1));
  EXPECT_EQ(64 * 48, CountRed(ReadBack()));
  // The quad's depth is still there: a test quad behind it is hidden.
  m_pApp->RenderVisibilityTestQuad(EVec3(0, 0, -100), 5, 7, true);
  EXPECT_EQ(0u, m_pRenderer->GetVisibilityTestResult(7));
}

TEST_F(RenderPictures, OcclusionQuadsCountWhatTheDepthLetsThrough) {
  m_pRenderer->ClearRenderTarget(EVec4(0, 0, 0, 1), true, true, true, 1.0f);
  m_pApp->RenderVisibilityTestQuad(EVec3(0, 0, -100), 10, 1, true);
  // The count with nothing in the way is the yardstick for query 3 below. It must lie strictly
  // between 0 and 3072, since the quad covers part of the screen.
  const unsigned open = m_pRenderer->GetVisibilityTestResult(1);
  EXPECT_GT(open, 0u);
  EXPECT_LT(open, 64u * 48u);
  EXPECT_EQ(0, CountRed(ReadBack()));
  OpaqueQuad();
  // The last argument turns the depth test on or off. The blue quad reaches 20 units to each side
  // at distance 50, which hides 40 at distance 100, more than the 10 of this quad. Query 2
  // therefore counts 0, while query 3 ignores depth and matches the open count.
  m_pApp->RenderVisibilityTestQuad(EVec3(0, 0, -100), 10, 2, true);
  m_pApp->RenderVisibilityTestQuad(EVec3(0, 0, -100), 10, 3, false);
  EXPECT_EQ(0u, m_pRenderer->GetVisibilityTestResult(2));
  EXPECT_EQ(open, m_pRenderer->GetVisibilityTestResult(3));
  // The box as well.
  m_pApp->RenderVisibilityTestBox(MatrixTranslate(0, 0, -100) * MatrixScale(5, 5, 5), 4, true);
  m_pApp->RenderVisibilityTestBox(MatrixTranslate(0, 0, -100) * MatrixScale(5, 5, 5), 5, false);
  EXPECT_EQ(0u, m_pRenderer->GetVisibilityTestResult(4));
  EXPECT_GT(m_pRenderer->GetVisibilityTestResult(5), 0u);
  // Switched off: nothing drawn, nothing counted.
  m_pApp->m_DebugHooks.VisibilityTesting = false;
  m_pRenderer->ClearRenderTarget(EVec4(0, 0, 0, 1), true, true, true, 1.0f);
  // Both calls return 0 and share number 6, which no earlier query has used, so the zero read
  // below cannot be masked by an older count. Depth testing is off, so nothing but the switch can
  // account for it.
  EXPECT_EQ(0, m_pApp->RenderVisibilityTestQuad(EVec3(0, 0, -100), 10, 6, false));
  EXPECT_EQ(0, m_pApp->RenderVisibilityTestBox(MatrixTranslate(0, 0, -100), 6, false));
  EXPECT_EQ(0u, m_pRenderer->GetVisibilityTestResult(6));
}

TEST_F(RenderPictures, DebugLinesBehindGeometryShowOnlyOverEverything) {
  const EVec4 red(1, 0, 0, 1);
  for (uint32_t flags : {0u, (uint32_t)kDEBUGLINE_NO_DEPTH}) {
    m_pRenderer->ClearRenderTarget(EVec4(0, 0, 0, 1), true, true, true, 1.0f);
    OpaqueQuad();
    // Drops the line of the previous pass, which would otherwise be drawn again along with the new
    // one.
    gDebugLine->ResetFrame();
    gDebugLine->AddLine(EVec3(-5, 0, -100), EVec3(5, 0, -100), &red, flags);
    gDebugLine->DrawAll();
    const int reds = CountRed(ReadBack());
    if (flags) EXPECT_GT(reds, 0) << "drawn over the quad";
    else EXPECT_EQ(0, reds) << "hidden by the quad";
  }
}

}  // namespace

// While the application's light managers live, mesh records reach their pool
// through the mesh reader's hooks; afterwards the hooks are empty again.
TEST(LightHooks, MeshRecordsReachTheApplicationsLightPool) {
  PCGameApp app;
  gGameApp = &app;
  // Only the light managers are made here, with no renderer, so this test runs without a display.
  app.createLightManagers();
  const EMeshLightHooks& hooks = GetMeshLightHooks();
  ASSERT_NE(nullptr, hooks.pfnAddLight);
  ASSERT_NE(nullptr, hooks.pfnRead);
  ELight* light = hooks.pfnAddLight();
  ASSERT_NE(nullptr, light);
  light->m_eType = kLIGHTTYPE_POINT;
  hooks.pfnRegisterLight(light);
  EXPECT_EQ(light->GetFlags(), hooks.pfnGetFlags(*light));
  // The light goes back through the hook it came from, while the managers that own the pool are
  // still alive.
  hooks.pfnDeleteLight(light);
  app.releaseLightManagers();
  EXPECT_EQ(nullptr, GetMeshLightHooks().pfnAddLight);
  EXPECT_EQ(nullptr, GetMeshLightHooks().pfnRead);
  // The application lives on the stack, so the global is cleared before it is destroyed.
  gGameApp = nullptr;
}

// Camera channels: which surfaces are monitors, what a monitor samples, and
// the numbers of the occlusion queries and debug vectors.
TEST(CameraChannels, MonitorNamesTexturesAndQueryNumbers) {
  PCGameApp app;
  gGameApp = &app;
  // The digit after "_ch" counts only if a dot follows, so "wall_ch2dds" gives -1. Channel 5 is
  // refused, and of two marks in one name the later gives the number: "x_ch4.dds_ch3." is 3. Empty
  // and null names are allowed and give -1.
  const struct {
    const char* name;
    int channel;
  } names[] = {{"wall_ch2.dds", 2}, {"wall_ch5.dds", -1}, {"wall_ch2dds", -1}, {"a_ch1.tga", 1},
               {"x_ch4.dds_ch3.", 3}, {"", -1},           {nullptr, -1}};
  for (const auto& c : names)
    EXPECT_EQ(c.channel, GameApp::ConvertNameToMonitorChannel(c.name)) << (c.name ? c.name : "(null)");

  ECameraChannel& channel = app.GetCameraChannel(2);
  // The 7 is a filler value, so the 128 found afterwards must have been set by the call.
  channel.m_dwWidth = channel.m_dwHeight = 7;
  app.SetMonitorChannelDimensions(2, 0);
  EXPECT_EQ(128u, channel.m_dwWidth);
  EXPECT_EQ(128u, channel.m_dwHeight);

  // A made-up handle, which works because GetMonitorChannelTexture passes on the stored number.
  // Each check below changes one condition and expects 0, and the earlier condition is put back
  // first, so the zero has a single cause.
  channel.m_hTexture = 77;
  EXPECT_EQ(77u, app.GetMonitorChannelTexture(2));
  app.m_iRenderMode = kRENDERMODE_MONITORS;
  EXPECT_EQ(0u, app.GetMonitorChannelTexture(2)) << "monitors never sample monitors";
  app.m_iRenderMode = kRENDERMODE_MAIN;
  app.m_DebugHooks.ShowMonitors = false;
  EXPECT_EQ(0u, app.GetMonitorChannelTexture(2));
  app.m_DebugHooks.ShowMonitors = true;
  channel.m_dwFlags = kCHANNELFLAG_SCRIPT_CAMERA;
  EXPECT_EQ(0u, app.GetMonitorChannelTexture(2));
  channel.Clear();

  // The fixed background: a DeeLite texture while no frame copy is pending.
  ECameraChannel& main = app.GetMainChannel();
  EXPECT_FALSE(main.TestFixedBackground());
  main.m_idDeeLiteTexture = 3;
  EXPECT_TRUE(main.TestFixedBackground());
  app.m_bCopyFrameBuffer = true;
  EXPECT_FALSE(main.TestFixedBackground());
  app.m_bCopyFrameBuffer = false;
  main.m_idDeeLiteTexture = 0;

  // A total of 0 gives 0 instead of a division by zero, and more visible pixels than the total are
  // capped: 150 of 100 gives 1.
  const struct {
    unsigned total, visible;
    float ratio;
  } ratios[] = {{0, 0, 0}, {0, 5, 0}, {100, 50, 0.5f}, {100, 0, 0}, {100, 150, 1}};
  for (const auto& c : ratios)
    EXPECT_FLOAT_EQ(c.ratio, GameApp::QueryVisibleRatio(c.total, c.visible)) << c.total << " " << c.visible;

  // A fragment in pool slot 5 draws its two player-hiding queries as 37 and
  // 3313 whatever the id's serial bits.
  for (EDataId id : {5u, 0x70005u}) {
    EXPECT_EQ(37, EMeshFrag::VisibilityQueryId(id, 0));
    EXPECT_EQ(3313, EMeshFrag::VisibilityQueryId(id, EMeshFragManager::kMAX_MESH_FRAGS));
  }

  // The function takes the squared distance, hence the multiplication below. Alpha is 1 up to 2500
  // and reaches 0 at 3500, so 3000 gives (3500 - 3000) / 1000 = 0.5.
  const struct {
    float distance, alpha;
  } fades[] = {{100, 1}, {2500, 1}, {3000, 0.5f}, {3500, 0}};
  for (const auto& c : fades)
    EXPECT_NEAR(c.alpha, EMeshFrag::MeshVectorAlpha(c.distance * c.distance), 1e-4f) << c.distance;
  // The result is capped at 1 but not at 0: beyond 3500 it turns negative, and that sign is what
  // marks a vector as too far to draw.
  EXPECT_LT(EMeshFrag::MeshVectorAlpha(3600.0f * 3600.0f), 0.0f) << "too far: not drawn";
  gGameApp = nullptr;
}
