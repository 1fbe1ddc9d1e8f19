// Preparing and drawing 1,000 visible opaque fragments of two triangles
// (PreprocessAll then DrawAllOpaque) into a 64x64 window, each lit by one
// directional light with per-pixel lighting: a base pass and a light pass,
// 2,000 draws; against a bare loop issuing 2,000 draws of the same buffers
// with no constants, textures or state set. Needs an X display. No shader
// library is loaded: the fragments' setters are left out on both sides and
// both draw with one shader pair bound once, so the ratio is the cost of
// the fragments' own bookkeeping, lighting and state.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchRatios.h"
#include "Game/Camera.h"
#include "Game/PCGameApp.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Light.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/TextureManager.h"

namespace {

const int kFRAGS = 1000;

// Two triangles of four vertices with texture coordinates, shared by every
// model fragment and by the bare loop.
struct QuadBuffers {
  uint32_t hGeom = 0, hTexcoord = 0, hIndices = 0;
  explicit QuadBuffers(ERenderer* r) {
    const float v[24] = {-1, -1, -100, 0, 0, 1, 1, -1, -100, 0, 0, 1, -1, 1, -100, 0, 0, 1, 1, 1, -100, 0, 0, 1};
    const float uv[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    const uint16_t idx[6] = {0, 2, 1, 2, 3, 1};
    hGeom = r->CreateVertexBuffer(kVBFORMAT_POSITION_NORMAL, 4, 0, "Bench quad");
    hTexcoord = r->CreateVertexBuffer(kVBFORMAT_TEXCOORD0, 4, 0, "Bench quad UV");
    hIndices = r->CreateIndexBuffer(6, 0);
    memcpy(r->LockVertexBuffer(hGeom, 4, 0, 0), v, sizeof(v));
    r->UnlockVertexBuffer(hGeom);
    memcpy(r->LockVertexBuffer(hTexcoord, 4, 0, 0), uv, sizeof(uv));
    r->UnlockVertexBuffer(hTexcoord);
    memcpy(r->LockIndexBuffer(hIndices, 6, 0, 0), idx, sizeof(idx));
    r->UnlockIndexBuffer(hIndices);
  }
};

ERenderer* BenchRenderer() {
  static ERenderer* s_pRenderer = gfxtest::StartWindowedRenderer(64, 64);
  return s_pRenderer;
}

// A trivial shader pair reading the quad's streams.
struct ShaderPair {
  uint32_t hVS = 0, hPS = 0;
  explicit ShaderPair(ERenderer* r) {
    static const VBFORMAT kFormats[] = {kVBFORMAT_POSITION_NORMAL, kVBFORMAT_TEXCOORD0, kVBFORMAT_END};
    const char vs[] = "mov oPos, v0\nmov oT0, v1\n";
    const char ps[] = "ps_1_1\nmov r0, c0\n";
    hVS = r->AssembleVertexShader(vs, (unsigned)strlen(vs), "bench.vsh", kFormats, 0);
    hPS = r->AssemblePixelShader(ps, (unsigned)strlen(ps), "bench.psh", 0);
  }
  void Bind(ERenderer* r) const {
    r->SetVertexShader(hVS);
    r->SetPixelShader(hPS);
  }
};

void BM_PreprocessAndDrawOpaque(benchmark::State& state) {
  ERenderer* pRenderer = BenchRenderer();
  if (!pRenderer) {
    state.SkipWithError("needs an X display");
    return;
  }
  QuadBuffers quad(pRenderer);
  ShaderPair shaders(pRenderer);
  const bool bWarnings = g_ErrorManager.IsEnabled(TT_Warning);
  g_ErrorManager.SetEnabled(TT_Warning, false);
  PCGameApp* app = new PCGameApp();
  gGameApp = app;
  // One directional light facing the fragments; with per-pixel lighting
  // each fragment draws its base pass and one light pass.
  app->m_DebugHooks.ShowLights = true;
  app->m_DebugHooks.ShowPerPixelLighting = true;
  app->createLightManagers();
  ELight* light = app->GetLightManager()->AddLight();
  light->m_eType = kLIGHTTYPE_DIRECTIONAL;
  light->m_dwFlags |= kLIGHTFLAG_ENABLED;
  light->m_vColor = EVec3(1, 1, 1);
  light->m_fIntensity = 1;
  light->m_vDirection = EVec3(0, 0, -1);
  app->GetLightManager()->RegisterLight(light);
  // Two small textures for the fragments to alternate (a pass after the
  // first needs a base texture to draw).
  EGameTextureManager textures;
  unsigned aTextureIds[2] = {};
  for (unsigned& id : aTextureIds) {
    HTEXTURE hTexture = pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 4, 4, 1, 0);
    id = textures.AddProceduralTexture(hTexture, true, nullptr);
  }
  app->m_pGameTextureManager = &textures;
  ECamera camera;
  camera.SetPosition(EVec3(0, 0, 0));
  camera.SetRotation(EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, -1));
  camera.SetViewportWidth(64);
  camera.SetViewportHeight(64);
  camera.UpdateMatrices();
  app->SetRenderCamera(&camera);
  app->GetCameraChannel(0).m_pCamera = &camera;
  EMeshFragManager manager;
  std::vector<EModelFrag*> models;
  std::vector<EMeshFrag*> frags;
  for (int i = 0; i < kFRAGS; ++i) {
    EModelFrag* m = EModelFragManager::ModelFragNew();
    m->m_dwMaterialFlags = kMATERIALFLAG_PER_PIXEL_LIGHTING;
    m->m_aTextures[0] = aTextureIds[i & 1];
    m->m_byNumTextures = 1;
    m->m_vColor = EVec4(1, 1, 1, 1);
    m->m_nPolys = 2;
    m->m_Box = EBox3(EVec3(-1, -1, -101.0f - (float)i), EVec3(1, 1, -99.0f - (float)i));
    m->m_nVerts = 4;
    m->m_phVertBuffer[kMODELFRAGSTREAM_GEOM] = quad.hGeom;
    m->m_phVertBuffer[kMODELFRAGSTREAM_TEXCOORD] = quad.hTexcoord;
    m->m_hIndexBuffer = quad.hIndices;
    models.push_back(m);
    EMeshFrag* f = manager.MeshFragNew();
    *f = *m;
    frags.push_back(f);
  }
  pRenderer->BeginRender();
  shaders.Bind(pRenderer);
  auto frame = [&]() {
    manager.ResetFrame();
    for (EMeshFrag* f : frags) manager.MeshFragMarkVisible(f);
    manager.PreprocessAll(0);
    benchmark::DoNotOptimize(manager.DrawAllOpaque(kRENDERDOMAIN_SCENE));
  };
  // One frame outside the timing checks what is measured: every fragment
  // drew its base pass and its light pass, two triangles each.
  EMeshFrag::sm_TriangleStats = EMeshFragTriangleStats();
  frame();
  const EMeshFragTriangleStats drawn = EMeshFrag::sm_TriangleStats;
  const bool bTwoPasses = drawn.m_dwBaseTexture == 2u * kFRAGS && drawn.m_dwAdditiveLight == 2u * kFRAGS;
  if (bTwoPasses)
    for (auto _ : state) frame();
  pRenderer->EndRender();
  if (!bTwoPasses) {
    char text[128];
    snprintf(text, sizeof(text), "expected a base pass and a light pass per fragment; drew %u base and %u light triangles",
             drawn.m_dwBaseTexture, drawn.m_dwAdditiveLight);
    state.SkipWithError(text);
  }
  state.SetItemsProcessed(state.iterations() * kFRAGS);
  for (EMeshFrag* f : frags) manager.MeshFragDelete(f);
  for (EModelFrag* m : models) {
    // The buffers are the quad's, shared.
    for (uint32_t& h : m->m_phVertBuffer) h = 0;
    m->m_hIndexBuffer = 0;
    EModelFragManager::ModelFragDelete(m);
  }
  app->m_pGameTextureManager = nullptr;
  app->GetLightManager()->DeleteLight(light);
  app->releaseLightManagers();
  app->GetCameraChannel(0).m_pCamera = nullptr;
  app->SetRenderCamera(nullptr);
  gGameApp = nullptr;
  delete app;
  g_ErrorManager.SetEnabled(TT_Warning, bWarnings);
}
BENCHMARK(BM_PreprocessAndDrawOpaque);

