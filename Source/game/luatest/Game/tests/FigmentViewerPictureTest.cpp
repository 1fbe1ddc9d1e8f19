// The figment viewer's off-screen pass on a started application over a
// 640x480 window: the grid drawn into the viewer texture and laid over the
// screen through the mask, read back from the screen.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Game/FigmentControlHandler.h"
#include "Game/tests/AppPictures.h"
#include "ScriptVM/ScriptObject.h"
#include "TWUtil/EBitmap.h"
#include "TWUtil/EFile.h"
#include "TWUtil/ETga.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Sprite.h"

namespace {

const unsigned kW = 640, kH = 480;

class FigmentViewerPictures : public AppPictures {
protected:
  typedef void (*ReadPixelsFn)(int, int, int, int, unsigned, unsigned, void*);

  void TearDown() override {
    if (m_pViewer) {
      m_pViewer->Shutdown();
      delete m_pViewer;
      m_pViewer = nullptr;
    }
    if (m_pApp) {
      m_pApp->m_pGlobalEntity = nullptr;
      if (m_pGlobal) m_pGlobal->SetScriptObject(nullptr);
      delete m_pGlobal;
      m_pGlobal = nullptr;
      if (m_bScripts) m_pApp->GetScriptVM()->Shutdown();
    }
    AppPictures::TearDown();
  }

  // A TGA of w x h texels under Workresource, the left `split` columns in
  // one colour (A8R8G8B8) and the rest in another.
  void WriteTga(const std::string& rel, unsigned w, unsigned h, unsigned split, uint32_t left, uint32_t right) {
    const std::string path = Written(rel.c_str());
    filetest::MakeDirs(path.substr(0, path.rfind('/')));
    EBitmap bitmap;
    bitmap.Init(w, h, 0, nullptr, false);
    uint32_t* p = reinterpret_cast<uint32_t*>(bitmap.Buffer());
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x) p[y * w + x] = x < split ? left : right;
    EFile* f = EWin32File::Open(path.c_str(), FILE_WRITE | FILE_CREATE | FILE_TRUNCATE);
    ASSERT_NE(nullptr, f);
    ETGAFile tga;
    ASSERT_TRUE(tga.WriteImage(f, &bitmap));
    f->Close();
  }

  // The viewer with its pictures: the grid's question marks, the selection
  // box and the frame clear; the mask opaque over the screen's left half
  // and clear (white, alpha 0) over its right half; the level's figments
  // 13 (left half) and 16 (right half) collected with a white picture.
  bool StartViewer() {
    if (!Start(kW, kH)) return false;
    m_pReadPixels = (ReadPixelsFn)SDL_GL_GetProcAddress("glReadPixels");
    if (!m_pReadPixels) return Failed("OpenGL has no glReadPixels");
    if (!m_pApp->m_pSpriteManager) return Failed("the renderer made no sprite manager");
    SetUpViewer();
    return true;
  }
  void SetUpViewer() {
    const uint32_t kCLEAR = 0x00FFFFFFu, kOPAQUE = 0xFFFFFFFFu;
    for (const char* name : {"FigViewer_BG", "FigViewer_QuestionMark", "FigViewer_SelectBox"})
      WriteTga(std::string("Textures/MenuUI/Journal/") + name + ".tga", 16, 16, 16, kCLEAR, kCLEAR);
    WriteTga("Textures/MenuUI/Journal/FigViewerMask.tga", 64, 64, 32, kOPAQUE, kCLEAR);
    WriteTga("Textures/vaults/title.tga", 16, 16, 16, kCLEAR, kCLEAR);
    WriteTga("Textures/UI/arrow.tga", 16, 16, 16, kCLEAR, kCLEAR);
    WriteTga("Textures/figments/picture.tga", 16, 16, 16, kOPAQUE, kOPAQUE);
    if (HasFatalFailure()) return;

    filetest::MakeDirs(m_dir / "Workresource/scripts");
    filetest::WriteText(Written("scripts/FigmentGlobal.lua"), 
                        "function FigmentGlobal()\n"
                        "  local o = CreateObject(nil)\n"
                        "  o.setState = function(self, s) APISetState(self, s) end\n"
                        "  return o\n"
                        "end\n");
    EScriptVM* vm = m_pApp->GetScriptVM();
    vm->Initialise();
    m_bScripts = true;
    strcpy(m_pApp->m_szCurrentLevelName, "figments");
    EScriptObject* pGlobal = vm->CreateScriptObject(
        "FigmentGlobal", "Global", nullptr,
        "self.saved = {figments = {GIOCollectibles = {[1] = 0},"
        " figmentTextures = {[0] = 'Textures/figments/picture.tga'}, figmentTextureLookup = {}}}",
        false, true, false, false);
    ASSERT_NE(nullptr, pGlobal);
    for (unsigned bit : {13u, 16u}) {
      vm->SetScriptTableBitfield(pGlobal, "saved.figments.GIOCollectibles", bit, true);
      vm->SetScriptTableArrayValue(pGlobal, "saved.figments.figmentTextureLookup", (int)bit, 0);
    }
    // The level's global entity: only its script object is read.
    m_pGlobal = new EMeshEntity(nullptr, "Global");
    m_pGlobal->SetScriptObject(pGlobal);
    m_pApp->m_pGlobalEntity = m_pGlobal;

    m_pViewer = new EFigmentControlHandler(m_pApp);
    m_pViewer->m_iFigmentCount = 30;
    m_pViewer->m_fContentWidth = 2 * 432.0f;
    m_pViewer->m_fScrollTimer = 1100.0f;
    m_pViewer->m_iSelected = 0;
    m_pViewer->SetupAssets();
    ASSERT_TRUE(m_pViewer->AssetsLoaded());
    ASSERT_NE(0u, m_pViewer->m_hViewerTexture);
  }

