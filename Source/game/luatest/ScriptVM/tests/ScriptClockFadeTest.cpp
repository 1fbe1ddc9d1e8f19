// The clock, rounding and voice-line natives, the screen fade from scripts
// and procedural textures on a real renderer.
#include <SDL/SDL.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "DebugServer/TWConsole.h"
#include "Entity/PlayerEntity.h"
#include "VERirezo/Mesh.h"
#include "Game/ScreenOverlays.h"
#include "PlbWriter.h"
#include "ScriptSoundFake.h"
#include "ScriptWorldFixture.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "TWMath/Matrix.h"
#include "TWSound/IAUDSoundManager/IAUDSoundManager.h"
#include "TWSound/IAUDSoundManager/tests/SoundManagerTestSupport.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/TextureManager.h"

// Calls the natives from Lua and compares their answers with clocks, sound managers and fades that
// the tests put into the application themselves. SetClock sets simulated time and both frame
// steps, so a test can move one clock while the other stands. Most tests share the script world
// fixture; the menu and player mesh tests run on the control harness, and the texture tests add a
// real renderer. The application holds plain pointers to these helpers, so they are unhooked
// before the base fixture is torn down.
class ScriptClockTest : public ScriptWorldTest {
protected:
  void TearDown() override {
    // The sound managers belong to the tests, and one of them is a local that is already destroyed
    // by now, so the pointer is just cleared. The fade is owned here and deleted, even when a test
    // stopped halfway.
    app.m_pSoundManager = nullptr;
    if (app.m_pScreenFade) {
      delete app.m_pScreenFade;
      app.m_pScreenFade = nullptr;
    }
    ScriptWorldTest::TearDown();
  }
  void SetClock(double dSim, float fSimStep, float fRealStep) {
    app.SetSimElapsedTime(dSim);
    app.m_fSimDeltaTime = fSimStep;
    app.m_fRealDeltaTime = fRealStep;
  }
};

TEST_F(ScriptClockTest, PeriodicTimeCountsWholeMilliseconds) {
  // Time and period are taken in whole milliseconds: 7250 mod 2000 leaves 1250, so 1.25 seconds,
  // and 7250 mod 300 leaves 50, so 0.05. A period of zero, a negative one or a non-number gives 0.
  const struct {
    double now;
    const char* period;
    float expected;
  } cases[] = {
      {7.25, "2", 1.25f}, {8.0, "2", 0.0f},     {7.25, "0.3", 0.05f}, {7.25, "0", 0.0f},
      {7.25, "-2", 0.0f}, {7.25, "'x'", 0.0f}, {7.25, "0.001", 0.0f},
      // Above the smallest period but below one millisecond: nothing to
      // divide by.
      {7.25, "0.0005", 0.0f}, {7.25, "0.00002", 0.0f},
  };
  for (const auto& c : cases) {
    SetClock(c.now, 0.0f, 0.0f);
    EXPECT_NEAR(c.expected, Num(std::string("GetPeriodicGameTimeSecs(") + c.period + ")"), 1e-6f)
        << c.now << " " << c.period;
  }
}

TEST_F(ScriptClockTest, RoundingAndTheClockReaders) {
  // The expected values follow from adding 0.5 and cutting towards zero, not from rounding to the
  // nearest: -1.7 becomes -1.2 and then -1, and -0.6 becomes -0.1 and then 0. A numeric string
  // counts as its number, while a table or nil gives 0.
  const struct {
    const char* value;
    float expected;
  } rounds[] = {{"2.5", 3}, {"2.49", 2}, {"-0.6", 0}, {"-1.7", -1}, {"-2.5", -2}, {"{}", 0}, {"'3.7'", 4}, {"nil", 0}};
  for (const auto& c : rounds) EXPECT_EQ(c.expected, Num(std::string("RoundToInt(") + c.value + ")")) << c.value;

  // The real step is twice the simulated one, so the results tell which clock was read: no
  // argument or 0 gives the simulated 1, and 1 gives the real 2.
  SetClock(12.5, 1.0f / 60.0f, 1.0f / 30.0f);
  EXPECT_NEAR(1.0f, Num("GetFrame60ths()"), 1e-5f);
  EXPECT_NEAR(2.0f, Num("GetFrame60ths(1)"), 1e-5f);
  EXPECT_NEAR(1.0f, Num("GetFrame60ths(0)"), 1e-5f);
  EXPECT_NEAR(1.0f / 60.0f, Num("GetFrameSecs()"), 1e-7f);
  EXPECT_EQ(12.5f, Num("GetGameTimeSecs()"));
  // The counter is read as unsigned.
  app.m_iFrameCount = -2147483647 - 1;
  // The lowest int read as unsigned is 2147483648, a power of two and therefore exact as a float.
  // Comparing text with %.0f shows every digit and a wrong sign.
  EXPECT_EQ("2147483648", Str("format('%.0f', GetFrameCount())"));
}

