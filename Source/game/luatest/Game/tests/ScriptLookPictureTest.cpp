// The scene-look natives that need a renderer, called through the script
// host of a started application over a 64x64 window: the viewport and
// texture sizes, a ribbon drawn for one frame, and a written movie played
// through or skipped.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "DirectX/SDLInput.h"
#include "Game/tests/AppPictures.h"
#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "VERirezo/RenderSpline.h"
#include "ZoeSampleMovie.h"

namespace {

const unsigned kLOOKPICTURE_SIZE = 64;

// An application whose input the test gives: with the switch on, every poll
// sees B pressed (the player asking to skip).
class SkippingApp : public PCGameApp {
public:
  void UpdateInput(Input* pInput, Input* pDebugInput) override {
    ++m_nPolls;
    if (pInput) {
      *pInput = Input();
      if (m_bPressB) pInput->m_aButtonPressed[kBUTTON_B] = 1;
    }
    if (pDebugInput) *pDebugInput = Input();
  }
  bool m_bPressB = false;
  int m_nPolls = 0;
};

class ScriptLookPictures : public AppPictures {
protected:
  typedef void (*ReadPixelsFn)(int, int, int, int, unsigned, unsigned, void*);
  typedef void (*FinishFn)();

  PCGameApp* MakeApp() override { return m_pSkipping = new SkippingApp(); }
  void TearDown() override {
    if (m_pApp) {
      if (m_bScripts) m_pApp->GetScriptVM()->Shutdown();
    }
    AppPictures::TearDown();
  }
  bool StartScripts() {
    if (!Start(kLOOKPICTURE_SIZE, kLOOKPICTURE_SIZE)) return false;
    m_pReadPixels = (ReadPixelsFn)SDL_GL_GetProcAddress("glReadPixels");
    m_pFinish = (FinishFn)SDL_GL_GetProcAddress("glFinish");
    m_pApp->GetScriptVM()->Initialise();
    m_bScripts = true;
    if (!m_pReadPixels || !m_pFinish) return Failed("OpenGL has no glReadPixels or glFinish");
    return true;
  }
  // The number the chunk returns; NaN when it does not run.
  float Run(const std::string& code) {
    float result = NAN;
    if (!m_pApp->GetScriptVM()->RunLuaCommands(code.c_str(), nullptr, &result, 0)) return NAN;
    return result;
  }
  // One pixel of the back buffer (RGB), y counted from the top.
  uint32_t ScreenRgb(int x, int yTop) {
    unsigned char px[4] = {};
    m_pReadPixels(x, (int)kLOOKPICTURE_SIZE - 1 - yTop, 1, 1, 0x1908 /* RGBA */, 0x1401 /* UNSIGNED_BYTE */, px);
    return (uint32_t)px[0] << 16 | (uint32_t)px[1] << 8 | px[2];
  }
  void WriteMovie(const char* szName, uint32_t frames) {
    zoeenc::SampleMovieSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = frames;
    spec.solid = true;
    spec.y = 81;
    spec.u = 90;
    spec.v = 240;
    const std::vector<uint8_t> bytes = zoeenc::MakeSampleMovie(spec);
    filetest::MakeDirs(m_dir / "Workresource/movies");
    FILE* f = fopen(Written((std::string("movies/") + szName).c_str()).c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }

  SkippingApp* m_pSkipping = nullptr;
  bool m_bScripts = false;
  ReadPixelsFn m_pReadPixels = nullptr;
  FinishFn m_pFinish = nullptr;
};

#define SCRIPTS_START() APP_PICTURES_START(StartScripts())

TEST_F(ScriptLookPictures, TheViewportAndLoadedTexturesReportTheirSizes) {
  SCRIPTS_START();
  EXPECT_EQ(64064.0f, Run("local w, h = GetViewPortDimensions() return w * 1000 + h"));
  filetest::MakeDirs(m_dir / "Workresource/Textures");
  const struct {
    const char* file;
    unsigned w, h;
  } textures[] = {{"wide.dds", 32, 16}, {"tall.dds", 8, 128}, {"square.dds", 4, 4}};
  for (const auto& t : textures) {
    SCOPED_TRACE(t.file);
    ASSERT_TRUE(gfxtest::WritePlainDDS(Written((std::string("Textures/") + t.file).c_str()), kTEXTUREFORMAT_8888,
                                       t.w, t.h));
    const std::string call = std::string("local w, h = GetTextureDimensions(LoadTexture('Workresource\\\\Textures\\\\") +
                             t.file + "')) return w * 1000 + h";
    EXPECT_EQ((float)(t.w * 1000 + t.h), Run(call));
  }
}

// A ribbon across the middle of the view, given by the script as two
// waypoints 100 ahead of the camera, changes the pixels along its line of
// a mid-grey screen and leaves those away from it.
TEST_F(ScriptLookPictures, ARibbonFromTheScriptIsDrawnAcrossTheView) {
  SCRIPTS_START();
  filetest::MakeDirs(m_dir / "Workresource/Textures");
  ASSERT_TRUE(gfxtest::WritePlainDDS(Written("Textures/rope.dds"), kTEXTUREFORMAT_8888, 4, 4));
  ASSERT_NE(nullptr, m_pApp->GetRenderSplineManager()) << "made with the renderer";
  m_pApp->m_DebugHooks.DebugLights = true;  // the plain white texture, unlit
  Run("RenderSpline(LoadTexture('Workresource\\\\Textures\\\\rope.dds'), 3, 0.02, 4, "
      "{{xpos = -300, ypos = 0, zpos = -100}, {xpos = 300, ypos = 0, zpos = -100}})");
  ERenderSplineManager* splines = m_pApp->GetRenderSplineManager();
  ASSERT_EQ(1, splines->GetSplineArray()->GetNumUsed());
  splines->PreprocessAll();
  r->RestoreRenderTarget();
  r->BeginRender();
  r->ClearRenderTarget(EVec4(0.5f, 0.5f, 0.5f, 1), true, true, true, 1.0f);
  splines->DrawAll();
  m_pFinish();
  EXPECT_EQ(1, splines->GetLastDrawCount());
  const int grey = (int)(ScreenRgb(32, 5) >> 16 & 0xFF);
  EXPECT_NEAR(128, grey, 2);
  for (int x : {4, 20, 32, 44, 60})
    EXPECT_GT(std::abs((int)(ScreenRgb(x, 32) >> 16 & 0xFF) - grey), 20) << "on the line at " << x;
  for (int y : {5, 20, 44, 58}) EXPECT_EQ(ScreenRgb(32, 5), ScreenRgb(32, y)) << "away from the line at " << y;
  splines->ResetFrame();
  EXPECT_EQ(0, splines->GetSplineArray()->GetNumUsed()) << "for one frame";
}

// PlayVideo plays inside the call: 0 when the movie ran to its end, with
// its picture left on screen; 1 when the player skipped it.
TEST_F(ScriptLookPictures, PlayVideoAnswersWhetherTheMovieWasSkipped) {
  SCRIPTS_START();
  WriteMovie("short.zoe", 4);
  const struct {
    bool bPressB;
    float answer;
  } cases[] = {{false, 0.0f}, {true, 1.0f}, {false, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bPressB ? "skipped" : "played through");
    m_pSkipping->m_bPressB = c.bPressB;
    m_pSkipping->m_nPolls = 0;
    r->RestoreRenderTarget();
    r->BeginRender();
    r->ClearRenderTarget(EVec4(0, 0, 0, 1), true, true, true, 1.0f);
    r->EndRender();
    EXPECT_EQ(c.answer, Run("return PlayVideo('movies/short')"));
    EXPECT_GT(m_pSkipping->m_nPolls, 0) << "the player's input was asked";
    if (!c.bPressB) {
      EXPECT_EQ(0xFF0100u, ScreenRgb(32, 32)) << "the movie's last picture";
    }
  }
  m_pSkipping->m_bPressB = false;
}

}  // namespace
