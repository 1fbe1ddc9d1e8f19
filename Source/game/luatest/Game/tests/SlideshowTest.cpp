/*
 * Runs the slideshow mode inside a started front end and checks its wheel of pictures: loading,
 * turning, spring, limits and blur. The fixture writes small pictures and the shader library into
 * the driver's resource folder before the game starts, then borrows the mode's handler from the
 * application. Tests put the mode in the UI slot, call InitSlides and run a frame, after which the
 * assets are expected to be loaded. Input goes straight to the handler, while frames move a turn
 * on. Slot 0 of the wheel is the title, and the numbered pictures follow from slot 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FrontEndDriver.h"
#include "Game/PCGameApp.h"
#include "Game/SlideshowControlHandler.h"
#include "Game/UIMenu.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/tests/VertexCacheSeed.h"
#include "TWUtil/EBitmap.h"
#include "TWUtil/EFile.h"
#include "TWUtil/ETga.h"
#include "TWUtil/tests/FileTestSupport.h"
#include "VERirezo/TextureManager.h"

namespace {

class Slideshow : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip or a failed ASSERT ends SetUp but not the test's life: TearDown still runs, which is
    // why it asks whether the driver started.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    for (const char* szName : {"Art/X1.tga", "Art/X2.tga", "Art/X3.tga", "Textures/Vaults/title.tga"})
      WriteTga(szName, 16, 16);
    // The shader library: the blits draw through its pixel shaders.
    const std::string res = m_Driver.ResourceFolder();
    filetest::MakeDirs(res + "/VertexShaders/cache");
    filetest::MakeDirs(res + "/PixelShaders/fpo");
    ASSERT_EQ(0, system(("cp -r '" QUILLOMAR_SHADER_DATA "/VertexShaders/.' '" + res + "/VertexShaders' && cp '" +
                         QUILLOMAR_FPO_DIR "/'*.fpo '" + res + "/PixelShaders/fpo'")
                            .c_str()));
    // The cache is filled before the start that uses the shaders, and kept only once that start
    // has succeeded.
    vscache::Fill(res + "/VertexShaders/cache");
    m_Driver.AddPrefs("main_menu 1\n");
    ASSERT_TRUE(m_Driver.Start()) << m_Driver.StartFailure();
    vscache::Keep(res + "/VertexShaders/cache");
    m_pSlides = m_Driver.App().m_pSlideshowControlHandler;
    ASSERT_NE(nullptr, m_pSlides);
  }
  void TearDown() override {
    if (m_Driver.Started() && m_Driver.App().GetUIControlHandler()) {
      // The value -1 stands for no handler. The frame after it lets the asset step give the
      // pictures back while the game still runs.
      m_Driver.App().SetUIControlHandler((CONTROL_HANDLER_TYPE)-1);
      m_Driver.Frame();
    }
  }
  // A picture in the resource folder: white, or black with one white
  // column at x = iColumn.
  void WriteTga(const std::string& rel, unsigned w, unsigned h, int iColumn = -1) {
    const std::string path = m_Driver.ResourceFolder() + "/" + rel;
    // The path has at least the slash added above, so rfind finds one and the cut leaves the
    // picture's folder.
    filetest::MakeDirs(path.substr(0, path.rfind('/')));
    EBitmap bitmap;
    bitmap.Init((int)w, (int)h, 0, nullptr, false);
    uint32_t* p = reinterpret_cast<uint32_t*>(bitmap.Buffer());
    // The pixel index modulo the width is the column: at width 128 and iColumn 64, pixels 64, 192,
    // 320 and so on are white. Both colours are opaque.
    for (unsigned i = 0; i < w * h; ++i)
      p[i] = iColumn < 0 || (int)(i % w) == iColumn ? 0xFFFFFFFFu : 0xFF000000u;
    EFile* f = EWin32File::Open(path.c_str(), FILE_WRITE | FILE_CREATE | FILE_TRUNCATE);
    ASSERT_NE(nullptr, f);
    ETGAFile tga;
    ASSERT_TRUE(tga.WriteImage(f, &bitmap));
    f->Close();
  }
  // One input step with the stick's horizontal word and the Cancel press.
  void Step(int iStick, bool bCancel = false) {
    Input in;
    in.m_nMoveX = iStick;
    in.m_aButtonPressed[kBUTTON_B] = bCancel ? 1 : 0;
    // Goes past the frame loop, so one call is exactly one input step and no time passes.
    m_pSlides->HandleControls_Internal(in);
  }
  // Runs a turn that has started to its end: 400 ms of real time.
  void FinishTurn() { m_Driver.Frames(26, 16.0f); }

  FrontEndDriver m_Driver;
  // Borrowed from the application, so it is not deleted here.
  ESlideshowControlHandler* m_pSlides = nullptr;
};

TEST_F(Slideshow, OnlyTheUiSlotActivatesItAndItLoadsTheNumberedPictures) {
  PCGameApp& app = m_Driver.App();
  testing::internal::CaptureStderr();
  // The ordinary slot must refuse this mode and say which call to use instead.
  EXPECT_FALSE(app.SetControlHandler(kCONTROL_SLIDESHOW, nullptr));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("SlideShow control handler use SetUIControlHandler"));

  app.SetUIControlHandler(kCONTROL_SLIDESHOW);
  ASSERT_EQ((EControlHandler*)m_pSlides, app.GetUIControlHandler());
  char szName[32] = "Art/X1.tga";
  m_pSlides->InitSlides(szName, 3, nullptr);
  strcpy(szName, "changed");
  EXPECT_STREQ("Art/X1.tga", m_pSlides->GetPictureName()) << "a copy of the caller's name";
  m_Driver.Frame();
  ASSERT_TRUE(m_pSlides->AssetsLoaded());
  EGameTextureManager* pTextures = app.GetGameTextureManager();
  // Picture i sits in slot i because slot 0 holds the title. The names count up from the number in
  // the name given to InitSlides.
  for (int i = 1; i <= 3; ++i) {
    const std::string name = "Art/X" + std::to_string(i) + ".tga";
    EGameTexture* pTexture = pTextures->FindTextureByName(name.c_str());
    ASSERT_NE(nullptr, pTexture) << name;
    EXPECT_EQ(pTexture->m_id, m_pSlides->m_aSlides[i].m_idTexture) << name;
  }

  // Turning wraps both ways; input during a turn is ignored.
  EXPECT_EQ(4, m_pSlides->m_iSlideCount);
  // Three pictures and the title make four slots, so one step back from 0 wraps to 3.
  Step(-6);
  EXPECT_EQ(3, m_pSlides->m_iTargetSlide) << "back from the title to the last picture";
  EXPECT_FALSE(m_pSlides->m_bForward);
  // Starts the turn moving, so the next step arrives in the middle of it. Were that step accepted,
  // the target would become 2.
  m_Driver.Frame();
  Step(-6);
  EXPECT_EQ(3, m_pSlides->m_iTargetSlide) << "ignored while turning";
  // FinishTurn runs 26 frames of 16 ms, 416 ms in all, just past the turn's 400.
  FinishTurn();
  EXPECT_EQ(3, m_pSlides->GetCurrentSlide());
  Step(6);
  EXPECT_EQ(0, m_pSlides->m_iTargetSlide) << "forward from the last to the title";
  FinishTurn();
  EXPECT_EQ(0, m_pSlides->GetCurrentSlide());

  // Cancel leaves the UI slot empty.
  Step(0, true);
  EXPECT_EQ(nullptr, app.GetUIControlHandler());
  // The slot empties at once, but the textures are released only by the next frame.
  m_Driver.Frame();
  EXPECT_FALSE(m_pSlides->AssetsLoaded()) << "given back by the asset step";
  for (const char* szName : {"Art/X1.tga", "Art/X2.tga", "Art/X3.tga"})
    EXPECT_EQ(nullptr, pTextures->FindTextureByName(szName)) << szName << " released";
  EXPECT_NE(0u, app.m_hDebugTexture) << "the placeholder stays the application's";
}

TEST_F(Slideshow, SpringBlurAndLimits) {
  float fAngle = ESlideshowControlHandler::kREST_ANGLE + 0.1f;
  // Each update halves the distance to the rest angle: 0.1 becomes 0.05, then 0.025.
  m_pSlides->springUpdate(fAngle);
  EXPECT_NEAR(0.05f, fAngle - ESlideshowControlHandler::kREST_ANGLE, 1e-5f);
  m_pSlides->springUpdate(fAngle);
  EXPECT_NEAR(0.025f, fAngle - ESlideshowControlHandler::kREST_ANGLE, 1e-5f);
  EXPECT_EQ(10, ESlideshowControlHandler::BlurPasses(0.0f));
  EXPECT_EQ(5, ESlideshowControlHandler::BlurPasses(0.5f));

  // A count past the 19 pictures the wheel holds is cut, with a trace.
  testing::internal::CaptureStderr();
  m_pSlides->InitSlides("Art/X1.tga", 30, nullptr);
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Slideshow: 30 pictures"));
  // The slide count includes the title, so 19 pictures fill the wheel.
  EXPECT_EQ(ESlideshowControlHandler::kMAX_SLIDES, m_pSlides->m_iSlideCount);
  m_pSlides->InitSlides("Art/X1.tga", 0, nullptr);
  EXPECT_EQ(0, m_pSlides->GetNextSlide()) << "the title alone is its own neighbour";
  EXPECT_EQ(0, m_pSlides->GetPrevSlide());
}

// A turn's blur read back: one white column of a 128 x 128 picture spreads
// into grey neighbours, the same on every row, while the far side stays
// black; the mask lets the whole picture through.
TEST_F(Slideshow, TheTurnBlursTheMovingPicture) {
  // Both pictures must be on disk before the frame that loads the assets. The mask is written
  // without a column, which makes it white all over.
  WriteTga("Art/Column1.tga", 128, 128, 64);
  WriteTga("Textures/Vaults/alphamask.tga", 128, 128);
  PCGameApp& app = m_Driver.App();
  app.SetUIControlHandler(kCONTROL_SLIDESHOW);
  m_pSlides->InitSlides("Art/Column1.tga", 1, nullptr);
  m_Driver.Frame();
  ASSERT_TRUE(m_pSlides->AssetsLoaded());
  EXPECT_NE(0u, m_pSlides->m_hAlphaMask) << "the mask is loaded";
  // Sets up the middle of a turn by hand, so the blur does not depend on frame timing.
  m_pSlides->m_iCurrentSlide = m_pSlides->m_iTargetSlide = 1;
  m_pSlides->m_fProgress = 0.5f;
  ERenderer* pRenderer = app.m_pRenderer;
  // The blur is called directly, so the test has to open and close the render pass itself.
  pRenderer->BeginRender();
  m_pSlides->OffscreenBlurr();
  pRenderer->EndRender();

  const unsigned hBlur = m_pSlides->m_ahBlur[0];
  ASSERT_NE(0u, hBlur);
  unsigned pitch = 0;
  const uint8_t* p =
      static_cast<const uint8_t*>(pRenderer->LockTexture(hBlur, 0, &pitch, true, kCUBEMAP_POSITIVE_X, false));
  ASSERT_NE(nullptr, p);
  std::vector<int> row0(128);
  // Pixels are four bytes wide, and byte 1 is green whether the order is RGBA or BGRA.
  for (int x = 0; x < 128; ++x) row0[x] = p[x * 4 + 1];
  bool bRowsEqual = true;
  for (int y = 1; y < 128; ++y)
    for (int x = 0; x < 128; ++x) bRowsEqual = bRowsEqual && std::abs(p[y * pitch + x * 4 + 1] - row0[x]) <= 1;
  pRenderer->UnlockTexture(hBlur, 0, true, kCUBEMAP_POSITIVE_X);
  for (int x : {63, 65}) {
    EXPECT_GT(row0[x], 10) << "grey beside the column at " << x;
    EXPECT_LT(row0[x], 245) << "grey beside the column at " << x;
  }
  EXPECT_NEAR(row0[63], row0[65], 2) << "spread evenly both ways";
  EXPECT_EQ(0, row0[10]) << "far from the column";
  EXPECT_TRUE(bRowsEqual) << "a column blurs the same on every row";
  app.SetUIControlHandler((CONTROL_HANDLER_TYPE)-1);
  m_Driver.Frame();
}

}  // namespace
