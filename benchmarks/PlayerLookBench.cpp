// The player's look-target candidate search over 1,000 collidee entities
// filed inside its search box, against a plain loop applying the look-box
// test (into the player's frame, three strict comparisons) to the same
// positions.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "BenchScriptHost.h"
#include "Entity/PlayerEntity.h"
#include "TWMath/Primitives.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Physics.h"

namespace {

// An application with its domain tree and a script host over a temporary
// folder, the player "Ruzi" at the start point, and 1,000 visible,
// interesting mesh entities filed in the collision grid at places inside
// its search box, its look box and their own look distance (600).
class LookWorld : public benchhost::ScriptHost {
public:
  LookWorld() {
    MakeFolder("playerlook_bench", {{"scripts/Ruzi.lua", "function Ruzi()\n"
                                                         "  local o = CreateObject(nil)\n"
                                                         "  o.setState = function(self, s) APISetState(self, s) end\n"
                                                         "  return o\n"
                                                         "end\n"}});
    Enter();
    EAnimManager::Create(0);
    m_App.BuildDomainTree();
    StartVM();
    m_pPlayer = EPlayerEntity::Create(m_App.m_pMainDomain, "Ruzi");
    m_App.m_pPlayer = m_pPlayer;
    m_pPlayer->Reset();
    m_pPlayer->GetPhysics()->SetPosition(EVec3(0, 0, 0));

    const EMat4& frame = m_pPlayer->GetPhysics()->GetAbsTrans();
    const EVec3 right(frame.m[0], frame.m[1], frame.m[2]);
    const EVec3 up(frame.m[4], frame.m[5], frame.m[6]);
    const EVec3 fwd(frame.m[8], frame.m[9], frame.m[10]);
    const ESphere sphere(EVec3(0, 0, 0), 0.5f);
    srand(89);
    for (int i = 0; i < 1000; ++i) {
      auto span = [](float lo, float hi) { return lo + (hi - lo) * (float)rand() / (float)RAND_MAX; };
      const EVec3 pos = right * span(-200, 200) + up * span(-300, 300) + fwd * span(-90, 450);
      char name[32];
      snprintf(name, sizeof(name), "thing%d", i);
      EMeshEntity* e = EMeshEntity::Create(m_App.m_pLevelDomain, name);
      e->GetPhysics()->SetPosition(pos);
      e->SetVisible(true);
      e->SetBaseInterestLevel(1);
      e->GetPhysics()->SetCollision(&sphere, 1);
      e->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, true);
      if (ECollisionManager* pCM = e->GetCollisionManager()) pCM->Update(e);
      m_aPositions.push_back(e->GetPosition());
    }
  }
  ~LookWorld() {
    StopVM();
    EAnimManager::Destroy();
  }

  EPlayerEntity* m_pPlayer = nullptr;
  std::vector<EVec3> m_aPositions;
};

// The player's search and the plain look-box loop, in turns within one run
// (see TimeInTurns), so that the ratio holds on a busy machine.
void BM_CandidateSearchAndLookBoxLoop1000(benchmark::State& state) {
  LookWorld world;
  size_t found = 0;
  const EVec3 box(250.0f, 700.0f, 1000.0f);
  const EVec3 origin = world.m_pPlayer->GetPosition();
  benchratios::TimeInTurns(
      state,
      [&] {
        ETempArray<EMeshEntity::LookTarget> aFound(*GetThreadLocalStack());
        float fMax = -1.0f;
        world.m_pPlayer->GetCandidateLookTargets(aFound, fMax, 0, nullptr, nullptr);
        found = aFound.Num();
        benchmark::DoNotOptimize(fMax);
      },
      [&] {
        const EMat4 toLocal = world.m_pPlayer->GetPhysics()->GetAbsTrans().OrthoInverse();
        int inside = 0;
        for (const EVec3& p : world.m_aPositions) {
          const EVec3 l = toLocal.Mul3Vec3(p - origin);
          inside += std::fabs(l.x) < box.x && std::fabs(l.y) < box.y && std::fabs(l.z) < box.z;
        }
        benchmark::DoNotOptimize(inside);
      });
  if (found != world.m_aPositions.size())
    state.SkipWithError(("the search found " + std::to_string(found) + " of 1000").c_str());
}
BENCHMARK(BM_CandidateSearchAndLookBoxLoop1000)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  return benchratios::RunAndPrintRatios(
      argc, argv,
      {{"player candidate search over 1,000 / look-box loop (target <= 5)", "BM_CandidateSearchAndLookBoxLoop1000:ours",
        "BM_CandidateSearchAndLookBoxLoop1000:base"}});
}
