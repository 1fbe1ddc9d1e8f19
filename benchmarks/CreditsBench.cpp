// One frame of the main-menu scene's credit pass with five two-line
// credits, against drawing the same lines, wrapped once beforehand, into
// the same five render targets. Needs an X display with OpenGL, for example:
//   xvfb-run -a -s "-screen 0 640x480x24 +extension GLX" build/benchmarks/CreditsBench
#include <benchmark/benchmark.h>

#include <SDL/SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "Game/MenuControlHandler.h"
#include "Game/PCGameApp.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Font.h"
#include "VERirezo/FontWriter.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/tests/FontTestSupport.h"

// The credits' mesh and its domain live for the program (reachable to the
// end, not leaks).
ECollisionManager* g_pCreditsBenchCollisions = nullptr;
EDomain* g_pCreditsBenchDomain = nullptr;
EMeshEntity* g_pCreditsBenchMesh = nullptr;

namespace {

// Set up by main before the benchmarks run, and used by both of them.
PCGameApp* s_pApp = nullptr;
ERenderer* s_pRenderer = nullptr;
EMenuControlHandler* s_pHandler = nullptr;
std::vector<std::vector<std::string>> s_Lines;  // per credit, wrapped once


// Entry i of each array makes up credit i: a role, then a name.
const char* const kFIRST[5] = {"Lead Design", "Art", "Sound", "Scripting", "Production"};
const char* const kSECOND[5] = {"Ann Example", "Bob Example", "Cy Example", "Dee Example", "Eve Example"};

// Times the handler's whole pass. It relies on main having given the handler its five textures and
// their text.
void BM_CreditPass(benchmark::State& state) {
  for (auto _ : state) s_pHandler->OffscreenRenderToTextures();
}
BENCHMARK(BM_CreditPass);

// The baseline takes its lines from s_Lines, so no wrapping is timed, and draws them into the
// handler's own textures.
void BM_PlainCreditLines(benchmark::State& state) {
  EFont* pFont = s_pApp->GetFont((unsigned)s_pApp->m_iMainFont);
  ESpriteManager* pSprites = s_pApp->m_pSpriteManager;
  const EVec4 colour(1, 1, 1, 1);
  const EVec2 scale(0.7f, 0.7f);
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      // Each credit's sprites are reset, filled and drawn before the next target is set, so that
      // its lines land in its own texture.
      pSprites->ResetFrame();
      s_pRenderer->SetRenderTarget(s_pHandler->GetCreditTextures()[i], 0, kCUBEMAP_POSITIVE_X);
      s_pRenderer->ClearRenderTarget(EVec4(0, 0, 0, 0), true, true, true, 1.0f);
      // The first line is drawn at 250 and the second at 271.
      float y = 250.0f;
      for (const std::string& line : s_Lines[(size_t)i]) {
        pFont->DisplayText2(323.0f, y, line.c_str(), 9, &colour, nullptr, &scale, 5);
        y += 21.0f;
      }
      pSprites->PreprocessAll();
      pSprites->DrawAll(nullptr, nullptr);
    }
    // Leaves no sprites queued and no credit texture as the target when the next pass begins.
    pSprites->ResetFrame();
    s_pRenderer->RestoreRenderTarget();
  }
}
BENCHMARK(BM_PlainCreditLines);

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("DISPLAY")) {
    fprintf(stderr, "CreditsBench needs an X display with OpenGL (try xvfb-run).\n");
    // Having no display counts as a skipped run, not a failed one, hence the 0.
    return 0;
  }
  // mkdtemp writes the directory's real name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/creditsbenchXXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  mkdir((dir + "/fonts").c_str(), 0755);
  {
    const std::vector<uint8_t> bytes = fonttest::MakeGridFontBytes();
    FILE* f = fopen((dir + "/fonts/Bagel_lin.twf").c_str(), "wb");
    if (!f) return 1;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  // The read path has to be added before LoadFont below looks for the font written here.
  gFile->AddReadPath(dir.c_str(), true);
  // A local of main, so it outlives all the work done on this thread below.
  EMemStack stack(1u << 20);
  BindThreadLocalStack(&stack);

  s_pApp = new PCGameApp();
  gGameApp = s_pApp;
  s_pRenderer = gfxtest::StartWindowedRenderer(640, 480);
  if (!s_pRenderer) {
    fprintf(stderr, "The renderer did not start.\n");
    return 1;
  }
  s_pApp->m_pRenderer = s_pRenderer;
  s_pApp->m_pGameTextureManager = new EGameTextureManager();
  s_pApp->m_pSpriteManager = new ESpriteManager();
  s_pApp->m_iMainFont = (int)s_pApp->LoadFont("fonts\\Bagel.twf");
  // Built in order of need: the domain takes the collision manager, and the mesh is created in the
  // domain.
  g_pCreditsBenchCollisions = new ECollisionManager(false);
  g_pCreditsBenchDomain = new EDomain(nullptr, g_pCreditsBenchCollisions);
  g_pCreditsBenchMesh = EMeshEntity::Create(g_pCreditsBenchDomain, "credits");
  EMeshEntity* pMesh = g_pCreditsBenchMesh;

  s_pHandler = new EMenuControlHandler(s_pApp);
  // Each turn adds one texture, one credit text and one entry of s_Lines, so index i means the
  // same credit in all three.
  for (int i = 0; i < 5; ++i) {
    const unsigned h = s_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 256, 256, 1, 8);
    s_pApp->m_pGameTextureManager->AddProceduralTexture(h, false, "Credit");
    s_pHandler->m_aCreditTextures.AddData(h);
    s_pHandler->AddCreditTextToPoly(kFIRST[i], kSECOND[i], EVec2(1, 1), EVec2(1, 1), 30, 30, pMesh, 400, 0);
    EArray<EString> first, second;
    EFont* pFont = s_pApp->GetFont((unsigned)s_pApp->m_iMainFont);
    // Wrapped at 400, the width also given to AddCreditTextToPoly above. This happens once,
    // outside the timing.
    pFont->WordWrap(kFIRST[i], 400, first, 1.0f);
    pFont->WordWrap(kSECOND[i], 400, second, 1.0f);
    std::vector<std::string> lines;
    // Copied into std::string because the wrapped arrays last only for this turn of the loop.
    for (int l = 0; l < first.Num(); ++l) lines.push_back((const char*)first[l]);
    for (int l = 0; l < second.Num(); ++l) lines.push_back((const char*)second[l]);
    s_Lines.push_back(lines);
  }
  // Prints the first credit's line count, so that a change in the wrapping shows beside the ratio.
  printf("Five credits of %d wrapped lines each.\n", (int)s_Lines[0].size());

  // One BeginRender and EndRender pair encloses the whole run, so neither call is part of a timed
  // pass.
  s_pRenderer->BeginRender();
  const int rc = benchratios::RunAndPrintRatios(
      argc, argv, {{"credit pass / the same lines into the targets (target <= 1.5)", "BM_CreditPass", "BM_PlainCreditLines"}});
  s_pRenderer->EndRender();

  // The handler, fonts, sprites and textures go while the renderer is still running, and it is
  // shut down after them. The app's pointers are cleared on the way, so that when it is deleted
  // last it holds none to a deleted manager or renderer.
  s_pHandler->PurgeCreditsText();
  delete s_pHandler;
  s_pApp->DeleteFonts();
  delete s_pApp->m_pSpriteManager;
  s_pApp->m_pSpriteManager = nullptr;
  delete s_pApp->m_pGameTextureManager;
  s_pApp->m_pGameTextureManager = nullptr;
  s_pApp->m_pRenderer = nullptr;
  s_pRenderer->Shutdown();
  delete s_pRenderer;
  SDL_Quit();
  gGameApp = nullptr;
  delete s_pApp;
  // The temporary directory goes last. If it can't be removed, the program returns 1 in place of
  // the benchmarks' own result.
  if (system(("rm -rf " + dir).c_str()) != 0) return 1;
  return rc;
}