TEST_F(ScriptClockTest, LocalTimeIsHourThenMinute) {
  // Read around the call: a minute may turn meanwhile.
  auto now = [] {
    const time_t t = time(nullptr);
    struct tm local = {};
    localtime_r(&t, &local);
    return local.tm_hour * 60 + local.tm_min;
  };
  // Both readings are minutes of the day. If 10:59 turns to 11:00 during the call, the script may
  // see 659 or 660, and either is accepted.
  const int iBefore = now();
  ASSERT_TRUE(Run("gH, gM = GetLocalTime()"));
  const int iAfter = now();
  const int iRead = (int)Num("gH") * 60 + (int)Num("gM");
  EXPECT_TRUE(iRead == iBefore || iRead == iAfter) << iRead;
  EXPECT_LT(Num("gM"), 60.0f);
}

TEST_F(ScriptClockTest, VoiceLinesAskTheSoundManagerInEnglish) {
  CueRecorder sound;
  app.m_pSoundManager = &sound;
  // An inactive manager is not asked at all: the answer is 0 and no lookup is recorded.
  sound.SetActive(false);
  EXPECT_EQ(0.0f, Num("XSayLine('Chime')"));
  EXPECT_TRUE(sound.m_aLookups.empty());
  sound.SetActive(true);
  ASSERT_TRUE(Run("gCue = XSayLine('Chime')"));
  // The bare line name is expanded to the full path of the English wave file before the manager
  // sees it.
  EXPECT_EQ(std::vector<std::string>{"WorkResource\\SayLine\\English\\Chime.wav"}, sound.m_aLookups);
  m_Lines.clear();
  // An argument that is not a string gives nil and one error line, unlike the plain 0 for silence.
  EXPECT_EQ("nil", Str("XSayLine({})"));
  EXPECT_EQ(1, CountLines("ERROR: Can't load a null symbol."));
  app.m_pSoundManager = nullptr;
  EXPECT_EQ(0.0f, Num("XSayLine('Chime')"));
}

// The game's sound manager on OpenAL's null output with a bank: the same
// line gives the same cue each time, a line no bank has gives 0.
TEST_F(ScriptClockTest, VoiceLinesOfTheRealSoundManager) {
  soundtest::InSoundFolder("null", "", [&](const AudioDrvTest::SRun&) {
    EIAUDSoundManager* pManager = new EIAUDSoundManager(true, false);
    ASSERT_TRUE(pManager->IsActive());
    ASSERT_NE(0u, pManager->RegisterMemoryWaveBank("WorkResource\\Sounds\\CommonFX.isb", true));
    ASSERT_NE(0u, pManager->LoadSoundBank("WorkResource\\Sounds\\commonfx.icb", true));
    app.m_pSoundManager = pManager;
    ASSERT_TRUE(Run("gA = XSayLine('Jump') gB = XSayLine('Jump') gC = XSayLine('Nothing')"));
    // The ids are read as 32-bit values with lua_toid and not through Num, so that they can be
    // compared exactly with the manager's own.
    uint32_t ids[3];
    const char* names[3] = {"gA", "gB", "gC"};
    for (int i = 0; i < 3; ++i) {
      lua_getglobal(L, names[i]);
      ids[i] = lua_toid(L, -1);
      lua_pop(L, 1);
    }
    EXPECT_NE(0u, ids[0]);
    EXPECT_EQ(ids[0], ids[1]);
    // The path made from the line name leads to the same cue as the bare name does.
    EXPECT_EQ(pManager->GetSoundCue("Jump"), ids[0]);
    EXPECT_EQ(0u, ids[2]);
    EXPECT_TRUE(soundtest::Traced("Sound cue not found matching name Nothing (WorkResource\\SayLine\\English\\Nothing.wav)"));
    // The application must let go of the manager before it is deleted, or its pointer would
    // dangle.
    app.m_pSoundManager = nullptr;
    delete pManager;
  });
}

