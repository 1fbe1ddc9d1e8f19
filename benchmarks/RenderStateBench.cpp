// Render-state changes per second, with the renderer's cache and without it.
// Needs an X display with OpenGL, for example:
//   xvfb-run -a -s "-screen 0 640x480x24 +extension GLX" build/benchmarks/RenderStateBench
#include <benchmark/benchmark.h>

#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "BenchRatios.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/tests/WindowedRenderer.h"

namespace {

ERenderer* s_pRenderer = nullptr;

ERenderState StateA() {
  ERenderState s;
  return s;
}

// Differs from StateA in every group of settings.
ERenderState StateB() {
  ERenderState s;
  s.m_eBlendMode = kBLENDMODE_ADD;
  s.m_eStencilMode = kSTENCILMODE_EQUAL;
  s.m_byStencilRef = 3;
  s.m_eShadeMode = kSHADE_FLAT;
  s.m_eCullMode = kCULL_BACK;
  s.m_bZWriteEnable = false;
  s.m_eZFunc = kCMP_LESS;
  s.m_byZBias = 4;
  s.m_eAlphaFunc = kCMP_GREATER;
  s.m_byAlphaRef = 64;
  s.m_bFogEnable = true;
  s.m_dwFogColor = 0xFF808080u;
  return s;
}

// The same state again: the cache turns it into comparisons.
void BM_SetRenderStateUnchanged(benchmark::State& state) {
  ERenderState s = StateA();
  s_pRenderer->SetRenderState(&s);
  for (auto _ : state) s_pRenderer->SetRenderState(&s);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetRenderStateUnchanged);

// Two states in turn: every call changes most settings.
void BM_SetRenderStateChanging(benchmark::State& state) {
  ERenderState a = StateA(), b = StateB();
  bool flip = false;
  for (auto _ : state) {
    s_pRenderer->SetRenderState(flip ? &a : &b);
    flip = !flip;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetRenderStateChanging);

// The same state with the cache thrown away each time: every setting reaches
// OpenGL, as it would without the cache.
void BM_SetRenderStateWithoutCache(benchmark::State& state) {
  ERenderState s = StateA();
  for (auto _ : state) {
    s_pRenderer->invalidateRenderStates();
    s_pRenderer->SetRenderState(&s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetRenderStateWithoutCache);

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("DISPLAY")) {
    fprintf(stderr, "RenderStateBench needs an X display with OpenGL (try xvfb-run).\n");
    return 0;
  }
  s_pRenderer = gfxtest::StartWindowedRenderer(320, 240);
  if (!s_pRenderer) {
    fprintf(stderr, "The renderer did not start.\n");
    return 1;
  }
  // The cached set is to be at least five times cheaper than a changing one.
  const int status = benchratios::RunAndPrintRatios(
      argc, argv,
      {{"changing set / unchanged set (target >= 5)", "BM_SetRenderStateChanging", "BM_SetRenderStateUnchanged"},
       {"set without the cache / unchanged set", "BM_SetRenderStateWithoutCache", "BM_SetRenderStateUnchanged"}});
  s_pRenderer->Shutdown();
  delete s_pRenderer;
  SDL_Quit();
  return status;
}
