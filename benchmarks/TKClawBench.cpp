// The telekinesis claw: its search for something to take below it, over a
// level of 2,000 mesh entities within its reach, against the domain's
// distance query alone over the same level; and one aimed throw planned over
// a level collision tree, against the same 58 sphere sweeps made directly.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "BenchScriptHost.h"
#include "Entity/TeleKinesisEntity.h"
#include "PlbWriter.h"
#include "TWUtil/EMemStack.h"
#include "Game/TKControlHandler.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Model.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/tests/QuadGeometry.h"
#include "VERirezo/Domain.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/Physics.h"

namespace {

const char* const kClass =
    "  local o = CreateObject(nil)\n"
    "  o.setState = function(self, s) APISetState(self, s) end\n"
    "  return o\n"
    "end\n";

// The claw at (0, 500, 0) over 2,000 visible mesh entities scattered within
// 900 of it; a few lie in its 50-unit square below it, none can be taken.
class ClawWorld : public benchhost::ScriptHost {
public:
  ClawWorld() {
    const std::string tk = std::string("function TKClaw()\n") + kClass;
    const std::string dummy = std::string("function dummy()\n") + kClass;
    const std::string emitter = std::string("function ParticleEmitter()\n") + kClass;
    MakeFolder("tkclaw_bench", {{"scripts/TKClaw.lua", tk.c_str()},
                                {"scripts/dummy.lua", dummy.c_str()},
                                {"scripts/ParticleEmitter.lua", emitter.c_str()}});
    const char* const meshes[] = {"characters/genericmover.plb", "characters/characterprops/zol_meleearmrt_2.plb",
                                  "globalmodels/go_globalobjects/tk_arrow.plb"};
    for (const char* szFile : meshes) {
      PlbMeshDesc m;
      m.name = "Mesh";
      const std::vector<uint8_t> bytes = MakeSingleMeshScene(m);
      const std::string path = m_Dir + "/" + szFile;
      for (size_t slash = path.find('/', m_Dir.size() + 1); slash != std::string::npos;
           slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    }
    Enter();
    EAnimManager::Create(0);
    EMeshManager::Get();
    m_App.BuildDomainTree();
    StartVM();
    m_pClaw = ETelekinesisEntity::Create(m_App.m_pMainDomain, "K");
    m_pClaw->GetPhysics()->SetPosition(EVec3(0, 500, 0));
    srand(91);
    for (int i = 0; i < 2000; ++i) {
      auto span = [](float lo, float hi) { return lo + (hi - lo) * (float)rand() / (float)RAND_MAX; };
      char name[32];
      snprintf(name, sizeof(name), "thing%d", i);
      EMeshEntity* e = EMeshEntity::Create(m_App.m_pLevelDomain, name);
      const bool bBelow = i % 50 == 0;
      e->GetPhysics()->SetPosition(bBelow ? EVec3(span(-40, 40), span(0, 450), span(-40, 40))
                                          : EVec3(span(-500, 500), span(0, 1000), span(-500, 500)));
      e->SetVisible(true);
    }
  }
  ~ClawWorld() {
    StopVM();
    EMeshManager::Destroy();
    EAnimManager::Destroy();
  }

  ETelekinesisEntity* m_pClaw = nullptr;
};

// The claw's search and the domain query alone, in turns within one run.
void BM_ClawSearchAndDomainQuery2000(benchmark::State& state) {
  ClawWorld world;
  const EVec3 P = world.m_pClaw->GetPosition();
  benchratios::TimeInTurns(
      state, [&] { benchmark::DoNotOptimize(world.m_pClaw->FindTargetUnderClaw()); },
      [&] {
        ETempArray<EEntity*> found(*GetThreadLocalStack());
        benchmark::DoNotOptimize(world.m_App.m_pLevelDomain->GetEntitiesWithinDistance(P, 1000.0f, true, found));
      });
  if (world.m_pClaw->FindTargetUnderClaw()) state.SkipWithError("something could be taken");
}
BENCHMARK(BM_ClawSearchAndDomainQuery2000)->Unit(benchmark::kMicrosecond);

// The claw holding a ball of radius 12 at the origin, aiming 1000 along x,
// over a level tree that the lob (58 steps of 0.035 s) never strikes: with
// bCorridor, the flight runs down a corridor whose walls of 50-unit tiles
// stand 25 to either side of it; else over an open floor of 100-unit tiles
// 1600 below.
class ThrowWorld : public ClawWorld {
public:
  explicit ThrowWorld(bool bCorridor) {
    quadgeometry::QuadGeometry g;
    if (bCorridor) {
      for (int i = 0; i < 46; ++i)
        for (int j = 0; j < 42; ++j)
          for (float z : {-25.0f, 25.0f})
            g.Quad(EVec3(-100.0f + 50.0f * i, -1700.0f + 50.0f * j, z), EVec3(0, 0, z < 0 ? 1.0f : -1.0f),
                   EVec3(25, 0, 0), EVec3(0, 25, 0));
    } else {
      for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
          g.Quad(EVec3(-2000.0f + 100.0f * i, -1600.0f, -2000.0f + 100.0f * j), EVec3(0, 1, 0), EVec3(50, 0, 0),
                 EVec3(0, 0, 50));
    }
    std::vector<uint8_t> bytes = collisionwriter::WriteCollisionTree(g.v, g.p, 317);
    quadgeometry::NamedTreeReader s(bytes, 317, "level.col");
    if (!m_Tree.Read(s)) abort();
    EModel* pModel = new EModel();
    pModel->m_pCollisionTree = &m_Tree;
    m_Mesh.SetModel(pModel);
    ECollisionManager::sm_CM.SetRootDomainCollision(&m_Mesh);
    m_App.m_fSimDeltaTime = 0.1f;
    EMeshEntity* pPlayer = EMeshEntity::Create(m_App.m_pMainDomain, "Player");
    pPlayer->GetPhysics()->SetPosition(EVec3(0, 0, -500));
    m_App.m_pPlayer = pPlayer;
    m_pBall = EMeshEntity::Create(m_App.m_pLevelDomain, "Ball");
    const ESphere sphere(EVec3(0, 0, 0), 12.0f);
    m_pBall->GetPhysics()->SetCollision(&sphere, 1);
    m_pBall->GetPhysics()->SetPosition(EVec3(0, 0, 0));
    m_pClaw->GetPhysics()->SetPosition(EVec3(0, 0, 0));
    m_pClaw->SetSnapEntityType("");
    m_pClaw->SetTargetEntity(m_pBall);
  }
  ~ThrowWorld() {
    ECollisionManager::sm_CM.SetRootDomainCollision(nullptr);
    m_App.m_pPlayer = nullptr;
  }
  ECollisionTree m_Tree;
  EMesh m_Mesh;
  EMeshEntity* m_pBall = nullptr;
};

// The planned lob and its 58 sweeps made directly, in turns within one run
// (see TimeInTurns), so that their ratio holds on a busy machine.
void BM_PlanAThrowAndItsSweeps(benchmark::State& state) {
  ThrowWorld world(state.range(0) != 0);
  const float G = GetPhysicsConstant(PHYSICS_GRAVITY);
  const EVec3 v(1000, 750, 0), g(0, 1, 0);
  int hits = 0;
  benchratios::TimeInTurns(
      state,
      [&] {
        EVec3 dir(1, 0, 0);
        benchmark::DoNotOptimize(world.m_pClaw->PrecomputeTrajectory(dir, 0.1f, 50.0f, 200.0f));
      },
      [&] {
        for (int i = 0; i < 58; ++i) {
          const float t0 = 0.035f * i, t1 = t0 + 0.035f;
          ECollide q;
          q.InitFor(world.m_pBall);
          q.pCollider = world.m_pClaw;
          q.pIgnore = world.m_pBall;
          q.fRadius = 12.0f;
          q.InitSegment(v * t0 + g * (0.5f * G * t0 * t0), v * t1 + g * (0.5f * G * t1 * t1));
          hits += ECollisionManager::sm_CM.CheckCollision(q);
        }
      });
  if (world.m_pClaw->HitSomething() || world.m_pClaw->GetTimeToDestination() < 2.0f)
    state.SkipWithError("the planned lob struck something or ended early");
  if (hits) state.SkipWithError("the sweeps struck something");
}
BENCHMARK(BM_PlanAThrowAndItsSweeps)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  return benchratios::RunAndPrintRatios(
      argc, argv,
      {{"claw search under 2,000 / the domain query alone (target <= 1.5)", "BM_ClawSearchAndDomainQuery2000:ours",
        "BM_ClawSearchAndDomainQuery2000:base"},
       {"one planned lob down a corridor / its 58 sweeps made directly (target <= 2)", "BM_PlanAThrowAndItsSweeps/1:ours",
        "BM_PlanAThrowAndItsSweeps/1:base"},
       {"one planned lob over an open floor / its 58 sweeps made directly (target <= 2)", "BM_PlanAThrowAndItsSweeps/0:ours",
        "BM_PlanAThrowAndItsSweeps/0:base"}});
}