TEST_F(ScriptClockTest, FadesRunOnSimulatedOrRealTime) {
  app.m_pScreenFade = new EScreenFade();
  EScreenFade& fade = *app.m_pScreenFade;
  // The last argument of FadeToColor picks the clock: 1 means real time, and leaving it out means
  // simulated time.
  for (bool bReal : {false, true}) {
    SCOPED_TRACE(bReal ? "real time" : "simulated time");
    ASSERT_TRUE(Run(bReal ? "FadeToColor(0, 0, 0, 0, nil, 0, 0, 0, 255, nil, 2, 1)"
                          : "FadeToColor(0, 0, 0, 0, nil, 0, 0, 0, 255, nil, 2)"));
    EXPECT_EQ(50u, fade.GetLayer());
    EXPECT_EQ(0.0f, Num("GetFadeCompletion()"));
    // The other clock stands still.
    SetClock(0.0, bReal ? 0.0f : 0.5f, bReal ? 0.5f : 0.0f);
    // Each run adds half a second to a fade of two seconds, so two runs reach 0.5 and four reach
    // 1. Using the wrong clock would leave it at 0. The fifth run shows that completion stops at
    // 1.
    fade.run();
    fade.run();
    EXPECT_FLOAT_EQ(0.5f, Num("GetFadeCompletion()"));
    fade.run();
    fade.run();
    EXPECT_FLOAT_EQ(1.0f, Num("GetFadeCompletion()"));
    fade.run();
    EXPECT_FLOAT_EQ(1.0f, Num("GetFadeCompletion()"));
  }
  // A completed fade to red, and pictures: "0" and "" are none.
  SingletonTWConsole::SetLineCallback(&Capture);
  ASSERT_TRUE(Run("FadeToColor(0, 0, 0, 0, '0', 255, 0, 0, 255, '', 0.5)"));
  // One step of a second is longer than the half-second fade, so a single run finishes it.
  SetClock(0.0, 1.0f, 0.0f);
  fade.run();
  m_Lines.clear();
  ASSERT_TRUE(Run("gR, gG, gB, gA, gP = FadeGetCurrentState()"));
  // The quotes around the picture make an empty name visible in the joined text.
  EXPECT_EQ("255 0 0 255 ''", Str("gR .. ' ' .. gG .. ' ' .. gB .. ' ' .. gA .. \" '\" .. gP .. \"'\""));
  ASSERT_TRUE(Run("FadeToColor(0, 0, 0, 255, nil, 0, 0, 0, 0, 'black.dds', 1)"));
  // Clearing the lines here leaves out whatever FadeToColor printed, so the one line counted comes
  // from FadeGetCurrentState.
  m_Lines.clear();
  ASSERT_TRUE(Run("gR, gG, gB, gA, gP = FadeGetCurrentState()"));
  EXPECT_EQ("black.dds", Str("gP"));
  EXPECT_EQ(1, CountLines("black.dds")) << "the picture's name goes to the console";
  SingletonTWConsole::SetLineCallback(nullptr);
  // Colours pass unchecked.
  ASSERT_TRUE(Run("FadeToColor(0, 0, 0, 0, nil, 510, 'x', -255, 255, nil, 0)"));
  // Components are divided by 255 without clamping: 510 gives 2, -255 gives -1, and the non-number
  // gives 0.
  const EVec4 end = fade.GetEndColor();
  EXPECT_FLOAT_EQ(2.0f, end.x);
  EXPECT_FLOAT_EQ(0.0f, end.y);
  EXPECT_FLOAT_EQ(-1.0f, end.z);
}

TEST(ScriptClockMenuTest, FramesCountOnInTheMenuWhileGameTimeStands) {
  ControlHarness h;
  HarnessMode slideshow(&h.App(), kCONTROL_SLIDESHOW, "slideshow");
  lua_State* L = h.App().GetScriptVM()->GetGlobalState();
  // The value goes through a global and is read as a double. Reading does not itself advance the
  // frame, as the exact differences below rely on.
  auto read = [&](const char* szExpr) {
    h.Run(nullptr, std::string("gClock = ") + szExpr);
    lua_getglobal(L, "gClock");
    const double d = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return d;
  };
  h.Frame(Input(), 0.1f);
  const double dFrames = read("GetFrameCount()");
  const double dTime = read("GetGameTimeSecs()");
  // The slide show owns the screen: menu frames.
  h.App().m_pControlHandler = &slideshow;
  for (int i = 0; i < 3; ++i) h.Frame(Input(), 0.1f);
  EXPECT_TRUE(h.App().m_bMenuFrame);
  EXPECT_EQ(dFrames + 3, read("GetFrameCount()"));
  EXPECT_EQ(dTime, read("GetGameTimeSecs()"));
  // Taking the handler away makes the next frame an ordinary one, so game time moves again. It
  // also matters for lifetime: the slide show was declared after the harness and is destroyed
  // first.
  h.App().m_pControlHandler = nullptr;
  h.Frame(Input(), 0.1f);
  EXPECT_EQ(dFrames + 4, read("GetFrameCount()"));
  EXPECT_NEAR(dTime + 0.1, read("GetGameTimeSecs()"), 1e-5);
}

