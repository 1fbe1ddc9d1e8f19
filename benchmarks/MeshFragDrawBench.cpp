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

// The fragments' side: the application with its light and textures, the
// camera and the 1,000 fragments over the quad's buffers.
class FragmentScene {
public:
  FragmentScene(ERenderer* pRenderer, const QuadBuffers& quad) {
    m_bWarnings = g_ErrorManager.IsEnabled(TT_Warning);
    g_ErrorManager.SetEnabled(TT_Warning, false);
    m_pApp = new PCGameApp();
    gGameApp = m_pApp;
    // One directional light facing the fragments; with per-pixel lighting
    // each fragment draws its base pass and one light pass.
    m_pApp->m_DebugHooks.ShowLights = true;
    m_pApp->m_DebugHooks.ShowPerPixelLighting = true;
    m_pApp->createLightManagers();
    m_pLight = m_pApp->GetLightManager()->AddLight();
    m_pLight->m_eType = kLIGHTTYPE_DIRECTIONAL;
    m_pLight->m_dwFlags |= kLIGHTFLAG_ENABLED;
    m_pLight->m_vColor = EVec3(1, 1, 1);
    m_pLight->m_fIntensity = 1;
    m_pLight->m_vDirection = EVec3(0, 0, -1);
    m_pApp->GetLightManager()->RegisterLight(m_pLight);
    // Two small textures for the fragments to alternate (a pass after the
    // first needs a base texture to draw).
    unsigned aTextureIds[2] = {};
    for (unsigned& id : aTextureIds) {
      HTEXTURE hTexture = pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 4, 4, 1, 0);
      id = m_Textures.AddProceduralTexture(hTexture, true, nullptr);
    }
    m_pApp->m_pGameTextureManager = &m_Textures;
    m_Camera.SetPosition(EVec3(0, 0, 0));
    m_Camera.SetRotation(EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, -1));
    m_Camera.SetViewportWidth(64);
    m_Camera.SetViewportHeight(64);
    m_Camera.UpdateMatrices();
    m_pApp->SetRenderCamera(&m_Camera);
    m_pApp->GetCameraChannel(0).m_pCamera = &m_Camera;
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
      m_aModels.push_back(m);
      EMeshFrag* f = m_Manager.MeshFragNew();
      *f = *m;
      m_aFrags.push_back(f);
    }
  }
  ~FragmentScene() {
    for (EMeshFrag* f : m_aFrags) m_Manager.MeshFragDelete(f);
    for (EModelFrag* m : m_aModels) {
      // The buffers are the quad's, shared.
      for (uint32_t& h : m->m_phVertBuffer) h = 0;
      m->m_hIndexBuffer = 0;
      EModelFragManager::ModelFragDelete(m);
    }
    m_pApp->m_pGameTextureManager = nullptr;
    m_pApp->GetLightManager()->DeleteLight(m_pLight);
    m_pApp->releaseLightManagers();
    m_pApp->GetCameraChannel(0).m_pCamera = nullptr;
    m_pApp->SetRenderCamera(nullptr);
    gGameApp = nullptr;
    delete m_pApp;
    g_ErrorManager.SetEnabled(TT_Warning, m_bWarnings);
  }
  // One frame: every fragment marked visible, prepared and drawn.
  void Frame() {
    m_Manager.ResetFrame();
    for (EMeshFrag* f : m_aFrags) m_Manager.MeshFragMarkVisible(f);
    m_Manager.PreprocessAll(0);
    benchmark::DoNotOptimize(m_Manager.DrawAllOpaque(kRENDERDOMAIN_SCENE));
  }
  // One frame outside the timing, inside BeginRender, checks what is
  // measured: every fragment drew its base pass and its light pass, two
  // triangles each. Ends `state` in an error when not.
  bool CheckTwoPasses(benchmark::State& state) {
    EMeshFrag::sm_TriangleStats = EMeshFragTriangleStats();
    Frame();
    const EMeshFragTriangleStats drawn = EMeshFrag::sm_TriangleStats;
    if (drawn.m_dwBaseTexture == 2u * kFRAGS && drawn.m_dwAdditiveLight == 2u * kFRAGS) return true;
    char text[128];
    snprintf(text, sizeof(text), "expected a base pass and a light pass per fragment; drew %u base and %u light triangles",
             drawn.m_dwBaseTexture, drawn.m_dwAdditiveLight);
    state.SkipWithError(text);
    return false;
  }

