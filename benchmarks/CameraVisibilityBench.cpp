// A camera's box test through the level's visibility tree, each box with
// its own answer cache as meshes keep one, against the bare frustum test of
// the same boxes. The camera stands still, so after the first pass every
// box's cache holds the answer for the camera's leaf.
#include <cstdint>
#include <vector>

#include "BenchRatios.h"
#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "PlbWriter.h"
#include "TWMath/Octree.h"
#include "TWMath/Random.h"
#include "TWMath/tests/OctreeTestWriter.h"
#include "TWUtil/EStream.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Scene.h"
#include "VERirezo/Visibility.h"

namespace {

class BenchApp : public GameApp {
public:
  EVec2* GetMousePoint() override { return &m_vPoint; }
  void UnlockAchievement(const char*) override {}
  EVec2 m_vPoint;
};

const int kBOXES = 1000;
const float kHALF = 6400.0f;  // a 4,096-leaf tree of 1,600-unit leaves

// Every leaf sees every other: each box then also takes the frustum test,
// the dearest path of the camera's test.
bool CamVisAllVisible(unsigned, unsigned, void*) { return true; }

void CamVisMoveToStart(ECamera* pCamera, const Input*, float) {
  pCamera->SetPosition(EVec3(-6000.0f, 100.0f, -6000.0f));
  pCamera->CameraLookAt(EVec3(0.0f, 0.0f, 0.0f));
}

struct CamVisWorld {
  CamVisWorld() {
    gGameApp = &app;
    app.m_pSceneManager = new ESceneManager();
    const octreetest::TreeDesc t = octreetest::FullTree(4, 4096, kHALF);
    PlbSceneDesc level;
    level.flags = 1;
    level.root.name = "Level";
    level.visibility = MakeVisibilityRecord(octreetest::CurrentLayout(t, false), (unsigned)t.leaves.size(),
                                            &CamVisAllVisible, nullptr);
    std::vector<uint8_t> bytes;
    WritePlbScene(bytes, level);
    EMemReader reader(bytes.data(), (unsigned)bytes.size());
    EScene* pScene = app.m_pSceneManager->GetCurrentScene();
    pScene->LoadSceneInto(pScene->GetRootDomain()->CreateChildDomain("Level"), reader, false, 2);

    const int iSavedPolys = ECollisionTree::sm_iGlobalCameraPolyCount;
    ECollisionTree::sm_iGlobalCameraPolyCount = 0;
    ECamera::sm_pfnModeUpdateHook = CamVisMoveToStart;
    camera.Init(kCAMERA_SCRIPT);
    camera.Update(nullptr, 16.0f);
    ECamera::sm_pfnModeUpdateHook = nullptr;
    ECollisionTree::sm_iGlobalCameraPolyCount = iSavedPolys;

    ERand rand;
    for (int i = 0; i < kBOXES; ++i) {
      const EVec3 c(rand.frand(-kHALF, kHALF), rand.frand(-kHALF, kHALF), rand.frand(-kHALF, kHALF));
      const EVec3 h(rand.frand(20.0f, 400.0f), rand.frand(20.0f, 400.0f), rand.frand(20.0f, 400.0f));
      boxes.push_back(EBox3(c - h, c + h));
    }
    caches.resize(kBOXES);
  }
  ~CamVisWorld() {
    delete app.m_pSceneManager;
    app.m_pSceneManager = nullptr;
    gGameApp = nullptr;
  }
  BenchApp app;
  ECamera camera;
  std::vector<EBox3> boxes;
  std::vector<EVisibilityCache> caches;
};

CamVisWorld* s_pWorld = nullptr;

// The cached tree test against the frustum test alone, in turns within one
// run (see TimeInTurns), so that the ratio holds on a busy machine.
void BM_CachedTreeAndFrustumOnly(benchmark::State& state) {
  CamVisWorld& w = *s_pWorld;
  if (!w.camera.GetInScene() || w.camera.GetVisibilityLeaf() == -1) {
    state.SkipWithError("the camera found no leaf of the tree");
    return;
  }
  benchratios::TimeInTurns(
      state,
      [&] {
        int n = 0;
        for (int i = 0; i < kBOXES; ++i) n += w.camera.BoxVisible(w.boxes[i], &w.caches[i], false) ? 1 : 0;
        benchmark::DoNotOptimize(n);
      },
      [&] {
        int n = 0;
        for (int i = 0; i < kBOXES; ++i) n += w.camera.BoxIntersectsFrustum(w.boxes[i], false) ? 1 : 0;
        benchmark::DoNotOptimize(n);
      });
}
BENCHMARK(BM_CachedTreeAndFrustumOnly);

const std::vector<benchratios::Ratio> kRatios = {
    {"1,000 boxes through the tree with caches / frustum only (target <= 2)", "BM_CachedTreeAndFrustumOnly:ours",
     "BM_CachedTreeAndFrustumOnly:base"},
};

}  // namespace

int main(int argc, char** argv) {
  s_pWorld = new CamVisWorld();
  const int rc = benchratios::RunAndPrintRatios(argc, argv, kRatios);
  delete s_pWorld;
  return rc;
}