// The player takes a new mesh where it stands.
TEST(ScriptPlayerMeshTest, NewPlayerMeshKeepsThePlace) {
  ControlHarness h;
  PlbMeshDesc rig;
  rig.name = "Rig";
  ASSERT_TRUE(SaveBytes(h.Folder() + "/rig.plb", MakeSingleMeshScene(rig)));
  EPhysics* pPhysics = h.Player()->GetPhysics();
  // A rotation and an offset together make sure that a reset of either shows up in the matrix
  // comparison.
  EMat4 placed = MatrixRotateEuler(EEuler(0, 90.0f, 0));
  placed.SetTranslation(EVec3(10, 0, 5));
  pPhysics->SetAbsTrans(placed, 11);
  // Both calls share one chunk, so the nil call must not raise an error or the second would not
  // run.
  ASSERT_TRUE(h.Run(nullptr, "LoadNewPlayerMesh(nil) LoadNewPlayerMesh('rig.plb', 1)"));
  EXPECT_STREQ("Rig", h.Player()->GetMesh()->GetName());
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(placed.m[i], pPhysics->GetAbsTrans().m[i], 1e-4f) << i;
}

// Adds a window, a renderer and a texture manager to the script world. googletest calls TearDown
// even when SetUp skipped or failed, so the renderer may still be null there.
class ScriptProceduralTextureTest : public ScriptWorldTest {
protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    ScriptWorldTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
    // before going on.
    if (HasFatalFailure()) return;
    m_pRenderer = gfxtest::StartWindowedRenderer(64, 64);
    ASSERT_NE(nullptr, m_pRenderer);
    app.m_pRenderer = m_pRenderer;
    app.m_pGameTextureManager = new EGameTextureManager();
  }
  void TearDown() override {
    // The texture manager goes first, while the renderer that made its textures is still running.
    delete app.m_pGameTextureManager;
    app.m_pGameTextureManager = nullptr;
    app.m_pRenderer = nullptr;
    if (m_pRenderer) {
      m_pRenderer->Shutdown();
      delete m_pRenderer;
      m_pRenderer = nullptr;
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    ScriptWorldTest::TearDown();
  }
  // Gives 0 when the global is not a number, the same value the native returns for a refused
  // texture.
  uint32_t Id(const char* szGlobal) {
    lua_getglobal(L, szGlobal);
    const uint32_t id = lua_isnumber(L, -1) ? lua_toid(L, -1) : 0;
    lua_pop(L, 1);
    return id;
  }
  ERenderer* m_pRenderer = nullptr;
};

TEST_F(ScriptProceduralTextureTest, BlankRenderTargetsNamedForScripts) {
  // Sizes are cut to whole texels, so 128.9 gives 128, and a call without a name gets
  // "Procedural".
  const struct {
    const char* call;
    unsigned width, height;
    const char* name;
  } made[] = {
      {"gT = CreateProceduralTexture(128.9, 64)", 128, 64, "Procedural"},
      {"gT = CreateProceduralTexture(1, 2, 'Canvas')", 1, 2, "Canvas"},
  };
  for (const auto& c : made) {
    ASSERT_TRUE(Run(c.call)) << c.call;
    EGameTexture* pTexture = app.m_pGameTextureManager->GetTexture(Id("gT"));
    ASSERT_NE(nullptr, pTexture) << c.call << AllLines();
    EXPECT_STREQ(c.name, pTexture->m_szName);
    const HTEXTURE h = pTexture->m_phTextures[0];
    unsigned w = 0, hgt = 0;
    m_pRenderer->GetTextureDimensions(h, w, hgt);
    EXPECT_EQ(c.width, w);
    EXPECT_EQ(c.height, hgt);
    EXPECT_EQ(kTEXTUREFORMAT_8888, m_pRenderer->GetTextureFormat(h));
    EXPECT_EQ(0x50008u, m_pRenderer->GetTextureFlags(h));
  }
  // Sizes below one texel are refused before the renderer sees them.
  const struct {
    const char* call;
    const char* line;
  } refused[] = {
      {"gT = CreateProceduralTexture(0, 64)", "invalid argument 1"},
      {"gT = CreateProceduralTexture(64, 0.9)", "invalid argument 2"},
      {"gT = CreateProceduralTexture(-5, 64)", "invalid argument 1"},
      {"gT = CreateProceduralTexture(64, 'x')", "invalid argument 2"},
      {"gT = CreateProceduralTexture(0/0, 64)", "invalid argument 1"},
  };
  // The check works on the cut value, so 0.9 is refused as 0. NaN and text are refused too, and
  // the message names the position of the first bad argument.
  for (const auto& c : refused) {
    m_Lines.clear();
    ASSERT_TRUE(Run(c.call)) << c.call;
    EXPECT_EQ(0u, Id("gT")) << c.call;
    EXPECT_EQ(1, CountLines(std::string("CreateProceduralTexture (null): ") + c.line)) << c.call << AllLines();
  }
}