private:
  bool m_bWarnings = false;
  PCGameApp* m_pApp = nullptr;
  ELight* m_pLight = nullptr;
  EGameTextureManager m_Textures;
  ECamera m_Camera;
  EMeshFragManager m_Manager;
  std::vector<EModelFrag*> m_aModels;
  std::vector<EMeshFrag*> m_aFrags;
};

// The bare side: 2,000 draws of the quad's buffers.
void BareDraws(ERenderer* pRenderer, const QuadBuffers& quad) {
  uint32_t streams[2] = {quad.hGeom, quad.hTexcoord};
  for (int i = 0; i < 2 * kFRAGS; ++i)
    pRenderer->DrawIndexedVertexBuffers(kVBDRAWMODE_TRIANGLELIST, 2, streams, quad.hIndices, 6, 0);
  benchmark::ClobberMemory();
}

void BM_PreprocessAndDrawOpaque(benchmark::State& state) {
  ERenderer* pRenderer = BenchRenderer();
  if (!pRenderer) {
    state.SkipWithError("needs an X display");
    return;
  }
  QuadBuffers quad(pRenderer);
  ShaderPair shaders(pRenderer);
  FragmentScene scene(pRenderer, quad);
  pRenderer->BeginRender();
  shaders.Bind(pRenderer);
  if (scene.CheckTwoPasses(state))
    for (auto _ : state) scene.Frame();
  pRenderer->EndRender();
  state.SetItemsProcessed(state.iterations() * kFRAGS);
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
  pRenderer->BeginRender();
  // One shader pair bound once, as on the fragments' side.
  shaders.Bind(pRenderer);
  for (auto _ : state) BareDraws(pRenderer, quad);
  pRenderer->EndRender();
  state.SetItemsProcessed(state.iterations() * kFRAGS);
}
BENCHMARK(BM_BareDrawLoop);

// The two above in turns within one run (see TimeInTurns), each turn read
// on the CPU clock of this thread as the two above are: the frame's work and
// the draws' submission are this thread's, while Mesa rasterises on threads
// of its own, whose time is not counted on either side. Before each turn of
// bare draws the renderer's state is put back to its defaults, untimed, so
// that they draw as above and not under the light pass's blending.
void BM_FragmentsAndBareDrawsInTurns(benchmark::State& state) {
  ERenderer* pRenderer = BenchRenderer();
  if (!pRenderer) {
    state.SkipWithError("needs an X display");
    return;
  }
  QuadBuffers quad(pRenderer);
  ShaderPair shaders(pRenderer);
  FragmentScene scene(pRenderer, quad);
  pRenderer->BeginRender();
  shaders.Bind(pRenderer);
  if (scene.CheckTwoPasses(state))
    benchratios::TimeInTurns(
        state, benchratios::TurnClock::ThreadCpu, [] {}, [&] { scene.Frame(); },
        [&] {
          ERenderState plain;
          pRenderer->SetRenderState(&plain);
          pRenderer->SetTextureStages(nullptr, 0);
          shaders.Bind(pRenderer);
        },
        [&] { BareDraws(pRenderer, quad); });
  pRenderer->EndRender();
}
BENCHMARK(BM_FragmentsAndBareDrawsInTurns);

const std::vector<benchratios::Ratio> kRatios = {
    {"PreprocessAll + DrawAllOpaque, base and light pass / bare draws, this thread's CPU time, timed in turns (target <= 3)",
     "BM_FragmentsAndBareDrawsInTurns:ours", "BM_FragmentsAndBareDrawsInTurns:base"},
};

}  // namespace

int main(int argc, char** argv) { return benchratios::RunAndPrintRatios(argc, argv, kRatios); }
