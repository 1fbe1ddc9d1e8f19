// The chase camera following a walking player for 600 frames through a level
// of 200 box occluders with its target always in sight, against 600
// swept-sphere queries of radius 25 in the same level: the ratio is the
// cost of one camera frame in scene queries.
#include <cmath>
#include <vector>

#include "BenchRatios.h"
#include "DirectX/SDLInput.h"
#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Game/tests/BoxOccluders.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

namespace {

class BenchApp : public GameApp {
public:
  BenchApp() { BuildDomainTree(); }
  EVec2* GetMousePoint() override { return &m_vPoint; }
  void UnlockAchievement(const char*) override {}
  EVec2 m_vPoint;
};

std::vector<boxoccluders::OccluderBox> s_Boxes;
const int kFRAMES = 600;

bool BoxCollision(ECollide& q) { return boxoccluders::SweptSphere(q, s_Boxes); }

// A floor and 199 pillars in two rows 1500 to each side of the walk.
void BuildLevel() {
  s_Boxes.push_back({EVec3(-100000.0f, -1000.0f, -100000.0f), EVec3(100000.0f, 0.0f, 100000.0f)});
  for (int i = 0; i < 199; ++i) {
    const float x = (i % 2 ? 1500.0f : -1700.0f);
    const float z = -2000.0f + 150.0f * (float)(i / 2);
    s_Boxes.push_back({EVec3(x, 0.0f, z), EVec3(x + 200.0f, 800.0f, z + 100.0f)});
  }
}

EMeshEntity* s_pPlayer = nullptr;

void BM_ChaseCameraFrames(benchmark::State& state) {
  for (auto _ : state) {
    ECamera camera;
    s_pPlayer->SetPosition(EVec3(0.0f, 0.0f, 0.0f));
    camera.Init(kCAMERA_CHASE);
    Input in;
    for (int i = 0; i < kFRAMES; ++i) {
      // Walking forward along z at 200 units a second.
      s_pPlayer->SetPosition(EVec3(0.0f, 0.0f, 3.333f * (float)i));
      camera.Update(&in, 1000.0f / 60.0f);
    }
    benchmark::DoNotOptimize(camera.GetPosition());
  }
}
BENCHMARK(BM_ChaseCameraFrames)->Unit(benchmark::kMicrosecond);

void BM_SweptSphereQueries(benchmark::State& state) {
  ECamera camera;
  for (auto _ : state) {
    int hits = 0;
    for (int i = 0; i < kFRAMES; ++i) {
      const float z = 3.333f * (float)i;
      hits += camera.TestSceneCollision(EVec3(0.0f, 150.0f, z), EVec3(0.0f, 330.0f, z - 713.0f), 25.0f, 0);
    }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_SweptSphereQueries)->Unit(benchmark::kMicrosecond);

const std::vector<benchratios::Ratio> kRatios = {
    {"chase camera frame / swept-sphere query (target <= 60)", "BM_ChaseCameraFrames", "BM_SweptSphereQueries"},
};

}  // namespace

int main(int argc, char** argv) {
  BenchApp* pApp = new BenchApp();
  gGameApp = pApp;
  pApp->m_DebugHooks.AutoSurfaceGradient = false;
  pApp->m_DebugHooks.CameraSurfaceGradient = false;
  ECamera::ResetStaticGlobals();
  BuildLevel();
  ECollisionTree::sm_iGlobalCameraPolyCount = 100;
  ECamera::sm_pfnSceneCollision = BoxCollision;
  s_pPlayer = EMeshEntity::Create(pApp->m_pMainDomain, "Ruzi");
  pApp->m_pPlayer = s_pPlayer;
  s_pPlayer->GetPhysics()->SetGravityDir(EVec3(0.0f, 1.0f, 0.0f));
  s_pPlayer->SetPhysicsStateFlag(0);
  const int rc = benchratios::RunAndPrintRatios(argc, argv, kRatios);
  ECamera::sm_pfnSceneCollision = &ECamera::DefaultSceneCollision;
  pApp->m_pPlayer = nullptr;
  gGameApp = nullptr;
  delete pApp;
  return rc;
}
