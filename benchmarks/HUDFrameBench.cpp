// One HUD frame with every counter up, five items flying into the arrowhead
// counter and twenty figments on their way to the rank counter, against a
// plain loop of as many ESpriteManager::AddSprite calls as the frame queues
// (counted by an overlay recorder). Needs an X display with OpenGL, e.g.
//   xvfb-run -a -s "-screen 0 640x480x24 +extension GLX" build/benchmarks/HUDFrameBench
#include <benchmark/benchmark.h>

#include <SDL/SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BenchRatios.h"
#include "Game/PCGameApp.h"
#include "Game/UI/HealthBar.h"
#include "Game/UI/RankCounter.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/UI/UserItems.h"
#include "Game/UI/tests/HUDPictures.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/OverlayRecord.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/tests/FontTestSupport.h"

namespace {

PCGameApp* s_pApp = nullptr;
// Set by main from one counted HUD frame before the benchmarks run, because it is the length of
// the plain loops. Left at zero, those loops would queue nothing.
int s_nSprites = 0;
uint32_t s_hPlain = 0;

// Counts sprites alone. Text, icons, lines, curves and clouds reported to the recorder add nothing
// to n, so the plain side is matched to the sprite calls only.
class CountingRecorder : public EOverlayRecorder {
public:
  void OnSprite(uint32_t, float, float, unsigned, const EVec4*, const EVec2*, const EVec2*, float) override { ++n; }
  void OnText(float, float, const char*, unsigned, const EVec4*, const EVec4*, const EVec2*, unsigned,
              const EMenuBox*) override {}
  void OnIcon(const char*, float, float, unsigned, const EVec4*, const EVec2&) override {}
  void OnLine(const EVec2&, const EVec2&, float, const EVec4&, unsigned) override {}
  void OnCurve(const EVec3*, int, float, const EVec4&, unsigned) override {}
  void OnCloud(const EMat4&, float, float, const EVec4&) override {}
  int n = 0;
};

void Quiet(const char*) {}

// Resets the sprite manager before rendering, as the plain loops do before adding, so the reset is
// paid for on both sides of the ratio.
void HUDFrame() {
  s_pApp->m_pSpriteManager->ResetFrame();
  s_pApp->m_UserInterface.Render();
}

void BM_HUDFrame(benchmark::State& state) {
  for (auto _ : state) HUDFrame();
  state.counters["sprites"] = s_nSprites;
}
BENCHMARK(BM_HUDFrame);

void BM_PlainAddSprites(benchmark::State& state) {
  const EVec4 colour(1, 1, 1, 1);
  const EVec2 scale(1, 1), pivot(0, 0);
  ESpriteManager* pSprites = s_pApp->m_pSpriteManager;
  for (auto _ : state) {
    pSprites->ResetFrame();
    // The arguments cycle so that the calls are not all alike: sprite 450 goes to x = 150, y = 200
    // with a fourth argument of 2.
    for (int i = 0; i < s_nSprites; ++i)
      pSprites->AddSprite(s_hPlain, (float)(100 + (i % 400)), (float)(150 + (i % 200)), (unsigned)(i % 4),
                          cg_TexFrameFlipY, &colour, &pivot, &scale);
  }
  state.counters["sprites"] = s_nSprites;
}
BENCHMARK(BM_PlainAddSprites);

// The two above in turns within one run (see TimeInTurns), so that the load
// of a shared machine weighs on both sides of the ratio alike.
void BM_HUDFrameAndPlainAddSprites(benchmark::State& state) {
  const EVec4 colour(1, 1, 1, 1);
  const EVec2 scale(1, 1), pivot(0, 0);
  ESpriteManager* pSprites = s_pApp->m_pSpriteManager;
  // The HUD frame is the "ours" side and the plain loop the "base" side that main names in its
  // ratio. The second lambda captures by reference, so the colour, pivot and scale are built once,
  // outside the timing.
  benchratios::TimeInTurns(state, [] { HUDFrame(); },
                           [&] {
                             pSprites->ResetFrame();
                             for (int i = 0; i < s_nSprites; ++i)
                               pSprites->AddSprite(s_hPlain, (float)(100 + (i % 400)), (float)(150 + (i % 200)),
                                                   (unsigned)(i % 4), cg_TexFrameFlipY, &colour, &pivot, &scale);
                           });
  state.counters["sprites"] = s_nSprites;
}
BENCHMARK(BM_HUDFrameAndPlainAddSprites);

}  // namespace