void BM_BareDrawLoop(benchmark::State& state) {
  ERenderer* pRenderer = BenchRenderer();
  if (!pRenderer) {
    state.SkipWithError("needs an X display");
    return;
  }
  QuadBuffers quad(pRenderer);
  ShaderPair shaders(pRenderer);
  uint32_t streams[2] = {quad.hGeom, quad.hTexcoord};
  pRenderer->BeginRender();
  // One shader pair bound once, as on the fragments' side.
  shaders.Bind(pRenderer);
  for (auto _ : state) {
    for (int i = 0; i < 2 * kFRAGS; ++i) {
      pRenderer->DrawIndexedVertexBuffers(kVBDRAWMODE_TRIANGLELIST, 2, streams, quad.hIndices, 6, 0);
    }
    benchmark::ClobberMemory();
  }
  pRenderer->EndRender();
  state.SetItemsProcessed(state.iterations() * kFRAGS);
}
BENCHMARK(BM_BareDrawLoop);

const std::vector<benchratios::Ratio> kRatios = {
    {"PreprocessAll + DrawAllOpaque, base and light pass / bare draws (target <= 3)", "BM_PreprocessAndDrawOpaque", "BM_BareDrawLoop"},
};

}  // namespace

int main(int argc, char** argv) { return benchratios::RunAndPrintRatios(argc, argv, kRatios); }
