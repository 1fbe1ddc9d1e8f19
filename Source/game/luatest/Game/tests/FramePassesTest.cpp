// The overlay passes of the frame on a started application over a 64x64
// window: the scene's mirror switch and the sprites, drawn by themselves and
// inside whole frames whose screenshot is read back.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Game/ControlHandler.h"
#include "Game/ScreenOverlays.h"
#include "Game/tests/AppPictures.h"
#include "TWMath/BoundingBox.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/Sprite.h"

namespace {

const unsigned kFRAMEPASSES_SIZE = 64;

// A control handler of a chosen type, for the handler the frame asks about.
class FramePassesHandler : public EControlHandler {
public:
  explicit FramePassesHandler(CONTROL_HANDLER_TYPE eType) : EControlHandler(nullptr), m_eHandlerType(eType) {}
  CONTROL_HANDLER_TYPE Type() override { return m_eHandlerType; }
  void HandleControls_Internal(Input&) override {}

private:
  CONTROL_HANDLER_TYPE m_eHandlerType;
};

class FramePasses : public AppPictures {
protected:
  typedef void (*ReadPixelsFn)(int, int, int, int, unsigned, unsigned, void*);

  void TearDown() override {
    if (m_pApp) {
      m_pApp->m_pControlHandler = nullptr;
      m_pApp->m_aControlHandlers[kCONTROL_BUBBLE] = nullptr;
      delete m_pApp->m_pSceneManager;
      m_pApp->m_pSceneManager = nullptr;
      if (r)
        for (unsigned h : m_aTextures) r->DeleteTexture(h, true);
    }
    AppPictures::TearDown();
  }

  // The application with a current scene whose switches the frame reads.
  bool StartFrame() {
    if (!Start(kFRAMEPASSES_SIZE, kFRAMEPASSES_SIZE)) return false;
    m_pApp->m_pSceneManager = new ESceneManager();
    m_pReadPixels = (ReadPixelsFn)SDL_GL_GetProcAddress("glReadPixels");
    if (!m_pReadPixels) return Failed("OpenGL has no glReadPixels");
    if (!m_pApp->m_pSpriteManager) return Failed("the renderer made no sprite manager");
    return true;
  }
  ESceneSettings& Settings() { return m_pApp->GetSceneManager()->GetCurrentScene()->GetSettings(); }

  // A texture (A8R8G8B8) of w x h texels, left and right halves in two
  // colours.
  unsigned Texture(unsigned w, unsigned h, uint32_t left, uint32_t right) {
    const unsigned t = r->CreateBitmapTexture(kTEXTUREFORMAT_8888, w, h, 1, 0);
    EXPECT_NE(0u, t);
    m_aTextures.push_back(t);
    unsigned pitch = 0;
    uint8_t* p = static_cast<uint8_t*>(r->LockTexture(t, 0, &pitch, false, (CUBEMAPFACE)-1, true));
    if (p)
      for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
          const uint32_t texel = x < w / 2 ? left : right;
          memcpy(p + y * pitch + 4 * x, &texel, 4);
        }
    r->UnlockTexture(t, 0, false, (CUBEMAPFACE)-1);
    return t;
  }

  // The screen: left half red, right half blue.
  void DrawHalves() {
    if (!m_hHalves) m_hHalves = Texture(kFRAMEPASSES_SIZE, kFRAMEPASSES_SIZE, 0xFFFF0000u, 0xFF0000FFu);
    r->ClearRenderTarget(EVec4(0, 0, 0, 1), true, true, true, 1.0f);
    m_pApp->BlitTexture(m_hHalves, -1, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f, nullptr, false);
  }

  // A white sprite over the top-left quarter of the overlay space's width,
  // 16 x 16 pixels of the window.
  void QueueCornerSprite() {
    if (!m_hWhite) m_hWhite = Texture(160, 120, 0xFFFFFFFFu, 0xFFFFFFFFu);
    ESpriteManager* sprites = m_pApp->m_pSpriteManager;
    sprites->ResetFrame();
    sprites->AddSprite(m_hWhite, 0, 0, 0, EBox2(EVec2(0, 0), EVec2(1, 1)));
    sprites->PreprocessAll();
  }

  // One pixel of the back buffer, y counted from the top.
  uint32_t ScreenRgb(int x, int yTop) {
    unsigned char px[4] = {};
    m_pReadPixels(x, (int)kFRAMEPASSES_SIZE - 1 - yTop, 1, 1, 0x1908 /* RGBA */, 0x1401 /* UNSIGNED_BYTE */, px);
    return (uint32_t)px[0] << 16 | (uint32_t)px[1] << 8 | px[2];
  }

  // One pixel of a 24-bit bottom-up BMP of the window, y from the top.
  static uint32_t BmpRgb(const std::vector<unsigned char>& bmp, int x, int yTop) {
    const size_t stride = (kFRAMEPASSES_SIZE * 3 + 3) & ~3u;
    const size_t at = 54 + (kFRAMEPASSES_SIZE - 1 - (size_t)yTop) * stride + 3 * (size_t)x;
    if (at + 3 > bmp.size()) return 0xDEADBEEFu;
    return (uint32_t)bmp[at + 2] << 16 | (uint32_t)bmp[at + 1] << 8 | bmp[at];
  }

  ReadPixelsFn m_pReadPixels = nullptr;
  std::vector<unsigned> m_aTextures;
  unsigned m_hHalves = 0, m_hWhite = 0;
};

#define FRAME_START() APP_PICTURES_START(StartFrame())

const uint32_t kRED = 0xFF0000u, kBLUE = 0x0000FFu, kWHITE = 0xFFFFFFu;

