// The renderer's window, pools, frames, gamma, lock, palettes and projection
// matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "RendererTestSupport.h"
#include "TWGraphics/OpenGLGraphics.h"
#include "TWGraphics/Palette.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Matrix.h"
#include "TWUtil/DataArray.h"
#include "TWUtil/PlatformHooks.h"

using rtest::hooks;

namespace {

// SetUp opens no window here: a test calls Start with the size and flags it needs. The helpers
// query OpenGL directly, so that what the renderer reports can be checked against what really
// exists.
class Renderer : public rtest::RendererFixture {
protected:
  // The size of the level-0 image of an OpenGL texture.
  void TextureSize(unsigned tex, int& w, int& h) {
    // The functions are looked up at each call because a test may close and reopen the window,
    // which can move the OpenGL library.
    auto bind = reinterpret_cast<void (*)(GLenum, GLuint)>(SDL_GL_GetProcAddress("glBindTexture"));
    auto level =
        reinterpret_cast<void (*)(GLenum, GLint, GLenum, GLint*)>(SDL_GL_GetProcAddress("glGetTexLevelParameteriv"));
    bind(GL_TEXTURE_2D, tex);
    level(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    level(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    // Leaves no texture bound, so that a later DrawAndRead draws plain colour.
    bind(GL_TEXTURE_2D, 0);
  }

  void Viewport(int v[4]) {
    auto get = reinterpret_cast<void (*)(GLenum, GLint*)>(SDL_GL_GetProcAddress("glGetIntegerv"));
    get(GL_VIEWPORT, v);
  }

  // Draws a white quad over a black screen and reads the middle back.
  unsigned char DrawAndRead() {
    // Gives 255 if the quad reached the screen and 0 if just the clear did, which makes it a quick
    // check that OpenGL works after a start or a reset. It sets no viewport and relies on the one
    // the renderer left.
    ERenderState s;
    s.m_eBlendMode = kBLENDMODE_DECAL;
    s.m_eCullMode = kCULL_NONE;
    m_pRenderer->SetRenderState(&s);
    m_Draw.ClearColor(0, 0, 0, 1);
    m_Draw.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_Draw.Quad(-1, -1, 1, 1, 0, 1, 1, 1, 1);
    unsigned char px[4];
    // The middle is taken from the size the renderer reports, so a 320 x 200 window is read at
    // (160, 100).
    m_Draw.Pixel((int)m_pRenderer->GetDisplayWidth() / 2, (int)m_pRenderer->GetDisplayHeight() / 2, px);
    return px[0];
  }
};

TEST_F(Renderer, OpensTheWindowAtTheRequestedSize) {
  ASSERT_TRUE(Start(320, 200));
  EXPECT_EQ(m_pRenderer, g_pCurrentRenderer);
  // SDL's own surface gives the size independently of the renderer's figures.
  SDL_Surface* surface = SDL_GetVideoSurface();
  ASSERT_NE(nullptr, surface);
  EXPECT_EQ(320, surface->w);
  EXPECT_EQ(200, surface->h);
  // The size reported is the real one, not a fixed 640 x 480.
  EXPECT_EQ(320u, m_pRenderer->GetDisplayWidth());
  EXPECT_EQ(200u, m_pRenderer->GetDisplayHeight());
  int v[4];
  Viewport(v);
  EXPECT_EQ(0, v[0]);
  EXPECT_EQ(0, v[1]);
  EXPECT_EQ(320, v[2]);
  EXPECT_EQ(200, v[3]);
  // The back-buffer copy is sized by the window, smaller than 640 x 480 here.
  ASSERT_NE(0u, g_uBackBufferCopyTexture);
  int w = 0, h = 0;
  TextureSize(g_uBackBufferCopyTexture, w, h);
  EXPECT_EQ(320, w);
  EXPECT_EQ(200, h);
  EXPECT_EQ(255, DrawAndRead());
}

// The window takes its titles from the program's platform hook when it opens:
// the one the program installed before main, then one a test puts in.
TEST_F(Renderer, TakesTheWindowTitlesFromThePlatformHook) {
  auto testHook = [](const char** pszTitle, const char** pszIconTitle) {
    *pszTitle = "Hooked title";
    *pszIconTitle = "hooked";
  };
  // Kept so that it can be put back after each start.
  const auto programHook = g_PlatformHooks.pfnGetWindowCaption;
  ASSERT_NE(nullptr, programHook);
  // The plus turns the lambda, which captures nothing, into a plain function pointer, so both
  // entries of the list have the same type.
  for (auto hook : {programHook, +testHook}) {
    const char* want[2] = {};
    // Calling the hook directly gives the expected titles, so the test doesn't depend on what the
    // program's own hook returns.
    hook(&want[0], &want[1]);
    ASSERT_NE(nullptr, want[0]);
    g_PlatformHooks.pfnGetWindowCaption = hook;
    const bool bStarted = Start(64, 64);
    // The program's hook goes back before the assertion, because a failed ASSERT leaves the test
    // at once and would otherwise leave the test hook in place for later tests.
    g_PlatformHooks.pfnGetWindowCaption = programHook;
    ASSERT_TRUE(bStarted);
    char* szTitle = nullptr;
    char* szIconTitle = nullptr;
    SDL_WM_GetCaption(&szTitle, &szIconTitle);
    EXPECT_STREQ(want[0], szTitle);
    EXPECT_STREQ(want[1], szIconTitle);
    // The titles are taken when the window opens, so the second hook needs a window of its own.
    Stop();
  }
}

// Whether multisampling is available depends on the machine, so the test accepts both outcomes. It
// asks OpenGL what it really got and checks that the log, the global and the flag agree with that.
TEST_F(Renderer, AntialiasingIsKeptOnlyWhenTheWindowReallyMultisamples) {
  ::testing::internal::CaptureStderr();
  bool ok = Start(96, 64, kRENDERER_ANTIALIAS | kRENDERER_VSYNC);
  // The capture ends before any assertion, so a failure can show the text and no capture is left
  // open.
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ok) << err;
  auto get = reinterpret_cast<void (*)(GLenum, GLint*)>(SDL_GL_GetProcAddress("glGetIntegerv"));
  GLint buffers = 0, samples = 0;
  get(GL_SAMPLE_BUFFERS, &buffers);
  get(GL_SAMPLES, &samples);
  // Both values must be non-zero. If either is 0, the log is expected to say "got 0x".
  const bool multisampled = buffers && samples;
  EXPECT_NE(std::string::npos, err.find("OpenGL: Wanted 4x FSAA, got " + std::to_string(multisampled ? samples : 0) +
                                        "x"))
      << err;
  EXPECT_EQ(multisampled, g_bMultisampling);
  EXPECT_EQ(multisampled, (m_pRenderer->GetFlags() & kRENDERER_ANTIALIAS) != 0);
  EXPECT_TRUE(m_pRenderer->GetFlags() & kRENDERER_VSYNC);
  int w = 0, h = 0;
  TextureSize(g_uBackBufferCopyTexture, w, h);
  // The copy has the window's size in pixels, whether or not the window has several samples per
  // pixel.
  EXPECT_EQ(96, w);
  EXPECT_EQ(64, h);
}

TEST_F(Renderer, StartsWithItsPoolsCachesAndTargets) {
  ASSERT_TRUE(Start(64, 64));
  // Puts the expected name and capacity beside the actual ones, so one loop can check the whole
  // table.
  struct Pool {
    const char* name;
    int capacity;
    const char* actual;
    int actualCapacity;
  } pools[] = {
      {"Textures", 1024, m_pRenderer->m_pTextures->m_szName, m_pRenderer->m_pTextures->m_iCurAllocCount},
      {"Palettes", 256, m_pRenderer->m_pPalettes->m_szName, m_pRenderer->m_pPalettes->m_iCurAllocCount},
      // Names are cut to eleven characters.
      {"Vertex Buff", 4096, m_pRenderer->m_pVertexBuffers->m_szName, m_pRenderer->m_pVertexBuffers->m_iCurAllocCount},
      {"Index Buffe", 1024, m_pRenderer->m_pIndexBuffers->m_szName, m_pRenderer->m_pIndexBuffers->m_iCurAllocCount},
      {"Vertex Pool", 128, m_pRenderer->m_pVertexPools->m_szName, m_pRenderer->m_pVertexPools->m_iCurAllocCount},
      {"Vertex Shad", 1024, m_pRenderer->m_pVertexShaders->m_szName, m_pRenderer->m_pVertexShaders->m_iCurAllocCount},
      {"Pixel Shade", 1024, m_pRenderer->m_pPixelShaders->m_szName, m_pRenderer->m_pPixelShaders->m_iCurAllocCount},
  };
  for (const Pool& p : pools) {
    EXPECT_STREQ(p.name, p.actual);
    EXPECT_EQ(p.capacity, p.actualCapacity) << p.name;
  }
  // Nothing has been sent to OpenGL through the cache yet, so it must not claim to know the
  // current state.
  EXPECT_FALSE(m_pRenderer->GetCachedRenderState().m_bValid);
  EXPECT_EQ(0xFFFFFFFFu, m_pRenderer->m_hVertexShader);
  EXPECT_EQ(0xFFFFFFFFu, m_pRenderer->m_hRenderTargetImageTexture);
  EXPECT_EQ(0xFFFFFFFDu, m_pRenderer->m_hRenderTargetDepthTexture);
  EXPECT_EQ(-1, m_pRenderer->m_iPushDrawMode);
  const EDeviceSupport& caps = m_pRenderer->GetDeviceSupport();
  EXPECT_TRUE(caps.m_bPixelShaderSupport);
  EXPECT_GE(caps.m_dwVertexShaderVersion, 0x200u);
  EXPECT_GT(caps.m_nTextureImageUnits, 4);
  EXPECT_EQ(4, caps.m_nMaxSimultaneousTextures);
  EXPECT_NE(nullptr, caps.m_szAdapter);
  // This is 2^24 - 1, the largest value a 24-bit depth buffer can hold.
  EXPECT_FLOAT_EQ(16777215.0f, m_pRenderer->GetGLRenderer()->m_fMaxDepthValue);
}

TEST_F(Renderer, ResetChangesTheWindowSize) {
  ASSERT_TRUE(Start(200, 150));
  // Reset takes the new size from the display options, so they are changed first.
  m_pRenderer->m_DisplayOptions.m_dwWidth = 128;
  m_pRenderer->m_DisplayOptions.m_dwHeight = 96;
  EXPECT_TRUE(m_pRenderer->Reset(0));
  // Gives up any grab of mouse and keyboard, so that the test doesn't hold on to the display's
  // input.
  SDL_WM_GrabInput(SDL_GRAB_OFF);
  EXPECT_EQ(128u, m_pRenderer->GetDisplayWidth());
  EXPECT_EQ(96u, m_pRenderer->GetDisplayHeight());
  int w = 0, h = 0;
  TextureSize(g_uBackBufferCopyTexture, w, h);
  EXPECT_EQ(128, w);
  EXPECT_EQ(96, h);
  EXPECT_EQ(255, DrawAndRead());
}

TEST_F(Renderer, AResetThatCannotLoadOpenGLKeepsTheOldMode) {
  ASSERT_TRUE(Start(200, 150));
  m_pRenderer->m_DisplayOptions.m_dwWidth = 128;
  m_pRenderer->m_DisplayOptions.m_dwHeight = 96;
  // Set after Start, whose own load has to find glViewport.
  hooks().hidden = {"glViewport"};
  // TestLookup counts this down from 1 to 0 at the first lookup of glViewport and answers normally
  // from then on. That makes the new mode fail while the return to the old one succeeds.
  hooks().hideRemaining = 1;  // the new mode's table misses it, the old one's not
  ::testing::internal::CaptureStderr();
  bool ok = m_pRenderer->Reset(0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  EXPECT_NE(std::string::npos, err.find("Could not change the video mode to 128x96 (the OpenGL library lacks the core function glViewport); keeping 200x150")) << err;
  SDL_WM_GrabInput(SDL_GRAB_OFF);
  EXPECT_EQ(200u, m_pRenderer->GetDisplayWidth());
  EXPECT_EQ(150u, m_pRenderer->GetDisplayHeight());
  // The options go back as well, so they again describe the window that is open.
  EXPECT_EQ(200u, m_pRenderer->m_DisplayOptions.m_dwWidth);
  // OpenGL is usable: the table was loaded again.
  EXPECT_EQ(255, DrawAndRead());
}

TEST_F(Renderer, PresentRollsTheFrameStatistics) {
  ASSERT_TRUE(Start(64, 64));
  const unsigned frame = m_pRenderer->GetFrameNumber();
  // The counts are written straight into the running statistics, so no drawing is needed to get
  // known numbers.
  m_pRenderer->m_FrameStats.m_dwRenderBatches = 7;
  m_pRenderer->m_FrameStats.m_adwDynamicVertsUsed[3] = 11;
  // The running counts move to where the getters read them, but with false the frame number stays
  // as it was.
  m_pRenderer->Present(false);
  EXPECT_EQ(7u, m_pRenderer->StatsGetRenderBatches());
  EXPECT_EQ(11u, m_pRenderer->StatsGetDynamicVertsUsed(3));
  EXPECT_EQ(frame, m_pRenderer->GetFrameNumber());
  // Nothing was counted since the last call, so the getters now give 0, and with true the frame
  // number goes up by one.
  m_pRenderer->Present(true);
  EXPECT_EQ(0u, m_pRenderer->StatsGetRenderBatches());
  EXPECT_EQ(frame + 1, m_pRenderer->GetFrameNumber());
  // The swap leaves the caches out of date and no shader chosen.
  EXPECT_FALSE(m_pRenderer->GetCachedRenderState().m_bValid);
  EXPECT_EQ(0xFFFFFFFFu, m_pRenderer->m_hPixelShader);
}

TEST_F(Renderer, ShutdownClearsTheCurrentRendererAndAllowsANewStart) {
  ASSERT_TRUE(Start(64, 64));
  Stop();
  EXPECT_EQ(nullptr, g_pCurrentRenderer);
  // The lock goes away with the renderer, so code that outlives it finds a null pointer here.
  EXPECT_EQ(nullptr, g_ThreadProtectD3DCriticalSection);
  // Stop also closed SDL's video, so this start has to open the window and load the OpenGL
  // functions anew.
  ASSERT_TRUE(Start(64, 64));
  EXPECT_EQ(255, DrawAndRead());
}

TEST_F(Renderer, TheLockCanBeTakenAgainByItsHolder) {
  ASSERT_TRUE(Start(64, 64));
  ASSERT_NE(nullptr, g_ThreadProtectD3DCriticalSection);
  // The guards hold the lock for as long as they live, and both are alive during the palette
  // calls. With a lock that its holder can't take twice, this test would hang instead of failing
  // an expectation.
  EThreadProtectD3D outer;
  {
    EThreadProtectD3D inner;
    // Palette operations take the lock again themselves.
    HPALETTE h = m_pRenderer->CreatePalette();
    m_pRenderer->LockPalette(h);
    m_pRenderer->UnlockPalette(h);
    m_pRenderer->DeletePalette(h);
  }
}

TEST_F(Renderer, PalettesCountTheirLocks) {
  ASSERT_TRUE(Start(64, 64));
  HPALETTE h = m_pRenderer->CreatePalette();
  ASSERT_NE(0u, h);
  EXPECT_EQ(1, m_pRenderer->StatsGetUsedPalettes());
  // The count goes 1, 2 here, then 1 after the first unlock, 2 while the last entry is read, and 1
  // and 0 after the final two unlocks. It has to be 0 before DeletePalette.
  uint32_t* a = m_pRenderer->LockPalette(h);
  uint32_t* b = m_pRenderer->LockPalette(h);
  ASSERT_EQ(a, b);
  for (int i = 0; i < 256; ++i) a[i] = 0xFF000000u | (uint32_t)i;
  m_pRenderer->UnlockPalette(h);
  // Entry 255 was written as 0xFF000000 | 255. Finding it again shows that the contents survive an
  // unlock while another lock is held.
  EXPECT_EQ(0xFF0000FFu, m_pRenderer->LockPalette(h)[255]);
  m_pRenderer->UnlockPalette(h);
  m_pRenderer->UnlockPalette(h);
  m_pRenderer->DeletePalette(h);
  EXPECT_EQ(0, m_pRenderer->StatsGetUsedPalettes());
}

TEST_F(Renderer, RestoreSizeShrinksGrownPools) {
  ASSERT_TRUE(Start(64, 64));
  // The pool starts with room for 256, so 300 palettes make it grow once, to 512.
  HPALETTE ids[300];
  for (HPALETTE& id : ids) id = m_pRenderer->CreatePalette();
  EXPECT_EQ(512, m_pRenderer->StatsGetAllocatedPalettes());
  for (HPALETTE id : ids) m_pRenderer->DeletePalette(id);
  // With the palettes gone, nothing sits above the original 256 entries and the pool can shrink
  // back.
  m_pRenderer->RestoreSize();
  EXPECT_EQ(256, m_pRenderer->StatsGetAllocatedPalettes());
}

// Vertex buffers that outlive a level (each in a vertex pool of its own)
// keep the vertex pools above their first 128: the level load's shrink
// leaves them so without a word, and shrinks them once they are gone.
TEST_F(Renderer, RestoreSizeLeavesPoolsHeldByLiveBuffersQuietly) {
  ASSERT_TRUE(Start(64, 64));
  std::vector<uint32_t> vbs;
  // With one vertex pool per buffer, 200 buffers pass the first 128 entries and the pool array
  // doubles to 256.
  for (int i = 0; i < 200; ++i) vbs.push_back(m_pRenderer->CreateVertexBuffer(kVBFORMAT_POSITION, 4, 0, "Kept"));
  EXPECT_EQ(256, m_pRenderer->m_pVertexPools->GetAllocCount());
  ::testing::internal::CaptureStderr();
  m_pRenderer->RestoreSize();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string::npos, err.find("Couldn't resize array")) << err;
  EXPECT_EQ(256, m_pRenderer->m_pVertexPools->GetAllocCount());
  // The failed shrink must not have harmed the live buffers: each still knows its 4 vertices.
  for (uint32_t vb : vbs) EXPECT_EQ(4u, m_pRenderer->GetVertexBufferCount(vb));
  for (uint32_t vb : vbs) m_pRenderer->DeleteVertexBuffer(vb);
  m_pRenderer->RestoreSize();
  EXPECT_EQ(128, m_pRenderer->m_pVertexPools->GetAllocCount());
}

// In the threadsafe style the test program is run again for a death test, and the child repeats
// the test up to the fatal statement. It thereby opens its own window rather than inheriting a
// forked copy of the parent's display connection.
class RendererDeathTest : public Renderer {
protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Renderer::SetUp();
  }
};

TEST_F(RendererDeathTest, MisusedPalettesAreFatal) {
  ASSERT_TRUE(Start(64, 64));
  HPALETTE h = m_pRenderer->CreatePalette();
  m_pRenderer->LockPalette(h);
  // The fatal call happens in the child process, so here the palette still exists and is still
  // locked once. The last argument is matched against the failed condition printed by the child.
  EXPECT_EXIT(m_pRenderer->DeletePalette(h), ::testing::ExitedWithCode(255), "!pPalette->m_dwLockCount");
  m_pRenderer->UnlockPalette(h);
  // The lock count is back to 0, so one more unlock is fatal.
  EXPECT_EXIT(m_pRenderer->UnlockPalette(h), ::testing::ExitedWithCode(255), "pPalette->m_dwLockCount");
  m_pRenderer->DeletePalette(h);
  // A deleted palette's handle names nothing any more.
  EXPECT_EXIT(m_pRenderer->LockPalette(h), ::testing::ExitedWithCode(255), "pPalette");
}

TEST_F(RendererDeathTest, ASecondRendererCannotStart) {
  ASSERT_TRUE(Start(64, 64));
  // Building a second renderer is allowed; it is Init that refuses while another one is current.
  ERenderer second;
  EXPECT_EXIT(second.Init(nullptr, 0), ::testing::ExitedWithCode(255), "!g_pCurrentRenderer");
}

TEST_F(RendererDeathTest, AZBiasAbove16IsFatal) {
  ASSERT_TRUE(Start(64, 64));
  // 17 is the first value above the allowed range of 0 to 16.
  EXPECT_EXIT(m_pRenderer->setZBias(17), ::testing::ExitedWithCode(255), "byZBias >= 0 && byZBias <= 16");
}

// ---------------------------------------------------------------------------

TEST(GammaRamp, FollowsThePowerCurveOverIOver256) {
  // Entry i is (i / 256) to the power 1 / gamma, times 65535, with the fraction dropped. A gamma
  // of 2 thus takes square roots and brightens, while 0.5 squares and darkens.
  uint16_t ramp[256];
  ERenderer::BuildGammaRamp(1.0f, ramp);
  EXPECT_EQ(0, ramp[0]);
  EXPECT_EQ(255, ramp[1]);      // 1/256 of 65535, truncated
  EXPECT_EQ(32767, ramp[128]);  // 0.5 x 65535 = 32767.5
  EXPECT_EQ(65279, ramp[255]);  // never the full 65535
  ERenderer::BuildGammaRamp(2.0f, ramp);
  EXPECT_EQ(32767, ramp[64]);  // sqrt(0.25)
  EXPECT_EQ(46340, ramp[128]);  // sqrt(0.5) x 65535 = 46340.4
  ERenderer::BuildGammaRamp(0.5f, ramp);
  EXPECT_EQ(16383, ramp[128]);  // 0.25 x 65535 = 16383.75
}

TEST(Gamma, IsClampedPerChannel) {
  // No Init and no window: the values are clamped and stored without them.
  ERenderer r;
  r.SetGammaCorrection(EVec3(0.0f, 3.0f, 1.5f), true);
  // The limits are 0.25 and 2.5, so 0 is raised, 3 is lowered and 1.5 passes unchanged.
  EXPECT_FLOAT_EQ(0.25f, r.GetGammaCorrection().x);
  EXPECT_FLOAT_EQ(2.5f, r.GetGammaCorrection().y);
  EXPECT_FLOAT_EQ(1.5f, r.GetGammaCorrection().z);
}

TEST(DisplayOptions, PresetsSetTheSize) {
  EDisplayOptions o;
  EXPECT_EQ(800u, o.m_dwWidth);
  EXPECT_EQ(600u, o.m_dwHeight);
  EXPECT_EQ(75u, o.m_dwRefreshRate);
  o.LoadPreset(kDISPLAYPRESET_640x480);
  EXPECT_EQ(640u, o.m_dwWidth);
  EXPECT_EQ(480u, o.m_dwHeight);
  // 7 is no known preset, so the size of the one loaded before stays.
  o.LoadPreset((DISPLAYPRESET)7);
  EXPECT_EQ(640u, o.m_dwWidth);
}

// ---------------------------------------------------------------------------

EVec4 Project(const EMat4& m, const EVec3& p) {
  // Treats the point as a row vector with a fourth component of 1, so the translation sits in
  // elements 12 to 14. The result isn't divided by w; callers do that where they need it.
  const float* a = m.m;
  return EVec4(p.x * a[0] + p.y * a[4] + p.z * a[8] + a[12], p.x * a[1] + p.y * a[5] + p.z * a[9] + a[13],
               p.x * a[2] + p.y * a[6] + p.z * a[10] + a[14], p.x * a[3] + p.y * a[7] + p.z * a[11] + a[15]);
}

TEST(TexGenMatrix, PerspectiveMapsTheViewAxisToTheTextureCentre) {
  const EVec3 eye(3, 4, 5), target(-2, 1, 0), up(0, 1, 0);
  EMat4 m = ERenderer::CreatePerspectiveTexGenMatrix(eye, target, up, 90.0f, 1.5f, 1.0f, 100.0f);
  EVec3 dir = target - eye;
  // The axis is about 7.7 long, so these points lie roughly 0.8, 7.7 and 58 from the eye: before
  // the near plane, at the target and far beyond it. The centre must come out the same for each.
  for (float t : {0.1f, 1.0f, 7.5f}) {
    EVec4 p = Project(m, eye + dir * t);
    EXPECT_NEAR(0.5f, p.x / p.w, 1e-5f) << t;
    EXPECT_NEAR(0.5f, p.y / p.w, 1e-5f) << t;
  }
  // Above the axis is higher on the texture: no flip of y.
  EVec4 above = Project(m, eye + dir + EVec3(0, 0.5f, 0));
  // The point is half a unit above the target, so its y must pass the centre value of 0.5.
  EXPECT_GT(above.y / above.w, 0.5f);
}

TEST(TexGenMatrix, OrthographicGivesAThirdCoordinateOfOne) {
  // The view goes straight down, so up can't be the y axis, which would be parallel to it.
  const EVec3 eye(0, 10, 0), target(0, 0, 0), up(0, 0, -1);
  EMat4 m = ERenderer::CreateOrthoTexGenMatrix(eye, target, up, 8.0f, 4.0f, 1.0f, 50.0f);
  // The comparison is exact: the third coordinate is a constant 1 that doesn't depend on the
  // point, even far outside the box.
  for (const EVec3& p : {EVec3(0, 0, 0), EVec3(3, -7, 2), EVec3(-100, 5, 40)}) EXPECT_EQ(1.0f, Project(m, p).z);
  // The view axis lands in the texture's centre, the box's corner on its edge.
  EVec4 c = Project(m, EVec3(0, 0, 0));
  EXPECT_NEAR(0.5f, c.x / c.w, 1e-6f);
  EXPECT_NEAR(0.5f, c.y / c.w, 1e-6f);
  EVec4 edge = Project(m, EVec3(4, 0, 0));
  // The box is 8 wide, so x = 4 is half its width from the axis. The distance from the centre is
  // then 0.5, doubled to 1; fabs accepts either side of the texture.
  EXPECT_NEAR(1.0f, std::fabs(edge.x / edge.w - 0.5f) * 2.0f, 1e-5f);
}

TEST(CubemapViewMatrix, LooksDownEachFacesDirection) {
  // For faces 2 and 3 the view runs along y, so their up vector lies on the x axis instead.
  struct Case {
    int face;
    EVec3 target, up;
  } cases[] = {
      {0, {0, 0, -1}, {0, 1, 0}}, {1, {0, 0, 1}, {0, 1, 0}}, {2, {0, 1, 0}, {1, 0, 0}},
      {3, {0, -1, 0}, {-1, 0, 0}}, {4, {-1, 0, 0}, {0, 1, 0}}, {5, {1, 0, 0}, {0, 1, 0}},
      {6, {1, 0, 0}, {0, 1, 0}},  // any other face looks along +X
  };
  for (const Case& c : cases) {
    EMat4 m = ERenderer::CreateCubemapViewMatrix((CUBEMAPFACE)c.face);
    // The eye is at the origin, so the target doubles as the viewing direction.
    EXPECT_TRUE(m == MatrixLookAt(EVec3(0, 0, 0), c.target, c.up)) << "face " << c.face;
    // The face's direction ends up straight ahead (minus Z in view space).
    EVec4 ahead = Project(m, c.target);
    EXPECT_NEAR(0.0f, ahead.x, 1e-6f);
    EXPECT_NEAR(0.0f, ahead.y, 1e-6f);
    EXPECT_NEAR(-1.0f, ahead.z, 1e-6f);
  }
}

}  // namespace
