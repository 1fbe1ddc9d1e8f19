// The chase camera following a walking player for 600 frames through a level
// of 200 box occluders with its target always in sight, against 600
// swept-sphere queries of radius 25 in the same level: the ratio is the
// cost of one camera frame in scene queries. The open level never presses
// the camera (its pillars stand 1,500 to the sides), so two rows more time
// it pressed up to him: with a wall behind it, and in a corner, where it
// rises over him every frame and sweeps its rise against the walls. Their
// frames are against the same queries of the open level. A pressed row
// whose camera did not rise in nine frames of ten ends in an error: it
// would time the open camera again.
#include <algorithm>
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

using boxoccluders::OccluderBox;
std::vector<OccluderBox> s_Open, s_WallBehind, s_Corner;
// The level the camera's scene queries run in.
const std::vector<OccluderBox>* s_pLevel = &s_Open;
const int kFRAMES = 600;

bool BoxCollision(ECollide& q) { return boxoccluders::SweptSphere(q, *s_pLevel); }

const OccluderBox kFLOOR = {EVec3(-100000.0f, -1000.0f, -100000.0f), EVec3(100000.0f, 0.0f, 100000.0f)};
// Thin walls 600 behind him (south) and 600 to his left (west), as high as
// the camera can rise.
const OccluderBox kSOUTH = {EVec3(-2000.0f, -100.0f, -601.0f), EVec3(2000.0f, 5000.0f, -599.0f)};
const OccluderBox kWEST = {EVec3(-601.0f, -100.0f, -2000.0f), EVec3(-599.0f, 5000.0f, 2000.0f)};

// The open level: a floor and 199 pillars in two rows 1500 to each side of
// the walk. The pressed ones: the floor and the wall behind him, or the
// floor and both walls.
void BuildLevels() {
  s_Open.push_back(kFLOOR);
  for (int i = 0; i < 199; ++i) {
    const float x = (i % 2 ? 1500.0f : -1700.0f);
    const float z = -2000.0f + 150.0f * (float)(i / 2);
    s_Open.push_back({EVec3(x, 0.0f, z), EVec3(x + 200.0f, 800.0f, z + 100.0f)});
  }
  s_WallBehind = {kFLOOR, kSOUTH};
  s_Corner = {kFLOOR, kSOUTH, kWEST};
}

EMeshEntity* s_pPlayer = nullptr;

void BM_ChaseCameraFrames(benchmark::State& state) {
  s_pLevel = &s_Open;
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

// Where he stands when his centre is the distance given from the wall behind
// the camera (from both walls in the corner): on the line from the origin
// straight back to the south wall, or to the corner.
EVec3 FromTheWalls(float distance, bool bCorner) {
  const float d = 600.0f - distance;
  return EVec3(bCorner ? -d : 0.0f, 0.0f, -d);
}

// The chase camera starts behind him as he stands at the origin, towards the
// south wall (azimuth 0) or into the corner (45), inside the walls. Outside
// the timing he walks back at it (the back key held, 300 units a second)
// until he is 45 from the walls, and stands half a second: the camera, drawn
// in against the walls, has risen over him. The timed 600 frames he paces
// out to 105 from the walls and back at walking speed (200 units a second),
// the key of his way held: the camera stays pressed up to him. The frames in
// which it stood risen over him go to the counter "risen".
void PressedFrames(benchmark::State& state, const std::vector<OccluderBox>& level, bool bCorner) {
  s_pLevel = &level;
  const float kNEAR = 45.0f, kFAR = 105.0f, kSTEP = 3.333f;
  int risen = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ECamera::ClearCollisionHistory();
    ECamera camera;
    s_pPlayer->SetPosition(EVec3(0.0f, 0.0f, 0.0f));
    camera.Init(kCAMERA_CHASE);
    camera.MoveToIdeal();
    camera.SetIdealAzimuth(bCorner ? 45.0f : 0.0f);
    Input in;
    for (int i = 0; i < 30; ++i) camera.Update(&in, 1000.0f / 60.0f);
    in.m_nMoveY = 100;
    for (float d = 600.0f; d > kNEAR; d -= 5.0f) {
      s_pPlayer->SetPosition(FromTheWalls(std::max(d, kNEAR), bCorner));
      camera.Update(&in, 1000.0f / 60.0f);
    }
    in.m_nMoveY = 0;
    for (int i = 0; i < 30; ++i) camera.Update(&in, 1000.0f / 60.0f);
    state.ResumeTiming();
    float d = kNEAR, way = 1.0f;
    for (int i = 0; i < kFRAMES; ++i) {
      if ((way > 0.0f && d >= kFAR) || (way < 0.0f && d <= kNEAR)) way = -way;
      d += way * kSTEP;
      in.m_nMoveY = way > 0.0f ? -100 : 100;
      s_pPlayer->SetPosition(FromTheWalls(d, bCorner));
      camera.Update(&in, 1000.0f / 60.0f);
      // (risen: it looks down on him from more than 30 degrees up; open, it
      // stands some 14 degrees up, and pressed 40 to 80)
      risen += camera.GetSphericalPosition().z > 30.0f;
    }
    frames += kFRAMES;
    benchmark::DoNotOptimize(camera.GetPosition());
  }
  s_pLevel = &s_Open;
  ECamera::ClearCollisionHistory();
  state.counters["risen"] = frames ? (double)risen / frames : 0.0;
  if (risen * 10 < frames * 9) state.SkipWithError("the camera was not pressed: it rose in under 9 frames of 10");
}

void BM_ChaseCameraFramesWallBehind(benchmark::State& state) { PressedFrames(state, s_WallBehind, false); }
BENCHMARK(BM_ChaseCameraFramesWallBehind)->Unit(benchmark::kMicrosecond);
void BM_ChaseCameraFramesCorner(benchmark::State& state) { PressedFrames(state, s_Corner, true); }
BENCHMARK(BM_ChaseCameraFramesCorner)->Unit(benchmark::kMicrosecond);

void BM_SweptSphereQueries(benchmark::State& state) {
  s_pLevel = &s_Open;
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
    {"chase camera frame, pressed by a wall behind it / swept-sphere query (target <= 18)",
     "BM_ChaseCameraFramesWallBehind", "BM_SweptSphereQueries"},
    {"chase camera frame, pressed in a corner / swept-sphere query (target <= 18)", "BM_ChaseCameraFramesCorner",
     "BM_SweptSphereQueries"},
};

}  // namespace

int main(int argc, char** argv) {
  BenchApp* pApp = new BenchApp();
  gGameApp = pApp;
  pApp->m_DebugHooks.AutoSurfaceGradient = false;
  pApp->m_DebugHooks.CameraSurfaceGradient = false;
  ECamera::ResetStaticGlobals();
  BuildLevels();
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