// The mirror switch turns the picture over left to right, except while the
// bubble's control handler is active; without the switch the picture stays.
TEST_F(FramePasses, TheScenesMirrorSwitchFlipsTheScreenLeftToRight) {
  FRAME_START();
  FramePassesHandler bubble(kCONTROL_BUBBLE), other(kCONTROL_NONE);
  m_pApp->m_aControlHandlers[kCONTROL_BUBBLE] = &bubble;
  m_pApp->m_DebugHooks.ShowSprites = false;
  const struct {
    bool bMirror;
    EControlHandler* pHandler;
    bool bFlipped;
  } cases[] = {{true, nullptr, true}, {true, &other, true}, {true, &bubble, false}, {false, nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mirror " << c.bMirror << ", bubble " << (c.pHandler == &bubble));
    Settings().m_bMirrorScene = c.bMirror;
    m_pApp->m_pControlHandler = c.pHandler;
    DrawHalves();
    m_pApp->RenderSpriteOverlays();
    for (int y : {4, 32, 60}) {
      EXPECT_EQ(c.bFlipped ? kBLUE : kRED, ScreenRgb(4, y)) << "left at " << y;
      EXPECT_EQ(c.bFlipped ? kBLUE : kRED, ScreenRgb(30, y)) << "left at " << y;
      EXPECT_EQ(c.bFlipped ? kRED : kBLUE, ScreenRgb(34, y)) << "right at " << y;
      EXPECT_EQ(c.bFlipped ? kRED : kBLUE, ScreenRgb(60, y)) << "right at " << y;
    }
  }
}

// Whether the overlays are drawn before the swap begins or after it, the
// frame's screenshot holds them: the mirrored picture with the sprites drawn
// upon it unmirrored. The frame leaves the picture it was given (no level, a
// build that does not clear), so only the overlays change it.
TEST_F(FramePasses, OverlaysBeforeOrAfterTheSwapBeginsAreInTheFramesScreenshot) {
  FRAME_START();
  m_pApp->m_Prefs.m_bOxmBuild = true;
  Settings().m_bMirrorScene = true;
  int shot = 0;
  for (bool bAfterSwap : {false, true}) {
    SCOPED_TRACE(bAfterSwap ? "overlays after the swap begins" : "overlays before the swap");
    m_pApp->m_DebugHooks.DirectOverlays = bAfterSwap;
    m_pApp->m_DebugHooks.ScreenShotRequested = true;
    m_pApp->m_DebugHooks.ScreenShotWithSprites = true;
    QueueCornerSprite();
    r->RestoreRenderTarget();
    r->BeginRender();  // the frame before ended its drawing
    DrawHalves();
    ASSERT_TRUE(m_pApp->RenderFrame());
    EXPECT_FALSE(m_pApp->m_DebugHooks.ScreenShotRequested);
    const std::vector<unsigned char> bmp =
        filetest::ReadBytes(Written(("Dask_SS_" + std::to_string(++shot) + ".bmp").c_str()));
    ASSERT_EQ(54u + kFRAMEPASSES_SIZE * kFRAMEPASSES_SIZE * 3u, bmp.size());
    EXPECT_EQ(kWHITE, BmpRgb(bmp, 4, 4)) << "the sprite stays top left";
    EXPECT_EQ(kWHITE, BmpRgb(bmp, 12, 12));
    EXPECT_EQ(kBLUE, BmpRgb(bmp, 4, 40)) << "under the sprite, the right half turned over";
    EXPECT_EQ(kBLUE, BmpRgb(bmp, 28, 4));
    for (int y : {4, 32, 60}) EXPECT_EQ(kRED, BmpRgb(bmp, 56, y)) << "right at " << y;
    EXPECT_EQ(0, m_pApp->m_iRenderMode);
    EXPECT_EQ(&m_Camera, m_pApp->GetRenderCamera());
  }
}

// The black fade of a level load over a white screen: the start layer is
// drawn through the sprites at the fade's alpha, so half way the screen is
// mid grey, and once the fade has ended nothing covers the picture.
TEST_F(FramePasses, AHalfWayBlackFadeLeavesTheWhiteScreenMidGrey) {
  FRAME_START();
  ASSERT_NE(0u, m_pApp->m_hWhiteTexture);
  EScreenFade fade;
  fade.InitScreenFade(EVec4(0, 0, 0, 1), nullptr, EVec4(0, 0, 0, 0), nullptr, 0.5f, false, 50);
  const struct {
    float simSeconds;
    int grey, tolerance;
  } steps[] = {{0.0f, 0, 2}, {0.25f, 128, 3}, {0.25f, 255, 0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << "after " << step.simSeconds << " s more");
    m_pApp->m_fSimDeltaTime = step.simSeconds;
    m_pApp->m_fRealDeltaTime = 0.25f;  // real time does not move this fade
    ESpriteManager* sprites = m_pApp->m_pSpriteManager;
    sprites->ResetFrame();
    fade.PreProcess();
    sprites->PreprocessAll();
    r->RestoreRenderTarget();
    r->BeginRender();
    r->ClearRenderTarget(EVec4(1, 1, 1, 1), true, true, true, 1.0f);
    m_pApp->RenderSpriteOverlays();
    for (const auto& at : {std::make_pair(2, 2), std::make_pair(32, 32), std::make_pair(61, 50)}) {
      const uint32_t rgb = ScreenRgb(at.first, at.second);
      for (int shift : {16, 8, 0})
        EXPECT_NEAR(step.grey, (int)(rgb >> shift & 0xFF), step.tolerance) << at.first << "," << at.second;
    }
  }
  EXPECT_TRUE(fade.FadeIsTransparent());
}

}  // namespace