  // One pixel of the back buffer (RGB), y counted from the top.
  uint32_t ScreenRgb(int x, int yTop) {
    unsigned char px[4] = {};
    m_pReadPixels(x, (int)kH - 1 - yTop, 1, 1, 0x1908 /* RGBA */, 0x1401 /* UNSIGNED_BYTE */, px);
    return (uint32_t)px[0] << 16 | (uint32_t)px[1] << 8 | px[2];
  }

  ReadPixelsFn m_pReadPixels = nullptr;
  EMeshEntity* m_pGlobal = nullptr;
  EFigmentControlHandler* m_pViewer = nullptr;
  bool m_bScripts = false;
};

#define VIEWER_START() \
  APP_PICTURES_START(StartViewer()); \
  ASSERT_FALSE(HasFatalFailure())

// Figment 13 lies at (162, 260) and figment 16 at (378, 260), both 70 x 70,
// in a picture tinted by the colour table. The blit takes its colour from
// the viewer texture and its alpha from the mask alone: the mask's opaque
// half shows 13's picture on the texture's clear white, its clear half
// leaves the black screen as it was, figment 16 included.
// The viewer is drawn as made, never activated: it must start unzoomed.
TEST_F(FigmentViewerPictures, ACollectedFigmentShowsWhereTheMaskIsOpaqueAndNotWhereItIsClear) {
  VIEWER_START();
  r->RestoreRenderTarget();
  r->ClearRenderTarget(EVec4(0, 0, 0, 1), true, true, true, 1.0f);
  m_pViewer->OffscreenRender();
  EXPECT_EQ(2, m_pViewer->m_iCollected);

  const uint32_t kBLACK = 0, kWHITE = 0xFFFFFFu;
  const uint32_t shown = ScreenRgb(197, 295);
  EXPECT_NE(kBLACK, shown) << "figment 13 under the opaque half";
  EXPECT_NE(kWHITE, shown) << "tinted by the colour table";
  for (int x : {166, 197, 228})
    for (int y : {264, 295, 326}) EXPECT_EQ(shown, ScreenRgb(x, y)) << x << "," << y << ": the whole cell, one colour";
  for (int x : {383, 413, 444})
    for (int y : {264, 295, 326}) EXPECT_EQ(kBLACK, ScreenRgb(x, y)) << x << "," << y << ": figment 16 masked out";
  // Outside the cell in the opaque half: the gaps and the uncollected
  // neighbours' clear question marks leave the texture's white.
  const struct {
    int x, y;
  } around[] = {{197, 250}, {170, 336}, {155, 295}, {240, 295}, {197, 160}, {20, 20}};
  for (const auto& p : around) EXPECT_EQ(kWHITE, ScreenRgb(p.x, p.y)) << p.x << "," << p.y;
  for (int x : {330, 375, 600})
    for (int y : {20, 255, 295}) EXPECT_EQ(kBLACK, ScreenRgb(x, y)) << x << "," << y << ": the clear half";
}

}  // namespace