int main(int argc, char** argv) {
  // Without a display the program reports success, so a run on a headless machine does not count
  // as a failure.
  if (!getenv("DISPLAY")) {
    fprintf(stderr, "HUDFrameBench needs an X display with OpenGL (try xvfb-run).\n");
    return 0;
  }
  // A writable array, since mkdtemp replaces the six X characters in place with the name it picks.
  char pattern[] = "/tmp/hudbenchXXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  if (!hudtest::WriteHUDPictures(dir) || !fonttest::WriteStartUpFonts(dir)) return 1;
  mkdir((dir + "/scripts").c_str(), 0755);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the script is asked for below.
  std::ofstream(dir + "/scripts/Holder.lua") << "function Holder()\n  local o = CreateObject(nil)\n"
                                                 "  o.setState = function(self, s) APISetState(self, s) end\n"
                                                 "  return o\nend\n";
  gFile->AddReadPath(dir.c_str(), true);
  g_ErrorManager.SetConsoleCallback(Quiet);

  s_pApp = new PCGameApp();
  gGameApp = s_pApp;
  ERenderer* pRenderer = gfxtest::StartWindowedRenderer(640, 480);
  if (!pRenderer) {
    fprintf(stderr, "The renderer did not start.\n");
    return 1;
  }
  s_pApp->m_pGameTextureManager = new EGameTextureManager();
  s_pApp->m_pSpriteManager = new ESpriteManager();
  s_pApp->m_iMainFont = (int)s_pApp->LoadFont("fonts\\Bagel.twf");

  // The player and its values; the world stands still, so every flight and
  // figment stays where it is from frame to frame.
  s_pApp->BuildDomainTree();
  s_pApp->GetScriptVM()->Initialise();
  // The arrowheads and cardsInInv values agree with the counts given to the two counters below (12
  // and 3), so the script's figures and the displayed ones start out equal.
  EScriptObject* pStats = s_pApp->GetScriptVM()->CreateScriptObject(
      "Holder", "Ruzi", nullptr,
      "self.stats = {psiHealth = 30, maxHealth = 40, arrowheads = 12, cardsInInv = 3, ruziLives = 1, rank = 5, "
      "figmentPoints = 40}",
      false, true, false, false);
  if (!pStats) {
    fprintf(stderr, "The player's script object was not made.\n");
    return 1;
  }
  EMeshEntity* pPlayer = EMeshEntity::Create(s_pApp->m_pMainDomain, "Ruzi");
  pPlayer->SetScriptObject(pStats);
  s_pApp->m_pPlayer = pPlayer;
  // With both time steps at zero, the frame counted below and the frames timed later show the same
  // state. If the flights moved on, they could end during the run and s_nSprites would no longer
  // fit.
  s_pApp->m_fSimDeltaTime = 0.0f;
  s_pApp->m_fRealDeltaTime = 0.0f;

  EUserInterfaceManager& ui = s_pApp->m_UserInterface;
  ui.Setup();
  ui.InitLevel();
  EHealthBar* pBar = ui.GetHealthBar();
  pBar->ResetHealth();
  // Full alpha and a timer far longer than the run keep the bar showing in each timed frame.
  pBar->m_fAlpha = 1.0f;
  pBar->m_fShowTimer = 1e9f;
  ui.GetArrowHead()->SetNumCollectibles(12);
  ui.GetPsiCards()->SetNumCollectibles(3);
  // The cast gives the braced list a single element type, which the loop needs to deduce it.
  for (EUserItems* p : {ui.GetArrowHead(), ui.GetPsiCards(), (EUserItems*)ui.GetRankCounter()})
    p->ScriptShowCollectable(true);
  for (int i = 0; i < 5; ++i) ui.GetArrowHead()->AddCollectible(1, nullptr, true);
  const uint32_t hFigment = pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 64, 32, 1, 0);
  // All twenty figments share one start point and one texture, so hFigment has to outlive them; it
  // is deleted only after the interface is shut down.
  for (int i = 0; i < 20; ++i) ui.InitProgressAnim(EVec2(300.0f, 200.0f), hFigment, EVec4(1, 1, 1, 1), 1);
  s_hPlain = pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 16, 16, 1, 0);

  CountingRecorder counter;
  // The recorder is attached for this one frame only, so the timed frames do not pay for the
  // counting.
  g_pOverlayRecorder = &counter;
  // Rendering stays begun from here until after the benchmarks, so the counted frame and the timed
  // ones all run between BeginRender and EndRender.
  pRenderer->BeginRender();
  HUDFrame();
  g_pOverlayRecorder = nullptr;
  s_nSprites = counter.n;
  printf("A HUD frame with every counter, 5 flights and 20 figments queues %d sprites.\n", s_nSprites);
  fflush(stdout);

  // The result is kept rather than returned at once, so that the teardown below still runs.
  const int rc = benchratios::RunAndPrintRatios(
      argc, argv,
      {{"HUD frame / as many AddSprite calls, timed in turns (target <= 2)", "BM_HUDFrameAndPlainAddSprites:ours",
        "BM_HUDFrameAndPlainAddSprites:base"}});

  pRenderer->EndRender();
  ui.Shutdown();
  // The player goes through the application's delayed delete, and the queue is then emptied by
  // hand because no main loop runs here. This is done before the script VM shuts down, as the
  // player holds a script object.
  s_pApp->DelayedDelete(pPlayer);
  s_pApp->m_pPlayer = nullptr;
  s_pApp->GetScriptVM()->DestroyDeletedScriptObjects();
  for (int i = 0; i < s_pApp->m_aDelayedDeleteEntities.Num(); ++i) delete s_pApp->m_aDelayedDeleteEntities[i];
  // The pointers just deleted must not stay in the array, since the application itself is
  // destroyed further down.
  s_pApp->m_aDelayedDeleteEntities.Empty();
  s_pApp->GetScriptVM()->Shutdown();
  s_pApp->DeleteFonts();
  delete s_pApp->m_pSpriteManager;
  // Cleared, like the texture manager's pointer below, so that the application holds no dangling
  // pointer when it is deleted.
  s_pApp->m_pSpriteManager = nullptr;
  delete s_pApp->m_pGameTextureManager;
  s_pApp->m_pGameTextureManager = nullptr;
  // Textures are deleted through the renderer, so they have to go before it is shut down.
  pRenderer->DeleteTexture(hFigment, true);
  pRenderer->DeleteTexture(s_hPlain, true);
  pRenderer->Shutdown();
  delete pRenderer;
  SDL_Quit();
  gGameApp = nullptr;
  delete s_pApp;
  g_ErrorManager.SetConsoleCallback(nullptr);
  // A folder that cannot be removed turns the exit code into 1, whatever the benchmarks returned.
  if (system(("rm -rf " + dir).c_str()) != 0) return 1;
  return rc;
}
